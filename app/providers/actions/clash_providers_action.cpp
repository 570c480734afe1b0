#include "providers/actions/clash_providers_action.h"

#include "common/async_utils.h"
#include "common/errors.h"
#include "common/file_ops.h"
#include "common/print.h"
#include "core/core_protocol.h"
#include "database/daos.h"
#include "database/database.h"
#include "database/row_records.h"
#include "models/profile.h"
#include "models/rule_references.h"
#include "providers/actions/setup_action.h"
#include "providers/core_handler_provider.h"
#include "providers/database.h"
#include "providers/state/profile_state.h"

#include <algorithm>
#include <filesystem>

namespace orbelle {

namespace {

bool namesAnyOf(const std::vector<std::string>& candidates, const std::set<std::string>& names) {
    return std::any_of(candidates.begin(), candidates.end(),
                       [&names](const std::string& name) { return names.contains(name); });
}

QCoro::Task<void> logDetachedClearCache(QCoro::Task<void> task) {
    std::exception_ptr failure;
    try {
        co_await std::move(task);
    } catch (...) {
        failure = std::current_exception();
    }
    if (failure) commonPrint().log("clear rule set cache: " + compactError(failure), LogLevel::warning);
}

} // namespace

QCoro::Task<ClashProvider> ClashProvidersAction::compile(ClashProvider provider, bool fetch) {
    auto keep = weakFrom(this).lock();
    const std::filesystem::path source = co_await provider.path();
    createPrivateDirectories(source.parent_path());
    CoreController* core = ref().read(coreHandlerProvider);
    const auto [behavior, format] =
        co_await core->handler().compileRuleSet(provider.fileName(), fetch ? provider.url : std::string());
    ClashProvider result = provider;
    result.behavior = behavior;
    result.format = format;
    if (!result.isCompiled()) co_await safeDelete(co_await result.compiledPath());
    co_return result;
}

QCoro::Task<ClashProvider> ClashProvidersAction::prepare(ClashProvider provider) {
    auto keep = weakFrom(this).lock();
    std::optional<ClashProvider> prepared;
    std::exception_ptr failure;
    try {
        std::error_code ignored;
        if (std::filesystem::exists(co_await provider.corePath(), ignored)) co_return provider;
        const bool fetch = provider.isRemote() && !std::filesystem::exists(co_await provider.path(), ignored);
        prepared = co_await compile(provider, fetch);
        if (*prepared != provider) co_await db::database().put(db::toCompanion(*prepared));
    } catch (...) {
        failure = std::current_exception();
    }
    if (failure) {
        commonPrint().log("prepare rule set " + provider.label + ": " + compactError(failure),
                          LogLevel::warning);
        co_return provider;
    }
    co_return *prepared;
}

QCoro::Task<std::optional<ClashProvider>> ClashProvidersAction::stored(std::int64_t id) {
    auto keep = weakFrom(this).lock();
    const auto find = [id](const std::vector<ClashProvider>& list) -> std::optional<ClashProvider> {
        for (const ClashProvider& p : list)
            if (p.id == id) return p;
        return std::nullopt;
    };
    const AsyncValue<std::vector<ClashProvider>> held = ref().read(clashProvidersProvider);
    if (const std::vector<ClashProvider>* list = held.valueOrNull()) co_return find(*list);
    co_return find(co_await db::database().clashProvidersDao().query().get());
}

QCoro::Task<ClashProvider> ClashProvidersAction::putProvider(ClashProvider provider, ClashProvider previous) {
    auto keep = weakFrom(this).lock();
    const std::optional<ClashProvider> before = co_await stored(provider.id);
    const ClashProvider fetched = provider.isRemote() ? co_await compile(provider, true) : provider;

    std::optional<ClashProvider> latest;
    if (before) {
        // The row may have changed or gone while the core was busy.
        latest = co_await stored(provider.id);
        if (!latest || latest->fileName() != before->fileName()) {
            if (!latest || fetched.fileName() != latest->fileName())
                detach(logDetachedClearCache(clearCache(fetched)));
            co_return latest ? *latest : fetched;
        }
    }

    ClashProvider toStore = fetched;
    if (latest) {
        toStore.id = latest->id;
        toStore.order = latest->order;
        toStore.label = provider.label == previous.label ? latest->label : provider.label;
    }
    ref().notifier(clashProvidersProvider).put(toStore);

    if (previous.fileName() != toStore.fileName()) detach(logDetachedClearCache(clearCache(previous)));

    if (toStore.isRemote() && before && toStore == *before) {
        detach(reloadIfReferenced(toStore));
    } else {
        std::set<std::string> labels;
        labels.insert(toStore.label);
        labels.insert(previous.label);
        applyIfReferenced(ProviderKind::rule, std::move(labels), toStore.isRemote());
    }
    co_return toStore;
}

void ClashProvidersAction::applyIfReferenced(ProviderKind kind, std::set<std::string> names, bool force) {
    std::weak_ptr<ClashProvidersAction> weak = weakFrom(this);
    auto test = [weak, kind, names](std::int64_t profileId) -> QCoro::Task<bool> {
        auto self = weak.lock();
        if (!self || !self->mounted()) co_return false;
        co_return co_await self->isReferenced(kind, names, profileId);
    };
    detach(applyIf(std::move(test), force));
}

QCoro::Task<void> ClashProvidersAction::clearCache(ClashProvider provider) {
    co_await safeDelete(co_await provider.path());
    co_await safeDelete(co_await provider.compiledPath());
}

QCoro::Task<void> ClashProvidersAction::reloadIfReferenced(ClashProvider provider) {
    auto keep = weakFrom(this).lock();
    std::weak_ptr<ClashProvidersAction> weak = weakFrom(this);
    const std::string label = provider.label;
    auto test = [weak, label](std::int64_t profileId) -> QCoro::Task<bool> {
        auto self = weak.lock();
        if (!self || !self->mounted()) co_return false;
        std::set<std::string> names;
        names.insert(label);
        co_return co_await self->isReferenced(ProviderKind::rule, std::move(names), profileId);
    };
    if (!co_await currentUses(std::move(test))) co_return;
    std::exception_ptr failure;
    try {
        co_await ref().read(coreHandlerProvider)->handler().updateExternalProvider(label);
    } catch (...) {
        failure = std::current_exception();
    }
    if (!failure || !mounted()) co_return;
    commonPrint().log("reload " + label + " failed: " + compactError(failure), coreFailureLogLevel(failure));
    ref().notifier(setupActionProvider).applyProfileDebounce(true);
}

QCoro::Task<void> ClashProvidersAction::applyIf(std::function<QCoro::Task<bool>(std::int64_t)> test,
                                                bool force) {
    auto keep = weakFrom(this).lock();
    if (!co_await currentUses(std::move(test)) || !mounted()) co_return;
    ref().notifier(setupActionProvider).applyProfileDebounce(force);
}

QCoro::Task<bool> ClashProvidersAction::currentUses(std::function<QCoro::Task<bool>(std::int64_t)> test) {
    auto keep = weakFrom(this).lock();
    const std::optional<Profile> current = ref().read(currentProfileProvider);
    if (!current || current->type != ProfileType::custom) co_return false;
    co_return co_await test(current->id);
}

QCoro::Task<bool> ClashProvidersAction::isReferenced(ProviderKind kind, std::set<std::string> names,
                                                     std::int64_t profileId) {
    auto keep = weakFrom(this).lock();
    if (kind == ProviderKind::proxy) {
        for (const ProxyGroup& group : co_await db::database().proxyGroupsDao().query(profileId).get())
            if (group.use && namesAnyOf(*group.use, names)) co_return true;
        co_return false;
    }
    if (const std::optional<Profile> profile = ref().read(profileProvider(profileId)))
        if (namesAnyOf(ruleSets(profile->overrides), names)) co_return true;
    for (const Rule& rule : co_await db::database().rulesDao().queryProfileRules(profileId).get())
        if (namesAnyOf(ruleSets(rule), names)) co_return true;
    co_return false;
}

} // namespace orbelle
