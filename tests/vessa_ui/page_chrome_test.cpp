/*
 * These tests check page chrome: the insets a bar leaves for the body, the bar's own layout,
 * scrolling a focused field clear of the bar, and the way bar items fade or hand over when a page
 * is pushed or popped. The layout tests build a plain window with media and view scopes and read
 * geometry straight after a change. The route tests use a navigator harness, where a push or pop
 * only advances when its clock is pumped or settled. Values are therefore read at chosen frames,
 * and pointers to a page's items are filled in by the page's builder.
 */
#include "tests/support/navigator_testing.h"
#include "vessa_ui/controls/glyph_icon.h"
#include "vessa_ui/foundation/focus.h"
#include "vessa_ui/foundation/view_scope.h"
#include "vessa_ui/scrolling/scroll_position.h"
#include "vessa_ui/scrolling/scroll_view.h"
#include "vessa_ui/shell/app_bar.h"
#include "vessa_ui/shell/bar_item_presence.h"
#include "vessa_ui/shell/scaffold.h"
#include "vessa_ui/text/text.h"
#include "vessa_ui/theme/media_query.h"

#include <QAccessible>
#include <QApplication>
#include <QLineEdit>
#include <QVBoxLayout>

#include <gtest/gtest.h>

#include <cmath>

using namespace vessa;

namespace {

// A window with the scopes a page needs: the platform values and the view.
struct ChromeHost {
    // The media query and view scope get the window as their parent, so they must exist before a
    // test adds widgets that look them up from below. The status bar height enters only as top
    // padding, so 0 stands for a page without one.
    explicit ChromeHost(double statusBar = 28, bool mobile = false, QSizeF controls = QSizeF()) {
        window.resize(400, 600);
        MediaQueryData data;
        data.size = QSizeF(400, 600);
        data.padding = QMarginsF(0, statusBar, 0, 0);
        media = new MediaQuery(data, &window);
        view = new ViewScope({QSizeF(400, 600), mobile, controls, QSizeF()}, &window);
    }
    QWidget window;
    MediaQuery* media;
    ViewScope* view;
};

// The size moves the second and third vertices, so 20, 14 and 10 give different shapes. Each call
// makes a new object; a test that wants the same glyph on two pages has to pass the same pointer
// to both.
GlyphPtr chromeTestGlyph(double size) {
    auto g = std::make_shared<Glyph>();
    g->shapes.push_back(std::make_shared<GlyphPolyline>(
        GlyphRole::line, std::vector<GlyphVertex>{{4, 4}, {size, 4}, {size, size}}, true));
    return g;
}

} // namespace

