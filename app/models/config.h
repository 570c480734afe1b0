// The whole settings document, stored as one JSON object under the preferences key "config".
//
//   Config c = Config::realFromJson(storedMapOrNull);   // never fails on damaged values
//   Json saved = c.toJson();                            // exactly the eleven keys, in order
#pragma once

#include "app/models/app_setting.h"
#include "app/models/content_records.h"
#include "app/models/patch_clash_config.h"
#include "app/models/settings_sections.h"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace orbelle {

// Ctrl+Alt with V, S, M, P and D (USB HID usage codes): the bindings of a document made from nothing.
const std::vector<HotKeyAction>& defaultHotKeyActions();

void readAppSettingSection(const Json& json, AppSettingProps& v);
void readThemeSection(const Json& json, ThemeProps& v);

struct Config {
    std::optional<std::int64_t> currentProfileId;
    std::vector<HotKeyAction> hotKeyActions;
    AppSettingProps appSettingProps;
    std::optional<DAVProps> davProps;
    NetworkProps networkProps;
    VpnProps vpnProps;
    ThemeProps themeProps;
    ProxiesStyleProps proxiesStyleProps;
    WindowProps windowProps;
    PatchClashConfig patchClashConfig;
    std::vector<std::string> excludeSSIDs;
    bool operator==(const Config&) const = default;

    // Null: every section at its defaults and the default hot keys. Otherwise fromJson.
    static Config realFromJson(const Json& json);
    // Salvages a damaged document under the label "config".
    static Config fromJson(const Json& json);
    // The legacy corrections, then key-by-key decoding; throws on a wrong type or an unknown name.
    static Config strictFromJson(const Json& json);
    Json toJson() const;
};
ORBELLE_RECORD(Config, ORBELLE_FIELD(currentProfileId), ORBELLE_FIELD(hotKeyActions),
               ORBELLE_FIELD(appSettingProps).readWith(readAppSettingSection), ORBELLE_FIELD(davProps),
               ORBELLE_FIELD(networkProps), ORBELLE_FIELD(vpnProps),
               ORBELLE_FIELD(themeProps).readWith(readThemeSection), ORBELLE_FIELD(proxiesStyleProps),
               ORBELLE_FIELD(windowProps).key("windowGeometry"),
               ORBELLE_FIELD(patchClashConfig).readWith(rec::readMapWith<&PatchClashConfig::fromJson>),
               ORBELLE_FIELD(excludeSSIDs))

template <> struct JsonCodec<Config> : OwnReaderCodec<Config, &Config::strictFromJson> {};

// The three corrections of documents written by earlier versions; each returns its input when it has
// nothing to do (the first two hand it back moved, and say beforehand whether they would change it,
// so that a current document is never copied).
bool hasLegacyRouteMode(const Json& json);
Json withLegacyRouteMode(Json json);
bool hasLegacyTestUrl(const Json& json);
Json withLegacyTestUrl(Json json);
Config withLegacyOverrideDns(Config config, const Json& json);

} // namespace orbelle
