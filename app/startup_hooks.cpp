/*
 * Keeps the process's one set of start-up hooks and builds its default content. The set lives in a
 * single slot that startupHooks() fills with the defaults on first use, and that the two functions
 * after it overwrite. Many defaults only log a line or finish silently, and those that must answer
 * give a fixed value.
 */
#include "startup_hooks.h"

#include "common/print.h"
#include "common/process_exit.h"
#include "common/subscription.h"
#include "services/app_update.h"

#include <optional>

namespace orbelle {

namespace {

// A service this build does not carry yet: the step logs its name and completes.
StartupHooks::Step skippedStartupStep(const char* name) {
    // Only the pointer is captured, so `name` must outlive the hook; the calls below pass string
    // literals.
    return [name]() -> QCoro::Task<void> {
        commonPrint().log(std::string(name) + " is not available in this build", LogLevel::info);
        co_return;
    };
}

std::optional<StartupHooks>& installedStartupHooks() {
    // Empty until first use or first set, which is how startupHooks() knows whether hooks were
    // already installed.
    static std::optional<StartupHooks> hooks;
    return hooks;
}

} // namespace

StartupHooks defaultStartupHooks() {
    StartupHooks h;
    h.registerPorts = [] {};
    h.forwardToRunningInstance = [](std::vector<std::string>) -> QCoro::Task<bool> { co_return false; };
    h.startupLinks = [] { return std::vector<std::string>{}; };
    h.initWindow = [](int, WindowProps) -> QCoro::Task<void> { co_return; };
    h.showInitFailure = []() -> QCoro::Task<void> { co_return; };
    h.hasWindowService = [] { return true; };

    // The account port: sign-in restore and the public data of the service.
    h.preloadPlatformData = skippedStartupStep("platform data preload");
    h.restoreAccount = skippedStartupStep("account restore");

    h.updateTray = skippedStartupStep("tray update");
    h.autoUpdateProfiles = skippedStartupStep("profile auto-update");
    // Unlike the steps around it, this default hands over to a function of the same name outside
    // the hooks.
    h.clearUpdateDownloads = [] { return orbelle::clearUpdateDownloads(); };
    h.autoCheckUpdate = skippedStartupStep("update check");
    h.hasAutoLaunch = [] { return false; };
    h.updateAutoLaunch = [](bool) -> QCoro::Task<void> { co_return; };
    h.showWindow = skippedStartupStep("window show");
    h.hideWindow = skippedStartupStep("window hide");
    h.startCore = skippedStartupStep("core start");
    h.initStatus = skippedStartupStep("initial running state");
    h.awaitLineTest = [](std::chrono::milliseconds) -> QCoro::Task<void> { co_return; };
    h.autoUpdateResources = skippedStartupStep("resource auto-update");
    h.autoUpdateMitmModules = skippedStartupStep("MITM module auto-update");
    h.refreshLocationPermissions = []() -> QCoro::Task<void> { co_return; };
    // Ignores its flag and ends the process with code 0. The co_return stays necessary, as it
    // makes the lambda a coroutine.
    h.handleExit = [](bool) -> QCoro::Task<void> {
        commonPrint().log("exit coordinator is not available in this build", LogLevel::info);
        exitProcess(0);
        co_return;
    };

    h.updateLocalIp = []() -> QCoro::Task<void> { co_return; };
    h.reportNetworkChange = skippedStartupStep("network change report");
    h.syncSuspend = []() -> QCoro::Task<void> { co_return; };
    h.updateGroupsDebounce = []() -> QCoro::Task<void> { co_return; };
    h.precacheIcons = [](const std::vector<std::string>&) {};
    // The callbacks are dropped, so this default never delivers a link.
    h.listenLinks = [](LinkCallbacks) { return Subscription(); };
    h.captureInvite = [](const QUrl&) { commonPrint().log("external app link received", LogLevel::info); };
    return h;
}

StartupHooks& startupHooks() {
    auto& installed = installedStartupHooks();
    if (!installed) installed = defaultStartupHooks();
    return *installed;
}

void setStartupHooks(StartupHooks hooks) {
    // Replaces the whole set; nothing is merged with the hooks installed before.
    installedStartupHooks() = std::move(hooks);
}

void restoreDefaultStartupHooks() {
    // Assigns a fresh set instead of emptying the slot, so a reference taken earlier from
    // startupHooks() stays valid and sees the defaults.
    installedStartupHooks() = defaultStartupHooks();
}

} // namespace orbelle
