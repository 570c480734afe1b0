/*
 * Turns a glass pane's style, shape and position into flat lists of numbers, and decides where and
 * how finely its backdrop is captured. placeLiquidGlass picks a capture region and scale,
 * layoutLiquidGlassBands packs capture sizes into an atlas, and liquidGlassSampling relates an
 * atlas slot back to the pane. liquidGlassFloats joins the look of the pane with the values of its
 * capture. The place of a number in a list follows from the order of the writes, so adding or
 * moving one shifts those after it. The only state that changes between calls is the placement
 * memory the caller passes in.
 */
#include "vessa_ui/effects/liquid_glass_values.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace vessa {

namespace {

struct GlassOctantRow {
    double ratio, n, k;
};

// Rows must stay sorted by rising ratio, because the search stops at the first larger one and
// interpolates from the row before it.
constexpr GlassOctantRow kGlassOctantTable[] = {
    {2.0, 2.0, 1.13276676},        {2.1, 2.18349805, 1.20311921}, {2.2, 2.33888662, 1.28698796},
    {2.3, 2.48660575, 1.36351941}, {2.4, 2.62226596, 1.44717976}, {2.5, 2.7514899, 1.53385819},
    {3.0, 3.36298265, 1.98288283}, {3.5, 4.08649929, 2.23811846}, {4.0, 4.85481134, 2.47563463},
    {4.5, 5.62945551, 2.72948597}, {5.0, 6.43023796, 2.98020421},
};

void glassOctantParameters(double ratio, double& n, double& k) {
    // Past the table n and k grow linearly from the last row's values, so both branches agree at
    // 5.0. A ratio of 6 gives n = 7.99 and k = 3.50.
    if (ratio > 5.0) {
        n = 6.43023796 + (ratio - 5.0) * 1.559599389;
        k = 2.98020421 + (ratio - 5.0) * 0.522807185;
        return;
    }
    std::size_t i = 0;
    // The limit of 9 keeps i + 1 inside the 11 rows. A ratio of exactly 5.0 ends at i = 9 with t =
    // 1, which is the last row.
    while (i < 9 && !(kGlassOctantTable[i + 1].ratio > ratio))
        ++i;
    const GlassOctantRow& a = kGlassOctantTable[i];
    const GlassOctantRow& b = kGlassOctantTable[i + 1];
    // A ratio below 2, where the radius exceeds the half side, would make t negative; the clamp
    // holds it at the first row.
    const double t = std::max(0.0, (ratio - a.ratio) / (b.ratio - a.ratio));
    n = a.n + (b.n - a.n) * t;
    k = a.k + (b.k - a.k) * t;
}

// The index is not checked against N, so the writes of a caller must add up to the array's size.
template <std::size_t N> void glassPut(std::array<double, N>& out, std::size_t& at, double v) {
    out[at++] = v;
}

} // namespace

// Builds the outline from two parts: a superellipse from the middle of the side to the junction J,
// then a circular arc from J to the 45 degree point M of the corner. With r equal to a the ratio
// is 2, n is 2, d is 0 and the radius comes out as a, a plain circle.
SuperellipseOctant superellipseOctant(double a, double r) {
    SuperellipseOctant o;
    if (r <= 0.001) return o;
    double n = 0, k = 0;
    glassOctantParameters(2 * a / r, n, k);
    const double x0 = 1 - 1 / k;
    const double xJ = x0 * a;
    // J lies on the superellipse x^n + y^n = a^n, so y follows from the chosen x. The max keeps
    // rounding from handing pow a negative base.
    const double yJ = std::pow(std::max(0.0, 1 - std::pow(x0, n)), 1 / n) * a;
    const double tanPhi = std::pow(xJ / yJ, n - 1);
    // The curve's normal at J crosses the diagonal at (d, d). When the normal is itself parallel
    // to the diagonal the division would be by zero, so d falls back to 0.
    const double d = std::abs(1 - tanPhi) < 1e-12 ? 0.0 : (xJ - tanPhi * yJ) / (1 - tanPhi);
    // The factor is 1 - 1/sqrt(2): a corner circle of radius r passes its 45 degree point that
    // fraction of r in from both sides. For a = 40 and r = 20, m is 34.14.
    const double g = r * 0.2928932188134524;
    const double m = a - g;
    const double R = (m - d) * std::numbers::sqrt2;
    const QPointF J(xJ, yJ), M(m, m);
    const QPointF V = M - J;
    const double length = std::hypot(V.x(), V.y());
    const double h2 = std::max(0.0, R * R - (length * length) / 4);
    QPointF C = (J + M) / 2;
    // The centre lies on the perpendicular bisector of the chord from J to M, at the distance that
    // makes the radius R. Of the two possible sides, this direction points towards the pane's
    // middle, so the arc bulges outwards.
    if (length > 0) C += QPointF(V.y(), -V.x()) / length * std::sqrt(h2);
    o.center = C;
    o.junction = J;
    o.n = n;
    o.radius = R;
    return o;
}

