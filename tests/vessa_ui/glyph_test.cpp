#include "vessa_ui/controls/glyph.h"
#include "vessa_ui/controls/glyph_icon.h"
#include "vessa_ui/foundation/frame_clock.h"
#include "vessa_ui/foundation/svg_path.h"
#include "vessa_ui/theme/icon_theme.h"

#include <QImage>
#include <QPainter>
#include <gtest/gtest.h>

#include <cmath>
#include <numbers>

using namespace vessa;
using namespace std::chrono_literals;

namespace {
GlyphPtr makeGlyph(std::vector<GlyphShapePtr> shapes, bool mirror = false) {
    auto g = std::make_shared<Glyph>();
    g->shapes = std::move(shapes);
    g->matchTextDirection = mirror;
    return g;
}

// The glyph painted at 240 px (10 px per grid unit) on transparency.
QImage render(const GlyphPtr& glyph, double fill, QColor color = Qt::black) {
    QImage image(240, 240, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QPainter p(&image);
    GlyphPainter(glyph, fill, color).paint(&p, QSizeF(240, 240));
    return image;
}

int alphaAt(const QImage& image, double gridX, double gridY) {
    return qAlpha(image.pixel(int(gridX * 10), int(gridY * 10)));
}

QPointF endOf(const QPainterPath& path) {
    return path.elementAt(path.elementCount() - 1);
}
} // namespace

TEST(SvgPathTest, ReadsTheGrammar) {
    // Implicit lines after a move, relative and absolute forms, no separators between signed numbers.
    const SvgPathResult box = parseSvgPathData("M2,2h20v20H2z m5-5l1 1 2-2");
    ASSERT_TRUE(box.ok);
    EXPECT_EQ(box.path.boundingRect(), QRectF(2, -4, 20, 26));
    EXPECT_EQ(box.path.elementAt(5).type, QPainterPath::MoveToElement);
    EXPECT_EQ(QPointF(box.path.elementAt(5)), QPointF(7, -3)); // relative to the closed subpath's start
    EXPECT_EQ(endOf(box.path), QPointF(10, -4));

    // Numbers like 1.5.5 and exponents; quadratic and smooth forms become cubics.
    const SvgPathResult curves = parseSvgPathData("M0 0Q10 0 10 10T20 20S30 30 1e1.5c1 1 2 2 3 3");
    ASSERT_TRUE(curves.ok);
    for (int i = 1; i < curves.path.elementCount(); ++i)
        EXPECT_NE(curves.path.elementAt(i).type, QPainterPath::LineToElement);
    EXPECT_EQ(endOf(curves.path), QPointF(13, 3.5));
    // The quadratic's cubic passes through the curve's midpoint (0.25 P0 + 0.5 Q + 0.25 P2).
    EXPECT_NEAR(curves.path.pointAtPercent(0).x(), 0, 1e-9);

    // A half-circle arc of radius 5 from (0, 5) to (10, 5) bulging upwards, with compact flags.
    const SvgPathResult arc = parseSvgPathData("M0 5a5 5 0 0110 0");
    ASSERT_TRUE(arc.ok);
    EXPECT_LT(std::abs(endOf(arc.path).x() - 10), 1e-9);
    const QRectF bounds = arc.path.boundingRect();
    EXPECT_NEAR(bounds.top(), 0, 0.01);
    EXPECT_NEAR(bounds.bottom(), 5, 1e-9);
    // A radius too small for the endpoints grows to fit: the same half circle.
    const SvgPathResult grown = parseSvgPathData("M0 5A1 1 0 0 1 10 5");
    EXPECT_NEAR(grown.path.boundingRect().top(), 0, 0.01);

    // A fault keeps what came before it.
    const SvgPathResult broken = parseSvgPathData("M1 1L5 5L7 x");
    EXPECT_FALSE(broken.ok);
    EXPECT_EQ(broken.errorAt, 11);
    EXPECT_EQ(endOf(broken.path), QPointF(5, 5));
    EXPECT_FALSE(parseSvgPathData("L1 1").ok);
}

TEST(GlyphShapeTest, PolylineCornersAndPrimitives) {
    // The corner radius is cut to half of each neighbouring segment.
    const GlyphPolyline bend(GlyphRole::line, {{0, 0, 0}, {10, 0, 8}, {10, 4, 0}}, false);
    const QPainterPath p = bend.path();
    ASSERT_EQ(p.elementCount(), 6); // move, line, quadratic as a cubic (3), line
    EXPECT_EQ(QPointF(p.elementAt(1)), QPointF(5, 0));
    EXPECT_EQ(QPointF(p.elementAt(4)), QPointF(10, 2));
    EXPECT_EQ(QPointF(p.elementAt(5)), QPointF(10, 4));

    const GlyphPolyline segment(GlyphRole::line, {{1, 1, 3}, {9, 9, 3}}, false);
    EXPECT_EQ(segment.path().elementCount(), 2);

    // A closed triangle with sharp corners fills exactly the triangle.
    const QPainterPath triangle =
        GlyphPolyline(GlyphRole::body, {{0, 0, 0}, {10, 0, 0}, {0, 10, 0}}, true).path();
    EXPECT_EQ(triangle.boundingRect(), QRectF(0, 0, 10, 10));
    EXPECT_TRUE(triangle.contains(QPointF(2, 2)));
    EXPECT_FALSE(triangle.contains(QPointF(6, 6)));
    // A rounded closed run never crosses its own corner.
    const QPainterPath square =
        GlyphPolyline(GlyphRole::body, {{0, 0, 2}, {10, 0, 2}, {10, 10, 2}, {0, 10, 2}}, true).path();
    EXPECT_TRUE(square.contains(QPointF(5, 0.3)));
    EXPECT_FALSE(square.contains(QPointF(0.2, 0.2)));
    EXPECT_TRUE(square.contains(QPointF(1, 1)));

    // A link stops 4.2 short of both centres.
    const QPainterPath link = GlyphLink(GlyphRole::line, {2, 12}, {22, 12}).path();
    EXPECT_EQ(QPointF(link.elementAt(0)), QPointF(6.2, 12));
    EXPECT_EQ(QPointF(link.elementAt(1)), QPointF(17.8, 12));

    // An arc from 3 o'clock sweeping a quarter turn clockwise on screen ends at 6 o'clock.
    const QPainterPath arc = GlyphArc(GlyphRole::detail, 12, 12, 4, 0, std::numbers::pi / 2).path();
    EXPECT_NEAR(arc.elementAt(0).x, 16, 1e-9);
    EXPECT_NEAR(endOf(arc).x(), 12, 1e-9);
    EXPECT_NEAR(endOf(arc).y(), 16, 1e-9);

    const GlyphPath parsed(GlyphRole::body, "M3 3h18v18H3z");
    EXPECT_FALSE(parsed.isParsed());
    EXPECT_EQ(parsed.path().boundingRect(), QRectF(3, 3, 18, 18));
    EXPECT_TRUE(parsed.isParsed());
}

TEST(GlyphPainterTest, FillMorphsBodiesDetailsAndLines) {
    const GlyphPtr panel =
        makeGlyph({std::make_shared<GlyphBox>(GlyphRole::body, 2, 2, 22, 22, 0),
                   std::make_shared<GlyphPolyline>(
                       GlyphRole::detail, std::vector<GlyphVertex>{{12, 4, 0}, {12, 20, 0}}, false)});
    const QImage outlined = render(panel, 0.0);
    EXPECT_EQ(alphaAt(outlined, 2, 12), 255);  // outline
    EXPECT_EQ(alphaAt(outlined, 6, 12), 0);    // hollow body
    EXPECT_EQ(alphaAt(outlined, 12, 12), 255); // detail drawn
    EXPECT_EQ(alphaAt(outlined, 13.2, 12), 0); // at width 1.8

    // Half-way: a band of 0.9 + 0.5 (10 - 0.9) = 5.45 grows in from the outline; details are gone.
    const QImage half = render(panel, 0.5);
    EXPECT_EQ(alphaAt(half, 7, 12), 255);
    EXPECT_EQ(alphaAt(half, 8, 12), 0);
    EXPECT_EQ(alphaAt(half, 12, 12), 0);
    EXPECT_EQ(alphaAt(half, 0.5, 12), 0); // the band stays inside the body

    const QImage filled = render(panel, 1.0);
    EXPECT_EQ(alphaAt(filled, 6, 12), 255);
    EXPECT_EQ(alphaAt(filled, 12, 12), 0); // cut out
    EXPECT_EQ(alphaAt(filled, 13.2, 12), 255);

    // Lines thicken from 1.8 through 2.0 to 2.2 (rows measured in 1/10 grid units).
    const GlyphPtr bar = makeGlyph({std::make_shared<GlyphPolyline>(
        GlyphRole::line, std::vector<GlyphVertex>{{2, 12, 0}, {22, 12, 0}}, false)});
    for (const auto& [fill, half_] : {std::pair{0.0, 9}, std::pair{0.5, 10}, std::pair{1.0, 11}}) {
        const QImage image = render(bar, fill);
        EXPECT_EQ(qAlpha(image.pixel(120, 120 + half_ - 1)), 255) << fill;
        EXPECT_EQ(qAlpha(image.pixel(120, 120 + half_ + 1)), 0) << fill;
    }
}

TEST(GlyphPainterTest, TranslucentColourCompositesOnce) {
    const GlyphPtr pair = makeGlyph({std::make_shared<GlyphCircle>(GlyphRole::body, 9, 12, 6, true),
                                     std::make_shared<GlyphCircle>(GlyphRole::body, 15, 12, 6, true)});
    // A layer only for a translucent colour or once details turn into cut-outs (past fill 0.5).
    EXPECT_FALSE(GlyphPainter(pair, 0.5, Qt::black).needsLayer());
    EXPECT_FALSE(GlyphPainter(pair, 0.0, Qt::black).needsLayer());
    EXPECT_TRUE(GlyphPainter(pair, 0.8, Qt::black).needsLayer());
    EXPECT_TRUE(GlyphPainter(pair, 0.0, QColor(0, 0, 0, 128)).needsLayer());
    const QImage image = render(pair, 1.0, QColor(0, 0, 0, 128));
    EXPECT_NEAR(alphaAt(image, 12, 12), 128, 1); // overlap
    EXPECT_NEAR(alphaAt(image, 6, 12), 128, 1);
    EXPECT_EQ(alphaAt(image, 12, 2), 0);
}

TEST(GlyphIconTest, SizeFromTheIconThemeAndMirroring) {
    QWidget root;
    auto* plain = new GlyphIcon(Glyphs::sidebar(0), &root);
    EXPECT_EQ(plain->sizeHint(), QSize(24, 24));
    new IconTheme(IconThemeData{.size = 18, .fill = 1, .opacity = 0.5}, &root);
    auto* themed = new GlyphIcon(Glyphs::sidebar(0), &root);
    EXPECT_EQ(themed->sizeHint(), QSize(18, 18));
    EXPECT_EQ(themed->effectiveFill(), 1.0);
    themed->setIconSize(30);
    themed->setFill(0.25);
    EXPECT_EQ(themed->sizeHint(), QSize(30, 30));
    EXPECT_EQ(themed->effectiveFill(), 0.25);
    themed->setColor(QColor(255, 0, 0));
    EXPECT_NEAR(themed->effectiveColor().alphaF(), 0.5, 1e-3);

    // The sidebar glyph follows the text direction; a glyph that does not, never mirrors.
    themed->setLayoutDirection(Qt::RightToLeft);
    themed->resize(30, 30);
    EXPECT_TRUE(themed->isMirrored());
    themed->setColor(QColor(Qt::black));
    themed->setFill(0.0);
    const QImage rtl = themed->grab().toImage();
    themed->setLayoutDirection(Qt::LeftToRight);
    const QImage ltr = themed->grab().toImage();
    EXPECT_NE(rtl, ltr);
    // Mirrored up to anti-aliasing rounding.
    const QImage flipped = ltr.mirrored(true, false);
    long long difference = 0, ink = 0;
    for (int y = 0; y < rtl.height(); ++y)
        for (int x = 0; x < rtl.width(); ++x) {
            difference += std::abs(qAlpha(rtl.pixel(x, y)) - qAlpha(flipped.pixel(x, y)));
            ink += qAlpha(flipped.pixel(x, y));
        }
    EXPECT_GT(ink, 0);
    EXPECT_LT(difference, ink / 50);
    const GlyphPtr fixed = makeGlyph(Glyphs::sidebar(0)->shapes, false);
    themed->setGlyph(fixed);
    themed->setLayoutDirection(Qt::RightToLeft);
    EXPECT_FALSE(themed->isMirrored());
}

TEST(GlyphIconTest, AnimatedGlyphFillsAndPopsOnce) {
    ManualFrameClock clock(10ms);
    AnimatedGlyph icon(Glyphs::sidebar(0.5), false);
    EXPECT_EQ(icon.effectiveFill(), 0.0);
    icon.setSelected(true);
    clock.pump();
    clock.advance(100ms);
    const double scale = icon.popScale();
    EXPECT_GT(scale, 1.0);
    EXPECT_NEAR(scale, 1 + 0.1 * std::sin(std::numbers::pi * 100 / 350.0), 1e-9);
    // Deselecting and selecting again while the pop runs does not restart it.
    icon.setSelected(false);
    icon.setSelected(true);
    clock.pump();
    EXPECT_NEAR(icon.popScale(), 1 + 0.1 * std::sin(std::numbers::pi * 110 / 350.0), 1e-9);
    clock.advance(1s);
    EXPECT_EQ(icon.popScale(), 1.0);
    EXPECT_EQ(icon.effectiveFill(), 1.0);
    EXPECT_FALSE(clock.hasTickers());
    icon.setSelected(false);
    clock.advance(1s);
    EXPECT_EQ(icon.effectiveFill(), 0.0);
    EXPECT_EQ(icon.popScale(), 1.0);
}

TEST(GlyphsTest, SidebarMovesItsDividerAsItOpens) {
    const GlyphPtr closed = Glyphs::sidebar(0), open = Glyphs::sidebar(1);
    EXPECT_TRUE(closed->matchTextDirection);
    ASSERT_EQ(closed->shapes.size(), 5u);
    EXPECT_EQ(closed->shapes[1]->path().elementAt(0).x, 8.5);
    EXPECT_EQ(open->shapes[1]->path().elementAt(0).x, 11.5);
    EXPECT_EQ(endOf(open->shapes[4]->path()), QPointF(9.0, 13.5));
    EXPECT_NE(closed, Glyphs::sidebar(0)); // built anew: identity differs
}
