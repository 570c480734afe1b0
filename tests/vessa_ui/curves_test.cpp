/*
 * Checks easing curves against a table of reference values, then the curves built from others or
 * from a spring. Each table row is sampled at five inner points with a small tolerance, while both
 * ends must be exact, so that an animation lands on its target without a rounding error.
 */
#include "vessa_ui/foundation/curves.h"
#include "vessa_ui/foundation/motion.h"

#include <gtest/gtest.h>

#include <array>
#include <memory>

using namespace vessa;

namespace {
struct CurveRow {
    const char* name;
    CurvePtr curve;
    std::array<double, 5> expected; // at 0.1, 0.25, 0.5, 0.75, 0.9
};
} // namespace

// Reference values solved independently by bisection on the Bézier's x to 1e-15.
TEST(CurvesTest, TableMatchesReferenceValues) {
    const std::array<double, 5> at = {0.1, 0.25, 0.5, 0.75, 0.9};
    // Values may leave the range 0 to 1 between the ends: easeOutBack reaches about 1.076 at 0.75.
    // easeInOut is symmetric, so its values at 0.25 and 0.75 add up to 1.
    const CurveRow rows[] = {
        {"ease",
         Curves::ease(),
         {0.094796305716, 0.408510591355, 0.802403387585, 0.960458978349, 0.994316477485}},
        {"easeIn",
         Curves::easeIn(),
         {0.017026609652, 0.093464650719, 0.315356812573, 0.621861869175, 0.839427845762}},
        {"easeOut",
         Curves::easeOut(),
         {0.160572154238, 0.378138130825, 0.684643187427, 0.906535349281, 0.982973390348}},
        {"easeInOut",
         Curves::easeInOut(),
         {0.019722453548, 0.129161931047, 0.5, 0.870838068953, 0.980277546452}},
        {"fastOutSlowIn",
         Curves::fastOutSlowIn(),
         {0.025863014891, 0.236587360468, 0.775561311116, 0.959367736739, 0.994353928737}},
        {"easeInOutCubic",
         Curves::easeInOutCubic(),
         {0.015821686497, 0.087230136750, 0.516875, 0.931267605882, 0.991322861509}},
        {"easeOutBack",
         Curves::easeOutBack(),
         {0.448261486144, 0.846680512220, 1.067552685070, 1.075874905977, 1.036928311040}},
        {"enter",
         cubic(0.05, 0.7, 0.1, 1.0),
         {0.621384395577, 0.831529746487, 0.950247475324, 0.990510956928, 0.998666345989}},
        {"emphasized",
         Curves::easeInOutCubicEmphasized(),
         {0.093479871432, 0.772831190799, 0.950612462628, 0.991400427872, 0.998828846673}},
        {"elasticOut", std::make_shared<ElasticOutCurve>(0.4), {1.0, 1.125, 1.0, 0.99609375, 1.0}},
    };
    for (const CurveRow& row : rows) {
        SCOPED_TRACE(row.name);
        EXPECT_EQ(row.curve->transform(0.0), 0.0);
        EXPECT_EQ(row.curve->transform(1.0), 1.0);
        // The index ties each sample point to its expected value, so both arrays must keep the
        // same order.
        for (std::size_t i = 0; i < at.size(); ++i)
            EXPECT_NEAR(row.curve->transform(at[i]), row.expected[i], 1e-9);
    }
}

TEST(CurvesTest, IntervalFlippedAndSpringCurves) {
    const Interval quarter(0.0, 0.25);
    // The interval stretches its part of the time to the full range: 0.125 / 0.25 = 0.5. Past its
    // end it stays at 1.
    EXPECT_DOUBLE_EQ(quarter.transform(0.125), 0.5);
    EXPECT_EQ(quarter.transform(0.5), 1.0);
    const Interval late(0.6, 0.9, Curves::easeInOut());
    EXPECT_EQ(late.transform(0.5), 0.0);
    // (0.75 - 0.6) / (0.9 - 0.6) = 0.5, which the symmetric inner curve maps to 0.5. Before 0.6
    // the result is held at 0.
    EXPECT_NEAR(late.transform(0.75), 0.5, 1e-12);

    const FlippedCurve flipped(cubic(0.3, 0.0, 1.0, 1.0));
    const Cubic plain(0.3, 0.0, 1.0, 1.0);
    // Flipping turns the curve by half a turn around its centre: at 0.2 it takes the plain value
    // at 0.8 and subtracts it from 1.
    for (double t : {0.2, 0.5, 0.8})
        EXPECT_NEAR(flipped.transform(t), 1.0 - plain.transform(1.0 - t), 1e-15);

    // A spring far from settled within the span still ends exactly at 1.
    const SpringCurve slow({1.0, 300.0, 30.0}, 0.05);
    EXPECT_EQ(slow.transform(0.0), 0.0);
    EXPECT_EQ(slow.transform(1.0), 1.0);
    const SpringSimulation spring({1.0, 300.0, 30.0}, 0.0, 1.0, 0.0);
    // What the spring still lacks when the span ends. Being over half the distance, it shows the
    // correction plainly.
    const double residual = 1.0 - spring.x(0.05);
    EXPECT_GT(residual, 0.5);
    // The missing rest is added in proportion to time: at 0.5 the spring is read at 0.025 s and
    // half the residual is added. At 1 the whole residual is added, which gives exactly 1.
    EXPECT_NEAR(slow.transform(0.5), spring.x(0.025) + residual * 0.5, 1e-15);
    // Here the span is long enough for the spring to come to rest, so the curve is close to 1 just
    // before its end.
    const SpringCurve settled({1.0, 522.9, 38.87}, 0.405);
    EXPECT_NEAR(settled.transform(0.999), 1.0, 1e-3);
}
