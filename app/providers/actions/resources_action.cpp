/*
 * Re-downloads stored resources that have grown too old and keeps the update marks in step with
 * the work behind them. A pass reads the database rows, picks the outdated ones and sends each
 * through tryUpdate, so one failure does not end the pass. Icon sets and rule providers then go by
 * trackItem to their own actions, under a local mark that track removes when the task ends. Geo
 * updates run inside the core, so their marks follow its events, and the sweep drops those left
 * behind.
 */
#include "app/providers/actions/resources_action.h"

#include "app/common/async_utils.h"
#include "app/common/errors.h"
#include "app/common/print.h"
#include "app/common/scope_exit.h"
#include "app/common/string_utils.h"
#include "app/database/daos.h"
#include "app/database/database.h"
#include "app/providers/actions/clash_providers_action.h"
#include "app/providers/actions/content_actions.h"
#include "app/providers/app.h"
#include "app/providers/config.h"

#include <algorithm>
#include <cctype>
#include <memory>
#include <vector>

namespace orbelle {

namespace {

QCoro::Task<void> refetchRuleProvider(std::shared_ptr<ClashProvidersAction> action, ClashProvider provider) {
    co_await action->putProvider(provider, provider);
}

QCoro::Task<void> syncStoredIconSet(std::shared_ptr<IconSetsAction> action, IconSet set) {
    co_await action->sync(std::move(set));
}

QCoro::Task<void> refreshScriptFile(std::shared_ptr<ScriptsAction> action, Script script) {
    co_await action->updateScript(std::move(script));
}

std::string lowerGeoType(std::string text) {
    std::transform(text.begin(), text.end(), text.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return text;
}

} // namespace

// ---- ResourcesAction ----

QCoro::Task<void> ResourcesAction::autoUpdate() {
    return held(&ResourcesAction::autoUpdateHeld);
}

QCoro::Task<void> ResourcesAction::autoUpdateHeld() {
    if (!mounted()) co_return;
    const PatchClashConfig patch = ref().read(patchClashConfigProvider);
    if (!patch.geoAutoUpdate || autoUpdating_) co_return;
    // No co_await separates the test above from this line, so a second call cannot slip in
    // between. The guard clears the flag on every exit, an exception included.
    autoUpdating_ = true;
    ScopeExit updating([&] { autoUpdating_ = false; });
    co_await runPass(std::chrono::hours(patch.geoUpdateInterval));
}

QCoro::Task<void> ResourcesAction::runPass(std::chrono::hours interval) {
    // With an interval of 24 hours, something updated at 08:00 yesterday is outdated once 08:00
    // today has passed.
    const auto outdated = [interval](DateTime t) { return isBeforeNow(t + interval); };

    const db::Query<IconSet> iconSets = db::database().iconSetsDao().query();
    const std::vector<IconSet> iconSetRows = co_await iconSets.get();
    for (const IconSet& set : iconSetRows) {
        if (!mounted()) co_return;
        if (set.url.empty()) continue;
        if (set.lastUpdateTime && !outdated(*set.lastUpdateTime)) continue;
        std::function<QCoro::Task<void>()> task = [this, set] { return updateIconSet(set); };
        co_await tryUpdate(set.name, std::move(task));
    }

    const db::Query<Script> scripts = db::database().scriptsDao().query();
    const std::vector<Script> scriptRows = co_await scripts.get();
    for (const Script& script : scriptRows) {
        if (!mounted()) co_return;
        if (!script.url) continue; // a local script
        if (!outdated(script.lastUpdateTime)) continue;
        std::function<QCoro::Task<void>()> task = [this, script] { return updateScript(script); };
        co_await tryUpdate(script.label, std::move(task));
    }

    const db::Query<ClashProvider> providers = db::database().clashProvidersDao().query();
    const std::vector<ClashProvider> providerRows = co_await providers.get();
    for (const ClashProvider& provider : providerRows) {
        // The core fetches rule providers: without it the rest of the pass has nothing to do.
        if (!mounted() || ref().read(coreStatusProvider) != CoreStatus::connected) co_return;
        if (provider.url.empty()) continue;
        // The age of a rule provider comes from its file, not from the row; without file info or a
        // modification time it is fetched again.
        const std::optional<FileInfo> info = co_await provider.fileInfo();
        if (info && info->lastModified && !outdated(*info->lastModified)) continue;
        std::function<QCoro::Task<void>()> task = [this, provider] { return updateRuleProvider(provider); };
        co_await tryUpdate(provider.label, std::move(task));
    }
}

QCoro::Task<void> ResourcesAction::updateRuleProvider(ClashProvider provider) {
    return held(&ResourcesAction::updateRuleProviderHeld, std::move(provider));
}

// Hands track a task with its own copies of the action and the item, which stay valid while the
// update is awaited. The provider reference is used only before the first suspension.
template <class Action, class Item>
QCoro::Task<void> ResourcesAction::trackItem(const NotifierProvider<Action>& actionProvider, Item item,
                                             QCoro::Task<void> (*apply)(std::shared_ptr<Action>, Item)) {
    if (!mounted()) co_return;
    std::shared_ptr<Action> action = ref().container().notifierPtr(actionProvider);
    const std::string key = item.updatingKey();
    std::function<QCoro::Task<void>()> task = [action, item, apply] { return apply(action, item); };
    co_await track(key, std::move(task));
}

QCoro::Task<void> ResourcesAction::updateRuleProviderHeld(ClashProvider provider) {
    return trackItem(clashProvidersActionProvider, std::move(provider), &refetchRuleProvider);
}

QCoro::Task<void> ResourcesAction::updateIconSet(IconSet set) {
    return held(&ResourcesAction::updateIconSetHeld, std::move(set));
}

QCoro::Task<void> ResourcesAction::updateIconSetHeld(IconSet set) {
    return trackItem(iconSetsActionProvider, std::move(set), &syncStoredIconSet);
}

QCoro::Task<void> ResourcesAction::updateScript(Script script) {
    return held(&ResourcesAction::updateScriptHeld, std::move(script));
}

QCoro::Task<void> ResourcesAction::updateScriptHeld(Script script) {
    if (!mounted()) co_return;
    // The script action sets the script's own mark.
    co_await refreshScriptFile(ref().container().notifierPtr(scriptsActionProvider), std::move(script));
}

// The token from start goes back to stop together with the key, and the guard sees to this when
// the task throws too. The sweep leaves local marks alone, so it would not clear one forgotten
// here.
QCoro::Task<void> ResourcesAction::track(std::string key, std::function<QCoro::Task<void>()> task) {
    const std::int64_t token = ref().notifier(updatingKeysProvider).start(key, UpdatingScope::local);
    ScopeExit stopTracking([&] {
        if (mounted()) ref().notifier(updatingKeysProvider).stop(key, token);
    });
    co_await task();
}

QCoro::Task<void> ResourcesAction::tryUpdate(std::string label, std::function<QCoro::Task<void>()> task) {
    const Settled<void> updated = co_await settle<void>(std::move(task));
    if (updated.error)
        commonPrint().log("auto update " + label + ": " + compactError(updated.error), LogLevel::warning);
}

// ---- GeoResourceAction ----

std::monostate GeoResourceAction::build() {
    // A core that went away finishes none of its updates; the sweep removes their marks.
    ref().listen(coreStatusProvider, [this](const CoreStatus*, const CoreStatus& status) {
        // Only the tokens go. A finish event arriving later finds none and does nothing, and a
        // start event after a reconnect asks for a new token.
        if (status != CoreStatus::connected) geoTokens_.clear();
    });
    return {};
}

// A start event opens a mark and stores its token; the finish event closes that mark whether the
// update was skipped, failed or succeeded. The type is parsed before mounted() is tested, so an
// unknown one throws either way.
void GeoResourceAction::handleCoreUpdate(const std::string& type, bool updating, bool /*skipped*/,
                                         const std::optional<std::string>& /*error*/) {
    const GeoResource resource = geoResourceFromJson(lowerGeoType(type));
    if (!mounted()) return;
    const std::string key = "geo_resource_" + std::string(enumName(resource));
    UpdatingKeys& keys = ref().notifier(updatingKeysProvider);
    auto held = geoTokens_.find(resource);
    if (updating) {
        // A repeated start event keeps the first token, so one finish event is enough to close the
        // mark.
        if (held == geoTokens_.end()) geoTokens_.emplace(resource, keys.start(key, UpdatingScope::core));
        return;
    }
    if (held == geoTokens_.end()) return;
    const std::int64_t token = held->second;
    geoTokens_.erase(held);
    keys.stop(key, token);
}

// ---- UpdatingAction ----

std::monostate UpdatingAction::build() {
    // Firing at once covers marks set before this notifier was built.
    ref().listen(
        updatingKeysProvider,
        [this](const PublishedView<NameSet>*, const PublishedView<NameSet>& keys) { keysChanged(*keys); },
        /*fireImmediately=*/true);
    ref().onDispose([this] { cancelSweep(); });
    return {};
}

// Forgets the ages of keys that are gone, so a key marked again later starts from zero. The timer
// is armed only if none is pending; otherwise frequent mark changes would keep pushing the sweep
// back.
void UpdatingAction::keysChanged(const NameSet& keys) {
    std::erase_if(staleAges_, [&keys](const auto& entry) { return !keys.contains(entry.first); });
    if (keys.empty()) {
        cancelSweep();
        return;
    }
    if (!sweepTimer_) armSweep();
}

void UpdatingAction::armSweep() {
    std::weak_ptr<UpdatingAction> weak = weakFrom(this);
    sweepTimer_ =
        appClock().startTimer(std::chrono::duration_cast<std::chrono::milliseconds>(kSweepPeriod), [weak] {
            auto self = weak.lock();
            if (!self) return;
            // The timer has fired, so its id is dropped before the sweep: keysChanged takes a
            // stored id for a pending sweep and would not arm another.
            self->sweepTimer_.reset();
            if (self->mounted()) self->sweep();
        });
}

void UpdatingAction::cancelSweep() {
    cancelAppTimer(sweepTimer_);
}

// Ages count sweeps, not clock time. A core mark is given 30 s by the first sweep that sees it and
// reaches 180 s at the sixth, so one set just before a sweep goes after little more than 150 s.
void UpdatingAction::sweep() {
    UpdatingKeys& marks = ref().notifier(updatingKeysProvider);
    const PublishedView<NameSet> present = marks.state();
    std::vector<std::string> stale;
    for (const std::string& key : *present) {
        if (marks.scopeOf(key) != UpdatingScope::core) continue; // its own task ends a local mark
        std::chrono::seconds& age = staleAges_[key];
        age += kSweepPeriod;
        if (age >= kStaleAge) stale.push_back(key);
    }
    // Armed before stopKeys: if that empties the set, keysChanged cancels this timer. In the other
    // order a timer would stay armed with no marks left.
    if (!present->empty()) armSweep();
    if (stale.empty()) return;
    std::string names;
    for (const std::string& key : stale)
        names += (names.empty() ? "" : ", ") + key;
    commonPrint().log("discard stale updating state: " + names, LogLevel::warning);
    marks.stopKeys(stale);
}

ORBELLE_RESOURCES_ACTION_NOTIFIERS(ORBELLE_DEFINE_NOTIFIER_PROVIDER)

} // namespace orbelle
