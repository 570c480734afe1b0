// The settings: one notifier per section of `Config`, so a change of the theme rebuilds nothing that
// depends on the network settings, and `configProvider`, the whole document reassembled from them.
//
//   container.notifier(themeSettingProvider).update([](ThemeProps p) { p.pureBlack = true; return p; });
//   Mode mode = container.read(select(patchClashConfigProvider, &PatchClashConfig::mode));
//   Subscription saving = installConfigSaving(container); // the app-state manager keeps it for the run
//
// An update whose result equals the section notifies nobody and saves nothing. Every section except
// the window settings is dropped when unobserved and comes back with its loaded value, so the
// permanent listener of installConfigSaving keeps them alive.
#pragma once

#include "app/models/config.h"
#include "app/providers/provider.h"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace orbelle {

class AppSetting final : public ValueNotifier<AppSettingProps> {};
class WindowSetting final : public ValueNotifier<WindowProps> {};
class VpnSetting final : public ValueNotifier<VpnProps> {};
class NetworkSetting final : public ValueNotifier<NetworkProps> {};
class ThemeSetting final : public ValueNotifier<ThemeProps> {};
class CurrentProfileId final : public ValueNotifier<std::optional<std::int64_t>> {};
class DavSetting final : public ValueNotifier<std::optional<DAVProps>> {};
class HotKeyActions final : public ValueNotifier<std::vector<HotKeyAction>> {};
class ProxiesStyleSetting final : public ValueNotifier<ProxiesStyleProps> {};
namespace detail {
// The settings of the proxy core.
class PatchClashConfig final : public ValueNotifier<orbelle::PatchClashConfig> {};
} // namespace detail
// Wi-Fi networks on which the proxy listeners are suspended.
class ExcludeSSIDs final : public ValueNotifier<std::vector<std::string>> {};

#define ORBELLE_CONFIG_NOTIFIERS(X)                                                                          \
    X(AppSetting, appSettingProvider, autoDispose)                                                           \
    X(WindowSetting, windowSettingProvider, keepAlive)                                                       \
    X(VpnSetting, vpnSettingProvider, autoDispose)                                                           \
    X(NetworkSetting, networkSettingProvider, autoDispose)                                                   \
    X(ThemeSetting, themeSettingProvider, autoDispose)                                                       \
    X(CurrentProfileId, currentProfileIdProvider, autoDispose)                                               \
    X(DavSetting, davSettingProvider, autoDispose)                                                           \
    X(HotKeyActions, hotKeyActionsProvider, autoDispose)                                                     \
    X(ProxiesStyleSetting, proxiesStyleSettingProvider, autoDispose)                                         \
    X(detail::PatchClashConfig, patchClashConfigProvider, autoDispose)                                       \
    X(ExcludeSSIDs, excludeSSIDsProvider, autoDispose)
ORBELLE_CONFIG_NOTIFIERS(ORBELLE_DECLARE_NOTIFIER_PROVIDER)

// The settings document, rebuilt whenever a section changes.
extern const Provider<Config> configProvider;

// The loaded sections as the start values of the eleven notifiers.
std::vector<Override> buildConfigOverrides(const Config& config);

// The permanent listener of the settings: it keeps the eleven sections alive and, after each change,
// saves the document once the settings have been quiet for 600 ms. Saving ends with the subscription.
[[nodiscard]] Subscription installConfigSaving(ProviderContainer& container);

} // namespace orbelle
