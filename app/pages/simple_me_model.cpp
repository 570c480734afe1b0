/*
 * Gathers the account facts and settings the Me page is arranged by into one comparable value, and
 * turns quota and language choices into what the page shows or stores. The provider watches its
 * sources, so a change in one of them computes the model again. A missing optional has a meaning
 * of its own here: a quota not loaded yet, or the system's language.
 */
#include "app/pages/simple_me_model.h"

#include "app/l10n/app_localizations.h"
#include "app/l10n/localization_delegate.h"
#include "app/providers/app.h"
#include "app/providers/config.h"
#include "app/providers/platform_agent.h"
#include "app/providers/platform_invite.h"
#include "app/providers/socks5_chain.h"
#include "app/widgets/simple_account_presentation.h"

namespace orbelle {

const Provider<SimpleMeModel> simpleMeModelProvider{
    "simpleMeModelProvider", Lifetime::autoDispose, [](Ref& ref) {
        SimpleMeModel m;
        m.platformOnly = ref.watch(platformOnlyProvider);
        const SimpleAccountPresentation account = watchSimpleAccount(ref);
        m.signedIn = account.signedIn();
        m.advanced = account.hasAdvancedFeatures();
        m.invite = ref.watch(select(platformInviteProvider, &PlatformInviteState::overview));
        // Only the yes or no enters the model; without an overview the answer is no.
        m.agent = ref.watch(select(platformAgentProvider, [](const PlatformAgentState& s) {
            return s.overview && s.overview->isAgent();
        }));
        m.inviteBannerDismissed =
            ref.watch(select(appSettingProvider, &AppSettingProps::inviteBannerDismissed));
        m.locale = getLocaleForString(ref.watch(select(appSettingProvider, &AppSettingProps::locale)));
        m.themeMode = ref.watch(select(themeSettingProvider, &ThemeProps::themeMode));
        m.chainAllowed = ref.watch(socks5ChainAllowedProvider);
        return m;
    }};

std::optional<std::string> devicesQuotaText(const AppLocalizations& l10n,
                                            const std::optional<PlatformDeviceSummary>& summary) {
    // The order matters: a missing summary must be caught before it is dereferenced, and an
    // unlimited plan must not show its limit.
    if (!summary) return std::nullopt;
    if (summary->unlimited) return l10n.platformDeviceUnlimited();
    return l10n.platformDeviceQuotaShort(summary->used, summary->limit);
}

std::vector<std::optional<l10n::Locale>> meLanguageOptions() {
    // The first entry is the empty choice, so the list is never empty and is one longer than the
    // supported locales.
    std::vector<std::optional<l10n::Locale>> options{std::nullopt};
    for (const l10n::Locale& locale : l10n::AppLocalizationDelegate::supportedLocales())
        options.emplace_back(locale);
    return options;
}

std::optional<std::string> meLanguageSetting(const std::optional<l10n::Locale>& choice) {
    if (!choice) return std::nullopt;
    return choice->toString();
}

} // namespace orbelle
