// Locale-name normalisation used to find a catalogue for a locale name.
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <string_view>

namespace orbelle::l10n {

// "C" -> "en_ISO"; "en-us" -> "en_US"; names under 5 characters and "zh_Hans_CN" unchanged.
std::string canonicalizedLocale(std::string_view name);
// "zh_Hans_CN" -> "zh_CN"; names under 10 characters unchanged.
std::string languageAndRegionLocale(std::string_view name);
// "en_US" -> "en"; "invalid" -> "in".
std::string languageOnlyLocale(std::string_view name);
// "iw" <-> "he", "fil" <-> "tl", "id" <-> "in", "no" <-> "nb"; nullopt for any other name.
std::optional<std::string> deprecatedLocaleAlias(std::string_view name);

// The first existing one of: the name, its canonical form, its language-and-region form, its
// language-only form, the deprecated alias of the name / of its language-only form / of its
// canonical form, and "fallback". No name: the current locale. nullopt when none exists.
std::optional<std::string> verifiedLocale(std::optional<std::string_view> name,
                                          const std::function<bool(std::string_view)>& exists);

} // namespace orbelle::l10n
