// A locale as the UI framework hands it over: language, optional script, optional country.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace orbelle::l10n {

struct Locale {
    std::string languageCode;
    std::optional<std::string> scriptCode;
    std::optional<std::string> countryCode;

    // The language code as the framework reports it: deprecated codes ("iw", "in", ...) mapped to
    // their current ones.
    std::string_view language() const;
    // The present, non-empty parts joined by "_" ("en", "en_US", "zh_Hans_CN").
    std::string toString() const;
    bool operator==(const Locale&) const = default;
};

std::string_view currentLanguageCode(std::string_view code);

} // namespace orbelle::l10n

namespace orbelle {

// The saved locale setting as a locale: one "_"-separated part is a language, two a language and a
// country, three a language, script and country, each taken as it is ("" is an empty language).
// None for no text and for any other number of parts.
std::optional<l10n::Locale> getLocaleForString(const std::optional<std::string>& text);

// The locale the setting names when it is a well-formed one (a language of two or three letters,
// a four-letter script, a country of two letters or three digits); none otherwise.
std::optional<l10n::Locale> validLocaleForSetting(const std::optional<std::string>& setting);

} // namespace orbelle
