/*
 * Checks how two rectangles fuse into one outline. A depth test finds when one shape swallows the
 * other; otherwise the bridge supplies polygons that fill the space between them, and without a
 * bridge the outline is the plain union of both.
 */
#include "vessa_ui/effects/goo_pair.h"
#include "vessa_ui/theme/app_shape.h"

#include <gtest/gtest.h>

using namespace vessa;

namespace {

// The radius is half the short side, so a 40 by 20 rectangle gets 10.
QPainterPath gooPairPill(const QRectF& r) {
    return roundedSuperellipsePath(r, BorderRadius::circular(std::min(r.width(), r.height()) / 2));
}

} // namespace

TEST(GooPairOutlineTest, OneShapeInsideTheOtherIsThatShapeAlone) {
    const QRectF a(0, 0, 200, 120), inner(40, 40, 60, 30);
    // The nearest edges of a are 40 away from inner, well over k = 8.
    EXPECT_GE(gooPairDepth(a, inner, 16, 8), 0);
    EXPECT_EQ(gooPairOutline(a, inner, true, 16, 8), roundedSuperellipsePath(a, BorderRadius::circular(16)));
    // Less than k inside: not deep enough.
    EXPECT_LT(gooPairDepth(a, QRectF(4, 40, 60, 30), 16, 8), 0);
    const QRectF pill(0, 0, 300, 200), small(120, 80, 60, 40);
    EXPECT_EQ(gooPairOutline(small, pill, false, 8, 8), gooPairPill(pill));
}

TEST(GooPairOutlineTest, NoBridgeWithoutMergeDistanceOrWhenFar) {
    // The gap to near runs from x = 100 to 106, and both centres lie at y = 30, so (103, 30)
    // probes its middle.
    const QRectF a(0, 0, 100, 60), near(106, 20, 40, 20), far(500, 0, 40, 20);
    const QPainterPath pathA = roundedSuperellipsePath(a, BorderRadius::circular(12));
    EXPECT_TRUE(gooPairBridge(a, 12, near, 0, true).empty());
    EXPECT_EQ(gooPairOutline(a, near, true, 12, 0), pathA.united(gooPairPill(near)));
    EXPECT_TRUE(gooPairBridge(a, 12, far, 8, true).empty());
    EXPECT_EQ(gooPairOutline(a, far, true, 12, 8), pathA.united(gooPairPill(far)));
    // Within reach the bridge fills the gap between them.
    EXPECT_FALSE(gooPairBridge(a, 12, near, 16, true).empty());
    EXPECT_TRUE(gooPairOutline(a, near, true, 12, 16).contains(QPointF(103, 30)));
    EXPECT_FALSE(gooPairOutline(a, near, true, 12, 0).contains(QPointF(103, 30)));
}

TEST(GooPairOutlineTest, EveryDirectionMarkedIsOneRun) {
    // b is centred on a's bottom edge: every ray ends deep in a or within k of it.
    const QRectF a(0, 0, 200, 100), b(80, 90, 40, 20);
    for (const auto& [coarse, limit] : {std::pair{true, 66}, std::pair{false, 130}}) {
        const auto runs = gooPairBridge(a, 12, b, 12, coarse);
        ASSERT_EQ(runs.size(), 1u) << coarse;
        EXPECT_LE(runs[0].size(), limit) << coarse;
        EXPECT_GE(runs[0].size(), 4) << coarse;
        EXPECT_EQ(runs[0].front(), b.center());
    }
}

TEST(GooPairOutlineTest, DouglasPeuckerKeepsTheFarPoints) {
    const QPolygonF line{{0, 0}, {1, 0.01}, {2, 0}, {3, 2}, {4, 0}};
    // (3, 2) is farthest from the end-to-end line and splits it; (2, 0) then lies about 1.1 off
    // the left part and stays, while (1, 0.01) is only 0.01 off its last segment and goes.
    EXPECT_EQ(gooSimplify(line, 0.15), (QPolygonF{{0, 0}, {2, 0}, {3, 2}, {4, 0}}));
    EXPECT_EQ(gooSimplify(QPolygonF{{0, 0}, {5, 5}}, 0.15).size(), 2);
}
