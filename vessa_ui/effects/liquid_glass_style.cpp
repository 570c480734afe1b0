/*
 * Supplies the ready-made glass looks for a colour scheme and the arithmetic to fade, blend and
 * adjust them. The presets start from glassBase and then change single fields; alert builds on
 * menu, and banner borrows its edge and glint values from regular, so a change there carries over.
 * The rest draws the thin rim line around a pane and derives the menu shadow and a plain fill
 * colour from the scheme. Apart from the memo of dark tints, nothing here keeps state.
 */
#include "vessa_ui/effects/liquid_glass_style.h"

#include <QLinearGradient>
#include <QPainter>

#include <algorithm>
#include <unordered_map>

namespace vessa {

namespace {

// The position isn't clamped, so an animation that overshoots carries on past the end: from 0 to
// 10 at t = 1.2 gives 12.
double glassLerp(double a, double b, double t) {
    return a + (b - a) * t;
}

QColor glassLerpColor(const QColor& a, const QColor& b, double t) {
    // Colour channels do need the clamp, because an overshooting t could push them outside 0..1.
    auto c = [t](float x, float y) { return std::clamp(float(glassLerp(x, y, t)), 0.0f, 1.0f); };
    return QColor::fromRgbF(c(a.redF(), b.redF()), c(a.greenF(), b.greenF()), c(a.blueF(), b.blueF()),
                            c(a.alphaF(), b.alphaF()));
}

// The values every corner-shaped preset shares before its own changes.
LiquidGlassStyle glassBase(const QColor& tint, double saturation, double exposure, double sheen,
                           double rimWidth) {
    // Fields not set here, such as haze, spread and softness, keep the defaults of the struct.
    LiquidGlassStyle s;
    s.tint = tint;
    s.lift = 0;
    s.blur = 0;
    s.refraction = 60;
    s.bezel = 20;
    s.saturation = saturation;
    s.exposure = exposure;
    s.sheen = sheen;
    s.rimWidth = rimWidth;
    return s;
}

} // namespace

QColor liquidGlassDarkTint(const ColorScheme& scheme) {
    // The memo saves repeating the tone shift for a colour already seen. It is emptied once it
    // holds nine entries, and the colour is returned by value, so clearing can't invalidate a
    // caller's copy. The map is unlocked, so calls belong on one thread.
    static std::unordered_map<QRgb, QColor> memo;
    const QRgb key = scheme.surfaceContainer.rgba();
    if (auto it = memo.find(key); it != memo.end()) return it->second;
    if (memo.size() > 8) memo.clear();
    return memo.emplace(key, shiftTone(scheme.surfaceContainer, 7)).first->second;
}

LiquidGlassStyle LiquidGlassStyle::regular(const ColorScheme& scheme) {
    const bool dark = scheme.isDark();
    // The light tint is written as alpha first: 0x8A is 138 of 255, about 0.54 opacity.
    LiquidGlassStyle s =
        glassBase(dark ? withOpacity(liquidGlassDarkTint(scheme), 0.62) : QColor::fromRgba(0x8AFDFDFD),
                  dark ? 2.84 : 2.08, 1.0, 0.28, 1.2);
    s.lift = dark ? -0.4 : 0.4;
    s.blur = 2.5;
    s.glint = 0.17;
    s.glintSize = 1.0;
    s.glintFalloff = 0.38;
    s.edgeShade = dark ? 0 : 0.25;
    s.edgeShadeEnd = 0.75;
    return s;
}

LiquidGlassStyle LiquidGlassStyle::pill(const ColorScheme& scheme) {
    const bool dark = scheme.isDark();
    LiquidGlassStyle s =
        glassBase(dark ? withOpacity(liquidGlassDarkTint(scheme), 0.48) : QColor::fromRgba(0x93F4F4F4),
                  dark ? 1.925 : 2.1, 1.0, dark ? 0.35 : 0.6, 1.3);
    s.lift = dark ? -0.4 : 0.4;
    // Blur stays 0, so in ultra quality a sharp backdrop shows through at 28 percent under the
    // haze. In standard quality liquidGlassEffectiveStyle turns this into a single blur of 15.6.
    s.haze = 0.72;
    s.hazeBlur = 15.6;
    s.edgeShade = dark ? 0 : 0.35;
    return s;
}

LiquidGlassStyle LiquidGlassStyle::menu(const ColorScheme& scheme) {
    const bool dark = scheme.isDark();
    // Sheen is 0 here, so the frost's rim stroke comes out fully transparent although a rim width
    // is set.
    LiquidGlassStyle s = glassBase(dark ? withOpacity(liquidGlassDarkTint(scheme), 0.63)
                                        : withOpacity(scheme.surfaceBright, 0.55),
                                   dark ? 1.75 : 2.0, dark ? 1.8 : 1.1, 0, 1.3);
    s.lift = dark ? -0.53 : 0;
    s.blur = 12;
    return s;
}

LiquidGlassStyle LiquidGlassStyle::alert(const ColorScheme& scheme) {
    // The second argument is left out, so the haze blur stays as menu has it.
    return menu(scheme).copyWith(16);
}

LiquidGlassStyle LiquidGlassStyle::lens(const ColorScheme& scheme) {
    const bool dark = scheme.isDark();
    LiquidGlassStyle s = glassBase(QColor(0, 0, 0, 0), 1.0, dark ? 1.33 : 1.0, dark ? 0.3 : 0.6, 1.1);
    // The negative sign makes the lens reach for backdrop outside its own bounds, and the capture
    // margin in isCurrentFor grows by 4.3 for it.
    s.refraction = -4.3;
    s.bezel = 5.5;
    s.fringe = 0.045;
    s.spread = 6.5;
    s.softness = 1.5;
    s.edgeShade = 0.42;
    return s;
}

LiquidGlassStyle LiquidGlassStyle::lensContent(const ColorScheme& scheme) {
    LiquidGlassStyle s = glassBase(QColor(0, 0, 0, 0), 1.0, scheme.isDark() ? 1.33 : 1.0, 0, 1.3);
    // Refraction is positive here, unlike in lens, so of the two just the spread of 3.6 widens the
    // capture margin.
    s.refraction = 14.0;
    s.bezel = 11.2;
    s.spread = 3.6;
    s.softness = 2.5;
    return s;
}

LiquidGlassStyle LiquidGlassStyle::tinted(const ColorScheme& scheme, const QColor& color) {
    const bool dark = scheme.isDark();
    LiquidGlassStyle s = glassBase(withOpacity(color, 0.82), 1.2, 1.0, dark ? 0.14 : 0.2, 1.2);
    s.blur = 2.5;
    s.glint = 0.17;
    s.glintSize = 1.0;
    s.glintFalloff = 0.38;
    // In the frost the two shades are averaged and taken at 30 percent: about 0.11 in dark and
    // 0.126 in light.
    s.edgeShade = dark ? 0 : 0.34;
    s.edgeShadeEnd = dark ? 0.73 : 0.5;
    return s;
}

LiquidGlassStyle LiquidGlassStyle::banner(const ColorScheme& scheme, const std::optional<QColor>& color) {
    const bool dark = scheme.isDark();
    const LiquidGlassStyle r = regular(scheme);
    QColor tint;
    if (color)
        tint = withOpacity(*color, 0.8);
    else
        tint =
            dark ? withOpacity(shiftTone(scheme.surfaceContainer, 18), 0.42) : QColor::fromRgba(0x86F9F9F9);
    // Lift and blur are not taken from regular: both stay 0, and the softening comes from the
    // haze.
    LiquidGlassStyle s = glassBase(tint, dark ? 1.925 : 2.1, 1.0, r.sheen, r.rimWidth);
    s.haze = 0.72;
    s.hazeBlur = 15.6;
    s.glint = r.glint;
    s.glintSize = r.glintSize;
    s.glintFalloff = r.glintFalloff;
    s.edgeShade = r.edgeShade;
    s.edgeShadeEnd = r.edgeShadeEnd;
    return s;
}

LiquidGlassStyle LiquidGlassStyle::scale(double t) const {
    // At 0 the result is glass without effect, at 1 the style itself; values outside are pulled
    // in. Bezel, haze blur, rim width and the glint fields aren't scaled.
    t = std::clamp(t, 0.0, 1.0);
    LiquidGlassStyle s = *this;
    s.tint = withOpacity(tint, tint.alphaF() * t);
    s.lift *= t;
    s.blur *= t;
    s.haze *= t;
    s.refraction *= t;
    // Saturation and exposure are neutral at 1, not 0, so their distance from 1 is scaled: 2.08 at
    // half strength becomes 1.54. Scaling them directly would drain the backdrop to grey and
    // black.
    s.saturation = 1 + (saturation - 1) * t;
    s.exposure = 1 + (exposure - 1) * t;
    s.sheen *= t;
    s.fringe *= t;
    s.spread *= t;
    s.softness *= t;
    s.edgeShade *= t;
    // An unset end shade stays unset, so effectiveEdgeShadeEnd goes on supplying its value.
    if (s.edgeShadeEnd) *s.edgeShadeEnd *= t;
    return s;
}

LiquidGlassStyle LiquidGlassStyle::lerp(const LiquidGlassStyle& a, const LiquidGlassStyle& b, double t) {
    auto l = [t](double x, double y) { return glassLerp(x, y, t); };
    LiquidGlassStyle s;
    s.tint = glassLerpColor(a.tint, b.tint, t);
    s.lift = l(a.lift, b.lift);
    s.blur = l(a.blur, b.blur);
    s.haze = l(a.haze, b.haze);
    s.hazeBlur = l(a.hazeBlur, b.hazeBlur);
    s.refraction = l(a.refraction, b.refraction);
    s.bezel = l(a.bezel, b.bezel);
    s.saturation = l(a.saturation, b.saturation);
    s.exposure = l(a.exposure, b.exposure);
    s.sheen = l(a.sheen, b.sheen);
    s.rimWidth = l(a.rimWidth, b.rimWidth);
    s.glint = l(a.glint, b.glint);
    s.glintSize = l(a.glintSize, b.glintSize);
    s.glintFalloff = l(a.glintFalloff, b.glintFalloff);
    s.fringe = l(a.fringe, b.fringe);
    s.spread = l(a.spread, b.spread);
    s.softness = l(a.softness, b.softness);
    s.edgeShade = l(a.edgeShade, b.edgeShade);
    // Either side may have left the end shade unset, so the effective values are blended, and the
    // result carries an explicit one.
    s.edgeShadeEnd = l(a.effectiveEdgeShadeEnd(), b.effectiveEdgeShadeEnd());
    return s;
}

LiquidGlassStyle LiquidGlassStyle::copyWith(double newBlur, std::optional<double> newHazeBlur) const {
    LiquidGlassStyle s = *this;
    s.blur = newBlur;
    if (newHazeBlur) s.hazeBlur = *newHazeBlur;
    return s;
}

LiquidGlassRim LiquidGlassRim::scale(double t) const {
    t = std::clamp(t, 0.0, 1.0);
    return {endAlpha * t, shoulderAlpha * t, midAlpha * t, shine * t};
}

std::vector<double> LiquidGlassRim::lineStops(const QRectF& rect, double radius) {
    const double shortest = std::min(rect.width(), rect.height());
    const double round = std::clamp(radius, 0.0, std::max(0.0, shortest / 2));
    // Stops are fractions of the width, which must not be zero. A rect of 200 by 40 with radius 30
    // has its radius cut to 20, so t is 0.1 and the stops are 0, 0.025, 0.1, 0.9, 0.975 and 1. The
    // cap of 0.4 keeps them in order and leaves at least a fifth of the width for the even middle.
    const double t = std::min(round / rect.width(), 0.4);
    return {0, t / 4, t, 1 - t, 1 - t / 4, 1};
}

void LiquidGlassRim::paintLine(QPainter* painter, const QRectF& rect, double radius) const {
    // Leaving early on an empty rect also protects lineStops from dividing by a zero width.
    if (rect.isEmpty()) return;
    const double shortest = std::min(rect.width(), rect.height());
    const double round = std::clamp(radius, 0.0, shortest / 2);
    // Growing the outline by half of the 0.67 pen puts the line just outside the rect with its
    // inner edge on the border. The radius grows by the same amount below, so the corners stay
    // parallel.
    const QRectF outline = rect.adjusted(-0.335, -0.335, 0.335, 0.335);
    const std::vector<double> stops = lineStops(rect, radius);
    // These pair up by index with the six stops, so the line is symmetrical and keeps midAlpha
    // between the third and fourth stop.
    const double alphas[] = {endAlpha, shoulderAlpha, midAlpha, midAlpha, shoulderAlpha, endAlpha};
    QLinearGradient gradient(QPointF(rect.left(), rect.center().y()),
                             QPointF(rect.right(), rect.center().y()));
    gradient.setSpread(QGradient::PadSpread);
    for (int i = 0; i < 6; ++i)
        gradient.setColorAt(stops[std::size_t(i)],
                            withOpacity(QColor(0, 0, 0), std::clamp(alphas[i], 0.0, 1.0)));
    painter->save();
    painter->setRenderHint(QPainter::Antialiasing);
    painter->setBrush(Qt::NoBrush);
    painter->setPen(QPen(QBrush(gradient), 0.67));
    painter->drawPath(roundedSuperellipsePath(outline, BorderRadius::circular(round + 0.335)));
    painter->restore();
}

std::vector<BoxShadow> menuShadows(const ColorScheme& scheme, double strength) {
    // At strength 1 this gives 0.118 in light and 0.177 in dark; the clamp below catches large
    // strengths.
    const double alpha = (scheme.isDark() ? 1.5 : 1.0) * 0.118 * strength;
    return {BoxShadow{withOpacity(scheme.shadow, std::clamp(alpha, 0.0, 1.0)), QPointF(0, 8), 29, 0,
                      BlurStyle::normal}};
}

QColor glassFillOf(const ColorScheme& scheme) {
    return scheme.isDark() ? withOpacity(QColor(255, 255, 255), 0.13) : withOpacity(QColor(0, 0, 0), 0.13);
}

} // namespace vessa
