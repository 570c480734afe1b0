/*
 * Loads catalogues, keeps the process-wide current instance and chooses the locale to use. The
 * load functions lead to one that initialises the messages, sets the current locale and marks the
 * state as loaded; currentAppLocalizations() depends on that mark and throws without it.
 * resolveLocale() is independent of this state and ranks supported locales against the user's
 * preferred ones.
 */
#include "app/l10n/localization_delegate.h"

#include "app/l10n/app_localizations.h"
#include "app/l10n/locale_names.h"
#include "app/l10n/message_registry.h"

#include <optional>
#include <stdexcept>

namespace orbelle {
namespace {

struct InstanceState {
    bool loaded = false; // some load has made a current instance
    // Made at the first read through currentAppLocalizations() and then kept; a later load doesn't
    // replace it.
    std::optional<AppLocalizations> taken;
};

InstanceState& instanceState() {
    static InstanceState state;
    return state;
}

// A country code that is present but empty names the language alone.
std::string localeName(const l10n::Locale& locale) {
    // This drops a script as well: "zh" with "Hans" and an empty country gives "zh", where
    // toString() would give "zh_Hans".
    if (locale.countryCode && locale.countryCode->empty()) return std::string(locale.language());
    return locale.toString();
}

} // namespace

AppLocalizations AppLocalizations::load(const l10n::Locale& locale) {
    const std::string canonical = l10n::canonicalizedLocale(localeName(locale));
    // Messages are initialised before the locale becomes current. If this throws, the former
    // locale and the `loaded` mark stay as they were.
    l10n::initializeMessages(canonical);
    l10n::setCurrentLocale(canonical);
    instanceState().loaded = true;
    return AppLocalizations();
}

AppLocalizations AppLocalizations::load(std::string_view name) {
    // Four parts or more: the whole name stands as the language.
    auto locale = getLocaleForString(std::string(name));
    return load(locale ? *locale : l10n::Locale{std::string(name), std::nullopt, std::nullopt});
}

const AppLocalizations& currentAppLocalizations() {
    auto& state = instanceState();
    if (!state.taken) {
        if (!state.loaded)
            throw std::logic_error("currentAppLocalizations read before any locale was loaded");
        state.taken.emplace();
    }
    return *state.taken;
}

const AppLocalizations& currentOrEnglishAppLocalizations() {
    try {
        return currentAppLocalizations();
    } catch (const std::logic_error&) {
        // Loading here has a lasting effect: "en" becomes the current locale and `loaded` is set,
        // so the next call succeeds in the try block.
        static const AppLocalizations english = AppLocalizations::load("en");
        return english;
    }
}

namespace l10n {

const std::vector<Locale>& AppLocalizationDelegate::supportedLocales() {
    static const std::vector<Locale> locales = {
        {"en", std::nullopt, std::nullopt}, {"es", std::nullopt, std::nullopt},
        {"fr", std::nullopt, std::nullopt}, {"ja", std::nullopt, std::nullopt},
        {"ko", std::nullopt, std::nullopt}, {"ru", std::nullopt, std::nullopt},
        {"zh", std::nullopt, "CN"},
    };
    return locales;
}

bool AppLocalizationDelegate::isSupported(const Locale& locale) const {
    for (const Locale& supported : supportedLocales()) {
        // Comparing languages alone lets "zh_TW" pass although the list names just "zh" with "CN".
        // language() also makes deprecated codes compare equal to their current ones.
        if (supported.language() == locale.language()) return true;
    }
    return false;
}

AppLocalizations AppLocalizationDelegate::load(const Locale& locale) const {
    return AppLocalizations::load(locale);
}

const AppLocalizationDelegate& appLocalizationDelegate() {
    static const AppLocalizationDelegate delegate;
    return delegate;
}

Locale resolveLocale(const std::vector<Locale>& preferred, const std::vector<Locale>& supported) {
    if (supported.empty()) throw std::invalid_argument("resolveLocale needs at least one supported locale");
    if (preferred.empty()) return supported.front();
    // Returns the first match in the order of `supported`, so that order settles ties.
    auto find = [&](auto&& same) -> const Locale* {
        for (const Locale& s : supported) {
            if (same(s)) return &s;
        }
        return nullptr;
    };
    const Locale* languageMatch = nullptr;
    const Locale* countryMatch = nullptr;
    for (std::size_t i = 0; i < preferred.size(); ++i) {
        const Locale& user = preferred[i];
        const auto language = user.language();
        if (find([&](const Locale& s) {
                return s.language() == language && s.scriptCode == user.scriptCode &&
                       s.countryCode == user.countryCode;
            })) {
            return user;
        }
        if (user.scriptCode) {
            if (auto m = find([&](const Locale& s) {
                    return s.language() == language && s.scriptCode == user.scriptCode;
                }))
                return *m;
        }
        if (user.countryCode) {
            if (auto m = find([&](const Locale& s) {
                    return s.language() == language && s.countryCode == user.countryCode;
                }))
                return *m;
        }
        // A language-only match of a higher-ranked locale beats this one's weaker matches.
        if (languageMatch) return *languageMatch;
        if (auto m = find([&](const Locale& s) { return s.language() == language; })) {
            // Kept as a candidate, not yet returned. With "en_US" and "en_GB" supported and
            // "en_AU", "en_GB" preferred, the first turn stores "en_US", sees the same language
            // next and goes on; the second turn finds "en_GB" exactly and returns it.
            languageMatch = m;
            // The first preferred locale may match by language at once, unless the next one is the
            // same language (and may match more closely).
            const bool nextSameLanguage = i + 1 < preferred.size() && preferred[i + 1].language() == language;
            if (i == 0 && !nextSameLanguage) return *languageMatch;
        }
        // The weakest match: same country, any language. The first one found is kept, so a
        // higher-ranked locale's country wins over a later one's.
        if (!countryMatch && user.countryCode) {
            countryMatch = find([&](const Locale& s) { return s.countryCode == user.countryCode; });
        }
    }
    // A language match beats a country match even when it was found later. With the application's
    // list, "de_CN" then "fr_FR" stores "zh_CN" by country first, yet "fr" is returned.
    if (languageMatch) return *languageMatch;
    if (countryMatch) return *countryMatch;
    return supported.front();
}

void resetLocalizationStateForTesting() {
    resetMessageRegistryForTesting();
    // Destroys the kept instance, so references obtained from currentAppLocalizations() before
    // this call must not be used after it.
    instanceState() = {};
}

} // namespace l10n
} // namespace orbelle
