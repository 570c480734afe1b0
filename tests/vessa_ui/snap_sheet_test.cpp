/*
 * Drives snapping sheets with mouse and wheel events on a hand-advanced clock and checks where the
 * sheet, its content and its scrollbar come to rest. The fixture pushes a route on the harness
 * navigator, has the content built by a callback and settles, so a test starts from a sheet
 * resting at its lower stop. Tests then drag, wheel or call the model, settle again, and compare
 * heights, geometry and the route's future. The last test builds a scroll position by hand,
 * without a widget, to check its arithmetic in a reversed view.
 */
#include "tests/support/navigator_testing.h"
#include "vessa_ui/controls/surface.h"
#include "vessa_ui/foundation/animation.h"
#include "vessa_ui/foundation/view_scope.h"
#include "vessa_ui/overlays/pop_guard.h"
#include "vessa_ui/overlays/snap_sheet.h"
#include "vessa_ui/scrolling/scroll_view.h"
#include "vessa_ui/scrolling/scrollbar.h"
#include "vessa_ui/theme/context.h"
#include "vessa_ui/theme/theme.h"

#include <QApplication>
#include <QWheelEvent>
#include <gtest/gtest.h>

using namespace vessa;

namespace {
// GoogleTest makes a new fixture for each test, so the harness starts with a fresh clock and route
// stack. The drag helper moves that clock itself, because the speed of a drag is judged by it and
// not by real time.
class SnapSheetTest : public ::testing::Test {
protected:
    // A sheet of a plain box; the viewport is 600 high: stops 337.5 and 540.
    SnapSheetRoute* push(SnapSheetContentBuilder builder = nullptr, RouteFuture* future = nullptr,
                         bool fitsContent = false) {
        // Falls back to a box without a list, so there is no scroll position to share a drag with.
        if (!builder)
            builder = [](QWidget* parent, ScrollController*) -> QWidget* {
                auto* box = new test::KitBox({400, 2000}, parent);
                box->setObjectName("sheet-box");
                return box;
            };
        auto route =
            std::make_unique<SnapSheetRoute>(std::move(builder), QColor(0, 0, 0, 100), "Close", fitsContent);
        // Taken before the move, which empties route. From then on the navigator owns the sheet,
        // so the returned pointer must not be used once the route has closed.
        SnapSheetRoute* r = route.get();
        RouteFuture f = nav.navigator->push(std::move(route));
        if (future) *future = f;
        // Runs the opening to its end, so callers start from a sheet at rest.
        nav.settle();
        return r;
    }
    // A list of 3,000 inside the sheet, scrolled through the sheet's controller.
    SnapSheetRoute* pushList(ScrollView** out) {
        // The callback runs before push returns, so writing through out is fine while the caller's
        // variable is in scope.
        return push([out](QWidget* parent, ScrollController* controller) -> QWidget* {
            auto* view = new ScrollView(Axis::vertical, parent);
            view->setController(controller);
            view->setContent(new test::KitBox({400, 3000}));
            *out = view;
            return view;
        });
    }
    QWidget* card(SnapSheetRoute* route) { return route->viewport()->sheet(); }
    // A mouse drag on `widget` by `dy` in steps, `stepMs` apart.
    void drag(QWidget* widget, QPoint from, int dy, int steps = 10, int stepMs = 16, bool release = true) {
        test::kitMouseDown(widget, from);
        // Multiplying before dividing puts the last move exactly at dy: -150 in 10 steps goes -15,
        // -30 and on to -150. The speed is the step length over stepMs, so 15 px in 40 ms makes
        // 375 px per second.
        for (int i = 1; i <= steps; ++i) {
            nav.clock.advance(std::chrono::milliseconds(stepMs));
            test::kitMouseMove(widget, from + QPoint(0, dy * i / steps));
        }
        // Leaves the button down, so a caller can let time pass before releasing and end the drag
        // without a fling.
        if (!release) return;
        nav.clock.advance(std::chrono::milliseconds(stepMs));
        test::kitMouseUp(widget, from + QPoint(0, dy));
    }
    void wheel(QWidget* widget, int angle) {
        const QPointF at(widget->width() / 2.0, 20);
        // An empty pixel delta and NoScrollPhase make this a notched mouse wheel and not a
        // touchpad; an angle of 120 is one notch.
        QWheelEvent event(at, widget->mapToGlobal(at), QPoint(), QPoint(0, angle), Qt::NoButton,
                          Qt::NoModifier, Qt::NoScrollPhase, false);
        QApplication::sendEvent(widget, &event);
    }
    test::NavigatorHarness nav;
};
} // namespace

