/*
 * Keeps the source and compiled files of rule set providers in step with their stored rows, and
 * gets the core to take up changes. Saving looks up the stored row, has the core fetch and
 * compile, looks the row up again, merges and stores, then starts detached follow-up work:
 * clearing old files, and either reloading one rule set or applying the profile again. That last
 * step depends on a reference test, which is run just for a current profile of the custom type.
 * Several entry methods only pass their work to a coroutine whose name ends in Held.
 */
#include "app/providers/actions/clash_providers_action.h"

#include "app/common/async_utils.h"
#include "app/common/errors.h"
#include "app/common/file_ops.h"
#include "app/common/print.h"
#include "app/common/settled_task.h"
#include "app/core/core_protocol.h"
#include "app/database/daos.h"
#include "app/database/database.h"
#include "app/database/row_records.h"
#include "app/models/profile.h"
#include "app/models/rule_references.h"
#include "app/providers/actions/connection_control.h"
#include "app/providers/core_handler_provider.h"
#include "app/providers/database.h"
#include "app/providers/state/profile_state.h"

#include <algorithm>
#include <filesystem>

namespace orbelle {

namespace {

bool namesAnyOf(const std::vector<std::string>& candidates, const std::set<std::string>& names) {
    return std::any_of(candidates.begin(), candidates.end(),
                       [&names](const std::string& name) { return names.contains(name); });
}

// A cache clear nobody awaits: its failure is one warning line.
TaskGuard clearCacheGuard() {
    return TaskGuard::process().reportingTo([](const std::exception_ptr& failure) {
        commonPrint().log("clear rule set cache: " + compactError(failure), LogLevel::warning);
    });
}

} // namespace

// Returns a copy carrying the behavior and format the core reported. Nothing is stored here; the
// callers compare and save the result.
QCoro::Task<ClashProvider> ClashProvidersAction::compile(ClashProvider provider, bool fetch) {
    const std::filesystem::path source = co_await provider.path();
    createPrivateDirectories(source.parent_path());
    CoreController* core = ref().read(coreHandlerProvider);
    std::string name = provider.fileName();
    // The core receives an empty url when no fetch is wanted.
    std::string url = fetch ? provider.url : std::string();
    const std::pair<RuleProviderBehavior, RuleProviderFormat> learned =
        co_await core->handler().compileRuleSet(std::move(name), std::move(url));
    ClashProvider result = provider;
    result.behavior = learned.first;
    result.format = learned.second;
    // Removes what an earlier compile may have left, so no compiled file stays beside a provider
    // that no longer counts as compiled.
    if (!result.isCompiled()) {
        std::filesystem::path compiled = co_await result.compiledPath();
        co_await safeDelete(std::move(compiled));
    }
    co_return result;
}

QCoro::Task<ClashProvider> ClashProvidersAction::prepare(ClashProvider provider) {
    return held(&ClashProvidersAction::prepareHeld, std::move(provider));
}

// A failure to compile or to save is logged and the provider comes back as it was given, so the
// caller does not see the error.
QCoro::Task<ClashProvider> ClashProvidersAction::prepareHeld(ClashProvider provider) {
    // The closure is a named local because the coroutine reads its captures through it, and both
    // it and `provider` have to live until the task has finished.
    auto prepareOnce = [this, &provider]() -> QCoro::Task<ClashProvider> {
        std::optional<ClashProvider> prepared;
        std::error_code ignored;
        const std::string corePath = co_await provider.corePath();
        const std::string source = co_await provider.path();
        if (std::filesystem::exists(corePath, ignored)) {
            prepared = provider;
        } else {
            // A source file already on disk is compiled again without a download. The error_code
            // overload of exists answers false on an error instead of throwing, so an unreadable
            // path counts as absent.
            const bool fetch = provider.isRemote() && !std::filesystem::exists(source, ignored);
            ClashProvider compiled = co_await compile(provider, fetch);
            prepared = compiled;
            // The row is written only when the compile changed something in it.
            if (compiled != provider) {
                auto row = db::toCompanion(compiled);
                co_await db::database().put(std::move(row));
            }
        }
        co_return *prepared;
    };
    Settled<ClashProvider> prepared = co_await settled(prepareOnce());
    if (prepared.error) {
        commonPrint().log("prepare rule set " + provider.label + ": " + compactError(prepared.error),
                          LogLevel::warning);
        co_return provider;
    }
    co_return prepared.take();
}

// Searches the list the provider already holds, and queries the database only when that has no
// value yet. An id missing from a held list gives none without a query.
QCoro::Task<std::optional<ClashProvider>> ClashProvidersAction::stored(std::int64_t id) {
    const auto find = [id](const std::vector<ClashProvider>& list) -> std::optional<ClashProvider> {
        for (const ClashProvider& p : list)
            if (p.id == id) return p;
        return std::nullopt;
    };
    const AsyncValue<std::vector<ClashProvider>> held = ref().read(clashProvidersProvider);
    if (const std::vector<ClashProvider>* list = held.valueOrNull()) co_return find(*list);
    const db::Query<ClashProvider> query = db::database().clashProvidersDao().query();
    const std::vector<ClashProvider> rows = co_await query.get();
    co_return find(rows);
}

QCoro::Task<ClashProvider> ClashProvidersAction::putProvider(ClashProvider provider, ClashProvider previous) {
    return held(&ClashProvidersAction::putProviderHeld, std::move(provider), std::move(previous));
}

// Three earlier states matter here: `previous` is what the caller says the provider was, `before`
// is the row found at the start, and `latest` is the row found after the core has finished. A
// failing compile propagates before anything is stored.
QCoro::Task<ClashProvider> ClashProvidersAction::putProviderHeld(ClashProvider provider,
                                                                 ClashProvider previous) {
    const std::optional<ClashProvider> before = co_await stored(provider.id);
    ClashProvider fetched = provider;
    if (provider.isRemote()) fetched = co_await compile(provider, true);

    std::optional<ClashProvider> latest;
    if (before) {
        // The row may have changed or gone while the core was busy.
        latest = co_await stored(provider.id);
        // A row that was deleted or now names another file makes this result stale, so it is not
        // stored.
        if (!latest || latest->fileName() != before->fileName()) {
            // The fetched files are cleared unless the latest row uses the same file name. If the
            // row moved from a to b while a was being fetched, a's files go; if the fetch was for
            // b, they stay because the row needs them.
            if (!latest || fetched.fileName() != latest->fileName())
                detachFor(clearCacheGuard(), clearCache(fetched));
            co_return latest ? *latest : fetched;
        }
    }

    ClashProvider toStore = fetched;
    if (latest) {
        toStore.id = latest->id;
        toStore.order = latest->order;
        // The label is taken from the caller only if the caller changed it. With previous "A" and
        // latest "B", a provider still labelled "A" keeps "B", while one labelled "C" is stored as
        // "C".
        toStore.label = provider.label == previous.label ? latest->label : provider.label;
    }
    ref().notifier(clashProvidersProvider).put(toStore);

    // Cleared after the new row is put, and only when the file name changed, since otherwise the
    // stored row still uses these files.
    if (previous.fileName() != toStore.fileName()) detachFor(clearCacheGuard(), clearCache(previous));

    // An unchanged remote row may still have new file contents after the fetch, so reloading that
    // one rule set is enough. In the other cases both labels are tested, because a profile may
    // still refer to the old one after a rename.
    if (toStore.isRemote() && before && toStore == *before) {
        detachFor(taskGuard(), reloadIfReferenced(toStore));
    } else {
        std::set<std::string> labels;
        labels.insert(toStore.label);
        labels.insert(previous.label);
        applyIfReferenced(ProviderKind::rule, std::move(labels), toStore.isRemote());
    }
    co_return toStore;
}

// Returns without waiting for the test or the apply, so callers cannot learn the outcome.
void ClashProvidersAction::applyIfReferenced(ProviderKind kind, std::set<std::string> names, bool force) {
    detachFor(taskGuard(), applyIf(testFor(kind, std::move(names)), force));
}

// The test holds a weak pointer, so keeping it does not keep the action alive.
ClashProvidersAction::ReferenceTest ClashProvidersAction::testFor(ProviderKind kind,
                                                                  std::set<std::string> names) {
    std::weak_ptr<ClashProvidersAction> weak = weakFrom(this);
    return
        [weak, kind, names](std::int64_t profileId) { return referencedFor(weak, kind, names, profileId); };
}

// The arguments are taken by value because the task can outlive the lambda call that started it.
// `self` holds the action through the await; an action that is gone or unmounted answers false.
QCoro::Task<bool> ClashProvidersAction::referencedFor(std::weak_ptr<ClashProvidersAction> weak,
                                                      ProviderKind kind, std::set<std::string> names,
                                                      std::int64_t profileId) {
    auto self = weak.lock();
    if (!self || !self->mounted()) co_return false;
    const bool referenced = co_await self->isReferenced(kind, std::move(names), profileId);
    co_return referenced;
}

// Takes its own copy of the provider because callers detach it and return.
QCoro::Task<void> ClashProvidersAction::clearCache(ClashProvider provider) {
    std::filesystem::path source = co_await provider.path();
    co_await safeDelete(std::move(source));
    std::filesystem::path compiled = co_await provider.compiledPath();
    co_await safeDelete(std::move(compiled));
}

QCoro::Task<void> ClashProvidersAction::reloadIfReferenced(ClashProvider provider) {
    return held(&ClashProvidersAction::reloadIfReferencedHeld, std::move(provider));
}

QCoro::Task<void> ClashProvidersAction::reloadIfReferencedHeld(ClashProvider provider) {
    const std::string label = provider.label;
    std::set<std::string> names;
    names.insert(label);
    ReferenceTest test = testFor(ProviderKind::rule, std::move(names));
    const bool uses = co_await currentUses(std::move(test));
    if (!uses) co_return;
    auto reload = [this, label]() -> QCoro::Task<void> {
        CoreController* core = ref().read(coreHandlerProvider);
        std::string name = label;
        co_await core->handler().updateExternalProvider(std::move(name));
    };
    // The error is captured instead of thrown so that a failed reload can fall back to applying
    // the whole profile, with force set. A successful reload needs nothing more.
    const Settled<void> reloaded = co_await settled(reload());
    const std::exception_ptr failure = reloaded.error;
    if (!failure || !mounted()) co_return;
    commonPrint().log("reload " + label + " failed: " + compactError(failure), coreFailureLogLevel(failure));
    ref().read(connectionControlProvider)->applyProfileDebounce(true);
}

QCoro::Task<void> ClashProvidersAction::applyIf(ReferenceTest test, bool force) {
    return held(&ClashProvidersAction::applyIfHeld, std::move(test), force);
}

QCoro::Task<void> ClashProvidersAction::applyIfHeld(ReferenceTest test, bool force) {
    const bool uses = co_await currentUses(std::move(test));
    // The action may have been unmounted during the await, so this is checked before ref() is used
    // again.
    if (!uses || !mounted()) co_return;
    ref().read(connectionControlProvider)->applyProfileDebounce(force);
}

QCoro::Task<bool> ClashProvidersAction::currentUses(ReferenceTest test) {
    const std::optional<Profile> current = ref().read(currentProfileProvider);
    // Without a current profile, or with one of another type, the answer is false and the test is
    // not called.
    if (!current || current->type != ProfileType::custom) co_return false;
    const bool uses = co_await test(current->id);
    co_return uses;
}

// Proxy names are looked up in the profile's groups, and a group without a `use` list is passed
// over. Any other kind is looked up first in the profile's overrides, then in its stored rules,
// which are queried even when the profile itself is not found. The first match ends the search.
QCoro::Task<bool> ClashProvidersAction::isReferenced(ProviderKind kind, std::set<std::string> names,
                                                     std::int64_t profileId) {
    if (kind == ProviderKind::proxy) {
        const db::Query<ProxyGroup> query = db::database().proxyGroupsDao().query(profileId);
        const std::vector<ProxyGroup> groups = co_await query.get();
        for (const ProxyGroup& group : groups)
            if (group.use && namesAnyOf(*group.use, names)) co_return true;
        co_return false;
    }
    if (const std::optional<Profile> profile = ref().read(profileProvider(profileId)))
        if (namesAnyOf(ruleSets(profile->overrides), names)) co_return true;
    const db::Query<Rule> query = db::database().rulesDao().queryProfileRules(profileId);
    const std::vector<Rule> rules = co_await query.get();
    for (const Rule& rule : rules)
        if (namesAnyOf(ruleSets(rule), names)) co_return true;
    co_return false;
}

} // namespace orbelle

// The providers are defined here, not inline in the header: an inline definition made every file
// that includes the header compile the providers' elements again.
namespace orbelle {

const NotifierProvider<ClashProvidersAction> clashProvidersActionProvider{"clashProvidersActionProvider",
                                                                          Lifetime::keepAlive};

} // namespace orbelle
