/*
 * Carries out the desktop actions of the application, above all an exit that can't be held up by a
 * hanging service. handleExit builds one coordinator, which runs cleanup, window close, core close
 * and process exit in that order while a timer stands by to start the last step early. The steps
 * come back into SystemAction through weak pointers and reach the platform through one cached set
 * of services. Coroutines hold that set in a local and check the action again after suspending,
 * because the action can be gone by then. The toggles and the tray menu work on the settings
 * providers.
 */
#include "app/providers/actions/system_action.h"

#include "app/common/errors.h"
#include "app/common/preferences.h"
#include "app/common/print.h"
#include "app/common/process_exit.h"
#include "app/common/secure_store.h"
#include "app/common/settled_task.h"
#include "app/common/string_utils.h"
#include "app/core/core_service.h"
#include "app/database/database.h"
#include "app/models/config_secrets.h"
#include "app/providers/app.h"
#include "app/providers/config.h"
#include "app/providers/state/system_state.h"
#include "app/services/app_tray.h"
#include "app/services/system.h"
#include "app/services/system_dns.h"
#include "app/services/system_proxy_queue.h"
#include "app/services/window.h"

#include <QClipboard>
#include <QGuiApplication>

#include <cstdio>
#include <cstdlib>
#include <exception>
#include <utility>
#include <vector>

