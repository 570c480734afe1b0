// What the UI layer is told about the application's locales, and how a locale is chosen from the
// user's preferred ones.
#pragma once

#include "app/l10n/locale.h"

#include <vector>

namespace orbelle {
class AppLocalizations;
}

namespace orbelle::l10n {

class AppLocalizationDelegate {
public:
    // en, es, fr, ja, ko, ru, zh_CN; none with a script.
    static const std::vector<Locale>& supportedLocales();
    // Some supported locale has the same language (script and country ignored).
    bool isSupported(const Locale& locale) const;
    AppLocalizations load(const Locale& locale) const;
    // The UI layer loads again only when the resolved locale changes.
    bool shouldReload(const AppLocalizationDelegate&) const { return false; }
};

const AppLocalizationDelegate& appLocalizationDelegate();

// The standard resolution of preferred locales against supported ones: exact match, then language
// and script, language and country, language only, country only; the first supported locale when
// nothing matches (or nothing is preferred).
Locale resolveLocale(const std::vector<Locale>& preferred, const std::vector<Locale>& supported);

// Forgets catalogues, the current locale and the current instance (tests only).
void resetLocalizationStateForTesting();

} // namespace orbelle::l10n
