/*
 * Checks the sparkle effect in layers: curve functions over a controller value from 0 to 1, the
 * uniform array computed from them, and the running effect, which takes its time from a frame
 * clock and paints. The timed tests create a manual clock before they start a sparkle, and time
 * moves only through its advance calls, so the expected counts follow from the steps above them.
 * The last test presses a real surface on two platforms and expects sparkles on Android alone.
 */
#include "tests/support/kit_testing.h"
#include "vessa_ui/controls/press_surface.h"
#include "vessa_ui/effects/press_sparkles.h"
#include "vessa_ui/foundation/curves.h"
#include "vessa_ui/foundation/frame_clock.h"
#include "vessa_ui/theme/media_query.h"
#include "vessa_ui/theme/theme.h"

#include <QImage>
#include <QPainter>
#include <QSignalSpy>
#include <gtest/gtest.h>

#include <cmath>
#include <numbers>

using namespace vessa;
using namespace std::chrono_literals;

namespace {
// The controller value at which the radius scale reaches `r` (it only grows).
double sparkleTimeForRadius(double r) {
    // Bisection works because the scale never falls: lo moves only to points below `r`, hi only to
    // points at or above it. The upper end is 0.75, where the radius is already full, and 60
    // halvings shrink the interval below double precision.
    double lo = 0, hi = 0.75;
    for (int i = 0; i < 60; ++i) {
        const double mid = (lo + hi) / 2;
        (sparkleRadiusScale(mid) < r ? lo : hi) = mid;
    }
    return (lo + hi) / 2;
}
} // namespace

TEST(PressSparklesTest, CurvesFollowTheirWeightedSegments) {
    struct Row {
        double t, radius, alpha, glints;
    };
    const double curve = Curves::fastOutSlowIn()->transform(0.5);
    // Alpha is full from 0.13 to 0.4 and then falls until 1.0, so 0.7 gives 1 - 0.3 / 0.6 = 0.5.
    // The glints are only at 0.9 by 0.13 and fall from 40/90, so 0.7 gives about 0.54. The radius
    // divides by 0.75 because it stays full from there on.
    const Row rows[] = {
        {0.0, 0.0, 0.0, 0.0},
        {0.065, Curves::fastOutSlowIn()->transform(0.065 / 0.75), 0.5, 0.45},
        {0.13, Curves::fastOutSlowIn()->transform(0.13 / 0.75), 1.0, 0.9},
        {0.375, curve, 1.0, 1.0},
        {0.7, Curves::fastOutSlowIn()->transform(0.7 / 0.75), 0.5, 1.0 - (0.7 - 40.0 / 90) / (50.0 / 90)},
        {0.8, 1.0, 1.0 - 0.4 / 0.6, 1.0 - (0.8 - 40.0 / 90) / (50.0 / 90)},
        {1.0, 1.0, 0.0, 0.0},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.t);
        EXPECT_NEAR(sparkleRadiusScale(row.t), row.radius, 1e-9);
        EXPECT_NEAR(sparkleAlpha(row.t), row.alpha, 1e-9);
        EXPECT_NEAR(sparkleTurbulenceAlpha(row.t), row.glints, 1e-9);
    }
}

TEST(PressSparklesTest, UniformsMatchTheTable) {
    const QColor ink = QColor::fromRgbF(0.2f, 0.4f, 0.6f, 0.1f);
    const QSizeF size(200, 100);
    // The phase is the 500 passed in plus the radius scale, so the entries built on it drift as
    // the sparkle grows.
    const double t = 0.375, r = sparkleRadiusScale(t), phase = 500 + r;
    const auto u = sparkleUniforms(t, 500, size, std::nullopt, QPointF(), ink);
    EXPECT_NEAR(u[0], 0.2, 1e-4); // QColor keeps 16 bits a channel
    EXPECT_NEAR(u[3], 0.1, 1e-4);
    EXPECT_EQ(u[4], 1.0);
    EXPECT_EQ(u[5], 1.0);
    EXPECT_EQ(u[6], 1.0);
    EXPECT_EQ(u[7], r);
    EXPECT_EQ(u[8], 100.0); // no position: the centre throughout
    EXPECT_EQ(u[9], 50.0);
    // Half the diagonal, about 111.8, times 2.3: a full radius of about 257.
    EXPECT_NEAR(u[10], std::hypot(200.0, 100.0) / 2 * 2.3, 1e-9);
    EXPECT_EQ(u[11], 1.0 / 200);
    EXPECT_EQ(u[12], 1.0 / 100);
    EXPECT_EQ(u[13], 2.1 / 200);
    EXPECT_EQ(u[14], 2.1 / 100);
    EXPECT_EQ(u[15], phase / 1000);
    EXPECT_NEAR(u[16], 0.01 * phase * std::cos(0.825) + 0.75, 1e-12);
    EXPECT_NEAR(u[19], -0.0066 * phase * std::sin(0.675) + 0.3, 1e-12);
    EXPECT_NEAR(u[21], -0.0066 * phase * std::sin(0.525) + 1.5, 1e-12);
    const double pi = std::numbers::pi;
    EXPECT_NEAR(u[22], std::cos(phase * pi / 128 + 1.7 * pi), 1e-12);
    EXPECT_NEAR(u[25], std::sin(-phase * pi / 128 + 2 * pi), 1e-12);
    EXPECT_NEAR(u[27], std::sin(phase * pi / 128 + 2.75 * pi), 1e-12);

    // A sparkle from a corner (the surface's rectangle starts 10 px into the widget) moves to the
    // centre, arriving when the radius scale reaches 0.5.
    const QPointF corner(10, 10), origin(-10, -10);
    // The origin is added to the position, so (10, 10) plus (-10, -10) lands on the surface's own
    // corner.
    const auto start = sparkleUniforms(0.0, 500, size, corner, origin, ink);
    EXPECT_EQ(QPointF(start[8], start[9]), QPointF(0, 0));
    // A scale of 0.25 is half of the 0.5 at which the move ends, so the sparkle is halfway from
    // (0, 0) to (100, 50).
    const auto quarter = sparkleUniforms(sparkleTimeForRadius(0.25), 500, size, corner, origin, ink);
    EXPECT_NEAR(quarter[8], 50, 1e-6);
    EXPECT_NEAR(quarter[9], 25, 1e-6);
    const auto half = sparkleUniforms(sparkleTimeForRadius(0.5), 500, size, corner, origin, ink);
    EXPECT_NEAR(half[8], 100, 1e-6);
    EXPECT_NEAR(half[9], 50, 1e-6);
}

