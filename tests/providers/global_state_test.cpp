/*
 * Checks the process-wide globalState(): how it runs coroutines for the app, which container it
 * uses, and where its log lines go. Each test hands a task to safeRun or loadingRun, or changes a
 * setting, then reads the outcome from the recording host, the captured log or the providers. A
 * thrown error comes back as an empty result plus one warning, shown as a banner by safeRun and as
 * a message by loadingRun. Since the object outlives each test, the fixture has to undo what it
 * switches on.
 */
#include "app/common/errors.h"
#include "app/l10n/app_localizations.h"
#include "app/providers/app.h"
#include "app/providers/config.h"
#include "app/providers/global_state.h"
#include "tests/support/capture_log.h"
#include "tests/support/fake_clock.h"
#include "tests/support/recording_dialogs_host.h"
#include "tests/support/run_task.h"

#include <gtest/gtest.h>

namespace orbelle {
namespace {

using namespace std::chrono_literals;
using test::runTask;

// The container sits in an optional so that a test can destroy it and build another. The reference
// names the storage inside the optional, so after reset() it must not be used until emplace() has
// built a new container there.
struct GlobalStateTest : ::testing::Test {
    void SetUp() override { AppLocalizations::load("en"); }
    // The attached flag lives in globalState(), not in the fixture, so it would carry over into
    // the next test.
    void TearDown() override { globalState().setAttached(false); }
    static std::function<QCoro::Task<int>()> failing(std::string message) {
        return [message]() -> QCoro::Task<int> {
            // The co_return below is not reached, but it makes the lambda a coroutine. Without it
            // the exception would leave the call itself instead of the awaited task.
            throw MessageException(message);
            co_return 0;
        };
    }

    test::FakeClock clock;
    std::optional<ProviderContainer> made{std::in_place};
    ProviderContainer& container = *made;
    test::RecordingDialogsHost host;
    test::CaptureLog log;
};

TEST_F(GlobalStateTest, SafeRunReturnsTheValueAndCallsTheHooksOnce) {
    int starts = 0, ends = 0;
    SafeRunOptions hooks;
    hooks.onStart = [&] { ++starts; };
    hooks.onEnd = [&] { ++ends; };
    auto op = []() -> QCoro::Task<int> { co_return 42; };
    EXPECT_EQ(runTask(globalState().safeRun<int>(op, hooks)), 42);
    auto nothing = []() -> QCoro::Task<void> { co_return; };
    EXPECT_TRUE(runTask(globalState().safeRun<void>(nothing, hooks)));
    // Both runs share one set of hooks, so two means once for the int task and once for the void
    // task.
    EXPECT_EQ(starts, 2);
    EXPECT_EQ(ends, 2);
    EXPECT_TRUE(test::warnings(log).empty());
    EXPECT_TRUE(host.banners.empty());
}

TEST_F(GlobalStateTest, SafeRunShowsAFailureAsOneWarningAndAnErrorBanner) {
    int ends = 0;
    SafeRunOptions options;
    options.onEnd = [&] { ++ends; };
    EXPECT_EQ(runTask(globalState().safeRun<int>(failing("disk full"), options)), std::nullopt);
    EXPECT_EQ(test::warnings(log), std::vector<std::string>{"[APP] disk full"});
    ASSERT_EQ(host.banners.size(), 1u);
    EXPECT_EQ(host.banners[0].message, "disk full");
    EXPECT_EQ(host.banners[0].level, BannerLevel::error);
    EXPECT_TRUE(host.messages.empty());
    // onEnd has to run after a failure too, or callers that undo something there would be left
    // half done.
    EXPECT_EQ(ends, 1);

    // A title goes in front of the logged message, joined by an arrow; the run above had none and
    // logged the bare message.
    options.title = "build profile";
    runTask(globalState().safeRun<int>(failing("bad yaml"), options));
    EXPECT_EQ(test::warnings(log).back(), "[APP] build profile ===> bad yaml");
}

TEST_F(GlobalStateTest, LoadingRunAlertsAndAlwaysStopsTheLoadingFlag) {
    const auto& loading = loadingProvider(LoadingTag::proxies);
    bool seenOn = false;
    std::function<QCoro::Task<int>()> op = [&]() -> QCoro::Task<int> {
        // The flag is read inside the task because that is when it has to be on; after the run
        // only its clearing can be seen.
        seenOn = container.read(loading);
        co_return 1;
    };
    EXPECT_EQ(runTask(globalState().loadingRun<int>(op, LoadingTag::proxies)), 1);
    EXPECT_TRUE(seenOn);
    clock.advance(1000ms); // the indicator stays at least a second
    EXPECT_FALSE(container.read(loading));

    // The same tag is used again, so this shows that a throwing task clears the flag just as a
    // finished one does.
    EXPECT_EQ(runTask(globalState().loadingRun<int>(failing("refused"), LoadingTag::proxies)), std::nullopt);
    clock.advance(1000ms);
    EXPECT_FALSE(container.read(loading));
    EXPECT_EQ(test::warnings(log), std::vector<std::string>{"[APP] refused"});
    EXPECT_TRUE(host.banners.empty());
    ASSERT_EQ(host.messages.size(), 1u);
    EXPECT_EQ(host.messages[0].title, "Tip");
    EXPECT_EQ(host.messages[0].message, "refused");

    // Without a tag there is no loading flag to drive. The given title replaces the default "Tip",
    // and the result is at index 1 because the host still keeps the first message.
    runTask(globalState().loadingRun<int>(failing("refused"), std::nullopt, false, "Update"));
    EXPECT_EQ(host.messages[1].title, "Update");
}

TEST_F(GlobalStateTest, FieldsStartUnsetAndTheUserAgentFallsBackToThePackage) {
    made.reset(); // no container lives
    EXPECT_THROW(globalState().container(), std::logic_error);
    EXPECT_THROW(globalState().measure(), std::logic_error);
    made.emplace();

    globalState().setPackageInfo({"Orbelle VPN", "orbelle", "1.2.3", "7"});
    container.notifier(patchClashConfigProvider).update([](PatchClashConfig c) {
        // A user agent of spaces only counts as unset, so the next check expects the text built
        // from the package, with version 1.2.3 written as v1.2.3.
        c.globalUa = "   ";
        return c;
    });
    EXPECT_EQ(globalState().ua(), "Meta/1.19.33 Orbelle/v1.2.3 Platform/linux");
    container.notifier(patchClashConfigProvider).update([](PatchClashConfig c) {
        c.globalUa = "clash.meta";
        return c;
    });
    EXPECT_EQ(globalState().ua(), "clash.meta");
}

TEST_F(GlobalStateTest, AttachingSendsLogLinesToTheInAppList) {
    // Logged while detached, so it must not reach the list; that is why the size below is one and
    // not two.
    commonPrint().log("before");
    globalState().setAttached(true);
    commonPrint().log("after", LogLevel::warning);
    const FixedList<Log> logs = container.read(logsProvider);
    ASSERT_EQ(logs.size(), 1u);
    EXPECT_EQ(logs[0].payload, "[APP] after"); // the same line as printed
    EXPECT_EQ(logs[0].logLevel, LogLevel::warning);
}

} // namespace
} // namespace orbelle
