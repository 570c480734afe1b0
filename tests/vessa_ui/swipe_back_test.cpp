/*
 * Plays back swipes on card pages as synthetic mouse drags on a hand-driven clock and checks
 * whether the page springs back or pops. The tests push a page through the harness, settle its
 * entrance, drag on the page's detector or a widget inside it, and read the result from the route,
 * the navigator's history and its user gesture flag. Time passes when a test advances the clock or
 * settles, so checks between the lift and `settle()` see the release motion still running.
 */
#include "tests/support/navigator_testing.h"
#include "vessa_ui/foundation/animation.h"
#include "vessa_ui/overlays/pop_guard.h"
#include "vessa_ui/overlays/swipe_back.h"
#include "vessa_ui/scrolling/scroll_view.h"

#include <QApplication>
#include <gtest/gtest.h>

using namespace vessa;
using namespace std::chrono_literals;
using test::NavigatorHarness;

namespace {
QWidget* swipeDetectorOf(Route* route) {
    return static_cast<ModalRoute*>(route)->view()->findChild<DragBackDetector*>();
}

// `x` is a window coordinate at a fixed height of 300. It is converted afresh for every event,
// because a page that follows the finger carries the target along, and a position computed once
// would be off by the distance the page has moved.
QPoint swipeAt(NavigatorHarness& h, QWidget* target, int x) {
    return target->mapFromGlobal(h.window.mapToGlobal(QPoint(x, 300)));
}

// Mouse moves on `target` from x = `from` to x = `to` (window coordinates) in `steps` moves 16 ms apart.
void swipeMoves(NavigatorHarness& h, QWidget* target, int from, int to, int steps) {
    // Counting starts at 1, so the first move already leaves the press point and the last one
    // lands exactly on `to`. Multiplying before dividing keeps the integer steps even: 20 to 60 in
    // 4 steps gives 30, 40, 50 and 60.
    for (int i = 1; i <= steps; ++i) {
        h.clock.advance(16ms);
        test::kitMouseMove(target, swipeAt(h, target, from + (to - from) * i / steps));
    }
}

// A mouse drag from `from` to `to`, resting `rest` before the lift (none: the button stays down).
void swipeDrag(NavigatorHarness& h, QWidget* target, int from, int to, int steps = 12,
               std::optional<std::chrono::milliseconds> rest = 100ms) {
    test::kitMouseDown(target, swipeAt(h, target, from));
    swipeMoves(h, target, from, to, steps);
    if (!rest) return;
    // The pause lets the finger's speed die away, so the distance decides. With 0 ms the speed
    // survives and the lift is a fling.
    h.clock.advance(*rest);
    test::kitMouseUp(target, swipeAt(h, target, to));
}
} // namespace

TEST(SwipeBackTest, ASlowSwipeReturnsBelowTheThresholdAndPopsAboveIt) {
    NavigatorHarness h;
    CardPageRoute* route = h.pushCard(NavigatorHarness::page("detail"));
    h.settle();
    QWidget* detector = swipeDetectorOf(route);
    ASSERT_NE(detector, nullptr);

    // 40 %: springs back.
    swipeDrag(h, detector, 20, 20 + 160);
    // 160 of 400 pixels is 0.4, short of the 0.4665 that pops. The finger state ends with the lift
    // but the drag state lasts until the page is back at rest, so the two flags differ here.
    EXPECT_FALSE(route->isFingerDown());
    EXPECT_TRUE(route->isDraggingBack()); // the release motion is still running
    EXPECT_TRUE(h.navigator->userGestureInProgress());
    h.settle();
    EXPECT_TRUE(route->isCurrent());
    EXPECT_EQ(route->controller()->value(), 1.0);
    EXPECT_FALSE(route->isDraggingBack());
    EXPECT_FALSE(h.navigator->userGestureInProgress());
    EXPECT_FALSE(h.clock.hasTickers());

    // Started towards the trailing edge, then pulled past rest the other way: resisted overdrag,
    // then back to rest.
    swipeDrag(h, detector, 150, 180, 3, std::nullopt);
    swipeMoves(h, detector, 180, 30, 10);
    EXPECT_GT(route->dragBackOverdrag()->value(), 0.05);
    EXPECT_LT(route->dragBackOverdrag()->value(), 0.5);
    h.clock.advance(100ms);
    test::kitMouseUp(detector, swipeAt(h, detector, 30));
    h.settle();
    EXPECT_EQ(route->dragBackOverdrag()->value(), 0.0);
    EXPECT_EQ(route->controller()->value(), 1.0);

    // Past the threshold (0.4665 of the width): pops.
    RouteFuture popped = route->popped();
    // The future and the guarded pointer are taken before the drag, since the pop ends in the
    // route's destruction and `route` must not be used after that. 220 of 400 pixels is 0.55. The
    // future is done at the lift, before the exit motion has run.
    QPointer<CardPageRoute> gone(route);
    swipeDrag(h, detector, 20, 20 + 220);
    EXPECT_TRUE(popped.isDone());
    h.settle();
    EXPECT_TRUE(gone.isNull());
    EXPECT_EQ(h.navigator->history().size(), 1u);
    EXPECT_FALSE(h.navigator->userGestureInProgress());
    EXPECT_FALSE(h.clock.hasTickers());
}