// The table pins down the sums: 28 + 72 = 100 for a page bar, 28 + 48 = 76 for a compact one, and
// 10 + 64 = 74 at the bottom when a bottom bar is present. Without a bar the top inset is 0 even
// though the padding is 28. A card sheet ignores both its padding of 44 and its bar height, and
// its first value is 0.
TEST(ScaffoldTest, InsetsOfPagesSheetsAndBottomBars) {
    struct Case {
        const char* what;
        ScaffoldInsetsInput in;
        ScaffoldInsets out;
    };
    const Case cases[] = {
        {"page bar under a status bar of 28", {.topPadding = 28, .barHeight = 72}, {100, 100, 0}},
        {"compact bar", {.topPadding = 28, .barHeight = 48}, {76, 76, 0}},
        {"no bar", {.topPadding = 28}, {0, 0, 0}},
        {"card sheet: 68 whatever the status bar",
         {.topPadding = 44, .barHeight = 48, .cardSheet = true},
         {0, 68, 0}},
        {"bottom bar adds 64",
         {.topPadding = 0, .barHeight = 72, .outerBottomInset = 10, .hasBottomBar = true},
         {72, 72, 74}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(scaffoldInsetsOf(c.in), c.out);
    }
}

TEST(ScaffoldTest, APageTellsItsBodyWhereTheBarEnds) {
    for (bool compact : {false, true}) {
        SCOPED_TRACE(compact ? "compact" : "regular");
        ChromeHost host(28);
        auto* body = new QWidget;
        auto* bar =
            new ScaffoldBar(compact, [](QWidget*) { return new AppBar({.title = new Text("Lines")}); });
        auto* bottom = new test::KitBox(QSize(200, 50));
        auto* scaffold = new VessaScaffold({.appBar = bar, .body = body, .bottomBar = bottom}, &host.window);
        scaffold->setGeometry(0, 0, 400, 600);
        host.window.show();
        // The status bar of 28 plus a bar of 48 or 72. The slot height, the body's media padding
        // and the floating bar scope must all agree on this one number, or content would start
        // under the bar or leave a gap.
        const double extent = compact ? 76 : 100;
        EXPECT_EQ(scaffold->barSlot()->height(), extent);
        EXPECT_EQ(MediaQuery::of(body).padding.top(), extent);
        EXPECT_EQ(FloatingBarScope::of(body).value_or(-1), extent);
        EXPECT_EQ(BottomInsetScope::of(body), 64);
        // The bottom bar floats at the bottom centre over the body; the loading strip hangs below the bar.
        EXPECT_EQ(scaffold->bottomBarPresence()->geometry(), QRect(100, 550, 200, 50));
        // The strip is 3 high and begins at the extent, just outside the bar slot, so it does not
        // add to the height reported to the body.
        EXPECT_EQ(bar->loadingStrip()->geometry(), QRect(0, int(extent), 400, 3));
        // The keyboard's top ends the body; the bar stays.
        MediaQueryData data = host.media->data();
        // An inset of 250 leaves 600 - 250 = 350 for the body's host. No events are processed
        // between setting the data and the checks, so the new insets have to be applied
        // synchronously.
        data.viewInsets = QMarginsF(0, 0, 0, 250);
        host.media->setData(data);
        EXPECT_EQ(scaffold->bodyHost()->parentWidget()->height(), 350);
        EXPECT_EQ(scaffold->barSlot()->height(), extent);
    }
}

// The provider is attached to the sheet before the scaffold is built beneath it, so the scaffold
// can find it among its ancestors. The status bar of 28 does not add to the 68, and the bar counts
// as compact even though the second argument of isCompactBar is false.
TEST(ScaffoldTest, ABottomSheetBarTakes68) {
    ChromeHost host(28);
    auto* sheet = new QWidget(&host.window);
    new SheetProvider(SheetType::bottomSheet, sheet);
    auto* body = new QWidget;
    auto* scaffold =
        new VessaScaffold({.appBar = new AppBar({.title = new Text("Edit")}), .body = body}, sheet);
    sheet->setGeometry(0, 0, 400, 600);
    scaffold->setGeometry(0, 0, 400, 600);
    EXPECT_EQ(FloatingBarScope::of(body).value_or(-1), 68);
    EXPECT_TRUE(ScaffoldSurface::of(body).isCardSheet);
    EXPECT_TRUE(ScaffoldSurface::of(body).isBottomSheet);
    EXPECT_TRUE(isCompactBar(body, false));
}

TEST(AppBarTest, ActionsLeadingAndTheStatusBarStyle) {
    EXPECT_EQ(appBarLeadingWidth(true), 76);
    EXPECT_EQ(appBarLeadingWidth(false), 84);
    for (bool mobile : {false, true}) {
        SCOPED_TRACE(mobile ? "compact" : "desktop page");
        ChromeHost host(0, mobile);
        auto* a = new QWidget;
        auto* b = new QWidget;
        // Two actions become four widgets: the action, a gap of 8, the second action, then the
        // edge gap. There is no gap of 8 between the last action and the edge.
        const std::vector<QWidget*> row = genActions({a, b});
        ASSERT_EQ(row.size(), 4u);
        EXPECT_EQ(row[0], a);
        EXPECT_EQ(row[2], b);
        EXPECT_EQ(row[1]->minimumWidth(), 8);
        auto* edge = qobject_cast<ActionEdgeGap*>(row[3]);
        ASSERT_NE(edge, nullptr);
        // The edge gap depends on the view scope, 16 on mobile and 20 otherwise, so it needs a
        // place under the window before its width is asked for. The window then owns it.
        edge->setParent(&host.window);
        EXPECT_EQ(edge->gapWidth(), mobile ? 16 : 20);
        // The row is handed out without parents here, so whatever was not adopted has to be
        // deleted by hand. The edge gap now has a parent and is skipped, which avoids deleting it
        // twice.
        for (QWidget* w : row)
            if (!w->parent()) delete w;
    }
    // An empty list still yields one widget, so callers cannot take an empty action list to mean
    // an empty row.
    const std::vector<QWidget*> none = genActions({});
    EXPECT_EQ(none.size(), 1u);
    delete none.front();
    // White: dark icons. L = 0.2: (0.25)² = 0.0625 is not light, so light icons.
    EXPECT_EQ(overlayStyleOn(Qt::white).statusBarIconBrightness, Brightness::dark);
    // The two brightness values are opposites: one describes the icons, the other the background
    // behind them.
    EXPECT_EQ(overlayStyleOn(Qt::white).statusBarBrightness, Brightness::light);
    // This is the sRGB transfer function run from linear light back to a channel value: a
    // luminance of 0.2 gives about 0.4845, which rounds to 124 of 255.
    const int grey = int(std::round(255 * (1.055 * std::pow(0.2, 1 / 2.4) - 0.055)));
    EXPECT_EQ(overlayStyleOn(QColor(grey, grey, grey)).statusBarIconBrightness, Brightness::light);
    EXPECT_EQ(overlayStyleOn(QColor(grey, grey, grey)).statusBarColor, QColor(Qt::transparent));
}

TEST(AppBarTest, TheTitleIsAHeadingLaidOutAfterTheLeadingSlot) {
    ChromeHost host(28);
    auto* title = new Text("Connections");
    auto* bar = new AppBar({.leading = new test::KitBox(QSize(44, 44)),
                            .title = title,
                            .actions = genActions({new test::KitBox(QSize(44, 44))})},
                           &host.window);
    bar->setGeometry(0, 0, 400, 100);
    host.window.show();
    // The heading role belongs to the box around the title, not to the text widget, and the box
    // takes its accessible name from the text.
    QAccessibleInterface* node = QAccessible::queryAccessibleInterface(bar->titleBox());
    ASSERT_NE(node, nullptr);
    EXPECT_EQ(node->role(), QAccessible::Heading);
    EXPECT_EQ(node->text(QAccessible::Name), "Connections");
    // The toolbar sits below the status bar: leading 84 wide, the title 16 after it.
    EXPECT_EQ(bar->leadingBox()->geometry(), QRect(0, 28, 84, 72));
    EXPECT_EQ(bar->titleBox()->x(), 100);
    // QRect::right() is x + width - 1, so 399 means the row ends flush with the 400 wide bar.
    EXPECT_EQ(bar->actionsRow()->geometry().right(), 399);
    EXPECT_EQ(title->effective().overflow, TextOverflow::ellipsis);
    EXPECT_FALSE(title->effective().softWrap);
}

// A translucent route over the page, as sheets and pop-ups are.
class ChromeTestPopupRoute : public PopupRoute {
public:
    // The builder is stored and called when the route builds its page, so anything it captures by
    // reference must still be alive then.
    explicit ChromeTestPopupRoute(std::function<QWidget*(QWidget*)> builder) : builder_(std::move(builder)) {}

protected:
    QWidget* buildPage(QWidget* parent) override { return builder_(parent); }

private:
    std::function<QWidget*(QWidget*)> builder_;
};

TEST(AppBarTest, PageBarsKeepClearOfTheWindowControlsTheViewScopeNamesAndPopUpsDoNot) {
    test::NavigatorHarness h(false);
    // The third and fourth values are the window controls on the left and on the right, 40 and 104
    // wide. Different widths make a mix-up of the two sides visible.
    h.viewScope->setData({QSizeF(400, 600), false, QSizeF(40, 32), QSizeF(104, 32)});
    // The bar is made with the page as its parent, because its place in the tree decides whether
    // it lies on a page or inside a pop-up.
    auto bar = [](QWidget* page) {
        return new ScaffoldBar(
            false, [](QWidget*) { return new QWidget; }, nullptr, page);
    };
    ScaffoldBar* homeBar = bar(h.home);
    h.settle();
    ScaffoldBar* pushedBar = nullptr;
    h.pushCard([&](QWidget* parent) {
        auto* page = new QWidget(parent);
        pushedBar = bar(page);
        return page;
    });
    h.settle();
    ScaffoldBar* popupBar = nullptr;
    h.navigator->push(std::make_unique<ChromeTestPopupRoute>([&](QWidget* parent) {
        auto* page = new QWidget(parent);
        popupBar = bar(page);
        return page;
    }));
    h.settle();
    ASSERT_NE(pushedBar, nullptr);
    ASSERT_NE(popupBar, nullptr);
    // The covered home bar is checked along with the pushed one: being covered does not cancel its
    // clearance. The argument false asks for the left side and true for the right, and the same
    // widths reach the bar's content as media padding.
    for (ScaffoldBar* page : {homeBar, pushedBar}) {
        EXPECT_EQ(page->controlsClearance(false), 40);
        EXPECT_EQ(page->controlsClearance(true), 104);
        EXPECT_EQ(MediaQuery::of(page->content()).padding.left(), 40);
        EXPECT_EQ(MediaQuery::of(page->content()).padding.right(), 104);
    }
    EXPECT_EQ(popupBar->controlsClearance(false), 0);
    EXPECT_EQ(popupBar->controlsClearance(true), 0);

    // The layout moves to the other side: the bars follow.
    h.viewScope->setData({QSizeF(400, 600), false, QSizeF(104, 32), QSizeF()});
    // Nothing is settled after the scope data changes, so the bar has to update its padding during
    // setData itself.
    EXPECT_EQ(MediaQuery::of(homeBar->content()).padding.left(), 104);
    EXPECT_EQ(MediaQuery::of(homeBar->content()).padding.right(), 0);
}

// Thirty fields of 40 without margins or spacing make 1200 of content in a 600 high view, so field
// i starts at 40 * i and an offset of 200 is well within range.
TEST(ScaffoldTest, KeyboardFocusUnderTheBarScrollsItsFieldClearAndAClickDoesNot) {
    ChromeHost host(0);
    new RemoteFocusAdapter(&host.window);
    auto* scroll = new ScrollView(Axis::vertical);
    auto* column = new QWidget;
    auto* layout = new QVBoxLayout(column);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    std::vector<QLineEdit*> fields;
    for (int i = 0; i < 30; ++i) {
        fields.push_back(new QLineEdit);
        fields.back()->setFixedHeight(40);
        layout->addWidget(fields.back());
    }
    scroll->setContent(column);
    auto* scaffold = new VessaScaffold(
        {.appBar = new ScaffoldBar(true, [](QWidget*) { return new QWidget; }), .body = scroll},
        &host.window);
    scaffold->setGeometry(0, 0, 400, 600);
    host.window.show();
    // QApplication::focusWidget() reports a widget only while its window is active, so the window
    // is activated before any focus is given.
    QApplication::setActiveWindow(&host.window);
    scroll->setGeometry(0, 0, 400, 600);
    ScrollPosition* position = scroll->position();
    position->jumpTo(200);
    ManualFrameClock clock;
    // Field 6 starts at 240 - 200 = 40, under the 48-high bar.
    const int under = 6;
    fields[under - 1]->setFocus(Qt::OtherFocusReason);
    QTest::mouseClick(fields[under], Qt::LeftButton);
    clock.pump();
    EXPECT_EQ(position->pixels(), 200) << "a click never scrolls";
    // Focus goes back to field 5 so that Tab has to move it to field 6. Field 5 itself lies under
    // the bar at 200 - 200 = 0, which shows that focus given for another reason does not scroll
    // either.
    fields[under - 1]->setFocus(Qt::OtherFocusReason);
    QTest::keyClick(fields[under - 1], Qt::Key_Tab);
    ASSERT_EQ(QApplication::focusWidget(), fields[under]);
    clock.pump();
    // Field 6 starts at 240 and the bar is 48 high, so the offset becomes 240 - 48 = 192: just
    // enough to bring the field's top to the bar's lower edge.
    EXPECT_EQ(position->pixels(), 192);
    EXPECT_EQ(fields[under]->mapTo(scaffold, QPoint(0, 0)).y(), 48);
}

// By the time QWidget's destructor deletes the children, the members of the derived page are
// already gone. A focus change raised at that moment must not reach them, so the test mainly
// passes by getting through the delete without a crash.
TEST(ScaffoldTest, DeletingAPageThatHoldsTheFocusIsQuiet) {
    ChromeHost host(0);
    auto* field = new QLineEdit;
    auto* page = new FocusClearOfBar(48, field, &host.window);
    page->setGeometry(0, 0, 400, 600);
    host.window.show();
    QApplication::setActiveWindow(&host.window);
    field->setFocus(Qt::TabFocusReason);
    ASSERT_EQ(QApplication::focusWidget(), field);
    // The field hands the focus on while the page's base destructor deletes it.
    delete page;
    EXPECT_EQ(host.window.findChild<FocusClearOfBar*>(), nullptr);
}

// ---- bar item presence ----

TEST(BarItemPresenceTest, PresenceTransformsAndThePulse) {
    const QSizeF size(40, 40);
    // An item that disappears grows to 1.2 about its centre; titles do not scale.
    EXPECT_NEAR(bar_presence::presenceTransform(size, 0, 0, true).m11(), 1.2, 1e-9);
    // A fixed centre shows that the scale comes with a matching translation; scaling about the
    // origin would move (20, 20) to (24, 24).
    EXPECT_NEAR(bar_presence::presenceTransform(size, 0, 0, true).map(QPointF(20, 20)).x(), 20, 1e-9);
    // The growth is linear in what is missing: at a presence of 0.5 the scale is 1 + 0.2 * 0.5 =
    // 1.1.
    EXPECT_NEAR(bar_presence::presenceTransform(size, 0.5, 0, true).m11(), 1.1, 1e-9);
    EXPECT_TRUE(bar_presence::presenceTransform(size, 0, 0, false).isIdentity());
    EXPECT_EQ(bar_presence::pulseAt(0), QPointF(1, 1));
    // The item swells, then settles back, horizontally a little later than vertically.
    const QPointF early = bar_presence::pulseAt(0.2);
    EXPECT_GT(early.y(), 1.0);
    EXPECT_GT(early.x(), early.y());
    const QPointF end = bar_presence::pulseAt(1);
    EXPECT_NEAR(end.x(), 1, 0.01);
    EXPECT_NEAR(end.y(), 1, 0.01);
    EXPECT_NEAR(bar_presence::glyphSwapAt(0).scale, 0.2, 1e-9);
    EXPECT_NEAR(bar_presence::glyphSwapAt(1).scale, 1.0, 1e-9);
    // Progress below 0 is valid input and keeps the glyph fully transparent.
    EXPECT_EQ(bar_presence::glyphSwapAt(-0.1).opacity, 0.0);
}

namespace {

// A page with a bar: a title, a search action at the top right and optionally a second action.
struct BarPage {
    // These pointers do not own anything: the widgets belong to the page that was built. They stay
    // null until the builder has run, and for items the page was not asked to have.
    BarItemPresence* title = nullptr;
    BarItemPresence* search = nullptr;
    BarItemPresence* extra = nullptr;
    BarItemPresence* dock = nullptr;
};

// Returns a builder that writes the items it makes into the given struct. It captures the struct's
// address by value, so the struct must outlive the building of the page. The search item has the
// same geometry on each page built here, which is what lets two pages' search actions be matched
// by place.
vessa::PageBuilder barPage(BarPage* out, GlyphPtr searchGlyph, bool extra, bool dock = false) {
    return [=](QWidget* parent) {
        auto* page = new test::KitBox({400, 600}, parent);
        out->title = new BarItemPresence(BarItemPresence::Kind::title, new Text("Title"), page);
        out->title->setGeometry(100, 40, 200, 30);
        auto* icon = new GlyphIcon(searchGlyph);
        out->search = new BarItemPresence(BarItemPresence::Kind::item, new BarItemGlyph(icon), page);
        out->search->setGeometry(340, 40, 40, 40);
        if (extra) {
            out->extra = new BarItemPresence(BarItemPresence::Kind::item,
                                             new BarItemGlyph(new GlyphIcon(chromeTestGlyph(10))), page);
            out->extra->setGeometry(290, 40, 40, 40);
        }
        if (dock) {
            out->dock = new BarItemPresence(BarItemPresence::Kind::held, new QWidget, page);
            out->dock->setGeometry(20, 520, 360, 60);
        }
        return page;
    };
}

// Every presence back in its slot, and nothing ticking.
void expectAllAtRest(test::NavigatorHarness& h, std::initializer_list<BarItemPresence*> items) {
    // Settling comes first, since items may still be lifted in mid-transition. Null entries are
    // skipped so callers can list items their page lacks, and an empty list still checks that no
    // ticker is left running.
    h.settle();
    for (BarItemPresence* item : items) {
        if (!item) continue;
        EXPECT_FALSE(item->isLifted()) << int(item->kind());
    }
    EXPECT_FALSE(h.clock.hasTickers());
}

} // namespace

// Walks one push and pop, once with the same glyph on both pages and once with different ones.
// Only the glyph swap and its pulse may differ between the two runs; the handover itself is the
// same.
TEST(BarItemPresenceTest, AnActionAtTheSamePlaceHandsOverInTheFrameAfterThePush) {
    for (bool sameGlyph : {true, false}) {
        SCOPED_TRACE(sameGlyph ? "same glyph" : "another glyph");
        test::NavigatorHarness h;
        const GlyphPtr search = chromeTestGlyph(20);
        BarPage home;
        // The home page's bar lives on the home page itself.
        barPage(&home, search, true)(h.home);
        for (BarItemPresence* p : {home.title, home.search, home.extra})
            p->show();
        h.settle();
        ASSERT_EQ(home.search->presence(), 1);
        EXPECT_FALSE(home.search->isLifted());

        BarPage next;
        h.pushCard(barPage(&next, sameGlyph ? search : chromeTestGlyph(14), false));
        // The push waits for its first frame, then starts.
        for (int i = 0; i < 3 && next.search && next.search->presence() == 0; ++i) {
            // At most three frames are allowed for the start. If the builder has not run by the
            // end of pushCard, the pointer is still null, the loop stops at once and the assertion
            // below fails.
            h.clock.pump();
        }
        ASSERT_NE(next.search, nullptr);
        EXPECT_EQ(next.search->presence(), 1);
        // Both values are exact in the same frame, 1 for the new item and 0 for the old, so the
        // two actions never show together and there is no cross-fade between them.
        EXPECT_EQ(home.search->presence(), 0);
        EXPECT_EQ(next.search->isSwapping(), !sameGlyph);
        EXPECT_EQ(next.search->outgoingGlyph().isNull(), sameGlyph);
        EXPECT_TRUE(next.search->isLifted());
        // The action the new page lacks fades out above it, growing towards 1.2.
        h.clock.pump();
        h.clock.pump();
        EXPECT_TRUE(home.extra->isLifted());
        // Strictly between 0 and 1 proves a running fade rather than a jump, while the target is
        // already 0.
        EXPECT_LT(home.extra->presence(), 1);
        EXPECT_GT(home.extra->presence(), 0);
        EXPECT_EQ(home.extra->target(), 0.0);
        // The covered title fades in place on the 330 ms spring; the new title slides with its page.
        EXPECT_LT(home.title->presence(), 1);
        EXPECT_EQ(next.title->presence(), 1);
        EXPECT_FALSE(next.title->isLifted());
        // Only the new page's items are listed, because the covered page's items stay lifted at
        // this point.
        expectAllAtRest(h, {next.title, next.search});
        // The pulse belongs to the swap: it has run to its end at 1 after a change of glyph and
        // never left 0 without one.
        EXPECT_EQ(next.search->pulse(), sameGlyph ? 0.0 : 1.0);
        EXPECT_FALSE(next.search->isSwapping());
        // The covered items stay lifted, invisible, until their page is uncovered again.
        EXPECT_EQ(home.extra->presence(), 0);
        h.navigator->pop();
        expectAllAtRest(h, {home.title, home.search, home.extra});
        EXPECT_EQ(home.search->presence(), 1);
        EXPECT_EQ(home.title->presence(), 1);
    }
}

TEST(BarItemPresenceTest, TheCoveredTitleFadesOnTheTitleSpring) {
    test::NavigatorHarness h;
    BarPage home;
    barPage(&home, chromeTestGlyph(20), false)(h.home);
    home.title->show();
    h.settle();
    h.pushCard(test::NavigatorHarness::page("next"));
    double seconds = 0;
    // The limit of one second keeps the loop finite. If the title never faded, the time would end
    // near 1 and fail the upper bound below.
    while (home.title->presence() > 0.5 && seconds < 1) {
        h.clock.pump();
        seconds += 1.0 / 60;
    }
    // A critically damped 330 ms spring passes half way after about 0.09 s, 416 ms one later.
    EXPECT_GT(seconds, 0.05);
    EXPECT_LT(seconds, 0.2);
    expectAllAtRest(h, {});
}

TEST(BarItemPresenceTest, AHeldDockFollowsTheCoveringPageAndReportsItsSlotEmpty) {
    test::NavigatorHarness h;
    BarPage home;
    barPage(&home, chromeTestGlyph(20), false, true)(h.home);
    home.dock->show();
    h.settle();
    // The notifier is looked up from the held child, which is how the dock's content can learn
    // whether its slot is filled. A widget outside a held item gets null, as the last check of
    // this test shows with the window.
    BoolNotifier* filled = BarItemPresence::filledOf(home.dock->child());
    ASSERT_NE(filled, nullptr);
    EXPECT_TRUE(filled->value());
    vessa::CardPageRoute* route = h.pushCard(test::NavigatorHarness::page("next"));
    for (int i = 0; i < 8; ++i) {
        h.clock.pump();
        const double covering = route->animation()->value();
        // Before the push starts the value is 0, so only frames strictly inside the transition are
        // compared. There the dock mirrors the route exactly: with the page 0.3 of the way in, the
        // presence is 0.7.
        if (covering > 0 && covering < 1) {
            EXPECT_NEAR(home.dock->presence(), 1 - covering, 1e-9);
        }
    }
    EXPECT_FALSE(filled->value());
    h.settle();
    EXPECT_FALSE(filled->value());
    EXPECT_EQ(home.dock->presence(), 0);
    // Shown again as soon as the pop starts.
    h.navigator->pop();
    // A single frame after the pop is enough for the slot to count as filled, well before the
    // dock's presence is checked to be back at 1.
    h.clock.pump();
    EXPECT_TRUE(filled->value());
    expectAllAtRest(h, {home.dock});
    EXPECT_EQ(home.dock->presence(), 1);
    EXPECT_EQ(BarItemPresence::filledOf(&h.window), nullptr);
}

TEST(BarItemPresenceTest, WithAssistiveTechnologyNothingIsLifted) {
    // The override is global and is set before the harness and its items exist. It has to be
    // cleared at the end or later tests would run with it; the test uses only EXPECT checks, which
    // do not return early, so a failure still reaches the reset.
    bar_presence::setAssistiveTechnologyOverrideForTesting(true);
    test::NavigatorHarness h;
    BarPage home;
    barPage(&home, chromeTestGlyph(20), true)(h.home);
    for (BarItemPresence* p : {home.title, home.search, home.extra})
        p->show();
    h.settle();
    h.pushCard(test::NavigatorHarness::page("next"));
    bool lifted = false;
    for (int i = 0; i < 40; ++i) {
        h.clock.pump();
        // The flag accumulates over all 40 frames, so an item lifted for just one sampled frame is
        // still caught.
        lifted = lifted || home.search->isLifted() || home.extra->isLifted() || home.title->isLifted();
    }
    EXPECT_FALSE(lifted);
    // It still fades.
    h.settle();
    EXPECT_EQ(home.search->presence(), 0);
    bar_presence::setAssistiveTechnologyOverrideForTesting(std::nullopt);
}
