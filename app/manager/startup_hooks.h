// What the start-up and the managers call outside this floor's own code: the window, tray and
// account services, the actions of the launch steps, the deep-link stream and the hand-over to a
// running instance, as an ordered list of named steps. Each step has one default
// (startup_hooks.cpp) that calls the real service, or, where that service is not part of this build
// yet, logs that the step was skipped. A test replaces steps one by one, by name, in the hooks its
// scope gives (startupHooksService), to record the order of the steps.
//
//   startupHooks()[launch::startCore]()   // awaited by the launch step "core"
#pragma once

#include "app/common/service.h"
#include "app/common/subscription.h"
#include "app/models/settings_sections.h"

#include <QString>
#include <QUrl>

#include <qcoro/qcorotask.h>

#include <any>
#include <chrono>
#include <functional>
#include <string>
#include <vector>

namespace orbelle {

// The callbacks of the deep-link stream.
struct LinkCallbacks {
    std::function<void()> onActivate;                  // an "activate" link
    std::function<void(const QUrl& link)> onInvite;    // every other link
    std::function<void(const QString& url)> onInstall; // "install-config" links
};

// The signatures of the steps that take or give more than nothing.
namespace launch {
using Step = QCoro::Task<void>();
using Check = bool();
using ForwardLinks = QCoro::Task<bool>(std::vector<std::string> links);
using StartupLinks = std::vector<std::string>();
using InitWindow = QCoro::Task<void>(int version, WindowProps props);
using UpdateAutoLaunch = QCoro::Task<void>(bool enabled);
using AwaitLineTest = QCoro::Task<void>(std::chrono::milliseconds limit);
using Exit = QCoro::Task<void>(bool flag);
using PrecacheIcons = void(const std::vector<std::string>& iconUrls);
using ListenLinks = Subscription(LinkCallbacks callbacks);
using CaptureInvite = void(const QUrl& link);
using RegisterPorts = void();
} // namespace launch

// Every named step, in the order the start-up runs them.
//   ---- bootstrap ----
//   registerPorts: registers the window, tray and navigation services as the actions' ports.
//   forwardToRunningInstance: hands this process's deep links (none: a bare reopen) to the instance
//     owning the data directory; true when it took them.
//   startupLinks: the links this process was started with.
//   dataDirectoryClaimed: this process now owns the data directory: later starts hand their links
//     over to it, and its own start links join the link stream.
//   initWindow: the first window set-up (hidden title bar, saved or fitted size, minimum size,
//     close prevented).
//   showInitFailure: the window in its start-up failure form; none without a window service.
//   hasWindowService: whether the process has a window service (the failure exit then ends at once).
//   ---- after the first frame ----
//   preloadPlatformData and restoreAccount: the account port. awaitLineTest: the delay test of the
//     loaded lines, awaited for at most `limit`. handleExit: the orderly exit through the exit
//     coordinator. handleClose: the window's close: the orderly exit, or (minimize on exit, or exit
//     not allowed) save and hide.
//   ---- periodic and reactive ----
//   updateProfiles: the user's own "update profiles" (a hot key); failures reach the caller.
//   listenLinks: subscribes the deep-link stream; the subscription ends the listening.
#define ORBELLE_STARTUP_STEPS(X)                                                                             \
    X(registerPorts, RegisterPorts)                                                                          \
    X(forwardToRunningInstance, ForwardLinks)                                                                \
    X(startupLinks, StartupLinks)                                                                            \
    X(dataDirectoryClaimed, Step)                                                                            \
    X(initWindow, InitWindow)                                                                                \
    X(showInitFailure, Step)                                                                                 \
    X(hasWindowService, Check)                                                                               \
    X(preloadPlatformData, Step)                                                                             \
    X(updateTray, Step)                                                                                      \
    X(autoUpdateProfiles, Step)                                                                              \
    X(clearUpdateDownloads, Step)                                                                            \
    X(autoCheckUpdate, Step)                                                                                 \
    X(hasAutoLaunch, Check)                                                                                  \
    X(updateAutoLaunch, UpdateAutoLaunch)                                                                    \
    X(showWindow, Step)                                                                                      \
    X(hideWindow, Step)                                                                                      \
    X(startCore, Step)                                                                                       \
    X(restoreAccount, Step)                                                                                  \
    X(initStatus, Step)                                                                                      \
    X(awaitLineTest, AwaitLineTest)                                                                          \
    X(autoUpdateResources, Step)                                                                             \
    X(autoUpdateMitmModules, Step)                                                                           \
    X(refreshLocationPermissions, Step)                                                                      \
    X(handleExit, Exit)                                                                                      \
    X(handleClose, Exit)                                                                                     \
    X(updateLocalIp, Step)                                                                                   \
    X(updateProfiles, Step)                                                                                  \
    X(reportNetworkChange, Step)                                                                             \
    X(syncSuspend, Step)                                                                                     \
    X(updateGroupsDebounce, Step)                                                                            \
    X(precacheIcons, PrecacheIcons)                                                                          \
    X(listenLinks, ListenLinks)                                                                              \
    X(captureInvite, CaptureInvite)

// A step's name and the signature it runs with.
template <class Sig> struct LaunchStepKey { const char* name; };

namespace launch {
#define ORBELLE_STARTUP_STEP_KEY(name, sig) inline constexpr LaunchStepKey<sig> name{#name};
ORBELLE_STARTUP_STEPS(ORBELLE_STARTUP_STEP_KEY)
#undef ORBELLE_STARTUP_STEP_KEY
} // namespace launch

// The named steps of the start-up, in order. A step is read and replaced through its key:
//   co_await startupHooks()[launch::startCore]();
//   hooks[launch::restoreAccount] = []() -> QCoro::Task<void> { co_return; };
class StartupHooks {
public:
    // Every step, each still empty.
    StartupHooks();

    template <class Sig> std::function<Sig>& operator[](LaunchStepKey<Sig> key) {
        return *std::any_cast<std::function<Sig>>(&entry(key.name));
    }
    template <class Sig> const std::function<Sig>& operator[](LaunchStepKey<Sig> key) const {
        return *std::any_cast<std::function<Sig>>(&entry(key.name));
    }
    // The steps' names, in the order the start-up runs them.
    std::vector<std::string> names() const;

private:
    struct Entry {
        std::string name;
        std::any run; // std::function<Sig>
    };
    std::any& entry(const std::string& name);
    const std::any& entry(const std::string& name) const;

    std::vector<Entry> steps_;
};

// The hooks in use: the defaults unless a scope overrides startupHooksService.
extern const Service<StartupHooks> startupHooksService;
StartupHooks& startupHooks();
StartupHooks defaultStartupHooks();

} // namespace orbelle
