#pragma once
// Continuous-corner (rounded superellipse) shapes, their border sides and the kit's input border.
#include <QColor>
#include <QMarginsF>
#include <QPainterPath>
#include <QRectF>

#include <optional>

class QPainter;

namespace vessa {

enum class BorderStyle { none, solid };

struct BorderSide {
    static constexpr double strokeAlignInside = -1.0;
    static constexpr double strokeAlignCenter = 0.0;
    static constexpr double strokeAlignOutside = 1.0;

    QColor color = QColor(0, 0, 0);
    double width = 1.0;
    BorderStyle style = BorderStyle::solid;
    // -1 inside the edge, 0 centred on it, 1 outside; larger values stand off the edge.
    double strokeAlign = strokeAlignInside;

    static BorderSide none() {
        return BorderSide{QColor(0, 0, 0), 0.0, BorderStyle::none, strokeAlignInside};
    }
    bool isNone() const { return style == BorderStyle::none || width <= 0; }
    BorderSide scale(double t) const;
    static BorderSide lerp(const BorderSide& a, const BorderSide& b, double t);
    bool operator==(const BorderSide&) const = default;
};

// Circular radii of the four corners.
struct BorderRadius {
    double topLeft = 0, topRight = 0, bottomRight = 0, bottomLeft = 0;

    static BorderRadius circular(double r) { return {r, r, r, r}; }
    BorderRadius inflated(double delta) const;
    BorderRadius scale(double t) const {
        return {topLeft * t, topRight * t, bottomRight * t, bottomLeft * t};
    }
    static BorderRadius lerp(const BorderRadius& a, const BorderRadius& b, double t);
    bool operator==(const BorderRadius&) const = default;
};

namespace AppRadius {
inline BorderRadius all(double radius) {
    return BorderRadius::circular(radius);
}
inline BorderRadius vertical(double top, double bottom) {
    return {top, top, bottom, bottom};
}
} // namespace AppRadius

// The outline of a rectangle whose corners blend into the edges with continuous curvature.
// Radii larger than the rectangle allows shrink to fit, so radius 1000 gives a pill.
QPainterPath roundedSuperellipsePath(const QRectF& rect, const BorderRadius& radius);

class AppShape {
public:
    static AppShape all(double radius) { return AppShape(BorderRadius::circular(radius)); }
    static AppShape of(const BorderRadius& radius) { return AppShape(radius); }
    static AppShape pill() { return all(1000); }

    explicit AppShape(const BorderRadius& radius = {}, const BorderSide& side = BorderSide::none())
        : borderRadius_(radius), side_(side) {}

    const BorderRadius& borderRadius() const { return borderRadius_; }
    const BorderSide& side() const { return side_; }
    AppShape withSide(const BorderSide& side) const { return AppShape(borderRadius_, side); }

    QPainterPath outerPath(const QRectF& rect) const { return roundedSuperellipsePath(rect, borderRadius_); }
    // Paints the side (nothing for a side of style none).
    void paint(QPainter* painter, const QRectF& rect) const;
    bool operator==(const AppShape&) const = default;

private:
    BorderRadius borderRadius_;
    BorderSide side_;
};

// Paints `side` along the continuous-corner outline of `rect` with `radius`.
void paintBorderSide(QPainter* painter, const QRectF& rect, const BorderRadius& radius,
                     const BorderSide& side);

// The kit's text-field border: a continuous-corner outline with one side.
class AppInputBorder {
public:
    explicit AppInputBorder(const BorderSide& borderSide = BorderSide{},
                            const BorderRadius& borderRadius = BorderRadius::circular(16))
        : borderSide_(borderSide), borderRadius_(borderRadius) {}

    const BorderSide& borderSide() const { return borderSide_; }
    const BorderRadius& borderRadius() const { return borderRadius_; }

    QMarginsF dimensions() const;
    void paint(QPainter* painter, const QRectF& rect) const;
    void paintInterior(QPainter* painter, const QRectF& rect, const QBrush& brush) const;
    AppInputBorder copyWith(const std::optional<BorderSide>& borderSide = std::nullopt,
                            const std::optional<BorderRadius>& borderRadius = std::nullopt) const;
    AppInputBorder scale(double t) const;
    // Interpolates towards `other`; without one, scales this border (as when appearing).
    static AppInputBorder lerp(const AppInputBorder* a, const AppInputBorder* b, double t);
    bool operator==(const AppInputBorder&) const = default;

private:
    BorderSide borderSide_;
    BorderRadius borderRadius_;
};

} // namespace vessa
