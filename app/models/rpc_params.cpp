/*
 * Builds the payloads sent to the proxy core and reads parts of its replies. toUpdateParams
 * flattens the patched configuration into one update message, while the free read and write
 * functions act as per-field hooks that the header's record declarations name. The codec lines at
 * the end cover the records declared in the header.
 */
#include "app/models/rpc_params.h"

namespace orbelle {

// The list is built on the first call and shared afterwards; each new SetupBase starts with its
// own copy of it.
const std::vector<std::string>& setupDefaultRules() {
    static const std::vector<std::string> rules = {"GEOSITE,private,DIRECT", "GEOIP,LAN,DIRECT,no-resolve",
                                                   "GEOSITE,cn,DIRECT", "GEOIP,CN,DIRECT"};
    return rules;
}

void writeTunCoreBlock(Json& out, const Tun& tun) {
    out = tun.coreJson();
}

UpdateParams toUpdateParams(const PatchClashConfig& config, std::vector<std::string> authentication,
                            CoreOptions options) {
    // Tells "not overridden" apart from "overridden to false": with ipv6 false, the result is
    // false if the key is in generalOverrideKeys and empty if it is not.
    auto picked = [&config](GeneralOverrideKey key, bool value) -> std::optional<bool> {
        if (config.generalOverrideKeys.contains(key)) return value;
        return std::nullopt;
    };
    UpdateParams params;
    params.tun = config.tun;
    params.mixedPort = config.mixedPort;
    params.allowLan = config.allowLan;
    params.findProcessMode = config.findProcessMode;
    params.mode = config.mode;
    params.logLevel = config.logLevel;
    params.ipv6 = picked(GeneralOverrideKey::ipv6, config.ipv6);
    params.tcpConcurrent = picked(GeneralOverrideKey::tcpConcurrent, config.tcpConcurrent);
    params.externalController = config.externalController;
    params.secret = config.secret;
    params.unifiedDelay = picked(GeneralOverrideKey::unifiedDelay, config.unifiedDelay);
    params.authentication = std::move(authentication);
    params.geoAutoUpdate = config.geoAutoUpdate;
    params.geoUpdateInterval = config.geoUpdateInterval;
    params.geoXUrl = config.geoXUrl;
    params.options = std::move(options);
    return params;
}

// Hook for ProfileBase's config field: the value is kept as raw JSON, so being an object is the
// only thing checked here.
void readJsonObject(const Json& in, Json& v) {
    if (!in.is_object()) rec::typeError(in, "Map");
    v = in;
}

std::optional<SubscriptionInfo> subscriptionInfoFormCore(const Json& map) {
    if (map.is_null()) return std::nullopt;
    if (!map.is_object()) rec::typeError(map, "Map");
    // A missing or null figure counts as 0, so {"Upload": 5, "Total": null} gives upload 5 and
    // zero for the rest.
    auto figure = [&map](const char* key) -> std::int64_t {
        auto it = map.find(key);
        if (it == map.end() || it->is_null()) return 0;
        std::int64_t value = 0;
        try {
            JsonCodec<std::int64_t>::read(*it, value);
        } catch (const JsonReadError& e) {
            // Rethrown with the key, because the integer codec sees only the value and cannot tell
            // which figure was bad.
            throw JsonReadError(key, e.what());
        }
        return value;
    };
    SubscriptionInfo info;
    info.upload = figure("Upload");
    info.download = figure("Download");
    info.total = figure("Total");
    info.expire = figure("Expire");
    return info;
}

// Out-parameter form that readWith takes; a null input clears whatever v held.
void readSubscriptionInfoFormCore(const Json& in, std::optional<SubscriptionInfo>& v) {
    v = subscriptionInfoFormCore(in);
}

} // namespace orbelle

namespace orbelle {
ORBELLE_RECORD_CODEC(InitParams)
ORBELLE_RECORD_CODEC(CoreOptions)
ORBELLE_RECORD_CODEC(SetupBase)
ORBELLE_RECORD_CODEC(SetupParams)
ORBELLE_RECORD_CODEC(UpdateParams)
ORBELLE_RECORD_CODEC(ChangeProxyParams)
ORBELLE_RECORD_CODEC(ChangeProxyResult)
ORBELLE_RECORD_CODEC(TestDelayParams)
ORBELLE_RECORD_CODEC(ProfileBase)
ORBELLE_RECORD_CODEC(ExternalProvider)
ORBELLE_RECORD_CODEC(VpnOptions)
} // namespace orbelle
