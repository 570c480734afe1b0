#include "vessa_ui/elastic_press.h"

#include <gtest/gtest.h>

#include <cmath>

using namespace vessa;

TEST(ElasticPressTest, SwellIsCappedAtAQuarter) {
    struct Case {
        QRectF bounds;
        double scale;
    };
    const Case cases[] = {
        {{0, 0, 40, 40}, 1.25},  // 16 / 40 = 0.4, capped
        {{0, 0, 200, 44}, 1.08}, // 16 / 200
        {{0, 0, 64, 200}, 1.08}, // the longest side counts
        {{0, 0, 0, 0}, 1.0},     // nothing to swell
    };
    for (const Case& c : cases)
        EXPECT_NEAR(elasticScale(c.bounds, 1.0, 16), c.scale, 1e-12) << c.bounds.width();
    EXPECT_NEAR(elasticScale({0, 0, 200, 44}, 0.5, 16), 1.04, 1e-12);

    // Full press of a 40 × 40 box: 50 × 50 about the same centre.
    const QTransform t = elasticPressTransform({0, 0, 40, 40}, 1.0, {}, 16);
    EXPECT_EQ(t.mapRect(QRectF(0, 0, 40, 40)), QRectF(-5, -5, 50, 50));
    // A pull stretches along itself and moves the box: 8 right on a 40-wide box.
    const QRectF pulled =
        elasticPressTransform({0, 0, 40, 40}, 0.0, {8, 0}, 16).mapRect(QRectF(0, 0, 40, 40));
    EXPECT_NEAR(pulled.width(), 40 * 1.1, 1e-9);
    EXPECT_NEAR(pulled.height(), 40, 1e-9);
    EXPECT_NEAR(pulled.center().x(), 28, 1e-9);
}

TEST(ElasticPressTest, PullsRubberBandTowardsTheirLimit) {
    const QRectF bounds(0, 0, 160, 48);
    const double limit = elasticPullLimit(bounds, std::nullopt);
    EXPECT_DOUBLE_EQ(limit, 0.21875 * 48);
    EXPECT_EQ(elasticPullLimit(bounds, 3.0), 3.0);

    // Outside only: nothing while inside; 10 px past the right edge pulls by the band of 10.
    EXPECT_EQ(elasticPull({150, 20}, {10, 10}, bounds, true, std::nullopt), QPointF(0, 0));
    const QPointF past = elasticPull({170, 20}, {10, 10}, bounds, true, std::nullopt);
    EXPECT_NEAR(past.x(), 0.55 * 10 / (0.55 * 10 / limit + 1), 1e-12);
    EXPECT_EQ(past.y(), 0.0);
    // From the press origin otherwise, both ways.
    const QPointF left = elasticPull({0, 30}, {20, 20}, bounds, false, std::nullopt);
    EXPECT_NEAR(left.x(), -elasticRubberBand(20, limit), 1e-12);
    EXPECT_GT(left.y(), 0);
    // Near zero the slope is 0.55; far away it never reaches the limit.
    EXPECT_NEAR(elasticRubberBand(0.001, limit) / 0.001, 0.55, 1e-3);
    for (double x : {10.0, 100.0, 1e4, 1e8}) {
        EXPECT_LT(std::abs(elasticRubberBand(x, limit)), limit);
        EXPECT_LT(std::abs(elasticRubberBand(-x, limit)), limit);
    }
    EXPECT_NEAR(elasticRubberBand(1e9, limit), limit, 1e-6);
}

TEST(ElasticPressTest, SpringsOfThePress) {
    const SpringDescription press = elasticPressSpring();
    EXPECT_EQ(press.mass, 1.0);
    EXPECT_EQ(press.stiffness, 311.0);
    EXPECT_NEAR(press.dampingRatio(), 0.593, 1e-3);
    EXPECT_EQ(elasticSettleSpring(), SpringDescription::withDurationAndBounce(0.5, 0.32));
    EXPECT_EQ(elasticTrackSpring(), SpringDescription::withDurationAndBounce(0.12, 0.0));
}
