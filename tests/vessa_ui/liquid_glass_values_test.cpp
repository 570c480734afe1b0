/*
 * Checks the arithmetic of the liquid glass effect against hand-worked numbers. A pane first gets
 * a capture region, a resolution and a blur sigma from placeLiquidGlass; sigmas and sizes are then
 * packed into bands of one atlas, and liquidGlassSampling maps pane positions to atlas pixels. The
 * flat float array and the colour matrix are checked by index, so an entry that moves fails here.
 * The placement memory is owned by the caller and carries a held pane's result from one call to
 * the next.
 */
#include "vessa_ui/effects/liquid_glass_values.h"

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>

using namespace vessa;

namespace {

// Bounds are in the pane's own units and device is the scaled rectangle: {200, 200, 100, 60} at
// 0.5 becomes {100, 100, 50, 30}. The positive refraction adds nothing to the capture margin; the
// lens test sets a negative one for that.
LiquidGlassPlacementInput glassPlacementInput(double blur, double scale, double dpr, const QRectF& bounds,
                                              const QRectF& hostRect = QRectF(0, 0, 1000, 800)) {
    LiquidGlassPlacementInput in;
    in.blur = blur;
    in.refraction = 60;
    in.transform = QTransform::fromScale(scale, scale);
    in.device = in.transform.mapRect(bounds);
    in.hostRect = hostRect;
    in.devicePixelRatio = dpr;
    return in;
}

} // namespace

