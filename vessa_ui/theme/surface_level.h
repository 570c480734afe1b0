#pragma once
// Surface levels: the colour of each level, the scope that states the level of a subtree, and the
// elevated theme of popups and sheets.
#include "vessa_ui/theme/app_shape.h"
#include "vessa_ui/theme/color_scheme.h"
#include "vessa_ui/theme/theme.h"

#include <QWidget>

namespace vessa {

enum class SurfaceLevel { page, card, block, inset };

QColor colorOf(SurfaceLevel level, const ColorScheme& scheme);

// States the surface level of the host and everything below it.
class SurfaceScope : public Scope {
    Q_OBJECT
public:
    SurfaceScope(SurfaceLevel level, QWidget* host);
    SurfaceLevel level() const { return level_; }
    void setLevel(SurfaceLevel level);

    // The nearest level, `page` when there is none.
    static SurfaceLevel of(const QWidget* context);
    static const void* scopeKind() { return ScopeIdentity<SurfaceScope>::kind(); }
    static QEvent::Type changeEventType() { return ScopeIdentity<SurfaceScope>::changeEventType(); }

private:
    SurfaceLevel level_;
};

// The level one above the ambient one; controls paint their own background in it.
SurfaceLevel raisedSurfaceLevel(const QWidget* context);
// The level one step above `level` (inset stays inset).
SurfaceLevel surfaceLevelAbove(SurfaceLevel level);

// Popups and sheets in dark mode stand one surface step lighter; light schemes are unchanged.
ColorScheme elevated(const ColorScheme& scheme);
// The theme with its elevated scheme, or the very same theme when it has none.
ThemeDataPtr elevated(const ThemeDataPtr& theme);
// Background of the window chrome (title bar, sidebar).
QColor chromeSurface(const ColorScheme& scheme);

// The theme of the subtree is the ambient theme's elevated variant, kept in step with it.
class ElevatedSurfaceTheme : public Theme {
    Q_OBJECT
public:
    // `pageBackground`: pages below (a scaffold in a sheet) take the page colour as their background.
    explicit ElevatedSurfaceTheme(QWidget* host, bool pageBackground = false);
    static bool isIn(const QWidget* context);

protected:
    void ancestorChanged() override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void follow();
    ThemeDataPtr derive(const ThemeDataPtr& ambient) const;

    bool pageBackground_;
    // The ambient theme the current one was derived from: the same one derives nothing new.
    std::weak_ptr<const ThemeData> ambient_;
};

BorderSide focusRingSide(const ColorScheme& scheme, bool standsOff = false);

} // namespace vessa
