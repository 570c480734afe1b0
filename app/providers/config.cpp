/*
 * Joins the separately held settings sections into one Config value, and splits a loaded Config
 * back into their start values. A change in a section reruns the joining provider; its listener
 * compares the new document with the last one and asks the store action for a debounced save.
 * Joining and splitting cover the same eleven sections, so a new section has to be added to both,
 * or it is lost on saving or on loading.
 */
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
        // The arguments are positional and follow Config's own order, not the order of the
        // watches: profileId comes first here although it is watched sixth.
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
    // The container is captured by reference, so it has to outlive the returned subscription.
    return container.listen(configProvider, [&container](const Config* previous, const Config& next) {
        // A null previous leaves nothing to compare with, so that call goes on to request a save.
        if (previous && *previous == next) return;
        container.notifier(storeActionProvider).savePreferencesDebounce();
    });
}

ORBELLE_CONFIG_NOTIFIERS(ORBELLE_DEFINE_NOTIFIER_PROVIDER)

} // namespace orbelle
