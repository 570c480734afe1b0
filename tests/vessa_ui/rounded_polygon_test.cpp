/*
 * Checks outline geometry from the bottom up: single cubic curves, closed polygons with rounded
 * corners built from them, and morphs that blend one polygon into another. Later tests take apart
 * the steps behind a morph: outlines measured as progress from 0 to 1, and a mapper that pairs
 * corners of two shapes and carries progress from one to the other. Blended and measured results
 * are mostly compared with a tolerance, while error cases compare the whole message.
 */
#include "vessa_ui/foundation/morph.h"
#include "vessa_ui/foundation/rounded_polygon.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <numbers>

// Inside the shapes namespace, so its Cubic is found before the animation curve of that name that
// other test files of this program bring in.
namespace vessa::shapes {

namespace {

// Points along the outline, ten per curve.
std::vector<Point> polygonSamples(const std::vector<Cubic>& cubics) {
    // Each curve is sampled from 0 to 0.9; its end point is left out because in a closed outline
    // the next curve starts there.
    std::vector<Point> out;
    for (const Cubic& c : cubics)
        for (int i = 0; i < 10; ++i)
            out.push_back(c.pointOnCurve(i / 10.0));
    return out;
}

// The largest distance from a point of `a` to the outline `b` (densely sampled).
double polygonOutlineGap(const std::vector<Cubic>& a, const std::vector<Cubic>& b) {
    // The gap is one-way: it finds points of `a` far from `b`, not parts of `b` that `a` never
    // reaches. Distances go to sample points, 401 per curve, so they come out slightly too large,
    // which the callers' limits allow for.
    std::vector<Point> dense;
    for (const Cubic& c : b)
        for (int i = 0; i <= 400; ++i)
            dense.push_back(c.pointOnCurve(i / 400.0));
    double worst = 0;
    for (const Point& p : polygonSamples(a)) {
        double best = 1e9;
        for (const Point& q : dense)
            best = std::min(best, (p - q).getDistance());
        worst = std::max(worst, best);
    }
    return worst;
}

void polygonExpectThrows(const std::function<void()>& f, const std::string& message) {
    // Only std::invalid_argument is caught; another exception type leaves the helper and fails the
    // test by itself.
    try {
        f();
        ADD_FAILURE() << "no error, expected: " << message;
    } catch (const std::invalid_argument& e) {
        EXPECT_EQ(std::string(e.what()), message);
    }
}

} // namespace

TEST(CubicTest, ConstructionsAndOperations) {
    const Cubic line = Cubic::straightLine(0, 0, 3, 6);
    // A straight line puts its controls at one third and two thirds, here (1, 2) and (2, 4).
    EXPECT_EQ(line, Cubic(0, 0, 1, 2, 2, 4, 3, 6));
    const auto [first, second] = line.split(0.5);
    EXPECT_EQ(first.anchor1X(), 1.5);
    EXPECT_EQ(second.anchor0Y(), 3);
    EXPECT_EQ(line.reverse(), Cubic(3, 6, 2, 4, 1, 2, 0, 0));
    // Only the two end points count, with a small tolerance: they are 5e-6 apart, and the distant
    // controls are ignored. The bounds of such a curve likewise shrink to its single point.
    EXPECT_TRUE(Cubic(1, 1, 5, 5, 7, 7, 1 + 5e-6, 1).zeroLength());
    EXPECT_EQ(Cubic(1, 1, 5, 5, 7, 7, 1, 1).calculateBounds(), (std::array<double, 4>{1, 1, 1, 1}));
    // These bounds come from the control points, not from the curve itself: -1 and 5 are the first
    // control, 7 is the second. They enclose the curve but can be larger than it.
    EXPECT_EQ(Cubic(0, 0, -1, 5, 7, 2, 3, 3).calculateBounds(), (std::array<double, 4>{-1, 0, 7, 5}));
    // A quarter circle of radius 1 stays within a hair of the circle; ends almost in one direction
    // give a straight line.
    const Cubic arc = Cubic::circularArc(0, 0, 1, 0, 0, 1);
    EXPECT_NEAR(arc.pointOnCurve(0.5).getDistance(), 1, 3e-4);
    EXPECT_GT(arc.control0Y(), 0);
    // The ends (1, 0) and (1, 0.01) lie in nearly the same direction from the centre, so the arc
    // is replaced by a line.
    EXPECT_EQ(Cubic::circularArc(0, 0, 1, 0, 1, 0.01), Cubic::straightLine(1, 0, 1, 0.01));
    // Counter-clockwise on screen: the controls bend the other way.
    EXPECT_LT(Cubic::circularArc(0, 0, 1, 0, 0, -1).control0Y(), 0);
}

TEST(RoundedPolygonTest, CornersByRounding) {
    // Rounding 0: corners are zero-length curves the outline drops; only the four edges remain.
    const auto square = RoundedPolygon::fromVertices({0, 0, 1, 0, 1, 1, 0, 1});
    EXPECT_EQ(square.cubics().size(), 4u);
    EXPECT_EQ(square.center(), (Point{0.5, 0.5}));
    EXPECT_EQ(square.calculateBounds(), (std::array<double, 4>{0, 0, 1, 1}));
    // A radius larger than half the side: corners meet in the middle of each side.
    const auto round = RoundedPolygon::fromVertices({0, 0, 1, 0, 1, 1, 0, 1}, {2, 0.5});
    // Features alternate between corner and edge, so corner n is at index 2n and this is the one
    // at (1, 0). It runs from (0.5, 0) to (1, 0.5), which leaves the edge before it, index 1, with
    // no length.
    const Feature& corner = round.features()[1 * 2];
    ASSERT_EQ(corner.cubics.size(), 3u);
    EXPECT_NEAR(corner.cubics.front().anchor0X(), 0.5, 1e-12);
    EXPECT_NEAR(corner.cubics.back().anchor1Y(), 0.5, 1e-12);
    EXPECT_TRUE(round.features()[1].cubics.front().zeroLength());
    EXPECT_TRUE(corner.convex);
    // A vertex on a straight line is not rounded.
    const auto flat = RoundedPolygon::fromVertices({0, 0, 0.5, 0, 1, 0, 1, 1, 0, 1}, {0.1, 0});
    // Index 2 is the vertex (0.5, 0), between (0, 0) and (1, 0). With no turn to round, it has one
    // curve instead of three.
    EXPECT_EQ(flat.features()[2].cubics.size(), 1u);
    // The outline starts in the middle of the first corner and closes on itself.
    const auto& cubics = round.cubics();
    // Compared without a tolerance: the last point has to equal the first exactly, or the outline
    // would have a tiny opening.
    EXPECT_EQ(cubics.back().anchor1X(), cubics.front().anchor0X());
    EXPECT_EQ(cubics.back().anchor1Y(), cubics.front().anchor0Y());
    // The middle one of the corner's three curves is cut in half, and the outline begins with its
    // second half.
    const auto firstMiddle = round.features()[0].cubics[1].split(0.5).second;
    EXPECT_EQ(cubics.front().anchor0X(), firstMiddle.anchor0X());
}

TEST(RoundedPolygonTest, NamedShapes) {
    const auto& circle = MaterialShapes::circle();
    for (const Point& p : polygonSamples(circle.cubics()))
        EXPECT_NEAR((p - Point{0.5, 0.5}).getDistance(), 0.5, 2e-3);
    for (const RoundedPolygon* cookie : {&MaterialShapes::cookie9Sided(), &MaterialShapes::cookie12Sided()}) {
        const auto [l, t, r, b] = cookie->calculateBounds();
        EXPECT_GE(l, -1e-9);
        EXPECT_GE(t, -1e-9);
        EXPECT_LE(r, 1 + 1e-9);
        EXPECT_LE(b, 1 + 1e-9);
        // It touches two opposite sides of the unit square.
        EXPECT_TRUE((std::abs(l) < 1e-9 && std::abs(r - 1) < 1e-9) ||
                    (std::abs(t) < 1e-9 && std::abs(b - 1) < 1e-9));
        // The first outer corner lies straight above the centre.
        const Feature& first = cookie->features().front();
        const Point middle = first.cubics[1].pointOnCurve(0.5);
        EXPECT_NEAR(middle.x, cookie->centerX(), 1e-9);
        // The y axis points down, so a smaller y is higher up.
        EXPECT_LT(middle.y, cookie->centerY());
        EXPECT_TRUE(first.convex);
    }
    const auto rectangle = RoundedPolygon::rectangle();
    const auto bounds = rectangle.calculateBounds();
    EXPECT_NEAR(bounds[0], 0.05, 1e-9);
    EXPECT_NEAR(bounds[2], 0.95, 1e-9);
    const QRectF path = rectangle.toPath().boundingRect();
    EXPECT_NEAR(path.left(), 0.05, 1e-9);
    EXPECT_NEAR(path.width(), 0.9, 1e-9);
}

TEST(RoundedPolygonTest, ErrorMessages) {
    polygonExpectThrows(
        [] {
            // Four numbers are two vertices, one short of a polygon. The next case has seven, so
            // its last x has no y.
            RoundedPolygon::fromVertices({0, 0, 1, 0});
        },
        "Polygons must have at least 3 vertices.");
    polygonExpectThrows(
        [] {
            RoundedPolygon::fromVertices({0, 0, 1, 0, 1, 1, 5});
        },
        "The vertices array should have even size.");
    polygonExpectThrows([] { RoundedPolygon::star(5, 1, 0); }, "Star radii must both be greater than 0.");
    // Equal radii are refused as well, so the inner one has to be strictly smaller.
    polygonExpectThrows([] { RoundedPolygon::star(5, 1, 1); }, "innerRadius must be less than radius.");
}

TEST(MorphTest, EndsReproduceTheirOutlinesAndAShapeMorphsIntoItself) {
    const Morph toCookie(MaterialShapes::circle(), MaterialShapes::cookie9Sided());
    EXPECT_LT(polygonOutlineGap(toCookie.asCubics(0), MaterialShapes::circle().cubics()), 1e-3);
    EXPECT_LT(polygonOutlineGap(toCookie.asCubics(1), MaterialShapes::cookie9Sided().cubics()), 1e-3);
    // Halfway it is neither.
    EXPECT_GT(polygonOutlineGap(toCookie.asCubics(0.5), MaterialShapes::cookie9Sided().cubics()), 1e-2);
    // An arbitrary point between the ends: blending must keep the outline exactly closed there
    // too.
    const auto closed = toCookie.asCubics(0.37);
    EXPECT_EQ(closed.back().anchor1X(), closed.front().anchor0X());
    EXPECT_EQ(closed.back().anchor1Y(), closed.front().anchor0Y());
    const RoundedPolygon rectangle = RoundedPolygon::rectangle();
    const Morph same(rectangle, rectangle);
    for (const double t : {0.0, 0.3, 1.0})
        EXPECT_LT(polygonOutlineGap(same.asCubics(t), rectangle.cubics()), 1e-3) << t;
}

TEST(MorphTest, MeasuringAndCutting) {
    const Cubic line = Cubic::straightLine(0, 0, 9, 0);
    EXPECT_DOUBLE_EQ(LengthMeasurer().measureCubic(line), 9);
    EXPECT_DOUBLE_EQ(LengthMeasurer().findCubicCutPoint(line, 4.5), 0.5);
    // A length beyond the end of the curve gives 1, the end itself, rather than an error.
    EXPECT_DOUBLE_EQ(LengthMeasurer().findCubicCutPoint(line, 20), 1);
    // The line covers the outline from 0.2 to 0.6. A cut at its very start gives an empty first
    // piece and leaves the second equal to the whole line.
    const MeasuredCubic measured(line, 0.2, 0.6);
    const auto [empty, whole] = measured.cutAtProgress(0.2);
    EXPECT_EQ(empty.cubic().anchor1X(), 0);
    EXPECT_EQ(empty.endOutlineProgress(), 0.2);
    EXPECT_EQ(whole.cubic(), line);
    const auto [left, right] = measured.cutAtProgress(0.3);
    // Progress 0.3 is (0.3 - 0.2) / 0.4 = 0.25 of the way through this curve, and 0.25 * 9 = 2.25.
    EXPECT_DOUBLE_EQ(left.cubic().anchor1X(), 2.25);
    EXPECT_EQ(right.startOutlineProgress(), 0.3);

    const auto polygon = MeasuredPolygon::measurePolygon(RoundedPolygon::rectangle());
    EXPECT_EQ(polygon.cubics().front().startOutlineProgress(), 0);
    EXPECT_EQ(polygon.cubics().back().endOutlineProgress(), 1);
    EXPECT_EQ(polygon.features().size(), 4u);
    const auto unchanged = polygon.cutAndShift(0);
    EXPECT_EQ(unchanged.cubics().size(), polygon.cubics().size());
    const auto shifted = polygon.cutAndShift(0.4);
    EXPECT_EQ(shifted.cubics().front().startOutlineProgress(), 0);
    EXPECT_EQ(shifted.cubics().back().endOutlineProgress(), 1);
    // The old position 0.4 becomes 0, so progress 0.5 moves to 0.1 and 0.3 wraps to 0.9. Adding
    // 0.6 instead of subtracting 0.4 keeps the argument of fmod positive, as fmod keeps the sign
    // of its input.
    for (std::size_t i = 0; i < polygon.features().size(); ++i)
        EXPECT_NEAR(shifted.features()[i].progress, std::fmod(polygon.features()[i].progress + 0.6, 1.0),
                    1e-12);
}

TEST(MorphTest, DoubleMapperMapsSegmentsAndRejectsBadLists) {
    const DoubleMapper mapper({{0.1, 0.2}, {0.5, 0.4}, {0.8, 0.9}});
    // 0.3 is halfway from 0.1 to 0.5, so it maps halfway from 0.2 to 0.4; likewise 0.65 is halfway
    // along the next segment.
    EXPECT_NEAR(mapper.map(0.3), 0.3, 1e-12);
    EXPECT_NEAR(mapper.map(0.65), 0.65, 1e-12);
    // The wrapping segment 0.8 -> 0.1 (size 0.3) onto 0.9 -> 0.2.
    EXPECT_NEAR(mapper.map(0.95), 0.05, 1e-12);
    EXPECT_NEAR(mapper.mapBack(0.05), 0.95, 1e-12);
    EXPECT_NEAR(DoubleMapper::identity().map(0.7), 0.7, 1e-12);
    polygonExpectThrows([] { DoubleMapper({}); }, "List is empty.");
    polygonExpectThrows(
        [] {
            // 1.0 is outside the range because on a closed outline it is the same place as 0.
            DoubleMapper({{0.2, 0.2}, {1.0, 0.5}});
        },
        "FloatMapping - Progress outside of range: 0.2, 1.0");
    polygonExpectThrows(
        [] {
            DoubleMapper({{0.2, 0.2}, {0.2, 0.5}});
        },
        "FloatMapping - Progress repeats a value: 0.2, 0.2");
    polygonExpectThrows(
        [] {
            // The first values may step down once, where they pass the start of the outline. Here
            // they do so twice, from 0.5 to 0.2 and from 0.7 to 0.4.
            DoubleMapper({{0.5, 0.1}, {0.2, 0.2}, {0.7, 0.3}, {0.4, 0.4}});
        },
        "FloatMapping - Progress wraps more than once: 0.5, 0.2, 0.7, 0.4");
    polygonExpectThrows(
        [] {
            // Every comparison with NaN is false, so no segment contains it and the search ends
            // without a result.
            linearMap({0.1, 0.5}, {0.1, 0.5}, std::nan(""));
        },
        "segmentStartIndex not found.");
}

TEST(MorphTest, FeatureMappingPairsNearCornersOfEqualConvexity) {
    // Curves of no length put each corner at a single point, which makes the distances between
    // features easy to see.
    const Feature a = Feature::cornerFeature({Cubic::straightLine(0, 0, 0, 0)}, true);
    const Feature b = Feature::cornerFeature({Cubic::straightLine(1, 1, 1, 1)}, true);
    const Feature concave = Feature::cornerFeature({Cubic::straightLine(0, 0, 0, 0)}, false);
    const Feature edge = Feature::edgeFeature(Cubic::straightLine(0, 0, 1, 1));
    // No pair of equal convexity: the identity.
    EXPECT_NEAR(featureMapper({{0.3, &a}, {0.4, &edge}}, {{0.6, &concave}}).map(0.3), 0.3, 1e-12);
    // One pair: it and the point half way round.
    const DoubleMapper one = featureMapper({{0.3, &a}}, {{0.6, &a}, {0.7, &concave}});
    // The concave corner at 0.7 finds no partner, so a single pair is left. The point opposite it
    // is 0.3 + 0.5 = 0.8, which goes to 0.6 + 0.5 = 1.1, wrapped to 0.1.
    EXPECT_NEAR(one.map(0.3), 0.6, 1e-12);
    EXPECT_NEAR(one.map(0.8), 0.1, 1e-12);
    // Nearest first; a pair that would cross the mapping is skipped.
    const Feature c = Feature::cornerFeature({Cubic::straightLine(5, 5, 5, 5)}, true);
    const DoubleMapper two =
        featureMapper({{0.2, &a}, {0.6, &b}, {0.4, &c}}, {{0.25, &a}, {0.7, &b}, {0.9, &c}});
    EXPECT_NEAR(two.map(0.2), 0.25, 1e-12);
    EXPECT_NEAR(two.map(0.6), 0.7, 1e-12);
    // `c` lies between the other two on the first shape but outside them on the second, at 0.9, so
    // its pair is skipped. 0.4 is then mapped as a plain point, halfway from 0.25 to 0.7.
    EXPECT_NEAR(two.map(0.4), 0.475, 1e-12);
    // A separate object equal to `a`, so the clash below comes from the shared progress 0.2 and
    // not from one feature listed twice.
    const Feature a2 = a;
    polygonExpectThrows(
        [&] {
            featureMapper({{0.2, &a}, {0.2, &a2}}, {{0.3, &a}, {0.7, &b}});
        },
        "There can't be two features with the same progress.");
}

TEST(MorphTest, MeasuredErrorMessages) {
    // A curve of no length has no cut point.
    polygonExpectThrows([] { MeasuredCubic(Cubic(0, 0, 0, 0, 0, 0, 0, 0), 0.2, 0.6).cutAtProgress(0.3); },
                        "Cubic cut point is expected to be between 0 and 1.");
    polygonExpectThrows([] { MeasuredCubic(Cubic::straightLine(0, 0, 1, 0), 0.5, 0.4); },
                        "endOutlineProgress is expected to be equal or greater than startOutlineProgress");
    polygonExpectThrows([] { MeasuredPolygon::measurePolygon(RoundedPolygon::rectangle()).cutAndShift(1.5); },
                        "Cutting point is expected to be between 0 and 1");
    // A curve whose length is not a number cannot be measured or cut.
    const double nan = std::nan("");
    // Only a control point is NaN, but that makes the measured length NaN too, and NaN does not
    // pass a test for being at least zero.
    polygonExpectThrows(
        [&] {
            MeasuredPolygon::measurePolygon(
                RoundedPolygon::fromFeatures({Feature::edgeFeature(Cubic(0, 0, nan, 0, 1, 0, 2, 0))}));
        },
        "Measured cubic is expected to be greater or equal to zero");
}

} // namespace vessa::shapes
