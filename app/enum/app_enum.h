// Application-side enumerations kept in the settings document and in records.
#pragma once

#include "app/enum/enum_table.h"

#include <array>
#include <cstdint>
#include <span>
#include <string_view>

namespace orbelle {

ORBELLE_ENUM_CLASS(TabAnimation, slide, fade)

ORBELLE_ENUM_CLASS(LiquidGlassMode, none, standard, ultra)

ORBELLE_ENUM_CLASS(ProxiesType, tab, list)

ORBELLE_ENUM_CLASS(ProxiesLayout, loose, standard, tight)

ORBELLE_ENUM_CLASS(ProxyCardType, loose, standard, compact)

ORBELLE_ENUM_CLASS(ProxiesIconStyle, filled, plain, hidden)

ORBELLE_ENUM_CLASS(ProxiesSortType, none, delay, name)

ORBELLE_ENUM_CLASS(AccessControlMode, acceptSelected, rejectSelected)

ORBELLE_ENUM_CLASS(AccessSortType, none, name, time)

ORBELLE_ENUM_CLASS(RequestFeed, recent, live)

ORBELLE_ENUM_CLASS(RestoreStrategy, compatible, override)

ORBELLE_ENUM_CLASS(HotAction, start, view, mode, proxy, tun, ruleMode, globalMode, directMode, delayTest,
                   updateProfiles, copyEnv, exit)

ORBELLE_ENUM_CLASS(IpType, residential, mobile, business, hosting)

ORBELLE_ENUM_CLASS(SupportPlatform, Windows, MacOS, Linux, Android, IOS)

// The platform this build runs on.
constexpr SupportPlatform currentPlatform() {
#if defined(__ANDROID__)
    return SupportPlatform::Android;
#elif defined(__APPLE__)
    return SupportPlatform::MacOS;
#elif defined(_WIN32)
    return SupportPlatform::Windows;
#else
    return SupportPlatform::Linux;
#endif
}

ORBELLE_ENUM_CLASS(EditorFontSize, standard, large, extraLarge)

// Font size of the text editor, in logical points.
constexpr int fontSize(EditorFontSize size) {
    constexpr std::array<int, 3> sizes = {16, 18, 20};
    return sizes[static_cast<std::size_t>(size)];
}

ORBELLE_ENUM_CLASS(DashboardWidget, currentOutbound, networkSpeed, outboundMode, vpnButton, networkTakeover,
                   serviceStatus, profiles, proxyGroups, connectionStats, intranetIp, memoryInfo)

namespace detail {
inline constexpr std::array<SupportPlatform, 5> kAllPlatforms = {
    SupportPlatform::Windows, SupportPlatform::MacOS, SupportPlatform::Linux, SupportPlatform::Android,
    SupportPlatform::IOS};
inline constexpr std::array<SupportPlatform, 1> kVpnButtonPlatforms = {SupportPlatform::Android};
inline constexpr std::array<SupportPlatform, 3> kNetworkTakeoverPlatforms = {
    SupportPlatform::Linux, SupportPlatform::MacOS, SupportPlatform::Windows};
} // namespace detail

// The platforms on which the widget is offered.
constexpr std::span<const SupportPlatform> platforms(DashboardWidget widget) {
    switch (widget) {
    case DashboardWidget::vpnButton:
        return detail::kVpnButtonPlatforms;
    case DashboardWidget::networkTakeover:
        return detail::kNetworkTakeoverPlatforms;
    default:
        return detail::kAllPlatforms;
    }
}

ORBELLE_ENUM_CLASS(KeyboardModifier, alt, capsLock, control, fn, meta, shift)

namespace detail {
// USB HID usage codes (page 7 in the high part); 0x12 is the toolkit's own code for Fn.
inline constexpr std::array<std::uint32_t, 2> kAltKeys = {0x700E2, 0x700E6};
inline constexpr std::array<std::uint32_t, 1> kCapsLockKeys = {0x70039};
inline constexpr std::array<std::uint32_t, 2> kControlKeys = {0x700E0, 0x700E4};
inline constexpr std::array<std::uint32_t, 1> kFnKeys = {0x12};
inline constexpr std::array<std::uint32_t, 2> kMetaKeys = {0x700E3, 0x700E7};
inline constexpr std::array<std::uint32_t, 2> kShiftKeys = {0x700E1, 0x700E5};
} // namespace detail

// The physical keys that count as the modifier, left before right.
constexpr std::span<const std::uint32_t> physicalKeys(KeyboardModifier modifier) {
    constexpr std::array<std::span<const std::uint32_t>, 6> keys = {
        detail::kAltKeys, detail::kCapsLockKeys, detail::kControlKeys,
        detail::kFnKeys,  detail::kMetaKeys,     detail::kShiftKeys};
    const auto index = static_cast<std::size_t>(modifier);
    return index < keys.size() ? keys[index] : std::span<const std::uint32_t>{};
}

// The outside IP-information services whose reports an IP-quality record can carry.
ORBELLE_ENUM_CLASS(IpQualitySource, ipinfo, ipApi, ipapiIs, ipData, ipRegistry, ipQualityScore)

// The domain name of the service.
constexpr std::string_view ipQualitySourceValue(IpQualitySource source) {
    constexpr std::array<std::string_view, 6> domains = {"ipinfo.io", "ip-api.com",    "ipapi.is",
                                                         "ipdata.co", "ipregistry.co", "ipqualityscore.com"};
    return domains[static_cast<std::size_t>(source)];
}

} // namespace orbelle