std::array<double, 48> liquidGlassCornerCurves(const QSizeF& size, const BorderRadius& radii) {
    std::array<double, 48> out{};
    const double corners[] = {radii.topLeft, radii.topRight, radii.bottomRight, radii.bottomLeft};
    std::size_t at = 0;
    for (double r : corners) {
        // Each corner needs two octants, since the half side differs between width and height
        // while the radius is shared. A radius near zero leaves its 12 values at zero.
        const SuperellipseOctant a = superellipseOctant(size.width() / 2, r);
        const SuperellipseOctant b = superellipseOctant(size.height() / 2, r);
        for (double v : {a.n, a.junction.x(), a.junction.y(), a.radius, b.n, b.junction.x(), b.junction.y(),
                         b.radius, a.center.x(), a.center.y(), b.center.x(), b.center.y()})
            glassPut(out, at, v);
    }
    return out;
}

LiquidGlassGooValues liquidGlassGooValues(const LiquidGlassGoo& goo) {
    LiquidGlassGooValues out{};
    std::size_t at = 0;
    const std::size_t count = goo.pieces.size();
    for (std::size_t i = 0; i < 6; ++i) {
        if (i < count) {
            const QRectF& p = goo.pieces[i];
            for (double v : {p.center().x(), p.center().y(), p.width() / 2, p.height() / 2})
                glassPut(out, at, v);
        } else {
            // Skips an absent piece; its four values keep the zeros the array began with, so later
            // values stay in place.
            at += 4;
        }
    }
    glassPut(out, at, double(count));
    // Blend i - 1 joins pieces i - 1 and i, so it is written only if piece i exists; two pieces
    // use one blend and the other four are 0.
    for (std::size_t i = 1; i <= 5; ++i)
        glassPut(out, at, i < count && i - 1 < goo.blends.size() ? goo.blends[i - 1] : 0.0);
    glassPut(out, at, goo.extra.value_or(0.0));
    glassPut(out, at, 0.0);
    std::array<SuperellipseOctant, 6> octants{};
    for (std::size_t i = 0; i < 6 && i < count; ++i) {
        const double w = std::abs(goo.pieces[i].width()), h = std::abs(goo.pieces[i].height());
        // Each piece is treated as a capsule: the longer half side is the length and the shorter
        // one the radius. A 120 by 40 piece gives a = 60 and r = 20, a ratio of 6.
        octants[i] = superellipseOctant(std::max(w, h) / 2, std::min(w, h) / 2);
    }
    for (const SuperellipseOctant& o : octants)
        for (double v : {o.n, o.junction.x(), o.junction.y(), o.radius})
            glassPut(out, at, v);
    for (const SuperellipseOctant& o : octants) {
        glassPut(out, at, o.center.x());
        glassPut(out, at, o.center.y());
    }
    return out;
}

