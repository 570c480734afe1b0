/*
 * Derives colours from a scheme: a pure-black variant, the success, warning and alert roles that
 * are not stored in it, and the blending and tone helpers. Success and warning roles read tones
 * from two palettes, each built once from a fixed seed colour. Tone changes go through HCT and
 * back to ARGB. Printing and hashing both walk VESSA_COLOR_ROLES, so a role added to that list
 * reaches them without further edits.
 */
#include "vessa_ui/theme/color_scheme.h"

#include "vessa_ui/theme/hct/tonal_palette.h"

#include <algorithm>
#include <cmath>

namespace vessa {

namespace {
const TonalPalette& successPalette() {
    static const TonalPalette palette = TonalPalette::fromHct(Hct::fromInt(0xFF4CAF50));
    return palette;
}

const TonalPalette& warningPalette() {
    static const TonalPalette palette = TonalPalette::fromHct(Hct::fromInt(0xFFFF9800));
    return palette;
}

QColor paletteTone(const TonalPalette& palette, const ColorScheme& scheme, int light, int dark) {
    return colorFromArgb(palette.get(scheme.isDark() ? dark : light));
}

QString hex(const QColor& c) {
    // Eight zero-padded digits with alpha first, so opaque black prints as #FF000000.
    return QStringLiteral("#%1").arg(c.rgba(), 8, 16, QLatin1Char('0')).toUpper();
}
} // namespace

ColorScheme ColorScheme::toPureBlack(bool pureBlack) const {
    if (!pureBlack || !isDark()) return *this;
    // The surface's own tone is subtracted from the raised surfaces, which keeps their distances:
    // with the surface at 6, a container at 12 moves to 6. Results below 0 are clamped by
    // shiftTone.
    const double d = tone(surface);
    ColorScheme out = *this;
    out.surface = out.surfaceDim = out.surfaceContainerLowest = QColor::fromRgba(0xFF000000);
    out.surfaceBright = shiftTone(surfaceBright, -d);
    out.surfaceContainerLow = shiftTone(surfaceContainerLow, -d);
    out.surfaceContainer = shiftTone(surfaceContainer, -d);
    out.surfaceContainerHigh = shiftTone(surfaceContainerHigh, -d);
    out.surfaceContainerHighest = shiftTone(surfaceContainerHighest, -d);
    return out;
}

QString ColorScheme::toString() const {
    QString text = QStringLiteral("ColorScheme(brightness: ") + (isDark() ? "dark" : "light");
#define VESSA_PRINT_ROLE(name) text += QStringLiteral(", " #name ": ") + hex(name);
    VESSA_COLOR_ROLES(VESSA_PRINT_ROLE)
#undef VESSA_PRINT_ROLE
    return text + QLatin1Char(')');
}

std::size_t qHash(const ColorScheme& scheme, std::size_t seed) {
    auto combine = [](std::size_t h, std::size_t v) {
        // Mixing in shifted copies of the running hash makes the order count, so two roles with
        // swapped colours normally hash differently.
        return h ^ (v + 0x9e3779b97f4a7c15ull + (h << 6) + (h >> 2));
    };
    seed = combine(seed, std::size_t(scheme.brightness));
#define VESSA_HASH_ROLE(name) seed = combine(seed, std::size_t(scheme.name.rgba64()));
    VESSA_COLOR_ROLES(VESSA_HASH_ROLE)
#undef VESSA_HASH_ROLE
    return seed;
}

QColor success(const ColorScheme& s) {
    // Tone 40 in light schemes and 80 in dark ones, so the colour stands out against the surface
    // in both.
    return paletteTone(successPalette(), s, 40, 80);
}
QColor successContainer(const ColorScheme& s) {
    return paletteTone(successPalette(), s, 90, 30);
}
// Mirrors successContainer, 30 on 90 in light and 90 on 30 in dark, which keeps the contrast when
// the brightness flips.
QColor onSuccessContainer(const ColorScheme& s) {
    return paletteTone(successPalette(), s, 30, 90);
}
QColor warning(const ColorScheme& s) {
    return paletteTone(warningPalette(), s, 40, 80);
}
QColor warningContainer(const ColorScheme& s) {
    return paletteTone(warningPalette(), s, 90, 30);
}
QColor onWarningContainer(const ColorScheme& s) {
    return paletteTone(warningPalette(), s, 30, 90);
}

QColor destructive(const ColorScheme& s) {
    // Two fixed colours chosen by brightness alone; the scheme's error role is not consulted.
    return QColor::fromRgba(s.isDark() ? 0xFFFF4245 : 0xFFFF383C);
}
QColor alertScrim(const ColorScheme& s) {
    return withOpacity(s.scrim, s.isDark() ? 0.48 : 0.2);
}

QColor withOpacity(const QColor& color, double opacity) {
    QColor c = color;
    c.setAlphaF(float(opacity));
    return c;
}

QColor lerpColor(const QColor& a, const QColor& b, double t) {
    // t is used as given: 0.5 between 0.2 and 0.6 yields 0.4, and a value outside 0..1 goes past
    // the ends.
    auto mix = [t](float x, float y) { return float(x + (y - x) * t); };
    return QColor::fromRgbF(mix(a.redF(), b.redF()), mix(a.greenF(), b.greenF()), mix(a.blueF(), b.blueF()),
                            mix(a.alphaF(), b.alphaF()));
}

QColor alphaBlend(const QColor& fg, const QColor& bg) {
    const double fa = fg.alphaF();
    if (fa <= 0) return bg;
    // The background counts only as far as the foreground lets it through. Red 1.0 at alpha 0.5
    // over opaque red 0 gives weights 0.5 and 0.5, so red comes out as 0.5 at alpha 1.
    const double ba = bg.alphaF() * (1.0 - fa);
    const double out = fa + ba;
    if (out <= 0) return QColor::fromRgbF(0, 0, 0, 0);
    auto channel = [&](double f, double b) { return float((f * fa + b * ba) / out); };
    return QColor::fromRgbF(channel(fg.redF(), bg.redF()), channel(fg.greenF(), bg.greenF()),
                            channel(fg.blueF(), bg.blueF()), float(out));
}

double tone(const QColor& color) {
    return Hct::fromInt(argbOf(color)).tone();
}

QColor shiftTone(const QColor& color, double delta) {
    const Hct hct = Hct::fromInt(argbOf(color));
    double target = hct.tone() + delta;
    // clamp() would let NaN through, so it is caught first and mapped to 100.
    target = std::isnan(target) ? 100.0 : std::clamp(target, 0.0, 100.0);
    return colorFromArgb(Hct::from(hct.hue(), hct.chroma(), target).argb() | 0xFF000000u);
}

} // namespace vessa
