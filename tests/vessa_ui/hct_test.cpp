/*
 * Checks colour handling by hue, chroma and tone, from single colours up to whole schemes. Colours
 * are measured from ARGB and solved back to it, and palettes fix hue and chroma and vary the tone.
 * Schemes bundle such palettes, and each role picks a tone for a scheme before resolving it to a
 * colour. Palettes and roles both cache results, and the roles outlive a test, so cache checks
 * must not assume an empty start.
 */
#include "vessa_ui/theme/hct/contrast.h"
#include "vessa_ui/theme/hct/dynamic_color.h"

#include <gtest/gtest.h>

#include <cstdio>

using namespace vessa;

namespace {
// Prints eight upper-case digits, alpha first, which fit the buffer with the terminator.
std::string hex(Argb argb) {
    char buf[16];
    std::snprintf(buf, sizeof buf, "%08X", argb);
    return buf;
}
} // namespace

TEST(HctTest, MeasuresKnownColours) {
    struct Case {
        Argb argb;
        double hue, chroma, tone;
    };
    // White measures a small chroma instead of zero, while black has zero for all three values.
    const Case cases[] = {
        {0xFFFF0000, 27.408, 113.357, 53.233}, {0xFF00FF00, 142.139, 108.410, 87.737},
        {0xFF0000FF, 282.788, 87.230, 32.302}, {0xFFFFFFFF, 209.492, 2.869, 100.0},
        {0xFF000000, 0.0, 0.0, 0.0},
    };
    for (const Case& c : cases) {
        const Hct hct = Hct::fromInt(c.argb);
        EXPECT_NEAR(hct.hue(), c.hue, 0.001) << hex(c.argb);
        EXPECT_NEAR(hct.chroma(), c.chroma, 0.001) << hex(c.argb);
        EXPECT_NEAR(hct.tone(), c.tone, 0.001) << hex(c.argb);
    }
}

TEST(HctTest, GreysAndLimitsSolveExactly) {
    // Without chroma, or at tone 0 or 100, only one colour is possible, so the hue must not
    // influence the result.
    for (double hue : {0.0, 90.0, 271.5}) {
        EXPECT_EQ(Hct::from(hue, 0, 50).argb(), 0xFF777777u);
        EXPECT_EQ(Hct::from(hue, 80, 0).argb(), 0xFF000000u);
        EXPECT_EQ(Hct::from(hue, 80, 100).argb(), 0xFFFFFFFFu);
    }
    // Hues wrap around the circle: 360 equals 0 and -30 equals 330.
    EXPECT_EQ(Hct::from(360, 40, 50).argb(), Hct::from(0, 40, 50).argb());
    EXPECT_EQ(Hct::from(-30, 40, 50).argb(), Hct::from(330, 40, 50).argb());
}

// Every displayable request comes back within rounding of 8-bit channels.
TEST(HctTest, RoundTripsHoldAcrossTheGamut) {
    for (int hue = 15; hue < 360; hue += 30) {
        for (int chroma = 0; chroma <= 100; chroma += 10) {
            for (int tone = 20; tone <= 80; tone += 10) {
                const Hct solved = Hct::from(hue, chroma, tone);
                // A grey has no meaningful hue, so only coloured requests compare it.
                if (chroma > 0) {
                    EXPECT_NEAR(solved.hue(), hue, 4.0) << hue << " " << chroma << " " << tone;
                }
                // The check is one-sided because many requests exceed what the display gamut
                // offers at that hue and tone; the solver then gives up chroma and keeps the other
                // two.
                EXPECT_LE(solved.chroma(), chroma + 2.5);
                EXPECT_NEAR(solved.tone(), tone, 0.5);
                // Measuring the result and solving again is stable.
                EXPECT_EQ(Hct::from(solved.hue(), solved.chroma(), solved.tone()).argb(), solved.argb());
            }
        }
    }
    for (Argb argb : {0xFF6750A4u, 0xFFF47735u, 0xFF4CAF50u, 0xFF123456u, 0xFFFEDCBAu}) {
        const Hct hct = Hct::fromInt(argb);
        EXPECT_EQ(Hct::from(hct.hue(), hct.chroma(), hct.tone()).argb(), argb) << hex(argb);
    }
}

TEST(HctTest, TonalPaletteCachesIntegerTones) {
    const TonalPalette palette = TonalPalette::fromHct(Hct::fromInt(0xFF0000FF));
    EXPECT_EQ(palette.get(100), 0xFFFFFFFFu);
    EXPECT_EQ(palette.get(0), 0xFF000000u);
    const Argb t40 = palette.get(40);
    // Tones 100, 0 and 40 make three entries, and asking for 40 again must add none.
    EXPECT_EQ(palette.cachedToneCount(), 3u);
    EXPECT_EQ(palette.get(40), t40);
    EXPECT_EQ(palette.cachedToneCount(), 3u);
    EXPECT_NEAR(Hct::fromInt(t40).tone(), 40, 0.5);
}