// Angles run from 0, straight up from the pane's centre, to pi/2, straight left. Each row is a
// point given in corner radii from the top-left corner and seen from the centre. For 200 by 100
// with radius 50, the second row is the point (50, 0), and atan2(50, 50) gives pi/4.
std::array<LiquidGlassRimTurn, 8> liquidGlassRimTurns(const QSizeF& size, double topLeftRadius) {
    const double shortest = std::min(size.width(), size.height());
    // The inner max keeps the upper bound from dropping below the lower one, which std::clamp does
    // not allow.
    const double round = std::clamp(topLeftRadius, 0.0, std::max(0.0, shortest / 2));
    const double hw = size.width() / 2, hh = size.height() / 2;
    struct Row {
        double fx, fy, weight;
    };
    constexpr Row rows[] = {{1.53, 0.0, 0.68}, {1.0, 0.0, 0.48}, {0.3, 0.3, 0.38},
                            {0.0, 1.0, 0.17},  {0.0, 1.5, 0.07}, {0.0, 2.0, 0.03}};
    std::array<LiquidGlassRimTurn, 8> turns{};
    turns[0] = {0, 1.0};
    double previous = 0;
    for (std::size_t i = 0; i < 6; ++i) {
        double angle =
            std::atan2(hw - std::min(rows[i].fx * round, hw), hh - std::min(rows[i].fy * round, hh));
        // Keeps the angles from decreasing along the list; neighbours may be equal where points
        // are clamped to the centre lines.
        angle = std::max(angle, previous);
        previous = angle;
        turns[i + 1] = {angle, rows[i].weight};
    }
    turns[7] = {std::numbers::pi / 2, 0};
    return turns;
}

// Each band starts where the one before it ends, so the nine cover 0 to 5 without gaps.
// liquidGlassRimValues passes on only the ends and relies on this.
const std::array<LiquidGlassRimBand, 9>& liquidGlassRimBands() {
    static const std::array<LiquidGlassRimBand, 9> bands = {{{0, 1.0, 1.0 / 3},
                                                             {1.0 / 3, 0.7, 1.0 / 3},
                                                             {2.0 / 3, 0.47, 1.0 / 3},
                                                             {1, 0.18, 2.0 / 3},
                                                             {5.0 / 3, 0.12, 2.0 / 3},
                                                             {7.0 / 3, 0.085, 2.0 / 3},
                                                             {3, 0.065, 2.0 / 3},
                                                             {11.0 / 3, 0.045, 2.0 / 3},
                                                             {13.0 / 3, 0.035, 2.0 / 3}}};
    return bands;
}

std::array<double, 40> liquidGlassRimValues(const QSizeF& size, const BorderRadius& radii,
                                            const std::optional<LiquidGlassRim>& rim) {
    std::array<double, 40> out{};
    if (!rim) return out;
    const auto turns = liquidGlassRimTurns(size, radii.topLeft);
    for (std::size_t i = 0; i < 8; ++i) {
        out[i] = turns[i].angle;
        out[8 + i] = turns[i].weight * rim->shine;
    }
    const auto& bands = liquidGlassRimBands();
    for (std::size_t i = 0; i < 12; ++i) {
        // The list has room for 12 bands. The last three repeat the end of the ninth, 5.0, with
        // strength 0, so they add nothing.
        const LiquidGlassRimBand& b = bands[std::min<std::size_t>(i, 8)];
        out[16 + i] = b.start + b.width;
        out[28 + i] = i < 9 ? b.strength : 0.0;
    }
    return out;
}

void liquidGlassLookValues(const LiquidGlassFloatInput& in, LiquidGlassFloats& f) {
    f[0] = in.atlasSize.width();
    f[1] = in.atlasSize.height();
    f[2] = -in.bounds.left();
    f[3] = -in.bounds.top();
    f[4] = 1.0;
    f[5] = 1.0;
    const LiquidGlassStyle& s = in.style;
    // Indices 6 to 28 are left for the capture. The writes from here must end exactly at 280: the
    // style and shape take 29 to 108, the profile 109 to 172, the rim 173 to 212 and the goo 213
    // to 280.
    std::size_t at = 29;
    auto put = [&](double v) { f[at++] = v; };
    put(in.bounds.width());
    put(in.bounds.height());
    put(s.bezel);
    put(s.blur);
    for (double r : {in.radii.topLeft, in.radii.topRight, in.radii.bottomRight, in.radii.bottomLeft})
        put(r);
    for (double v : liquidGlassCornerCurves(in.bounds.size(), in.radii))
        put(v);
    put(s.refraction);
    put(s.saturation);
    put(s.exposure);
    put(s.tint.redF());
    put(s.tint.greenF());
    put(s.tint.blueF());
    put(s.tint.alphaF());
    put(s.sheen);
    put(s.rimWidth);
    put(s.fringe);
    put(in.glow.center.x());
    put(in.glow.center.y());
    put(in.glow.strength);
    put(s.lift);
    put(in.glow.radius);
    put(in.glow.bias);
    put(s.edgeShade);
    put(s.spread);
    put(s.softness);
    put(s.glint);
    put(s.glintSize);
    put(s.glintFalloff);
    put(s.effectiveEdgeShadeEnd());
    put(in.goo ? 2.0 : 0.0);
    for (int i = 0; i < 64; ++i) // the profile: flat
        put(0.0);
    for (double v : liquidGlassRimValues(in.bounds.size(), in.radii, in.rim))
        put(v);
    // The goo values are read through the pointer during the call, so they must outlive it.
    // Otherwise zeros fill the tail to keep the length fixed.
    if (in.goo && in.gooValues) {
        for (double v : *in.gooValues)
            put(v);
    } else {
        for (int i = 0; i < 68; ++i)
            put(0.0);
    }
}

