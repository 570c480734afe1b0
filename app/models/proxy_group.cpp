/*
 * Moves a proxy group between its stored JSON, the ProxyGroup record and the core's Clash entry.
 * fromJson and toJson carry the record through its field list, with a missing id and an earlier
 * flag handled after reading. definition() builds the Clash entry key by key, leaving out
 * profileId, id, order and memberLayout, and asks effectiveUsePosition() for the provider
 * positions that fit the group's proxies.
 */
#include "app/models/proxy_group.h"

#include "app/common/snowflake.h"

namespace orbelle {

ProxyGroup ProxyGroup::fromJson(const Json& json) {
    if (!json.is_object()) rec::typeError(json, "Map");
    ProxyGroup group;
    readRecordFields(json, group);
    auto id = json.find("id");
    // Runs after the field reader, which leaves id at 0 for a missing or null key; without this
    // step such groups would share that id.
    if (id == json.end() || id->is_null()) group.id = snowflake().id();
    // Older stored options had one flag for both.
    auto all = json.find("include-all");
    // Only a literal true counts, and it wins over a false in either newer key; false or a value
    // of another type changes nothing.
    if (all != json.end() && all->is_boolean() && all->get<bool>()) {
        group.includeAllProxies = true;
        group.includeAllProviders = true;
    }
    return group;
}

Json ProxyGroup::toJson() const {
    Json out = Json::object();
    writeRecordFields(out, *this);
    return out;
}

// Follows the order of `use` and lists a repeated provider once. With three proxies, use [a, b, c]
// and positions a: -1, b: 3, c: 2, the result is a: 0, c: 2, since -1 is raised to 0 and 3 is past
// the last index.
std::optional<OrderedMap<std::int64_t>> ProxyGroup::effectiveUsePosition() const {
    const std::int64_t count = proxies ? static_cast<std::int64_t>(proxies->size()) : 0;
    if (!use || !usePosition) return std::nullopt;
    OrderedMap<std::int64_t> out;
    for (const auto& provider : *use) {
        bool seen = false;
        for (const auto& entry : out)
            seen = seen || entry.first == provider;
        if (seen) continue;
        for (const auto& [name, position] : *usePosition) {
            if (name != provider) continue;
            if (position < count) out.emplace_back(provider, position < 0 ? 0 : position);
            break;
        }
    }
    if (out.empty()) return std::nullopt;
    return out;
}

namespace {
// Unset and empty count alike, so definition() writes no key for either.
bool filled(const std::optional<std::string>& text) {
    return text && !text->empty();
}
template <class T> bool filled(const std::optional<std::vector<T>>& list) {
    return list && !list->empty();
}
} // namespace

Json ProxyGroup::definition() const {
    Json out = Json::object();
    out["name"] = name;
    out["type"] = std::string(groupTypeValue(type));
    if (filled(proxies)) out["proxies"] = *proxies;
    if (filled(use)) out["use"] = *use;
    if (auto positions = effectiveUsePosition()) out["use-position"] = orbelle::toJson(*positions);
    if (filled(url)) out["url"] = *url;
    // A number or flag that is set is written even when it is 0 or false; the two include flags
    // further down are written only when true.
    if (interval) out["interval"] = *interval;
    if (timeout) out["timeout"] = *timeout;
    if (maxFailedTimes) out["max-failed-times"] = *maxFailedTimes;
    if (filled(emptyFallback)) out["empty-fallback"] = *emptyFallback;
    if (lazy) out["lazy"] = *lazy;
    if (disableUDP) out["disable-udp"] = *disableUDP;
    if (filled(filter)) out["filter"] = *filter;
    if (filled(excludeFilter)) out["exclude-filter"] = *excludeFilter;
    if (filled(excludeType)) out["exclude-type"] = *excludeType;
    if (filled(expectedStatus)) out["expected-status"] = *expectedStatus;
    if (includeAllProxies.value_or(false)) out["include-all-proxies"] = true;
    if (includeAllProviders.value_or(false)) out["include-all-providers"] = true;
    if (hidden) out["hidden"] = *hidden;
    if (filled(icon)) out["icon"] = *icon;
    // Options that belong to another group type stay in the stored record but are kept out of the
    // entry.
    if (type == GroupType::URLTest && tolerance) out["tolerance"] = *tolerance;
    if (type == GroupType::Selector && filled(defaultSelected)) out["default-selected"] = *defaultSelected;
    if (type == GroupType::LoadBalance) {
        if (strategy) out["strategy"] = std::string(loadBalanceStrategyValue(*strategy));
        // An unset strategy also differs from roundRobin, so the hash key is then written without
        // a strategy beside it.
        if (strategy != LoadBalanceStrategy::roundRobin && filled(hashKey)) out["hash-key"] = *hashKey;
    }
    return out;
}

} // namespace orbelle

namespace orbelle {
ORBELLE_RECORD_CODEC(ProxyGroup)
ORBELLE_RECORD_CODEC(Proxy)
ORBELLE_RECORD_CODEC(CustomProxy)
ORBELLE_RECORD_CODEC(ProxyDialer)
} // namespace orbelle
