/*
 * Carries data both ways between the core and the application state. Core events arrive in the
 * overridden handlers and go to notifiers, with banners throttled and group refreshes debounced.
 * State changes arrive in the listeners set up by installListeners() and go out as setup actions
 * or calls on the core's handler. Work that may finish late is bound to life_, and code resuming
 * after a wait checks a TaskGuard before it touches a member. The core status joins both
 * directions: onCrash() lowers it, and its return to connected sets the log stream again.
 */
#include "app/manager/core_manager.h"

#include "app/common/async_utils.h"
#include "app/common/debouncer.h"
#include "app/common/errors.h"
#include "app/common/print.h"
#include "app/common/throttler.h"
#include "app/core/core_controller.h"
#include "app/l10n/app_localizations.h"
#include "app/providers/actions/content_actions.h"
#include "app/providers/actions/proxies_action.h"
#include "app/providers/actions/resources_action.h"
#include "app/providers/actions/setup_action.h"
#include "app/providers/app.h"
#include "app/providers/config.h"
#include "app/providers/core_handler_provider.h"
#include "app/providers/database.h"
#include "app/providers/socks5_chain.h"
#include "app/providers/state/route_tracker.h"
#include "app/providers/state/system_state.h"
#include "app/services/dialogs.h"

#include <QGuiApplication>

