#pragma once
// The look of a glass pane: its style and presets, the shape kinds, the press glow, the rim light,
// and the shadows and flat fill that go with glass.
#include "vessa_ui/theme/app_shape.h"
#include "vessa_ui/theme/box_shadow.h"
#include "vessa_ui/theme/color_scheme.h"

#include <QColor>
#include <QPainterPath>
#include <QPointF>
#include <QRectF>

#include <optional>
#include <vector>

class QPainter;

namespace vessa {

// Every field of a pane's look. The defaults are those of a pane never given a style.
struct LiquidGlassStyle {
    QColor tint = QColor(0, 0, 0, 0);
    double lift = 0;
    // Backdrop blur in logical pixels (Gaussian sigma) of the clear capture.
    double blur = 2.5;
    // Weight of a second, more blurred capture mixed in; 0 means none.
    double haze = 0;
    double hazeBlur = 0;
    // A negative refraction also widens the captured margin by its magnitude.
    double refraction = 60;
    double bezel = 20;
    double saturation = 1.5;
    double exposure = 1.0;
    double sheen = 0.6;
    double rimWidth = 1.3;
    double glint = 0;
    double glintSize = 0;
    double glintFalloff = 0;
    double fringe = 0;
    double spread = 0;
    double softness = 0;
    double edgeShade = 0;
    // Absent means equal to edgeShade.
    std::optional<double> edgeShadeEnd = std::nullopt;

    bool operator==(const LiquidGlassStyle&) const = default;
    double effectiveEdgeShadeEnd() const { return edgeShadeEnd.value_or(edgeShade); }

    // Presets; the scheme's brightness picks the dark or light values.
    static LiquidGlassStyle regular(const ColorScheme& scheme);
    static LiquidGlassStyle pill(const ColorScheme& scheme);
    static LiquidGlassStyle menu(const ColorScheme& scheme);
    static LiquidGlassStyle alert(const ColorScheme& scheme);
    static LiquidGlassStyle lens(const ColorScheme& scheme);
    static LiquidGlassStyle lensContent(const ColorScheme& scheme);
    static LiquidGlassStyle tinted(const ColorScheme& scheme, const QColor& color);
    static LiquidGlassStyle banner(const ColorScheme& scheme,
                                   const std::optional<QColor>& color = std::nullopt);

    // The style faded towards no glass at all as t goes from 1 to 0 (t clamped to 0..1).
    LiquidGlassStyle scale(double t) const;
    static LiquidGlassStyle lerp(const LiquidGlassStyle& a, const LiquidGlassStyle& b, double t);
    LiquidGlassStyle copyWith(double blur, std::optional<double> hazeBlur = std::nullopt) const;
};

// The dark presets' tint: the scheme's surfaceContainer a few tones up, remembered per colour.
QColor liquidGlassDarkTint(const ColorScheme& scheme);

// A pane shaped by its corner radii.
struct LiquidGlassCorners {
    BorderRadius radii;
    static LiquidGlassCorners circular(double r) { return {BorderRadius::circular(r)}; }
    bool operator==(const LiquidGlassCorners&) const = default;
};

// A pane shaped by a merged outline of up to six pieces (pane-local coordinates).
struct LiquidGlassGoo {
    QPainterPath path;
    std::vector<QRectF> pieces;
    // The merge distance between consecutive pieces.
    std::vector<double> blends;
    std::optional<double> extra = std::nullopt;
    bool operator==(const LiquidGlassGoo&) const = default;
};

// A light spot on the pane, pane-local.
struct LiquidGlassGlow {
    QPointF center = QPointF();
    double radius = 1.0;
    double strength = 0;
    double bias = 0;
    bool operator==(const LiquidGlassGlow&) const = default;
};

// Rim lighting strengths.
struct LiquidGlassRim {
    double endAlpha = 0;
    double shoulderAlpha = 0;
    double midAlpha = 0;
    double shine = 0;
    bool operator==(const LiquidGlassRim&) const = default;

    LiquidGlassRim scale(double t) const;
    // The stops of the dark line along a rim of `rect` with corner `radius`: [0, t/4, t, 1-t, 1-t/4, 1].
    static std::vector<double> lineStops(const QRectF& rect, double radius);
    // Strokes the dark line just outside the continuous-corner outline of `rect`.
    void paintLine(QPainter* painter, const QRectF& rect, double radius) const;
};

// The shadow under menus and popups made of glass.
std::vector<BoxShadow> menuShadows(const ColorScheme& scheme, double strength = 1);
// The flat fill used where glass is switched off.
QColor glassFillOf(const ColorScheme& scheme);

} // namespace vessa
