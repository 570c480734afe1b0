// Keeps the user's rule providers usable by the core: the core fetches and compiles a provider's
// rule set, what it learned (behaviour, format) is stored, stale cached files are cleared, and the
// running configuration is reloaded or re-applied when the current profile uses a changed provider.
//
//   ClashProvider ready = co_await container.notifier(clashProvidersActionProvider).prepare(provider);
#pragma once

#include "app/models/content_records.h"
#include "app/providers/provider.h"

#include <qcoro/qcorotask.h>

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <set>
#include <string>

namespace orbelle {

class ClashProvidersAction final : public ActionNotifier {
public:
    // Makes sure the file the core reads exists before a setup. Never fails: a provider that could
    // not be compiled is handed back unchanged (the core then reports the missing file).
    QCoro::Task<ClashProvider> prepare(ClashProvider provider);
    // Re-fetches a remote provider, stores it and brings the running configuration up to date. A
    // failed compilation reaches the caller; the clean-up and re-apply it starts do not.
    QCoro::Task<ClashProvider> putProvider(ClashProvider provider, ClashProvider previous);
    // A debounced re-apply when the current profile refers to any of the names.
    void applyIfReferenced(ProviderKind kind, std::set<std::string> names, bool force);

private:
    using ReferenceTest = std::function<QCoro::Task<bool>(std::int64_t profileId)>;

    ReferenceTest testFor(ProviderKind kind, std::set<std::string> names);
    static QCoro::Task<bool> referencedFor(std::weak_ptr<ClashProvidersAction> weak, ProviderKind kind,
                                           std::set<std::string> names, std::int64_t profileId);
    QCoro::Task<ClashProvider> compile(ClashProvider provider, bool fetch);
    QCoro::Task<std::optional<ClashProvider>> stored(std::int64_t id);
    static QCoro::Task<void> clearCache(ClashProvider provider);
    QCoro::Task<void> reloadIfReferenced(ClashProvider provider);
    QCoro::Task<void> applyIf(ReferenceTest test, bool force);
    QCoro::Task<bool> currentUses(ReferenceTest test);
    QCoro::Task<bool> isReferenced(ProviderKind kind, std::set<std::string> names, std::int64_t profileId);

    // The bodies of operations that run held (see Notifier::held).
    QCoro::Task<ClashProvider> prepareHeld(ClashProvider provider);
    QCoro::Task<ClashProvider> putProviderHeld(ClashProvider provider, ClashProvider previous);
    QCoro::Task<void> reloadIfReferencedHeld(ClashProvider provider);
    QCoro::Task<void> applyIfHeld(ReferenceTest test, bool force);
};

extern const NotifierProvider<ClashProvidersAction> clashProvidersActionProvider;

} // namespace orbelle
