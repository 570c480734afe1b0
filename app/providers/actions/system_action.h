// The desktop side of the application as one action: closing the window, the one orderly exit,
// saving the preferences, refreshing the tray, the quick toggles, the local address and the proxy
// environment command. Every way out of the application (tray, hot key, window close, the
// operating system's quit request, the corrupt-preferences dialog) goes through handleExit.
//
//   co_await container.notifier(systemActionProvider).handleExit();       // save, then exit
//   co_await container.notifier(systemActionProvider).handleExit(false);  // without saving
//   co_await container.notifier(systemActionProvider).handleClose();      // hide or exit
#pragma once

#include "app/common/async_utils.h"
#include "app/providers/provider.h"

#include <QCoroTask>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>

namespace orbelle {

class WindowPort;
class TrayPort;
class Preferences;
class SecureStore;
struct TrayMenuActions;

// Runs the exit steps in a fixed order under a watchdog: whatever hangs, the process exit starts
// `timeout` after the exit began, and it starts at most once. A second exit request joins the first.
class SystemExitCoordinator : public std::enable_shared_from_this<SystemExitCoordinator> {
public:
    using Step = std::function<QCoro::Task<void>()>;

    SystemExitCoordinator(std::chrono::milliseconds timeout, Step closeWindow, Step closeCore,
                          Step exitApplication);
    ~SystemExitCoordinator();
    SystemExitCoordinator(const SystemExitCoordinator&) = delete;
    SystemExitCoordinator& operator=(const SystemExitCoordinator&) = delete;

    // Cleanup, window close, core close, process exit; each step runs even when an earlier one
    // failed, and the first failure is passed on once the process exit has run.
    SharedFuture<void> exit(Step cleanup);
    bool isExiting() const { return running_.has_value(); }

private:
    static QCoro::Task<void> run(std::shared_ptr<SystemExitCoordinator> self, Step cleanup,
                                 Completer<void> done);
    SharedFuture<void> exitApplicationOnce();
    void cancelWatchdog();

    std::chrono::milliseconds timeout_;
    Step closeWindow_;
    Step closeCore_;
    Step exitApplication_;
    std::optional<SharedFuture<void>> running_;
    std::optional<SharedFuture<void>> exitFuture_;
    std::optional<Clock::TimerId> watchdog_;
};

// What the system action works through. The standard set is the process's own services; tests
// override systemActionServicesProvider with fakes.
struct SystemActionServices {
    WindowPort* window = nullptr; // none where there is no main window
    TrayPort* tray = nullptr;     // none where there is no tray item
    std::function<QCoro::Task<void>()> restoreSystemDns;
    std::function<QCoro::Task<void>()> closeSystemProxy;
    std::function<QCoro::Task<void>()> closeCore;
    // Waits for the queued writes, then closes; a second call does nothing.
    std::function<void()> closeDatabase;
    std::function<QCoro::Task<void>()> systemExit;
    std::function<QCoro::Task<void>()> systemBack;
    Preferences* preferences = nullptr; // null: the process-wide preferences
    SecureStore* secrets = nullptr;     // null: the process-wide secure store
    // The one way this program ends its process.
    std::function<void(int code)> exitProcess;
    std::chrono::milliseconds exitTimeout = std::chrono::seconds(3);
    std::chrono::milliseconds localIpDelay = std::chrono::milliseconds(300);

    static std::shared_ptr<const SystemActionServices> standard();
};

// Flushes the standard streams and ends the process at once, as an exit that has already saved
// everything it must wants: no destructor of a hung service can keep it alive.
void exitProcessNow(int code);

extern const Provider<std::shared_ptr<const SystemActionServices>> systemActionServicesProvider;

class SystemAction final : public ActionNotifier {
public:
    // The orderly exit; `save` false skips writing the settings (corrupt preferences).
    QCoro::Task<void> handleExit(bool save = true);
    // Window close: hides (saving first) when "minimize on exit" is on or exit is not allowed,
    // otherwise exits.
    QCoro::Task<void> handleClose(bool exitAllowed = true);
    QCoro::Task<void> cleanupExitResources(bool save);
    QCoro::Task<void> savePreferences();
    QCoro::Task<void> exitApplication();
    // Closes the core once (a repeated call joins the first), then the database.
    QCoro::Task<void> closeCore();
    QCoro::Task<void> closeWindow();
    QCoro::Task<void> updateTray();
    void updateAutoLaunch();
    void updateSystemProxy();
    void updateTun();
    QCoro::Task<void> updateLocalIp();
    QCoro::Task<void> copyProxyEnv();
    QCoro::Task<void> updateVisible();

    // The tray menu's entries for this container, read once per build of the menu.
    TrayMenuActions trayMenuActions();

private:
    std::shared_ptr<const SystemActionServices> servicesPtr();
    const SystemActionServices& services();
    QCoro::Task<void> savePreferencesSafely();
    void closeDatabaseOnce();

    std::shared_ptr<const SystemActionServices> services_;
    std::shared_ptr<SystemExitCoordinator> exitCoordinator_;
    std::optional<SharedFuture<void>> coreClose_;
    bool databaseClosed_ = false;
};

extern const NotifierProvider<SystemAction> systemActionProvider;

// The tray's running toggle and mode switch belong to the connection actions; this is the one
// place that connects them to the menu.
void wireTrayConnectionActions(TrayMenuActions& actions, ProviderContainer& container);

} // namespace orbelle
