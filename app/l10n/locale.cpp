/*
 * Splits a saved setting such as "zh_Hans_CN" into a Locale and joins a Locale back into text.
 * getLocaleForString() looks at the number of parts alone, and validLocaleForSetting() builds on
 * it and checks the form of each part. Text output goes through language(), so a deprecated
 * language code comes out as its current one.
 */
#include "app/l10n/locale.h"

#include <array>
#include <cctype>
#include <utility>
#include <vector>

namespace orbelle::l10n {

std::string_view currentLanguageCode(std::string_view code) {
    static constexpr std::array<std::pair<std::string_view, std::string_view>, 5> kDeprecated = {{
        {"in", "id"},
        {"iw", "he"},
        {"ji", "yi"},
        {"jw", "jv"},
        {"mo", "ro"},
    }};
    for (const auto& [old, current] : kDeprecated) {
        // The result views either a literal or the caller's own characters. A view from
        // Locale::language() must therefore not outlive its Locale.
        if (code == old) return current;
    }
    return code;
}

std::string_view Locale::language() const {
    return currentLanguageCode(languageCode);
}

std::string Locale::toString() const {
    std::string out(language());
    if (scriptCode && !scriptCode->empty()) out += "_" + *scriptCode;
    if (countryCode && !countryCode->empty()) out += "_" + *countryCode;
    return out;
}

} // namespace orbelle::l10n

namespace orbelle {

namespace {

bool allOfLength(std::string_view text, std::size_t minLength, std::size_t maxLength, int (*accept)(int)) {
    if (text.size() < minLength || text.size() > maxLength) return false;
    for (char c : text)
        if (!accept(static_cast<unsigned char>(c))) return false;
    return true;
}

} // namespace

std::optional<l10n::Locale> getLocaleForString(const std::optional<std::string>& text) {
    if (!text) return std::nullopt;
    std::vector<std::string> parts;
    std::size_t start = 0;
    for (;;) {
        // Empty parts are kept: "en_" gives the language "en" and a country that is present but
        // empty.
        const std::size_t sep = text->find('_', start);
        parts.push_back(text->substr(start, sep == std::string::npos ? sep : sep - start));
        if (sep == std::string::npos) break;
        if (parts.size() == 3) return std::nullopt; // a fourth part follows
        start = sep + 1;
    }
    if (parts.size() == 1) return l10n::Locale{std::move(parts[0]), std::nullopt, std::nullopt};
    if (parts.size() == 2) return l10n::Locale{std::move(parts[0]), std::nullopt, std::move(parts[1])};
    return l10n::Locale{std::move(parts[0]), std::move(parts[1]), std::move(parts[2])};
}

std::optional<l10n::Locale> validLocaleForSetting(const std::optional<std::string>& setting) {
    std::optional<l10n::Locale> locale = getLocaleForString(setting);
    if (!locale) return std::nullopt;
    if (!allOfLength(locale->languageCode, 2, 3, ::isalpha)) return std::nullopt;
    if (locale->scriptCode && !allOfLength(*locale->scriptCode, 4, 4, ::isalpha)) return std::nullopt;
    // An empty country fits neither length, so "en_" is refused, while "es_419" passes by its
    // digits. "zh_Hans" is refused too: the second of two parts counts as the country, and four
    // letters are too many.
    if (locale->countryCode && !allOfLength(*locale->countryCode, 2, 2, ::isalpha) &&
        !allOfLength(*locale->countryCode, 3, 3, ::isdigit))
        return std::nullopt;
    return locale;
}

} // namespace orbelle
