#include "app/models/settings_sections.h"

#include "app/models/tolerant_decode.h"

namespace orbelle {

std::optional<WindowSize> WindowProps::savedSize() const {
    if (width <= 0 || height <= 0) return std::nullopt;
    return WindowSize{width, height};
}

const std::vector<std::string>& AccessControlProps::currentList() const {
    return mode == AccessControlMode::acceptSelected ? acceptList : rejectList;
}

std::vector<std::string> AuthenticationProps::credentials() const {
    if (!enable || username.empty()) return {};
    return {username + ":" + password};
}

void writeWithoutPassword(Json& out, const std::string&) {
    out = "";
}

const std::vector<std::string>& defaultBypassDomain() {
    // Special-use names first: they never resolve outside the local network.
    static const std::vector<std::string> list{
        "*.lan",    "*.home.arpa", "*.internal", "*.localdomain", "*.localhost", "localhost",
        "*.local",  "127.*",       "10.*",       "172.16.*",      "172.17.*",    "172.18.*",
        "172.19.*", "172.2*",      "172.30.*",   "172.31.*",      "192.168.*"};
    return list;
}

const std::vector<std::int64_t>& defaultPrimaryColors() {
    static const std::vector<std::int64_t> colors{0xFFF47735, 0xFF007AFF, 0xFFCB30E0, 0xFFFF2D55, 0xFFFF383C,
                                                  0xFFFF8D28, 0xFFFFCC00, 0xFF34C759, 0xFF8E8E93};
    return colors;
}

Json readColorStyle(const Json& section) {
    auto it = section.find("colorStyle");
    if (it != section.end()) return *it;
    auto legacy = section.find("schemeVariant");
    if (legacy == section.end() || !legacy->is_string()) return nullptr;
    const auto& name = legacy->get_ref<const std::string&>();
    if (name == "monochrome") return "monochrome";
    if (name == "tonalSpot" || name == "neutral") return "soft";
    return nullptr;
}

Json readLiquidGlass(const Json& section) {
    auto it = section.find("liquidGlass");
    if (it == section.end()) return nullptr;
    if (it->is_boolean()) return it->get<bool>() ? "standard" : "none";
    return *it;
}

ThemeProps ThemeProps::fromJson(const Json& json) {
    if (!json.is_object()) rec::typeError(json, "Map");
    Json prepared = json;
    prepared["colorStyle"] = readColorStyle(json);
    prepared["liquidGlass"] = readLiquidGlass(json);
    ThemeProps v;
    v.primaryColor.reset();
    readRecordFields(prepared, v);
    return v;
}

ThemeProps ThemeProps::safeFromJson(const Json& json) {
    if (json.is_null()) return ThemeProps{};
    return decodeSalvaging<ThemeProps>("theme settings", json,
                                       [](const Json& j) { return ThemeProps::fromJson(j); });
}

ProxyCardType proxyCardTypeSafeFromJson(const Json& value) {
    if (value.is_string()) {
        const auto& s = value.get_ref<const std::string&>();
        if (s == "loose" || s == "expand") return ProxyCardType::loose;
        if (s == "compact" || s == "min") return ProxyCardType::compact;
    }
    return ProxyCardType::standard;
}

ProxiesIconStyle proxiesIconStyleSafeFromJson(const Json& value) {
    if (value.is_string()) {
        const auto& s = value.get_ref<const std::string&>();
        if (s == "plain" || s == "icon") return ProxiesIconStyle::plain;
        if (s == "hidden" || s == "none") return ProxiesIconStyle::hidden;
    }
    return ProxiesIconStyle::filled;
}

void readProxyCardType(const Json& json, ProxyCardType& v) {
    v = proxyCardTypeSafeFromJson(json);
}
void readProxiesIconStyle(const Json& json, ProxiesIconStyle& v) {
    v = proxiesIconStyleSafeFromJson(json);
}

} // namespace orbelle

namespace orbelle {
ORBELLE_RECORD_CODEC(WindowProps)
ORBELLE_RECORD_CODEC(AccessControlProps)
ORBELLE_RECORD_CODEC(VpnProps)
ORBELLE_RECORD_CODEC(AuthenticationProps)
ORBELLE_RECORD_CODEC(NetworkProps)
ORBELLE_RECORD_CODEC(TextScale)
ORBELLE_RECORD_CODEC(ThemeProps)
ORBELLE_RECORD_CODEC(ProxiesStyleProps)
ORBELLE_RECORD_CODEC(Filter)
} // namespace orbelle
