/*
 * Tests a list that builds only the rows near its viewport, mostly in a view of 400 by 600 with
 * rows 72 high. Tests move the list by jumps, wheel, keys, touch or mouse, then compare the scroll
 * offset with the geometry of the rows built there. The offset and a row's place are tied: without
 * reversal, a row's top is its distance from the start minus the offset. Animated input needs the
 * manual clock to be run until it rests, and rows that are let go need their deferred deletion
 * delivered before they are checked.
 */
#include "tests/support/kit_testing.h"
#include "vessa_ui/controls/checkbox.h"
#include "vessa_ui/foundation/frame_clock.h"
#include "vessa_ui/foundation/view_scope.h"
#include "vessa_ui/scrolling/scroll_position.h"
#include "vessa_ui/scrolling/scrollbar.h"
#include "vessa_ui/scrolling/vessa_list_view.h"
#include "vessa_ui/theme/theme.h"

#include <QAccessible>
#include <QCoreApplication>
#include <QKeyEvent>
#include <QWheelEvent>
#include <gtest/gtest.h>

using namespace vessa;

namespace {
// Builds lists whose rows count themselves and carry their index as object name. The builder
// captures this, so a list must not outlive the fixture; as a local of the test body it does not.
class VessaListViewTest : public ::testing::Test {
protected:
    // Showing the list is followed by an explicit layoutRows, so the first rows exist on return
    // without any events being processed. heightOf is copied into the builder, which goes on
    // calling it for rows built later.
    std::unique_ptr<VessaListView> makeList(
        int count, double spacing = 0, std::function<int(int)> heightOf = [](int) { return 72; }) {
        VessaListArgs args;
        args.itemCount = count;
        args.spacing = spacing;
        args.itemBuilder = [this, heightOf](QWidget* parent, int index) {
            ++built;
            auto* row = new test::KitBox({400, heightOf(index)}, parent);
            row->setObjectName(QString::number(index));
            return static_cast<QWidget*>(row);
        };
        auto list = std::make_unique<VessaListView>(std::move(args));
        list->resize(400, 600);
        list->show();
        list->layoutRows();
        return list;
    }
    // Delivers pending deleteLater calls, which would otherwise wait for an event loop that these
    // tests do not run.
    void flush() { QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete); }
    // Steps in frames of 16 ms until nothing ticks. The limit of 600 frames, or 9.6 s, ends the
    // loop even if an animation never rests.
    void settle() {
        for (int i = 0; i < 600 && clock.hasTickers(); ++i)
            clock.advance(std::chrono::milliseconds(16));
        flush();
    }
    ManualFrameClock clock{std::chrono::microseconds(16000)};
    int built = 0;
};
} // namespace

TEST_F(VessaListViewTest, JumpsBuildOnlyTheRowsThereAndRowsOffScreenGo) {
    auto list = makeList(10000);
    EXPECT_NE(list->rowOf(0), nullptr);
    EXPECT_EQ(list->rowOf(0)->geometry(), QRect(0, 0, 400, 72));
    EXPECT_DOUBLE_EQ(list->position()->maxScrollExtent(), 10000 * 72 - 600);

    // Forgets the rows of the first layout, so only those built by the jump are counted.
    built = 0;
    // 360000 / 72 = 5000, so row 5000 lands exactly at the top. About nine rows fill the view; the
    // limit of 30 leaves room for some built beyond its edges.
    list->position()->jumpTo(360000);
    flush();
    EXPECT_LT(built, 30);
    ASSERT_NE(list->rowOf(5000), nullptr);
    EXPECT_EQ(list->rowOf(5000)->geometry().top(), 0);
    EXPECT_EQ(list->rowOf(0), nullptr); // destroyed once off screen
    EXPECT_LT(list->rowCount(), 30);
}

