// The core's TUN device: the application's switch and device (`Tun`) and the override values that
// replace a profile's own "tun" keys (`ProfileTun`).
#pragma once

#include "app/enum/enum.h"
#include "app/enum/override_key.h"
#include "app/models/key_set.h"

#include <qcoro/qcorofwd.h>

#include <string>
#include <vector>

namespace orbelle {

// 0 or less gives 9000; anything else is clamped to 1280..65535.
void readTunMtu(const Json& json, std::int64_t& mtu);
// An empty text reads as "cubic".
void readTunCongestionController(const Json& json, std::string& value);

struct Tun {
    bool enable = false;
    std::string device = "Orbelle";
    TunStack stack = TunStack::mips;
    std::vector<std::string> routeAddress;
    std::int64_t mtu = 9000;
    std::string congestionController = "cubic";
    std::vector<std::string> routeExcludeAddress;
    bool operator==(const Tun&) const = default;

    // Null gives the default; damaged values are discarded under the label "tun config".
    static Tun safeFormJson(const Json& json);
    // enable, device, stack and auto-route: what the application itself decides.
    Json coreJson() const;
    std::vector<std::string> excludedRoutes(bool bypassPrivate) const;
    // Route addresses minus the excluded routes, computed on a background worker.
    QCoro::Task<std::vector<std::string>> vpnRouteAddress(bool bypassPrivate) const;
};
ORBELLE_RECORD(
    Tun, ORBELLE_FIELD(enable), ORBELLE_FIELD(device), ORBELLE_FIELD(stack),
    ORBELLE_FIELD(routeAddress).key("route-address"), ORBELLE_FIELD(mtu).readWith(readTunMtu),
    ORBELLE_FIELD(congestionController).key("congestion-controller").readWith(readTunCongestionController),
    ORBELLE_FIELD(routeExcludeAddress).key("route-exclude-address"))

struct ProfileTun {
    std::int64_t mtu = 9000;
    std::string congestionController = "cubic";
    bool strictRoute = false;
    std::vector<std::string> routeAddress;
    std::vector<std::string> routeExcludeAddress;
    std::vector<std::string> dnsHijack{"any:53"};
    std::int64_t udpTimeout = 300;
    bool disableIcmpForwarding = false;
    bool gso = false;
    std::vector<std::string> includeInterface;
    std::vector<std::string> excludeInterface;
    std::vector<std::int64_t> includeUid;
    std::vector<std::int64_t> excludeUid;
    std::vector<std::int64_t> excludeSrcPort;
    std::vector<std::int64_t> excludeDstPort;
    bool operator==(const ProfileTun&) const = default;

    static ProfileTun safeFromJson(const Json& json); // label "tun override"
    Json overrideJson(const KeySet<TunOverrideKey>& keys) const;
};
ORBELLE_RECORD(ProfileTun, ORBELLE_FIELD(mtu),
               ORBELLE_FIELD(congestionController).key("congestion-controller"),
               ORBELLE_FIELD(strictRoute).key("strict-route"),
               ORBELLE_FIELD(routeAddress).key("route-address"),
               ORBELLE_FIELD(routeExcludeAddress).key("route-exclude-address"),
               ORBELLE_FIELD(dnsHijack).key("dns-hijack"), ORBELLE_FIELD(udpTimeout).key("udp-timeout"),
               ORBELLE_FIELD(disableIcmpForwarding).key("disable-icmp-forwarding"), ORBELLE_FIELD(gso),
               ORBELLE_FIELD(includeInterface).key("include-interface"),
               ORBELLE_FIELD(excludeInterface).key("exclude-interface"),
               ORBELLE_FIELD(includeUid).key("include-uid"), ORBELLE_FIELD(excludeUid).key("exclude-uid"),
               ORBELLE_FIELD(excludeSrcPort).key("exclude-src-port"),
               ORBELLE_FIELD(excludeDstPort).key("exclude-dst-port"))

// The private and special-purpose ranges kept out of the TUN device when bypassing private routes.
const std::vector<std::string>& privateRouteRanges();

// Old stored patch settings: TUN keys under "tun" become "tun-override" and "tun-override-keys".
Json withLegacyTunOverride(const Json& map);

} // namespace orbelle
