#include "vessa_ui/overlays/open_container.h"

#include <gtest/gtest.h>

#include <cmath>

using namespace vessa;
using namespace vessa::open_container;

namespace {
const ZoomEnds kEnds{QRectF(20, 300, 200, 60), QRectF(0, 0, 400, 800), BorderRadius::circular(12), {}};

void expectFrameNear(const ZoomFrame& a, const ZoomFrame& b, double eps = 1e-9) {
    EXPECT_NEAR(a.rect.left(), b.rect.left(), eps);
    EXPECT_NEAR(a.rect.top(), b.rect.top(), eps);
    EXPECT_NEAR(a.rect.width(), b.rect.width(), eps);
    EXPECT_NEAR(a.rect.height(), b.rect.height(), eps);
    EXPECT_NEAR(a.radius.topLeft, b.radius.topLeft, eps);
    EXPECT_NEAR(a.radius.bottomRight, b.radius.bottomRight, eps);
    EXPECT_NEAR(a.blur, b.blur, eps);
    EXPECT_NEAR(a.drop, b.drop, eps);
}
} // namespace

TEST(OpenContainerTest, OpeningAndClosingFrames) {
    // At 0 the zoom starts on the closed rectangle with the closed corners and a tight shadow.
    expectFrameNear(openingFrame(kEnds, 0), {kEnds.closed, BorderRadius::circular(12), 3, -3});
    expectFrameNear(openingFrame(kEnds, 1), {kEnds.open, {}, 40, 10});
    // Halfway the page keeps the open aspect, scaled by lerp(0.5, 1, 0.5) about the middle centre.
    const ZoomFrame half = openingFrame(kEnds, 0.5);
    EXPECT_NEAR(half.rect.width(), 300, 1e-9);
    EXPECT_NEAR(half.rect.height(), (120 + 800) / 2.0 * 0.75, 1e-9);
    EXPECT_NEAR(half.rect.center().x(), (120 + 200) / 2.0, 1e-9);
    EXPECT_NEAR(half.blur, (6 + 40) / 2.0 * 0.75, 1e-9);
    // Closing is a plain interpolation; its radius stays within the two ends.
    const ZoomFrame closing = closingFrame(kEnds, 0.5);
    EXPECT_EQ(closing.rect, QRectF(QPointF(10, 150), QPointF(310, 580)));
    EXPECT_NEAR(closing.radius.topLeft, 6, 1e-9);
    EXPECT_NEAR(closingFrame(kEnds, 1.2).radius.topLeft, 0, 1e-9);
    // Without a measured width the opening is the plain interpolation.
    ZoomEnds unmeasured = kEnds;
    unmeasured.closed = QRectF(0, 0, 0, 0);
    expectFrameNear(openingFrame(unmeasured, 0.3), closingFrame(unmeasured, 0.3));
    EXPECT_EQ(closedOpacity(0.35, false), 1);
    EXPECT_NEAR(closedOpacity(0.675, false), 0.5, 1e-9);
    EXPECT_EQ(closedOpacity(0.2, true), 0);
    EXPECT_NEAR(openOpacity(0.325, false), 0.5, 1e-9);
    EXPECT_EQ(openOpacity(0.9, false), 1);
}

TEST(OpenContainerTest, AReversedOpeningContinuesWithoutAJumpAndFadesTheDifference) {
    const ZoomCut cut = cutAt(kEnds, 0.6);
    // At the cut the closing shows exactly the opening frame.
    expectFrameNear(closingFrameAfterCut(kEnds, 0.6, cut), openingFrame(kEnds, 0.6));
    // Just after it moves only a little.
    const ZoomFrame next = closingFrameAfterCut(kEnds, 0.59, cut);
    EXPECT_LT(std::abs(next.rect.left() - cut.opening.rect.left()), 4);
    // At 0 it lands on the closed rectangle.
    expectFrameNear(closingFrameAfterCut(kEnds, 0, cut), closingFrame(kEnds, 0));
}

TEST(OpenContainerTest, SwipeFramesTargetsAndTheDismissalChase) {
    const QSizeF page(400, 800);
    // Dragged by 120 of 240 (0.6 × 400): scale 0.8 about the grab point.
    const ZoomFrame dragged = draggedFrame(page, QPointF(120, 0), QPointF(200, 400), false, false);
    EXPECT_NEAR(dragged.rect.width(), 320, 1e-9);
    EXPECT_NEAR(dragged.rect.center().x(), 320, 1e-9);
    EXPECT_NEAR(dragged.blur, 32, 1e-9);
    EXPECT_EQ(dragged.radius, BorderRadius{});
    const ZoomFrame mirrored = draggedFrame(page, QPointF(120, 0), QPointF(200, 400), false, true);
    EXPECT_NEAR(mirrored.rect.center().x(), 80, 1e-9);
    // The finger's target: as it is up to 0.6 of the extent, rubber-banded beyond and back.
    EXPECT_EQ(swipeTarget(QPointF(100, 0), 400, 400, false), QPointF(100, 0));
    const QPointF beyond = swipeTarget(QPointF(400, 0), 400, 400, false);
    EXPECT_GT(beyond.x(), 240);
    EXPECT_LT(beyond.x(), 400);
    EXPECT_LT(swipeTarget(QPointF(-100, 0), 400, 400, false).x(), 0);
    EXPECT_GT(swipeTarget(QPointF(-100, 0), 400, 400, false).x(), -100);
    EXPECT_LT(std::abs(swipeTarget(QPointF(0, 100), 400, 400, false).y()), 100);
    // Pops at 150 including a tenth of the velocity.
    EXPECT_FALSE(swipePops(140, 99));
    EXPECT_TRUE(swipePops(140, 100));
    EXPECT_TRUE(swipePops(160, -100));
    // The dismissal: the route value falls on the 400 ms spring while scale and centre chase the closed
    // rectangle, and the whole comes to rest on it.
    auto target = [](double x) {
        const QRectF r = closingFrame(kEnds, x).rect;
        return std::pair<double, QPointF>(r.width() / 400, r.center());
    };
    DragDismissSimulation sim(0.999999, 0.8, -1, QPointF(320, 400), QPointF(300, 0), target);
    EXPECT_NEAR(sim.x(0), 0.999999, 1e-9);
    double t = 0;
    while (!sim.isDone(t) && t < 5)
        t += 1.0 / 60;
    EXPECT_LT(t, 2.5);
    EXPECT_NEAR(sim.scaleAt(t), 0.5, 1e-3);
    EXPECT_NEAR(sim.centreAt(t).x(), kEnds.closed.center().x(), 0.05);
    EXPECT_NEAR(sim.centreAt(t).y(), kEnds.closed.center().y(), 0.05);
    const ZoomFrame last = dismissalFrame(kEnds, sim.x(t), sim.scaleAt(t), sim.centreAt(t));
    EXPECT_NEAR(last.rect.width(), 200, 0.1);
    EXPECT_NEAR(last.rect.height(), 60, 0.1);
    // The springs.
    EXPECT_NEAR(openSpeed(), openSpring().stiffness * 0.016, 1e-12);
    EXPECT_EQ(springSettlingMilliseconds(returnSpring(), 0) > 0, true);
}
