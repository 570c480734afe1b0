/*
 * Supplies the kit's texts by forwarding to the catalogue getter of the same name and converting
 * the result with qs(). The delegate's load() wraps a freshly loaded catalogue for the kit's
 * localisation scope, and appLocalizationsOf() later unwraps it from the scope a widget sits in.
 */
#include "app/l10n/app_ui_localizations.h"

#include "app/common/string_utils.h"
#include "app/l10n/localization_delegate.h"

#include <stdexcept>

namespace orbelle {

QString AppUiLocalizations::more() const {
    return qs(localizations_.more());
}
QString AppUiLocalizations::select() const {
    return qs(localizations_.select());
}
QString AppUiLocalizations::close() const {
    return qs(localizations_.close());
}
QString AppUiLocalizations::dialog() const {
    return qs(localizations_.dialog());
}
QString AppUiLocalizations::showMore() const {
    return qs(localizations_.showMore());
}
QString AppUiLocalizations::showLess() const {
    return qs(localizations_.showLess());
}
QString AppUiLocalizations::search() const {
    return qs(localizations_.search());
}
QString AppUiLocalizations::cut() const {
    return qs(localizations_.cut());
}
QString AppUiLocalizations::copy() const {
    return qs(localizations_.copy());
}
QString AppUiLocalizations::paste() const {
    return qs(localizations_.paste());
}
QString AppUiLocalizations::selectAll() const {
    return qs(localizations_.selectAll());
}
QString AppUiLocalizations::clearSearch() const {
    return qs(localizations_.clearSearch());
}
QString AppUiLocalizations::noSearchResults() const {
    return qs(localizations_.noSearchResults());
}

bool AppUiLocalizationsDelegate::isSupported(const l10n::Locale& locale) const {
    return l10n::appLocalizationDelegate().isSupported(locale);
}

// Not a mere lookup: AppLocalizations::load() also makes `locale` the current one for the whole
// process.
std::shared_ptr<const AppUiLocalizations> AppUiLocalizationsDelegate::load(const l10n::Locale& locale) const {
    return std::make_shared<const AppUiLocalizations>(AppLocalizations::load(locale));
}

const AppUiLocalizationsDelegate& appUiLocalizationsDelegate() {
    static const AppUiLocalizationsDelegate delegate;
    return delegate;
}

const AppLocalizations& appLocalizationsOf(const QWidget* widget) {
    // dynamic_cast passes a null pointer through, so a missing scope and a scope holding some
    // other UiLocalizations both end in the throw below. The returned reference points into the
    // scope's object and is valid no longer than that object.
    const auto* texts = dynamic_cast<const AppUiLocalizations*>(vessa::UiLocalizations::maybeOf(widget));
    if (!texts) throw std::logic_error("appLocalizationsOf: no localisation scope of the application above");
    return texts->localizations();
}

} // namespace orbelle
