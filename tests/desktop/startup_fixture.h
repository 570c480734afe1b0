// An in-process start-up: a temporary data directory with its preferences, database and secure
// store, a fake clock, recording hooks for every outside step, a recording dialogs host, an
// appearance portal without a bus (or the test's own) and a recorded process exit.
#pragma once

#include "app/application.h"
#include "app/bootstrap.h"
#include "app/common/app_path.h"
#include "app/common/preferences.h"
#include "app/common/process_exit.h"
#include "app/common/secure_store.h"
#include "app/manager/connectivity_manager.h"
#include "app/manager/startup_hooks.h"
#include "app/providers/global_state.h"
#include "app/services/dialogs.h"
#include "tests/support/capture_log.h"
#include "tests/support/database_fixture.h"
#include "tests/support/fake_clock.h"
#include "tests/support/path_task.h"
#include "tests/support/recording_dialogs_host.h"
#include "tests/support/temp_dir.h"
#include "tests/support/wait_task.h"
#include "vessa_ui/theme/appearance_portal.h"

#include <QCoreApplication>
#include <QDBusConnection>
#include <QElapsedTimer>
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace orbelle::test {

// Connectivity reports only when a test sends one.
class ScriptedConnectivity final : public ConnectivityMonitor {
public:
    using ConnectivityMonitor::report;
};

// SetUp() swaps the process's services for test ones, and a test may then change hooks or
// preferences before initBootstrap() starts the program. pumpUntil() and pumpFor() drive the event
// loop from there, and calls, exits and log hold what happened. Several of the things touched are
// global to the process, so TearDown() has to put them back.
class StartupFixture : public ::testing::Test {
protected:
    void SetUp() override {
        // The real platform is the base; the four directories set below are replaced, so data,
        // temporary files and cache stay under the test's own home and there is no download
        // directory.
        AppPath::Platform platform = AppPath::Platform::system();
        const std::string data = (home.path() / "data").string();
        const std::string temp = (home.path() / "tmp").string();
        platform.supportDirectory = [data] { return data; };
        platform.temporaryDirectory = [temp] { return temp; };
        platform.cacheDirectory = [temp] { return temp + "/cache"; };
        platform.downloadDirectory = []() -> std::optional<std::string> { return std::nullopt; };
        paths = std::make_unique<AppPath>(platform);
        // paths and prefs are made before the service scope, which is given references to them and
        // must be gone before they are.
        prefs = std::make_unique<Preferences>([data] { return pathTask(data + "/shared_preferences.json"); });
        ManagerSlots slots = defaultManagerSlots();
        // The connectivity manager is the usual one, but it listens to the scripted monitor, so
        // the machine's real network cannot disturb a test.
        slots.connectivityManager = [this](ProviderContainer& container, ConnectivityHandler handler) {
            return std::make_unique<ConnectivityManager>(container, std::move(handler), network);
        };
        services.emplace(std::vector<ServiceOverride>{
            appPathService.overrideWith(*paths), preferencesService.overrideWith(*prefs),
            secureStoreService.overrideWith(database.secrets),
            processExitHandlerService.overrideWithValue([this](int code) { exits.push_back(code); }),
            startupHooksService.overrideWithValue(recordingHooks()),
            managerSlotsService.overrideWithValue(slots)});
        // The process keeps a plain pointer to this member, which is why TearDown() clears it
        // before the fixture is destroyed. A test can install a portal of its own afterwards.
        vessa::setAppearancePortal(&offlinePortal);
        // Both flags live in the process, and an earlier test may have left them set.
        globalState().setAttached(false);
        runState().isAttaching = false;
    }
    void TearDown() override {
        // Channel calls the application started (the window caption's first reads) end on later
        // turns; they finish here rather than stay suspended past the test.
        for (int turn = 0; turn < 3; ++turn) {
            QCoreApplication::processEvents();
            clock.advance(std::chrono::milliseconds(0));
        }
        // The bootstrap is destroyed while the overrides still stand, so whatever it looks up on
        // its way out is still the test's and not the real service.
        bootstrapUnderTest.reset();
        vessa::setAppearancePortal(nullptr);
        services.reset();
        globalState().setAttached(false);
    }

    // Every outside step records its name; the awaited ones complete at once.
    StartupHooks recordingHooks() {
        // Starting from the defaults means a hook not replaced below keeps its real behaviour; a
        // hook added to the program has to be added here too if it reaches outside.
        StartupHooks h = defaultStartupHooks();
        auto step = [this](std::string name) {
            // The coroutine reads name from the lambda object, not from a copy in its own frame.
            // That holds because it runs to its end within the call; a co_await before the push
            // could outlive the lambda.
            return [this, name]() -> QCoro::Task<void> {
                calls.push_back(name);
                co_return;
            };
        };
        h[launch::forwardToRunningInstance] = [this](std::vector<std::string>) -> QCoro::Task<bool> {
            calls.push_back("forwardToRunningInstance");
            co_return true;
        };
        h[launch::dataDirectoryClaimed] = [this]() -> QCoro::Task<void> {
            calls.push_back("dataDirectoryClaimed");
            co_return;
        };
        // The version and window properties are dropped; calls shows just that the step ran.
        h[launch::initWindow] = [this](int, WindowProps) -> QCoro::Task<void> {
            calls.push_back("initWindow");
            co_return;
        };
        h[launch::preloadPlatformData] = step("preloadPlatformData");
        h[launch::updateTray] = step("updateTray");
        h[launch::autoUpdateProfiles] = step("autoUpdateProfiles");
        h[launch::clearUpdateDownloads] = step("clearUpdateDownloads");
        h[launch::autoCheckUpdate] = step("autoCheckUpdate");
        // A question rather than a step: it answers true and leaves no entry in calls.
        h[launch::hasAutoLaunch] = [] { return true; };
        // The argument becomes part of the recorded name, so a test can tell
        // "updateAutoLaunch(on)" from "updateAutoLaunch(off)".
        h[launch::updateAutoLaunch] = [this](bool enabled) -> QCoro::Task<void> {
            calls.push_back(enabled ? "updateAutoLaunch(on)" : "updateAutoLaunch(off)");
            co_return;
        };
        h[launch::handleClose] = [this](bool exitAllowed) -> QCoro::Task<void> {
            calls.push_back(exitAllowed ? "handleClose" : "handleClose(no exit)");
            co_return;
        };
        h[launch::updateProfiles] = step("updateProfiles");
        h[launch::showWindow] = step("showWindow");
        h[launch::hideWindow] = step("hideWindow");
        h[launch::startCore] = step("startCore");
        h[launch::restoreAccount] = step("restoreAccount");
        h[launch::initStatus] = step("initStatus");
        // Returns at once whatever time limit it is given, so a launch is not held up by the line
        // test.
        h[launch::awaitLineTest] = [this](std::chrono::milliseconds) -> QCoro::Task<void> {
            calls.push_back("awaitLineTest");
            co_return;
        };
        h[launch::autoUpdateResources] = step("autoUpdateResources");
        h[launch::autoUpdateMitmModules] = step("autoUpdateMitmModules");
        h[launch::refreshLocationPermissions] = step("refreshLocationPermissions");
        h[launch::handleExit] = [this](bool save) -> QCoro::Task<void> {
            calls.push_back(save ? "handleExit(save)" : "handleExit(no save)");
            co_return;
        };
        h[launch::updateLocalIp] = step("updateLocalIp");
        h[launch::reportNetworkChange] = step("reportNetworkChange");
        // The callbacks are not kept, so no link ever arrives through this hook.
        h[launch::listenLinks] = [this](LinkCallbacks) {
            calls.push_back("listenLinks");
            return Subscription();
        };
        return h;
    }

    // Lets the event loop and the fake clock's due timers run until `done` holds (at most 10 s).
    bool pumpUntil(const std::function<bool()>& done) {
        // The limit runs in real time, since the fake clock would never reach it: advancing by
        // zero fires due timers without moving on. Work set for a later fake time needs the test
        // to advance the clock itself. A condition that already holds returns true without a
        // single turn.
        QElapsedTimer t;
        t.start();
        while (!done()) {
            if (t.elapsed() > 10000) return false;
            QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
            clock.advance(std::chrono::milliseconds(0));
        }
        return true;
    }
    // For checks that something does not happen, where there is no condition to wait for.
    void pumpFor(int rounds = 20) {
        for (int i = 0; i < rounds; ++i) {
            QCoreApplication::processEvents(QEventLoop::AllEvents, 2);
            clock.advance(std::chrono::milliseconds(0));
        }
    }
    // Compares the whole recorded name, so "handleExit" does not match "handleExit(save)".
    bool called(const std::string& name) const {
        return std::find(calls.begin(), calls.end(), name) != calls.end();
    }
    std::filesystem::path dataDir() const { return home.path() / "data"; }

    // Runs the bootstrap's first half with a fresh instance.
    ProviderContainer& initBootstrap(int version = 12) {
        // The instance stays in the fixture, since a test may need it later to build the
        // Application. init() gets 20 s to finish.
        bootstrapUnderTest = std::make_unique<Bootstrap>();
        return *waitTask(bootstrapUnderTest->init(version), 20000);
    }

    // Members are destroyed in reverse order, so the directory, declared first, is removed after
    // everything that may still use its files.
    TempDir home;
    FakeClock clock;
    ScriptedConnectivity network;
    DatabaseFixture database;
    std::unique_ptr<AppPath> paths;
    std::unique_ptr<Preferences> prefs;
    RecordingDialogsHost dialogsHost;
    // The test's stand-ins: paths, preferences, secrets, dialogs, exit, hooks and manager slots.
    std::optional<ServiceScope> services;
    // No connection was ever opened under this name, so Qt returns a disconnected one and the
    // portal has no bus to ask.
    vessa::AppearancePortal offlinePortal{QDBusConnection(QStringLiteral("orbelle-test-no-bus"))};
    std::unique_ptr<Bootstrap> bootstrapUnderTest;
    std::vector<std::string> calls;
    // Exit codes are recorded and the process lives on, so code after an exit request still runs
    // in a test.
    std::vector<int> exits;
    CaptureLog log;
};

} // namespace orbelle::test
