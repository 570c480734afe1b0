// The orderly exit and the window-close paths of the system action, on a fake clock with fake
// desktop services, the real preferences store in a temporary directory and a memory secure store.
#include "app/providers/actions/system_action.h"

#include "app/common/preferences.h"
#include "app/common/secure_store.h"
#include "app/common/string_utils.h"
#include "app/database/daos.h"
#include "app/l10n/app_localizations.h"
#include "app/models/profile.h"
#include "app/providers/app.h"
#include "app/providers/config.h"
#include "app/services/app_tray.h"
#include "app/services/window.h"
#include "tests/support/capture_log.h"
#include "tests/support/database_fixture.h"
#include "tests/support/fake_clock.h"
#include "tests/support/temp_dir.h"

#include <QClipboard>
#include <QGuiApplication>

#include <gtest/gtest.h>

#include <filesystem>
#include <stdexcept>
#include <string>
#include <vector>

namespace orbelle {
namespace {

using namespace std::chrono_literals;

// Stands in for the window and writes each recorded call into a list shared with the other fakes,
// so a test can check the order across services.
class FakeWindowPort final : public WindowPort {
public:
    explicit FakeWindowPort(std::vector<std::string>& calls) : calls_(calls) {}
    // While empty, captureNormalGeometry reports that there is nothing to capture.
    std::optional<WindowProps> geometry;
    bool failClose = false;

    QCoro::Task<void> show() override { co_return calls_.push_back("window.show"); }
    QCoro::Task<void> hide() override { co_return calls_.push_back("window.hide"); }
    QCoro::Task<void> toggle() override { co_return calls_.push_back("window.toggle"); }
    // The call is recorded before the throw, so a refused close still has its place in the list.
    QCoro::Task<void> close() override {
        calls_.push_back("window.close");
        if (failClose) throw std::runtime_error("window close refused");
        co_return;
    }
    QCoro::Task<std::optional<double>> setBlur(WindowBrightness, bool) override { co_return std::nullopt; }
    // Mixes two sources: `top` comes from the stored props passed in, the rest from `geometry`.
    // With a geometry of 1000 x 700 and stored props of 800 x 600 at top 12, the result is 1000 x
    // 700 at top 12.
    QCoro::Task<std::optional<WindowProps>> captureNormalGeometry(WindowProps props) override {
        calls_.push_back("window.capture");
        if (!geometry) co_return std::nullopt;
        WindowProps out = *geometry;
        out.top = props.top;
        co_return out;
    }

private:
    // A reference, so the list must outlive this fake.
    std::vector<std::string>& calls_;
};

// The tray's counterpart of FakeWindowPort, recording into the same list. updateTitle leaves no
// trace, so title changes do not disturb the expected order.
class FakeTrayPort final : public TrayPort {
public:
    explicit FakeTrayPort(std::vector<std::string>& calls) : calls_(calls) {}
    bool failShutdown = false;

