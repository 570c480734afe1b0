// The shared enumerations of the core's configuration, the settings and the store, each with its table of
// names and wire values. Rule types, override keys and the application-side enumerations have their own
// headers beside this one.
#pragma once

#include "app/enum/enum_table.h"

#include <array>
#include <optional>
#include <string>
#include <string_view>

namespace orbelle {

ORBELLE_ENUM_CLASS(Mode, rule, global, direct)

ORBELLE_ENUM_CLASS(LogLevel, debug, info, warning, error, silent)

ORBELLE_ENUM_CLASS(TunStack, gvisor, system, mixed, mips)

enum class DnsMode { normal, fakeIp, redirHost, hosts };
ORBELLE_ENUM_WIRE(DnsMode, {DnsMode::normal, "normal"}, {DnsMode::fakeIp, "fakeIp", "fake-ip"},
                  {DnsMode::redirHost, "redirHost", "redir-host"}, {DnsMode::hosts, "hosts"})

ORBELLE_ENUM_CLASS(DnsCacheAlgorithm, lru, arc)

ORBELLE_ENUM_CLASS(FakeIpFilterMode, blacklist, whitelist, rule)

ORBELLE_ENUM_CLASS(FindProcessMode, always, off)

ORBELLE_ENUM_CLASS(InterfaceNameMode, clear, follow, custom)

ORBELLE_ENUM_CLASS(GeodataLoader, standard, memconservative)

enum class IpVersion { dual, ipv4, ipv6, ipv4Prefer, ipv6Prefer };
ORBELLE_ENUM_WIRE(IpVersion, {IpVersion::dual, "dual"}, {IpVersion::ipv4, "ipv4"}, {IpVersion::ipv6, "ipv6"},
                  {IpVersion::ipv4Prefer, "ipv4Prefer", "ipv4-prefer"},
                  {IpVersion::ipv6Prefer, "ipv6Prefer", "ipv6-prefer"})

enum class LoadBalanceStrategy { consistentHashing, roundRobin, stickySessions };
ORBELLE_ENUM_WIRE(LoadBalanceStrategy,
                  {LoadBalanceStrategy::consistentHashing, "consistentHashing", "consistent-hashing"},
                  {LoadBalanceStrategy::roundRobin, "roundRobin", "round-robin"},
                  {LoadBalanceStrategy::stickySessions, "stickySessions", "sticky-sessions"})

enum class GroupType { Selector, URLTest, Fallback, LoadBalance, Relay };
ORBELLE_ENUM_WIRE(GroupType, {GroupType::Selector, "Selector", "select"},
                  {GroupType::URLTest, "URLTest", "url-test"}, {GroupType::Fallback, "Fallback", "fallback"},
                  {GroupType::LoadBalance, "LoadBalance", "load-balance"},
                  {GroupType::Relay, "Relay", "relay"})

// The wire value is the core's external-controller address; closed is the empty text.
enum class ExternalControllerStatus { close, open };
ORBELLE_ENUM_WIRE(ExternalControllerStatus, {ExternalControllerStatus::close, "close", ""},
                  {ExternalControllerStatus::open, "open", "127.0.0.1:9090"})

ORBELLE_ENUM_CLASS(RuleProviderBehavior, domain, ipcidr, classical)

ORBELLE_ENUM_CLASS(RuleProviderFormat, yaml, text, mrs)

ORBELLE_ENUM_CLASS(ProviderKind, proxy, rule)

ORBELLE_ENUM_CLASS(ProfileType, file, url, custom)

ORBELLE_ENUM_CLASS(ExtendType, standard, script)

ORBELLE_ENUM_CLASS(GeoResource, MMDB, ASN, GEOIP, GEOSITE)

ORBELLE_ENUM_CLASS(MitmList, hostname, urlRewrite, headerRewrite, bodyRewrite, mapLocal, script)

ORBELLE_ENUM_CLASS(CoreStatus, connecting, connected, disconnected)

ORBELLE_ENUM_CLASS(CoreEventType, log, delay, request, requestTraffic, dns, loaded, crash, geoUpdate,
                   routeChanged, dialerLoop)

ORBELLE_ENUM_CLASS(DnsQueryInitiator, app, rule, direct, proxy, other)

// ---- constant fields and derived operations -------------------------------------------------------

// The Clash texts equal the wire values.
constexpr std::string_view groupTypeValue(GroupType type) {
    return enumWire(type);
}
constexpr std::string_view ipVersionValue(IpVersion version) {
    return enumWire(version);
}
constexpr std::string_view loadBalanceStrategyValue(LoadBalanceStrategy strategy) {
    return enumWire(strategy);
}
constexpr std::string_view externalControllerStatusValue(ExternalControllerStatus status) {
    return enumWire(status);
}

// The core picks the current member of these groups, not the user.
constexpr bool isComputedSelected(GroupType type) {
    return type == GroupType::URLTest || type == GroupType::Fallback;
}

// Reads both the configuration form ("url-test") and the form the core reports ("URLTest"), ignoring
// case. An unknown text throws std::invalid_argument with an empty message.
GroupType parseGroupType(std::string_view text);

// The value whose name is exactly `text`.
constexpr std::optional<GroupType> getGroupType(std::string_view text) {
    return enumFromName<GroupType>(text);
}

constexpr auto groupTypeValueList() {
    return enumNames<GroupType>();
}

// "mmdb", "asn", "geoip"/"geo-ip", "geosite"/"geo-site", exactly. Anything else throws
// std::invalid_argument "Invalid argument (value): Invalid geo resource: <text>".
GeoResource geoResourceFromJson(std::string_view text);

// Tracks a running download of that database.
std::string updatingKey(GeoResource resource);

// The key of the section inside a MITM module.
constexpr std::string_view mitmListValue(MitmList list) {
    constexpr std::array<std::string_view, 6> keys = {"hostname",     "url-rewrite", "header-rewrite",
                                                      "body-rewrite", "map-local",   "script"};
    return keys[static_cast<std::size_t>(list)];
}

} // namespace orbelle
