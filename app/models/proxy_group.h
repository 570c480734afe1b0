// The outbound side of a profile: the user's proxy groups, the core's proxy entries, hand-made
// proxies, their dialer links and the dialer-loop issue.
#pragma once

#include "app/enum/enum.h"
#include "app/enum/proxy_field.h"
#include "app/models/key_set.h"
#include "app/models/record.h"

#include <cstdint>
#include <optional>
#include <string>
#include <variant>
#include <vector>

namespace orbelle {

// One proxy group of a custom profile, as stored; `definition` is its Clash "proxy-groups" entry.
struct ProxyGroup {
    std::optional<std::int64_t> profileId;
    std::int64_t id = 0;
    std::string name;
    GroupType type = GroupType::Selector;
    std::optional<std::vector<std::string>> proxies;
    std::optional<std::vector<std::string>> use;
    std::optional<OrderedMap<std::int64_t>> usePosition;
    std::optional<std::int64_t> interval;
    std::optional<bool> lazy;
    std::optional<bool> disableUDP;
    std::optional<std::string> url;
    std::optional<std::int64_t> timeout;
    std::optional<std::int64_t> maxFailedTimes;
    std::optional<std::string> filter;
    std::optional<std::string> excludeFilter;
    std::optional<std::string> excludeType;
    std::optional<std::string> expectedStatus;
    std::optional<std::int64_t> tolerance;
    std::optional<LoadBalanceStrategy> strategy;
    std::optional<std::string> hashKey;
    std::optional<std::string> defaultSelected;
    std::optional<std::string> emptyFallback;
    std::optional<bool> includeAllProxies;
    std::optional<bool> includeAllProviders;
    std::optional<bool> hidden;
    std::optional<std::string> icon;
    std::optional<std::string> order;
    std::optional<std::vector<std::string>> memberLayout;

    bool operator==(const ProxyGroup&) const = default;

    // A group without "id" gets a fresh snowflake id; "include-all": true sets both include flags.
    static ProxyGroup fromJson(const Json& json);
    Json toJson() const;
    Json definition() const;
    // Positions of the providers in `use` among `proxies`; out-of-range ones are dropped.
    std::optional<OrderedMap<std::int64_t>> effectiveUsePosition() const;
};
ORBELLE_RECORD(ProxyGroup, ORBELLE_FIELD(profileId), ORBELLE_FIELD(id), ORBELLE_FIELD(name).required(),
               ORBELLE_FIELD(type).required(), ORBELLE_FIELD(proxies), ORBELLE_FIELD(use),
               ORBELLE_FIELD(usePosition).key("use-position"), ORBELLE_FIELD(interval), ORBELLE_FIELD(lazy),
               ORBELLE_FIELD(disableUDP).key("disable-udp"), ORBELLE_FIELD(url), ORBELLE_FIELD(timeout),
               ORBELLE_FIELD(maxFailedTimes).key("max-failed-times"), ORBELLE_FIELD(filter),
               ORBELLE_FIELD(excludeFilter).key("exclude-filter"),
               ORBELLE_FIELD(excludeType).key("exclude-type"),
               ORBELLE_FIELD(expectedStatus).key("expected-status"), ORBELLE_FIELD(tolerance),
               ORBELLE_FIELD(strategy), ORBELLE_FIELD(hashKey).key("hash-key"),
               ORBELLE_FIELD(defaultSelected).key("default-selected"),
               ORBELLE_FIELD(emptyFallback).key("empty-fallback"),
               ORBELLE_FIELD(includeAllProxies).key("include-all-proxies"),
               ORBELLE_FIELD(includeAllProviders).key("include-all-providers"), ORBELLE_FIELD(hidden),
               ORBELLE_FIELD(icon), ORBELLE_FIELD(order), ORBELLE_FIELD(memberLayout))

template <> struct JsonCodec<ProxyGroup> {
    static void write(Json& out, const ProxyGroup& v) { out = v.toJson(); }
    static void read(const Json& in, ProxyGroup& v) { v = ProxyGroup::fromJson(in); }
    static void text(std::string& out, const ProxyGroup& v) { orbelleRecordText(out, v); }
};

// One proxy or group entry as the core reports it (a member of a core group).
struct Proxy {
    std::string name;
    std::string type;
    std::optional<std::string> now;
    std::optional<std::string> providerName;

    bool operator==(const Proxy&) const = default;
    // What a proxy search matches: the name, then the type.
    std::vector<std::string> searchFields() const { return {name, type}; }
};
ORBELLE_RECORD(Proxy, ORBELLE_FIELD(name).required(), ORBELLE_FIELD(type).required(), ORBELLE_FIELD(now),
               ORBELLE_FIELD(providerName).key("provider-name"))

// A proxy the user defines by hand; its Clash entry is kept as edited.
struct CustomProxy {
    std::int64_t id = 0;
    Json definition = Json::object();
    std::optional<std::string> order;
    KeySet<ProxyField> emptyOptions; // editor fields marked empty

    bool operator==(const CustomProxy&) const = default;
};
// The entry carries passwords and keys, so the text form masks it.
ORBELLE_RECORD(CustomProxy, ORBELLE_FIELD(id), ORBELLE_FIELD(definition).secret(), ORBELLE_FIELD(order),
               ORBELLE_FIELD(emptyOptions))

// Written only: custom proxies are read from their table.
template <> struct JsonCodec<CustomProxy> {
    static void write(Json& out, const CustomProxy& v) { orbelleRecordWrite(out, v); }
    static void text(std::string& out, const CustomProxy& v) { orbelleRecordText(out, v); }
};

// Inside one profile, the custom proxy dials through `target` (its "dialer-proxy").
struct ProxyDialer {
    std::int64_t profileId = 0;
    std::int64_t proxyId = 0;
    std::string target;

    bool operator==(const ProxyDialer&) const = default;
};
ORBELLE_RECORD(ProxyDialer, ORBELLE_FIELD(profileId), ORBELLE_FIELD(proxyId), ORBELLE_FIELD(target))

// A cycle of dialer links: `proxy` lies on it and points at `target`.
struct DialerLoopIssue {
    std::string proxy;
    std::string target;

    bool operator==(const DialerLoopIssue&) const = default;
};

// A problem found in a custom profile; a closed family.
using CustomIssue = std::variant<DialerLoopIssue>;

template <> struct JsonCodec<DialerLoopIssue> {
    static void text(std::string& out, const DialerLoopIssue& v) {
        out += "CustomIssue.dialerLoop(proxy: " + v.proxy + ", target: " + v.target + ")";
    }
};
template <> struct JsonCodec<CustomIssue> {
    static void text(std::string& out, const CustomIssue& v) {
        std::visit([&out](const auto& issue) { JsonCodec<std::decay_t<decltype(issue)>>::text(out, issue); },
                   v);
    }
};

} // namespace orbelle
