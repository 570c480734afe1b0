#pragma once
// The numbers behind a glass pane, as pure functions: the continuous-corner geometry, the goo and
// rim values, the 281-value description of a rendered pane, where a pane's backdrop is captured and
// at what scale, how captures share an atlas, and how a pane samples its slot.
#include "vessa_ui/effects/liquid_glass_style.h"

#include <QColor>
#include <QPointF>
#include <QRect>
#include <QRectF>
#include <QSizeF>
#include <QTransform>

#include <array>
#include <optional>
#include <vector>

namespace vessa {

// One eighth of a rounded-superellipse side: circle centre, junction point, exponent, circle radius.
struct SuperellipseOctant {
    QPointF center;
    QPointF junction;
    double n = 0;
    double radius = 0;
};
// The octant of a side whose half length is `a` with corner radius `r`; all zeros for r <= 0.001.
SuperellipseOctant superellipseOctant(double a, double r);

// 12 values per corner (top-left, top-right, bottom-right, bottom-left).
std::array<double, 48> liquidGlassCornerCurves(const QSizeF& size, const BorderRadius& radii);

using LiquidGlassGooValues = std::array<double, 68>;
LiquidGlassGooValues liquidGlassGooValues(const LiquidGlassGoo& goo);

// The rim's angular profile: 8 turns of (angle, weight) from the top-left radius.
struct LiquidGlassRimTurn {
    double angle;
    double weight;
};
std::array<LiquidGlassRimTurn, 8> liquidGlassRimTurns(const QSizeF& size, double topLeftRadius);
// The rim's bands (start, strength, width), in logical pixels from the outline.
struct LiquidGlassRimBand {
    double start;
    double strength;
    double width;
};
const std::array<LiquidGlassRimBand, 9>& liquidGlassRimBands();
// 40 values: turn angles, weights times shine, band ends, band strengths; zeros without a rim.
std::array<double, 40> liquidGlassRimValues(const QSizeF& size, const BorderRadius& radii,
                                            const std::optional<LiquidGlassRim>& rim);

// The 23 values a capture hands a pane.
using LiquidGlassCaptureValues = std::array<double, 23>;
constexpr int kLiquidGlassFloatCount = 281;
using LiquidGlassFloats = std::array<double, kLiquidGlassFloatCount>;

// The whole description of a pane rendered from a capture; any change means rendering again.
struct LiquidGlassFloatInput {
    QSizeF atlasSize;
    QRectF bounds;
    LiquidGlassCaptureValues capture{};
    BorderRadius radii;
    bool goo = false;
    const LiquidGlassGooValues* gooValues = nullptr;
    LiquidGlassStyle style;
    LiquidGlassGlow glow;
    std::optional<LiquidGlassRim> rim;
};
LiquidGlassFloats liquidGlassFloats(const LiquidGlassFloatInput& input);

// The values that do not depend on the capture: 0..5 and 29..280 of the float list.
void liquidGlassLookValues(const LiquidGlassFloatInput& input, LiquidGlassFloats& out);

// The 16 values of a 4x4 column-major matrix: [0] and [5] scale, [1] and [4] skew, [3] and [7]
// perspective, [12] and [13] translation.
std::array<double, 16> liquidGlassMatrix(const QTransform& t);
// max(|M[0]|, |M[5]|).
double liquidGlassScaleOf(const QTransform& t);

// Where and at what scale one pane's backdrop is captured.
struct LiquidGlassPlacement {
    double sigma = 0;       // Gaussian sigma applied to the capture, capture pixels
    double captureBlur = 0; // the blur handed to the pane, capture pixels
    QRectF rect;            // captured region, host coordinates
    QSize size;             // whole capture pixels
    double q = 1;           // capture pixels per host logical pixel
    bool operator==(const LiquidGlassPlacement&) const = default;
};

struct LiquidGlassPlacementInput {
    double blur = 0;
    double softness = 0;
    double refraction = 0;
    double spread = 0;
    QTransform transform;       // host space -> pane space
    QRectF device;              // the pane's bounds mapped by transform
    std::optional<QRectF> hold; // the hold rectangle mapped by transform
    QRectF hostRect;
    double devicePixelRatio = 1;
    // The cap on the blur while held (only for a clear capture with a shader program).
    std::optional<double> holdFrost;
};

struct LiquidGlassPlacementResult {
    bool placed = false;
    LiquidGlassPlacement placement;
    QRectF reach; // within it, another pane disturbs this pane's backdrop
};

// Places one capture. `memory` is the pane's kept placement for this kind of capture: used when it
// still fits, updated when the pane is held, cleared otherwise.
LiquidGlassPlacementResult placeLiquidGlass(const LiquidGlassPlacementInput& input,
                                            std::optional<LiquidGlassPlacement>& memory);

// Atlas layout of one capture level: records with one non-zero sigma share a band; every sigma-0
// record is a band of its own. Bands stack from the top, slots stack inside a band, sizes round up
// to 32 pixels.
struct LiquidGlassBandLayout {
    struct Band {
        QRect rect;
        double sigma = 0;
        std::vector<int> members; // record indices in slot order
    };
    std::vector<Band> bands;
    std::vector<QRect> slots; // per record, atlas pixels
    QSize atlasSize;
};
LiquidGlassBandLayout layoutLiquidGlassBands(const std::vector<double>& sigmas,
                                             const std::vector<QSize>& sizes);

// How a pane samples its slot: [offset x, offset y, scale x, scale y, clamp left, top, right, bottom].
using LiquidGlassSampling = std::array<double, 8>;
LiquidGlassSampling liquidGlassSampling(const QTransform& transform, double q, const QRect& slot,
                                        const QRectF& rect, const QRectF& bounds);
inline constexpr LiquidGlassSampling kLiquidGlassNoSampling = {0, 0, 1, 1, 0, 0, 0, 0};

// The saturation and exposure colour matrix (4x5, row-major) of the capture fallback.
std::array<double, 20> liquidGlassColorMatrix(double saturation, double exposure);

} // namespace vessa
