/*
 * Checks the colours seededColorScheme derives from a brightness, a seed and a style. Expected
 * values are either literals or are rebuilt from a hue, chroma and tone through Hct, TonalPalette
 * and DynamicScheme, then compared exactly; the checks on tone alone allow half a unit for 8-bit
 * rounding. No window or event loop is needed. Palettes reused between calls are the one shared
 * state, and the last test measures that reuse as a difference in seededSchemePaletteBuilds().
 */
#include "vessa_ui/theme/hct/dynamic_color.h"
#include "vessa_ui/theme/seeded_color_scheme.h"

#include <gtest/gtest.h>

using namespace vessa;
namespace M = MaterialDynamicColors;

namespace {
// fromRgba keeps the alpha byte, so literals need FF on top to equal an opaque colour.
QColor argb(Argb v) {
    return QColor::fromRgba(v);
}
Hct hctOf(const QColor& c) {
    return Hct::fromInt(argbOf(c));
}
bool isGrey(const QColor& c) {
    return c.red() == c.green() && c.green() == c.blue();
}

// clang-format off
#define EACH_SURFACE_ROLE(X) \
    X(surface) X(surfaceDim) X(surfaceBright) X(surfaceContainerLowest) X(surfaceContainerLow) \
    X(surfaceContainer) X(surfaceContainerHigh) X(surfaceContainerHighest)
// clang-format on
} // namespace

// The soft scheme of the kit's default seed, as published for the tonal-spot variant.
TEST(SeededColorSchemeTest, SoftSchemeOfTheDefaultSeed) {
    const ColorScheme light = seededColorScheme(Brightness::light, argb(0xFF6750A4), ColorStyle::soft);
    EXPECT_EQ(light.brightness, Brightness::light);
    EXPECT_EQ(light.primary, argb(0xFF65558F));
    EXPECT_EQ(light.onPrimary, argb(0xFFFFFFFF));
    EXPECT_EQ(light.primaryContainer, argb(0xFFE9DDFF));
    EXPECT_EQ(light.secondary, argb(0xFF625B71));
    EXPECT_EQ(light.tertiary, argb(0xFF7E5260));
    EXPECT_EQ(light.error, argb(0xFFBA1A1A));
    EXPECT_EQ(light.onSurface, argb(0xFF1D1B20));
    EXPECT_EQ(light.surfaceTint, light.primary);

    const ColorScheme dark = seededColorScheme(Brightness::dark, argb(0xFF6750A4), ColorStyle::soft);
    EXPECT_EQ(dark.brightness, Brightness::dark);
    EXPECT_EQ(dark.primary, argb(0xFFCFBDFE));
    EXPECT_EQ(dark.inversePrimary, light.primary);
    EXPECT_EQ(dark.error, argb(0xFFFFB4AB));
}

TEST(SeededColorSchemeTest, SoftContainerFamilyUsesCappedChroma) {
    const QColor seed = argb(0xFF2E7D32);
    for (Brightness b : {Brightness::light, Brightness::dark}) {
        const ColorScheme s = seededColorScheme(b, seed, ColorStyle::soft);
        const DynamicScheme spot = DynamicScheme::tonalSpot(hctOf(seed), b == Brightness::dark);
        EXPECT_EQ(s.primary, argb(M::primary().getArgb(spot)));
        // Of the roles checked here only the container pair uses this palette. Its hue comes from
        // the tonal-spot primary palette and its chroma is fixed at 36, while primary above is the
        // tonal-spot colour unchanged.
        const TonalPalette container = TonalPalette::of(spot.primaryPalette().hue(), 36);
        const bool dark = b == Brightness::dark;
        // The two tones swap with brightness: 90 behind 30 in light, 30 behind 90 in dark, so the
        // gap stays 60.
        EXPECT_EQ(s.primaryContainer, argb(container.get(dark ? 30 : 90)));
        EXPECT_EQ(s.onPrimaryContainer, argb(container.get(dark ? 90 : 30)));
    }
}

