#pragma once
// Surface levels, the painted surface widget, the focus ring and the elevated theme.
#include "vessa_ui/app_shape.h"
#include "vessa_ui/color_scheme.h"
#include "vessa_ui/theme.h"

#include <QWidget>

#include <optional>

namespace vessa {

class DefaultTextStyle;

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

enum class Clip { none, hardEdge, antiAlias, antiAliasWithSaveLayer };

// A panel background: colour, continuous-corner shape with its side painted over the content, and
// an elevation shadow. Children get the kit's default text style (a DefaultTextStyle scope, and the
// widget font and palette for plain Qt children).
class Surface : public QWidget {
    Q_OBJECT
public:
    explicit Surface(QWidget* parent = nullptr);

    void setColor(const std::optional<QColor>& color);
    void setShape(const std::optional<AppShape>& shape);
    void setClipBehavior(Clip clip);
    void setElevation(double elevation);
    void setShadowColor(const std::optional<QColor>& color);
    void setAbsorbHits(bool absorb);

    const std::optional<QColor>& color() const { return color_; }
    const std::optional<AppShape>& shape() const { return shape_; }
    Clip clipBehavior() const { return clip_; }
    double elevation() const { return elevation_; }
    bool absorbHits() const { return absorbHits_; }
    // Whether a clip (mask) or a shadow layer is in use.
    bool clipsContent() const;
    bool hasPhysicalLayer() const;

protected:
    bool event(QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;

private:
    void applyTextStyle();
    void applyClipAndShadow();
    void keepOverlayOnTop();

    std::optional<QColor> color_;
    std::optional<AppShape> shape_;
    Clip clip_ = Clip::none;
    double elevation_ = 0;
    std::optional<QColor> shadowColor_;
    bool absorbHits_ = false;
    QWidget* borderOverlay_ = nullptr;
    DefaultTextStyle* textStyle_ = nullptr;
};

// Draws the kit's focus ring in `shape` around its content while focus is anywhere inside it.
class FocusRing : public QWidget {
    Q_OBJECT
public:
    explicit FocusRing(const AppShape& shape, QWidget* parent = nullptr);
    // The content; the ring widget takes ownership and lays it out to fill itself.
    void setChild(QWidget* child);
    bool focused() const { return focused_; }

protected:
    bool event(QEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void onFocusChanged(QWidget* old, QWidget* now);

    AppShape shape_;
    bool focused_ = false;
    QWidget* overlay_ = nullptr;
};

} // namespace vessa
