#include "l10n/locale.h"

#include <array>
#include <utility>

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
