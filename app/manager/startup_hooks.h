// What the start-up and the managers call outside this floor's own code (the window, tray and
// account services, the actions of the launch steps, the deep-link stream and the hand-over to a
// running instance), and the launch itself: one ordered list of named steps, each with its phase.
// The steps of the phase after the first frame are run by the bootstrap in the list's order, each
// started or awaited as its place says; the others are called where they are needed. Each step has
// one default (startup_hooks.cpp) that calls the real service, or, where that service is not part of
// this build yet, logs that the step was skipped. A few launch steps are the bootstrap's own work
// and have no default: while such a step is empty the bootstrap runs its own. A test replaces steps
// one by one, by name, in the hooks its scope gives (startupHooksService).
//
//   startupHooks()[launch::startCore]()   // awaited by the launch step "core"
#pragma once

#include "app/common/service.h"
#include "app/common/subscription.h"
#include "app/enum/state_enum.h"
#include "app/models/settings_sections.h"

#include <QString>
#include <QUrl>

#include <qcoro/qcorotask.h>

#include <any>
#include <chrono>
#include <cstddef>
#include <functional>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

namespace orbelle {

// The process has been told to end (a second instance, the corrupt-preferences exit): the start-up
// stops without an error screen.
class StartupExited : public std::runtime_error {
public:
    explicit StartupExited(int code)
        : std::runtime_error("process exit " + std::to_string(code)), code_(code) {}
    int code() const { return code_; }

private:
    int code_;
};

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

// How long the launch waits for the first delay test of the loaded lines.
inline constexpr std::chrono::seconds kLineTestLimit{3};

enum class Phase { beforeFirstFrame, afterFirstFrame, periodicAndReactive };

// A step's place: its phase and, after the first frame, how the launch runs it.
struct Place {
    Phase phase;
    bool awaited = false;
    // The launch step (as the launch gate shows it) that starts with this one; its time is logged
    // when the next timed step begins.
    std::optional<LaunchStep> timed;
    // The timed steps are over before this one: the last one's time is logged.
    bool endsTiming = false;
};

namespace at {
inline constexpr Place boot{Phase::beforeFirstFrame, false, std::nullopt, false};
inline constexpr Place asked{Phase::periodicAndReactive, false, std::nullopt, false};
inline constexpr Place started{Phase::afterFirstFrame, false, std::nullopt, false};
inline constexpr Place awaited{Phase::afterFirstFrame, true, std::nullopt, false};
inline constexpr Place untimed{Phase::afterFirstFrame, true, std::nullopt, true};
constexpr Place timed(LaunchStep step) {
    return {Phase::afterFirstFrame, true, step, false};
}
} // namespace at
} // namespace launch