TEST(HctTest, ContrastRatios) {
    // The ratio is (100 + 5) / (0 + 5) = 21, the largest there is. Tones outside 0 to 100 are
    // clamped first, so the next line gives the same.
    EXPECT_DOUBLE_EQ(Contrast::ratioOfTones(100, 0), 21.0);
    EXPECT_DOUBLE_EQ(Contrast::ratioOfTones(150, -20), 21.0);
    EXPECT_DOUBLE_EQ(Contrast::ratioOfTones(50, 50), 1.0);
    // -1 means no answer, either because the tone is out of range or because even white falls
    // short: against tone 90 it reaches only about 1.3.
    EXPECT_EQ(Contrast::lighter(101, 3), -1);
    EXPECT_EQ(Contrast::lighter(90, 7), -1);
    // The unsafe forms return the extreme tone instead of -1, so the caller gets a usable tone but
    // no promise of the ratio.
    EXPECT_EQ(Contrast::lighterUnsafe(90, 7), 100);
    EXPECT_EQ(Contrast::darkerUnsafe(10, 7), 0);
    const double lighter = Contrast::lighter(30, 4.5);
    EXPECT_GE(Contrast::ratioOfTones(lighter, 30), 4.5);
    const double darker = Contrast::darker(90, 4.5);
    EXPECT_GE(Contrast::ratioOfTones(darker, 90), 4.5);
}

TEST(HctTest, DislikedYellowGreensAreLifted) {
    // Hue and chroma match the lighter colour below; only the tone differs, so darkness is what
    // triggers the lift to 70.
    const Hct bile = Hct::from(100, 50, 40);
    const Hct fixed = fixIfDisliked(bile);
    EXPECT_NEAR(fixed.tone(), 70, 0.5);
    EXPECT_NEAR(fixed.hue(), bile.hue(), 2);
    const Hct light = Hct::from(100, 50, 70);
    EXPECT_EQ(fixIfDisliked(light).argb(), light.argb());
    const Hct blue = Hct::fromInt(0xFF0000FF);
    EXPECT_EQ(fixIfDisliked(blue).argb(), blue.argb());
}

TEST(DynamicSchemeTest, VariantPalettes) {
    const Hct source = Hct::from(330, 40, 50);
    const DynamicScheme spot = DynamicScheme::tonalSpot(source, false);
    // The sum passes a full turn, 330 + 60 = 390, and has to wrap to about 30.
    EXPECT_NEAR(spot.tertiaryPalette().hue(), MathUtils::sanitizeDegreesDouble(source.hue() + 60), 1e-9);
    EXPECT_NEAR(spot.tertiaryPalette().hue(), 30, 1.0);
    EXPECT_EQ(spot.primaryPalette().chroma(), 36);
    EXPECT_EQ(spot.neutralVariantPalette().chroma(), 8);
    EXPECT_EQ(spot.errorPalette().hue(), 25);
    EXPECT_EQ(spot.errorPalette().chroma(), 84);

    const DynamicScheme mono = DynamicScheme::monochrome(source, true);
    for (const TonalPalette* p : {&mono.primaryPalette(), &mono.secondaryPalette(), &mono.tertiaryPalette(),
                                  &mono.neutralPalette(), &mono.neutralVariantPalette()})
        EXPECT_EQ(p->chroma(), 0);
    namespace M = MaterialDynamicColors;
    // With no chroma to set it apart, primary goes to the extremes: white in a dark scheme, black
    // in a light one.
    EXPECT_EQ(M::primary().getTone(mono), 100);
    EXPECT_EQ(M::primary().getTone(DynamicScheme::monochrome(source, false)), 0);

    const DynamicScheme content = DynamicScheme::content(source, false);
    EXPECT_EQ(content.primaryPalette().chroma(), source.chroma());
    // With a source chroma near 40 the candidates are about 8 and 20, so the half wins;
    // subtracting 32 wins only above 64.
    EXPECT_EQ(content.secondaryPalette().chroma(), std::max(source.chroma() - 32, source.chroma() * 0.5));
    EXPECT_EQ(content.neutralPalette().chroma(), source.chroma() / 8);
}

// The published tonal-spot scheme of pure blue.
TEST(DynamicSchemeTest, TonalSpotRolesOfBlue) {
    namespace M = MaterialDynamicColors;
    const Hct blue = Hct::fromInt(0xFF0000FF);
    const DynamicScheme light = DynamicScheme::tonalSpot(blue, false);
    const DynamicScheme dark = DynamicScheme::tonalSpot(blue, true);
    EXPECT_EQ(hex(M::primary().getArgb(light)), "FF555992");
    EXPECT_EQ(hex(M::primaryContainer().getArgb(light)), "FFE0E0FF");
    EXPECT_EQ(hex(M::onPrimary().getArgb(light)), "FFFFFFFF");
    EXPECT_EQ(hex(M::primary().getArgb(dark)), "FFBEC2FF");
    EXPECT_EQ(hex(M::primaryContainer().getArgb(dark)), "FF3E4278");
}

