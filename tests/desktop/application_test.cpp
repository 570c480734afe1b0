// The root widget's start-up after the first frame: the launch steps, the silent start, the
// corrupt-preferences dialog, a failing step, the direct mode, and connectivity reports.
#include "app/application.h"
#include "app/bootstrap.h"
#include "app/common/preferences.h"
#include "app/models/config.h"
#include "app/providers/app.h"
#include "app/providers/config.h"
#include "app/providers/provider.h"
#include "app/services/request.h"
#include "tests/desktop/startup_fixture.h"
#include "tests/support/http_test_server.h"
#include "tests/support/request_test_support.h"

#include <csignal>
#include <filesystem>
#include <fstream>
#include <sys/stat.h>

namespace orbelle::test {
namespace {

// Drives a whole launch against a saved preferences file. A test saves its settings, replaces
// hooks if it needs to, calls initBootstrap and then launch; the hooks and the log record what
// ran.
class ApplicationTest : public StartupFixture {
protected:
    // Waits for each write, so the settings and both version numbers are stored before the
    // bootstrap reads them.
    void saveSettings(const Config& config) {
        waitTask(prefs->saveConfig(config.toJson()));
        waitTask(prefs->setVersion(1));
        waitTask(prefs->setUpgradeVersion(6));
    }
    // The settings document as the preferences file holds it now.
    Json storedConfig() const {
        // The settings are a JSON string inside the JSON file, hence the two parses. A missing
        // file or a missing config entry throws.
        std::ifstream in(dataDir() / "shared_preferences.json");
        const Json file = Json::parse(in);
        return Json::parse(file.at("config").get<std::string>());
    }
    // The tests call initBootstrap first, as bootstrapUnderTest is dereferenced here. The wait
    // also ends when the application asks to exit, because a launch that is broken off may never
    // report itself finished. A timeout is recorded as a failure, but the widget is still
    // returned.
    std::unique_ptr<Application> launch(ProviderContainer& container) {
        auto app = std::make_unique<Application>(container, *bootstrapUnderTest);
        app->resize(800, 600);
        EXPECT_TRUE(pumpUntil(
            [&] { return app->launchFinished() || !exits.empty() || called("handleExit(no save)"); }));
        return app;
    }
    // Gives the step names from the log in order. The prefix is 13 characters long and the name
    // runs from there to the next space, so a line starting "[APP] launch core " gives "core".
    std::vector<std::string> launchLines() const {
        std::vector<std::string> out;
        for (const std::string& line : log.lines())
            if (line.rfind("[APP] launch ", 0) == 0) out.push_back(line.substr(13, line.find(' ', 13) - 13));
        return out;
    }
    // A name that was not recorded gives calls.size(), which compares as later than every recorded
    // call.
    std::size_t indexOf(const std::string& name) const {
        return std::size_t(std::find(calls.begin(), calls.end(), name) - calls.begin());
    }
};

TEST_F(ApplicationTest, LaunchStepsRunInOrderThenTheSystemIsInitialisedAndTheDirectModeIsSavedAsRule) {
    Config config;
    config.patchClashConfig.mode = Mode::direct;
    saveSettings(config);
    ProviderContainer& container = initBootstrap();
    auto app = launch(container);

    EXPECT_EQ(launchLines(), (std::vector<std::string>{"core", "account", "setup", "lineTest"}));
    EXPECT_LT(indexOf("startCore"), indexOf("restoreAccount"));
    EXPECT_LT(indexOf("restoreAccount"), indexOf("initStatus"));
    EXPECT_LT(indexOf("initStatus"), indexOf("awaitLineTest"));
    EXPECT_LT(indexOf("updateTray"), indexOf("startCore"));
    EXPECT_TRUE(called("showWindow"));
    EXPECT_FALSE(called("hideWindow"));
    EXPECT_TRUE(container.read(initProvider));
    // No step may be left marked as current once the launch is over.
    EXPECT_FALSE(container.read(currentLaunchStepProvider).has_value());
    EXPECT_TRUE(globalState().isAttached());
    EXPECT_TRUE(app->autoUpdateArmed());
    EXPECT_TRUE(app->linksListening());

    EXPECT_EQ(container.read(patchClashConfigProvider).mode, Mode::rule);
    // The mode in memory is already rule while the file still says direct, because the save is
    // delayed. At 599 ms nothing is written; the next millisecond makes 600 and starts the save.
    // The clock is the test's own, so no real time has to pass.
    clock.advance(std::chrono::milliseconds(599));
    pumpFor();
    EXPECT_EQ(storedConfig().at("patchClashConfig").at("mode"), "direct");
    clock.advance(std::chrono::milliseconds(1));
    ASSERT_TRUE(pumpUntil([&] { return storedConfig().at("patchClashConfig").at("mode") == "rule"; }));
}

TEST_F(ApplicationTest, TheLaunchRunsTheStepsOfItsListInTheirOrderAndItsOwnStepsCanBeReplaced) {
    saveSettings(Config{});
    StartupHooks hooks = recordingHooks();
    // These steps belong to the bootstrap itself. Each is replaced by one that only records its
    // name, so the order can be seen without the steps' effects.
    for (const auto key : {launch::syncAutoLaunch, launch::launchVisibility, launch::checkPreferences,
                           launch::crashRecoveryTip, launch::leaveDirectMode, launch::markInitialised,
                           launch::completeBootGuard}) {
        // The name is copied into the closure because the hook runs long after the loop variable
        // is gone.
        hooks[key] = [this, name = std::string(key.name)]() -> QCoro::Task<void> {
            calls.push_back(name);
            co_return;
        };
    }
    // Installed before initBootstrap and launch, so that both work with the replaced list.
    startupHooks() = hooks;
    ProviderContainer& container = initBootstrap();
    auto app = launch(container);

    // The expected order is read from the hook list itself, limited to the phase after the first
    // frame, and not written out again here.
    std::vector<std::string> listed;
    for (std::size_t i = 0; i < hooks.size(); ++i)
        if (hooks.place(i).phase == launch::Phase::afterFirstFrame) listed.push_back(hooks.name(i));
    // Other hooks are recorded in calls as well, so the names outside that phase are dropped
    // before the comparison.
    std::vector<std::string> ran;
    for (const std::string& call : calls)
        if (std::find(listed.begin(), listed.end(), call) != listed.end()) ran.push_back(call);
    EXPECT_EQ(ran, listed);
    EXPECT_EQ(launchLines(), (std::vector<std::string>{"core", "account", "setup", "lineTest"}));
    // The replaced step, not the bootstrap's own, ran in its place.
    EXPECT_FALSE(container.read(initProvider));
    EXPECT_FALSE(called("showWindow"));
    EXPECT_TRUE(globalState().isAttached());
}

TEST_F(ApplicationTest, TheLaunchChecksForAnUpdateOnceWhileTheSettingIsOn) {
    HttpTestServer server;
    InstalledRequestReader reader;
    server.route("/repos/o/r/releases/latest", {200, {}, R"({"tag_name": "v0.0.1"})"});
    // Points the release lookup at the local server. The last two values are the o and r of the
    // route above; a different pair would miss it.
    request().setCodeHost({server.url(""), server.url(""), "o", "r"});
    StartupHooks hooks = recordingHooks();
    bool checked = false;
    // Runs the default step in place of the recording one and raises a flag when it is done, since
    // the check may still be running when launch returns.
    hooks[launch::autoCheckUpdate] = [real = defaultStartupHooks()[launch::autoCheckUpdate],
                                      &checked]() -> QCoro::Task<void> {
        co_await real();
        checked = true;
    };
    startupHooks() = hooks;
    saveSettings(Config{});
    auto app = launch(initBootstrap());
    ASSERT_TRUE(pumpUntil([&] { return checked; }));
    // One request in all: the launch must not ask twice.
    EXPECT_EQ(server.requests.size(), 1u);
    EXPECT_FALSE(log.containsSubstring("not available"));
    EXPECT_TRUE(dialogsHost.messages.empty()); // the running version is current: nothing to say
}

TEST_F(ApplicationTest, ASilentStartNeverShowsTheWindow) {
    Config config;
    config.appSettingProps.silentLaunch = true;
    saveSettings(config);
    auto app = launch(initBootstrap());
    EXPECT_TRUE(called("hideWindow"));
    EXPECT_FALSE(called("showWindow"));
    EXPECT_TRUE(called("updateTray"));
}

TEST_F(ApplicationTest, TheAutoUpdateRunsEveryTwentyMinutesAfterTheLaunch) {
    saveSettings(Config{});
    auto app = launch(initBootstrap());
    // Drops what the launch recorded, so that only the timer's calls are compared below.
    calls.clear();
    clock.advance(std::chrono::minutes(20) - std::chrono::milliseconds(1));
    pumpFor();
    EXPECT_TRUE(calls.empty());
    clock.advance(std::chrono::milliseconds(1));
    // Waits for the last of the three updates, so the whole sequence is there when the order is
    // compared.
    ASSERT_TRUE(pumpUntil([&] { return called("autoUpdateMitmModules"); }));
    EXPECT_EQ(calls, (std::vector<std::string>{"autoUpdateProfiles", "autoUpdateResources",
                                               "autoUpdateMitmModules"}));
    EXPECT_TRUE(app->autoUpdateArmed());
}

TEST_F(ApplicationTest, AFailingLaunchStepIsShownAndTheRestOfTheApplicationStillRuns) {
    saveSettings(Config{});
    StartupHooks hooks = recordingHooks();
    hooks[launch::restoreAccount] = []() -> QCoro::Task<void> {
        // With no co_ keyword in its body this lambda is not a coroutine, so the exception leaves
        // the call itself and not an awaited task. The launch has to catch that too.
        throw std::runtime_error("account store locked");
    };
    startupHooks() = hooks;
    auto app = launch(initBootstrap());

    ASSERT_EQ(dialogsHost.messages.size(), 1u);
    EXPECT_EQ(dialogsHost.messages[0].title, "Tip");
    EXPECT_EQ(dialogsHost.messages[0].message, "account store locked");
    // The failure ends the run of steps: the current step is cleared, the application stays
    // unattached and initStatus of the later setup step is not reached. The update timer and the
    // link listener are started all the same.
    EXPECT_FALSE(globalState().container().read(currentLaunchStepProvider).has_value());
    EXPECT_FALSE(globalState().isAttached());
    EXPECT_FALSE(runState().isAttaching);
    EXPECT_FALSE(called("initStatus"));
    EXPECT_TRUE(app->autoUpdateArmed());
    EXPECT_TRUE(app->linksListening());
    EXPECT_TRUE(log.containsSubstring("exception: account store locked stack:"));
}

TEST_F(ApplicationTest, AnUnreadablePreferencesFileAsksBeforeAnyStepAndLeavesWithoutSaving) {
    for (const bool confirm : {true, false}) {
        SCOPED_TRACE(confirm ? "confirmed" : "cancelled");
        // Ends the fixture's current set-up and starts a new one for each answer. The calls stay
        // paired, as the framework's own SetUp came before the loop and its TearDown follows it.
        TearDown();
        calls.clear();
        dialogsHost.messages.clear();
        SetUp();
        std::filesystem::create_directories(dataDir());
        const auto file = dataDir() / "shared_preferences.json";
        writeFile(file, "{ this is not json");
        // Queued before the launch, because the dialog is answered while launch is still pumping
        // events.
        dialogsHost.answers.push_back(confirm);
        auto app = launch(initBootstrap());

        ASSERT_EQ(dialogsHost.messages.size(), 1u);
        EXPECT_EQ(dialogsHost.messages[0].title, "Tip");
        EXPECT_EQ(dialogsHost.messages[0].message, "The cache is corrupted. Clear it?");
        EXPECT_TRUE(called("handleExit(no save)"));
        EXPECT_FALSE(called("startCore"));
        EXPECT_TRUE(launchLines().empty());
        // Confirming removes the file and cancelling keeps it. Both answers end in an exit without
        // saving, so a kept file is not overwritten.
        EXPECT_EQ(std::filesystem::exists(file), !confirm);
    }
}

TEST_F(ApplicationTest, NetworkChangesAreReportedOnceABurstIsOverAndNotForTheVpnInterface) {
    saveSettings(Config{});
    auto app = launch(initBootstrap());
    calls.clear();
    using R = ConnectivityResult;
    app->handleConnectivityChanged({R::wifi});
    clock.advance(std::chrono::milliseconds(150));
    // Comes 150 ms after the first change and restarts the 200 ms wait. Nothing is reported 199 ms
    // later, at 349 ms, and one report for both follows at 350 ms.
    app->handleConnectivityChanged({R::wifi, R::ethernet});
    clock.advance(std::chrono::milliseconds(199));
    pumpFor();
    EXPECT_FALSE(called("reportNetworkChange"));
    clock.advance(std::chrono::milliseconds(1));
    ASSERT_TRUE(pumpUntil([&] { return called("reportNetworkChange"); }));
    EXPECT_EQ(std::count(calls.begin(), calls.end(), "reportNetworkChange"), 1);
    EXPECT_TRUE(
        log.contains("[APP] connectivityChanged [ConnectivityResult.wifi, ConnectivityResult.ethernet]"));

    calls.clear();
    // A list that contains the VPN interface is not reported, even well past the wait, but the
    // local address is still updated.
    app->handleConnectivityChanged({R::wifi, R::vpn}); // the TUN device came up
    clock.advance(std::chrono::seconds(1));
    pumpFor();
    EXPECT_FALSE(called("reportNetworkChange"));
    EXPECT_TRUE(called("updateLocalIp"));
}

TEST_F(ApplicationTest, SigtermRunsTheOrderlyExit) {
    saveSettings(Config{});
    auto app = launch(initBootstrap());
    // The launch has to be complete before the signal is raised, since SIGTERM without a handler
    // would end the test process. The exit then runs from the event loop, which is why it is
    // waited for.
    calls.clear();
    ::raise(SIGTERM);
    ASSERT_TRUE(pumpUntil([&] { return called("handleExit(save)"); }));
}

} // namespace
} // namespace orbelle::test
