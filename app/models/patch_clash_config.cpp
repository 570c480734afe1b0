/*
 * Loads, saves and derives from the application-wide core settings. Loading first runs the stored
 * map through migration steps that fill in older layouts, then decodes it with the record table,
 * whose fields may use the tolerant readers defined here. The derived forms (with a controller
 * secret, reduced for setup, general override map) are built on copies and leave the object itself
 * unchanged.
 */
#include "app/models/patch_clash_config.h"

#include "app/common/string_utils.h"
#include "app/models/override_select.h"
#include "app/models/tolerant_decode.h"

#include <stdexcept>

namespace orbelle {

// Built on first call, so it is ready whenever a PatchClashConfig takes its default from it.
const GeoUrlMap& defaultGeoXUrl() {
    static const GeoUrlMap map{{GeoResource::MMDB, endpoints::kGeoMmdbUrl},
                               {GeoResource::ASN, endpoints::kGeoAsnUrl},
                               {GeoResource::GEOIP, endpoints::kGeoIpUrl},
                               {GeoResource::GEOSITE, endpoints::kGeoSiteUrl}};
    return map;
}

namespace {
const char* geoResourceKey(GeoResource r) {
    switch (r) {
    case GeoResource::MMDB:
        return "mmdb";
    case GeoResource::ASN:
        return "asn";
    case GeoResource::GEOIP:
        return "geoip";
    case GeoResource::GEOSITE:
        return "geosite";
    }
    // Reached just for a value outside the enumeration.
    return "mmdb";
}
} // namespace

Json geoUrlRaw(const GeoUrlMap& map) {
    Json out = Json::object();
    for (const auto& [resource, url] : map)
        out[geoResourceKey(resource)] = url;
    return out;
}

// Type errors on the map itself come before clear(), so v is then unchanged. A bad entry throws
// later, when v may already hold the entries read before it.
void JsonCodec<GeoUrlMap>::read(const Json& in, GeoUrlMap& v) {
    if (!in.is_object()) rec::typeError(in, "Map");
    v.clear();
    for (const auto& [key, url] : in.items()) {
        GeoResource resource;
        try {
            resource = geoResourceFromJson(key);
        } catch (const std::invalid_argument& e) {
            // Rethrown with the key, so the error tells which entry was wrong.
            throw JsonReadError(key, e.what());
        }
        if (!url.is_string()) {
            try {
                // typeError throws; the catch adds the key. Past this block the url is known to be
                // a string.
                rec::typeError(url, "String");
            } catch (const JsonReadError& e) {
                throw JsonReadError(key, e.what());
            }
        }
        // Two different keys may name the same resource. The later url then replaces the earlier
        // one in place, so a resource appears once.
        bool replaced = false;
        for (auto& entry : v)
            if (entry.first == resource) {
                entry.second = url.get<std::string>();
                replaced = true;
            }
        if (!replaced) v.emplace_back(resource, url.get<std::string>());
    }
}

void JsonCodec<GeoUrlMap>::text(std::string& out, const GeoUrlMap& v) {
    out += '{';
    for (std::size_t i = 0; i < v.size(); ++i) {
        if (i) out += ", ";
        JsonCodec<GeoResource>::text(out, v[i].first);
        out += ": " + v[i].second;
    }
    out += '}';
}

void readFindProcessMode(const Json& json, FindProcessMode& v) {
    if (!json.is_string()) rec::typeError(json, "String");
    // A text that names no known mode counts as off; a value that is not text is an error.
    v = enumFromWire<FindProcessMode>(json.get<std::string>()).value_or(FindProcessMode::off);
}

void readInterfaceNameMode(const Json& json, InterfaceNameMode& v) {
    if (!json.is_string()) rec::typeError(json, "String");
    v = enumFromWire<InterfaceNameMode>(json.get<std::string>()).value_or(InterfaceNameMode::clear);
}

// A value that is not a map fails outright, while faults inside a map are left to decodeSalvaging.
void readTunOverrideSection(const Json& json, ProfileTun& v) {
    if (!json.is_object()) rec::typeError(json, "Map");
    v = decodeSalvaging<ProfileTun>("tun override", json);
}

Json withLegacyGeneralOverrideKeys(const Json& map) {
    // A present list is respected even when empty, so running this step again changes nothing.
    if (!map.is_object() || map.contains("general-override-keys")) return map;
    Json out = map;
    Json keys = Json::array({"unified-delay", "tcp-concurrent", "ipv6", "geodata-loader"});
    auto testUrl = map.find("test-url");
    // A test URL counts as the user's own when it is set and differs from the default. A map
    // without one gets the four keys above; one with another URL gets five.
    if (testUrl != map.end() && !testUrl->is_null() && *testUrl != Json(endpoints::kConnectivityCheckUrl))
        keys.push_back("test-url");
    out["general-override-keys"] = std::move(keys);
    return out;
}

PatchClashConfig PatchClashConfig::fromJson(const Json& json) {
    // Runs from the inside out: DNS keys, TUN override, then general keys. Decoding must come
    // last, or the record defaults would stand in for the migrated values.
    Json migrated = withLegacyGeneralOverrideKeys(withLegacyTunOverride(withLegacyDnsOverrideKeys(json)));
    return orbelle::fromJson<PatchClashConfig>(migrated);
}

Json PatchClashConfig::toJson() const {
    // The qualifier is needed because the member toJson hides the free function.
    return orbelle::toJson(*this);
}

PatchClashConfig PatchClashConfig::ensureControllerSecret() const {
    PatchClashConfig out = *this;
    if (externalController == ExternalControllerStatus::close) {
        out.secret.clear();
    } else if (secret.empty()) {
        // An existing secret is kept, so calling this again on an open controller does not change
        // it.
        out.secret = generateRandomSecret();
    }
    return out;
}

// Two configs that differ just in the fields reset here give equal results. A new field counts as
// needing a full setup until it is added to this list.
PatchClashConfig PatchClashConfig::setupOnly() const {
    const PatchClashConfig defaults;
    PatchClashConfig out = *this;
    out.mixedPort = defaults.mixedPort;
    out.mode = defaults.mode;
    out.allowLan = defaults.allowLan;
    out.logLevel = defaults.logLevel;
    out.ipv6 = defaults.ipv6;
    out.findProcessMode = defaults.findProcessMode;
    out.unifiedDelay = defaults.unifiedDelay;
    out.tcpConcurrent = defaults.tcpConcurrent;
    out.tun = defaults.tun;
    out.geoXUrl = defaults.geoXUrl;
    out.externalController = defaults.externalController;
    out.secret = defaults.secret;
    out.geoAutoUpdate = defaults.geoAutoUpdate;
    out.geoUpdateInterval = defaults.geoUpdateInterval;
    out.testUrl = defaults.testUrl;
    // The rest of the MITM settings, captureEntries included, still count.
    out.mitm.capture = false;
    return out;
}

Json PatchClashConfig::generalOverrideJson() const {
    KeySet<GeneralOverrideKey> keys = generalOverrideKeys;
    // Removed from a copy of the set, so the user's choice stays stored while the test URL is left
    // out of the map.
    keys.erase(GeneralOverrideKey::testUrl);
    return overrideJsonFor(toJson(), keys);
}

} // namespace orbelle

namespace orbelle {
ORBELLE_RECORD_CODEC(PatchClashConfig)
} // namespace orbelle
