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

enum class Mode { rule, global, direct };
ORBELLE_ENUM(Mode, {Mode::rule, "rule"}, {Mode::global, "global"}, {Mode::direct, "direct"})

enum class LogLevel { debug, info, warning, error, silent };
ORBELLE_ENUM(LogLevel, {LogLevel::debug, "debug"}, {LogLevel::info, "info"}, {LogLevel::warning, "warning"},
             {LogLevel::error, "error"}, {LogLevel::silent, "silent"})

enum class TunStack { gvisor, system, mixed, mips };
ORBELLE_ENUM(TunStack, {TunStack::gvisor, "gvisor"}, {TunStack::system, "system"}, {TunStack::mixed, "mixed"},
             {TunStack::mips, "mips"})

enum class DnsMode { normal, fakeIp, redirHost, hosts };
ORBELLE_ENUM_WIRE(DnsMode, {DnsMode::normal, "normal"}, {DnsMode::fakeIp, "fakeIp", "fake-ip"},
                  {DnsMode::redirHost, "redirHost", "redir-host"}, {DnsMode::hosts, "hosts"})

enum class DnsCacheAlgorithm { lru, arc };
ORBELLE_ENUM(DnsCacheAlgorithm, {DnsCacheAlgorithm::lru, "lru"}, {DnsCacheAlgorithm::arc, "arc"})

enum class FakeIpFilterMode { blacklist, whitelist, rule };
ORBELLE_ENUM(FakeIpFilterMode, {FakeIpFilterMode::blacklist, "blacklist"},
             {FakeIpFilterMode::whitelist, "whitelist"}, {FakeIpFilterMode::rule, "rule"})

enum class FindProcessMode { always, off };
ORBELLE_ENUM(FindProcessMode, {FindProcessMode::always, "always"}, {FindProcessMode::off, "off"})

enum class InterfaceNameMode { clear, follow, custom };
ORBELLE_ENUM(InterfaceNameMode, {InterfaceNameMode::clear, "clear"}, {InterfaceNameMode::follow, "follow"},
             {InterfaceNameMode::custom, "custom"})

enum class GeodataLoader { standard, memconservative };
ORBELLE_ENUM(GeodataLoader, {GeodataLoader::standard, "standard"},
             {GeodataLoader::memconservative, "memconservative"})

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

enum class RuleProviderBehavior { domain, ipcidr, classical };
ORBELLE_ENUM(RuleProviderBehavior, {RuleProviderBehavior::domain, "domain"},
             {RuleProviderBehavior::ipcidr, "ipcidr"}, {RuleProviderBehavior::classical, "classical"})

enum class RuleProviderFormat { yaml, text, mrs };
ORBELLE_ENUM(RuleProviderFormat, {RuleProviderFormat::yaml, "yaml"}, {RuleProviderFormat::text, "text"},
             {RuleProviderFormat::mrs, "mrs"})

enum class ProviderKind { proxy, rule };
ORBELLE_ENUM(ProviderKind, {ProviderKind::proxy, "proxy"}, {ProviderKind::rule, "rule"})

enum class ProfileType { file, url, custom };
ORBELLE_ENUM(ProfileType, {ProfileType::file, "file"}, {ProfileType::url, "url"},
             {ProfileType::custom, "custom"})

enum class ExtendType { standard, script };
ORBELLE_ENUM(ExtendType, {ExtendType::standard, "standard"}, {ExtendType::script, "script"})

enum class GeoResource { MMDB, ASN, GEOIP, GEOSITE };
ORBELLE_ENUM(GeoResource, {GeoResource::MMDB, "MMDB"}, {GeoResource::ASN, "ASN"},
             {GeoResource::GEOIP, "GEOIP"}, {GeoResource::GEOSITE, "GEOSITE"})

enum class MitmList { hostname, urlRewrite, headerRewrite, bodyRewrite, mapLocal, script };
ORBELLE_ENUM(MitmList, {MitmList::hostname, "hostname"}, {MitmList::urlRewrite, "urlRewrite"},
             {MitmList::headerRewrite, "headerRewrite"}, {MitmList::bodyRewrite, "bodyRewrite"},
             {MitmList::mapLocal, "mapLocal"}, {MitmList::script, "script"})

enum class CoreStatus { connecting, connected, disconnected };
ORBELLE_ENUM(CoreStatus, {CoreStatus::connecting, "connecting"}, {CoreStatus::connected, "connected"},
             {CoreStatus::disconnected, "disconnected"})

enum class CoreEventType {
    log,
    delay,
    request,
    requestTraffic,
    dns,
    loaded,
    crash,
    geoUpdate,
    routeChanged,
    dialerLoop
};
ORBELLE_ENUM(CoreEventType, {CoreEventType::log, "log"}, {CoreEventType::delay, "delay"},
             {CoreEventType::request, "request"}, {CoreEventType::requestTraffic, "requestTraffic"},
             {CoreEventType::dns, "dns"}, {CoreEventType::loaded, "loaded"}, {CoreEventType::crash, "crash"},
             {CoreEventType::geoUpdate, "geoUpdate"}, {CoreEventType::routeChanged, "routeChanged"},
             {CoreEventType::dialerLoop, "dialerLoop"})

enum class DnsQueryInitiator { app, rule, direct, proxy, other };
ORBELLE_ENUM(DnsQueryInitiator, {DnsQueryInitiator::app, "app"}, {DnsQueryInitiator::rule, "rule"},
             {DnsQueryInitiator::direct, "direct"}, {DnsQueryInitiator::proxy, "proxy"},
             {DnsQueryInitiator::other, "other"})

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