TEST_F(SnapSheetTest, OpensFloatingAtTheLowerStopSnapsUpAndFlingsClosed) {
    RouteFuture future;
    SnapSheetRoute* route = push(nullptr, &future);
    EXPECT_DOUBLE_EQ(route->animation()->value(), 1);
    SheetModel* model = route->model();
    // From this height the card's top is 262.5, rounded to 263, and its own height 329.5, rounded
    // to 330, since lround takes halves away from zero. The width of 384 is 400 less 8 on both
    // sides.
    EXPECT_DOUBLE_EQ(model->height(), 337.5);
    // Floating: inset 8 on each side and 8 above the bottom.
    EXPECT_EQ(card(route)->geometry(),
              QRect(8, int(std::lround(600 - 337.5)), 384, int(std::lround(337.5 - 8))));
    EXPECT_EQ(route->viewport()->accessibleInfo().role, QAccessible::Dialog);
    // A sheet at rest must ask for no more frames.
    EXPECT_FALSE(nav.clock.hasTickers());

    // A slow drag, 375 px per second. After the release the sheet goes on to the top stop instead
    // of staying between the two.
    drag(card(route), {200, 100}, -150, 10, 40);
    nav.settle();
    EXPECT_DOUBLE_EQ(model->height(), 540);
    EXPECT_TRUE(model->open()->value());
    // Docked at the top stop: the full width.
    EXPECT_EQ(card(route)->geometry().width(), 400);

    // 40 px in 8 ms is 5000 px per second, fast enough to close from the top stop without halting
    // at the lower one.
    drag(card(route), {200, 100}, 200, 5, 8);
    nav.settle();
    EXPECT_TRUE(future.isDone());
}

TEST_F(SnapSheetTest, BarrierTapClosesWithoutVelocity) {
    RouteFuture future;
    SnapSheetRoute* route = push(nullptr, &future);
    QWidget* barrier = route->view()->findChild<QWidget*>("sheet-barrier");
    ASSERT_NE(barrier, nullptr);
    EXPECT_EQ(barrier->accessibleName(), "Close");
    // The press lands beside the card: the viewport lets it through to the barrier.
    QWidget* hit = route->view()->childAt(200, 50);
    EXPECT_EQ(hit, barrier);
    // At y 50 the click is well above the card, whose top edge is at 263.
    test::kitClick(barrier, {200, 50});
    // Read before settling, while the route is still closing. A tap has no speed to pass on to the
    // closing motion.
    EXPECT_EQ(route->dismissVelocity(), 0);
    nav.settle();
    EXPECT_TRUE(future.isDone());
}

TEST_F(SnapSheetTest, StackedSheetsDimLessAndPushTheLowerOneBack) {
    SnapSheetRoute* lower = push();
    lower->model()->settleTowards(1);
    nav.settle();
    SnapSheetRoute* upper = push();
    EXPECT_EQ(upper->previousSheet(), lower);
    // An alpha of 100 × 0.6 = 60 out of 255, about 0.235.
    EXPECT_NEAR(upper->barrierColor().alphaF(), 100 / 255.0 * 0.6, 1e-3);
    EXPECT_DOUBLE_EQ(lower->coverReach()->value(), 0); // the upper one rests low
    // coverReach depends on how high the upper sheet stands, not on its presence: 0 at the lower
    // stop, 1 once it has reached the top.
    upper->model()->settleTowards(1);
    nav.settle();
    EXPECT_DOUBLE_EQ(lower->coverReach()->value(), 1);
    // Covered, the lower sheet is scaled to 0.9204 and its top is at 50 instead of 60.
    const SheetPlacement& placement = lower->viewport()->placement();
    EXPECT_NEAR(placement.scale, 1 - 0.0796, 1e-9);
    // Raised by 10 from where it rests.
    EXPECT_NEAR(placement.top, 600 - 540 - 10, 1e-9);
}