TEST_F(VessaListViewTest, MeasuredRowsAboveKeepTheVisibleRowsStill) {
    auto list = makeList(10000, 0, [](int index) { return index == 4999 ? 100 : 72; });
    list->position()->jumpTo(360000);
    ASSERT_NE(list->rowOf(5000), nullptr);
    // Row 4999 turns out 100 high where 72 was assumed. The offset takes up the difference of 28,
    // going from 360000 to 360028, so that row 5000 stays at the top instead of being pushed down.
    EXPECT_DOUBLE_EQ(list->position()->pixels(), 360028);
    EXPECT_EQ(list->rowOf(5000)->geometry().top(), 0);
    EXPECT_EQ(list->rowOf(4999)->geometry(), QRect(0, -100, 400, 100));
}

TEST_F(VessaListViewTest, SpacingPlacesSpacersBetweenItems) {
    auto list = makeList(3, 8);
    ASSERT_NE(list->rowOf(2), nullptr);
    EXPECT_EQ(list->rowOf(0)->geometry(), QRect(0, 0, 400, 72));
    // Each step is 72 + 8 = 80. The spacers do not count as rows, so the row count below stays 3.
    EXPECT_EQ(list->rowOf(1)->geometry(), QRect(0, 80, 400, 72));
    EXPECT_EQ(list->rowOf(2)->geometry(), QRect(0, 160, 400, 72));
    EXPECT_EQ(list->rowCount(), 3);
}

TEST_F(VessaListViewTest, WheelKeysAndKeptRows) {
    auto list = makeList(200);
    // Marks the row to survive leaving the screen; the QPointer would turn null if it were
    // destroyed all the same.
    KeepScope::keep(list->rowOf(1));
    QPointer<QWidget> kept = list->rowOf(1);

    // A negative vertical angle is a turn towards the user, which moves down the list.
    QWheelEvent wheel(QPointF(200, 300), list->mapToGlobal(QPointF(200, 300)), QPoint(), QPoint(0, -120),
                      Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase, false);
    QCoreApplication::sendEvent(list.get(), &wheel);
    settle();
    EXPECT_GT(list->position()->pixels(), 0);

    const double before = list->position()->pixels();
    QKeyEvent pageDown(QEvent::KeyPress, Qt::Key_PageDown, Qt::NoModifier);
    QCoreApplication::sendEvent(list.get(), &pageDown);
    settle();
    // A page key moves by 480, which is 80% of the 600 high view, so some rows stay in sight. The
    // tight tolerance requires the animation to end on its target.
    EXPECT_NEAR(list->position()->pixels(), before + 480, 1e-9);
    QKeyEvent pageUp(QEvent::KeyPress, Qt::Key_PageUp, Qt::NoModifier);
    QCoreApplication::sendEvent(list.get(), &pageUp);
    settle();
    EXPECT_NEAR(list->position()->pixels(), before, 1e-9);
    QKeyEvent end(QEvent::KeyPress, Qt::Key_End, Qt::NoModifier);
    QCoreApplication::sendEvent(list.get(), &end);
    settle();
    EXPECT_DOUBLE_EQ(list->position()->pixels(), 200 * 72 - 600);
    EXPECT_NE(list->rowOf(199), nullptr);
    // The kept row survived off screen, hidden, and comes back on the way up.
    EXPECT_TRUE(kept);
    EXPECT_FALSE(kept->isVisible());
    QKeyEvent home(QEvent::KeyPress, Qt::Key_Home, Qt::NoModifier);
    QCoreApplication::sendEvent(list.get(), &home);
    settle();
    // The same widget must return, not a new one built for the same index.
    EXPECT_EQ(list->rowOf(1), kept.data());
    EXPECT_TRUE(kept->isVisible());
    EXPECT_FALSE(clock.hasTickers());
}

