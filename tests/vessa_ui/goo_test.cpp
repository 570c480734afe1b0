/*
 * Follows a row of pressable pills from their rectangles and press amounts to the body painted
 * behind them. The pieces are sorted into rows, each neighbouring pair gets a blend distance that
 * grows with the press, and the outline melts pairs whose gap is small enough. The surface tests
 * run the same path through real widgets, where press transforms report their moves and a grabbed
 * frame brings the flat fill or glass layer up to date. That is why the layer is inspected only
 * after a frame.
 */
#include "vessa_ui/effects/elastic_press.h"
#include "vessa_ui/effects/goo.h"
#include "vessa_ui/effects/liquid_glass_layer.h"

#include <QApplication>
#include <QMouseEvent>
#include <QPainter>
#include <QWidget>
#include <gtest/gtest.h>

#include <cmath>

using namespace vessa;

namespace {

std::vector<QRectF> gooRectsOf(const std::vector<GooPiece>& pieces) {
    std::vector<QRectF> out;
    for (const GooPiece& p : pieces)
        out.push_back(p.rect);
    return out;
}

// A row of pills, each a pane inside its own press transform, on a white page.
struct GooRow {
    // The window owns the widgets below through Qt parenting, so the pointers in this struct own
    // nothing and one dangles once its widget is deleted.
    QWidget window;
    GooSurface* surface;
    std::vector<PressTransform*> presses;
    std::vector<GooPane*> panes;

    explicit GooRow(const std::vector<QRect>& rects) {
        window.resize(400, 120);
        window.setAutoFillBackground(true);
        QPalette palette;
        palette.setColor(QPalette::Window, Qt::white);
        window.setPalette(palette);
        surface = new GooSurface(&window);
        // The surface starts at the window's origin, so pill rectangles, surface coordinates and
        // pixels of the grabbed image share the same numbers.
        surface->setGeometry(0, 0, 400, 120);
        surface->setFill(QColor(20, 90, 200));
        auto* content = new QWidget;
        surface->setChild(content);
        for (const QRect& r : rects) {
            auto* press = new PressTransform(content);
            press->setGeometry(r);
            auto* pane = new GooPane(new QWidget);
            // The pane takes its size from the press transform, which lets a test move or shrink a
            // pill through the transform alone.
            press->setChild(pane);
            presses.push_back(press);
            panes.push_back(pane);
        }
        window.show();
    }
    QImage frame() { return window.grab().toImage(); }
};

} // namespace

// The merged outline of two pills: whether the gap between them is filled, by spacing, press and
// centre height.
TEST(GooOutlineTest, PillsMeltByGapPressAndRow) {
    struct Case {
        const char* name;
        double gap, pressA, pressB, dy;
        bool melted;
    };
    const Case cases[] = {
        {"4 px apart melt at rest", 4, 0, 0, 0, true},
        {"10 px apart stay two at rest", 10, 0, 0, 0, false},
        {"10 px apart stay two at press 0.24", 10, 0.24, 0, 0, false},
        {"10 px apart melt once the larger press passes 0.25", 10, 0.1, 0.26, 0, true},
        {"centres 20 apart never melt", 4, 1, 1, 20, false},
    };
    for (const Case& c : cases) {
        const QRectF a(0, 40, 100, 36), b(100 + c.gap, 40 + c.dy, 100, 36);
        // The right pill is passed first on purpose: the sorted result must still start with the
        // left one.
        const auto ordered = gooRows({{b, c.pressB}, {a, c.pressA}});
        const auto rects = gooRectsOf(ordered);
        const auto blends = gooBlends(ordered);
        const QPainterPath outline = gooOutline(rects, blends);
        ASSERT_EQ(blends.size(), 1u) << c.name;
        // The blend runs from 8 at rest to 16 at full press, using the larger press of the pair,
        // and is 0 across rows. A gap of 10 needs a press above 0.25: 0.24 gives 9.92 and stays
        // open, 0.26 gives 10.08 and melts.
        const double expected = c.dy >= 18 ? 0 : 8 + 8 * std::max(c.pressA, c.pressB);
        EXPECT_DOUBLE_EQ(blends[0], expected) << c.name;
        // The middle of the gap, on the first pill's axis.
        const QPointF probe(100 + c.gap / 2, 58);
        EXPECT_EQ(outline.contains(probe), c.melted) << c.name;
        EXPECT_TRUE(outline.contains(a.center())) << c.name;
        EXPECT_TRUE(outline.contains(b.center())) << c.name;
    }
}

