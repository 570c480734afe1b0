// The smaller sections of the settings document: window geometry, VPN switches with access control,
// system proxy and local credentials, theme, proxies-page layout and the node-name filters.
#pragma once

#include "app/enum/app_enum.h"
#include "app/models/record.h"
#include "vessa_ui/values/theme_mode.h"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

// The UI kit's appearance modes and colour styles, stored by name.
namespace vessa {
ORBELLE_ENUM(ThemeMode, {ThemeMode::system, "system"}, {ThemeMode::light, "light"}, {ThemeMode::dark, "dark"})
ORBELLE_ENUM(ColorStyle, {ColorStyle::vivid, "vivid"}, {ColorStyle::tinted, "tinted"},
             {ColorStyle::soft, "soft"}, {ColorStyle::monochrome, "monochrome"})
} // namespace vessa

namespace orbelle {

using vessa::ColorStyle;
using vessa::ThemeMode;

struct WindowSize {
    double width = 0;
    double height = 0;
    bool operator==(const WindowSize&) const = default;
};

struct WindowProps {
    double width = 0;
    double height = 0;
    std::optional<double> top;
    std::optional<double> left;
    std::optional<double> scale;
    bool operator==(const WindowProps&) const = default;

    // None while the size is empty.
    std::optional<WindowSize> savedSize() const;
};
ORBELLE_RECORD(WindowProps, ORBELLE_FIELD(width), ORBELLE_FIELD(height), ORBELLE_FIELD(top),
               ORBELLE_FIELD(left), ORBELLE_FIELD(scale))

struct AccessControlProps {
    bool enable = false;
    AccessControlMode mode = AccessControlMode::rejectSelected;
    std::vector<std::string> acceptList;
    std::vector<std::string> rejectList;
    AccessSortType sort = AccessSortType::none;
    bool isFilterSystemApp = true;
    bool isFilterNonInternetApp = true;
    bool operator==(const AccessControlProps&) const = default;

    const std::vector<std::string>& currentList() const;
};
ORBELLE_RECORD(AccessControlProps, ORBELLE_FIELD(enable), ORBELLE_FIELD(mode), ORBELLE_FIELD(acceptList),
               ORBELLE_FIELD(rejectList), ORBELLE_FIELD(sort), ORBELLE_FIELD(isFilterSystemApp),
               ORBELLE_FIELD(isFilterNonInternetApp))

struct VpnProps {
    bool enable = true;
    bool systemProxy = true;
    bool ipv6 = false;
    bool allowBypass = true;
    bool dnsHijacking = false;
    AccessControlProps accessControlProps;
    bool operator==(const VpnProps&) const = default;
};
ORBELLE_RECORD(VpnProps, ORBELLE_FIELD(enable), ORBELLE_FIELD(systemProxy), ORBELLE_FIELD(ipv6),
               ORBELLE_FIELD(allowBypass), ORBELLE_FIELD(dnsHijacking), ORBELLE_FIELD(accessControlProps))

// The password belongs in the secure store: the JSON form always carries "" in its place, and a
// password still found in an old document is read once and dropped at the next save.
struct AuthenticationProps {
    bool enable = false;
    std::string username;
    std::string password;
    bool operator==(const AuthenticationProps&) const = default;

