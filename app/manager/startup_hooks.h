// What the start-up and the managers call outside this floor's own code: the window, tray and
// account services, the actions of the launch steps, the deep-link stream and the hand-over to a
// running instance. Each hook has one default (startup_hooks.cpp) that calls the real service, or,
// where that service is not part of this build yet, logs that the step was skipped. Tests install
// their own set to record the order of the steps.
//
//   startupHooks().startCore()   // awaited by the launch step "core"
#pragma once

#include "app/models/settings_sections.h"

#include <QString>
#include <QUrl>

#include <qcoro/qcorotask.h>

#include <chrono>
#include <functional>
#include <string>
#include <vector>

namespace orbelle {

class Subscription;

// The callbacks of the deep-link stream.
struct LinkCallbacks {
    std::function<void()> onActivate;                  // an "activate" link
    std::function<void(const QUrl& link)> onInvite;    // every other link
    std::function<void(const QString& url)> onInstall; // "install-config" links
};

struct StartupHooks {
    using Step = std::function<QCoro::Task<void>()>;

    // ---- bootstrap ----
    // Registers the window, tray and navigation services as the actions' ports.
    std::function<void()> registerPorts;
    // Hands this process's deep links (none: a bare reopen) to the instance owning the data
    // directory; true when it took them.
    std::function<QCoro::Task<bool>(std::vector<std::string> links)> forwardToRunningInstance;
    // The links this process was started with.
    std::function<std::vector<std::string>()> startupLinks;
    // This process now owns the data directory: later starts hand their links over to it, and its
    // own start links join the link stream.
    Step dataDirectoryClaimed;
    // The first window set-up (hidden title bar, saved or fitted size, minimum size, close prevented).
    std::function<QCoro::Task<void>(int version, WindowProps props)> initWindow;
    // The window in its start-up failure form; none without a window service.
    Step showInitFailure;
    // Whether the process has a window service (the start-up failure exit then ends at once).
    std::function<bool()> hasWindowService;

    // ---- after the first frame, in the order the launch runs them ----
    Step preloadPlatformData; // the account port
    Step updateTray;
    Step autoUpdateProfiles;
    Step clearUpdateDownloads;
    Step autoCheckUpdate;
    std::function<bool()> hasAutoLaunch;
    std::function<QCoro::Task<void>(bool enabled)> updateAutoLaunch;
    Step showWindow; // show and focus
    Step hideWindow;
    Step startCore;
    Step restoreAccount; // the account port
    Step initStatus;
    // The delay test of the loaded lines, awaited for at most `limit`; none running: completes at once.
    std::function<QCoro::Task<void>(std::chrono::milliseconds limit)> awaitLineTest;
    Step autoUpdateResources;
    Step autoUpdateMitmModules;
    Step refreshLocationPermissions;
    // The orderly exit through the exit coordinator.
    std::function<QCoro::Task<void>(bool savePreferences)> handleExit;
    // The window's close: the orderly exit, or (minimize on exit, or exit not allowed) save and hide.
    std::function<QCoro::Task<void>(bool exitAllowed)> handleClose;

    // ---- periodic and reactive ----
    Step updateLocalIp;
    // The user's own "update profiles" (a hot key); failures reach the caller.
    Step updateProfiles;
    Step reportNetworkChange;
    Step syncSuspend;
    Step updateGroupsDebounce;
    std::function<void(const std::vector<std::string>& iconUrls)> precacheIcons;
    // Subscribes the deep-link stream; the subscription ends the listening.
    std::function<Subscription(LinkCallbacks callbacks)> listenLinks;
    std::function<void(const QUrl& link)> captureInvite;
};

// The hooks in use: the defaults unless a test installed others.
StartupHooks& startupHooks();
// Installs `hooks` (copied); restoreDefaultStartupHooks puts the defaults back.
void setStartupHooks(StartupHooks hooks);
void restoreDefaultStartupHooks();
StartupHooks defaultStartupHooks();

} // namespace orbelle
