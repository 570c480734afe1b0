/*
 * Checks grouped list rows, from the rules for corners and hairlines up to live widgets in a
 * window. A row's place in its group decides its card's corners and whether it has a line below
 * it, and each separator knows its neighbours, so the state of one row can also hide the line
 * above it. The fixture supplies the window, its theme and a hand-driven frame clock; tests call
 * group() to fill the window before they look at any row. The last test uses the clock to show
 * that lines are realigned to device pixels only once movement has ended.
 */
#include "tests/support/kit_testing.h"
#include "vessa_ui/controls/card.h"
#include "vessa_ui/controls/list_row.h"
#include "vessa_ui/controls/list_section.h"
#include "vessa_ui/foundation/focus.h"
#include "vessa_ui/foundation/frame_clock.h"
#include "vessa_ui/foundation/widget_state.h"
#include "vessa_ui/text/text.h"
#include "vessa_ui/theme/media_query.h"
#include "vessa_ui/theme/metrics.h"
#include "vessa_ui/theme/theme.h"

#include <QAccessible>
#include <QLayout>
#include <QTest>
#include <gtest/gtest.h>

using namespace vessa;
using namespace std::chrono_literals;

namespace {
// The tap handler is empty, so clicks in these tests run no code of their own.
DecorationListItem* sectionItem(const QString& title, bool selected = false) {
    return new DecorationListItem({.title = new Text(title), .onTap = [] {}, .selected = selected});
}

// Members are destroyed in reverse order, so the clock outlives the window and the widgets in it.
class ListSectionTest : public ::testing::Test {
protected:
    void SetUp() override {
        new Theme(std::make_shared<const ThemeData>(), &window);
        window.resize(360, 400);
    }
    // A group of `n` rows laid out in the window.
    std::vector<DecorationListItem*> group(int n, double dpr = 1.0) {
        MediaQueryData data;
        data.devicePixelRatio = dpr;
        new MediaQuery(data, &window);
        std::vector<QWidget*> rows;
        std::vector<DecorationListItem*> items;
        for (int i = 0; i < n; ++i) {
            items.push_back(sectionItem(QString("Row %1").arg(i)));
            rows.push_back(items.back());
        }
        section = generateGroup(rows);
        section->setParent(&window);
        section->setGeometry(0, 0, 360, section->sizeHint().height());
        window.show();
        return items;
    }
    // currentLine() is empty when the separator draws nothing, whether because of the row's
    // position or its state.
    bool lineShown(DecorationListItem* row) const { return row->separator()->currentLine().has_value(); }

    ManualFrameClock clock{std::chrono::microseconds(10000)};
    QWidget window;
    QWidget* section = nullptr;
};
} // namespace

TEST(ListSectionRulesTest, PositionsRadiiAndTheHairline) {
    // The arguments are index and count; a single row is both first and last, so it is checked as
    // a position of its own.
    EXPECT_EQ(itemPositionFor(0, 1), ItemPosition::startAndEnd);
    EXPECT_EQ(itemPositionFor(0, 3), ItemPosition::start);
    EXPECT_EQ(itemPositionFor(1, 3), ItemPosition::middle);
    EXPECT_EQ(itemPositionFor(2, 3), ItemPosition::end);
    EXPECT_EQ(listItemRadiusOf(ItemPosition::startAndEnd), BorderRadius::circular(24));
    EXPECT_EQ(listItemRadiusOf(ItemPosition::start), AppRadius::vertical(24, 0));
    EXPECT_EQ(listItemRadiusOf(ItemPosition::middle), BorderRadius());
    EXPECT_EQ(listItemRadiusOf(ItemPosition::end), AppRadius::vertical(0, 24));

    // 1, 2 and 2 device pixels thick at ratios 1, 2 and 3.
    EXPECT_DOUBLE_EQ(separator_rules::thickness(1) * 1, 1);
    EXPECT_DOUBLE_EQ(separator_rules::thickness(2) * 2, 2);
    EXPECT_DOUBLE_EQ(separator_rules::thickness(3) * 3, 2);
    // The bottom lands on the device pixel at or just above the row's bottom.
    EXPECT_NEAR(*separator_rules::pixelOverhang(100.4, 1), 0.4, 1e-9);
    EXPECT_NEAR(*separator_rules::pixelOverhang(100.9995, 1), -0.0005, 1e-9);
    EXPECT_NEAR(*separator_rules::pixelOverhang(50.2, 2), 0.4, 1e-9);
    // A position that is not finite has no pixel edge, so the result is empty and must be checked
    // before it is dereferenced.
    EXPECT_FALSE(separator_rules::pixelOverhang(std::numeric_limits<double>::infinity(), 1));
    EXPECT_FALSE(separator_rules::pixelOverhang(std::nan(""), 1));
    // The line moves up by the overhang: 100.4 - 0.4 = 100 for its bottom, and one pixel of
    // thickness puts its top at 99.
    const QRectF at100 = separator_rules::lineRect({200, 100.4}, std::nullopt, false, 1,
                                                   *separator_rules::pixelOverhang(100.4, 1));
    EXPECT_NEAR(at100.bottom(), 100, 1e-9);
    EXPECT_NEAR(at100.top(), 99, 1e-9);
    const QRectF at101 = separator_rules::lineRect({200, 100.9995}, std::nullopt, false, 1,
                                                   *separator_rules::pixelOverhang(100.9995, 1));
    EXPECT_NEAR(at101.bottom(), 101, 1e-9);

    // From under the title to 14 short of the end; mirrored right to left.
    const QRectF title(56, 10, 100, 20);
    // The line starts at the title's left edge, 56, and ends at 300 - 14 = 286. Right to left it
    // starts at the title's right edge, 156, and ends at 14.
    EXPECT_EQ(separator_rules::lineRect({300, 56}, title, false, 1, 0),
              QRectF(QPointF(56, 55), QPointF(286, 56)));
    EXPECT_EQ(separator_rules::lineRect({300, 56}, title, true, 1, 0),
              QRectF(QPointF(14, 55), QPointF(156, 56)));
    // Without a title the line starts at the row's own edge, which is the right one here.
    EXPECT_EQ(separator_rules::lineRect({300, 56}, std::nullopt, true, 1, 0).right(), 300);
}

