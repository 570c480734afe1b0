// The keys of the override sections whose values a user can pin over a profile's own. The wire value of
// each is the Clash key it overrides; a dotted key ("sniff.HTTP") addresses a key inside a nested map.
#pragma once

#include "app/enum/enum_table.h"

#include <string_view>
#include <type_traits>

namespace orbelle {

// clang-format off
enum class GeneralOverrideKey { testUrl, unifiedDelay, tcpConcurrent, ipv6, geodataLoader };
ORBELLE_ENUM_WIRE(GeneralOverrideKey,
    {GeneralOverrideKey::testUrl, "testUrl", "test-url"},
    {GeneralOverrideKey::unifiedDelay, "unifiedDelay", "unified-delay"},
    {GeneralOverrideKey::tcpConcurrent, "tcpConcurrent", "tcp-concurrent"},
    {GeneralOverrideKey::ipv6, "ipv6", "ipv6"},
    {GeneralOverrideKey::geodataLoader, "geodataLoader", "geodata-loader"})

enum class TunOverrideKey {
    mtu, congestionController, strictRoute, routeAddress, routeExcludeAddress, dnsHijack, udpTimeout,
    disableIcmpForwarding, gso, includeInterface, excludeInterface, includeUid, excludeUid, excludeSrcPort,
    excludeDstPort,
};
ORBELLE_ENUM_WIRE(TunOverrideKey,
    {TunOverrideKey::mtu, "mtu", "mtu"},
    {TunOverrideKey::congestionController, "congestionController", "congestion-controller"},
    {TunOverrideKey::strictRoute, "strictRoute", "strict-route"},
    {TunOverrideKey::routeAddress, "routeAddress", "route-address"},
    {TunOverrideKey::routeExcludeAddress, "routeExcludeAddress", "route-exclude-address"},
    {TunOverrideKey::dnsHijack, "dnsHijack", "dns-hijack"},
    {TunOverrideKey::udpTimeout, "udpTimeout", "udp-timeout"},
    {TunOverrideKey::disableIcmpForwarding, "disableIcmpForwarding", "disable-icmp-forwarding"},
    {TunOverrideKey::gso, "gso", "gso"},
    {TunOverrideKey::includeInterface, "includeInterface", "include-interface"},
    {TunOverrideKey::excludeInterface, "excludeInterface", "exclude-interface"},
    {TunOverrideKey::includeUid, "includeUid", "include-uid"},
    {TunOverrideKey::excludeUid, "excludeUid", "exclude-uid"},
    {TunOverrideKey::excludeSrcPort, "excludeSrcPort", "exclude-src-port"},
    {TunOverrideKey::excludeDstPort, "excludeDstPort", "exclude-dst-port"})

enum class NtpOverrideKey { enable, server, port, interval, dialerProxy, writeToSystem };
ORBELLE_ENUM_WIRE(NtpOverrideKey,
    {NtpOverrideKey::enable, "enable", "enable"},
    {NtpOverrideKey::server, "server", "server"},
    {NtpOverrideKey::port, "port", "port"},
    {NtpOverrideKey::interval, "interval", "interval"},
    {NtpOverrideKey::dialerProxy, "dialerProxy", "dialer-proxy"},
    {NtpOverrideKey::writeToSystem, "writeToSystem", "write-to-system"})

enum class SnifferOverrideKey {
    enable, overrideDest, forceDnsMapping, parsePureIp, forceDomain, skipDomain, skipSrcAddress,
    skipDstAddress, sniffHttp, sniffTls, sniffQuic,
};
ORBELLE_ENUM_WIRE(SnifferOverrideKey,
    {SnifferOverrideKey::enable, "enable", "enable"},
    {SnifferOverrideKey::overrideDest, "overrideDest", "override-destination"},
    {SnifferOverrideKey::forceDnsMapping, "forceDnsMapping", "force-dns-mapping"},
    {SnifferOverrideKey::parsePureIp, "parsePureIp", "parse-pure-ip"},
    {SnifferOverrideKey::forceDomain, "forceDomain", "force-domain"},
    {SnifferOverrideKey::skipDomain, "skipDomain", "skip-domain"},
    {SnifferOverrideKey::skipSrcAddress, "skipSrcAddress", "skip-src-address"},
    {SnifferOverrideKey::skipDstAddress, "skipDstAddress", "skip-dst-address"},
    {SnifferOverrideKey::sniffHttp, "sniffHttp", "sniff.HTTP"},
    {SnifferOverrideKey::sniffTls, "sniffTls", "sniff.TLS"},
    {SnifferOverrideKey::sniffQuic, "sniffQuic", "sniff.QUIC"})

enum class DnsOverrideKey {
    enable, listen, listenRoutingMark, useHosts, useSystemHosts, ipv6, ipv6Timeout, respectRules, preferH3,
    cacheAlgorithm, cacheMaxSize, enhancedMode, fakeIpRange, fakeIpRange6, fakeIpFilter, fakeIpFilterMode,
    fakeIpTtl, defaultNameserver, nameserverPolicy, nameserver, fallback, fallbackLazyQuery,
    proxyServerNameserver, proxyServerNameserverPolicy, directNameserver, directNameserverFollowPolicy,
    fallbackFilterGeoip, fallbackFilterGeoipCode, fallbackFilterGeosite, fallbackFilterIpcidr,
    fallbackFilterDomain,
};
ORBELLE_ENUM_WIRE(DnsOverrideKey,
    {DnsOverrideKey::enable, "enable", "enable"},
    {DnsOverrideKey::listen, "listen", "listen"},
    {DnsOverrideKey::listenRoutingMark, "listenRoutingMark", "listen-routing-mark"},
    {DnsOverrideKey::useHosts, "useHosts", "use-hosts"},
    {DnsOverrideKey::useSystemHosts, "useSystemHosts", "use-system-hosts"},
    {DnsOverrideKey::ipv6, "ipv6", "ipv6"},
    {DnsOverrideKey::ipv6Timeout, "ipv6Timeout", "ipv6-timeout"},
    {DnsOverrideKey::respectRules, "respectRules", "respect-rules"},
    {DnsOverrideKey::preferH3, "preferH3", "prefer-h3"},
    {DnsOverrideKey::cacheAlgorithm, "cacheAlgorithm", "cache-algorithm"},
    {DnsOverrideKey::cacheMaxSize, "cacheMaxSize", "cache-max-size"},
    {DnsOverrideKey::enhancedMode, "enhancedMode", "enhanced-mode"},
    {DnsOverrideKey::fakeIpRange, "fakeIpRange", "fake-ip-range"},
    {DnsOverrideKey::fakeIpRange6, "fakeIpRange6", "fake-ip-range6"},
    {DnsOverrideKey::fakeIpFilter, "fakeIpFilter", "fake-ip-filter"},
    {DnsOverrideKey::fakeIpFilterMode, "fakeIpFilterMode", "fake-ip-filter-mode"},
    {DnsOverrideKey::fakeIpTtl, "fakeIpTtl", "fake-ip-ttl"},
    {DnsOverrideKey::defaultNameserver, "defaultNameserver", "default-nameserver"},
    {DnsOverrideKey::nameserverPolicy, "nameserverPolicy", "nameserver-policy"},
    {DnsOverrideKey::nameserver, "nameserver", "nameserver"},
    {DnsOverrideKey::fallback, "fallback", "fallback"},
    {DnsOverrideKey::fallbackLazyQuery, "fallbackLazyQuery", "fallback-lazy-query"},
    {DnsOverrideKey::proxyServerNameserver, "proxyServerNameserver", "proxy-server-nameserver"},
    {DnsOverrideKey::proxyServerNameserverPolicy, "proxyServerNameserverPolicy",
     "proxy-server-nameserver-policy"},
    {DnsOverrideKey::directNameserver, "directNameserver", "direct-nameserver"},
    {DnsOverrideKey::directNameserverFollowPolicy, "directNameserverFollowPolicy",
     "direct-nameserver-follow-policy"},
    {DnsOverrideKey::fallbackFilterGeoip, "fallbackFilterGeoip", "fallback-filter.geoip"},
    {DnsOverrideKey::fallbackFilterGeoipCode, "fallbackFilterGeoipCode", "fallback-filter.geoip-code"},
    {DnsOverrideKey::fallbackFilterGeosite, "fallbackFilterGeosite", "fallback-filter.geosite"},
    {DnsOverrideKey::fallbackFilterIpcidr, "fallbackFilterIpcidr", "fallback-filter.ipcidr"},
    {DnsOverrideKey::fallbackFilterDomain, "fallbackFilterDomain", "fallback-filter.domain"})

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