TEST(SwipeBackTest, AQuickFlingNearTheStartPops) {
    NavigatorHarness h;
    CardPageRoute* route = h.pushCard(NavigatorHarness::page("detail"));
    h.settle();
    QPointer<CardPageRoute> gone(route);
    // About 1.5 widths per second, lifted after 40 px.
    swipeDrag(h, swipeDetectorOf(route), 20, 60, 4, 0ms);
    // 40 pixels in 4 moves of 16 ms is 625 pixels per second, about 1.56 widths, while the
    // distance is just 0.1 of the width. The speed therefore causes the pop. `route` is read
    // before `settle()`, which destroys it.
    EXPECT_FALSE(route->isActive());
    h.settle();
    EXPECT_TRUE(gone.isNull());
    EXPECT_EQ(h.navigator->history().size(), 1u);
}

TEST(SwipeBackTest, IneligibleRoutesAndClaimedDragsDoNotSwipe) {
    NavigatorHarness h;
    // A covered route.
    CardPageRoute* below = h.pushCard(NavigatorHarness::page("below"));
    CardPageRoute* above = h.pushCard(NavigatorHarness::page("above"));
    h.settle();
    EXPECT_FALSE(below->canDragBack());
    EXPECT_TRUE(above->canDragBack());
    h.navigator->pop();
    h.settle();

    // A guarded route and one with an open layer: back goes through the page instead.
    auto* guarded = h.pushCard([](QWidget* parent) {
        auto* page = new test::KitBox({400, 600}, parent);
        // The guard answers false, so back is refused. The drag below covers 0.7 of the width, so
        // a short distance cannot be why the page stays.
        new PopGuard(page, [](QWidget*) -> QCoro::Task<bool> { co_return false; });
        return static_cast<QWidget*>(page);
    });
    h.settle();
    swipeDrag(h, swipeDetectorOf(guarded), 20, 300);
    h.settle();
    EXPECT_TRUE(guarded->isCurrent());
    EXPECT_EQ(guarded->controller()->value(), 1.0);
    EXPECT_FALSE(h.navigator->userGestureInProgress());

    auto* layered = h.pushCard([](QWidget* parent) {
        auto* page = new test::KitBox({400, 600}, parent);
        new BackLayerScope(page, [] {});
        return static_cast<QWidget*>(page);
    });
    h.settle();
    EXPECT_TRUE(layered->hasLocalHistory());
    EXPECT_FALSE(layered->canDragBack());

    // A horizontal scroll inside the page claims the drag in the arena.
    ScrollView* strip = nullptr;
    auto* scrolling = h.pushCard([&](QWidget* parent) {
        auto* page = new test::KitBox({400, 600}, parent);
        strip = new ScrollView(Axis::horizontal, page);
        strip->setContent(new test::KitBox({2000, 100}));
        strip->setGeometry(0, 250, 400, 100);
        return static_cast<QWidget*>(page);
    });
    h.settle();
    swipeDrag(h, strip, 300, 100);
    EXPECT_GT(strip->position()->pixels(), 0.0);
    // This drag runs the way of a back swipe and covers half the width, enough to pop. The strip
    // can take it because the drag before left it room to scroll back.
    swipeDrag(h, strip, 100, 300);
    h.settle();
    EXPECT_TRUE(scrolling->isCurrent());
    EXPECT_EQ(scrolling->controller()->value(), 1.0);

    // The first route of a navigator cannot be swiped away.
    Navigator lone(&h.window);
    lone.setGeometry(0, 0, 400, 600);
    lone.add(std::make_unique<CardPageRoute>(NavigatorHarness::page("only")));
    lone.show();
    h.settle();
    Route* only = lone.currentRoute();
    swipeDrag(h, swipeDetectorOf(only), 20, 350);
    h.settle();
    EXPECT_EQ(lone.history().size(), 1u);
    EXPECT_FALSE(lone.userGestureInProgress());
}