TEST(PressSparklesTest, SparklesRunOnceInStartOrderAndClear) {
    ManualFrameClock clock(10ms);
    PressSparkles sparkles;
    QSignalSpy changes(&sparkles, &PressSparkles::changed);
    sparkles.clear();
    EXPECT_EQ(changes.count(), 0); // nothing to clear, nothing told

    // Animations disabled: a sparkle ends at once.
    sparkles.start(QPointF(5, 5), 0ms);
    EXPECT_TRUE(sparkles.isEmpty());
    EXPECT_FALSE(clock.hasTickers());

    sparkles.start(QPointF(5, 5), kSparkleDuration);
    clock.advance(100ms);
    sparkles.start(std::nullopt, kSparkleDuration);
    EXPECT_EQ(sparkles.count(), 2u);
    const int before = changes.count();
    clock.advance(10ms);
    EXPECT_GT(changes.count(), before); // every tick asks for a repaint
    // This brings the clock to 640 ms. The first sparkle has had all of that time, the second,
    // started at 100 ms, only 540 ms, so it is still running.
    clock.advance(530ms);
    EXPECT_EQ(sparkles.count(), 1u); // the first one is done
    clock.advance(100ms);
    EXPECT_TRUE(sparkles.isEmpty());
    EXPECT_FALSE(clock.hasTickers());

    sparkles.start(std::nullopt, kSparkleDuration);
    const int running = changes.count();
    // Clearing a running sparkle signals once and gives the ticker back at once, without waiting
    // for another frame.
    sparkles.clear();
    EXPECT_EQ(changes.count(), running + 1);
    EXPECT_TRUE(sparkles.isEmpty());
    EXPECT_FALSE(clock.hasTickers());
}

TEST(PressSparklesTest, APaintedSparkleStaysInsideItsRectangle) {
    ManualFrameClock clock(10ms);
    PressSparkles sparkles;
    sparkles.start(QPointF(20, 20), kSparkleDuration);
    clock.advance(200ms);
    QImage image(120, 80, QImage::Format_ARGB32_Premultiplied);
    // A new QImage holds uninitialised pixels, so the alpha checks mean something only after this
    // fill.
    image.fill(Qt::transparent);
    QPainter p(&image);
    p.setClipRect(QRectF(10, 10, 100, 60));
    sparkles.paint(&p, QRectF(10, 10, 100, 60), QPointF(0, 0), QColor(0, 0, 0, 120));
    p.end();
    // This is the centre of the rectangle: 10 + 100 / 2 and 10 + 60 / 2. The next pixel checked
    // lies outside it.
    EXPECT_GT(qAlpha(image.pixel(60, 40)), 0);
    EXPECT_EQ(qAlpha(image.pixel(5, 5)), 0);
    // A zero-sized surface paints nothing.
    QImage empty(10, 10, QImage::Format_ARGB32_Premultiplied);
    empty.fill(Qt::transparent);
    QPainter q(&empty);
    // The uniforms contain 1 / width and 1 / height, which an empty rectangle would turn into
    // divisions by zero.
    sparkles.paint(&q, QRectF(0, 0, 0, 0), QPointF(), QColor(0, 0, 0));
    q.end();
    EXPECT_EQ(qAlpha(empty.pixel(0, 0)), 0);
}

TEST(PressSparklesTest, InkSurfacesSparkleOnlyOnAndroid) {
    ManualFrameClock clock(10ms);
    for (const TargetPlatform platform : {TargetPlatform::android, TargetPlatform::linux}) {
        QWidget window;
        window.resize(200, 200);
        new Theme(ThemeData::create({.platform = platform}), &window);
        int presses = 0;
        PressSurfaceParams p;
        p.look = PressLook::ink;
        p.onPressed = [&] { ++presses; };
        auto* s = new PressSurface(p, &window);
        s->setChild(new test::KitBox({100, 40}));
        s->setGeometry(0, 0, 100, 40);
        window.show();
        const bool android = platform == TargetPlatform::android;

        test::kitMouseDown(s, {10, 10});
        EXPECT_EQ(s->sparkles()->count(), android ? 1u : 0u);
        test::kitMouseUp(s, {10, 10});
        // Activation on Android sparkles from the centre instead of flashing the ink.
        s->activate();
        EXPECT_EQ(presses, 2);
        // The clock has not moved since the mouse press, so the first sparkle is still alive and
        // the activation adds a second.
        EXPECT_EQ(s->sparkles()->count(), android ? 2u : 0u);
        // Hidden, its tickers muted: the sparkles end.
        s->hide();
        EXPECT_TRUE(s->sparkles()->isEmpty());
        clock.advance(1s);
        EXPECT_FALSE(clock.hasTickers());
    }
}
