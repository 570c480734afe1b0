/*
 * Pins down the numbers behind the glass look: the style presets, the arithmetic for scaling and
 * mixing styles, the rim, shadow and fill helpers, and the widget's radii and press glow. Preset
 * checks flatten a style into a fixed-order list and compare it with a table row, with the tint
 * checked apart. The widget tests need no window: they render into an image to make the pane
 * paint, and step a manual clock to read the glow at chosen moments.
 */
#include "vessa_ui/effects/liquid_glass.h"
#include "vessa_ui/effects/liquid_glass_layer.h"
#include "vessa_ui/effects/liquid_glass_style.h"
#include "vessa_ui/foundation/frame_clock.h"
#include "vessa_ui/theme/theme.h"

#include <QImage>
#include <QPainter>
#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <limits>
#include <numbers>

using namespace vessa;
using namespace std::chrono_literals;

namespace {

// Stands for an edgeShadeEnd that is not set. NaN is not equal even to itself, so it has to be
// detected with isnan and never with a comparison.
constexpr double kGlassAbsent = std::numeric_limits<double>::quiet_NaN();

// The order here is the column order of the preset table and the index printed on a mismatch, so a
// new field must be added at the same position in every row. The tint is left out.
std::vector<double> glassNumbers(const LiquidGlassStyle& s) {
    return {s.lift,         s.blur,       s.haze,
            s.hazeBlur,     s.refraction, s.bezel,
            s.saturation,   s.exposure,   s.sheen,
            s.rimWidth,     s.glint,      s.glintSize,
            s.glintFalloff, s.fringe,     s.spread,
            s.softness,     s.edgeShade,  s.edgeShadeEnd.value_or(kGlassAbsent)};
}

// A NaN in the expected list demands that edgeShadeEnd is absent, so it belongs in the last column
// only. The reverse case fails too: an absent value becomes NaN, which matches no expected number.
void expectGlassNumbers(const LiquidGlassStyle& style, const std::vector<double>& expected) {
    const std::vector<double> actual = glassNumbers(style);
    // Guards the indexing below. A failure returns from this helper alone, and the calling test
    // goes on with its next row.
    ASSERT_EQ(actual.size(), expected.size());
    for (std::size_t i = 0; i < actual.size(); ++i) {
        if (std::isnan(expected[i]))
            EXPECT_FALSE(style.edgeShadeEnd) << "edgeShadeEnd should be absent";
        else
            EXPECT_DOUBLE_EQ(actual[i], expected[i]) << "field " << i;
    }
}

} // namespace

