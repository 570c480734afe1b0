#include "vessa_ui/effects/liquid_glass_blur.h"

#include <gtest/gtest.h>

#include <QColor>

#include <cmath>

using namespace vessa;

// A flat colour stays exactly itself whatever the sigma (also one past the lane limit), and nothing
// outside the area is touched.
TEST(LiquidGlassBlurTest, FlatColourStaysAndOutsideIsUntouched) {
    for (const double sigma : {0.6, 3.0, 25.0, 140.0, 400.0}) {
        QImage image(300, 40, QImage::Format_ARGB32_Premultiplied);
        image.fill(QColor(200, 100, 40, 255));
        image.setPixelColor(0, 0, QColor(0, 0, 255));
        liquidGlassBlur(image, QRect(10, 5, 280, 30), sigma);
        EXPECT_EQ(image.pixel(0, 0), qRgb(0, 0, 255)) << sigma;
        for (const QPoint p : {QPoint(10, 5), QPoint(150, 20), QPoint(289, 34)})
            EXPECT_EQ(image.pixel(p), qRgba(200, 100, 40, 255)) << sigma << " at " << p.x();
    }
}

// A black-to-white step becomes the Gaussian's edge: the profile follows the normal distribution
// within a few levels, and translucent colour never exceeds its alpha.
TEST(LiquidGlassBlurTest, StepEdgeFollowsTheGaussian) {
    const double sigma = 6;
    QImage image(200, 3, QImage::Format_ARGB32_Premultiplied);
    for (int x = 0; x < 200; ++x)
        for (int y = 0; y < 3; ++y)
            image.setPixel(x, y, x < 100 ? qRgba(0, 0, 0, 64) : qRgba(255, 255, 255, 255));
    liquidGlassBlur(image, image.rect(), sigma);
    for (int x = 80; x < 120; ++x) {
        const double d = (x + 0.5 - 100) / sigma;
        const double cdf = 0.5 * std::erfc(-d / std::sqrt(2.0));
        const QRgb p = image.pixel(x, 1);
        EXPECT_NEAR(qRed(p), 255 * cdf, 6) << x;
        EXPECT_NEAR(qAlpha(p), 64 + 191 * cdf, 6) << x;
        EXPECT_LE(qRed(p), qAlpha(p));
    }
}