LiquidGlassFloats liquidGlassFloats(const LiquidGlassFloatInput& input) {
    LiquidGlassFloats f{};
    liquidGlassLookValues(input, f);
    for (std::size_t i = 0; i < input.capture.size(); ++i)
        f[6 + i] = input.capture[i];
    return f;
}

std::array<double, 16> liquidGlassMatrix(const QTransform& t) {
    return {t.m11(), t.m12(), 0, t.m13(), t.m21(), t.m22(), 0, t.m23(),
            0,       0,       1, 0,       t.m31(), t.m32(), 0, t.m33()};
}

// Reads only the diagonal, so a quarter turn gives 0 and placeLiquidGlass then places nothing.
double liquidGlassScaleOf(const QTransform& t) {
    return std::max(std::abs(t.m11()), std::abs(t.m22()));
}

// Works in host coordinates and picks a whole divisor k of the device resolution: more blur or a
// larger region means fewer capture pixels. With blur 2.5, scale 1 and a pixel ratio of 2, k is 2,
// q is 1 and blur0 is 2.5, so sigma is sqrt(6.25 - 0.25) = 2.45.
LiquidGlassPlacementResult placeLiquidGlass(const LiquidGlassPlacementInput& in,
                                            std::optional<LiquidGlassPlacement>& memory) {
    LiquidGlassPlacementResult result;
    const double s = liquidGlassScaleOf(in.transform);
    if (s == 0 || in.device.isEmpty() || !in.device.intersects(in.hostRect)) {
        memory.reset();
        return result;
    }
    QRectF r = in.device;
    if (in.hold) r = r.united(*in.hold);
    const double e = std::max(0.0, -in.refraction) + in.spread;
    const double b = in.blur + in.softness;
    // The margin is wider than the reach, so the capture holds all the backdrop that the reach
    // counts. A blur of 2.5 alone gives 9.5 against 6.25 at scale 1.
    const double margin = (3.0 * b + e + 2.0) * s;
    const double reach = (2.5 * b + e) * s;
    result.reach = r.adjusted(-reach, -reach, reach, reach);
    // C is what the pane needs now and R also covers the hold rectangle. R is what gets captured,
    // C is what a kept capture must still contain.
    const QRectF C = in.device.adjusted(-margin, -margin, margin, margin).intersected(in.hostRect);
    const QRectF R = r.adjusted(-margin, -margin, margin, margin).intersected(in.hostRect);
    const double beta = in.holdFrost ? std::min(in.blur, *in.holdFrost) : in.blur;
    const double dpr = in.devicePixelRatio;
    const int byBlur = std::clamp(int(std::floor(beta * s * dpr / 2)), 1, 8);
    // Not capped at 8 like the blur's divisor, so the longer side stays near 2048 pixels: 5000
    // device pixels give 3.
    const int bySize = int(std::ceil(std::max(R.width(), R.height()) * dpr / 2048));
    const int k = std::max(byBlur, bySize);
    const double q = dpr / k;
    const double blur0 = beta * s * q;
    const double floorBlur = k > 1 ? 0.5 : 0.0;
    // Shrinking counts as a blur of half a pixel. Gaussian blurs add by their squares, so it is
    // subtracted that way, and sigma is 0 if nothing remains.
    const double sigma = blur0 > floorBlur ? std::sqrt(blur0 * blur0 - floorBlur * floorBlur) : 0.0;
    const bool held = in.hold.has_value();
    // While held, a kept capture is reused if its scale matches, it still covers C and its sigma
    // is at most slightly too strong: a kept 2.0 serves 1.8 to 2.0. The reach is still the fresh
    // one.
    if (held && memory && memory->q == q && 0.9 * memory->sigma <= sigma && sigma <= memory->sigma &&
        memory->rect.contains(C)) {
        result.placed = true;
        result.placement = *memory;
        return result;
    }
    LiquidGlassPlacement p;
    // Rounds outwards to whole capture pixels, then divides back, so rect and size describe
    // exactly the same area. A left edge of 10.3 at q = 0.5 becomes pixel 5, or 10.0.
    const double left = std::floor(R.left() * q), top = std::floor(R.top() * q);
    const double right = std::ceil(R.right() * q), bottom = std::ceil(R.bottom() * q);
    p.rect = QRectF(QPointF(left / q, top / q), QPointF(right / q, bottom / q));
    p.size = QSize(int(right - left), int(bottom - top));
    p.sigma = sigma;
    p.captureBlur = std::max(blur0, floorBlur);
    p.q = q;
    if (held)
        memory = p;
    else
        memory.reset();
    result.placed = true;
    result.placement = p;
    return result;
}