// Every named step with its signature and place, phase by phase; after the first frame in the order
// the launch runs them.
//   ---- before the first frame (called by the bootstrap and the entry) ----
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
//   ---- after the first frame (run by the bootstrap, one after another) ----
//   preloadPlatformData and restoreAccount: the account port. syncAutoLaunch: launch at login
//     follows its setting (through hasAutoLaunch and updateAutoLaunch). launchVisibility: the
//     silent start hides the window, any other shows it (hideWindow, showWindow). checkPreferences:
//     an unreadable preferences file asks whether to clear it, then leaves. crashRecoveryTip: what
//     the boot guard decided. leaveDirectMode: a saved direct mode comes back as rule.
//     awaitLineTest: the delay test of the loaded lines, awaited for at most `limit`.
//     markInitialised: the system is initialised. completeBootGuard: the boot guard hears that the
//     launch is done. Of these, syncAutoLaunch, launchVisibility, checkPreferences,
//     crashRecoveryTip, leaveDirectMode, markInitialised and completeBootGuard are the bootstrap's
//     own (empty by default).
//   ---- periodic and reactive (called by the root widget and the managers) ----
//   handleExit: the orderly exit through the exit coordinator. handleClose: the window's close: the
//     orderly exit, or (minimize on exit, or exit not allowed) save and hide. updateProfiles: the
//     user's own "update profiles" (a hot key); failures reach the caller. listenLinks: subscribes
//     the deep-link stream; the subscription ends the listening.
#define ORBELLE_STARTUP_STEPS(X)                                                                             \
    X(registerPorts, RegisterPorts, at::boot)                                                                \
    X(forwardToRunningInstance, ForwardLinks, at::boot)                                                      \
    X(startupLinks, StartupLinks, at::boot)                                                                  \
    X(dataDirectoryClaimed, Step, at::boot)                                                                  \
    X(initWindow, InitWindow, at::boot)                                                                      \
    X(showInitFailure, Step, at::boot)                                                                       \
    X(hasWindowService, Check, at::boot)                                                                     \
    X(preloadPlatformData, Step, at::started)                                                                \
    X(updateTray, Step, at::started)                                                                         \
    X(autoUpdateProfiles, Step, at::started)                                                                 \
    X(clearUpdateDownloads, Step, at::started)                                                               \
    X(autoCheckUpdate, Step, at::started)                                                                    \
    X(syncAutoLaunch, Step, at::started)                                                                     \
    X(launchVisibility, Step, at::started)                                                                   \
    X(checkPreferences, Step, at::awaited)                                                                   \
    X(crashRecoveryTip, Step, at::awaited)                                                                   \
    X(startCore, Step, at::timed(LaunchStep::core))                                                          \
    X(restoreAccount, Step, at::timed(LaunchStep::account))                                                  \
    X(leaveDirectMode, Step, at::awaited)                                                                    \
    X(initStatus, Step, at::timed(LaunchStep::setup))                                                        \
    X(awaitLineTest, AwaitLineTest, at::timed(LaunchStep::lineTest))                                         \
    X(markInitialised, Step, at::untimed)                                                                    \
    X(autoUpdateResources, Step, at::started)                                                                \
    X(autoUpdateMitmModules, Step, at::started)                                                              \
    X(completeBootGuard, Step, at::awaited)                                                                  \
    X(refreshLocationPermissions, Step, at::started)                                                         \
    X(hasAutoLaunch, Check, at::asked)                                                                       \
    X(updateAutoLaunch, UpdateAutoLaunch, at::asked)                                                         \
    X(showWindow, Step, at::asked)                                                                           \
    X(hideWindow, Step, at::asked)                                                                           \
    X(handleExit, Exit, at::asked)                                                                           \
    X(handleClose, Exit, at::asked)                                                                          \
    X(updateLocalIp, Step, at::asked)                                                                        \
    X(updateProfiles, Step, at::asked)                                                                       \
    X(reportNetworkChange, Step, at::asked)                                                                  \
    X(syncSuspend, Step, at::asked)                                                                          \
    X(updateGroupsDebounce, Step, at::asked)                                                                 \
    X(precacheIcons, PrecacheIcons, at::asked)                                                               \
    X(listenLinks, ListenLinks, at::asked)                                                                   \
    X(captureInvite, CaptureInvite, at::asked)

// A step's name and the signature it runs with.
template <class Sig> struct LaunchStepKey { const char* name; };

namespace launch {
#define ORBELLE_STARTUP_STEP_KEY(name, sig, place) inline constexpr LaunchStepKey<sig> name{#name};
ORBELLE_STARTUP_STEPS(ORBELLE_STARTUP_STEP_KEY)
#undef ORBELLE_STARTUP_STEP_KEY
} // namespace launch

// The named steps of the start-up, in order. A step is read and replaced through its key:
//   co_await startupHooks()[launch::startCore]();
//   hooks[launch::restoreAccount] = []() -> QCoro::Task<void> { co_return; };
// The launch after the first frame walks the list by position:
//   for (std::size_t i = 0; i < hooks.size(); ++i) if (hooks.place(i).phase == ...) hooks.start(i);
class StartupHooks {
public:
    // Every step, each still empty.
    StartupHooks();

    template <class Sig> std::function<Sig>& operator[](LaunchStepKey<Sig> key) {
        return *std::any_cast<std::function<Sig>>(&entry(key.name).run);
    }
    template <class Sig> const std::function<Sig>& operator[](LaunchStepKey<Sig> key) const {
        return *std::any_cast<std::function<Sig>>(&entry(key.name).run);
    }
    // The steps' names, in the list's order.
    std::vector<std::string> names() const;

    // The steps by position in the list.
    std::size_t size() const { return steps_.size(); }
    const std::string& name(std::size_t index) const { return steps_.at(index).name; }
    const launch::Place& place(std::size_t index) const { return steps_.at(index).place; }
    // Whether the step holds a function (the bootstrap's own steps are empty by default).
    bool isSet(std::size_t index) const;
    // Runs a step of the launch after the first frame (awaitLineTest with its limit); the hooks
    // keep the function, so its captures outlive the task.
    QCoro::Task<void> start(std::size_t index);

private:
    struct Entry {
        std::string name;
        launch::Place place;
        std::any run;                          // std::function<Sig>
        QCoro::Task<void> (*start)(std::any&); // for the launch's steps; else none
        bool (*isSet)(const std::any&);
    };
    template <class Sig> static Entry makeEntry(const char* name, launch::Place place);
    Entry& entry(const std::string& name);
    const Entry& entry(const std::string& name) const;

    std::vector<Entry> steps_;
};

// The hooks in use: the defaults unless a scope overrides startupHooksService.
extern const Service<StartupHooks> startupHooksService;
StartupHooks& startupHooks();
StartupHooks defaultStartupHooks();

} // namespace orbelle