    QCoro::Task<void> update(std::function<TrayMenuActions()>, Traffic, TrayState) override {
        co_return calls_.push_back("tray.update");
    }
    QCoro::Task<void> updateTitle(bool, Traffic) override { co_return; }
    // Recorded first and then failed on request, so a test sees both the attempt and its error.
    QCoro::Task<void> shutdown() override {
        calls_.push_back("tray.shutdown");
        if (failShutdown) throw std::runtime_error("tray gone");
        co_return;
    }

private:
    std::vector<std::string>& calls_;
};

// Keeps every tray description it is given instead of sending it.
class SpecKeepingTray final : public Tray {
public:
    explicit SpecKeepingTray(ChannelMessenger& messenger) : Tray(messenger) {}
    std::vector<TraySpec> shown;
    // Reports success, so the caller goes on as if the tray had been shown, and the test can later
    // use the kept menu entries.
    QCoro::Task<bool> show(TraySpec spec) override {
        shown.push_back(std::move(spec));
        co_return true;
    }
    QCoro::Task<void> setTitle(std::string) override { co_return; }
};

// The name is taken by value, so the coroutine owns it and does not depend on the caller's
// temporary string.
QCoro::Task<void> recordStep(std::vector<std::string>* calls, std::string name) {
    calls->push_back(std::move(name));
    co_return;
}

// This one really suspends at the gate. The name and the future are values in the coroutine's
// frame, so they are still there when it resumes; `calls` is a pointer and must stay valid until
// then.
QCoro::Task<void> waitThenRecord(std::vector<std::string>* calls, std::string name, SharedFuture<void> gate) {
    co_await gate;
    calls->push_back(std::move(name));
}

// Builds a SystemAction on recording fakes. A test sets the fakes' switches, calls makeContainer
// with services(), starts an action and then spins the event loop until it settles.
struct SystemActionTest : ::testing::Test {
    test::FakeClock clock;
    test::TempDir dir;
    // Members are set up in the order they are declared, so `dir` must come before this path, and
    // the path before `prefs`, which copies it.
    std::filesystem::path prefsFile = dir.file("shared_preferences.json");
    Preferences prefs{[p = prefsFile.string()]() -> QCoro::Task<std::string> { co_return std::string(p); }};
    MemorySecureStore secrets;
    // Declared before the two ports, which keep a reference to it.
    std::vector<std::string> calls;
    std::vector<int> exitCodes;
    FakeWindowPort windowPort{calls};
    FakeTrayPort trayPort{calls};
    std::optional<Completer<void>> coreGate; // the core close waits here while set
    // Built by makeContainer and not by the fixture, so each test can choose its own services and
    // configuration.
    std::unique_ptr<ProviderContainer> container;

    // The tray menu test compares a label with its English text.
    void SetUp() override { AppLocalizations::load("en"); }
    // Releases a core close that a test left waiting, then lets the event loop run for about 20 ms
    // (the condition is never true) so resumed tasks can finish while the container still exists.
    void TearDown() override {
        if (coreGate) coreGate->complete();
        spin([] { return false; }, 20);
        container.reset();
    }

    // The services hold plain pointers to the fixture's members, so they must not be used after
    // the fixture is gone. A test may replace single entries before passing them to makeContainer.
    std::shared_ptr<SystemActionServices> services() {
        auto s = std::make_shared<SystemActionServices>();
        s->window = &windowPort;
        s->tray = &trayPort;
        auto* log = &calls;
        s->restoreSystemDns = [log] { return recordStep(log, "dns.restore"); };
        s->closeSystemProxy = [log] { return recordStep(log, "proxyQueue.close"); };
        // The gate is looked up when the core is closed and not when the services are built, so it
        // can be set at any point before that step.
        s->closeCore = [this, log] {
            if (coreGate) return waitThenRecord(log, "core.close", coreGate->future());
            return recordStep(log, "core.close");
        };
        s->closeDatabase = [log] { log->push_back("database.close"); };
        s->systemExit = [log] { return recordStep(log, "system.exit"); };
        s->systemBack = [log] { return recordStep(log, "system.back"); };
        s->preferences = &prefs;
        s->secrets = &secrets;
        // Records the code and returns, where a real exit would end the process. The steps after
        // it therefore run in these tests, and a second exit would show as a second code.
        s->exitProcess = [this](int code) {
            exitCodes.push_back(code);
            calls.push_back("process.exit");
        };
        return s;
    }

    // Without a configuration the one read from null JSON is used. The services are added to the
    // configuration's own overrides.
    void makeContainer(std::shared_ptr<const SystemActionServices> s,
                       Config config = Config::realFromJson(nullptr)) {
        std::vector<Override> overrides = buildConfigOverrides(config);
        overrides.push_back(systemActionServicesProvider.overrideWithValue(std::move(s)));
        container = std::make_unique<ProviderContainer>(std::move(overrides));
    }
    // Needs makeContainer first; before that `container` is null.
    SystemAction& action() { return container->notifier(systemActionProvider); }

