/*
 * Connects the current locale with a catalogue. initializeMessages() enters a catalogue under its
 * names, currentCatalog() searches those names for the current locale and caches the answer, and
 * lookupMessage() formats from it. Entered names and cache share one static Composite, which is
 * created by the first recognized locale name and used without a lock, so calls must not overlap
 * between threads.
 */
#include "app/l10n/message_registry.h"

#include "app/l10n/locale_names.h"

#include <algorithm>
#include <map>
#include <memory>

namespace orbelle::l10n {
namespace {

// The catalogue pointers are not owned; they belong to the slots in catalogFor(). cachedCatalog
// may be null while cached is true, because a failed search is cached too.
struct Composite {
    std::map<std::string, const MessageLookup*, std::less<>> available;
    bool cached = false;
    std::string cachedName;
    const MessageLookup* cachedCatalog = nullptr;
};

std::unique_ptr<Composite>& compositeSlot() {
    static std::unique_ptr<Composite> slot;
    return slot;
}

bool inRegistry(std::string_view name) {
    const auto names = catalogNames();
    return std::find(names.begin(), names.end(), name) != names.end();
}

} // namespace

bool initializeMessages(std::string_view localeName) {
    const auto verified = verifiedLocale(localeName, inRegistry);
    if (!verified) return false;
    auto& composite = compositeSlot();
    if (!composite) composite = std::make_unique<Composite>();
    if (composite->available.contains(*verified)) return true;
    const std::string canonical = canonicalizedLocale(*verified);
    const auto found = verifiedLocale(canonical, [](std::string_view n) { return catalogFor(n) != nullptr; });
    if (!found) return true; // a known name whose catalogue is not built in: English texts
    const MessageLookup* catalog = catalogFor(*found);
    // Entered under both names so that either finds it; when they are equal, the second emplace
    // changes nothing.
    composite->available.emplace(*verified, catalog);
    composite->available.emplace(canonical, catalog);
    // A lookup made before this catalogue existed may have cached "no catalogue".
    composite->cached = false;
    return true;
}

const MessageLookup* currentCatalog() {
    auto& composite = compositeSlot();
    if (!composite) return nullptr;
    const std::string& name = currentLocaleRef();
    // Comparing the name on each call means setCurrentLocale() need not tell the registry about a
    // change.
    if (composite->cached && composite->cachedName == name) return composite->cachedCatalog;
    const auto& available = composite->available;
    // When no entered name fits, the name itself is searched for, and a miss there gives nullptr.
    const std::string verified = verifiedLocale(name, [&](std::string_view n) {
                                     return available.find(n) != available.end();
                                 }).value_or(name);
    const auto it = available.find(verified);
    composite->cached = true;
    composite->cachedName = name;
    composite->cachedCatalog = it == available.end() ? nullptr : it->second;
    return composite->cachedCatalog;
}

std::optional<std::string> lookupMessage(std::string_view key, std::span<const MessageArg> args) {
    const MessageLookup* catalog = currentCatalog();
    if (!catalog) return std::nullopt;
    return catalog->format(key, args);
}

std::vector<std::string> availableCatalogNames() {
    std::vector<std::string> names;
    if (const auto& composite = compositeSlot()) {
        for (const auto& [name, catalog] : composite->available)
            names.push_back(name);
    }
    return names;
}

} // namespace orbelle::l10n

namespace orbelle::l10n {
void resetMessageRegistryForTesting() {
    // Only the registration is dropped: catalogues already read stay in catalogFor()'s slots and
    // are not read again.
    compositeSlot().reset();
    resetCurrentLocale();
}
} // namespace orbelle::l10n