TEST(LiquidGlassStyleTest, PresetsMatchTheTable) {
    const ColorScheme light = defaultColorScheme(Brightness::light);
    const ColorScheme dark = defaultColorScheme(Brightness::dark);
    const QColor darkTint = shiftTone(dark.surfaceContainer, 7);
    EXPECT_EQ(liquidGlassDarkTint(dark), darkTint);
    const QColor clear(0, 0, 0, 0);
    // A short alias that keeps the table's columns narrow.
    const double A = kGlassAbsent;
    struct Row {
        const char* name;
        LiquidGlassStyle style;
        QRgb tint;
        std::vector<double> numbers;
    };
    const QColor accent = QColor::fromRgba(0xFF3366CC);
    // Tints written in hex have alpha first: 0x8A is 138 of 255, about 0.54. The others are
    // derived from the colour scheme, so they follow a change of the scheme while the hex ones do
    // not.
    const Row rows[] = {
        {"regular dark",
         LiquidGlassStyle::regular(dark),
         withOpacity(darkTint, 0.62).rgba(),
         {-0.4, 2.5, 0, 0, 60, 20, 2.84, 1.0, 0.28, 1.2, 0.17, 1.0, 0.38, 0, 0, 0, 0, 0.75}},
        {"regular light",
         LiquidGlassStyle::regular(light),
         0x8AFDFDFD,
         {0.4, 2.5, 0, 0, 60, 20, 2.08, 1.0, 0.28, 1.2, 0.17, 1.0, 0.38, 0, 0, 0, 0.25, 0.75}},
        {"pill dark",
         LiquidGlassStyle::pill(dark),
         withOpacity(darkTint, 0.48).rgba(),
         {-0.4, 0, 0.72, 15.6, 60, 20, 1.925, 1.0, 0.35, 1.3, 0, 0, 0, 0, 0, 0, 0, A}},
        {"pill light",
         LiquidGlassStyle::pill(light),
         0x93F4F4F4,
         {0.4, 0, 0.72, 15.6, 60, 20, 2.1, 1.0, 0.6, 1.3, 0, 0, 0, 0, 0, 0, 0.35, A}},
        {"menu dark",
         LiquidGlassStyle::menu(dark),
         withOpacity(darkTint, 0.63).rgba(),
         {-0.53, 12, 0, 0, 60, 20, 1.75, 1.8, 0, 1.3, 0, 0, 0, 0, 0, 0, 0, A}},
        {"menu light",
         LiquidGlassStyle::menu(light),
         withOpacity(light.surfaceBright, 0.55).rgba(),
         {0, 12, 0, 0, 60, 20, 2.0, 1.1, 0, 1.3, 0, 0, 0, 0, 0, 0, 0, A}},
        {"alert light",
         LiquidGlassStyle::alert(light),
         withOpacity(light.surfaceBright, 0.55).rgba(),
         {0, 16, 0, 0, 60, 20, 2.0, 1.1, 0, 1.3, 0, 0, 0, 0, 0, 0, 0, A}},
        {"lens dark",
         LiquidGlassStyle::lens(dark),
         clear.rgba(),
         {0, 0, 0, 0, -4.3, 5.5, 1.0, 1.33, 0.3, 1.1, 0, 0, 0, 0.045, 6.5, 1.5, 0.42, A}},
        {"lens light",
         LiquidGlassStyle::lens(light),
         clear.rgba(),
         {0, 0, 0, 0, -4.3, 5.5, 1.0, 1.0, 0.6, 1.1, 0, 0, 0, 0.045, 6.5, 1.5, 0.42, A}},
        {"lensContent dark",
         LiquidGlassStyle::lensContent(dark),
         clear.rgba(),
         {0, 0, 0, 0, 14.0, 11.2, 1.0, 1.33, 0, 1.3, 0, 0, 0, 0, 3.6, 2.5, 0, A}},
        {"lensContent light",
         LiquidGlassStyle::lensContent(light),
         clear.rgba(),
         {0, 0, 0, 0, 14.0, 11.2, 1.0, 1.0, 0, 1.3, 0, 0, 0, 0, 3.6, 2.5, 0, A}},
        {"tinted dark",
         LiquidGlassStyle::tinted(dark, accent),
         withOpacity(accent, 0.82).rgba(),
         {0, 2.5, 0, 0, 60, 20, 1.2, 1.0, 0.14, 1.2, 0.17, 1.0, 0.38, 0, 0, 0, 0, 0.73}},
        {"tinted light",
         LiquidGlassStyle::tinted(light, accent),
         withOpacity(accent, 0.82).rgba(),
         {0, 2.5, 0, 0, 60, 20, 1.2, 1.0, 0.2, 1.2, 0.17, 1.0, 0.38, 0, 0, 0, 0.34, 0.5}},
        {"banner dark",
         LiquidGlassStyle::banner(dark),
         withOpacity(shiftTone(dark.surfaceContainer, 18), 0.42).rgba(),
         {0, 0, 0.72, 15.6, 60, 20, 1.925, 1.0, 0.28, 1.2, 0.17, 1.0, 0.38, 0, 0, 0, 0, 0.75}},
        {"banner light, no colour",
         LiquidGlassStyle::banner(light),
         0x86F9F9F9,
         {0, 0, 0.72, 15.6, 60, 20, 2.1, 1.0, 0.28, 1.2, 0.17, 1.0, 0.38, 0, 0, 0, 0.25, 0.75}},
        {"banner light, colour",
         LiquidGlassStyle::banner(light, accent),
         withOpacity(accent, 0.8).rgba(),
         {0, 0, 0.72, 15.6, 60, 20, 2.1, 1.0, 0.28, 1.2, 0.17, 1.0, 0.38, 0, 0, 0, 0.25, 0.75}},
        {"never styled",
         LiquidGlassStyle(),
         clear.rgba(),
         {0, 2.5, 0, 0, 60, 20, 1.5, 1.0, 0.6, 1.3, 0, 0, 0, 0, 0, 0, 0, A}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        // Compared as 8-bit ARGB, so a tint computed from an opacity and one written in hex are
        // rounded alike.
        EXPECT_EQ(row.style.tint.rgba(), row.tint);
        expectGlassNumbers(row.style, row.numbers);
    }
}

TEST(LiquidGlassStyleTest, ScaleLerpAndCopy) {
    const LiquidGlassStyle regular = LiquidGlassStyle::regular(defaultColorScheme(Brightness::light));
    // Scaling to 0 has to give glass without effect, not a style full of zeros: saturation and
    // exposure end at their neutral 1, while the bezel, rim width and glint values keep their
    // size.
    const LiquidGlassStyle none = regular.scale(0);
    EXPECT_EQ(none.tint.alpha(), 0);
    EXPECT_EQ(none.saturation, 1);
    EXPECT_EQ(none.exposure, 1);
    EXPECT_EQ(none.blur, 0);
    EXPECT_EQ(none.refraction, 0);
    // Present and zero, which differs from absent: an absent end would be filled in from edgeShade
    // when mixed.
    EXPECT_EQ(none.edgeShadeEnd, 0.0);
    EXPECT_EQ(none.bezel, 20);
    EXPECT_EQ(none.rimWidth, 1.2);
    EXPECT_EQ(none.glint, 0.17);
    EXPECT_EQ(none.glintSize, 1.0);
    EXPECT_EQ(none.glintFalloff, 0.38);
    EXPECT_EQ(regular.scale(3), regular) << "t is clamped";
    // Saturation moves between the neutral 1 and the preset's 2.08: 1 + 1.08 * 0.5 = 1.54.
    EXPECT_DOUBLE_EQ(regular.scale(0.5).saturation, 1.54);

    // edgeShadeEnd absent on one side starts from that side's edgeShade.
    LiquidGlassStyle a;
    a.edgeShade = 0.25;
    LiquidGlassStyle b;
    b.edgeShadeEnd = 0.75;
    b.blur = 12.5;
    const LiquidGlassStyle mid = LiquidGlassStyle::lerp(a, b, 0.5);
    ASSERT_TRUE(mid.edgeShadeEnd);
    // Only b has an end, so a contributes its edgeShade: halfway from 0.25 to 0.75 is 0.5.
    EXPECT_DOUBLE_EQ(*mid.edgeShadeEnd, 0.5);
    // a keeps the default blur of 2.5, and halfway from there to 12.5 is 7.5.
    EXPECT_DOUBLE_EQ(mid.blur, 7.5);
    EXPECT_DOUBLE_EQ(mid.edgeShade, 0.125);
    EXPECT_EQ(LiquidGlassStyle::lerp(a, b, 0).tint, a.tint);

    const LiquidGlassStyle copied = regular.copyWith(8);
    EXPECT_EQ(copied.blur, 8);
    // Leaving out the second argument keeps the style's own haze blur.
    EXPECT_EQ(copied.hazeBlur, regular.hazeBlur);
    EXPECT_EQ(regular.copyWith(8, 20).hazeBlur, 20);
    EXPECT_NE(copied, regular);
    EXPECT_EQ(regular.copyWith(regular.blur), regular);
}

TEST(LiquidGlassStyleTest, RimShadowsAndFill) {
    const std::vector<double> stops = LiquidGlassRim::lineStops(QRectF(0, 0, 200, 40), 20);
    // The corner takes 20 / 200 = 0.1 of the width, with a further stop at a quarter of that,
    // 0.025. The right side mirrors both as 0.9 and 0.975.
    const std::vector<double> expected = {0, 0.025, 0.1, 0.9, 0.975, 1};
    ASSERT_EQ(stops.size(), expected.size());
    for (std::size_t i = 0; i < stops.size(); ++i)
        EXPECT_NEAR(stops[i], expected[i], 1e-12);
    // A radius of 100 on a width of 30 would put the stop beyond the far end; the cap keeps it
    // left of its mirrored partner at 0.6.
    EXPECT_NEAR(LiquidGlassRim::lineStops(QRectF(0, 0, 30, 40), 100)[2], 0.4, 1e-12) << "t at most 0.4";
    EXPECT_EQ((LiquidGlassRim{0.2, 0.4, 0.6, 0.8}.scale(0.5)), (LiquidGlassRim{0.1, 0.2, 0.3, 0.4}));
    EXPECT_EQ((LiquidGlassRim{0.2, 0.4, 0.6, 0.8}.scale(2)), (LiquidGlassRim{0.2, 0.4, 0.6, 0.8}));

    // The line is drawn just outside the rounded rectangle, darkest at the ends.
    QImage image(220, 60, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::white);
    {
        // The inner scope ends the painter before the image's pixels are read.
        QPainter p(&image);
        LiquidGlassRim{1, 0.5, 0.1, 0}.paintLine(&p, QRectF(10, 10, 200, 40), 20);
        // Runs the empty rectangle, which has no width to place stops along.
        LiquidGlassRim{1, 1, 1, 1}.paintLine(&p, QRectF(), 20);
    }
    EXPECT_LT(qRed(image.pixel(10, 30)), qRed(image.pixel(110, 10)));

    const ColorScheme light = defaultColorScheme(Brightness::light);
    const ColorScheme dark = defaultColorScheme(Brightness::dark);
    const auto shadows = menuShadows(dark, 2);
    ASSERT_EQ(shadows.size(), 1u);
    // The second argument multiplies the opacity and the dark scheme adds a factor of 1.5, so this
    // is 0.354. The light call below omits the argument and gets plain 0.118.
    EXPECT_EQ(shadows[0].color.rgba(), withOpacity(dark.shadow, 1.5 * 0.118 * 2).rgba());
    EXPECT_EQ(shadows[0].offset, QPointF(0, 8));
    EXPECT_EQ(shadows[0].blurRadius, 29);
    EXPECT_EQ(shadows[0].spreadRadius, 0);
    // 29 * 0.57735 + 0.5 is about 17.24.
    EXPECT_DOUBLE_EQ(shadows[0].blurSigma(), 29 * 0.57735 + 0.5);
    EXPECT_EQ(menuShadows(light)[0].color.rgba(), withOpacity(light.shadow, 0.118).rgba());
    EXPECT_EQ(glassFillOf(dark).rgba(), withOpacity(QColor(Qt::white), 0.13).rgba());
    EXPECT_EQ(glassFillOf(light).rgba(), withOpacity(QColor(Qt::black), 0.13).rgba());
}

TEST(LiquidGlassWidgetTest, RadiiDefaultToAPillAndAreCapped) {
    LiquidGlass glass;
    glass.resize(100, 40);
    // Without a set radius the pane uses half its shorter side, 40 / 2 = 20.
    EXPECT_EQ(glass.paneRadii(), BorderRadius::circular(20));
    glass.setBorderRadius(BorderRadius::circular(30));
    QImage image(100, 40, QImage::Format_ARGB32_Premultiplied);
    glass.render(&image);
    ASSERT_TRUE(glass.pane().hasLayer());
    // The requested 30 is cut to 20 by the time it reaches the layer, since larger arcs would
    // overlap on a height of 40.
    EXPECT_EQ(glass.pane().layer()->radii, BorderRadius::circular(20));
    // An empty size clears the pane.
    glass.resize(0, 40);
    glass.render(&image);
    EXPECT_FALSE(glass.pane().hasLayer());
}

TEST(LiquidGlassWidgetTest, PressGlowRisesAndWidensAsItFades) {
    ManualFrameClock clock(1ms);
    LiquidGlass glass;
    glass.resize(100, 40);
    // The height of 40 over the square root of 2, about 28.3, is the glow's radius while pressed.
    const double base = 40 / std::numbers::sqrt2;
    EXPECT_EQ(glass.currentGlow().strength, 0);
    glass.setPressed(true);
    clock.advance(60ms);
    const LiquidGlassGlow rising = glass.currentGlow();
    // At 60 ms the strength is already past half of its final 0.16.
    EXPECT_GT(rising.strength, 0.08);
    EXPECT_LT(rising.strength, 0.16);
    EXPECT_DOUBLE_EQ(rising.radius, base) << "no widening while held";
    EXPECT_EQ(rising.center, QPointF(50, 20)) << "centred without a press point";
    clock.advance(62ms);
    EXPECT_DOUBLE_EQ(glass.currentGlow().strength, 0.16);
    // No ticker may stay registered once the value has settled, or an idle pressed widget would
    // keep asking for frames.
    EXPECT_EQ(clock.tickerCount(), 0u) << "idle once the glow is up";

    glass.setPressed(false);
    clock.advance(180ms);
    const LiquidGlassGlow fading = glass.currentGlow();
    EXPECT_GT(fading.strength, 0);
    EXPECT_LT(fading.strength, 0.16);
    // The radius is tied to the strength that is left: at half strength it would be 2.5 times the
    // base, about 70.7.
    EXPECT_NEAR(fading.radius, base * (1 + 3 * (1 - fading.strength / 0.16)), 1e-9);
    clock.advance(182ms);
    EXPECT_EQ(glass.currentGlow().strength, 0);
    // With no strength left the formula reaches 1 + 3 = 4 times the base, about 113.
    EXPECT_NEAR(glass.currentGlow().radius, base * 4, 1e-9);
    EXPECT_EQ(clock.tickerCount(), 0u);

    // An explicit glow replaces the press glow.
    const LiquidGlassGlow own{QPointF(5, 6), 9, 0.3, 0.1};
    // Set before the press to show that pressing does not take over from it.
    glass.setGlow(own);
    glass.setPressed(true);
    EXPECT_EQ(glass.currentGlow(), own);
}