TEST_F(VessaListViewTest, ShrinkingTheCountKeepsTheOffsetInRange) {
    auto list = makeList(200);
    list->position()->jumpTo(200 * 72 - 600);
    // The offset is 13800 at this point, but 20 rows allow only 20 * 72 - 600 = 840, so it has to
    // be pulled back.
    list->setItemCount(20);
    flush();
    EXPECT_DOUBLE_EQ(list->position()->maxScrollExtent(), 20 * 72 - 600);
    EXPECT_LE(list->position()->pixels(), 20 * 72 - 600);
    EXPECT_NE(list->rowOf(19), nullptr);
    // QRect::bottom is one less than top plus height, hence the + 1: the last row ends exactly at
    // the view's lower edge.
    EXPECT_EQ(list->rowOf(19)->geometry().bottom() + 1, 600);
}

TEST_F(VessaListViewTest, TouchAndMouseDragsAndAFlingScrollTheRows) {
    auto list = makeList(500);
    test::kitTouchDown(list.get(), {200, 400});
    // Ten moves of 20 pixels, one per 16 ms, carry the finger up by 200. The offset must match
    // that in full, with nothing lost to a drag threshold.
    for (int y = 380; y >= 200; y -= 20) {
        clock.advance(std::chrono::milliseconds(16));
        test::kitTouchMove(list.get(), {200, y});
    }
    EXPECT_DOUBLE_EQ(list->position()->pixels(), 200);
    ASSERT_NE(list->rowOf(3), nullptr);
    EXPECT_EQ(list->rowOf(3)->geometry().top(), 3 * 72 - 200);
    // Lifted while moving fast: the list flings on and comes to rest on the clock.
    clock.advance(std::chrono::milliseconds(16));
    test::kitTouchUp(list.get(), {200, 200});
    EXPECT_TRUE(clock.hasTickers());
    settle();
    // The drag alone reached 200, so an offset above 260 can only come from the fling.
    EXPECT_GT(list->position()->pixels(), 260);
    EXPECT_FALSE(clock.hasTickers());

    const double before = list->position()->pixels();
    test::kitMouseDown(list.get(), {200, 300});
    test::kitMouseMove(list.get(), {200, 301});
    test::kitMouseMove(list.get(), {200, 360});
    // Holding still for 200 ms lets the speed die down, so the release adds no fling to the 60
    // pixels dragged. The tolerance of 1 leaves room for the first one-pixel move.
    clock.advance(std::chrono::milliseconds(200));
    test::kitMouseUp(list.get(), {200, 360});
    EXPECT_NEAR(list->position()->pixels(), before - 60, 1.0);
    settle();
}

