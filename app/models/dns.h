// The application's editable copy of a Clash "dns" section and its override selection.
#pragma once

#include "app/enum/enum.h"
#include "app/enum/override_key.h"
#include "app/models/endpoints.h"
#include "app/models/key_set.h"

#include <map>
#include <string>
#include <vector>

namespace orbelle {

struct FallbackFilter {
    bool geoip = true;
    std::string geoipCode;
    std::vector<std::string> geosite;
    std::vector<std::string> ipcidr;
    std::vector<std::string> domain;
    bool operator==(const FallbackFilter&) const = default;
};
ORBELLE_RECORD(FallbackFilter, ORBELLE_FIELD(geoip), ORBELLE_FIELD(geoipCode).key("geoip-code"),
               ORBELLE_FIELD(geosite), ORBELLE_FIELD(ipcidr), ORBELLE_FIELD(domain))

// Domain pattern -> servers, in the order the user wrote them.
using OrderedTextMap = OrderedMap<std::string>;

struct Dns {
    bool enable = false;
    std::string listen;
    std::int64_t listenRoutingMark = 0;
    bool preferH3 = false;
    bool useHosts = true;
    bool useSystemHosts = true;
    bool respectRules = false;
    bool ipv6 = false;
    std::int64_t ipv6Timeout = 100;
    DnsCacheAlgorithm cacheAlgorithm = DnsCacheAlgorithm::lru;
    std::int64_t cacheMaxSize = 4096;
    std::vector<std::string> defaultNameserver = endpoints::defaultNameservers();
    DnsMode enhancedMode = DnsMode::redirHost;
    std::string fakeIpRange = "198.18.0.1/16";
    std::string fakeIpRange6;
    std::vector<std::string> fakeIpFilter = endpoints::fakeIpFilter();
    FakeIpFilterMode fakeIpFilterMode = FakeIpFilterMode::blacklist;
    std::int64_t fakeIpTtl = 1;
    OrderedTextMap nameserverPolicy;
    std::vector<std::string> nameserver = endpoints::nameservers();
    std::vector<std::string> fallback;
    bool fallbackLazyQuery = false;
    std::vector<std::string> proxyServerNameserver;
    OrderedTextMap proxyServerNameserverPolicy;
    std::vector<std::string> directNameserver;
    bool directNameserverFollowPolicy = false;
    FallbackFilter fallbackFilter;
    bool operator==(const Dns&) const = default;

    // Tolerant reading under the label "dns config".
    static Dns safeDnsFromJson(const Json& json);
};

// The partial "dns" map of the selected keys; with keepEmpty every selected key but "nameserver" is
// written even when empty.
Json dnsOverrideJson(const Dns& dns, const KeySet<DnsOverrideKey>& keys, bool keepEmpty = false);
// Policy values holding several servers ("a, b;c") become lists; single servers stay text.
Json splitPolicyServers(const OrderedTextMap& policy);
KeySet<DnsOverrideKey> dnsOverrideKeysFromJson(const Json& list);
// Old stored patch settings with "dns" but no "dns-override-keys" get the legacy key set.
Json withLegacyDnsOverrideKeys(const Json& map);

ORBELLE_RECORD(
    Dns, ORBELLE_FIELD(enable), ORBELLE_FIELD(listen),
    ORBELLE_FIELD(listenRoutingMark).key("listen-routing-mark"), ORBELLE_FIELD(preferH3).key("prefer-h3"),
    ORBELLE_FIELD(useHosts).key("use-hosts"), ORBELLE_FIELD(useSystemHosts).key("use-system-hosts"),
    ORBELLE_FIELD(respectRules).key("respect-rules"), ORBELLE_FIELD(ipv6),
    ORBELLE_FIELD(ipv6Timeout).key("ipv6-timeout"), ORBELLE_FIELD(cacheAlgorithm).key("cache-algorithm"),
    ORBELLE_FIELD(cacheMaxSize).key("cache-max-size"),
    ORBELLE_FIELD(defaultNameserver).key("default-nameserver"),
    ORBELLE_FIELD(enhancedMode).key("enhanced-mode"), ORBELLE_FIELD(fakeIpRange).key("fake-ip-range"),
    ORBELLE_FIELD(fakeIpRange6).key("fake-ip-range6"), ORBELLE_FIELD(fakeIpFilter).key("fake-ip-filter"),
    ORBELLE_FIELD(fakeIpFilterMode).key("fake-ip-filter-mode"), ORBELLE_FIELD(fakeIpTtl).key("fake-ip-ttl"),
    ORBELLE_FIELD(nameserverPolicy).key("nameserver-policy"), ORBELLE_FIELD(nameserver),
    ORBELLE_FIELD(fallback), ORBELLE_FIELD(fallbackLazyQuery).key("fallback-lazy-query"),
    ORBELLE_FIELD(proxyServerNameserver).key("proxy-server-nameserver"),
    ORBELLE_FIELD(proxyServerNameserverPolicy).key("proxy-server-nameserver-policy"),
    ORBELLE_FIELD(directNameserver).key("direct-nameserver"),
    ORBELLE_FIELD(directNameserverFollowPolicy).key("direct-nameserver-follow-policy"),
    ORBELLE_FIELD(fallbackFilter).key("fallback-filter"))

} // namespace orbelle
