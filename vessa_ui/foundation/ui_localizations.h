#pragma once
// The few texts the kit shows itself (barrier labels, menu items, tooltips, the search hint). The
// application supplies them from its message catalogue through a UiLocalizationsScope at the root of
// its window; below no scope the kit answers in English.
#include "vessa_ui/foundation/scope.h"

#include <QString>

#include <memory>

class QWidget;

namespace vessa {

class UiLocalizations {
public:
    virtual ~UiLocalizations() = default;

    virtual QString more() const = 0;            // "More": the edit menu's overflow
    virtual QString select() const = 0;          // "Select": the text selection menu
    virtual QString close() const = 0;           // "Close": barrier labels of popups and sheets
    virtual QString dialog() const = 0;          // "Dialog": the route label of side sheets
    virtual QString showMore() const = 0;        // "Expand": the sidebar toggle
    virtual QString showLess() const = 0;        // "Collapse": the sidebar toggle
    virtual QString search() const = 0;          // "Search": the search field's hint
    virtual QString cut() const = 0;             // "Cut"
    virtual QString copy() const = 0;            // "Copy"
    virtual QString paste() const = 0;           // "Paste"
    virtual QString selectAll() const = 0;       // "Select all"
    virtual QString clearSearch() const = 0;     // "Clear search": the search field's clear button
    virtual QString noSearchResults() const = 0; // "No matching results": status views

    // The texts of the nearest scope at or above `widget`; the built-in English ones when there is
    // none. Registers `widget` as a dependent of that scope, so it hears of new texts.
    static const UiLocalizations& of(const QWidget* widget);
    // The same without the English fallback: nullptr when no scope is above.
    static const UiLocalizations* maybeOf(const QWidget* widget);
    // The built-in English texts.
    static const UiLocalizations& english();
};

using UiLocalizationsPtr = std::shared_ptr<const UiLocalizations>;

// Hands the application's texts down the tree; a new instance reaches the widgets that read the old
// one (a locale change).
class UiLocalizationsScope : public ValueScope<UiLocalizationsScope, UiLocalizationsPtr> {
public:
    UiLocalizationsScope(UiLocalizationsPtr localizations, QWidget* host)
        : ValueScope(std::move(localizations), host) {}
};

} // namespace vessa