    // Runs the event loop (the database answers from its worker) until `done`, at most `maxMs`.
    static bool spin(const std::function<bool()>& done, int maxMs = 5000) {
        // Measures real time, so the limit holds even while the fake clock stands still.
        QElapsedTimer t;
        t.start();
        // The condition is checked before the limit, so one that already holds succeeds without
        // running any events. False means the time ran out.
        while (!done()) {
            if (t.elapsed() > maxMs) return false;
            QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        }
        return true;
    }
    template <class T> static bool spinDone(const std::shared_ptr<Settled<T>>& out) {
        return spin([&] { return out->done(); });
    }
    bool called(const std::string& name) const {
        return std::find(calls.begin(), calls.end(), name) != calls.end();
    }
};

TEST_F(SystemActionTest, TwoExitRequestsRunTheStepsOnceInOrderAndShareTheResult) {
    // The window close sits in the middle of the sequence, so its failure also shows that the
    // later steps still run.
    windowPort.failClose = true;
    makeContainer(services());
    auto first = startSettled(action().handleExit());
    // Requested without waiting for the first, so this call has to join the exit already begun.
    auto second = startSettled(action().handleExit());
    ASSERT_TRUE(spinDone(first));
    ASSERT_TRUE(spinDone(second));
    // Comparing the whole list proves both the order and that each step ran once despite two
    // requests. The settings come first, the database closes after the core, and the process exit
    // is last.
    EXPECT_EQ(calls, (std::vector<std::string>{"window.capture", "tray.shutdown", "dns.restore",
                                               "proxyQueue.close", "window.close", "core.close",
                                               "database.close", "system.exit", "process.exit"}));
    EXPECT_EQ(exitCodes, (std::vector<int>{0}));
    // The window's failure is passed on after the process exit, to both callers.
    EXPECT_THROW(first->get(), std::runtime_error);
    // The second caller gets the stored failure as well, not a silent success.
    EXPECT_THROW(second->get(), std::runtime_error);
    clock.advance(5s); // the watchdog is gone: no second exit
    EXPECT_EQ(exitCodes, (std::vector<int>{0}));
}

TEST_F(SystemActionTest, ACoreCloseThatNeverEndsStillExitsAtThreeSecondsExactlyOnce) {
    coreGate.emplace();
    makeContainer(services());
    auto exiting = startSettled(action().handleExit());
    // The window close comes just before the core close, so from here on the exit is held by the
    // gate.
    ASSERT_TRUE(spin([&] { return called("window.close"); }));
    // 2999 ms plus 1 ms makes exactly 3000 ms: nothing may exit before the limit, and the exit
    // must follow once it is reached.
    clock.advance(2999ms);
    EXPECT_TRUE(exitCodes.empty());
    clock.advance(1ms);
    ASSERT_TRUE(spin([&] { return !exitCodes.empty(); }));
    // The database still gets its queued writes in before the process ends.
    EXPECT_TRUE(called("database.close"));
    // The process exit came from the watchdog; the task itself still waits for the core.
    EXPECT_FALSE(exiting->done());

    // Should the core close end after all, the exit does not run again.
    coreGate->complete();
    // Emptied after completing, so TearDown does not complete the same gate again.
    coreGate.reset();
    ASSERT_TRUE(spinDone(exiting));
    EXPECT_NO_THROW(exiting->get());
    EXPECT_EQ(exitCodes, (std::vector<int>{0}));
    // The watchdog's run and the resumed sequence together must perform these steps once.
    EXPECT_EQ(std::count(calls.begin(), calls.end(), "system.exit"), 1);
    EXPECT_EQ(std::count(calls.begin(), calls.end(), "database.close"), 1);
}

TEST_F(SystemActionTest, WithoutSavingNoSettingsAreWrittenButTheSystemIsRestored) {
    makeContainer(services());
    // False skips saving: no geometry is captured and no preferences file appears, yet the tray,
    // DNS and proxy steps still take place.
    auto exiting = startSettled(action().handleExit(false));
    ASSERT_TRUE(spinDone(exiting));
    EXPECT_NO_THROW(exiting->get());
    EXPECT_FALSE(std::filesystem::exists(prefsFile));
    EXPECT_EQ(secrets.size(), 0u);
    EXPECT_FALSE(called("window.capture"));
    for (const char* step : {"tray.shutdown", "dns.restore", "proxyQueue.close", "process.exit"})
        EXPECT_TRUE(called(step)) << step;
}

TEST_F(SystemActionTest, SavingStoresTheCapturedGeometryAndTheSettingsDocument) {
    // No `top` here and a different size below, so the expected mix cannot come from either source
    // alone.
    windowPort.geometry = WindowProps{1000, 700, std::nullopt, std::nullopt, std::nullopt};
    Config config = Config::realFromJson(nullptr);
    config.windowProps = WindowProps{800, 600, 12, std::nullopt, std::nullopt};
    makeContainer(services(), config);
    auto exiting = startSettled(action().handleExit());
    ASSERT_TRUE(spinDone(exiting));
    EXPECT_EQ(container->read(windowSettingProvider),
              (WindowProps{1000, 700, 12, std::nullopt, std::nullopt}));
    ASSERT_TRUE(std::filesystem::exists(prefsFile));
    // Parsed twice because the preferences file is a JSON object whose "config" entry is a string
    // that itself contains JSON.
    const Json saved = Json::parse(Json::parse(test::readFile(prefsFile))["config"].get<std::string>());
    EXPECT_EQ(saved["windowGeometry"]["width"], 1000);
    EXPECT_EQ(saved["windowGeometry"]["top"], 12);
}

TEST_F(SystemActionTest, AFailingTrayShutdownIsLoggedAndTheRestStillRuns) {
    trayPort.failShutdown = true;
    makeContainer(services());
    // Created before the exit starts, so that it catches the line logged during the shutdown.
    test::CaptureLog log;
    auto exiting = startSettled(action().handleExit());
    ASSERT_TRUE(spinDone(exiting));
    EXPECT_NO_THROW(exiting->get());
    bool logged = false;
    // Text and level must match in the same entry; an unrelated error line does not count.
    for (const auto& [line, level] : log.entries())
        logged = logged || (line.find("Tray shutdown failed: tray gone") != std::string::npos &&
                            level == LogLevel::error);
    EXPECT_TRUE(logged) << ::testing::PrintToString(log.lines());
    for (const char* step : {"dns.restore", "proxyQueue.close", "window.close", "core.close", "process.exit"})
        EXPECT_TRUE(called(step)) << step;
    // The tray's failure does not cost the user the saved settings either.
    EXPECT_TRUE(std::filesystem::exists(prefsFile));
}

TEST_F(SystemActionTest, AProfilePutJustBeforeTheExitIsInTheDatabaseFile) {
    test::DatabaseFixture fixture;
    auto s = services();
    // Replaces the recording step with the real close, so the exit has to get the pending write
    // into the file.
    s->closeDatabase = [&] { fixture.db->close(); };
    makeContainer(s);
    Profile profile;
    profile.id = 41;
    profile.type = ProfileType::url;
    profile.label = "Kept";
    profile.url = "https://sub/41";
    // Started but not awaited: the write may still be queued when the exit begins on the next
    // line.
    auto put = startSettled(fixture.db->profilesDao().put(profile));
    auto exiting = startSettled(action().handleExit(false));
    ASSERT_TRUE(spinDone(exiting));
    // The result is ignored on purpose, since the row found in the reopened file is what decides.
    spin([&] { return put->done(); }, 500);

    // A fresh connection on the same file.
    const std::string path = (fixture.dir.path() / "database.sqlite").string();
    // Uses the fixture's secrets too, so the second connection opens the file under the same
    // conditions as the first.
    db::Database reopened([path] { return test::pathTask(path); }, &fixture.secrets);
    auto row = startSettled(reopened.profilesDao().get(41).getSingleOrNull());
    ASSERT_TRUE(spinDone(row));
    ASSERT_TRUE(row->get().has_value());
    EXPECT_EQ(row->get()->label, "Kept");
    reopened.close();
}

TEST_F(SystemActionTest, WindowCloseHidesWhenMinimizingOrFromTheHotKeyAndExitsOtherwise) {
    struct Case {
        bool minimizeOnExit;
        bool exitAllowed;
        bool exits;
    };
    // Closing exits in just one of these combinations: minimizing is off and the caller allows an
    // exit. Minimizing wins even when an exit is allowed.
    for (const Case c : {Case{true, true, false}, Case{false, false, false}, Case{false, true, true}}) {
        calls.clear();
        exitCodes.clear();
        // Removed on each pass, so the check below sees this pass's save and not a file left by
        // the one before.
        std::filesystem::remove(prefsFile);
        Config config = Config::realFromJson(nullptr);
        config.appSettingProps.minimizeOnExit = c.minimizeOnExit;
        makeContainer(services(), config);
        auto closing = startSettled(action().handleClose(c.exitAllowed));
        ASSERT_TRUE(spinDone(closing));
        EXPECT_NO_THROW(closing->get());
        // The settings are saved whether the window hides or the program exits.
        EXPECT_TRUE(std::filesystem::exists(prefsFile)) << c.minimizeOnExit << c.exitAllowed;
        if (c.exits) {
            EXPECT_EQ(exitCodes, (std::vector<int>{0}));
        } else {
            // Hiding runs just these three steps, so the core, the proxy and the DNS settings are
            // left alone.
            EXPECT_EQ(calls, (std::vector<std::string>{"window.capture", "system.back", "window.hide"}));
            EXPECT_TRUE(exitCodes.empty());
        }
        container.reset();
    }
}

TEST_F(SystemActionTest, ChoosingExitInTheTrayMenuRunsTheOrderlyExit) {
    ChannelMessenger messenger;
    SpecKeepingTray facade(messenger);
    // The real AppTray on a facade that keeps descriptions, so the menu and its callbacks are the
    // ones the program builds.
    AppTray tray(facade);
    auto s = services();
    s->tray = &tray;
    makeContainer(s);
    auto updating = startSettled(action().updateTray());
    ASSERT_TRUE(spinDone(updating));
    EXPECT_NO_THROW(updating->get());
    ASSERT_EQ(facade.shown.size(), 1u);
    const auto& menu = facade.shown[0].menu;
    // The exit entry is the menu's last. get_if gives null if that entry is of another kind, which
    // the next check reports.
    const auto* exitEntry = std::get_if<TrayMenuAction>(&menu.back());
    ASSERT_NE(exitEntry, nullptr);
    EXPECT_EQ(exitEntry->label, "Exit");
    // The callback gives the test no task to wait for, so the recorded exit code is the sign that
    // the exit ran through.
    exitEntry->onSelected();
    ASSERT_TRUE(spin([&] { return !exitCodes.empty(); }));
    EXPECT_TRUE(tray.isShutdown());
    EXPECT_TRUE(called("core.close"));
}

TEST_F(SystemActionTest, CopyProxyEnvPutsTheExportCommandOnTheClipboard) {
    Config config = Config::realFromJson(nullptr);
    // The port that must appear at the end of the copied command.
    config.patchClashConfig.mixedPort = 7890;
    makeContainer(services(), config);
    auto copying = startSettled(action().copyProxyEnv());
    ASSERT_TRUE(spinDone(copying));
    EXPECT_EQ(QGuiApplication::clipboard()->text().toStdString(), "export all_proxy=http://127.0.0.1:7890");
}

TEST_F(SystemActionTest, TheLocalAddressIsClearedAndFoundAgainAfterThreeHundredMilliseconds) {
    auto previous = listNetworkInterfaces;
    // Replaces a global function, so the answer does not depend on the machine's network; the
    // previous one is put back at the end.
    listNetworkInterfaces = [] {
        return std::vector<NetworkInterfaceInfo>{{"eth0", {"192.168.1.20"}, {true}}};
    };
    makeContainer(services());
    // An old address is set so that clearing it can be seen.
    container->notifier(localIpProvider).setState(std::string("10.0.0.1"));
    auto updating = startSettled(action().updateLocalIp());
    // Cleared before the first wait, so a stale address is not shown during the delay.
    EXPECT_EQ(container->read(localIpProvider), std::nullopt);
    // 299 ms is still too early, and one more reaches the 300 ms after which the interfaces are
    // listed.
    clock.advance(299ms);
    EXPECT_FALSE(updating->done());
    clock.advance(1ms);
    ASSERT_TRUE(updating->done());
    EXPECT_EQ(container->read(localIpProvider), std::optional<std::string>("192.168.1.20"));
    listNetworkInterfaces = previous;
}

} // namespace
} // namespace orbelle
