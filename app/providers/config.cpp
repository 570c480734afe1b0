#include "app/providers/config.h"

#include "app/providers/actions/store_action.h"

namespace orbelle {

const Provider<Config> configProvider{
    "configProvider", Lifetime::autoDispose, [](Ref& ref) {
        AppSettingProps app = ref.watch(appSettingProvider);
        WindowProps window = ref.watch(windowSettingProvider);
        VpnProps vpn = ref.watch(vpnSettingProvider);
        NetworkProps network = ref.watch(networkSettingProvider);
        ThemeProps theme = ref.watch(themeSettingProvider);
        auto profileId = ref.watch(currentProfileIdProvider);
        auto dav = ref.watch(davSettingProvider);
        auto hotKeys = ref.watch(hotKeyActionsProvider);
        ProxiesStyleProps style = ref.watch(proxiesStyleSettingProvider);
        PatchClashConfig patch = ref.watch(patchClashConfigProvider);
        auto excluded = ref.watch(excludeSSIDsProvider);
        return Config{std::move(profileId), std::move(hotKeys), std::move(app),     std::move(dav),
                      std::move(network),   std::move(vpn),     std::move(theme),   std::move(style),
                      std::move(window),    std::move(patch),   std::move(excluded)};
    }};

std::vector<Override> buildConfigOverrides(const Config& config) {
    return {
        appSettingProvider.overrideWithValue(config.appSettingProps),
        windowSettingProvider.overrideWithValue(config.windowProps),
        vpnSettingProvider.overrideWithValue(config.vpnProps),
        networkSettingProvider.overrideWithValue(config.networkProps),
        themeSettingProvider.overrideWithValue(config.themeProps),
        currentProfileIdProvider.overrideWithValue(config.currentProfileId),
        davSettingProvider.overrideWithValue(config.davProps),
        hotKeyActionsProvider.overrideWithValue(config.hotKeyActions),
        proxiesStyleSettingProvider.overrideWithValue(config.proxiesStyleProps),
        patchClashConfigProvider.overrideWithValue(config.patchClashConfig),
        excludeSSIDsProvider.overrideWithValue(config.excludeSSIDs),
    };
}

Subscription installConfigSaving(ProviderContainer& container) {
    return container.listen(configProvider, [&container](const Config* previous, const Config& next) {
        if (previous && *previous == next) return;
        container.notifier(storeActionProvider).savePreferencesDebounce();
    });
}

} // namespace orbelle

// The providers are defined here, not inline in the header: an inline definition made every file
// that includes the header compile the providers' elements again.
namespace orbelle {

const NotifierProvider<AppSetting> appSettingProvider{"appSettingProvider", Lifetime::autoDispose};
const NotifierProvider<WindowSetting> windowSettingProvider{"windowSettingProvider", Lifetime::keepAlive};
const NotifierProvider<VpnSetting> vpnSettingProvider{"vpnSettingProvider", Lifetime::autoDispose};
const NotifierProvider<NetworkSetting> networkSettingProvider{"networkSettingProvider",
                                                              Lifetime::autoDispose};
const NotifierProvider<ThemeSetting> themeSettingProvider{"themeSettingProvider", Lifetime::autoDispose};
const NotifierProvider<CurrentProfileId> currentProfileIdProvider{"currentProfileIdProvider",
                                                                  Lifetime::autoDispose};
const NotifierProvider<DavSetting> davSettingProvider{"davSettingProvider", Lifetime::autoDispose};
const NotifierProvider<HotKeyActions> hotKeyActionsProvider{"hotKeyActionsProvider", Lifetime::autoDispose};
const NotifierProvider<ProxiesStyleSetting> proxiesStyleSettingProvider{"proxiesStyleSettingProvider",
                                                                        Lifetime::autoDispose};
const NotifierProvider<detail::PatchClashConfig> patchClashConfigProvider{"patchClashConfigProvider",
                                                                          Lifetime::autoDispose};
const NotifierProvider<ExcludeSSIDs> excludeSSIDsProvider{"excludeSSIDsProvider", Lifetime::autoDispose};

} // namespace orbelle
