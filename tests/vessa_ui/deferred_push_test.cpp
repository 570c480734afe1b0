/*
 * Checks how a pushed page delays its entrance until its content is ready, and the helpers that
 * wait for a route to arrive. A push mutes the route's ticker, the first frame collects the holds
 * the page has built, and the motion begins once the last of them is ready or the time limit is
 * reached. The last test covers a different kind of stillness, where TickerMode stops a whole
 * subtree without deferring the push. Time moves only through the harness clock.
 */
#include "tests/support/navigator_testing.h"
#include "vessa_ui/foundation/animation.h"
#include "vessa_ui/foundation/ticker_mode.h"
#include "vessa_ui/overlays/deferred_push.h"

#include <gtest/gtest.h>

using namespace vessa;
using namespace std::chrono_literals;
using test::NavigatorHarness;

namespace {
// A page holding its push with one ArrivalHold per entry of `ready`.
PageBuilder deferredHoldingPage(std::vector<ArrivalHold*>* holds, std::vector<bool> ready) {
    // The flags are captured by value because the builder runs after this function has returned;
    // the caller's vector is captured by pointer and must outlive the build.
    return [holds, ready](QWidget* parent) {
        auto* page = new test::KitBox({NavigatorHarness::kWidth, NavigatorHarness::kHeight}, parent);
        // Holds are appended in the order of the flags, so the test can pair holds[i] with
        // releases[i].
        for (bool r : ready)
            holds->push_back(new ArrivalHold(r, page));
        return static_cast<QWidget*>(page);
    };
}
} // namespace

TEST(DeferredPushTest, HoldsStartTheMotionWhenTheLastIsReleasedOrAt200Milliseconds) {
    struct Case {
        const char* what;
        std::vector<bool> ready;
        // Released after the first frame, per hold (none: never).
        std::vector<std::optional<std::chrono::milliseconds>> releases;
        // Counted from the first frame after the push, not from the push itself.
        std::chrono::milliseconds starts;
    };
    const Case cases[] = {
        {"two holds released at 50 and 120 ms", {false, false}, {50ms, 120ms}, 120ms},
        {"a hold never released", {false}, {std::nullopt}, 200ms},
        {"a ready hold adds nothing", {true}, {std::nullopt}, 0ms},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        NavigatorHarness h;
        std::vector<ArrivalHold*> holds;
        CardPageRoute* route = h.pushCard(deferredHoldingPage(&holds, c.ready));
        // Muted before any frame has run, so the controller cannot move while the page is still
        // being built.
        ASSERT_TRUE(route->capturedTicker()->isMuted());
        EXPECT_TRUE(route->takesHolds());
        h.clock.pump(); // the first frame: the holds are collected
        EXPECT_FALSE(route->takesHolds());
        const FrameTime firstFrame = h.clock.now();
        // Moves forward only: a target already reached, such as 0 ms, leaves the clock alone.
        auto advanceTo = [&](std::chrono::milliseconds after) {
            const FrameTime target = firstFrame + after;
            if (h.clock.now() < target) h.clock.advance(target - h.clock.now());
        };
        Ticker* ticker = route->capturedTicker();
        // Only releases before the start count here. In the first case the hold at 50 ms is let go
        // and the ticker must stay muted, because the other is still pending.
        for (std::size_t i = 0; i < holds.size(); ++i)
            if (c.releases[i] && *c.releases[i] < c.starts) {
                advanceTo(*c.releases[i]);
                holds[i]->setReady(true);
                EXPECT_TRUE(ticker->isMuted());
            }
        if (c.starts > 0ms) {
            // One millisecond early, at 119 or 199 ms, nothing may have moved yet.
            advanceTo(c.starts - 1ms);
            EXPECT_TRUE(ticker->isMuted());
            EXPECT_EQ(route->controller()->value(), 0.0);
        }
        advanceTo(c.starts);
        // An empty release never equals a time, so the hold that is never released leaves the
        // unmuting to the 200 ms limit.
        for (std::size_t i = 0; i < holds.size(); ++i)
            if (c.releases[i] == c.starts) holds[i]->setReady(true);
        EXPECT_FALSE(ticker->isMuted());
        // Unmuting alone does not show motion; the value is checked after another frame.
        h.clock.pump();
        EXPECT_GT(route->controller()->value(), 0.0);
        h.settle();
        EXPECT_EQ(route->controller()->value(), 1.0);
    }
}