LiquidGlassBandLayout layoutLiquidGlassBands(const std::vector<double>& sigmas,
                                             const std::vector<QSize>& sizes) {
    LiquidGlassBandLayout layout;
    layout.slots.resize(sizes.size());
    for (std::size_t i = 0; i < sigmas.size(); ++i) {
        // Sigmas are compared exactly, and 0 matches no band, so each unblurred record opens its
        // own.
        auto band = std::find_if(layout.bands.begin(), layout.bands.end(),
                                 [&](const auto& b) { return sigmas[i] != 0 && b.sigma == sigmas[i]; });
        if (band == layout.bands.end()) {
            layout.bands.push_back({QRect(), sigmas[i], {}});
            band = layout.bands.end() - 1;
        }
        band->members.push_back(int(i));
    }
    int top = 0, atlasWidth = 0;
    auto up32 = [](int v) { return (v + 31) / 32 * 32; };
    for (auto& band : layout.bands) {
        int widest = 0, y = top;
        for (int m : band.members) {
            layout.slots[std::size_t(m)] = QRect(QPoint(0, y), sizes[std::size_t(m)]);
            y += sizes[std::size_t(m)].height();
            widest = std::max(widest, sizes[std::size_t(m)].width());
        }
        // Rounding the height as well keeps every band's top a multiple of 32: slots of 50 and 40
        // rows make a band of 96.
        band.rect = QRect(0, top, up32(widest), up32(y - top));
        top += band.rect.height();
        atlasWidth = std::max(atlasWidth, band.rect.width());
    }
    layout.atlasSize = QSize(atlasWidth, top);
    return layout;
}

// Inverts the way from pane to atlas: px and py are where the top-left of the bounds lands in the
// atlas, and offset plus scale times a pixel leads back to pane units from that corner. With px =
// 5 and sx = 0.5, pixel 10 maps to 10. Only scale and translation are used, and both scales must
// be non-zero.
LiquidGlassSampling liquidGlassSampling(const QTransform& t, double q, const QRect& slot, const QRectF& rect,
                                        const QRectF& bounds) {
    const double sx = t.m11() * q, sy = t.m22() * q;
    const double px = slot.x() + ((t.m11() * bounds.left() + t.m31()) - rect.left()) * q;
    const double py = slot.y() + ((t.m22() * bounds.top() + t.m32()) - rect.top()) * q;
    return {-px / sx,
            -py / sy,
            1 / sx,
            1 / sy,
            slot.x() + 0.5,
            slot.y() + 0.5,
            slot.x() + slot.width() - 0.5,
            slot.y() + slot.height() - 0.5};
}

// Mixes each channel with the luminance. Each colour row sums to c, so greys change only by the
// exposure: s = 1.5 and c = 1 give 1.3937, -0.3576 and -0.0361 in the first row. Alpha passes
// unchanged.
std::array<double, 20> liquidGlassColorMatrix(double s, double c) {
    const double r = 0.2126 * c * (1 - s), g = 0.7152 * c * (1 - s), b = 0.0722 * c * (1 - s);
    return {r + s * c, g, b, 0, 0, r, g + s * c, b, 0, 0, r, g, b + s * c, 0, 0, 0, 0, 0, 1, 0};
}

} // namespace vessa