TEST(SwipeBackTest, RemovingThePageDuringASwipeLeavesNoUserGesture) {
    NavigatorHarness h;
    CardPageRoute* route = h.pushCard(NavigatorHarness::page("detail"));
    h.settle();
    swipeDrag(h, swipeDetectorOf(route), 20, 120, 6, std::nullopt);
    ASSERT_TRUE(route->isDraggingBack());
    EXPECT_TRUE(h.navigator->userGestureInProgress());
    // The route goes away with the button still down, so no lift can end the gesture. The removal
    // has to end it, or the navigator's flag and a ticker would stay behind.
    h.navigator->removeRoute(route);
    h.settle();
    EXPECT_FALSE(h.navigator->userGestureInProgress());
    EXPECT_EQ(h.navigator->history().size(), 1u);
    EXPECT_FALSE(h.clock.hasTickers());
    test::kitMouseUp(h.navigator, {120, 300});
}

TEST(SwipeBackTest, RightToLeftDismissesTowardsTheLeft) {
    NavigatorHarness h;
    h.window.setLayoutDirection(Qt::RightToLeft);
    CardPageRoute* route = h.pushCard(NavigatorHarness::page("detail"));
    h.settle();
    QWidget* detector = swipeDetectorOf(route);
    swipeDrag(h, detector, 20, 300); // towards the leading (right) edge: nothing
    h.settle();
    EXPECT_TRUE(route->isCurrent());
    EXPECT_EQ(route->controller()->value(), 1.0);
    QPointer<CardPageRoute> gone(route);
    swipeDrag(h, detector, 380, 100);
    h.settle();
    EXPECT_TRUE(gone.isNull());
}

namespace {
// A card page dismissed by a drag anywhere, locked to the axis of its first movement.
class DismissAnywhereRoute : public CardPageRoute {
public:
    using CardPageRoute::CardPageRoute;
    bool dragBackAnywhere() const override { return true; }
};
} // namespace

TEST(SwipeBackTest, TheDismissalLocksToTheAxisOfItsFirstMovement) {
    struct Case {
        QPointF moved;
        std::optional<DragAxis> axis;
    };
    // The larger component picks the axis and a tie picks none. A horizontal start may have no
    // upward part, as {10, -1} shows, while a downward one may lean to either side, as {4, 10} and
    // {-4, 10} show.
    const Case cases[] = {
        {{10, 0}, DragAxis::horizontal}, {{10, 4}, DragAxis::horizontal}, {{0, 10}, DragAxis::vertical},
        {{4, 10}, DragAxis::vertical},   {{-4, 10}, DragAxis::vertical},  {{0, -10}, std::nullopt},
        {{10, 10}, std::nullopt},        {{-10, 0}, std::nullopt},        {{10, -1}, std::nullopt},
    };
    for (const Case& c : cases)
        EXPECT_EQ(dismissAxisOf(c.moved), c.axis) << c.moved.x() << "," << c.moved.y();

    NavigatorHarness h;
    auto owned = std::make_unique<DismissAnywhereRoute>(NavigatorHarness::page("sheet"));
    DismissAnywhereRoute* route = owned.get();
    h.navigator->push(std::move(owned));
    h.settle();
    QWidget* detector = swipeDetectorOf(route);
    auto dragBy = [&](QPoint delta) {
        const QPoint start = swipeAt(h, detector, 100);
        test::kitMouseDown(detector, start);
        for (int i = 1; i <= 6; ++i) {
            h.clock.advance(16ms);
            test::kitMouseMove(detector, start + delta * i / 6);
        }
    };
    auto lift = [&] {
        h.clock.advance(100ms);
        // The release comes where the drag began, not where it ended. The last drag below pops all
        // the same, so the moves decide the outcome.
        test::kitMouseUp(detector, swipeAt(h, detector, 100));
        h.settle();
    };
    // Upwards and diagonally: rejected, no swipe.
    dragBy({0, -60});
    EXPECT_FALSE(route->isDraggingBack());
    lift();
    dragBy({50, 50});
    EXPECT_FALSE(route->isDraggingBack());
    lift();
    // Downwards: a vertical swipe.
    dragBy({4, 60});
    ASSERT_TRUE(route->isDraggingBack());
    EXPECT_EQ(route->dragBackAxis(), DragAxis::vertical);
    EXPECT_GT(route->dragBackOffset().y(), 0.0);
    lift();
    EXPECT_TRUE(route->isCurrent());
    // Towards the trailing edge: horizontal, and far enough pops.
    QPointer<DismissAnywhereRoute> gone(route);
    dragBy({260, 10});
    ASSERT_TRUE(route->isDraggingBack());
    EXPECT_EQ(route->dragBackAxis(), DragAxis::horizontal);
    lift();
    EXPECT_TRUE(gone.isNull());
    EXPECT_FALSE(h.navigator->userGestureInProgress());
}