TEST(DeferredPushTest, AHoldOutsideADeferringRouteRegistersNothing) {
    NavigatorHarness h;
    h.pushCard(NavigatorHarness::page("settled"));
    h.settle();
    // The route has finished its push: a hold built now waits for nothing.
    auto* route = static_cast<ModalRoute*>(h.navigator->currentRoute());
    // Built as not ready, so it would hold a route that was still collecting.
    auto* hold = new ArrivalHold(false, route->page());
    EXPECT_FALSE(hold->isHolding());
}

TEST(DeferredPushTest, SettlingToolsWaitForTheRouteAndForAnimations) {
    NavigatorHarness h;
    int settled = 0;
    std::vector<std::optional<double>> extents;
    h.pushCard([&](QWidget* parent) {
        auto* page = new test::KitBox({NavigatorHarness::kWidth, NavigatorHarness::kHeight}, parent);
        new RouteSettled(page, [&] { ++settled; });
        // The builder runs once with an extent of 0 during the arrival and once more with no
        // extent after it, when the default applies again.
        new ArrivalCacheExtentBuilder(
            [&](QWidget* p, std::optional<double> extent) {
                extents.push_back(extent);
                return new QWidget(p);
            },
            page);
        return static_cast<QWidget*>(page);
    });
    // Ten frames are fewer than the entrance needs, so the route is still moving and neither
    // helper may have reacted.
    for (int i = 0; i < 10; ++i)
        h.clock.pump();
    EXPECT_EQ(settled, 0);
    ASSERT_EQ(extents.size(), 1u);
    EXPECT_EQ(extents[0], 0.0); // no off-screen items while the page arrives
    h.settle();
    EXPECT_EQ(settled, 1);
    ASSERT_EQ(extents.size(), 2u);
    EXPECT_EQ(extents[1], std::nullopt);

    // An endless animation: the wait gives up after 500 ms.
    AnimationController endless(AnimationController::Options{});
    endless.repeat(0.0, 1.0, false, 1000ms);
    bool done = false;
    whenNothingAnimates().then([&](const QVariant&) { done = true; });
    // 480 ms stays below the limit and the next 40 ms bring it to 520, just past it.
    h.clock.advance(480ms);
    EXPECT_FALSE(done);
    h.clock.advance(40ms);
    EXPECT_TRUE(done);
    endless.stop();
    // Besides one running animation: at once.
    endless.repeat(0.0, 1.0, false, 1000ms);
    bool besides = false;
    // The argument is the number of running animations to ignore. The callback has run before the
    // next line, without a clock step.
    whenNothingAnimates(1).then([&](const QVariant&) { besides = true; });
    EXPECT_TRUE(besides);
    endless.stop();
}

TEST(DeferredPushTest, ARouteWaitsForItsNavigatorsTickerModeAndCoveredPagesHoldStill) {
    NavigatorHarness h;
    // The navigator's subtree is held still: the push is not deferred, it just does not move.
    TickerMode::set(&h.window, false);
    CardPageRoute* route = h.pushCard(NavigatorHarness::page("held"));
    for (int i = 0; i < 5; ++i)
        h.clock.pump();
    // The value stays at 0 as in a deferred push, but the route takes no holds and no ticker is
    // left on the clock, so no time limit will start it.
    EXPECT_EQ(route->controller()->value(), 0.0);
    EXPECT_FALSE(route->takesHolds());
    EXPECT_FALSE(h.clock.hasTickers());
    // Switching the subtree back on is enough: the same push then runs to its end.
    TickerMode::set(&h.window, true);
    h.settle();
    EXPECT_EQ(route->controller()->value(), 1.0);

    // The covered home page's subtree is held still while covered.
    EXPECT_FALSE(TickerMode::of(h.home));
    EXPECT_TRUE(TickerMode::of(route->page()));
    h.navigator->pop();
    h.settle();
    EXPECT_TRUE(TickerMode::of(h.home));
    EXPECT_FALSE(h.clock.hasTickers());
}
