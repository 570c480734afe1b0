/*
 * Supplies the behaviour behind the settings records: values derived from stored fields, the
 * default lists, and readers that accept earlier key names and value spellings.
 * ThemeProps::fromJson first maps old layouts onto the current keys in a copy of the section and
 * then lets the record reader decode that copy. The proxies-page enumerations instead go through
 * name tables with a fallback, so an unknown value there does not fail the decode.
 */
#include "app/models/settings_sections.h"

#include "app/models/tolerant_decode.h"

#include <string_view>

namespace orbelle {

std::optional<WindowSize> WindowProps::savedSize() const {
    if (width <= 0 || height <= 0) return std::nullopt;
    return WindowSize{width, height};
}

// Returns a reference into this object, valid while it lives. Every mode other than acceptSelected
// uses the reject list.
const std::vector<std::string>& AccessControlProps::currentList() const {
    return mode == AccessControlMode::acceptSelected ? acceptList : rejectList;
}

// An empty password is still accepted and gives "user:".
std::vector<std::string> AuthenticationProps::credentials() const {
    if (!enable || username.empty()) return {};
    return {username + ":" + password};
}

// The password argument is ignored on purpose of the format: the key stays present in the document
// with an empty string.
void writeWithoutPassword(Json& out, const std::string&) {
    out = "";
}

// The function-local static is built on first use, so the default member initialiser in
// NetworkProps can call this at any time, static initialisation included.
const std::vector<std::string>& defaultBypassDomain() {
    // Special-use names first: they never resolve outside the local network.
    static const std::vector<std::string> list{
        "*.lan",    "*.home.arpa", "*.internal", "*.localdomain", "*.localhost", "localhost",
        "*.local",  "127.*",       "10.*",       "172.16.*",      "172.17.*",    "172.18.*",
        "172.19.*", "172.2*",      "172.30.*",   "172.31.*",      "192.168.*"};
    return list;
}

// The values exceed a signed 32-bit integer, hence the 64-bit elements. The first one equals
// kDefaultPrimaryColor.
const std::vector<std::int64_t>& defaultPrimaryColors() {
    static const std::vector<std::int64_t> colors{0xFFF47735, 0xFF007AFF, 0xFFCB30E0, 0xFFFF2D55, 0xFFFF383C,
                                                  0xFFFF8D28, 0xFFFFCC00, 0xFF34C759, 0xFF8E8E93};
    return colors;
}

// The callback translates names stored under the old key: "tonalSpot" and "neutral" both become
// "soft", and a name without a counterpart becomes null.
Json readColorStyle(const Json& section) {
    return readRenamedKey(section, "colorStyle", "schemeVariant", [](const std::string& name) -> Json {
        if (name == "monochrome") return "monochrome";
        if (name == "tonalSpot" || name == "neutral") return "soft";
        return nullptr;
    });
}

// An earlier layout stored a boolean, so true becomes "standard" and false "none". Other values
// pass through unchanged for the enumeration decoder to judge.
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
    // The member initialiser would otherwise leave the default colour in place when the section
    // has no primary colour.
    v.primaryColor.reset();
    readRecordFields(prepared, v);
    return v;
}

ThemeProps ThemeProps::safeFromJson(const Json& json) {
    return decodeSectionSalvaging<ThemeProps>("theme settings", json);
}

namespace {

// A value by its name or by the name an earlier version wrote for it.
template <class E> struct NamedOrAlias {
    std::string_view name;
    std::string_view alias;
    E value;
};

// The comparison is exact, including case. The fallback's own name needs no table row: "standard"
// matches nothing in the card table and ends up as ProxyCardType::standard anyway, while "expand"
// and "loose" both give loose.
template <class E, std::size_t N>
E fromNameOrAlias(const Json& value, const NamedOrAlias<E> (&names)[N], E fallback) {
    if (!value.is_string()) return fallback;
    const auto& s = value.get_ref<const std::string&>();
    for (const NamedOrAlias<E>& n : names)
        if (s == n.name || s == n.alias) return n.value;
    return fallback;
}

} // namespace

ProxyCardType proxyCardTypeSafeFromJson(const Json& value) {
    static constexpr NamedOrAlias<ProxyCardType> names[] = {{"loose", "expand", ProxyCardType::loose},
                                                            {"compact", "min", ProxyCardType::compact}};
    return fromNameOrAlias(value, names, ProxyCardType::standard);
}

ProxiesIconStyle proxiesIconStyleSafeFromJson(const Json& value) {
    static constexpr NamedOrAlias<ProxiesIconStyle> names[] = {{"plain", "icon", ProxiesIconStyle::plain},
                                                               {"hidden", "none", ProxiesIconStyle::hidden}};
    return fromNameOrAlias(value, names, ProxiesIconStyle::filled);
}

// Adapts the decoder to the signature that readWith takes in the ProxiesStyleProps record.
void readProxyCardType(const Json& json, ProxyCardType& v) {
    v = proxyCardTypeSafeFromJson(json);
}
void readProxiesIconStyle(const Json& json, ProxiesIconStyle& v) {
    v = proxiesIconStyleSafeFromJson(json);
}

} // namespace orbelle

namespace orbelle {
// Follows the order of the ORBELLE_RECORD declarations in the header. WindowSize has no record, as
// savedSize derives it from WindowProps.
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