// The expected values follow one chain: k = floor(blur * scale * dpr / 2), at least 1 and at most
// 8, then q = dpr / k capture pixels per logical pixel, then captureBlur = blur * scale * q. For k
// above 1 the sigma is sqrt(captureBlur² - 0.25).
TEST(LiquidGlassPlacementTest, ScaleSigmaAndSnappedRegion) {
    struct Case {
        const char* name;
        double blur, scale, dpr;
        QRectF bounds, hostRect;
        double q, sigma, captureBlur;
        QRectF rect;
        QSize size;
    };
    // The margin is (3 * blur + 2) * scale, and the edges then move outwards to multiples of 1 /
    // q, so that size comes out in whole pixels. For the menu the margin is 38 and the step 4: the
    // left edge 62 becomes 60, the right edge 398 becomes 400, and 340 * 0.25 = 85.
    const Case cases[] = {
        // k = 1: full resolution, the whole blur as sigma.
        {"regular at 1x",
         2.5,
         1,
         1,
         {100, 100, 200, 40},
         {0, 0, 1000, 800},
         1,
         2.5,
         2.5,
         {90, 90, 220, 60},
         {220, 60}},
        // k = 2 at 2x: one capture pixel per logical pixel, the 0.5 px softening taken off the sigma.
        {"regular at 2x",
         2.5,
         1,
         2,
         {100, 100, 200, 40},
         {0, 0, 1000, 800},
         1,
         std::sqrt(2.5 * 2.5 - 0.25),
         2.5,
         {90, 90, 220, 60},
         {220, 60}},
        // k is capped at 8.
        {"menu at 2x",
         12,
         1,
         2,
         {100, 100, 260, 300},
         {0, 0, 1000, 800},
         0.25,
         std::sqrt(9 - 0.25),
         3,
         {60, 60, 340, 380},
         {85, 95}},
        // A pane scaled by 0.5: k = floor(15.6 * 0.5 / 2) = 3.
        {"half scale",
         15.6,
         0.5,
         1,
         {200, 200, 100, 60},
         {0, 0, 1000, 800},
         1.0 / 3,
         std::sqrt(2.6 * 2.6 - 0.25),
         2.6,
         {75, 75, 102, 81},
         {34, 27}},
        // A region over 2048 device pixels raises k: ceil(3019 * 2 / 2048) = 3.
        {"wide region",
         2.5,
         1,
         2,
         {500.2, 100, 3000, 40},
         {0, 0, 4000, 800},
         2.0 / 3,
         std::sqrt(25.0 / 9 - 0.25),
         5.0 / 3,
         {490.5, 90, 3019.5, 60},
         {2013, 40}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A fresh memory for each case, so that no case can reuse the placement of the one before.
        std::optional<LiquidGlassPlacement> memory;
        const auto result =
            placeLiquidGlass(glassPlacementInput(c.blur, c.scale, c.dpr, c.bounds, c.hostRect), memory);
        ASSERT_TRUE(result.placed);
        EXPECT_NEAR(result.placement.q, c.q, 1e-12);
        EXPECT_NEAR(result.placement.sigma, c.sigma, 1e-9);
        EXPECT_NEAR(result.placement.captureBlur, c.captureBlur, 1e-9);
        EXPECT_NEAR(result.placement.rect.x(), c.rect.x(), 1e-9);
        EXPECT_NEAR(result.placement.rect.y(), c.rect.y(), 1e-9);
        EXPECT_NEAR(result.placement.rect.width(), c.rect.width(), 1e-9);
        EXPECT_NEAR(result.placement.rect.height(), c.rect.height(), 1e-9);
        EXPECT_EQ(result.placement.size, c.size);
        EXPECT_FALSE(memory) << "no memory without a hold";
    }
}

TEST(LiquidGlassPlacementTest, MarginsReachAndUnplacedPanes) {
    // A lens: a negative refraction and the spread widen the margin, softness adds to the blur.
    LiquidGlassPlacementInput lens = glassPlacementInput(0, 1, 1, {100, 100, 50, 50});
    lens.refraction = -4.3;
    lens.spread = 6.5;
    lens.softness = 1.5;
    std::optional<LiquidGlassPlacement> memory;
    auto result = placeLiquidGlass(lens, memory);
    ASSERT_TRUE(result.placed);
    // The capture margin is 4.5 + 10.8 + 2 = 17.3, so the left edge 82.7 snaps to 82. The reach
    // uses 2.5 blurs without the extra 2 and is not snapped: 14.55 puts its left edge at 85.45.
    const double margin = 3.0 * 1.5 + 10.8 + 2.0, reach = 2.5 * 1.5 + 10.8;
    EXPECT_NEAR(result.placement.rect.left(), std::floor(100 - margin), 1e-9);
    EXPECT_NEAR(result.reach.left(), 100 - reach, 1e-9);
    EXPECT_NEAR(result.reach.width(), 50 + 2 * reach, 1e-9);
    EXPECT_EQ(result.placement.sigma, 0.0) << "blur 0 at k = 1";

    // The captured region stays inside the host.
    result = placeLiquidGlass(glassPlacementInput(2.5, 1, 1, {0, 0, 100, 40}), memory);
    EXPECT_EQ(result.placement.rect.topLeft(), QPointF(0, 0));

    // Scale 0, an empty pane and a pane outside the host are not placed and forget their memory.
    memory = LiquidGlassPlacement{};
    LiquidGlassPlacementInput zero = glassPlacementInput(2.5, 1, 1, {10, 10, 50, 50});
    // Only the transform is replaced; device keeps its 50 x 50 size, so the refusal comes from the
    // scale and not from an empty rectangle.
    zero.transform = QTransform::fromScale(0, 0);
    EXPECT_FALSE(placeLiquidGlass(zero, memory).placed);
    EXPECT_FALSE(memory);
    EXPECT_FALSE(placeLiquidGlass(glassPlacementInput(2.5, 1, 1, {10, 10, 0, 50}), memory).placed);
    EXPECT_FALSE(placeLiquidGlass(glassPlacementInput(2.5, 1, 1, {1200, 10, 50, 50}), memory).placed);
}

// With a hold, the region is computed from the hold rectangle instead of the pane, so the pane can
// move inside it without a new capture. The kept placement is reused while its region still covers
// the need and its sigma is close enough.
TEST(LiquidGlassPlacementTest, HeldPaneKeepsItsPlacement) {
    const QRectF hold(100, 100, 300, 60);
    auto held = [&](double blur, double x) {
        LiquidGlassPlacementInput in = glassPlacementInput(blur, 1, 1, {x, 110, 60, 40});
        in.hold = hold;
        return in;
    };
    std::optional<LiquidGlassPlacement> memory;
    const auto first = placeLiquidGlass(held(2.5, 120), memory);
    ASSERT_TRUE(memory);
    EXPECT_EQ(*memory, first.placement);
    EXPECT_NEAR(first.placement.rect.width(), 300 + 2 * 9.5 + 1, 1e-9) << "the hold is captured whole";

    // Moved by a pixel, and a slightly weaker blur (within 90 % of the kept sigma): same placement.
    EXPECT_EQ(placeLiquidGlass(held(2.5, 121), memory).placement, first.placement);
    // At k = 1 the sigma is the blur itself, and 2.3 / 2.5 = 0.92 is still above the 0.9 limit.
    EXPECT_EQ(placeLiquidGlass(held(2.3, 150), memory).placement, first.placement);
    // A stronger blur needs a new capture.
    const auto stronger = placeLiquidGlass(held(3.0, 150), memory);
    EXPECT_NE(stronger.placement.sigma, first.placement.sigma);
    EXPECT_EQ(*memory, stronger.placement);
    // Leaving the kept region needs a new one too.
    memory = first.placement;
    LiquidGlassPlacementInput away = held(2.5, 900);
    away.hold = QRectF(850, 100, 120, 60);
    EXPECT_NE(placeLiquidGlass(away, memory).placement.rect, first.placement.rect);
}

TEST(LiquidGlassBandsTest, BandsBySigmaRoundedTo32) {
    // Panes of equal sigma share a band and are stacked in it, but each pane of sigma 0 gets a
    // band of its own. Panes 0 and 2 need 220 x (60 + 30), which rounds up to 224 x 96; the next
    // band starts at y = 96.
    const auto layout = layoutLiquidGlassBands({2.5, 0, 2.5, 0}, {{220, 60}, {50, 50}, {100, 30}, {40, 10}});
    ASSERT_EQ(layout.bands.size(), 3u);
    EXPECT_EQ(layout.bands[0].members, (std::vector<int>{0, 2}));
    EXPECT_EQ(layout.bands[0].rect, QRect(0, 0, 224, 96));
    EXPECT_EQ(layout.bands[1].rect, QRect(0, 96, 64, 64));
    EXPECT_EQ(layout.bands[2].rect, QRect(0, 160, 64, 32));
    EXPECT_EQ(layout.slots[0], QRect(0, 0, 220, 60));
    EXPECT_EQ(layout.slots[2], QRect(0, 60, 100, 30));
    EXPECT_EQ(layout.slots[1], QRect(0, 96, 50, 50));
    EXPECT_EQ(layout.slots[3], QRect(0, 160, 40, 10));
    EXPECT_EQ(layout.atlasSize, QSize(224, 192));
    EXPECT_TRUE(layoutLiquidGlassBands({}, {}).bands.empty());
}

TEST(LiquidGlassSamplingTest, MapsPanePositionsIntoTheSlot) {
    const auto v = liquidGlassSampling(QTransform::fromTranslate(100, 50), 0.5, QRect(0, 96, 50, 50),
                                       QRectF(80, 30, 100, 100), QRectF(0, 0, 40, 20));
    // Offset, scale, then the slot's edges pulled in by half a pixel to the centres of its
    // outermost pixels. In y the pane's top lies 20 into the region, which is 10 capture pixels,
    // plus 96 for the slot: 106 = (0 + 212) / 2.
    const LiquidGlassSampling expected = {-20, -212, 2, 2, 0.5, 96.5, 49.5, 145.5};
    for (std::size_t i = 0; i < 8; ++i)
        EXPECT_DOUBLE_EQ(v[i], expected[i]) << i;
    // Pane position p lands on (p - offset) / scale: the pane's top-left is the region's (20, 20).
    EXPECT_DOUBLE_EQ((0 - v[0]) / v[2], 10);
    EXPECT_DOUBLE_EQ((0 - v[1]) / v[3], 106);
}

TEST(LiquidGlassFloatsTest, CornerCurvesOfAWidePill) {
    LiquidGlassFloatInput in;
    in.atlasSize = QSizeF(224, 96);
    in.bounds = QRectF(10, 20, 300, 44);
    in.radii = BorderRadius::circular(22);
    const LiquidGlassFloats f = liquidGlassFloats(in);
    // The length and the indices below are a fixed layout: each corner takes 12 entries starting
    // at 37, and entry 108 holds the shape kind, 0 for corners and 2 for goo.
    EXPECT_EQ(f.size(), 281u);
    EXPECT_EQ(f[0], 224);
    EXPECT_EQ(f[2], -10);
    EXPECT_EQ(f[3], -20);
    EXPECT_EQ(f[29], 300);
    EXPECT_EQ(f[30], 44);
    EXPECT_EQ(f[33], 22);
    EXPECT_EQ(f[36], 22);
    EXPECT_EQ(f[108], 0) << "a corner shape";
    // Width: ratio 2 * 150 / 22, above the table, extrapolated.
    const double ratio = 300.0 / 22;
    // The ratio is 300 / 22, about 13.64, so n and k continue from the row at ratio 5 with a
    // constant slope, giving n of about 19.9 and k of about 7.5.
    const double n = 6.43023796 + (ratio - 5.0) * 1.559599389;
    const double k = 2.98020421 + (ratio - 5.0) * 0.522807185;
    EXPECT_NEAR(f[37], n, 1e-9);
    EXPECT_NEAR(f[38], (1 - 1 / k) * 150, 1e-9);
    EXPECT_NEAR(f[39], std::pow(1 - std::pow(1 - 1 / k, n), 1 / n) * 150, 1e-9);
    // Height: ratio 2, the first row.
    EXPECT_NEAR(f[41], 2.0, 1e-12);
    EXPECT_NEAR(f[42], (1 - 1 / 1.13276676) * 22, 1e-9);
    // The four corners are alike.
    for (int c = 1; c < 4; ++c)
        for (int i = 0; i < 12; ++i)
            EXPECT_EQ(f[std::size_t(37 + 12 * c + i)], f[std::size_t(37 + i)]);
    // The octant's circle passes through its junction and the corner's middle point.
    const SuperellipseOctant o = superellipseOctant(150, 22);
    // 0.2929 is 1 - sqrt(1/2): the 45 degree point of a plain circle of radius 22 whose centre is
    // at (128, 128), about 143.56 on both axes.
    const QPointF m(150 - 22 * 0.2928932188134524, 150 - 22 * 0.2928932188134524);
    EXPECT_NEAR(std::hypot(o.center.x() - o.junction.x(), o.center.y() - o.junction.y()), o.radius, 1e-6);
    EXPECT_NEAR(std::hypot(o.center.x() - m.x(), o.center.y() - m.y()), o.radius, 1e-6);
    // Interpolation inside the table.
    EXPECT_NEAR(superellipseOctant(3.25, 2).n, (3.36298265 + 4.08649929) / 2, 1e-9);
}

TEST(LiquidGlassFloatsTest, TinyRadiusGooAndRim) {
    LiquidGlassFloatInput in;
    in.bounds = QRectF(0, 0, 120, 40);
    // A radius this close to zero counts as a sharp corner, so its 12 entries stay zero while the
    // next corner, from 49, is filled.
    in.radii = {0.0005, 10, 10, 10};
    LiquidGlassFloats f = liquidGlassFloats(in);
    for (int i = 0; i < 12; ++i)
        EXPECT_EQ(f[std::size_t(37 + i)], 0.0) << i;
    EXPECT_NE(f[49], 0.0);
    for (int i = 173; i <= 212; ++i)
        EXPECT_EQ(f[std::size_t(i)], 0.0) << "no rim: " << i;
    for (int i = 109; i <= 172; ++i)
        EXPECT_EQ(f[std::size_t(i)], 0.0) << "flat profile: " << i;

    LiquidGlassGoo goo;
    goo.pieces = {QRectF(0, 0, 100, 36), QRectF(104, 0, 100, 36)};
    goo.blends = {8.5, 3};
    const LiquidGlassGooValues gooValues = liquidGlassGooValues(goo);
    in.goo = true;
    // Passed by pointer, so gooValues has to outlive the liquidGlassFloats call that reads it.
    in.gooValues = &gooValues;
    in.radii = {};
    f = liquidGlassFloats(in);
    EXPECT_EQ(f[108], 2);
    // Each piece takes four entries, centre then half size, with room for six pieces. The second
    // piece starts at x = 104, so its centre is 104 + 50 = 154.
    const std::size_t g = 213;
    EXPECT_EQ(f[g + 0], 50);
    EXPECT_EQ(f[g + 1], 18);
    EXPECT_EQ(f[g + 2], 50);
    EXPECT_EQ(f[g + 3], 18);
    EXPECT_EQ(f[g + 4], 154);
    for (std::size_t i = g + 8; i < g + 24; ++i)
        EXPECT_EQ(f[i], 0.0) << "missing pieces";
    EXPECT_EQ(f[g + 24], 2) << "piece count";
    // Two pieces have one joint, so the second blend, 3, is dropped and its place stays zero.
    EXPECT_EQ(f[g + 25], 8.5) << "the first blend";
    for (std::size_t i = g + 26; i < g + 30; ++i)
        EXPECT_EQ(f[i], 0.0);
    EXPECT_EQ(f[g + 30], 0) << "no extra";
    const SuperellipseOctant piece = superellipseOctant(50, 18);
    EXPECT_DOUBLE_EQ(f[g + 32], piece.n);
    EXPECT_DOUBLE_EQ(f[g + 56], piece.center.x());

    // With a rim: turns from (0, 1) to (pi/2, 0), weights times shine, band ends and strengths.
    in.goo = false;
    in.radii = BorderRadius::circular(20);
    in.rim = LiquidGlassRim{0.1, 0.2, 0.3, 0.5};
    // The rim block holds eight turns from 173, eight weights from 181, twelve band ends from 189
    // and twelve strengths from 201.
    f = liquidGlassFloats(in);
    EXPECT_EQ(f[173], 0);
    EXPECT_NEAR(f[180], std::numbers::pi / 2, 1e-12);
    for (int i = 174; i < 181; ++i)
        EXPECT_GE(f[std::size_t(i)], f[std::size_t(i - 1)]);
    // Half the width is 60 and the turn is measured from the vertical: atan2(29.4, 20), about
    // 0.97.
    EXPECT_NEAR(f[174], std::atan2(60 - 1.53 * 20, 20), 1e-12);
    EXPECT_EQ(f[181], 0.5);
    EXPECT_NEAR(f[182], 0.68 * 0.5, 1e-12);
    EXPECT_EQ(f[188], 0);
    EXPECT_NEAR(f[189], 1.0 / 3, 1e-12);
    EXPECT_NEAR(f[197], 13.0 / 3 + 2.0 / 3, 1e-12);
    // Nine bands are in use. The spare ends repeat the last one, 5, and their strengths are 0, so
    // they add no width and no light.
    EXPECT_EQ(f[198], f[197]);
    EXPECT_EQ(f[200], f[197]);
    EXPECT_EQ(f[201], 1.0);
    EXPECT_EQ(f[209], 0.035);
    EXPECT_EQ(f[210], 0);
    EXPECT_EQ(f[212], 0);
}

TEST(LiquidGlassFloatsTest, ColourMatrix) {
    // Five entries to a row, so 0, 6 and 18 lie on the diagonal. Each colour entry is weight * 1.1
    // * (1 - 2), and the diagonal adds 2 * 1.1: m[0] is about 1.966. At saturation 1 the weight
    // term vanishes, which leaves the identity.
    const auto m = liquidGlassColorMatrix(2, 1.1);
    EXPECT_NEAR(m[0], 0.2126 * 1.1 * -1 + 2.2, 1e-12);
    EXPECT_NEAR(m[1], 0.7152 * 1.1 * -1, 1e-12);
    EXPECT_NEAR(m[6], 0.7152 * 1.1 * -1 + 2.2, 1e-12);
    EXPECT_EQ(m[18], 1);
    const auto identity = liquidGlassColorMatrix(1, 1);
    EXPECT_DOUBLE_EQ(identity[0], 1);
    EXPECT_DOUBLE_EQ(identity[1], 0);
}