TEST_F(SnapSheetTest, OneWheelBurstMovesOneStop) {
    SnapSheetRoute* route = push();
    QWidget* viewport = route->viewport();
    // Two notches 100 ms apart make one burst, which is spent on a single move to the next stop. A
    // negative angle grows the sheet, a positive one lowers it.
    wheel(viewport, -120);
    nav.clock.advance(std::chrono::milliseconds(100));
    wheel(viewport, -120);
    nav.settle();
    EXPECT_DOUBLE_EQ(route->model()->height(), 540);
    // Within 500 ms of the burst's last event: nothing.
    wheel(viewport, 120);
    nav.settle();
    EXPECT_DOUBLE_EQ(route->model()->height(), 540);
    // 600 ms is longer than the quiet time of 500, so the event that was ignored before now starts
    // a new burst.
    nav.clock.advance(std::chrono::milliseconds(600));
    wheel(viewport, 120);
    nav.settle();
    EXPECT_DOUBLE_EQ(route->model()->height(), 337.5);
}

// Both drags keep the button down after the last move and let 200 ms pass before the release. It
// then carries no speed, and the checks see the effect of the drag and not of a fling.
TEST_F(SnapSheetTest, ContentDragsGrowTheSheetThenScrollAndScrolledListsOnlyScroll) {
    ScrollView* list = nullptr;
    SnapSheetRoute* route = pushList(&list);
    ASSERT_NE(list, nullptr);
    EXPECT_DOUBLE_EQ(list->position()->pixels(), 0);
    // Up 300 from the top of the list: 202.5 (scaled) grows the sheet to its top stop, the rest scrolls.
    drag(list, {200, 250}, -300, 20, 40, false);
    EXPECT_NEAR(route->model()->height(), 540, 1e-6);
    // At a scale of one, 300 less 202.5 would leave 97.5 for the list; the bound of 50 leaves room
    // for the scaling.
    EXPECT_GT(list->position()->pixels(), 50);
    nav.clock.advance(std::chrono::milliseconds(200));
    // The point where the last move ended, 250 - 300 = -50, so the release adds no travel of its
    // own.
    test::kitMouseUp(list, {200, -50});
    nav.settle();
    const double scrolled = list->position()->pixels();
    ASSERT_GT(scrolled, 50);

    // Down from a scrolled list: the list scrolls back; the sheet does not move.
    drag(list, {200, 100}, 400, 20, 40, false);
    // 400 is more than the 300 of the first drag, so some of it is left over when the list is back
    // at 0. The sheet must not take up that rest, because the drag began on a scrolled list.
    EXPECT_DOUBLE_EQ(route->model()->height(), 540);
    EXPECT_DOUBLE_EQ(list->position()->pixels(), 0);
    nav.clock.advance(std::chrono::milliseconds(200));
    test::kitMouseUp(list, {200, 500});
    nav.settle();
    EXPECT_DOUBLE_EQ(route->model()->height(), 540);
}

TEST_F(SnapSheetTest, ScrollbarHiddenUntilTheSheetIsOpen) {
    ScrollView* list = nullptr;
    SnapSheetRoute* route = pushList(&list);
    ScrollbarThumb* bar = list->kitScrollbar();
    ASSERT_NE(bar, nullptr);
    EXPECT_DOUBLE_EQ(bar->presence(), 0);
    route->model()->settleTowards(1);
    nav.settle();
    EXPECT_DOUBLE_EQ(bar->presence(), 1);
    // The scrollbar's appearing must come to an end too and leave no ticker behind.
    EXPECT_FALSE(nav.clock.hasTickers());
}

TEST_F(SnapSheetTest, RefusedCloseLeavesTheSheetFullyShown) {
    RouteFuture future;
    SnapSheetRoute* route = push(
        [](QWidget* parent, ScrollController*) -> QWidget* {
            auto* box = new test::KitBox({400, 2000}, parent);
            new PopGuard(box, [](QWidget*) -> QCoro::Task<bool> { co_return false; });
            return box;
        },
        &future);
    // 60 px in 8 ms is 7500 px per second, a clear request to close, which the guard answers with
    // false. The sheet then has to come back in two ways: the route animation to 1 and the height
    // to the stop it was dragged from.
    drag(card(route), {200, 50}, 300, 5, 8);
    nav.settle();
    EXPECT_FALSE(future.isDone());
    EXPECT_DOUBLE_EQ(route->animation()->value(), 1);
    EXPECT_DOUBLE_EQ(route->model()->height(), 337.5);
}

