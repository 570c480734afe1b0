// What the Me page shows as a value: the account facts and settings its arrangement depends on, and
// the rules of the invitation entry and banner, the device quota and the language choices.
//
//   SimpleMeModel m = container.read(simpleMeModelProvider);
//   if (m.showInvite()) ...;
#pragma once

#include "app/l10n/locale.h"
#include "app/models/platform_device.h"
#include "app/models/platform_invite.h"
#include "app/models/settings_sections.h"
#include "app/providers/provider.h"

#include <optional>
#include <string>
#include <vector>

namespace orbelle {

class AppLocalizations;

struct SimpleMeModel {
    bool platformOnly = true;
    // The account holds a session token.
    bool signedIn = false;
    // The account's plan includes the advanced features.
    bool advanced = false;
    std::optional<PlatformInviteOverview> invite;
    bool agent = false;
    bool inviteBannerDismissed = false;
    std::optional<l10n::Locale> locale;
    ThemeMode themeMode = ThemeMode::system;
    bool chainAllowed = false;
    bool operator==(const SimpleMeModel&) const = default;

    // Agents have a programme of their own; an invitation the service closed is not offered.
    bool showInvite() const { return (!invite || invite->enabled) && !agent; }
    bool showInviteBanner() const { return signedIn && showInvite() && invite && !inviteBannerDismissed; }
};

extern const Provider<SimpleMeModel> simpleMeModelProvider;

// The devices row's quota: none before the summary loads, the unlimited text, else "used / limit".
std::optional<std::string> devicesQuotaText(const AppLocalizations& l10n,
                                            const std::optional<PlatformDeviceSummary>& summary);

// The language row's choices: the system language (none), then the catalogue's locales in order.
std::vector<std::optional<l10n::Locale>> meLanguageOptions();
// What choosing a language stores: the locale's text form ("zh_CN"), or none for the system's.
std::optional<std::string> meLanguageSetting(const std::optional<l10n::Locale>& choice);

} // namespace orbelle