TEST_F(ListSectionTest, SectionsHeadersGapsAndFooters) {
    // Layout items that hold no widget, such as spacers, are left out, so the counts below cover
    // widgets alone.
    auto childrenOf = [](QWidget* w) {
        std::vector<QWidget*> out;
        for (int i = 0; i < w->layout()->count(); ++i)
            if (QWidget* c = w->layout()->itemAt(i)->widget()) out.push_back(c);
        return out;
    };
    std::unique_ptr<QWidget> empty(generateSection({}, QString("Title"), QString("Footer")));
    auto parts = childrenOf(empty.get());
    // With no rows, the title and footer are dropped and just the group remains.
    ASSERT_EQ(parts.size(), 1u);
    EXPECT_NE(qobject_cast<ListGroup*>(parts[0]), nullptr);

    std::unique_ptr<QWidget> plain(generateSection({sectionItem("a")}));
    parts = childrenOf(plain.get());
    ASSERT_EQ(parts.size(), 2u);
    // Without a title, a gap of 24 takes the header's place above the group.
    ASSERT_NE(qobject_cast<ListSectionGap*>(parts[0]), nullptr);
    EXPECT_EQ(parts[0]->sizeHint().height(), 24);

    std::unique_ptr<QWidget> full(generateSection({sectionItem("a"), sectionItem("b")}, QString("Network"),
                                                  QString("Applies at once")));
    // Placed under the window so that the theme set in SetUp is among the header's ancestors. It
    // is detached again at the end, which leaves the unique_ptr as its one owner.
    full->setParent(&window);
    parts = childrenOf(full.get());
    ASSERT_EQ(parts.size(), 3u);
    auto* header = qobject_cast<ListHeader*>(parts[0]);
    ASSERT_NE(header, nullptr);
    EXPECT_NE(qobject_cast<ListFooter*>(parts[2]), nullptr);
    // The header stands 36 tall within its padding, pulled in by half of (36 − 22).
    const QMarginsF p = header->headerPadding();
    // Half of 36 - 22 is 7, so the top padding shrinks from 24 to 17, and the whole header is 17 +
    // 36 + 6 = 59 high.
    EXPECT_EQ(p, QMarginsF(16, 24 - 7, 16, 6));
    EXPECT_EQ(header->heightForWidth(360), int(17 + 36 + 6));
    QAccessibleInterface* node = QAccessible::queryAccessibleInterface(header);
    ASSERT_NE(node, nullptr);
    EXPECT_EQ(node->role(), QAccessible::Heading);
    EXPECT_EQ(node->text(QAccessible::Name), "Network");
    full->setParent(nullptr);
}

