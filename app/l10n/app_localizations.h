// Every user-visible text of the application, one member per message key. Each member returns the
// text of the current locale's catalogue and carries its English text for when no catalogue (or no
// entry) serves the locale.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace orbelle {
namespace l10n {
struct Locale;
}

class AppLocalizations {
public:
    // Registers the locale's catalogue (when one matches), makes its canonical name the current
    // locale, and makes the new instance the current one. Completes at once.
    static AppLocalizations load(const l10n::Locale& locale);
    // Same, for a name of one to three "_"-separated parts ("es", "en_US", "zh_Hans_CN").
    static AppLocalizations load(std::string_view localeName);

    // One member per key of app_localization_members.txt, generated from catalogs/en.json into the
    // build folder: a getter for a fixed text, a method with the arguments {p1}, {p2}, ... otherwise.
    // A key that is a C++ keyword gets "Text" appended ("auto" is autoText).
#include "app/l10n/app_localization_declarations.inc"
};

// The instance of the latest load, for code outside the widget tree. Throws std::logic_error when
// read before the first load (a programming error); a later read tries again.
const AppLocalizations& currentAppLocalizations();
// The same, for code that may run before the start-up loads a locale: then English, loaded at the
// first such read.
const AppLocalizations& currentOrEnglishAppLocalizations();

namespace l10n {
using orbelle::AppLocalizations;
using orbelle::currentAppLocalizations;
} // namespace l10n

} // namespace orbelle