TEST(SeededColorSchemeTest, VividAccentFollowsTheSeed) {
    // Light, tone within 35..60: the seed itself.
    const QColor mid = argb(Hct::from(250, 50, 45).argb());
    const ColorScheme a = seededColorScheme(Brightness::light, mid);
    EXPECT_EQ(a.primary, mid);
    EXPECT_EQ(a.onPrimary, argb(0xFFFFFFFF));

    // Light, tone 80: the seed's hue and chroma at tone 60.
    const Hct pale = Hct::from(250, 30, 80);
    const ColorScheme b = seededColorScheme(Brightness::light, argb(pale.argb()));
    // Hue and chroma are read back from the solved Hct, because a requested chroma may not be
    // reachable at that tone and the seed carries only what was reached.
    EXPECT_EQ(b.primary, argb(Hct::from(pale.hue(), pale.chroma(), 60).argb()));
    EXPECT_EQ(b.onPrimary, argb(0xFFFFFFFF));

    // Dark, tone 60: re-solved at 63 with a dark content colour.
    const Hct sixty = Hct::from(30, 40, 60);
    const ColorScheme c = seededColorScheme(Brightness::dark, argb(sixty.argb()));
    // The 3 is added to the measured tone, which rounding can leave slightly off 60, so a literal
    // 63 might give a neighbouring colour.
    EXPECT_EQ(c.primary, argb(Hct::from(sixty.hue(), sixty.chroma(), sixty.tone() + 3).argb()));
    EXPECT_EQ(c.onPrimary, argb(TonalPalette::of(sixty.hue(), sixty.chroma()).get(10)));

    // Dark, tone 75: 78 clamps back to 75, so the seed itself; the same for tinted.
    const QColor bright = argb(Hct::from(140, 40, 75).argb());
    // Rounding to 8 bits can leave the tone just off 75. The assertion below makes sure that
    // adding 3 still reaches the upper limit; 72 or more is enough.
    const double t = hctOf(bright).tone();
    ASSERT_GE(t + 3, 75.0);
    const ColorScheme d = seededColorScheme(Brightness::dark, bright);
    const ColorScheme e = seededColorScheme(Brightness::dark, bright, ColorStyle::tinted);
    if (t == 75.0) {
        EXPECT_EQ(d.primary, bright);
    } else {
        EXPECT_EQ(d.primary, argb(Hct::from(hctOf(bright).hue(), hctOf(bright).chroma(), 75).argb()));
    }
    EXPECT_EQ(e.primary, d.primary);
    EXPECT_EQ(d.onPrimary, argb(TonalPalette::of(hctOf(bright).hue(), hctOf(bright).chroma()).get(10)));
}

TEST(SeededColorSchemeTest, SeedTranslucencyIsKeptOnlyWhenTheSeedIsUsedAsIs) {
    const QColor seed = QColor::fromRgba(Hct::from(250, 50, 45).argb() & 0x80FFFFFF);
    EXPECT_EQ(seededColorScheme(Brightness::light, seed).primary, seed);
    // Soft takes primary from a palette instead of the seed, so the alpha of 128 is not carried
    // over.
    EXPECT_EQ(seededColorScheme(Brightness::light, seed, ColorStyle::soft).primary.alpha(), 255);
}

TEST(SeededColorSchemeTest, TintedSurfacesTakeTheirChromaFromTheSeed) {
    for (double seedChroma : {90.0, 30.0}) {
        const Hct seed = Hct::from(265, seedChroma, 45);
        // One sixth of the seed's chroma, at most 10. Any measured chroma from 60 up is cut to 10,
        // while 30 gives about 5, so the two seeds cover both sides of the cap.
        const double expectedChroma = std::min(seed.chroma() / 6.0, 10.0);
        if (seedChroma == 90.0)
            EXPECT_EQ(expectedChroma, 10.0);
        else
            EXPECT_NEAR(expectedChroma, 5.0, 0.2);
        for (bool dark : {false, true}) {
            const ColorScheme s = seededColorScheme(dark ? Brightness::dark : Brightness::light,
                                                    argb(seed.argb()), ColorStyle::tinted);
            const DynamicScheme content = DynamicScheme::content(seed, dark);
            const double hue = content.neutralPalette().hue();
            // A darkTone replaces the role's own tone only in dark; in light, and for roles given
            // none, the tone comes from the content scheme. So surfaceContainer is solved at 15 in
            // dark but at its role's tone in light.
            auto solved = [&](const DynamicColor& role, std::optional<double> darkTone = std::nullopt) {
                const double t = dark && darkTone ? *darkTone : role.getTone(content);
                return argb(Hct::from(hue, expectedChroma, t).argb());
            };
            EXPECT_EQ(s.surface, solved(M::surface()));
            EXPECT_EQ(s.surfaceDim, solved(M::surfaceDim()));
            EXPECT_EQ(s.surfaceContainer, solved(M::surfaceContainer(), 15.0));
            EXPECT_EQ(s.surfaceContainerHighest, solved(M::surfaceContainerHighest(), 27.0));
            EXPECT_EQ(s.outlineVariant, solved(M::outlineVariant()));
        }
    }
}

