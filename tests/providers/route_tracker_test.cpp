// The route state tracker: snapshots, losing sync with the core, counters and the queued `proxied`.
#include "app/providers/app.h"
#include "app/providers/config.h"
#include "app/providers/state/route_tracker.h"
#include "tests/support/fake_clock.h"

#include <gtest/gtest.h>

using namespace std::chrono_literals;

namespace orbelle {
namespace {

// Checks a tracker that joins the core's snapshots with the core status, the current SSID and the
// run time held by other providers. The fixture seeds one excluded SSID and a connected core
// before the tracker is created; a test then changes a provider or calls the tracker and compares
// the whole state. Snapshot and status changes show at once, while proxied waits for the fake
// clock to run its queue.
struct RouteTracking : ::testing::Test {
    test::FakeClock clock;
    ProviderContainer container{[] {
        Config config;
        config.excludeSSIDs = {"Cafe"};
        std::vector<Override> overrides = buildConfigOverrides(config);
        overrides.push_back(coreStatusProvider.overrideWithValue(CoreStatus::connected));
        return overrides;
    }()};
    RouteTracker& tracker = container.notifier(routeTrackerProvider);
    RouteState state() { return container.read(routeTrackerProvider); }
};

// The values stand for coreEpoch, routeVersion, hostEpoch, proxied, synced, live and resumes.
// hostEpoch goes from 0 to 1 with the first snapshot, stays 1 with the second, is bumped to 2
// while disconnected, and reaches 3 when a snapshot syncs again.
TEST_F(RouteTracking, SnapshotsRaiseTheHostEpochOncePerSync) {
    EXPECT_EQ(state(), RouteState{});
    tracker.applySnapshot({3, 10});
    EXPECT_EQ(state(), (RouteState{3, 10, 1, false, true, true, 0}));
    tracker.applySnapshot({3, 11});
    EXPECT_EQ(state(), (RouteState{3, 11, 1, false, true, true, 0}));

    container.notifier(coreStatusProvider).setState(CoreStatus::disconnected);
    EXPECT_EQ(state(), (RouteState{3, 11, 1, false, false, false, 0}));
    tracker.bumpHostEpoch(); // counters run on while the core is away
    tracker.markResumed();
    container.notifier(coreStatusProvider).setState(CoreStatus::connected);
    EXPECT_FALSE(state().synced); // only a snapshot brings it back
    tracker.applySnapshot({4, 1});
    EXPECT_EQ(state(), (RouteState{4, 1, 3, false, true, true, 1}));
}

// Advancing by 0 ms runs the queued call without moving time. Being started is not enough: on the
// excluded "Cafe" proxied stays false.
TEST_F(RouteTracking, ProxiedFollowsOnAQueuedCall) {
    container.notifier(currentSSIDProvider).setState("Cafe");
    container.notifier(runTimeProvider).setState(1000); // started while suspended
    clock.advance(0ms);
    EXPECT_FALSE(state().proxied);

    container.notifier(currentSSIDProvider).setState("Home");
    EXPECT_FALSE(state().proxied); // not inside the notification
    clock.advance(0ms);
    EXPECT_TRUE(state().proxied);

    container.notifier(runTimeProvider).setState(std::nullopt);
    clock.advance(0ms);
    EXPECT_FALSE(state().proxied);
    EXPECT_EQ(toString(state()), "RouteState(coreEpoch: 0, routeVersion: 0, hostEpoch: 0, proxied: false, "
                                 "synced: false, live: false, resumes: 0)");
}

} // namespace
} // namespace orbelle