namespace orbelle {

namespace {

// Called inside a coroutine, so a step that throws before it becomes a task fails the task.
QCoro::Task<void> callExitStep(std::function<QCoro::Task<void>()> step) {
    // The by-value parameter lives in this coroutine's frame, so a lambda's captures stay alive
    // until its task ends, even when the caller's own std::function is gone.
    co_await step();
}

// Starts the step now.
SharedFuture<void> startExitStep(const std::function<QCoro::Task<void>()>& step) {
    return share(callExitStep(step));
}

// Awaits the step; a failure is kept when it is the first one, and never stops the caller.
QCoro::Task<void> runExitStep(std::function<QCoro::Task<void>()> step, std::exception_ptr& firstFailure) {
    Settled<void> outcome = co_await settled(startExitStep(step));
    // The reference points into the caller's frame, which waits for this task. If cleanup fails
    // with A and the core close later with B, A is kept.
    if (outcome.error && !firstFailure) firstFailure = outcome.error;
}

// Turns a shared future into a task, the return type a Step must have.
QCoro::Task<void> awaitExitFuture(SharedFuture<void> future) {
    co_await future;
}

QCoro::Task<void> awaitIgnoringFailure(SharedFuture<void> future) {
    // The outcome is dropped here because run() awaits the same future and records its failure
    // there.
    co_await settled(std::move(future));
}

// The coordinator's steps call back into the action only while it is still held by its container.
QCoro::Task<void> systemActionStep(std::weak_ptr<SystemAction> weak, int which) {
    // The strong pointer keeps the action alive while the chosen step is suspended. With the
    // action gone the step simply succeeds, and the coordinator moves on to the next one.
    auto self = weak.lock();
    if (!self || !self->mounted()) co_return;
    // The numbers must match those handleExit passes: 0 for the window, 1 for the core, 2 for the
    // process exit.
    switch (which) {
    case 0:
        co_await self->closeWindow();
        break;
    case 1:
        co_await self->closeCore();
        break;
    default:
        co_await self->exitApplication();
        break;
    }
}

QCoro::Task<void> systemActionCleanup(std::weak_ptr<SystemAction> weak, bool save) {
    auto self = weak.lock();
    if (!self || !self->mounted()) co_return;
    co_await self->cleanupExitResources(save);
}

// Owning the services by value keeps the closeCore function object alive while its task runs. An
// empty function counts as a finished close.
QCoro::Task<void> closeCoreThrough(std::shared_ptr<const SystemActionServices> services) {
    if (services->closeCore) co_await services->closeCore();
}

QCoro::Task<void> detachedWindowShow(WindowPort* window) {
    co_await window->show();
}

// A named coroutine rather than a coroutine lambda: the weak pointer is copied into the frame, so
// the menu entry that started it may be destroyed meanwhile.
QCoro::Task<void> detachedExit(std::weak_ptr<SystemAction> weak) {
    auto self = weak.lock();
    if (!self || !self->mounted()) co_return;
    co_await self->handleExit();
}

} // namespace

// ---- exit coordinator ----

SystemExitCoordinator::SystemExitCoordinator(std::chrono::milliseconds timeout, Step closeWindow,
                                             Step closeCore, Step exitApplication)
    : timeout_(timeout), closeWindow_(std::move(closeWindow)), closeCore_(std::move(closeCore)),
      exitApplication_(std::move(exitApplication)) {}

SystemExitCoordinator::~SystemExitCoordinator() {
    cancelWatchdog();
}

SharedFuture<void> SystemExitCoordinator::exit(Step cleanup) {
    // Later callers get the first run's future and their own cleanup is dropped: handleExit(false)
    // during handleExit(true) still saves. The future is never reset, so a coordinator exits once.
    if (running_) return *running_;
    Completer<void> done;
    // Set before run() starts, since a QCoro task runs at once up to its first suspension and a
    // step that asks for an exit again must find it.
    running_ = done.future();
    std::shared_ptr<SystemExitCoordinator> self = shared_from_this();
    detachFor(self, run(self, std::move(cleanup), done));
    return *running_;
}

void SystemExitCoordinator::cancelWatchdog() {
    cancelAppTimer(watchdog_);
}

SharedFuture<void> SystemExitCoordinator::exitApplicationOnce() {
    // Both the watchdog and the normal path come through here, and whichever is second joins the
    // exit already started.
    if (!exitFuture_) exitFuture_ = startExitStep(exitApplication_);
    return *exitFuture_;
}

QCoro::Task<void> SystemExitCoordinator::run(std::shared_ptr<SystemExitCoordinator> self, Step cleanup,
                                             Completer<void> done) {
    std::weak_ptr<SystemExitCoordinator> weak = self;
    // With the default of 3 seconds, a core close that hangs leaves run() waiting, and this
    // callback starts the process exit instead. It holds only a weak pointer, so a pending timer
    // doesn't keep the coordinator alive.
    self->watchdog_ = appClock().startTimer(self->timeout_, [weak] {
        auto coordinator = weak.lock();
        if (!coordinator) return;
        // The timer has fired, so its id is dropped and a later cancelWatchdog has no spent timer
        // to cancel.
        coordinator->watchdog_.reset();
        SharedFuture<void> exiting = coordinator->exitApplicationOnce();
        detachFor(weak, awaitIgnoringFailure(exiting));
    });
    std::exception_ptr firstFailure;
    co_await runExitStep(cleanup, firstFailure);
    co_await runExitStep(self->closeWindow_, firstFailure);
    co_await runExitStep(self->closeCore_, firstFailure);
    // The exit step starts right after this, and the watchdog could only join it, so the timer has
    // no more use.
    self->cancelWatchdog();
    Step exitOnce = [self] {
        SharedFuture<void> exiting = self->exitApplicationOnce();
        return awaitExitFuture(exiting);
    };
    co_await runExitStep(exitOnce, firstFailure);
    // Reached when the exit step returns, as it does without a window, where exitApplication
    // doesn't end the process itself.
    if (firstFailure)
        done.completeError(firstFailure);
    else
        done.complete();
}

// ---- services ----

void exitProcessNow(int code) {
    exitProcess(code); // the one injectable way out
}

std::shared_ptr<const SystemActionServices> SystemActionServices::standard() {
    // Built on first use and shared from then on. The window and tray are borrowed pointers, and
    // preferences and secrets stay null, which selects the process-wide ones.
    static const std::shared_ptr<const SystemActionServices> standardServices = [] {
        auto s = std::make_shared<SystemActionServices>();
        s->window = &orbelle::window();
        s->tray = &appTray();
        s->restoreSystemDns = []() -> QCoro::Task<void> { co_await systemDnsCoordinator().shutdown(); };
        s->closeSystemProxy = []() -> QCoro::Task<void> { co_await systemProxyQueue().close(); };
        s->closeCore = []() -> QCoro::Task<void> { co_await coreService().close(); };
        s->closeDatabase = [] { db::database().close(); };
        s->systemExit = [] { return system().exit(); };
        s->systemBack = [] { return system().back(); };
        s->exitProcess = exitProcessNow;
        return std::shared_ptr<const SystemActionServices>(std::move(s));
    }();
    return standardServices;
}

// ---- system action ----

std::shared_ptr<const SystemActionServices> SystemAction::servicesPtr() {
    // Read once: the exit must keep the services it started with.
    if (!services_) services_ = ref().read(systemActionServicesProvider);
    return services_;
}

// The reference is good only while the action holds the set, so code that suspends takes
// servicesPtr() instead.
const SystemActionServices& SystemAction::services() {
    return *servicesPtr();
}

QCoro::Task<void> SystemAction::handleExit(bool save) {
    // Kept for the action's lifetime so that repeated requests meet in the same coordinator. The
    // action owns it, so its steps capture weak pointers; strong ones would form a cycle.
    if (!exitCoordinator_) {
        std::weak_ptr<SystemAction> weak = weakFrom(this);
        exitCoordinator_ = std::make_shared<SystemExitCoordinator>(
            services().exitTimeout, [weak] { return systemActionStep(weak, 0); },
            [weak] { return systemActionStep(weak, 1); }, [weak] { return systemActionStep(weak, 2); });
    }
    std::weak_ptr<SystemAction> weak = weakFrom(this);
    SharedFuture<void> exiting =
        exitCoordinator_->exit([weak, save] { return systemActionCleanup(weak, save); });
    co_await exiting;
}

QCoro::Task<void> SystemAction::cleanupExitResources(bool save) {
    std::shared_ptr<const SystemActionServices> keep = servicesPtr();
    const SystemActionServices& s = *keep;
    std::optional<SharedFuture<void>> saving;
    // Saving starts before the tray shutdown and runs alongside it, so a slow tray uses up less of
    // the time left before the watchdog fires.
    if (save) saving = share(savePreferencesSafely());
    if (s.tray) {
        std::function<QCoro::Task<void>()> shutdown = [&s] { return s.tray->shutdown(); };
        // A tray failure is only logged: DNS and proxy are still restored, and the exit isn't
        // reported as failed because of it.
        Settled<void> trayShutdown = co_await settle<void>(std::move(shutdown));
        if (trayShutdown.error)
            commonPrint().log("Tray shutdown failed: " + compactError(trayShutdown.error), LogLevel::error);
    }
    // Awaited together: each is started before any is awaited.
    std::vector<SharedFuture<void>> together;
    if (saving) together.push_back(*saving);
    if (s.restoreSystemDns) together.push_back(startExitStep(s.restoreSystemDns));
    if (s.closeSystemProxy) together.push_back(startExitStep(s.closeSystemProxy));
    std::exception_ptr firstFailure;
    for (const SharedFuture<void>& part : together) {
        // Every part is awaited even after a failure. If DNS and proxy both fail, the DNS error is
        // passed on, as it comes first in the list.
        Settled<void> outcome = co_await settled(part);
        if (outcome.error && !firstFailure) firstFailure = outcome.error;
    }
    if (firstFailure) std::rethrow_exception(firstFailure);
}

QCoro::Task<void> SystemAction::savePreferences() {
    std::shared_ptr<const SystemActionServices> keep = servicesPtr();
    std::weak_ptr<SystemAction> weak = weakFrom(this);
    if (keep->window) {
        // The closure and the locals it refers to stay in this frame until the await below ends.
        // It uses `this` only before its first suspension and the weak pointer afterwards.
        auto capture = [this, &keep, &weak]() -> QCoro::Task<void> {
            const WindowProps current = ref().read(windowSettingProvider);
            std::optional<WindowProps> captured = co_await keep->window->captureNormalGeometry(current);
            auto self = weak.lock();
            if (captured && self && self->mounted())
                self->ref().notifier(windowSettingProvider).setState(*captured);
        };
        const Settled<void> captured = co_await settled(capture());
        if (captured.error)
            commonPrint().log("Window geometry capture failed: " + compactError(captured.error),
                              LogLevel::warning);
    }
    auto self = weak.lock();
    if (!self || !self->mounted()) co_return;
    // Read after the geometry was set, and as a local copy. Secrets are stored first: if that
    // throws, saveConfig isn't reached.
    Config config = self->ref().read(configProvider);
    co_await storeConfigSecrets(config, keep->secrets ? *keep->secrets : secureStore());
    Preferences& prefs = keep->preferences ? *keep->preferences : preferences();
    co_await prefs.saveConfig(config);
}

// For callers that must go on when saving fails, such as the exit and hiding the window.
QCoro::Task<void> SystemAction::savePreferencesSafely() {
    Settled<void> saved = co_await settled(savePreferences());
    if (saved.error)
        commonPrint().log("Preferences save failed: " + compactError(saved.error), LogLevel::error);
}

void SystemAction::closeDatabaseOnce() {
    if (databaseClosed_) return;
    // Set before the close, so a close that throws isn't tried again. Both closeCore and
    // exitApplication come here.
    databaseClosed_ = true;
    if (services().closeDatabase) services().closeDatabase();
}

QCoro::Task<void> SystemAction::exitApplication() {
    std::shared_ptr<const SystemActionServices> keep = servicesPtr();
    std::weak_ptr<SystemAction> weak = weakFrom(this);
    if (keep->systemExit) co_await keep->systemExit();
    // A core close that hung kept the database open; its queued writes still go to the file.
    if (auto self = weak.lock()) self->closeDatabaseOnce();
    if (keep->window && keep->exitProcess) keep->exitProcess(0);
}

QCoro::Task<void> SystemAction::closeCore() {
    std::shared_ptr<const SystemActionServices> keep = servicesPtr();
    // The shared future is kept, so later callers also get the first close's failure.
    if (!coreClose_) coreClose_ = share(closeCoreThrough(keep));
    std::weak_ptr<SystemAction> weak = weakFrom(this);
    // Settled rather than awaited directly, so the database is closed even when the core close
    // failed; the failure is taken last.
    Settled<void> closed = co_await settled(*coreClose_);
    commonPrint().log("exit", LogLevel::info);
    // Only once the core is gone: nothing writes to the database after this.
    if (auto self = weak.lock()) self->closeDatabaseOnce();
    closed.take();
}

QCoro::Task<void> SystemAction::closeWindow() {
    std::shared_ptr<const SystemActionServices> keep = servicesPtr();
    if (keep->window) co_await keep->window->close();
}

QCoro::Task<void> SystemAction::handleClose(bool exitAllowed) {
    std::shared_ptr<const SystemActionServices> keep = servicesPtr();
    const bool minimizeOnExit = ref().read(appSettingProvider).minimizeOnExit;
    if (minimizeOnExit || !exitAllowed) {
        // Awaited before hiding; a failed save is logged and the window still hides.
        co_await savePreferencesSafely();
        if (keep->systemBack) co_await keep->systemBack();
        if (keep->window) co_await keep->window->hide();
        co_return;
    }
    co_await handleExit();
}

QCoro::Task<void> SystemAction::updateTray() {
    std::shared_ptr<const SystemActionServices> keep = servicesPtr();
    if (!keep->tray) co_return;
    const FixedList<Traffic> traffics = ref().read(trafficsProvider);
    // The newest entry is the last one, index 4 of 5. An empty list gives a default Traffic, as
    // there is no last index to read.
    const Traffic latest = traffics.empty() ? Traffic{} : traffics[traffics.size() - 1];
    TrayState state = ref().read(trayStateProvider);
    std::weak_ptr<SystemAction> weak = weakFrom(this);
    // Handed over as a function so the tray can ask for the entries when it needs them. Once the
    // action is gone it gets an empty set.
    std::function<TrayMenuActions()> readActions = [weak] {
        auto self = weak.lock();
        return self && self->mounted() ? self->trayMenuActions() : TrayMenuActions{};
    };
    co_await keep->tray->update(std::move(readActions), latest, std::move(state));
}

TrayMenuActions SystemAction::trayMenuActions() {
    std::weak_ptr<SystemAction> weak = weakFrom(this);
    // The menu can outlive the action, so each entry locks the weak pointer on the click and does
    // nothing if that fails.
    auto withSelf = [weak](void (SystemAction::*member)()) {
        return [weak, member] {
            if (auto self = weak.lock(); self && self->mounted()) ((*self).*member)();
        };
    };
    TrayMenuActions actions;
    if (WindowPort* window = services().window)
        actions.show = [window] { detachFor(TaskGuard::process(), detachedWindowShow(window)); };
    actions.updateTun = withSelf(&SystemAction::updateTun);
    actions.updateSystemProxy = withSelf(&SystemAction::updateSystemProxy);
    actions.updateAutoLaunch = withSelf(&SystemAction::updateAutoLaunch);
    actions.handleExit = [weak] { detachFor(weak, detachedExit(weak)); };
    wireTrayConnectionActions(actions, ref().container());
    return actions;
}

void SystemAction::updateAutoLaunch() {
    if (!mounted()) return;
    // The toggles flip the value current at the time of the click, not the one shown when the menu
    // was built.
    ref().notifier(appSettingProvider).update([](AppSettingProps props) {
        props.autoLaunch = !props.autoLaunch;
        return props;
    });
}

void SystemAction::updateSystemProxy() {
    if (!mounted()) return;
    ref().notifier(networkSettingProvider).update([](NetworkProps props) {
        props.systemProxy = !props.systemProxy;
        return props;
    });
}

void SystemAction::updateTun() {
    if (!mounted()) return;
    ref().notifier(patchClashConfigProvider).update([](PatchClashConfig config) {
        config.tun.enable = !config.tun.enable;
        return config;
    });
}

QCoro::Task<void> SystemAction::updateLocalIp() {
    std::shared_ptr<const SystemActionServices> keep = servicesPtr();
    std::weak_ptr<SystemAction> weak = weakFrom(this);
    // Cleared first, so the old address isn't shown during the wait, 300 ms by default, before the
    // new one is read.
    ref().notifier(localIpProvider).setState(std::nullopt);
    co_await delay(keep->localIpDelay);
    auto self = weak.lock();
    if (!self || !self->mounted()) co_return;
    self->ref().notifier(localIpProvider).setState(getLocalIpAddress());
}

QCoro::Task<void> SystemAction::copyProxyEnv() {
    const std::int64_t port = ref().read(patchClashConfigProvider).mixedPort;
    // The cast gives null when there is no GUI application, and then nothing is copied.
    if (auto* app = qobject_cast<QGuiApplication*>(QCoreApplication::instance()))
        app->clipboard()->setText(QString::fromStdString(proxyEnvCommand(static_cast<int>(port))));
    // Makes this function a coroutine; it has nothing to await.
    co_return;
}

QCoro::Task<void> SystemAction::updateVisible() {
    std::shared_ptr<const SystemActionServices> keep = servicesPtr();
    if (keep->window) co_await keep->window->toggle();
}

} // namespace orbelle

// The providers are defined here, not inline in the header: an inline definition made every file
// that includes the header compile the providers' elements again.
namespace orbelle {

const Provider<std::shared_ptr<const SystemActionServices>> systemActionServicesProvider{
    "systemActionServicesProvider", Lifetime::keepAlive,
    [](Ref&) { return SystemActionServices::standard(); }};
// The coordinator, the core close and the database flag live in this one instance, so exit
// requests join only if they go through it.
const NotifierProvider<SystemAction> systemActionProvider{"systemActionProvider", Lifetime::keepAlive};

} // namespace orbelle