namespace orbelle {

namespace {

// ApplicationInactive, a visible application without focus, counts as background here, just like
// hidden and suspended.
bool applicationIsActive() {
    return QGuiApplication::applicationState() == Qt::ApplicationActive;
}

bool chainPatchEnabled(const Socks5ChainPatch& patch) {
    return patch.config && patch.config->enabled;
}

// Texts from the core go into banners as they are: the banner host shows plain text.
void showCoreErrorBanner(const std::string& text) {
    dialogs().showBanner(QString::fromStdString(text), BannerLevel::error);
}

} // namespace

CoreManager::CoreManager(ProviderContainer& container, ForegroundCheck isForeground)
    : container_(container),
      isForeground_(isForeground ? std::move(isForeground) : ForegroundCheck(applicationIsActive)) {
    events_ = coreEventManager().addListener(this);
    // Built once, the sweeper of stale update marks stays for the run.
    container_.notifier(updatingActionProvider);
    installListeners();
}

CoreManager::~CoreManager() {
    // Must happen before the members go: they are destroyed in reverse order, so life_ and
    // subscriptions_ would be gone while events_ could still deliver an event.
    events_.cancel();
}

CoreController& CoreManager::core() {
    // Looked up on each call instead of being stored, so callers use the handler the provider
    // holds at that moment.
    return *container_.read(coreHandlerProvider);
}

void CoreManager::installListeners() {
    // Lambdas may capture this by reference and run after the function has returned: they then
    // refer to the container itself, not to the local name.
    ProviderContainer& c = container_;

    subscriptions_.add(c.listen(currentProfileIdProvider, [this](const std::optional<std::int64_t>* previous,
                                                                 const std::optional<std::int64_t>& next) {
        if (previous && *previous == next) return;
        // By the next frame the manager may be gone, so the callback carries its own guard and
        // reads life_ and container_ only after checking it.
        runAfterFrame([this, owner = TaskGuard(life_)] {
            if (owner.alive()) detachFor(life_, container_.notifier(setupActionProvider).fullSetup());
        });
    }));
    subscriptions_.add(
        c.listen(updateParamsProvider, [&c](const UpdateParams* previous, const UpdateParams& next) {
            if (previous && *previous == next) return;
            c.notifier(setupActionProvider).updateConfigDebounce();
        }));
    subscriptions_.add(c.listen(setupPatchProvider, [&c](const SetupPatch* previous, const SetupPatch& next) {
        if (previous && *previous == next) return;
        c.notifier(setupActionProvider).applyProfileDebounce();
    }));
    subscriptions_.add(c.listen(
        socks5ChainPatchProvider, [this](const Socks5ChainPatch* previous, const Socks5ChainPatch& next) {
            // Unlike the listeners above, this one also ignores a call without a previous value:
            // the first patch is a starting point, not a change.
            if (!previous || *previous == next) return;
            // Editing a chain that stays off needs no work; turning it on, turning it off and
            // editing it while on all pass.
            if (!chainPatchEnabled(*previous) && !chainPatchEnabled(next)) return;
            detachFor(TaskGuard(life_).reportingTo([](const std::exception_ptr& error) {
                commonPrint().log("SOCKS5 chain apply failed: " + compactError(error));
            }),
                      applySocks5Chain());
        }));
    subscriptions_.add(c.listen(globalRulesProvider, [&c](const AsyncValue<std::vector<Rule>>* previous,
                                                          const AsyncValue<std::vector<Rule>>& next) {
        // The first list is the load at start-up, not a change.
        if (!previous || !previous->hasValue() || !next.hasValue()) return;
        c.notifier(setupActionProvider).applyIfGlobalRulesUsed();
    }));
    subscriptions_.add(
        c.listen(select(patchClashConfigProvider, [](const PatchClashConfig& p) { return p.mitm.enable; }),
                 [this, &c](const bool* previous, const bool& enabled) {
                     // Passes only for a known off followed by on. MITM that is already on at the
                     // first call has no previous value and triggers nothing.
                     if (!previous || *previous || !enabled) return;
                     detachFor(life_, c.notifier(mitmModulesActionProvider).autoUpdate());
                 }));
    subscriptions_.add(c.listen(select(appSettingProvider, &AppSettingProps::openLogs),
                                [this](const bool*, const bool&) { syncLogStream(); }));
    subscriptions_.add(c.listen(
        coreStatusProvider,
        [this](const CoreStatus* previous, const CoreStatus& status) {
            // The listener also fires once during construction, so a core that is already
            // connected gets its log stream set then. Later calls pass only on entering connected,
            // not on a repeat of it.
            if (status != CoreStatus::connected || (previous && *previous == CoreStatus::connected)) return;
            syncLogStream();
        },
        /*fireImmediately=*/true));
}

void CoreManager::syncLogStream() {
    // A change of openLogs while the core is away is dropped here; the status listener calls again
    // on connecting and then reads the current setting.
    if (container_.read(coreStatusProvider) != CoreStatus::connected) return;
    CoreHandlerInterface& handler = core().handler();
    if (container_.read(appSettingProvider).openLogs)
        detachFor(life_, handler.startLog());
    else
        detachFor(life_, handler.stopLog());
}

// A failure reaches the caller's guard, which logs it.
QCoro::Task<void> CoreManager::applySocks5Chain() {
    // Kept in the coroutine frame because the manager may be destroyed while the profile is
    // applied. Connections are closed only after that step, so those opened afterwards meet the
    // new configuration; if applying throws, the existing ones are left open.
    const TaskGuard owner = life_;
    ApplyProfileOptions options;
    options.silence = true;
    co_await container_.notifier(setupActionProvider).applyProfile(std::move(options));
    if (owner.alive()) co_await core().handler().closeConnections();
}

// ---- core events ----

void CoreManager::onLog(const Log& log) {
    container_.notifier(logsProvider).add(log);
    if (log.logLevel != LogLevel::error) return;
    // The callback holds its own copy, so it doesn't depend on the event object still existing
    // when the throttler runs it.
    const std::string payload = log.payload;
    throttler().call(TaskKey(FunctionTag::coreErrorNotifier), [payload] { showCoreErrorBanner(payload); });
}

void CoreManager::onDelay(const Delay& delay) {
    container_.notifier(proxiesActionProvider).setDelay(delay);
    // The delay is stored at once, but the group refresh waits for a quiet spell under one shared
    // key: results at 0, 2 and 4 seconds lead to one refresh about 5 seconds after the last.
    debouncer().call(
        TaskKey(FunctionTag::updateDelay),
        [this, owner = TaskGuard(life_)] {
            if (owner.alive()) container_.notifier(proxiesActionProvider).updateGroupsDebounce();
        },
        kGroupRefreshQuiet);
}

void CoreManager::onRequest(const TrackerInfo& connection) {
    container_.notifier(requestsProvider).addRequest(connection);
    container_.notifier(requestCountProvider).update([](std::int64_t n) { return n + 1; });
}

void CoreManager::onRequestTraffic(const RequestTrafficMap& traffic) {
    RequestTraffic counters(traffic.begin(), traffic.end());
    container_.notifier(requestsProvider).updateTraffic(counters);
}

void CoreManager::onDns(const DnsQuery& query) {
    container_.notifier(dnsQueriesProvider).addQuery(query);
    container_.notifier(dnsQueryCountProvider).update([](std::int64_t n) { return n + 1; });
}

void CoreManager::onLoaded(const std::string& providerName) {
    detachFor(life_, loadProvider(providerName));
}

// The name is taken by value: the coroutine outlives the call to onLoaded(), whose reference may
// be invalid by the time it resumes.
QCoro::Task<void> CoreManager::loadProvider(std::string name) {
    const TaskGuard owner = life_;
    CoreHandlerInterface& handler = core().handler();
    const std::optional<ExternalProvider> provider = co_await handler.getExternalProvider(std::move(name));
    if (!owner.alive()) co_return;
    container_.notifier(providersProvider).setProvider(provider);
    // This key differs from the one in onDelay(), so a stream of delay results doesn't keep
    // pushing back the refresh for a loaded provider, and the reverse.
    debouncer().call(
        TaskKey(FunctionTag::loadedProvider),
        [this, owner] {
            if (owner.alive()) container_.notifier(proxiesActionProvider).updateGroupsDebounce();
        },
        kGroupRefreshQuiet);
}

void CoreManager::onCrash(const std::string& message) {
    auto& status = container_.notifier(coreStatusProvider);
    // Only a running link breaks; connecting and reconnecting are the core action's.
    if (status.state() != CoreStatus::connected) return;
    // Changed before the foreground check, so a crash in the background is still recorded in the
    // state, just without a banner.
    status.setState(CoreStatus::disconnected);
    if (isForeground_()) showCoreErrorBanner(message);
}

void CoreManager::onGeoUpdate(const std::string& type, bool updating, bool skipped,
                              const std::optional<std::string>& error) {
    container_.notifier(geoResourceActionProvider).handleCoreUpdate(type, updating, skipped, error);
}

void CoreManager::onRouteChanged(const RouteSnapshot& snapshot) {
    container_.notifier(routeTrackerProvider).applySnapshot(snapshot);
}

void CoreManager::onDialerLoop(const std::string& dialerName) {
    const std::string name = dialerName;
    // Has a key of its own, so a core error banner shown shortly before doesn't hold this one
    // back. The text is looked up inside the callback and so uses the localization current when it
    // runs.
    throttler().call(TaskKey(FunctionTag::dialerLoopNotifier),
                     [name] { showCoreErrorBanner(currentAppLocalizations().dialerProxyLoopStopped(name)); });
}

} // namespace orbelle
