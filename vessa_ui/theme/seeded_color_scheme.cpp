/*
 * Builds a full ColorScheme from a seed colour, a style and a brightness. seededColorScheme turns
 * the seed into an Hct, gets a DynamicScheme for it from a one-entry memo and reads most roles
 * from that scheme. The rest are worked out separately: accentOf gives the primary pair of the
 * vivid and tinted styles, a chroma-capped palette the primary containers, and neutralSurface the
 * surfaces. The memo and the build counter last for the whole process.
 */
#include "vessa_ui/theme/seeded_color_scheme.h"

#include "vessa_ui/theme/hct/dynamic_color.h"

#include <algorithm>
#include <optional>

namespace vessa {

namespace {
namespace M = MaterialDynamicColors;

// Raised only when dynamicScheme cannot re-use its memo.
int paletteBuilds = 0;

Variant variantOf(ColorStyle style) {
    switch (style) {
    case ColorStyle::vivid:
    // Both styles share one variant, so switching between them keeps the palettes; they part in
    // seededColorScheme, where tinted also colours the surfaces.
    case ColorStyle::tinted:
        return Variant::content;
    case ColorStyle::soft:
        return Variant::tonalSpot;
    case ColorStyle::monochrome:
        return Variant::monochrome;
    }
    return Variant::content;
}

// Switching brightness asks for the same seed and style again: re-use the palettes and their caches.
const DynamicScheme& dynamicScheme(const Hct& hct, bool dark, Variant variant) {
    static std::optional<DynamicScheme> memo;
    if (memo && memo->sourceColorArgb() == hct.argb() && memo->variant() == variant) {
        // next takes its share of the palettes before emplace destroys the old scheme that held
        // them. The returned reference is good only until the next call, which replaces the memo's
        // content.
        DynamicScheme next(hct, variant, dark, memo->primaryPalettePtr(), memo->secondaryPalettePtr(),
                           memo->tertiaryPalettePtr(), memo->neutralPalettePtr(),
                           memo->neutralVariantPalettePtr());
        memo.emplace(std::move(next));
        return *memo;
    }
    ++paletteBuilds;
    switch (variant) {
    case Variant::content:
        memo.emplace(DynamicScheme::content(hct, dark));
        break;
    case Variant::tonalSpot:
        memo.emplace(DynamicScheme::tonalSpot(hct, dark));
        break;
    case Variant::monochrome:
        memo.emplace(DynamicScheme::monochrome(hct, dark));
        break;
    }
    return *memo;
}

QColor opaque(Argb argb) {
    return colorFromArgb(argb | 0xFF000000u);
}

struct Accent {
    QColor primary;
    QColor onPrimary;
};

Accent accentOf(const QColor& seed, const Hct& hct, bool dark) {
    // Light keeps the tone within 35..60; dark raises it by 3 and keeps it within 50..75. A seed
    // of tone 80 becomes 60 in light and gets white on it; tone 70 becomes 73 in dark, above 60,
    // and gets tone 10 of its own hue.
    const double target =
        dark ? std::clamp(hct.tone() + 3.0, 50.0, 75.0) : std::clamp(hct.tone(), 35.0, 60.0);
    // clamp returns a tone within range unchanged, so the exact comparison works and the seed is
    // used as given, without a trip through the solver.
    const QColor primary =
        target == hct.tone() ? seed : opaque(Hct::from(hct.hue(), hct.chroma(), target).argb());
    const QColor onPrimary = target <= 60.0 ? QColor::fromRgba(0xFFFFFFFF)
                                            : opaque(TonalPalette::of(hct.hue(), hct.chroma()).get(10));
    return {primary, onPrimary};
}
} // namespace

int seededSchemePaletteBuilds() {
    return paletteBuilds;
}

ColorScheme seededColorScheme(Brightness brightness, const QColor& seed, ColorStyle style) {
    const bool dark = brightness == Brightness::dark;
    const Hct hct = Hct::fromInt(argbOf(seed));
    const DynamicScheme& scheme = dynamicScheme(hct, dark, variantOf(style));
    auto role = [&](const DynamicColor& color) { return opaque(color.getArgb(scheme)); };

    const TonalPalette container =
        TonalPalette::of(scheme.primaryPalette().hue(), std::min(scheme.primaryPalette().chroma(), 48.0));
    // A flag and a plain value: with optimisation GCC takes the read of an optional<double> behind its
    // own check for a read of uninitialised memory (-Wmaybe-uninitialized).
    const bool tinted = style == ColorStyle::tinted;
    // A seed chroma of 48 gives 8; from 60 upwards the limit of 10 applies.
    const double tintedChroma = std::min(hct.chroma() / 6.0, 10.0);
    const double surfaceCap = dark ? 3.0 : 1.5;

    // Hue comes from the role's palette and tone from the role, unless darkTone replaces it in
    // dark mode. cap has no effect for the tinted style, whose surfaces all take the chroma
    // derived from the seed.
    auto neutralSurface = [&](const DynamicColor& r, double cap,
                              std::optional<double> darkTone = std::nullopt) {
        const TonalPalette& palette = r.palette(scheme);
        const double chroma = tinted ? tintedChroma : std::min(palette.chroma(), cap);
        const double t = dark && darkTone ? *darkTone : r.getTone(scheme);
        return opaque(Hct::from(palette.hue(), chroma, t).argb());
    };

    ColorScheme s;
    s.brightness = brightness;
    if (style == ColorStyle::vivid || style == ColorStyle::tinted) {
        const Accent accent = accentOf(seed, hct, dark);
        s.primary = accent.primary;
        s.onPrimary = accent.onPrimary;
    } else {
        s.primary = role(M::primary());
        s.onPrimary = role(M::onPrimary());
    }
    // Light puts tone 30 on 90, and dark swaps the two.
    s.primaryContainer = opaque(container.get(dark ? 30 : 90));
    s.onPrimaryContainer = opaque(container.get(dark ? 90 : 30));
    s.primaryFixed = role(M::primaryFixed());
    s.primaryFixedDim = role(M::primaryFixedDim());
    s.onPrimaryFixed = role(M::onPrimaryFixed());
    s.onPrimaryFixedVariant = role(M::onPrimaryFixedVariant());

    s.secondary = role(M::secondary());
    s.onSecondary = role(M::onSecondary());
    s.secondaryContainer = role(M::secondaryContainer());
    s.onSecondaryContainer = role(M::onSecondaryContainer());
    s.secondaryFixed = role(M::secondaryFixed());
    s.secondaryFixedDim = role(M::secondaryFixedDim());
    s.onSecondaryFixed = role(M::onSecondaryFixed());
    s.onSecondaryFixedVariant = role(M::onSecondaryFixedVariant());

    s.tertiary = role(M::tertiary());
    s.onTertiary = role(M::onTertiary());
    s.tertiaryContainer = role(M::tertiaryContainer());
    s.onTertiaryContainer = role(M::onTertiaryContainer());
    s.tertiaryFixed = role(M::tertiaryFixed());
    s.tertiaryFixedDim = role(M::tertiaryFixedDim());
    s.onTertiaryFixed = role(M::onTertiaryFixed());
    s.onTertiaryFixedVariant = role(M::onTertiaryFixedVariant());

    s.error = role(M::error());
    s.onError = role(M::onError());
    s.errorContainer = role(M::errorContainer());
    s.onErrorContainer = role(M::onErrorContainer());

    s.surface = neutralSurface(M::surface(), surfaceCap);
    s.surfaceBright = neutralSurface(M::surfaceBright(), surfaceCap);
    s.surfaceDim = neutralSurface(M::surfaceDim(), 3);
    s.surfaceContainerLowest = neutralSurface(M::surfaceContainerLowest(), 3);
    s.surfaceContainerLow = neutralSurface(M::surfaceContainerLow(), 3);
    // The fixed tones 15, 21 and 27 apply in dark mode only; light keeps the roles' own tones.
    s.surfaceContainer = neutralSurface(M::surfaceContainer(), 3, 15.0);
    s.surfaceContainerHigh = neutralSurface(M::surfaceContainerHigh(), 3, 21.0);
    s.surfaceContainerHighest = neutralSurface(M::surfaceContainerHighest(), 3, 27.0);
    // Dark mode reads tone 97 straight from the palette instead of asking the role for its tone.
    s.onSurface = dark ? opaque(M::onSurface().palette(scheme).get(97)) : role(M::onSurface());
    s.onSurfaceVariant = role(M::onSurfaceVariant());
    s.outline = role(M::outline());
    s.outlineVariant = neutralSurface(M::outlineVariant(), 4);
    s.shadow = role(M::shadow());
    s.scrim = role(M::scrim());
    s.inverseSurface = role(M::inverseSurface());
    s.onInverseSurface = role(M::inverseOnSurface());
    s.inversePrimary = role(M::inversePrimary());
    // Has to come after the branch that sets primary, so that it matches either source.
    s.surfaceTint = s.primary;
    return s;
}

} // namespace vessa
