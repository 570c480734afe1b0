// Application-side enumerations kept in the settings document and in records.
#pragma once

#include "app/enum/enum_table.h"

#include <array>
#include <cstdint>
#include <span>
#include <string_view>

namespace orbelle {

enum class TabAnimation { slide, fade };
ORBELLE_ENUM(TabAnimation, {TabAnimation::slide, "slide"}, {TabAnimation::fade, "fade"})

enum class LiquidGlassMode { none, standard, ultra };
ORBELLE_ENUM(LiquidGlassMode, {LiquidGlassMode::none, "none"}, {LiquidGlassMode::standard, "standard"},
             {LiquidGlassMode::ultra, "ultra"})

enum class ProxiesType { tab, list };
ORBELLE_ENUM(ProxiesType, {ProxiesType::tab, "tab"}, {ProxiesType::list, "list"})

enum class ProxiesLayout { loose, standard, tight };
ORBELLE_ENUM(ProxiesLayout, {ProxiesLayout::loose, "loose"}, {ProxiesLayout::standard, "standard"},
             {ProxiesLayout::tight, "tight"})

enum class ProxyCardType { loose, standard, compact };
ORBELLE_ENUM(ProxyCardType, {ProxyCardType::loose, "loose"}, {ProxyCardType::standard, "standard"},
             {ProxyCardType::compact, "compact"})

enum class ProxiesIconStyle { filled, plain, hidden };
ORBELLE_ENUM(ProxiesIconStyle, {ProxiesIconStyle::filled, "filled"}, {ProxiesIconStyle::plain, "plain"},
             {ProxiesIconStyle::hidden, "hidden"})

enum class ProxiesSortType { none, delay, name };
ORBELLE_ENUM(ProxiesSortType, {ProxiesSortType::none, "none"}, {ProxiesSortType::delay, "delay"},
             {ProxiesSortType::name, "name"})

enum class AccessControlMode { acceptSelected, rejectSelected };
ORBELLE_ENUM(AccessControlMode, {AccessControlMode::acceptSelected, "acceptSelected"},
             {AccessControlMode::rejectSelected, "rejectSelected"})

enum class AccessSortType { none, name, time };
ORBELLE_ENUM(AccessSortType, {AccessSortType::none, "none"}, {AccessSortType::name, "name"},
             {AccessSortType::time, "time"})

enum class RequestFeed { recent, live };
ORBELLE_ENUM(RequestFeed, {RequestFeed::recent, "recent"}, {RequestFeed::live, "live"})

enum class RestoreStrategy { compatible, override };
ORBELLE_ENUM(RestoreStrategy, {RestoreStrategy::compatible, "compatible"},
             {RestoreStrategy::override, "override"})

enum class HotAction {
    start,
    view,
    mode,
    proxy,
    tun,
    ruleMode,
    globalMode,
    directMode,
    delayTest,
    updateProfiles,
    copyEnv,
    exit
};
ORBELLE_ENUM(HotAction, {HotAction::start, "start"}, {HotAction::view, "view"}, {HotAction::mode, "mode"},
             {HotAction::proxy, "proxy"}, {HotAction::tun, "tun"}, {HotAction::ruleMode, "ruleMode"},
             {HotAction::globalMode, "globalMode"}, {HotAction::directMode, "directMode"},
             {HotAction::delayTest, "delayTest"}, {HotAction::updateProfiles, "updateProfiles"},
             {HotAction::copyEnv, "copyEnv"}, {HotAction::exit, "exit"})

enum class IpType { residential, mobile, business, hosting };
ORBELLE_ENUM(IpType, {IpType::residential, "residential"}, {IpType::mobile, "mobile"},
             {IpType::business, "business"}, {IpType::hosting, "hosting"})

enum class SupportPlatform { Windows, MacOS, Linux, Android, IOS };
ORBELLE_ENUM(SupportPlatform, {SupportPlatform::Windows, "Windows"}, {SupportPlatform::MacOS, "MacOS"},
             {SupportPlatform::Linux, "Linux"}, {SupportPlatform::Android, "Android"},
             {SupportPlatform::IOS, "IOS"})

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

enum class EditorFontSize { standard, large, extraLarge };
ORBELLE_ENUM(EditorFontSize, {EditorFontSize::standard, "standard"}, {EditorFontSize::large, "large"},
             {EditorFontSize::extraLarge, "extraLarge"})

// Font size of the text editor, in logical points.
constexpr int fontSize(EditorFontSize size) {
    constexpr std::array<int, 3> sizes = {16, 18, 20};
    return sizes[static_cast<std::size_t>(size)];
}

enum class DashboardWidget {
    currentOutbound,
    networkSpeed,
    outboundMode,
    vpnButton,
    networkTakeover,
    serviceStatus,
    profiles,
    proxyGroups,
    connectionStats,
    intranetIp,
    memoryInfo
};
ORBELLE_ENUM(DashboardWidget, {DashboardWidget::currentOutbound, "currentOutbound"},
             {DashboardWidget::networkSpeed, "networkSpeed"}, {DashboardWidget::outboundMode, "outboundMode"},
             {DashboardWidget::vpnButton, "vpnButton"}, {DashboardWidget::networkTakeover, "networkTakeover"},
             {DashboardWidget::serviceStatus, "serviceStatus"}, {DashboardWidget::profiles, "profiles"},
             {DashboardWidget::proxyGroups, "proxyGroups"},
             {DashboardWidget::connectionStats, "connectionStats"},
             {DashboardWidget::intranetIp, "intranetIp"}, {DashboardWidget::memoryInfo, "memoryInfo"})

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

enum class KeyboardModifier { alt, capsLock, control, fn, meta, shift };
ORBELLE_ENUM(KeyboardModifier, {KeyboardModifier::alt, "alt"}, {KeyboardModifier::capsLock, "capsLock"},
             {KeyboardModifier::control, "control"}, {KeyboardModifier::fn, "fn"},
             {KeyboardModifier::meta, "meta"}, {KeyboardModifier::shift, "shift"})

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
    switch (modifier) {
    case KeyboardModifier::alt:
        return detail::kAltKeys;
    case KeyboardModifier::capsLock:
        return detail::kCapsLockKeys;
    case KeyboardModifier::control:
        return detail::kControlKeys;
    case KeyboardModifier::fn:
        return detail::kFnKeys;
    case KeyboardModifier::meta:
        return detail::kMetaKeys;
    case KeyboardModifier::shift:
        return detail::kShiftKeys;
    }
    return {};
}

// The outside IP-information services whose reports an IP-quality record can carry.
enum class IpQualitySource { ipinfo, ipApi, ipapiIs, ipData, ipRegistry, ipQualityScore };
ORBELLE_ENUM(IpQualitySource, {IpQualitySource::ipinfo, "ipinfo"}, {IpQualitySource::ipApi, "ipApi"},
             {IpQualitySource::ipapiIs, "ipapiIs"}, {IpQualitySource::ipData, "ipData"},
             {IpQualitySource::ipRegistry, "ipRegistry"}, {IpQualitySource::ipQualityScore, "ipQualityScore"})

// The domain name of the service.
constexpr std::string_view ipQualitySourceValue(IpQualitySource source) {
    constexpr std::array<std::string_view, 6> domains = {"ipinfo.io", "ip-api.com",    "ipapi.is",
                                                         "ipdata.co", "ipregistry.co", "ipqualityscore.com"};
    return domains[static_cast<std::size_t>(source)];
}

} // namespace orbelle
