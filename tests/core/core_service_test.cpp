// The core service wired around the stand-in core.
#include "app/common/errors.h"
#include "app/core/core_controller.h"
#include "app/core/core_service.h"
#include "app/core/desktop/core_lifecycle.h"
#include "app/core/desktop/core_socket_path.h"
#include "tests/core/recording_listener.h"
#include "tests/support/capture_log.h"
#include "tests/support/core_test_support.h"
#include "tests/support/fake_clock.h"
#include "tests/support/run_task.h"

#include <gtest/gtest.h>

#include <csignal>

using namespace std::chrono_literals;

namespace orbelle {
namespace {

using test::waitUntil;

// Tests the assembled service end to end: calls go to a child process, and a listener records the
// events that come back. Only the time limits are simulated, through the fake clock.
struct CoreServiceTest : ::testing::Test {
    test::FakeClock clock;
    test::CaptureLog log;
    test::TestHome home;
    // Declared before the service, so the listener is in place before the service is built and is
    // still there while the service is destroyed.
    test::RegisteredListener events;
    std::unique_ptr<CoreService> service =
        CoreService::build((home.root() / "TervaneSocket_8.sock").string(), ORBELLE_CORE_EXECUTABLE);

    void TearDown() override {
        // Runs after the test that closes the service itself as well, so a second close has to
        // finish too.
        auto closed = test::start(service->close());
        EXPECT_TRUE(waitUntil([&] { return closed->done(); }, 10000));
    }
    template <class T> T finish(QCoro::Task<T> task) {
        auto outcome = test::start(std::move(task));
        // A timeout is only recorded, and get() then returns the value or throws the task's own
        // error.
        EXPECT_TRUE(waitUntil([&] { return outcome->done(); }, 10000));
        return outcome->get();
    }
    std::int64_t corePid() {
        // The service exposes its lifecycle by a base type, and the cast relies on build() having
        // made a desktop one. Call this only while a core is running, since session() is
        // dereferenced unchecked.
        auto& lifecycle = static_cast<DesktopCoreLifecycle&>(service->lifecycle());
        return lifecycle.session()->pid();
    }
};

TEST_F(CoreServiceTest, CarriesCallsAndTurnsACrashIntoACrashEvent) {
    EXPECT_EQ(finish(service->start()).outcome, CoreLifecycleOutcome::applied);
    EXPECT_EQ(finish(service->invokeMethod(CoreMethod::coreInitialized)), Json(false));
    EXPECT_FALSE(finish(service->isInit())); // the facade's typed operations ride on the same client
    // The restart replaces the process, so the call that follows also shows that the client has
    // moved over to the new core.
    EXPECT_EQ(finish(service->restart()).outcome, CoreLifecycleOutcome::applied);
    EXPECT_EQ(finish(service->invokeMethod(CoreMethod::trafficCurrent, {{"only-proxy", false}}, 5s)),
              Json::parse(R"({"up":0.0,"down":0.0})"));
    EXPECT_TRUE(events.listener.seen.empty()); // a restart is no crash

    ::kill(static_cast<pid_t>(corePid()), SIGKILL);
    ASSERT_TRUE(waitUntil([&] { return !events.listener.seen.empty(); }));
    // Leaves room for a second report to arrive, because the list must hold exactly one event.
    test::spinEvents(20);
    EXPECT_EQ(events.listener.seen, std::vector<std::string>{"crash:core done"});
}

TEST_F(CoreServiceTest, CloseFailsTheWaitingCallAndEverythingAfterIt) {
    ASSERT_EQ(finish(service->start()).outcome, CoreLifecycleOutcome::applied);
    ::kill(static_cast<pid_t>(corePid()), SIGSTOP); // it answers nothing and ignores SIGTERM
    // The suspended core cannot reply, so this call can end only through the close.
    auto call = test::start(service->invokeMethod(CoreMethod::proxyList));
    auto closed = test::start(service->close());
    test::spinEvents(20);
    // Asking for the close does not fail the call at once; it goes on waiting while the core is
    // being stopped.
    EXPECT_FALSE(call->done());
    clock.advance(10s); // the stop's wait ends: the core is killed
    ASSERT_TRUE(waitUntil([&] { return closed->done() && call->done(); }));
    EXPECT_EQ(closed->get().outcome, CoreLifecycleOutcome::applied);
    try {
        call->get();
        FAIL();
    } catch (const CoreMethodException& e) {
        EXPECT_EQ(e.code(), "transport_disconnected");
    }
    EXPECT_TRUE(events.listener.seen.empty()); // a stop at close is no crash

    // After the close the two refusals come from different layers: a start is turned down with a
    // DesktopCoreFailure, a call by the RPC client with a CoreMethodException.
    try {
        test::runTask(service->start());
        FAIL();
    } catch (const DesktopCoreFailure& f) {
        EXPECT_EQ(f.code, "lifecycle_closed");
    }
    try {
        test::runTask(service->invokeMethod(CoreMethod::coreInitialized));
        FAIL();
    } catch (const CoreMethodException& e) {
        EXPECT_EQ(e.code(), "transport_disconnected");
        // The code is the same as for the call cut off by the close, so only the message tells a
        // client that was already closed from a lost connection.
        EXPECT_EQ(e.message(), "Core RPC client is closed");
    }
}

TEST(ProcessWideCoreServiceTest, IsBuiltOnceOnTheProcessSocketPath) {
    CoreService& first = coreService();
    EXPECT_EQ(&first, &coreService());
    EXPECT_EQ(&coreController().handler(), &first); // the controller wraps it unless a test says otherwise
    EXPECT_EQ(first.lifecycle().binding().transport()->path(), unixSocketPath());
    // Building the service and reading its path start nothing, so this test launches no core and
    // has none to close.
    EXPECT_EQ(phaseOf(static_cast<DesktopCoreLifecycle&>(first.lifecycle()).state()), DesktopCorePhase::idle);
}

} // namespace
} // namespace orbelle
