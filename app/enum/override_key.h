// The keys of the override sections whose values a user can pin over a profile's own. The wire value of
// each is the Clash key it overrides; a dotted key ("sniff.HTTP") addresses a key inside a nested map.
#pragma once

#include "app/enum/enum_table.h"

#include <string_view>
#include <type_traits>

namespace orbelle {

// clang-format off
ORBELLE_ENUM_CLASS_WIRE(GeneralOverrideKey,
    (testUrl, unifiedDelay, tcpConcurrent, ipv6, geodataLoader),
    "test-url", "unified-delay", "tcp-concurrent", "ipv6", "geodata-loader")

ORBELLE_ENUM_CLASS_WIRE(TunOverrideKey,
    (mtu, congestionController, strictRoute, routeAddress, routeExcludeAddress, dnsHijack, udpTimeout,
     disableIcmpForwarding, gso, includeInterface, excludeInterface, includeUid, excludeUid, excludeSrcPort,
     excludeDstPort),
    "mtu", "congestion-controller", "strict-route", "route-address", "route-exclude-address", "dns-hijack",
    "udp-timeout", "disable-icmp-forwarding", "gso", "include-interface", "exclude-interface", "include-uid",
    "exclude-uid", "exclude-src-port", "exclude-dst-port")

ORBELLE_ENUM_CLASS_WIRE(NtpOverrideKey,
    (enable, server, port, interval, dialerProxy, writeToSystem),
    "enable", "server", "port", "interval", "dialer-proxy", "write-to-system")

ORBELLE_ENUM_CLASS_WIRE(SnifferOverrideKey,
    (enable, overrideDest, forceDnsMapping, parsePureIp, forceDomain, skipDomain, skipSrcAddress,
     skipDstAddress, sniffHttp, sniffTls, sniffQuic),
    "enable", "override-destination", "force-dns-mapping", "parse-pure-ip", "force-domain", "skip-domain",
    "skip-src-address", "skip-dst-address", "sniff.HTTP", "sniff.TLS", "sniff.QUIC")

ORBELLE_ENUM_CLASS_WIRE(DnsOverrideKey,
    (enable, listen, listenRoutingMark, useHosts, useSystemHosts, ipv6, ipv6Timeout, respectRules, preferH3,
     cacheAlgorithm, cacheMaxSize, enhancedMode, fakeIpRange, fakeIpRange6, fakeIpFilter, fakeIpFilterMode,
     fakeIpTtl, defaultNameserver, nameserverPolicy, nameserver, fallback, fallbackLazyQuery,
     proxyServerNameserver, proxyServerNameserverPolicy, directNameserver, directNameserverFollowPolicy,
     fallbackFilterGeoip, fallbackFilterGeoipCode, fallbackFilterGeosite, fallbackFilterIpcidr,
     fallbackFilterDomain),
    "enable", "listen", "listen-routing-mark", "use-hosts", "use-system-hosts", "ipv6", "ipv6-timeout",
    "respect-rules", "prefer-h3", "cache-algorithm", "cache-max-size", "enhanced-mode", "fake-ip-range",
    "fake-ip-range6", "fake-ip-filter", "fake-ip-filter-mode", "fake-ip-ttl", "default-nameserver",
    "nameserver-policy", "nameserver", "fallback", "fallback-lazy-query", "proxy-server-nameserver",
    "proxy-server-nameserver-policy", "direct-nameserver", "direct-nameserver-follow-policy",
    "fallback-filter.geoip", "fallback-filter.geoip-code", "fallback-filter.geosite",
    "fallback-filter.ipcidr", "fallback-filter.domain")

// clang-format on

template <class E>
inline constexpr bool isOverrideKey =
    std::is_same_v<E, GeneralOverrideKey> || std::is_same_v<E, TunOverrideKey> ||
    std::is_same_v<E, NtpOverrideKey> || std::is_same_v<E, SnifferOverrideKey> ||
    std::is_same_v<E, DnsOverrideKey>;

template <class E>
concept OverrideKeyEnum = isOverrideKey<E>;

// The Clash key the value overrides (its wire value).
template <OverrideKeyEnum K> constexpr std::string_view overrideKey(K k) {
    return enumWire(k);
}

// The key inside its nested map: the part after the first "."; the whole key when there is none.
template <OverrideKeyEnum K> constexpr std::string_view overrideKeyField(K k) {
    std::string_view key = enumWire(k);
    auto dot = key.find('.');
    return dot == std::string_view::npos ? key : key.substr(dot + 1);
}

} // namespace orbelle