TEST_F(ListSectionTest, PositionsShapeTheCardsAndOnlyTheLastHasNoLine) {
    std::vector<DecorationListItem*> rows = group(3);
    EXPECT_EQ(rows[0]->position(), ItemPosition::start);
    EXPECT_EQ(rows[1]->position(), ItemPosition::middle);
    EXPECT_EQ(rows[2]->position(), ItemPosition::end);
    EXPECT_EQ(rows[0]->card()->cardParams().shape->borderRadius(), AppRadius::vertical(24, 0));
    EXPECT_EQ(rows[2]->card()->cardParams().shape->borderRadius(), AppRadius::vertical(0, 24));
    EXPECT_TRUE(lineShown(rows[0]));
    EXPECT_TRUE(lineShown(rows[1]));
    EXPECT_FALSE(lineShown(rows[2]));
    // neighbour(true) is the separator of the next row and neighbour(false) that of the previous
    // one; the first row has none before it.
    EXPECT_EQ(rows[0]->separator()->neighbour(true), rows[1]->separator());
    EXPECT_EQ(rows[1]->separator()->neighbour(false), rows[0]->separator());
    EXPECT_EQ(rows[0]->separator()->neighbour(false), nullptr);
    // The line starts under the title and ends 14 short.
    const QRectF line = *rows[0]->separator()->currentLine();
    // The title is mapped into the row's coordinates because the line is given in those, and the
    // title's direct parent need not be the row.
    EXPECT_EQ(line.left(), rows[0]->row()->slot(ListRowSlot::title)->mapTo(rows[0], QPoint()).x());
    EXPECT_EQ(line.right(), 360 - 14);
    // At ratio 1 the row's bottom is a whole pixel, so there is no overhang and the line touches
    // the bottom edge.
    EXPECT_EQ(line.bottom(), rows[0]->height());
}

TEST_F(ListSectionTest, ASingleRowIsRoundAllOverWithoutALine) {
    std::vector<DecorationListItem*> rows = group(1);
    EXPECT_EQ(rows[0]->position(), ItemPosition::startAndEnd);
    EXPECT_EQ(rows[0]->card()->cardParams().shape->borderRadius(), BorderRadius::circular(24));
    EXPECT_FALSE(lineShown(rows[0]));
}

TEST_F(ListSectionTest, PressSelectionAndKeyFocusHideTheLinesAroundARow) {
    std::vector<DecorationListItem*> rows = group(3);
    // Pressing the middle row hides its own line and the one above.
    rows[1]->statesController()->update(WidgetState::pressed, true);
    EXPECT_FALSE(lineShown(rows[0]));
    EXPECT_FALSE(lineShown(rows[1]));
    rows[1]->statesController()->update(WidgetState::pressed, false);
    EXPECT_TRUE(lineShown(rows[0]));
    EXPECT_TRUE(lineShown(rows[1]));

    rows[1]->setSelected(true);
    EXPECT_FALSE(lineShown(rows[0]));
    rows[1]->setSelected(false);
    EXPECT_TRUE(lineShown(rows[0]));

    // Focus hides the lines only while it was moved by a key.
    auto* adapter = new RemoteFocusAdapter(&window);
    test::kitClick(rows[2], QPoint(5, 5)); // a pointer press: not by key
    // The focus state is set by hand and stays on from here. What changes below is just how focus
    // was last moved, so the lines appear and vanish on that alone.
    rows[1]->statesController()->update(WidgetState::focused, true);
    EXPECT_TRUE(lineShown(rows[1]));
    QTest::keyClick(&window, Qt::Key_Tab);
    // An assertion that stops the test, since the checks after it mean nothing unless the Tab key
    // was noted.
    ASSERT_TRUE(FocusMovedByKey::instance().moved());
    EXPECT_FALSE(lineShown(rows[1]));
    EXPECT_FALSE(lineShown(rows[0]));
    test::kitClick(rows[2], QPoint(5, 5));
    EXPECT_TRUE(lineShown(rows[1]));
    delete adapter;
}

TEST_F(ListSectionTest, LinesAreRealignedOnceAfterTheMotionStops) {
    std::vector<DecorationListItem*> rows = group(3, 1.5);
    // For a row 56 high at ratio 1.5, a bottom at y = 57 is 85.5 device pixels, and at y = 58 it
    // is 87, so the move by one pixel below changes the overhang.
    ListRowSeparator* separator = rows[0]->separator();
    // Row bottom at an odd logical y: half a device pixel over.
    section->move(0, 1);
    (void)window.grab();
    // The grab forces a paint, and painting is what records the overhang compared later.
    ASSERT_TRUE(separator->paintedOverhang());
    const double painted = *separator->paintedOverhang();

    // A scroll moves the rows by a pixel while frames run: nothing is realigned yet.
    Ticker ticker([](std::chrono::microseconds) {});
    ticker.start();
    section->move(0, 2);
    // Guards the test itself: if the move left the overhang unchanged, a count of 0 would prove
    // nothing.
    ASSERT_NE(painted, *separator_rules::pixelOverhang(
                           rows[0]->mapTo(&window, QPoint(0, rows[0]->height())).y(), 1.5));
    clock.advance(100ms);
    EXPECT_EQ(separator->realignCount(), 0);
    // Frames stop: one repaint after two quiet checks.
    ticker.stop();
    clock.advance(200ms);
    EXPECT_EQ(separator->realignCount(), 1);
    // Once aligned, the separator stops asking for frames, so an idle list costs nothing.
    EXPECT_FALSE(clock.framesWanted());
    (void)window.grab();
    clock.advance(200ms);
    // The second grab paints at the right place, so more quiet time brings no further realignment.
    EXPECT_EQ(separator->realignCount(), 1);
    EXPECT_FALSE(clock.hasTickers());
}
