#pragma once
// The painted surface widget and the focus ring, on the surface levels of the theme.
#include "vessa_ui/theme/app_shape.h"
#include "vessa_ui/theme/color_scheme.h"
#include "vessa_ui/theme/surface_level.h"
#include "vessa_ui/theme/theme.h"

#include <QWidget>

#include <optional>

namespace vessa {

class DefaultTextStyle;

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