TEST_F(VessaListViewTest, ScreenReadersSeeAListOfEveryRowAndEachBuiltRowsIndex) {
    auto list = makeList(10000, 8);
    QAccessibleInterface* view = QAccessible::queryAccessibleInterface(list.get());
    ASSERT_NE(view, nullptr);
    EXPECT_EQ(view->role(), QAccessible::List);
    QAccessibleTableInterface* table = view->tableInterface();
    ASSERT_NE(table, nullptr);
    EXPECT_EQ(table->rowCount(), 10000);
    EXPECT_EQ(table->columnCount(), 1);

    // The children are the built rows in order; the spacers between them stay silent.
    auto rowsHeard = [&] {
        std::vector<int> indexes;
        for (int i = 0; i < view->childCount(); ++i)
            if (QAccessibleInterface* child = view->child(i))
                if (QAccessibleTableCellInterface* cell = child->tableCellInterface()) {
                    EXPECT_EQ(child->role(), QAccessible::ListItem);
                    EXPECT_EQ(child->parent(), view);
                    EXPECT_EQ(view->indexOfChild(child), i);
                    EXPECT_EQ(cell->table(), view);
                    EXPECT_EQ(child->object(), list->rowOf(cell->rowIndex()));
                    indexes.push_back(cell->rowIndex());
                }
        return indexes;
    };
    std::vector<int> heard = rowsHeard();
    ASSERT_EQ(int(heard.size()), list->rowCount());
    for (std::size_t i = 0; i < heard.size(); ++i)
        EXPECT_EQ(heard[i], int(i));

    // After a jump deep into the list the rows there tell where they are; rows not built have no cell.
    list->position()->jumpTo(5000 * 80);
    flush();
    QAccessibleInterface* cell = table->cellAt(5000, 0);
    ASSERT_NE(cell, nullptr);
    EXPECT_EQ(cell->object(), list->rowOf(5000));
    EXPECT_EQ(cell->tableCellInterface()->rowIndex(), 5000);
    // Row 0 exists in the list but is no longer built, while index 10000 is past the end; both
    // give null.
    EXPECT_EQ(table->cellAt(0, 0), nullptr);
    EXPECT_EQ(table->cellAt(10000, 0), nullptr);
    heard = rowsHeard();
    ASSERT_FALSE(heard.empty());
    // Rows built after the jump must still be listed in index order, not in the order they were
    // created.
    EXPECT_TRUE(std::is_sorted(heard.begin(), heard.end()));
    EXPECT_LE(heard.front(), 5000);
    EXPECT_GE(heard.back(), 5000);

    // With a screen reader listening Qt asks about each widget as it is parented, before the list
    // knows it as a row (the builder asks here as Qt would); the row must still be heard as one.
    VessaListArgs early;
    early.itemCount = 50;
    early.itemBuilder = [](QWidget* parent, int) -> QWidget* {
        auto* row = new test::KitBox({400, 72}, parent);
        // Qt caches the interface it creates for an object, so a plain one made this early would
        // be returned again later unless the list replaces it.
        QAccessible::queryAccessibleInterface(row);
        return row;
    };
    VessaListView asked(std::move(early));
    asked.resize(400, 600);
    asked.show();
    asked.layoutRows();
    QAccessibleInterface* row = QAccessible::queryAccessibleInterface(asked.rowOf(2));
    ASSERT_NE(row, nullptr);
    ASSERT_NE(row->tableCellInterface(), nullptr);
    EXPECT_EQ(row->tableCellInterface()->rowIndex(), 2);

    // A kit control as a row keeps its own role and gains its index.
    VessaListArgs args;
    args.itemCount = 40;
    args.itemBuilder = [](QWidget* parent, int) -> QWidget* {
        return new Checkbox(
            true, [](bool) {}, parent);
    };
    VessaListView boxes(std::move(args));
    boxes.resize(400, 600);
    boxes.show();
    boxes.layoutRows();
    QAccessibleInterface* box = QAccessible::queryAccessibleInterface(boxes.rowOf(3));
    ASSERT_NE(box, nullptr);
    EXPECT_EQ(box->role(), QAccessible::CheckBox);
    EXPECT_TRUE(box->state().checked);
    // Role and checked state come from the control itself, while the cell interface comes from its
    // being a row.
    ASSERT_NE(box->tableCellInterface(), nullptr);
    EXPECT_EQ(box->tableCellInterface()->rowIndex(), 3);
}

