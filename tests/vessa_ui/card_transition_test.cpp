#include "tests/support/navigator_testing.h"
#include "vessa_ui/overlays/card_transition.h"
#include "vessa_ui/overlays/swipe_back.h"
#include "vessa_ui/theme/media_query.h"

#include <gtest/gtest.h>

#include <stdexcept>

using namespace vessa;

TEST(CardTransitionTest, ThePushSpringSettlesIn449Milliseconds) {
    EXPECT_EQ(cardTransitionDuration().count(), 449);
    const SpringDescription& s = cardPushSpring();
    EXPECT_NEAR(s.stiffness, 438.65, 0.01);
    EXPECT_NEAR(s.damping, 41.89, 0.01);
    EXPECT_DOUBLE_EQ(cardSettleVelocity(0.25, 1.0), 6.75);
    EXPECT_DOUBLE_EQ(cardSettleVelocity(0.5, 0.0), -4.5);
}

TEST(CardTransitionTest, GeometryAtSeveralProgressValues) {
    const QSizeF box(400, 600);
    struct Case {
        const char* what;
        CardPose pose;
        double shift;
        double scale;
        double dim;
    };
    const Case cases[] = {
        {"arriving, a quarter in", {.animation = 0.25}, 300, 1, 0},
        {"arriving, right to left", {.animation = 0.25, .rightToLeft = true}, -300, 1, 0},
        {"at rest", {}, 0, 1, 0},
        {"covered halfway: parallax 0.3 and dim 0.1", {.secondary = 0.5}, -60, 1, 0.05},
        {"covered fully", {.secondary = 1}, -120, 1, 0.1},
        {"covered fully, right to left", {.secondary = 1, .rightToLeft = true}, 120, 1, 0.1},
        // 34.667 / 400 < 0.2: the receding page loses 34.667 px of width at full cover.
        {"receding fully", {.secondary = 1, .recedes = true}, 0, 1 - 34.667 / 400, 0.15},
        {"overdrag pulls left of rest", {.overdrag = 0.1}, -40, 1, 0},
        // The above route's overdrag adds to the cover, the dim stops at full.
        {"covering overdrag", {.secondary = 1, .coveringOverdrag = 0.2}, -144, 1, 0.1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const CardGeometry g = cardGeometry(box, c.pose);
        EXPECT_DOUBLE_EQ(g.shift, c.shift);
        EXPECT_NEAR(g.scale, c.scale, 1e-9);
        EXPECT_NEAR(g.dimOpacity, c.dim, 1e-9);
    }
    // Snapped to device pixels: 1/3 of a pixel at ratio 1 rounds away, at ratio 3 it stays.
    EXPECT_DOUBLE_EQ(cardGeometry(box, {.animation = 1 - 1.0 / 1200}).shift, 0.0);
    EXPECT_NEAR(cardGeometry(box, {.animation = 1 - 1.0 / 1200, .devicePixelRatio = 3}).shift, 1.0 / 3, 1e-9);
    // A narrow page shrinks by at most a fifth, towards its centre.
    EXPECT_DOUBLE_EQ(recededShrinkOf(QSizeF(100, 100)), 0.2);
    const QRectF r = recededRect(QRectF(0, 0, 100, 100), QSizeF(100, 100), 0.5);
    EXPECT_EQ(r, QRectF(5, 5, 90, 90));
    const QRectF back = unrecededRect(r, QSizeF(100, 100), 0.5);
    EXPECT_NEAR(back.left(), 0, 1e-9);
    EXPECT_NEAR(back.width(), 100, 1e-9);
}

TEST(CardTransitionTest, ShadowAndBackdropSitBesideTheCard) {
    const QRectF card(100, 0, 400, 600);
    const BorderRadius radius = BorderRadius::circular(20);
    EXPECT_EQ(cardShadowRect(card, radius, false), QRectF(64, 20, 36, 560));
    EXPECT_EQ(cardShadowRect(card, radius, true), QRectF(500, 20, 36, 560));
    EXPECT_TRUE(cardShadowRect(QRectF(0, 0, 10, 30), radius, false).isEmpty());
    EXPECT_NEAR(cardShadowColors()[0].alphaF(), 0.02, 1e-4);
    EXPECT_EQ(cardShadowColors()[5].alpha(), 0);

    // The left strip, the corner squares; the right strip is off the box.
    const std::vector<QRectF> rects = cardBackdropRects(QRectF(0, 0, 400, 600), card, radius);
    ASSERT_EQ(rects.size(), 3u);
    EXPECT_EQ(rects[0], QRectF(0, 0, 101, 600));
    EXPECT_EQ(rects[1], QRectF(100, 0, 21, 21));
    EXPECT_EQ(rects[2], QRectF(100, 579, 21, 21));
}

TEST(CardTransitionTest, SnapshotRulesAndHasCome) {
    using S = AnimationStatus;
    struct Case {
        CardSnapshotInput in;
        bool allowed;
    };
    const Case cases[] = {
        // A sliding page: covered by a push, or leaving, or following the finger.
        {{.animation = S::completed, .secondary = S::forward}, true},
        {{.animation = S::completed, .secondary = S::forward, .userGesture = true}, false},
        {{.animation = S::reverse}, true},
        {{.animation = S::forward}, false},
        {{.animation = S::forward, .userGesture = true}, true},
        // A receding page only while the cover moves.
        {{.recedes = true, .animation = S::completed, .secondary = S::reverse}, true},
        {{.recedes = true, .animation = S::forward, .secondary = S::forward}, false},
        {{.openContainer = true, .animation = S::reverse}, false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(cardSnapshotAllowed(c.in), c.allowed);

    ConstantAnimation forwardZero(0, S::forward), forwardSome(0.1, S::forward), reverseFull(1, S::reverse),
        reverseSome(0.9, S::reverse);
    EXPECT_FALSE(hasCome(ConstantAnimation::alwaysDismissed()));
    EXPECT_FALSE(hasCome(&forwardZero));
    EXPECT_TRUE(hasCome(&forwardSome));
    EXPECT_TRUE(hasCome(&reverseFull));
    EXPECT_FALSE(hasCome(&reverseSome));
    EXPECT_TRUE(hasCome(ConstantAnimation::alwaysComplete()));
}

TEST(CardTransitionTest, MeasureAtRestRestoresItsFlagOnAThrow) {
    bool inside = false;
    EXPECT_THROW(measureAtRest([&] {
                     inside = isMeasuringAtRest();
                     measureAtRest([] {}); // nested: the outer flag survives the inner one
                     EXPECT_TRUE(isMeasuringAtRest());
                     throw std::runtime_error("boom");
                 }),
                 std::runtime_error);
    EXPECT_TRUE(inside);
    EXPECT_FALSE(isMeasuringAtRest());
}

TEST(SwipeBackTest, ReleaseDecisionsAndTheRubberBand) {
    const double w = 400;
    // Slow releases: 40 % returns, 47 % pops.
    EXPECT_FALSE(dragBackReleasePops(0.40 * w, 0, w));
    EXPECT_TRUE(dragBackReleasePops(0.47 * w, 0, w));
    // A fling of 1.5 widths per second near the start pops, at 4.25 times the fling.
    EXPECT_TRUE(dragBackReleasePops(10, 1.5 * w, w));
    EXPECT_DOUBLE_EQ(dragBackReleaseSpeed(1.5 * w, w), 1.5 * 4.25);
    // Below one width per second there is no boost; halfway to 1.5 half of it.
    EXPECT_DOUBLE_EQ(dragBackReleaseSpeed(0.5 * w, w), 0.5);
    EXPECT_DOUBLE_EQ(dragBackReleaseSpeed(1.25 * w, w), 1.25 * (1 + 3.25 * 0.5));
    EXPECT_DOUBLE_EQ(dragBackReleaseSpeed(100, 0), 0.0);

    // Towards the trailing edge the page follows up to the width.
    EXPECT_EQ(dragBackTarget({120, 30}, w), QPointF(120, 0));
    EXPECT_EQ(dragBackTarget({900, 0}, w), QPointF(w, 0));
    // The other way it resists ever more and never passes half the width.
    const double a = dragBackTarget({-100, 0}, w).x();
    const double b = dragBackTarget({-200, 0}, w).x();
    EXPECT_NEAR(a, -200 * (1 - 1 / (1 + 0.55 * 0.5)), 1e-9);
    EXPECT_LT(b, a);
    EXPECT_LT(a - b, -a);
    EXPECT_GT(dragBackTarget({-1e9, 0}, w).x(), -w / 2);

    // Following: the value stays inside (0, 1); pulled left of rest, the rest is overdrag.
    EXPECT_DOUBLE_EQ(dragBackFollowOf(0, w).value, 0.999999);
    EXPECT_NEAR(dragBackFollowOf(-40, w).overdrag, 0.1 + 0.000001, 1e-12);
    EXPECT_DOUBLE_EQ(dragBackFollowOf(w, w).value, 0.000001);
    EXPECT_DOUBLE_EQ(dragBackFollowOf(0, 0).value, 0.999999);
}

TEST(CardTransitionTest, AMovingCardIsCutToTheDisplayCornersAndPaintsWholeAtRest) {
    const QRectF card(100, 0, 400, 600);
    const BorderRadius corners = BorderRadius::circular(24);
    EXPECT_TRUE(cardClipPath(card, BorderRadius{}, false, false).isEmpty());
    EXPECT_TRUE(cardClipPath(card, corners, /*recedes=*/true, /*animationCompleted=*/true).isEmpty());
    const QPainterPath cut = cardClipPath(card, corners, false, true);
    EXPECT_EQ(cut.boundingRect(), card);
    EXPECT_FALSE(cut.contains(QPointF(101, 1))); // the corner is cut away
    EXPECT_TRUE(cut.contains(QPointF(130, 30)));
    EXPECT_FALSE(cardClipPath(card, corners, true, false).isEmpty());

    // A display with rounded corners: the live page sliding in is masked to them, and whole at rest.
    test::NavigatorHarness h;
    MediaQueryData data;
    data.displayCornerRadii = corners;
    new MediaQuery(data, &h.window);
    QWidget* page = nullptr;
    CardPageRoute* route = h.pushCard(test::NavigatorHarness::page("rounded", &page));
    h.clock.pump();
    h.clock.pump();
    h.clock.pump();
    auto* view = route->view()->findChild<CardTransitionView*>();
    ASSERT_NE(view, nullptr);
    ASSERT_TRUE(view->isMoving());
    ASSERT_FALSE(view->isSnapshotting());
    QWidget* live = view->child();
    EXPECT_FALSE(live->mask().isEmpty());
    EXPECT_FALSE(live->mask().contains(QPoint(0, 0)));
    EXPECT_TRUE(live->mask().contains(QPoint(200, 300)));
    h.settle();
    EXPECT_TRUE(live->mask().isEmpty());
}

namespace {
// A page that enters some other way and only moves as a card when a card page covers it.
class CoveredOnlyRoute : public CardRouteMixin<PageRoute> {
protected:
    QWidget* buildPage(QWidget* parent) override {
        return new test::KitBox({test::NavigatorHarness::kWidth, test::NavigatorHarness::kHeight}, parent);
    }
    QWidget* buildTransitions(QWidget* view, QWidget* page) override {
        return buildCoveredTransition(view, page);
    }
};
} // namespace

TEST(CardTransitionTest, ACoveredTransitionMovesOnlyAsTheCoveredPage) {
    test::NavigatorHarness h;
    auto owned = std::make_unique<CoveredOnlyRoute>();
    CoveredOnlyRoute* covered = owned.get();
    h.navigator->push(std::move(owned));
    h.clock.pump();
    h.clock.pump();
    auto* view = covered->view()->findChild<CardTransitionView*>();
    ASSERT_NE(view, nullptr);
    // Its own entrance is not a card motion: the page stands still.
    EXPECT_FALSE(view->isMoving());
    EXPECT_EQ(view->child()->geometry().topLeft(), QPoint(0, 0));
    h.settle();
    h.pushCard(test::NavigatorHarness::page("above"));
    for (int i = 0; i < 8; ++i)
        h.clock.pump();
    ASSERT_TRUE(view->isMoving());
    EXPECT_LT(view->geometry().shift, 0.0); // slides aside under the new card
    EXPECT_GT(view->geometry().dimOpacity, 0.0);
    h.settle();
    h.navigator->pop();
    h.settle();
    EXPECT_FALSE(view->isMoving());
    EXPECT_FALSE(h.clock.hasTickers());
}