TEST(GooOutlineTest, RowsSortTopToBottomThenLeftToRight) {
    const QRectF topRight(120, 0, 100, 36), topLeft(0, 4, 100, 36), below(0, 60, 100, 36),
        empty(50, 50, 0, 10);
    // The zero-width piece is dropped. The top pills have centres at 18 and 22, close enough for
    // one row, so the left one comes first although it sits lower; the third, centred at 78,
    // starts a new row. The blends are 8 + 8 * 0.5 = 12 within the row and 0 between the rows.
    const auto ordered = gooRows({{below, 0}, {topRight, 0.5}, {empty, 0}, {topLeft, 0}});
    EXPECT_EQ(gooRectsOf(ordered), (std::vector<QRectF>{topLeft, topRight, below}));
    EXPECT_EQ(gooBlends(ordered), (std::vector<double>{12, 0}));
}

TEST(GooOutlineTest, DistanceFunctions) {
    const QRectF r(0, 0, 100, 36);
    // Distances are negative inside: the centre is 18 from the nearest edge.
    EXPECT_DOUBLE_EQ(goo::pillDistance(r, QPointF(50, 18)), -18);
    EXPECT_DOUBLE_EQ(goo::pillDistance(r, QPointF(110, 18)), 10);
    // Outside a corner: the distance to the corner's circle.
    EXPECT_NEAR(goo::roundedDistance(r, 10, QPointF(-3, -3)), std::hypot(13, 13) - 10, 1e-12);
    // The radius is capped at half the short side.
    EXPECT_DOUBLE_EQ(goo::roundedDistance(r, 500, QPointF(50, -5)), 5);
    // Values further apart than k = 8 give the plain minimum. Equal values dip the most, by k / 4,
    // so 2 becomes 0.
    EXPECT_DOUBLE_EQ(goo::smoothMin(1, 30, 8), 1);
    EXPECT_DOUBLE_EQ(goo::smoothMin(2, 2, 8), 0);
}

TEST(ElasticPressSeamTest, PaintBoundsFollowEveryTransformAbove) {
    QWidget root;
    auto* outer = new PressTransform(&root);
    outer->setGeometry(10, 10, 200, 100);
    auto* middle = new QWidget(outer);
    middle->setGeometry(20, 20, 150, 60);
    auto* inner = new PressTransform(middle);
    inner->setGeometry(5, 5, 100, 40);
    auto* box = new QWidget(inner);
    box->setGeometry(10, 10, 50, 20);
    EXPECT_EQ(ElasticPress::paintBoundsOf(box), QRectF(0, 0, 50, 20));
    // Grow by 2 about the inner transform's centre (50, 20): the box (10..60, 10..30) -> (-30..70, 0..40).
    inner->setPaintTransform(QTransform::fromTranslate(-50, -20) * QTransform::fromScale(2, 2) *
                             QTransform::fromTranslate(50, 20));
    // The result is in the box's own coordinates: subtracting its origin (10, 10) turns -30..70 by
    // 0..40 into a rectangle starting at (-40, -10).
    EXPECT_EQ(ElasticPress::paintBoundsOf(box), QRectF(-40, -10, 100, 40));
    // And shift everything 3 px right from the outer one.
    outer->setPaintTransform(QTransform::fromTranslate(3, 0));
    EXPECT_EQ(ElasticPress::paintBoundsOf(box), QRectF(-37, -10, 100, 40));
}

TEST(ElasticPressSeamTest, FollowPressesHearsEveryMoveUntilStopped) {
    QWidget root;
    auto* outer = new PressTransform(&root);
    auto* inner = new PressTransform(outer);
    auto* box = new QWidget(inner);
    int moves = 0;
    auto stop = ElasticPress::followPresses(box, [&] { ++moves; });
    inner->setPress(0.5);
    inner->setPress(0.5); // equal: no move
    outer->setPaintTransform(QTransform::fromScale(1.1, 1.1));
    EXPECT_EQ(moves, 2);
    // This also deletes the box, a child of inner. Stopping must cope with a transform that is
    // already gone, and a second stop must do nothing.
    delete inner;
    stop();
    stop();
    outer->setPress(1);
    EXPECT_EQ(moves, 2);
    EXPECT_EQ(outer->moveListenerCount(), 0u);
}

TEST(GooSurfaceTest, PanesJoinTheirSurfaceAndPaintOneFlatBody) {
    GooRow row({QRect(20, 40, 100, 36), QRect(124, 40, 100, 36)});
    EXPECT_EQ(row.surface->panes().size(), 2u);
    EXPECT_TRUE(GooSurface::of(row.panes[0]));
    const QImage image = row.frame();
    const QColor fill(20, 90, 200);
    EXPECT_EQ(image.pixelColor(70, 58), fill);
    EXPECT_EQ(image.pixelColor(174, 58), fill);
    EXPECT_EQ(image.pixelColor(300, 58), QColor(Qt::white));
    EXPECT_FALSE(row.surface->pane().hasLayer());
    // A pane that goes leaves the body and stops following its press.
    delete row.panes[1];
    EXPECT_EQ(row.surface->panes().size(), 1u);
    EXPECT_EQ(row.presses[1]->moveListenerCount(), 0u);
    EXPECT_EQ(row.frame().pixelColor(174, 58), QColor(Qt::white));
}