TEST_F(SnapSheetTest, AFittingSheetsPlainListScrollsThroughTheSheetOnADarkerPage) {
    ScrollView* list = nullptr;
    SnapSheetRoute* route = push(
        [&list](QWidget* parent, ScrollController*) -> QWidget* {
            list = new ScrollView(Axis::vertical, parent);
            list->setContent(new test::KitBox({400, 3000}));
            return list;
        },
        nullptr, true);
    ASSERT_NE(list, nullptr);
    // Given no controller, the list takes the sheet's: its drags and its scrollbar go through the sheet.
    EXPECT_EQ(list->controller(), route->scrollController());
    EXPECT_NE(dynamic_cast<SheetScrollPosition*>(list->position()), nullptr);
    ASSERT_NE(list->kitScrollbar(), nullptr);
    EXPECT_DOUBLE_EQ(list->kitScrollbar()->presence(), 0);
    // A scaffold inside takes the sheet's page colour as its background.
    EXPECT_EQ(Theme::of(list).scaffoldBackgroundColor(), colorOf(SurfaceLevel::page, colorScheme(list)));

    // While the sheet settles the list rests in the settling activity, and idles normally after.
    auto* position = static_cast<SheetScrollPosition*>(list->position());
    EXPECT_FALSE(position->isSettling());
    route->model()->settleTowards(1);
    // One frame is enough for the settle to have started and too short for it to have ended.
    nav.clock.advance(std::chrono::milliseconds(16));
    EXPECT_TRUE(route->model()->moving()->value());
    EXPECT_TRUE(position->isSettling());
    // isIdle holds during the settle as well, so code that must tell the two apart has to ask
    // isSettling.
    EXPECT_TRUE(position->activity()->isIdle());
    nav.settle();
    EXPECT_FALSE(position->isSettling());
    EXPECT_TRUE(position->activity()->isIdle());
    EXPECT_DOUBLE_EQ(list->kitScrollbar()->presence(), 1);
    EXPECT_FALSE(nav.clock.hasTickers());
}

// The same list as in the fitting sheet, but with fitsContent left false. A builder for such a
// sheet has to set the controller it is given, as pushList does, if drags on the list are to move
// the sheet.
TEST_F(SnapSheetTest, AFullSheetLeavesPlainListsTheirOwnController) {
    ScrollView* list = nullptr;
    SnapSheetRoute* route = push([&list](QWidget* parent, ScrollController*) -> QWidget* {
        list = new ScrollView(Axis::vertical, parent);
        list->setContent(new test::KitBox({400, 3000}));
        return list;
    });
    EXPECT_NE(list->controller(), route->scrollController());
}

namespace {
// Has no widget and drops pointer and drag requests, so a position can be tested by itself. What
// counts here is that reversed() returns true.
class ReversedSheetContext : public ScrollContext {
public:
    Axis axis() const override { return Axis::vertical; }
    QWidget* contextWidget() const override { return nullptr; }
    void setIgnorePointer(bool) override {}
    void setCanDrag(bool) override {}
    bool reversed() const override { return true; }
};
} // namespace

TEST(SheetScrollPositionTest, AReversedViewsLeadingEdgeIsItsEndAndItKeepsItsFarEdgeOnResize) {
    // Declared before the position, which is given its address, and so destroyed after it.
    ReversedSheetContext context;
    SheetScrollPosition position(std::make_shared<ClampingScrollPhysics>(), &context, 0, nullptr);
    // A view of 600 with a range of 0 to 1400 means content 2000 high. The same content in a view
    // of 500 has the range 0 to 1500 used further down.
    position.applyViewportDimension(600);
    position.applyContentDimensions(0, 1400);
    // At 0 a reversed view shows its end: scrolled away from its leading edge (its top).
    EXPECT_TRUE(position.contentScrolled());
    position.correctPixels(1400);
    EXPECT_FALSE(position.contentScrolled());

    // The view 100 shorter: the offset grows by 100, so the far edge keeps its rows.
    position.correctPixels(300);
    position.applyViewportDimension(500);
    // False reports that the call changed the offset, here from 300 to 400, so layout has to run
    // again. The second call, with the same numbers, finds nothing to correct and returns true.
    EXPECT_FALSE(position.applyContentDimensions(0, 1500));
    EXPECT_DOUBLE_EQ(position.pixels(), 400);
    EXPECT_TRUE(position.applyContentDimensions(0, 1500));
}