TEST(DynamicSchemeTest, ContentPairsPrimaryAroundTheSourceTone) {
    namespace M = MaterialDynamicColors;
    // Primary keeps its own tone unless that is less than 10 beyond the container.
    const Hct deep = Hct::from(260, 60, 30);
    const DynamicScheme light = DynamicScheme::content(deep, false);
    EXPECT_NEAR(M::primaryContainer().getTone(light), deep.tone(), 1e-9);
    // In a light scheme primary must be darker than its container, here 30, so it drops to 20. In
    // the dark scheme below, 80 is already 50 lighter and stays.
    EXPECT_NEAR(M::primary().getTone(light), deep.tone() - 10, 1e-9);
    EXPECT_EQ(M::primary().getTone(DynamicScheme::content(deep, true)), 80);
    const Hct bright = Hct::from(260, 30, 75);
    const DynamicScheme dark = DynamicScheme::content(bright, true);
    EXPECT_NEAR(M::primaryContainer().getTone(dark), bright.tone(), 1e-9);
    // The usual 80 is only 5 above the container's 75, so primary rises to 85.
    EXPECT_NEAR(M::primary().getTone(dark), bright.tone() + 10, 1e-9);

    // A container tone in the 50..60 band is moved out of it.
    const Hct mid = Hct::from(260, 60, 55);
    // Tone 55 leaves the band downwards in a light scheme and upwards in a dark one.
    EXPECT_EQ(M::primaryContainer().getTone(DynamicScheme::content(mid, false)), 49);
    EXPECT_EQ(M::primaryContainer().getTone(DynamicScheme::content(mid, true)), 60);

    // Near the top the container has to move instead of primary.
    const Hct pale = Hct::from(260, 10, 95);
    const DynamicScheme paleDark = DynamicScheme::content(pale, true);
    // Ten above 95 would be 105, so primary stops at 100 and the container drops to 90 to keep the
    // distance.
    EXPECT_EQ(M::primary().getTone(paleDark), 100);
    EXPECT_EQ(M::primaryContainer().getTone(paleDark), 90);
}

TEST(DynamicSchemeTest, ContentTertiaryUsesTheFixedAnalogue) {
    const Hct source = Hct::fromInt(0xFF0000FF);
    const Hct analogue = contentAnalogue(source);
    const DynamicScheme scheme = DynamicScheme::content(source, false);
    const Hct expected = fixIfDisliked(analogue);
    EXPECT_EQ(scheme.tertiaryPalette().hue(), expected.hue());
    EXPECT_EQ(scheme.tertiaryPalette().chroma(), expected.chroma());
    // Guards the test itself: if the analogue had the source's hue, the checks above could not
    // tell which one was used.
    EXPECT_NE(MathUtils::roundToInt(analogue.hue()), MathUtils::roundToInt(source.hue()));
}

TEST(DynamicColorTest, ResolvedColoursAreCachedPerScheme) {
    const DynamicColor& role = MaterialDynamicColors::tertiaryFixedDim();
    const Hct source = Hct::fromInt(0xFF336699);
    const DynamicScheme first = DynamicScheme::tonalSpot(source, false);
    const Argb a = role.getArgb(first);
    // The size is read after the first resolve, so the repeat is judged by growth alone, whatever
    // earlier tests left behind.
    const std::size_t before = role.cacheSize();
    EXPECT_EQ(role.getArgb(first), a);
    EXPECT_EQ(role.cacheSize(), before);

    // The roles are shared by the whole process, so earlier schemes may still be in the cache:
    // six new schemes fill it to its five entries and empty it at least once, whatever it held.
    std::vector<DynamicScheme> schemes;
    // Only two different settings occur among the six, so filling the cache relies on equal
    // schemes counting as separate entries. All are built before the first is resolved, so the
    // vector no longer grows while the cache is watched.
    for (int i = 0; i < 6; ++i)
        schemes.push_back(DynamicScheme::tonalSpot(source, i % 2 == 0));
    std::size_t peak = 0;
    std::size_t last = role.cacheSize();
    bool emptied = false;
    for (const auto& s : schemes) {
        role.getArgb(s);
        peak = std::max(peak, role.cacheSize());
        // A shrinking size is the only outward sign of emptying, so the size is compared after
        // every resolve.
        emptied = emptied || role.cacheSize() < last;
        last = role.cacheSize();
    }
    EXPECT_EQ(peak, 5u);
    EXPECT_TRUE(emptied);
}
