#include "app/manager/startup_hooks.h"

#include "app/common/async_utils.h"
#include "app/common/errors.h"
#include "app/common/print.h"
#include "app/common/process_exit.h"
#include "app/common/subscription.h"
#include "app/providers/actions/content_actions.h"
#include "app/providers/actions/core_action.h"
#include "app/providers/actions/profiles_action.h"
#include "app/providers/actions/proxies_action.h"
#include "app/providers/actions/resources_action.h"
#include "app/providers/actions/setup_action.h"
#include "app/providers/actions/system_action.h"
#include "app/providers/global_state.h"
#include "app/providers/provider.h"
#include "app/services/app_links.h"
#include "app/services/app_update.h"
#include "app/services/auto_launch.h"
#include "app/services/instance_hand_over.h"
#include "app/services/link_manager.h"
#include "app/services/window.h"

#include <QCoreApplication>

#include <optional>

namespace orbelle {

namespace {

// A service this build does not carry yet: the step logs its name and completes.
StartupHooks::Step skippedStartupStep(const char* name) {
    return [name]() -> QCoro::Task<void> {
        commonPrint().log(std::string(name) + " is not available in this build", LogLevel::info);
        co_return;
    };
}

QCoro::Task<void> awaitSharedLineTest(SharedFuture<void> test) {
    co_await test;
}

// The delay test that loading the lines started, for at most `limit`; a failed test is its own
// business, the launch goes on.
QCoro::Task<void> awaitLoadedLinesTest(std::chrono::milliseconds limit) {
    auto& proxies = globalState().container().notifier(proxiesActionProvider);
    if (!proxies.loadedLinesTest) co_return;
    std::function<void()> onTimeout = [] {};
    try {
        co_await withTimeout(awaitSharedLineTest(*proxies.loadedLinesTest), onTimeout, limit);
    } catch (...) {
        commonPrint().log("line test failed: " + compactError(std::current_exception()), LogLevel::warning);
    }
}

std::optional<StartupHooks>& installedStartupHooks() {
    static std::optional<StartupHooks> hooks;
    return hooks;
}

} // namespace

StartupHooks defaultStartupHooks() {
    StartupHooks h;
    // The system action reaches the window and the tray through its standard services.
    h.registerPorts = [] {};
    h.forwardToRunningInstance = [](std::vector<std::string> links) {
        return orbelle::forwardToRunningInstance(std::move(links));
    };
    h.startupLinks = [] {
        return QCoreApplication::instance() ? linksFromArguments(QCoreApplication::arguments())
                                            : std::vector<std::string>{};
    };
    h.dataDirectoryClaimed = []() -> QCoro::Task<void> {
        co_await instanceHandOverListener().start();
        appLinks().addLinks(startupHooks().startupLinks());
    };
    h.initWindow = [](int version, WindowProps props) { return window().init(version, std::move(props)); };
    h.showInitFailure = [] { return window().showInitFailure([] { exitProcess(1); }); };
    h.hasWindowService = [] { return true; };

    // The account port: sign-in restore and the public data of the service.
    h.preloadPlatformData = skippedStartupStep("platform data preload");
    h.restoreAccount = skippedStartupStep("account restore");

    h.updateTray = [] { return globalState().container().notifier(systemActionProvider).updateTray(); };
    h.autoUpdateProfiles = [] {
        return globalState().container().notifier(profilesActionProvider).autoUpdateProfiles();
    };
    h.clearUpdateDownloads = [] { return orbelle::clearUpdateDownloads(); };
    h.autoCheckUpdate = skippedStartupStep("update check");
    h.hasAutoLaunch = [] { return true; };
    h.updateAutoLaunch = [](bool enabled) { return autoLaunch().updateStatus(enabled); };
    h.showWindow = [] { return window().show(); };
    h.hideWindow = [] { return window().hide(); };
    h.startCore = [] { return globalState().container().notifier(coreActionProvider).startCore(); };
    h.initStatus = [] { return globalState().container().notifier(setupActionProvider).initStatus(); };
    h.awaitLineTest = awaitLoadedLinesTest;
    h.autoUpdateResources = [] {
        return globalState().container().notifier(resourcesActionProvider).autoUpdate();
    };
    h.autoUpdateMitmModules = [] {
        return globalState().container().notifier(mitmModulesActionProvider).autoUpdate();
    };
    h.refreshLocationPermissions = []() -> QCoro::Task<void> { co_return; };
    h.handleExit = [](bool save) {
        return globalState().container().notifier(systemActionProvider).handleExit(save);
    };
    h.handleClose = [](bool exitAllowed) {
        return globalState().container().notifier(systemActionProvider).handleClose(exitAllowed);
    };

    h.updateLocalIp = [] { return globalState().container().notifier(systemActionProvider).updateLocalIp(); };
    h.updateProfiles = [] {
        return globalState().container().notifier(profilesActionProvider).updateProfiles();
    };
    h.reportNetworkChange = [] {
        return globalState().container().notifier(coreActionProvider).reportNetworkChange();
    };
    h.syncSuspend = []() -> QCoro::Task<void> {
        globalState().container().notifier(setupActionProvider).syncSuspend();
        co_return;
    };
    h.updateGroupsDebounce = []() -> QCoro::Task<void> {
        globalState().container().notifier(proxiesActionProvider).updateGroupsDebounce();
        co_return;
    };
    h.precacheIcons = [](const std::vector<std::string>&) {};
    h.listenLinks = [](LinkCallbacks callbacks) {
        linkManager().initAppLinksListen(
            [install = callbacks.onInstall](const std::string& url) { install(QString::fromStdString(url)); },
            callbacks.onActivate, callbacks.onInvite);
        return Subscription([] { linkManager().destroy(); });
    };
    h.captureInvite = [](const QUrl&) { commonPrint().log("external app link received", LogLevel::info); };
    return h;
}

StartupHooks& startupHooks() {
    auto& installed = installedStartupHooks();
    if (!installed) installed = defaultStartupHooks();
    return *installed;
}

void setStartupHooks(StartupHooks hooks) {
    installedStartupHooks() = std::move(hooks);
}

void restoreDefaultStartupHooks() {
    installedStartupHooks() = defaultStartupHooks();
}

} // namespace orbelle
