/*
 * Derives alternative spellings of a locale name and finds the first one that exists.
 * verifiedLocale() drives the search, with the caller's `exists` deciding what counts; the other
 * functions each produce one form from the name by position and length, without checking that it
 * is a real locale.
 */
#include "app/l10n/locale_names.h"

#include "app/l10n/message_lookup.h"

#include <array>

namespace orbelle::l10n {
namespace {

bool isSeparator(char c) {
    return c == '-' || c == '_';
}

// Index of the separator after the language part: at 2, else at 3; npos without one.
std::size_t separatorIndex(std::string_view name) {
    // The size is tested before the index. "en_US" has its separator at 2 and "fil_PH" at 3.
    if (name.size() > 2 && isSeparator(name[2])) return 2;
    if (name.size() > 3 && isSeparator(name[3])) return 3;
    return std::string_view::npos;
}

std::string toUpper(std::string_view s) {
    std::string out(s);
    for (char& c : out) {
        if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    }
    return out;
}

std::string toLower(std::string_view s) {
    std::string out(s);
    for (char& c : out) {
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    }
    return out;
}

std::string regionPart(std::string_view s) {
    // Up to three characters count as a region and become upper case. Something longer, such as
    // "Hans_CN", may begin with a script and keeps its case.
    return s.size() <= 3 ? toUpper(s) : std::string(s);
}

} // namespace

std::string canonicalizedLocale(std::string_view name) {
    if (name == "C") return "en_ISO";
    // Five characters is the shortest language, separator and region together, as in "en_US".
    if (name.size() < 5) return std::string(name);
    const std::size_t sep = separatorIndex(name);
    if (sep == std::string_view::npos) return std::string(name);
    return std::string(name.substr(0, sep)) + "_" + regionPart(name.substr(sep + 1));
}

std::string languageAndRegionLocale(std::string_view name) {
    if (name.size() < 10) return std::string(name);
    const std::size_t sep = separatorIndex(name);
    if (sep == std::string_view::npos) return std::string(name);
    std::string_view rest = name.substr(sep + 1);
    // Drops a four-letter script and its separator: from "zh_Hans_CN" the rest is "Hans_CN", whose
    // index 4 is a separator, which leaves "CN" and gives "zh_CN".
    if (rest.size() >= 5 && isSeparator(rest[4])) rest = rest.substr(5);
    return std::string(name.substr(0, sep)) + "_" + regionPart(rest);
}

std::string languageOnlyLocale(std::string_view name) {
    if (name == "invalid") return "in";
    if (name.size() < 2) return std::string(name);
    const std::size_t sep = separatorIndex(name);
    if (sep != std::string_view::npos) return toLower(name.substr(0, sep));
    // Without a separator, two or three characters are taken as a language code and lowered; a
    // longer name stays as it is.
    return name.size() < 4 ? toLower(name) : std::string(name);
}

std::optional<std::string> deprecatedLocaleAlias(std::string_view name) {
    static constexpr std::array<std::pair<std::string_view, std::string_view>, 4> kPairs = {{
        {"iw", "he"},
        {"fil", "tl"},
        {"id", "in"},
        {"no", "nb"},
    }};
    // Pairs work in both directions, unlike currentLanguageCode(), which maps old codes to current
    // ones.
    for (const auto& [a, b] : kPairs) {
        if (name == a) return std::string(b);
        if (name == b) return std::string(a);
    }
    return std::nullopt;
}

std::optional<std::string> verifiedLocale(std::optional<std::string_view> name,
                                          const std::function<bool(std::string_view)>& exists) {
    // Calls itself once, now with a name, so the current locale goes through the same steps.
    if (!name) return verifiedLocale(std::string_view(currentLocaleRef()), exists);
    if (exists(*name)) return std::string(*name);
    const std::string canonical = canonicalizedLocale(*name);
    const std::string languageOnly = languageOnlyLocale(*name);
    std::optional<std::string> candidates[] = {
        canonical,
        languageAndRegionLocale(*name),
        languageOnly,
        deprecatedLocaleAlias(*name),
        deprecatedLocaleAlias(languageOnly),
        deprecatedLocaleAlias(canonical),
        std::string("fallback"),
    };
    // The array's order is the order of preference, and an absent alias is skipped. For "iw_IL"
    // with a catalogue for "he" alone, the canonical, region and language forms fail, and the
    // alias of "iw" is found.
    for (auto& candidate : candidates) {
        if (candidate && exists(*candidate)) return std::move(*candidate);
    }
    return std::nullopt;
}

} // namespace orbelle::l10n
