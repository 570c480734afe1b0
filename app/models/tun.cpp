/*
 * Reads, writes and migrates the TUN settings. Stored JSON comes in through the salvaging
 * decoders, with the two field readers bringing values into range, and leaves as the few keys the
 * application decides or as overrides chosen by key. Route lists take a separate path, where
 * exclusions are gathered first and then subtracted in a task.
 */
#include "app/models/tun.h"

#include "app/common/cidr.h"
#include "app/models/override_select.h"
#include "app/models/tolerant_decode.h"

#include <QCoro/QCoroTask>

#include <algorithm>

namespace orbelle {

// The zero test comes before the clamp, which would otherwise turn 0 into 1280: 0 gives 9000, 500
// gives 1280.
void readTunMtu(const Json& json, std::int64_t& mtu) {
    JsonCodec<std::int64_t>::read(json, mtu);
    mtu = mtu <= 0 ? 9000 : std::clamp<std::int64_t>(mtu, 1280, 65535);
}

void readTunCongestionController(const Json& json, std::string& value) {
    JsonCodec<std::string>::read(json, value);
    if (value.empty()) value = "cubic";
}

const std::vector<std::string>& privateRouteRanges() {
    static const std::vector<std::string> ranges{
        "0.0.0.0/8",     "10.0.0.0/8",     "127.0.0.0/8", "169.254.0.0/16",
        "172.16.0.0/12", "192.168.0.0/16", "224.0.0.0/4", "255.255.255.255/32",
        "fc00::/7",      "fe80::/10",      "ff00::/8"};
    return ranges;
}

Tun Tun::safeFormJson(const Json& json) {
    if (json.is_null()) return Tun{};
    return decodeSalvaging<Tun>("tun config", json);
}

Json Tun::coreJson() const {
    // Going through the record's codec gives the values, the stack among them, the same form as in
    // storage.
    Json written = toJson(*this);
    Json out = Json::object();
    out["enable"] = written["enable"];
    out["device"] = written["device"];
    out["stack"] = written["stack"];
    // Not a field of Tun, so no stored value can turn it off.
    out["auto-route"] = true;
    return out;
}

std::vector<std::string> Tun::excludedRoutes(bool bypassPrivate) const {
    std::vector<std::string> out = routeExcludeAddress;
    if (bypassPrivate) out.insert(out.end(), privateRouteRanges().begin(), privateRouteRanges().end());
    return out;
}

QCoro::Task<std::vector<std::string>> Tun::vpnRouteAddress(bool bypassPrivate) const {
    std::vector<std::string> excluded = excludedRoutes(bypassPrivate);
    std::vector<std::string> routes = routeAddress; // copied before the first suspension
    // With both lists empty there is nothing to subtract, so no task is started.
    if (routes.empty() && excluded.empty()) co_return std::vector<std::string>{};
    co_return co_await subtractCidrsTask(std::move(routes), std::move(excluded));
}

ProfileTun ProfileTun::safeFromJson(const Json& json) {
    return decodeSalvaging<ProfileTun>("tun override", json);
}

Json ProfileTun::overrideJson(const KeySet<TunOverrideKey>& keys) const {
    return overrideJsonFor(toJson(*this), keys);
}

Json withLegacyTunOverride(const Json& map) {
    // The presence of the keys entry marks a converted document, so a second run changes nothing.
    if (!map.is_object() || map.contains("tun-override-keys")) return map;
    auto tunIt = map.find("tun");
    if (tunIt == map.end() || !tunIt->is_object()) return map;
    const Tun tun = Tun::safeFormJson(*tunIt);
    // Tun has no such field, so the flag is read from the raw object; anything but a true boolean
    // counts as false.
    auto strict = tunIt->find("strict-route");
    ProfileTun override;
    override.mtu = tun.mtu;
    override.congestionController = tun.congestionController;
    override.routeAddress = tun.routeAddress;
    override.routeExcludeAddress = tun.routeExcludeAddress;
    override.strictRoute = strict != tunIt->end() && strict->is_boolean() && strict->get<bool>();
    // Only values that differ from the defaults become overrides: a stored mtu of 1400 is listed,
    // while 0 reads as 9000 and is not. The literals here must match the defaults in ProfileTun.
    Json keys = Json::array();
    if (override.mtu != 9000) keys.push_back("mtu");
    if (override.congestionController != "cubic") keys.push_back("congestion-controller");
    if (override.strictRoute) keys.push_back("strict-route");
    if (!override.routeAddress.empty()) keys.push_back("route-address");
    if (!override.routeExcludeAddress.empty()) keys.push_back("route-exclude-address");
    Json out = map;
    out["tun-override"] = toJson(override);
    out["tun-override-keys"] = std::move(keys);
    return out;
}

} // namespace orbelle

namespace orbelle {
ORBELLE_RECORD_CODEC(Tun)
ORBELLE_RECORD_CODEC(ProfileTun)
} // namespace orbelle
