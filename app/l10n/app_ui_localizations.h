// The kit's texts from the message catalogue, and the catalogue a widget sees through the kit's
// localisation scope that the root app installs.
#pragma once

#include "app/l10n/app_localizations.h"
#include "app/l10n/locale.h"
#include "vessa_ui/foundation/ui_localizations.h"

#include <memory>

class QWidget;

namespace orbelle {

// Each text is the current locale's catalogue text of the same key, so the kit follows a later
// locale change even through an instance made before it.
class AppUiLocalizations final : public vessa::UiLocalizations {
public:
    explicit AppUiLocalizations(AppLocalizations localizations) : localizations_(localizations) {}

    const AppLocalizations& localizations() const { return localizations_; }

    QString more() const override;
    QString select() const override;
    QString close() const override;
    QString dialog() const override;
    QString showMore() const override;
    QString showLess() const override;
    QString search() const override;
    QString cut() const override;
    QString copy() const override;
    QString paste() const override;
    QString selectAll() const override;
    QString clearSearch() const override;
    QString noSearchResults() const override;

private:
    AppLocalizations localizations_;
};

// What the root app gives the kit beside AppLocalizationDelegate: the same language rule, a fresh
// catalogue load per locale, never a reload of its own.
class AppUiLocalizationsDelegate {
public:
    bool isSupported(const l10n::Locale& locale) const;
    std::shared_ptr<const AppUiLocalizations> load(const l10n::Locale& locale) const;
    bool shouldReload(const AppUiLocalizationsDelegate&) const { return false; }
};

const AppUiLocalizationsDelegate& appUiLocalizationsDelegate();

// The catalogue held by the nearest localisation scope at or above `widget`. Throws
// std::logic_error below no scope of the application's texts (a programming error): code that may
// run outside the widget tree reads currentAppLocalizations().
const AppLocalizations& appLocalizationsOf(const QWidget* widget);

} // namespace orbelle