TEST(GooSurfaceTest, ZeroSizePanesPaintOnlyTheChildAndClearThePane) {
    GooRow row({QRect(20, 40, 100, 36)});
    row.surface->setGlass(LiquidGlassStyle());
    row.frame();
    EXPECT_TRUE(row.surface->pane().hasLayer());
    // The pane shrinks to zero width with its transform, leaving no piece to build an outline
    // from, so the old glass layer has to go too.
    row.presses[0]->resize(0, 36);
    const QImage image = row.frame();
    EXPECT_FALSE(row.surface->pane().hasLayer());
    EXPECT_EQ(image.pixelColor(70, 58), QColor(Qt::white));
}

TEST(GooSurfaceTest, GlassTurnsTheFlatFillIntoOneGlassPane) {
    GooRow row({QRect(20, 40, 100, 36), QRect(124, 40, 100, 36)});
    EXPECT_EQ(row.frame().pixelColor(70, 58), QColor(20, 90, 200));
    LiquidGlassStyle glass;
    glass.tint = QColor(255, 0, 0, 120);
    row.surface->setGlass(glass);
    const QImage image = row.frame();
    ASSERT_TRUE(row.surface->pane().hasLayer());
    const LiquidGlassLayer& layer = *row.surface->pane().layer();
    ASSERT_TRUE(layer.gooPath.has_value());
    // One layer spans both pills and the 4 px gap, from x = 20 to 224.
    EXPECT_EQ(layer.bounds, QRectF(20, 40, 204, 36));
    EXPECT_NE(image.pixelColor(70, 58), QColor(20, 90, 200));
    // The page behind is white, so only the red tint can push red above blue.
    EXPECT_GT(image.pixelColor(70, 58).red(), image.pixelColor(70, 58).blue());
}

TEST(GooSurfaceTest, GlowMovesToTheMostPressedPillAtThePressPoint) {
    GooRow row({QRect(20, 40, 100, 36), QRect(124, 40, 100, 36), QRect(228, 40, 100, 36)});
    row.surface->setGlass(LiquidGlassStyle());
    row.presses[1]->setPress(0.5);
    QWidget* target = row.panes[1]->child();
    QMouseEvent down(QEvent::MouseButtonPress, QPointF(30, 10), target->mapToGlobal(QPointF(30, 10)),
                     Qt::LeftButton, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(target, &down);
    // The event is at (30, 10) in a child whose pill starts at (124, 40), which gives (154, 50) on
    // the surface.
    ASSERT_EQ(row.surface->pressPoint(), QPointF(154, 50));
    row.frame();
    const LiquidGlassGlow& glow = row.surface->pane().layer()->glow;
    // The glow is relative to the layer's top left corner, (20, 40), not to the surface.
    EXPECT_EQ(glow.center, QPointF(154 - 20, 50 - 40));
    // The radius is the pill height over the square root of 2, about 25.5, and the strength scales
    // with the press: 0.5 * 0.16 = 0.08.
    EXPECT_DOUBLE_EQ(glow.radius, 36 / std::sqrt(2.0));
    EXPECT_DOUBLE_EQ(glow.strength, 0.5 * 0.16);
    // A press point outside the most pressed pill centres the glow on it.
    row.presses[1]->setPress(0);
    row.presses[2]->setPress(0.25);
    // The remembered point (154, 50) lies left of the third pill, which spans 228 to 328, so its
    // centre (278, 58) is used.
    row.frame();
    EXPECT_EQ(row.surface->pane().layer()->glow.center, QPointF(278 - 20, 58 - 40));
}

TEST(GooSurfaceTest, OutlineIsRebuiltOnlyWhenRectsOrBlendsChange) {
    GooRow row({QRect(20, 40, 100, 36), QRect(124, 40, 100, 36)});
    row.frame();
    row.frame();
    EXPECT_EQ(row.surface->outlineBuildCount(), 1);
    // Colour and shadow are paint only, so they must reuse the outline already built.
    row.surface->setFill(Qt::red);
    row.surface->setShadows({BoxShadow{QColor(0, 0, 0, 80), QPointF(0, 2), 6}});
    row.frame();
    EXPECT_EQ(row.surface->outlineBuildCount(), 1);
    row.presses[0]->setPress(0.5); // the blend changes
    row.frame();
    EXPECT_EQ(row.surface->outlineBuildCount(), 2);
    // The press on the first pill still holds the blend at 12, so here the changed rectangle alone
    // forces the rebuild.
    row.presses[1]->move(130, 40);
    row.frame();
    EXPECT_EQ(row.surface->outlineBuildCount(), 3);
}
