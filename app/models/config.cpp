/*
 * Builds a Config from stored JSON and upgrades earlier layouts on the way. realFromJson handles
 * null and passes the rest to fromJson, which runs strictFromJson under the salvaging decoder. The
 * route mode and test address are moved within the JSON before the fields are read, while the DNS
 * override is applied afterwards, because it filters the decoded key set.
 */
#include "app/models/config.h"

#include "app/models/tolerant_decode.h"

namespace orbelle {

const std::vector<HotKeyAction>& defaultHotKeyActions() {
    static const std::vector<HotKeyAction> actions = [] {
        const KeySet<KeyboardModifier> ctrlAlt{KeyboardModifier::control, KeyboardModifier::alt};
        return std::vector<HotKeyAction>{{HotAction::view, 0x70019, ctrlAlt},
                                         {HotAction::start, 0x70016, ctrlAlt},
                                         {HotAction::mode, 0x70010, ctrlAlt},
                                         {HotAction::proxy, 0x70013, ctrlAlt},
                                         {HotAction::delayTest, 0x70007, ctrlAlt}};
    }();
    return actions;
}

void readAppSettingSection(const Json& json, AppSettingProps& v) {
    // Damaged values are dropped within the section, so they need not cost the rest of the
    // configuration.
    v = AppSettingProps::safeFromJson(json);
}
void readThemeSection(const Json& json, ThemeProps& v) {
    v = ThemeProps::safeFromJson(json);
}

bool hasLegacyRouteMode(const Json& json) {
    if (!json.is_object()) return false;
    auto np = json.find("networkProps");
    // Once bypassPrivateRoute exists the old key no longer counts, so a converted document is not
    // converted again.
    return np != json.end() && np->is_object() && np->contains("routeMode") &&
           !np->contains("bypassPrivateRoute");
}

Json withLegacyRouteMode(Json json) {
    if (!hasLegacyRouteMode(json)) return json;
    // Any value other than "bypassPrivate" gives false. Only the true case also empties the tun
    // route-address list, and only where that tun object already exists.
    const bool bypass = json["networkProps"]["routeMode"] == Json("bypassPrivate");
    json["networkProps"]["bypassPrivateRoute"] = bypass;
    if (bypass) {
        auto patch = json.find("patchClashConfig");
        if (patch != json.end() && patch->is_object()) {
            auto tun = patch->find("tun");
            if (tun != patch->end() && tun->is_object()) (*tun)["route-address"] = Json::array();
        }
    }
    return json;
}

namespace {
// Returns a pointer into json, valid only while the document is unchanged, or null when there is
// nothing to move. An existing test-url wins, and a patchClashConfig of a wrong type is left for
// the decoder to report.
const Json* legacyTestUrl(const Json& json) {
    if (!json.is_object()) return nullptr;
    auto app = json.find("appSettingProps");
    if (app == json.end() || !app->is_object()) return nullptr;
    auto legacy = app->find("testUrl");
    if (legacy == app->end() || !legacy->is_string() || legacy->get_ref<const std::string&>().empty())
        return nullptr;
    auto patch = json.find("patchClashConfig");
    if (patch == json.end() || patch->is_null()) return &*legacy;
    return patch->is_object() && !patch->contains("test-url") ? &*legacy : nullptr;
}
} // namespace

bool hasLegacyTestUrl(const Json& json) {
    return legacyTestUrl(json) != nullptr;
}

Json withLegacyTestUrl(Json json) {
    const Json* legacy = legacyTestUrl(json);
    if (!legacy) return json;
    // Copied first, because legacy points into the document that the next lines change.
    Json url = *legacy;
    // Indexing adds a missing member as null, so an absent and a null section both become an
    // object here.
    Json& patch = json["patchClashConfig"];
    if (patch.is_null()) patch = Json::object();
    patch["test-url"] = std::move(url);
    return json;
}

Config withLegacyOverrideDns(Config config, const Json& json) {
    if (!json.is_object()) return config;
    auto it = json.find("overrideDns");
    if (it == json.end()) return config;
    KeySet<DnsOverrideKey> keys;
    // True keeps just those decoded keys that are also in the earlier list and adds none; any
    // other value, false included, clears the set. Without overrideDns the set stays as decoded.
    if (*it == Json(true)) {
        using K = DnsOverrideKey;
        static const KeySet<DnsOverrideKey> earlier{K::listen,
                                                    K::ipv6,
                                                    K::preferH3,
                                                    K::enhancedMode,
                                                    K::fakeIpFilter,
                                                    K::fakeIpFilterMode,
                                                    K::defaultNameserver,
                                                    K::nameserver,
                                                    K::fallback,
                                                    K::proxyServerNameserver,
                                                    K::directNameserver};
        for (auto key : config.patchClashConfig.dnsOverrideKeys)
            if (earlier.contains(key)) keys.insert(key);
    }
    config.patchClashConfig.dnsOverrideKeys = std::move(keys);
    return config;
}

Config Config::realFromJson(const Json& json) {
    // Null is caught here because strictFromJson rejects anything but an object. Only this path
    // assigns the default hot keys.
    if (json.is_null()) {
        Config config;
        config.hotKeyActions = defaultHotKeyActions();
        return config;
    }
    return fromJson(json);
}

Config Config::fromJson(const Json& json) {
    return decodeSalvaging<Config>("config", json, [](const Json& j) { return Config::strictFromJson(j); });
}

Config Config::strictFromJson(const Json& json) {
    if (!json.is_object()) rec::typeError(json, "Map");
    // The depth is checked before the upgrades copy the document and the field readers descend
    // into it.
    rec::requireBoundedDepth(json);
    Config config;
    // The document is copied only when an old key needs moving. Each upgrade returns its input
    // unchanged when it does not apply, so chaining both is right even if one matched.
    if (hasLegacyRouteMode(json) || hasLegacyTestUrl(json))
        readRecordFields(withLegacyTestUrl(withLegacyRouteMode(json)), config);
    else
        readRecordFields(json, config);
    return withLegacyOverrideDns(std::move(config), json);
}

Json Config::toJson() const {
    // The qualifier is needed: inside the class, plain toJson would find this member and not the
    // free function.
    return orbelle::toJson(*this);
}

} // namespace orbelle

namespace orbelle {
ORBELLE_RECORD_CODEC(Config)
} // namespace orbelle
