/*
 * Builds colour schemes by deriving palettes from the hue, and for content also the chroma, of one
 * source colour. Each factory function chooses its palettes and hands them to the constructor,
 * which adds the error palette and a fresh id; roles use that id as their cache key. The content
 * variant finds its tertiary colour by walking the hue circle and measuring colour temperature.
 */
#include "vessa_ui/theme/hct/dynamic_scheme.h"

#include <algorithm>
#include <cmath>
#include <numbers>
#include <vector>

namespace vessa {

namespace {
std::uint64_t nextSchemeId() {
    static std::uint64_t counter = 0;
    return ++counter;
}

PalettePtr palette(double hue, double chroma) {
    return std::make_shared<const TonalPalette>(TonalPalette::of(hue, chroma));
}

// At a given chroma, Lab hue 50 gets the highest value and 230 the lowest, with more chroma
// widening the swing; a grey comes out near -0.5.
double rawTemperature(const Hct& color) {
    const Vec3 lab = ColorUtils::labFromArgb(color.argb());
    const double hue =
        MathUtils::sanitizeDegreesDouble(std::atan2(lab[2], lab[1]) * 180.0 / std::numbers::pi);
    const double chroma = std::sqrt(lab[1] * lab[1] + lab[2] * lab[2]);
    return -0.5 + 0.02 * std::pow(chroma, 1.07) *
                      std::cos(MathUtils::sanitizeDegreesDouble(hue - 50.0) * std::numbers::pi / 180.0);
}
} // namespace

DynamicScheme::DynamicScheme(const Hct& sourceColorHct, Variant variant, bool isDark,
                             PalettePtr primaryPalette, PalettePtr secondaryPalette,
                             PalettePtr tertiaryPalette, PalettePtr neutralPalette,
                             PalettePtr neutralVariantPalette)
    : sourceColorHct_(sourceColorHct), variant_(variant), isDark_(isDark),
      primary_(std::move(primaryPalette)), secondary_(std::move(secondaryPalette)),
      tertiary_(std::move(tertiaryPalette)), neutral_(std::move(neutralPalette)),
      neutralVariant_(std::move(neutralVariantPalette)), error_(palette(25.0, 84.0)), id_(nextSchemeId()) {}

DynamicScheme DynamicScheme::tonalSpot(const Hct& source, bool isDark) {
    const double h = source.hue();
    return DynamicScheme(source, Variant::tonalSpot, isDark, palette(h, 36.0), palette(h, 16.0),
                         palette(MathUtils::sanitizeDegreesDouble(h + 60.0), 24.0), palette(h, 6.0),
                         palette(h, 8.0));
}

// The secondary chroma is the larger of two reductions: 80 gives 48 (not 40), while 40 gives 20
// (not 8).
DynamicScheme DynamicScheme::content(const Hct& source, bool isDark) {
    const double h = source.hue();
    const double c = source.chroma();
    return DynamicScheme(
        source, Variant::content, isDark, palette(h, c), palette(h, std::max(c - 32.0, c * 0.5)),
        std::make_shared<const TonalPalette>(TonalPalette::fromHct(fixIfDisliked(contentAnalogue(source)))),
        palette(h, c / 8.0), palette(h, c / 8.0 + 4.0));
}

DynamicScheme DynamicScheme::monochrome(const Hct& source, bool isDark) {
    const double h = source.hue();
    return DynamicScheme(source, Variant::monochrome, isDark, palette(h, 0), palette(h, 0), palette(h, 0),
                         palette(h, 0), palette(h, 0));
}

// The limits are tested on rounded values, so within the hue and chroma range tone 64.4 is raised
// to 70 and 64.5 is left alone. The new colour is still requested with the unrounded hue and
// chroma.
Hct fixIfDisliked(const Hct& hct) {
    const int hue = MathUtils::roundToInt(hct.hue());
    const bool disliked = hue >= 90 && hue <= 111 && MathUtils::roundToInt(hct.chroma()) > 16 &&
                          MathUtils::roundToInt(hct.tone()) < 65;
    return disliked ? Hct::from(hct.hue(), hct.chroma(), 70.0) : hct;
}

Hct contentAnalogue(const Hct& source) {
    std::vector<Hct> byHue;
    byHue.reserve(361);
    std::vector<double> raw;
    raw.reserve(361);
    // Index 360 repeats hue 0 so that a source hue of 359.6, which rounds to 360, still has an
    // entry for relative(start).
    for (int d = 0; d <= 360; ++d) {
        byHue.push_back(Hct::from(d, source.chroma(), source.tone()));
        raw.push_back(rawTemperature(byHue.back()));
    }
    const double sourceRaw = rawTemperature(source);
    const double coldest = std::min(sourceRaw, *std::min_element(raw.begin(), raw.end()));
    const double warmest = std::max(sourceRaw, *std::max_element(raw.begin(), raw.end()));
    const double range = warmest - coldest;
    // If every hue has the same temperature, 0.5 avoids a division by zero. step is then 0, and
    // the walk below stops at its first hue, start + 1.
    auto relative = [&](int hue) { return range == 0.0 ? 0.5 : (raw[hue] - coldest) / range; };

    const int start = MathUtils::roundToInt(source.hue());
    double previous = relative(start);
    double total = 0.0;
    for (int i = 0; i < 360; ++i) {
        const double t = relative(MathUtils::sanitizeDegreesInt(start + i));
        total += std::abs(t - previous);
        previous = t;
    }
    // One sixth of the summed temperature change around the circle; the walk returns the first hue
    // at which that much change has built up.
    const double step = total / 6.0;
    double accumulated = 0.0;
    previous = relative(start);
    for (int k = 1; k <= 360; ++k) {
        const int hue = MathUtils::sanitizeDegreesInt(start + k);
        const double t = relative(hue);
        accumulated += std::abs(t - previous);
        previous = t;
        if (accumulated >= step) return byHue[hue];
    }
    return byHue[MathUtils::sanitizeDegreesInt(start)];
}

} // namespace vessa
