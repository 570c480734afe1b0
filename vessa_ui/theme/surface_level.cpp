/*
 * Maps surface levels to colours of a scheme and keeps a subtree's level and its elevated theme. A
 * level comes from the nearest SurfaceScope up the widget tree, and controls step it up by one to
 * get their own background. In parallel, ElevatedSurfaceTheme derives its data from the theme
 * found above its host and derives again when that ambient theme becomes a different object.
 */
#include "vessa_ui/theme/surface_level.h"

namespace vessa {

QColor colorOf(SurfaceLevel level, const ColorScheme& s) {
    const bool dark = s.isDark();
    switch (level) {
    case SurfaceLevel::page:
        return dark ? s.surface : s.surfaceContainer;
    case SurfaceLevel::card:
        // In a light scheme a card is surfaceBright on a surfaceContainer page, and a block goes
        // back to the page's colour; in a dark one each step takes another container colour.
        return dark ? s.surfaceContainer : s.surfaceBright;
    case SurfaceLevel::block:
        return dark ? s.surfaceContainerHigh : s.surfaceContainer;
    case SurfaceLevel::inset:
        return s.surfaceContainerHighest;
    }
    return s.surface;
}

SurfaceScope::SurfaceScope(SurfaceLevel level, QWidget* host) : Scope(host, scopeKind()), level_(level) {}

void SurfaceScope::setLevel(SurfaceLevel level) {
    if (level == level_) return;
    // Stored before the notification, so a dependent that reads the level back gets the new one.
    level_ = level;
    notifyDependents(changeEventType());
}

SurfaceLevel SurfaceScope::of(const QWidget* context) {
    if (SurfaceScope* scope = nearestScope<SurfaceScope>(context)) return scope->level();
    return SurfaceLevel::page;
}

SurfaceLevel raisedSurfaceLevel(const QWidget* context) {
    return surfaceLevelAbove(SurfaceScope::of(context));
}

SurfaceLevel surfaceLevelAbove(SurfaceLevel level) {
    switch (level) {
    case SurfaceLevel::page:
        return SurfaceLevel::card;
    case SurfaceLevel::card:
        return SurfaceLevel::block;
    case SurfaceLevel::block:
    case SurfaceLevel::inset:
        return SurfaceLevel::inset;
    }
    return SurfaceLevel::inset;
}

ColorScheme elevated(const ColorScheme& s) {
    if (!s.isDark()) return s;
    // Roles with a next step take that role's colour; the rest are shifted by a tone difference.
    // With surface at tone 6 and surfaceContainer at 12, d is 6. The top container has no step
    // above it, so it repeats the last one: from 17 and 22, e is 5 and the target is 27.
    const double d = tone(s.surfaceContainer) - tone(s.surface);
    const double e = tone(s.surfaceContainerHighest) - tone(s.surfaceContainerHigh);
    ColorScheme out = s;
    out.surface = s.surfaceContainer;
    out.surfaceDim = shiftTone(s.surfaceDim, d);
    out.surfaceBright = shiftTone(s.surfaceBright, d);
    out.surfaceContainerLowest = shiftTone(s.surfaceContainerLowest, d);
    out.surfaceContainerLow = shiftTone(s.surfaceContainerLow, d);
    out.surfaceContainer = s.surfaceContainerHigh;
    out.surfaceContainerHigh = s.surfaceContainerHighest;
    out.surfaceContainerHighest = shiftTone(s.surfaceContainerHighest, e);
    return out;
}

ThemeDataPtr elevated(const ThemeDataPtr& theme) {
    if (!theme->elevatedColorScheme()) return theme;
    return theme->copyWith(*theme->elevatedColorScheme());
}

QColor chromeSurface(const ColorScheme& s) {
    return s.isDark() ? s.surfaceContainerLow : s.surfaceContainerHighest;
}

// The lookup starts at the host's parent, so the host must not be null and this scope never
// derives from itself.
ElevatedSurfaceTheme::ElevatedSurfaceTheme(QWidget* host, bool pageBackground)
    : Theme(elevated(Theme::dataOf(host->parentWidget())), host), pageBackground_(pageBackground) {
    host->installEventFilter(this);
    if (pageBackground_) follow();
}

ThemeDataPtr ElevatedSurfaceTheme::derive(const ThemeDataPtr& ambient) const {
    ThemeDataPtr theme = elevated(ambient);
    if (!pageBackground_) return theme;
    // No scheme is passed, so copyWith keeps the one in place and replaces just the background.
    return theme->copyWith(std::nullopt, colorOf(SurfaceLevel::page, theme->colorScheme()));
}

bool ElevatedSurfaceTheme::isIn(const QWidget* context) {
    // Starts at the context itself and goes on past plain themes, so a nearer Theme does not hide
    // an elevated one further up.
    for (const QWidget* w = context; w; w = w->parentWidget())
        if (qobject_cast<ElevatedSurfaceTheme*>(Scope::attachedTo(w, Theme::scopeKind()))) return true;
    return false;
}

void ElevatedSurfaceTheme::follow() {
    ThemeDataPtr ambient = Theme::dataOf(host()->parentWidget());
    // An expired or still empty weak pointer locks to null, which never equals the ambient theme,
    // so the first call derives.
    if (ambient_.lock() == ambient) return;
    ambient_ = ambient;
    setData(derive(ambient));
}

void ElevatedSurfaceTheme::ancestorChanged() {
    follow();
}

bool ElevatedSurfaceTheme::eventFilter(QObject* watched, QEvent* event) {
    // Routes build their pages before they are placed: the ambient theme is known once shown.
    if (watched == host() && (event->type() == QEvent::ParentChange || event->type() == QEvent::Show))
        follow();
    return false;
}

BorderSide focusRingSide(const ColorScheme& scheme, bool standsOff) {
    return BorderSide{scheme.primary, 2.0, BorderStyle::solid, standsOff ? 2.0 : -1.0};
}

} // namespace vessa