TEST_F(VessaListViewTest, AReversedListStartsAtTheBottomAndInputFollowsIt) {
    auto list = makeList(200);
    list->setReverse(true);
    // Delivers only the layout request posted to the list, so the rows take their reversed places
    // before they are read.
    QCoreApplication::sendPostedEvents(list.get(), QEvent::LayoutRequest);
    ScrollPosition* p = list->position();
    // Offset 0: the first item at the bottom, the next above it.
    EXPECT_DOUBLE_EQ(p->pixels(), 0);
    ASSERT_NE(list->rowOf(1), nullptr);
    EXPECT_EQ(list->rowOf(0)->geometry(), QRect(0, 600 - 72, 400, 72));
    EXPECT_EQ(list->rowOf(1)->geometry(), QRect(0, 600 - 144, 400, 72));
    EXPECT_DOUBLE_EQ(p->maxScrollExtent(), 200 * 72 - 600);

    // A finger moving down pulls the content down: the offset grows by what it moved.
    test::kitTouchDown(list.get(), {200, 100});
    // Ten moves of 20 bring the finger from 100 down to 300, so the offset grows by 200 and row 0
    // slides below the view, to 728.
    for (int y = 120; y <= 300; y += 20) {
        clock.advance(std::chrono::milliseconds(16));
        test::kitTouchMove(list.get(), {200, y});
    }
    EXPECT_DOUBLE_EQ(p->pixels(), 200);
    EXPECT_EQ(list->rowOf(0)->geometry().top(), 600 - 72 + 200);
    // The pause before lifting prevents a fling, so the offset is still 200 after settling.
    clock.advance(std::chrono::milliseconds(300));
    test::kitTouchUp(list.get(), {200, 300});
    settle();
    EXPECT_DOUBLE_EQ(p->pixels(), 200);

    // The wheel turned away from the user and Page Up both show what lies above.
    QWheelEvent wheel(QPointF(200, 300), list->mapToGlobal(QPointF(200, 300)), QPoint(), QPoint(0, 120),
                      Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase, false);
    QCoreApplication::sendEvent(list.get(), &wheel);
    settle();
    EXPECT_GT(p->pixels(), 200);
    const double before = p->pixels();
    // Both distances are measured from the same start: Page Up adds 480, then Page Down takes it
    // off again and ends at 0.0 moved.
    for (auto [key, moved] : {std::pair{Qt::Key_PageUp, 480.0}, {Qt::Key_PageDown, 0.0}}) {
        QKeyEvent press(QEvent::KeyPress, key, Qt::NoModifier);
        QCoreApplication::sendEvent(list.get(), &press);
        settle();
        EXPECT_NEAR(p->pixels(), before + moved, 1e-9) << key;
    }
    // Home is the top: the last item.
    QKeyEvent home(QEvent::KeyPress, Qt::Key_Home, Qt::NoModifier);
    QCoreApplication::sendEvent(list.get(), &home);
    settle();
    // Reversal swaps the ends: Home goes to the largest offset, and End further down goes back to
    // 0.
    EXPECT_DOUBLE_EQ(p->pixels(), p->maxScrollExtent());
    ASSERT_NE(list->rowOf(199), nullptr);
    EXPECT_EQ(list->rowOf(199)->geometry().top(), 0);
    QKeyEvent end(QEvent::KeyPress, Qt::Key_End, Qt::NoModifier);
    QCoreApplication::sendEvent(list.get(), &end);
    settle();
    EXPECT_DOUBLE_EQ(p->pixels(), 0);
    EXPECT_EQ(list->rowOf(0)->geometry().bottom() + 1, 600);
}

TEST_F(VessaListViewTest, AListAtRestLeavesNoTickersOnceItsScrollbarHasFaded) {
    QWidget window;
    window.resize(400, 600);
    // The theme is attached to the window before the list is created under it, and it fixes the
    // platform, so the result does not depend on the machine running the test.
    new Theme(ThemeData::create({.platform = TargetPlatform::linux}), &window);
    VessaListArgs args;
    args.itemCount = 5000;
    args.itemBuilder = [](QWidget* parent, int) -> QWidget* { return new test::KitBox({400, 64}, parent); };
    auto* list = new VessaListView(std::move(args), &window);
    list->setGeometry(0, 0, 400, 600);
    window.show();
    ScrollbarThumb* bar = list->kitScrollbar();
    ASSERT_NE(bar, nullptr);
    // 5000 rows of 64 make 320000 pixels, so 40000 is well in range and the jump makes the
    // scrollbar show.
    list->position()->jumpTo(40000);
    clock.advance(std::chrono::milliseconds(300));
    EXPECT_DOUBLE_EQ(bar->visibility(), 1);
    clock.advance(std::chrono::seconds(2));
    EXPECT_DOUBLE_EQ(bar->visibility(), 0);
    EXPECT_FALSE(clock.hasTickers());
    // A timer still waiting to hide the scrollbar is no ticker, so it has to be ruled out
    // separately.
    EXPECT_EQ(clock.timerCount(), 0u);
}