TEST(SeededColorSchemeTest, SurfaceChromaIsCapped) {
    const Hct seed = Hct::from(20, 80, 50);
    const ColorScheme light = seededColorScheme(Brightness::light, argb(seed.argb()));
    const ColorScheme dark = seededColorScheme(Brightness::dark, argb(seed.argb()));
    // The hue is that of the content scheme's neutral palette, and the light scheme's value serves
    // both brightnesses. The chroma is 3 at tones 94, 6 and 24, but 1.5 for the light surface at
    // 98.
    const double hue = DynamicScheme::content(seed, false).neutralPalette().hue();
    EXPECT_EQ(light.surface, argb(Hct::from(hue, 1.5, 98).argb()));
    EXPECT_EQ(light.surfaceContainer, argb(Hct::from(hue, 3, 94).argb()));
    EXPECT_EQ(dark.surface, argb(Hct::from(hue, 3, 6).argb()));
    EXPECT_EQ(dark.surfaceBright, argb(Hct::from(hue, 3, 24).argb()));
}

// Every role but the error family, whose palette is fixed for all variants, so errors stay red.
TEST(SeededColorSchemeTest, MonochromeIsGrey) {
    const QColor seed = argb(0xFFE91E63);
    for (bool dark : {false, true}) {
        const ColorScheme s =
            seededColorScheme(dark ? Brightness::dark : Brightness::light, seed, ColorStyle::monochrome);
// clang-format off
#define EXPECT_GREY(role)                                                                                     \
    if (!QByteArray(#role).contains("rror")) {                                                                \
        EXPECT_TRUE(isGrey(s.role)) << #role;                                                                  \
    }
        // Runs the check for each role in the list. Matching "rror" without its first letter
        // exempts names spelled with error as well as with Error, since the comparison is
        // case-sensitive.
        VESSA_COLOR_ROLES(EXPECT_GREY)
#undef EXPECT_GREY
        // clang-format on
        EXPECT_EQ(s.primaryContainer, argb(ColorUtils::argbFromLstar(dark ? 30 : 90)));
        EXPECT_EQ(s.primary, argb(dark ? 0xFFFFFFFF : 0xFF000000));
        EXPECT_GT(hctOf(s.error).chroma(), 20);
    }
}

TEST(SeededColorSchemeTest, DarkSurfaceContainerTones) {
    for (ColorStyle style :
         {ColorStyle::vivid, ColorStyle::tinted, ColorStyle::soft, ColorStyle::monochrome}) {
        const ColorScheme s = seededColorScheme(Brightness::dark, argb(0xFF1565C0), style);
        // The containers step by 6, from 15 to 21 to 27, whatever the style.
        EXPECT_NEAR(tone(s.surfaceContainer), 15, 0.5);
        EXPECT_NEAR(tone(s.surfaceContainerHigh), 21, 0.5);
        EXPECT_NEAR(tone(s.surfaceContainerHighest), 27, 0.5);
        EXPECT_NEAR(tone(s.onSurface), 97, 0.5);
        EXPECT_NEAR(tone(s.surface), 6, 0.5);
    }
    const ColorScheme light = seededColorScheme(Brightness::light, argb(0xFF1565C0));
    EXPECT_NEAR(tone(light.surfaceContainer), 94, 0.5);
    EXPECT_NEAR(tone(light.surfaceContainerHighest), 90, 0.5);
}

TEST(SeededColorSchemeTest, BrightnessSwitchReusesThePalettes) {
    // No other test in this file uses this seed, so the first call below cannot find palettes they
    // left behind.
    const QColor seed = argb(0xFF00897B);
    const int before = seededSchemePaletteBuilds();
    const ColorScheme light = seededColorScheme(Brightness::light, seed, ColorStyle::vivid);
    const ColorScheme dark = seededColorScheme(Brightness::dark, seed, ColorStyle::vivid);
    EXPECT_EQ(seededSchemePaletteBuilds(), before + 1);
    // The re-used palettes give the same answer as a fresh build.
    seededColorScheme(Brightness::light, seed, ColorStyle::soft);
    EXPECT_EQ(seededColorScheme(Brightness::dark, seed, ColorStyle::vivid), dark);
    // Light and dark vivid shared one build, soft added a second and the return to vivid a third.
    // The soft call therefore displaced the vivid palettes instead of being kept beside them.
    EXPECT_EQ(seededSchemePaletteBuilds(), before + 3);
    EXPECT_NE(light, dark);
}
