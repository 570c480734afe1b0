/*
 * Supplies the built-in English texts and picks which texts a widget gets. The lookup takes the
 * nearest scope's texts and turns to English only when that gives nothing.
 */
#include "vessa_ui/foundation/ui_localizations.h"

namespace vessa {
namespace {

class EnglishUiLocalizations final : public UiLocalizations {
public:
    QString more() const override { return QStringLiteral("More"); }
    QString select() const override { return QStringLiteral("Select"); }
    QString close() const override { return QStringLiteral("Close"); }
    QString dialog() const override { return QStringLiteral("Dialog"); }
    QString showMore() const override { return QStringLiteral("Expand"); }
    QString showLess() const override { return QStringLiteral("Collapse"); }
    QString search() const override { return QStringLiteral("Search"); }
    QString cut() const override { return QStringLiteral("Cut"); }
    QString copy() const override { return QStringLiteral("Copy"); }
    QString paste() const override { return QStringLiteral("Paste"); }
    QString selectAll() const override { return QStringLiteral("Select all"); }
    QString clearSearch() const override { return QStringLiteral("Clear search"); }
    QString noSearchResults() const override { return QStringLiteral("No matching results"); }
};

} // namespace

// Built on the first call and shared from then on, so the reference can be kept until the program
// exits.
const UiLocalizations& UiLocalizations::english() {
    static const EnglishUiLocalizations texts;
    return texts;
}

// Also nullptr when the nearest scope holds an empty pointer; scopes further up are not tried. The
// result is borrowed, so a caller should not keep it after the scope's texts are replaced.
const UiLocalizations* UiLocalizations::maybeOf(const QWidget* widget) {
    const UiLocalizationsScope* scope = UiLocalizationsScope::nearest(widget);
    return scope && scope->value() ? scope->value().get() : nullptr;
}

const UiLocalizations& UiLocalizations::of(const QWidget* widget) {
    const UiLocalizations* texts = maybeOf(widget);
    return texts ? *texts : english();
}

} // namespace vessa