    // ["user:password"] when enabled with a user name; the core's "authentication" list.
    std::vector<std::string> credentials() const;
};
void writeWithoutPassword(Json& out, const std::string& password);
ORBELLE_RECORD(AuthenticationProps, ORBELLE_FIELD(enable), ORBELLE_FIELD(username),
               ORBELLE_FIELD(password).secret().writeWith(writeWithoutPassword))

const std::vector<std::string>& defaultBypassDomain();

struct NetworkProps {
    bool systemProxy = true;
    std::vector<std::string> bypassDomain = defaultBypassDomain();
    bool bypassPrivateRoute = true;
    bool autoSetSystemDns = true;
    bool appendSystemDns = false;
    AuthenticationProps authentication;
    bool operator==(const NetworkProps&) const = default;
};
ORBELLE_RECORD(NetworkProps, ORBELLE_FIELD(systemProxy), ORBELLE_FIELD(bypassDomain),
               ORBELLE_FIELD(bypassPrivateRoute), ORBELLE_FIELD(autoSetSystemDns),
               ORBELLE_FIELD(appendSystemDns), ORBELLE_FIELD(authentication))

struct TextScale {
    bool enable = false;
    double scale = 1.0;
    bool operator==(const TextScale&) const = default;
};
ORBELLE_RECORD(TextScale, ORBELLE_FIELD(enable), ORBELLE_FIELD(scale))

inline constexpr std::int64_t kDefaultPrimaryColor = 0xFFF47735;
const std::vector<std::int64_t>& defaultPrimaryColors();

struct ThemeProps {
    std::optional<std::int64_t> primaryColor = kDefaultPrimaryColor; // a present section without it: none
    std::vector<std::int64_t> primaryColors = defaultPrimaryColors();
    ThemeMode themeMode = ThemeMode::system;
    ColorStyle colorStyle = ColorStyle::vivid;
    bool pureBlack = false;
    bool sidebarBlur = false;
    LiquidGlassMode liquidGlass = LiquidGlassMode::none;
    TextScale textScale;
    std::optional<std::string> fontFamily;
    bool operator==(const ThemeProps&) const = default;

    // Strict: a wrong type or an unknown name throws.
    static ThemeProps fromJson(const Json& json);
    // Null gives the default section; damaged values are dropped under the label "theme settings".
    static ThemeProps safeFromJson(const Json& json);
};
ORBELLE_RECORD(ThemeProps, ORBELLE_FIELD(primaryColor), ORBELLE_FIELD(primaryColors),
               ORBELLE_FIELD(themeMode), ORBELLE_FIELD(colorStyle), ORBELLE_FIELD(pureBlack),
               ORBELLE_FIELD(sidebarBlur), ORBELLE_FIELD(liquidGlass), ORBELLE_FIELD(textScale),
               ORBELLE_FIELD(fontFamily).key("systemFontFamily"))

template <> struct JsonCodec<ThemeProps> : OwnReaderCodec<ThemeProps, &ThemeProps::fromJson> {};

// The raw values the enumeration decoders then read, with the earlier layouts mapped.
Json readColorStyle(const Json& section);
Json readLiquidGlass(const Json& section);

// Accept any value, earlier names included; never fail.
ProxyCardType proxyCardTypeSafeFromJson(const Json& value);
ProxiesIconStyle proxiesIconStyleSafeFromJson(const Json& value);
void readProxyCardType(const Json& json, ProxyCardType& v);
void readProxiesIconStyle(const Json& json, ProxiesIconStyle& v);

struct ProxiesStyleProps {
    ProxiesType type = ProxiesType::list;
    ProxiesSortType sortType = ProxiesSortType::none;
    ProxiesLayout layout = ProxiesLayout::standard;
    ProxiesIconStyle iconStyle = ProxiesIconStyle::filled;
    ProxyCardType cardType = ProxyCardType::standard;
    bool hideTimeoutProxies = false;
    bool operator==(const ProxiesStyleProps&) const = default;
};
ORBELLE_RECORD(ProxiesStyleProps, ORBELLE_FIELD(type), ORBELLE_FIELD(sortType), ORBELLE_FIELD(layout),
               ORBELLE_FIELD(iconStyle).readWith(readProxiesIconStyle),
               ORBELLE_FIELD(cardType).readWith(readProxyCardType), ORBELLE_FIELD(hideTimeoutProxies))

// A node-name filter preset: a label and the regular expression matched against node names.
struct Filter {
    std::string label;
    std::string regex;
    bool operator==(const Filter&) const = default;
};
ORBELLE_RECORD(Filter, ORBELLE_FIELD(label).required(), ORBELLE_FIELD(regex).required())

} // namespace orbelle
