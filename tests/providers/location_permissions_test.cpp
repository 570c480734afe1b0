/*
 * Checks when the location permission is looked up, when the user is prompted, and which answer is
 * kept. A fake plugin counts checks and requests, and holds each request open until the test
 * answers it. Each test builds a container with its own excluded networks and safe mode, then
 * drives the notifier through refresh() or request(). The counters belong to the fixture's plugin,
 * so they add up over all containers made in one test.
 */
#include "app/providers/location_permissions.h"

#include "app/common/async_utils.h"
#include "app/providers/app.h"
#include "app/providers/config.h"
#include "tests/support/capture_log.h"
#include "tests/support/run_task.h"

#include <gtest/gtest.h>

#include <deque>

namespace orbelle {
namespace {

// The Wi-Fi plugin with answers the test gives: checks answer `checked`, requests wait for the test.
// The messenger is a base so that it exists before the manager that uses it.
struct FakeWifiMessenger {
    ChannelMessenger messenger;
};

class FakeWifiPermissions final : private FakeWifiMessenger, public WifiSsidManager {
public:
    FakeWifiPermissions() : WifiSsidManager(messenger) {}

    WifiSsidPermission checked = WifiSsidPermission::denied;
    bool failCheck = false;
    int checks = 0;
    int requests = 0;
    std::deque<Completer<WifiSsidPermission>> pending;

    QCoro::Task<WifiSsidPermission> checkPermission() override {
        // Counted before the possible throw, so a failed check shows in the total too.
        ++checks;
        if (failCheck) throw PlatformException("UNAVAILABLE", "no reader");
        co_return checked;
    }
    QCoro::Task<WifiSsidPermission> requestPermission() override {
        ++requests;
        pending.emplace_back();
        // The future is copied out before waiting because answer() removes the deque entry it came
        // from.
        SharedFuture<WifiSsidPermission> answer = pending.back().future();
        co_return co_await answer;
    }
    void answer(WifiSsidPermission permission) {
        // Answers the oldest request; one must be pending, as front() on an empty deque is
        // undefined. The completer is taken off the queue before it completes, since completing
        // resumes the waiting code, which may queue another request.
        Completer<WifiSsidPermission> first = pending.front();
        pending.pop_front();
        first.complete(permission);
    }
};

class LocationPermissionsTest : public ::testing::Test {
protected:
    // The container keeps a pointer to plugin_. Tests hold the container in a local variable, so
    // it is gone before the fixture destroys the plugin.
    std::unique_ptr<ProviderContainer> container(std::vector<std::string> excluded, bool safeMode = false) {
        return std::make_unique<ProviderContainer>(std::vector<Override>{
            wifiSsidManagerProvider.overrideWithValue(&plugin_), safeModeProvider.overrideWithValue(safeMode),
            excludeSSIDsProvider.overrideWithValue(std::move(excluded))});
    }
    FakeWifiPermissions plugin_;
};

TEST_F(LocationPermissionsTest, WithoutExcludedNetworksItIsCheckedButNeverRequested) {
    auto c = container({});
    auto& permissions = c->notifier(locationPermissionsProvider);
    EXPECT_EQ(permissions.state(), WifiSsidPermission::denied);
    // The state starts as denied and the check answers denied, yet without excluded networks there
    // is no reason to prompt. Two refreshes give two checks and no request.
    test::runTask(permissions.refresh());
    test::runTask(permissions.refresh());
    EXPECT_EQ(plugin_.checks, 2);
    EXPECT_EQ(plugin_.requests, 0);
}

TEST_F(LocationPermissionsTest, TheFirstRefreshAsksOnceAndLaterOnesDoNot) {
    auto c = container({"Office"});
    auto& permissions = c->notifier(locationPermissionsProvider);
    // Started rather than run to its end, because the refresh stays suspended on the prompt until
    // answer() is called.
    auto first = test::start(permissions.refresh());
    ASSERT_EQ(plugin_.requests, 1);
    plugin_.answer(WifiSsidPermission::denied);
    ASSERT_TRUE(first->done());
    // The check still says denied, but the user has already been asked, so the request count stays
    // at one.
    test::runTask(permissions.refresh());
    EXPECT_EQ(plugin_.requests, 1);
    // A grant made elsewhere, such as in the system settings, is picked up by the check alone,
    // without a prompt.
    plugin_.checked = WifiSsidPermission::granted;
    test::runTask(permissions.refresh());
    EXPECT_EQ(permissions.state(), WifiSsidPermission::granted);
    EXPECT_EQ(plugin_.requests, 1);
}

TEST_F(LocationPermissionsTest, APermanentDenialStaysUntilAGrant) {
    auto c = container({});
    auto& permissions = c->notifier(locationPermissionsProvider);
    plugin_.checked = WifiSsidPermission::permanentlyDenied;
    test::runTask(permissions.refresh());
    // A plain denial carries less than the permanent one already known, so it must not replace it;
    // only the grant further down does.
    plugin_.checked = WifiSsidPermission::denied;
    test::runTask(permissions.refresh());
    EXPECT_EQ(permissions.state(), WifiSsidPermission::permanentlyDenied);
    plugin_.checked = WifiSsidPermission::granted;
    test::runTask(permissions.refresh());
    EXPECT_EQ(permissions.state(), WifiSsidPermission::granted);
}

TEST_F(LocationPermissionsTest, AnOverlappingRequestAnswersNoneAndShowsNoSecondPrompt) {
    auto c = container({});
    auto& permissions = c->notifier(locationPermissionsProvider);
    auto first = test::start(permissions.request());
    // The first request is still waiting for its answer, so this one ends at once with no value
    // instead of queueing a second prompt.
    auto second = test::start(permissions.request());
    ASSERT_TRUE(second->done());
    EXPECT_EQ(second->get(), std::nullopt);
    EXPECT_EQ(plugin_.requests, 1);
    plugin_.answer(WifiSsidPermission::granted);
    EXPECT_EQ(first->get(), WifiSsidPermission::granted);
    EXPECT_EQ(permissions.state(), WifiSsidPermission::granted);
}

TEST_F(LocationPermissionsTest, FailuresAreLoggedAndSafeModeDoesNothing) {
    test::CaptureLog log;
    {
        // Its own scope, so this container is gone before the safe mode one is built on the same
        // plugin.
        auto c = container({"Office"});
        plugin_.failCheck = true;
        test::runTask(c->notifier(locationPermissionsProvider).refresh());
        EXPECT_TRUE(log.containsSubstring("checkPermission error PlatformException(UNAVAILABLE, no reader"));
        plugin_.failCheck = false;
    }
    {
        auto c = container({"Office"}, /*safeMode=*/true);
        test::runTask(c->notifier(locationPermissionsProvider).refresh());
        // The one check is the failed one from the block above, so safe mode added none. No
        // requests in total also shows that the failed check did not lead to a prompt, although a
        // network was excluded.
        EXPECT_EQ(plugin_.checks, 1);
        EXPECT_EQ(plugin_.requests, 0);
    }
}

} // namespace
} // namespace orbelle
