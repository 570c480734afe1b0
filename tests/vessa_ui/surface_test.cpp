/*
 * Checks how surfaces look: the colour of a surface level, the outline and painting of shapes and
 * borders, and the layers and child widgets a Surface keeps. Levels, scales and theme colours are
 * looked up through the widget tree, so those tests build a small tree and change the scope, theme
 * or media data on it. Shapes are probed with points just inside and outside the outline, painting
 * by reading pixels back from an image. Apart from the focus ring test, no window is shown.
 */
#include "vessa_ui/controls/surface.h"
#include "vessa_ui/theme/app_shape.h"
#include "vessa_ui/theme/media_query.h"
#include "vessa_ui/theme/metrics.h"

#include <QApplication>
#include <QImage>
#include <QPainter>
#include <QWidget>
#include <gtest/gtest.h>

using namespace vessa;

TEST(SurfaceLevelTest, ColoursAndRaisedLevels) {
    const ColorScheme light = defaultColorScheme(Brightness::light);
    const ColorScheme dark = defaultColorScheme(Brightness::dark);
    // The page has a different role in the two schemes, surfaceContainer in light and surface in
    // dark, so code should ask for the level and not for a role.
    EXPECT_EQ(colorOf(SurfaceLevel::page, light), light.surfaceContainer);
    EXPECT_EQ(colorOf(SurfaceLevel::page, dark), dark.surface);
    EXPECT_EQ(colorOf(SurfaceLevel::card, light), light.surfaceBright);
    EXPECT_EQ(colorOf(SurfaceLevel::block, dark), dark.surfaceContainerHigh);
    EXPECT_EQ(colorOf(SurfaceLevel::inset, light), light.surfaceContainerHighest);
    EXPECT_EQ(chromeSurface(dark), dark.surfaceContainerLow);
    EXPECT_EQ(chromeSurface(light), light.surfaceContainerHighest);

    QWidget root;
    auto* child = new QWidget(&root);
    // Without a scope the level counts as page. Raising goes from page to card, block and inset,
    // and stays at inset.
    EXPECT_EQ(SurfaceScope::of(child), SurfaceLevel::page);
    EXPECT_EQ(raisedSurfaceLevel(child), SurfaceLevel::card);
    // The scope is added to the parent after the child was made, and the child still sees it: the
    // level is looked up at the call, not kept from creation.
    auto* scope = new SurfaceScope(SurfaceLevel::card, &root);
    EXPECT_EQ(raisedSurfaceLevel(child), SurfaceLevel::block);
    scope->setLevel(SurfaceLevel::inset);
    EXPECT_EQ(raisedSurfaceLevel(child), SurfaceLevel::inset);
}

TEST(SurfaceLevelTest, ElevatedSchemes) {
    const ColorScheme light = defaultColorScheme(Brightness::light);
    // A light scheme comes back unchanged, while a dark one has its surface roles moved one step
    // up.
    EXPECT_EQ(elevated(light), light);
    const ColorScheme dark = defaultColorScheme(Brightness::dark);
    const ColorScheme up = elevated(dark);
    EXPECT_EQ(up.surface, dark.surfaceContainer);
    EXPECT_EQ(up.surfaceContainer, dark.surfaceContainerHigh);
    EXPECT_EQ(up.surfaceContainerHigh, dark.surfaceContainerHighest);
    // No role lies above surfaceContainerHighest, so its new colour repeats the last step: the old
    // tone plus e, the gap between High and Highest. The 0.6 allows for rounding in the colour.
    const double e = tone(dark.surfaceContainerHighest) - tone(dark.surfaceContainerHigh);
    EXPECT_NEAR(tone(up.surfaceContainerHighest), tone(dark.surfaceContainerHighest) + e, 0.6);
    EXPECT_EQ(up.primary, dark.primary);

    const ThemeDataPtr plain = ThemeData::create();
    // A theme without an elevated scheme comes back as it is. One that has it takes over that
    // scheme, and its scaffold background follows.
    EXPECT_EQ(elevated(plain), plain);
    const ThemeDataPtr withElevated = ThemeData::create({.colorScheme = dark, .elevatedColorScheme = up});
    const ThemeDataPtr lifted = elevated(withElevated);
    EXPECT_EQ(lifted->colorScheme(), up);
    EXPECT_EQ(lifted->scaffoldBackgroundColor(), up.surface);
}

TEST(SurfaceLevelTest, FocusRingSide) {
    const ColorScheme s = defaultColorScheme(Brightness::light);
    EXPECT_EQ(focusRingSide(s).strokeAlign, -1.0);
    EXPECT_EQ(focusRingSide(s, true).strokeAlign, 2.0);
    EXPECT_EQ(focusRingSide(s).width, 2.0);
    EXPECT_EQ(focusRingSide(s).color, s.primary);
}

TEST(ShapeTest, SuperellipseStaysInsideAndFillsTheMiddle) {
    const QRectF rect(0, 0, 200, 100);
    const QPainterPath path = roundedSuperellipsePath(rect, BorderRadius::circular(24));
    EXPECT_TRUE(path.contains(QPointF(100, 50)));
    EXPECT_TRUE(path.contains(QPointF(100, 0.5)));
    EXPECT_TRUE(path.contains(QPointF(0.5, 50)));
    // One pixel in from a corner is cut off by the radius of 24, while half a pixel in from the
    // middle of an edge is inside.
    EXPECT_FALSE(path.contains(QPointF(1, 1)));
    EXPECT_FALSE(path.contains(QPointF(199, 99)));
    EXPECT_LE(path.boundingRect().right(), 200.001);
    // The corner meets the edges at 1.6 times the radius and keeps the circle's diagonal.
    EXPECT_TRUE(path.contains(QPointF(40, 0.05)));
    // A circle of radius 24 crosses the diagonal at 24 × (1 - 1/√2) = 7.03, so 7.5 is inside and
    // 6.5 outside. Along the edge the curve ends at 1.6 × 24 = 38.4, just before the point at 40.
    EXPECT_TRUE(path.contains(QPointF(7.5, 7.5)));
    EXPECT_FALSE(path.contains(QPointF(6.5, 6.5)));

    // Radius 1000 becomes a pill: the ends are half circles.
    const QPainterPath pill = roundedSuperellipsePath(rect, BorderRadius::circular(1000));
    EXPECT_TRUE(pill.contains(QPointF(50, 2)));
    // The radius is cut to 50, half the height. Seen from the end's centre at (50, 50), this point
    // is 63.6 away and outside, while (2, 50) is 48 away and inside.
    EXPECT_FALSE(pill.contains(QPointF(5, 5)));
    EXPECT_TRUE(pill.contains(QPointF(2, 50)));

    // Square bottom corners.
    const QPainterPath top = roundedSuperellipsePath(rect, AppRadius::vertical(12, 0));
    EXPECT_TRUE(top.contains(QPointF(0.5, 99.5)));
    EXPECT_TRUE(top.contains(QPointF(199.5, 99.5)));
    EXPECT_FALSE(top.contains(QPointF(0.5, 0.5)));
    EXPECT_TRUE(roundedSuperellipsePath(QRectF(), BorderRadius::circular(4)).isEmpty());
}

TEST(ShapeTest, InputBorder) {
    const AppInputBorder border;
    EXPECT_EQ(border.borderSide().width, 1.0);
    EXPECT_EQ(border.borderRadius(), BorderRadius::circular(16));
    EXPECT_EQ(border.dimensions(), QMarginsF(1, 1, 1, 1));
    const AppInputBorder thick = border.copyWith(BorderSide{QColor(Qt::red), 3.0});
    EXPECT_EQ(thick.borderRadius(), border.borderRadius());
    // Scaling acts on width and radius alike: 3 becomes 1.5 and 16 becomes 8.
    EXPECT_EQ(thick.scale(0.5).borderSide().width, 1.5);
    EXPECT_EQ(thick.scale(0.5).borderRadius(), BorderRadius::circular(8));
    const AppInputBorder half = AppInputBorder::lerp(&border, &thick, 0.5);
    EXPECT_EQ(half.borderSide().width, 2.0);
    // With no border to start from, lerp grows the other one from nothing, so at 0.5 it equals
    // that border scaled by half. Between two borders the width is the mean, (1 + 3) / 2 = 2.
    EXPECT_EQ(AppInputBorder::lerp(nullptr, &thick, 0.5), thick.scale(0.5));

    QImage image(40, 40, QImage::Format_ARGB32_Premultiplied);
    // A new QImage holds undefined pixels; without this fill the alpha check at the corner would
    // mean nothing.
    image.fill(Qt::transparent);
    QPainter p(&image);
    thick.paintInterior(&p, QRectF(0, 0, 40, 40), QColor(Qt::blue));
    thick.paint(&p, QRectF(0, 0, 40, 40));
    p.end();
    EXPECT_EQ(image.pixelColor(20, 20), QColor(Qt::blue));
    // The side is 3 wide and lies inside the rectangle, so it covers row 1. The corner pixel is
    // outside the radius of 16 and stays transparent.
    EXPECT_EQ(image.pixelColor(20, 1), QColor(Qt::red));
    EXPECT_EQ(image.pixelColor(0, 0).alpha(), 0);
}

TEST(SurfaceWidgetTest, LayersOnlyWhenAsked) {
    Surface plain;
    EXPECT_FALSE(plain.clipsContent());
    EXPECT_FALSE(plain.hasPhysicalLayer());
    EXPECT_EQ(plain.font().pixelSize(), 15);

    Surface outlined;
    outlined.resize(60, 40);
    outlined.setShape(AppShape::all(12).withSide(BorderSide{QColor(Qt::red), 2.0}));
    EXPECT_FALSE(outlined.clipsContent());
    auto* child = new QWidget(&outlined);
    // A child QWidget does not fill its background by itself. With autofill it covers the whole
    // surface in blue, so red on the top row can only come from a side painted after it.
    child->setAutoFillBackground(true);
    QPalette pal;
    pal.setColor(QPalette::Window, Qt::blue);
    child->setPalette(pal);
    child->setGeometry(0, 0, 60, 40);
    // The side is painted over the content.
    const QImage shot = outlined.grab().toImage();
    EXPECT_EQ(shot.pixelColor(30, 0), QColor(Qt::red));
    EXPECT_EQ(shot.pixelColor(30, 20), QColor(Qt::blue));

    Surface card;
    card.resize(60, 40);
    card.setColor(QColor(Qt::white));
    card.setShape(AppShape::all(12));
    card.setClipBehavior(Clip::antiAlias);
    card.setElevation(4);
    EXPECT_TRUE(card.clipsContent());
    EXPECT_TRUE(card.hasPhysicalLayer());
    // The clip shows in the widget's mask: the corner pixel is cut off by the radius of 12 and the
    // middle is kept.
    EXPECT_FALSE(card.mask().contains(QPoint(0, 0)));
    EXPECT_TRUE(card.mask().contains(QPoint(30, 20)));
}

TEST(SurfaceWidgetTest, OnlyASideToPaintKeepsAWidgetOverTheContent) {
    // A widget over the content takes a paint event (and a painter) whenever the content repaints
    // beneath it, an animation's every frame: a surface without a side keeps none.
    auto overlays = [](const Surface& surface) {
        int shown = 0;
        // The surface is not shown here, so isVisible would be false for its children; isVisibleTo
        // tells whether they would appear with it. A child that is kept but hidden does not count,
        // as it gets no paint events.
        for (QWidget* child : surface.findChildren<QWidget*>(Qt::FindDirectChildrenOnly))
            shown += child->isVisibleTo(&surface) ? 1 : 0;
        return shown;
    };
    Surface surface;
    surface.resize(60, 40);
    EXPECT_EQ(overlays(surface), 0);
    surface.setShape(AppShape::all(12));
    EXPECT_EQ(overlays(surface), 0);
    surface.setShape(AppShape::all(12).withSide(BorderSide{QColor(Qt::red), 2.0}));
    EXPECT_EQ(overlays(surface), 1);
    EXPECT_EQ(surface.grab().toImage().pixelColor(30, 0), QColor(Qt::red));
    // Taking the side away has to remove or hide the overlay again, not leave it there with
    // nothing to paint.
    surface.setShape(AppShape::all(12).withSide(BorderSide::none()));
    EXPECT_EQ(overlays(surface), 0);
}

TEST(SurfaceWidgetTest, FollowsTheThemeText) {
    QWidget root;
    auto* theme = new Theme(ThemeData::create(), &root);
    auto* surface = new Surface(&root);
    EXPECT_EQ(surface->palette().color(QPalette::WindowText), theme->data()->colorScheme().onSurface);
    // New data on the existing theme has to reach a surface that is already built. The expected
    // colour is read again from the new scheme.
    theme->setData(ThemeData::create({.brightness = Brightness::dark}));
    EXPECT_EQ(surface->palette().color(QPalette::WindowText), theme->data()->colorScheme().onSurface);
}

TEST(FocusRingTest, ShowsWhileFocusIsInside) {
    QWidget window;
    auto* ring = new FocusRing(AppShape::all(8), &window);
    auto* field = new QWidget;
    field->setFocusPolicy(Qt::StrongFocus);
    // field enters the window through the ring, while other sits beside the ring, so focus on it
    // counts as outside.
    ring->setChild(field);
    auto* other = new QWidget(&window);
    other->setFocusPolicy(Qt::StrongFocus);
    window.show();
    // Qt gives keyboard focus to widgets of the active window, so the window is activated before
    // setFocus is called.
    QApplication::setActiveWindow(&window);
    field->setFocus();
    EXPECT_TRUE(ring->focused());
    other->setFocus();
    EXPECT_FALSE(ring->focused());
}

TEST(MetricsTest, AdaptiveScaleFollowsTextScale) {
    QWidget root;
    EXPECT_DOUBLE_EQ(adaptiveScaleOf(&root), 1.0);
    auto* media = new MediaQuery({.textScaleFactor = 2.0}, &root);
    // The scale moves half as far as the text: 2.0 gives 1 + 1.0 / 2 = 1.5, and 0.8 gives 1 - 0.2
    // / 2 = 0.9. mAp follows it down to 0.9 but stays at 1 when the text grows.
    EXPECT_DOUBLE_EQ(adaptiveScaleOf(&root), 1.5);
    EXPECT_DOUBLE_EQ(mAp(&root), 1.0);
    media->setData({.textScaleFactor = 0.8});
    EXPECT_DOUBLE_EQ(adaptiveScaleOf(&root), 0.9);
    EXPECT_DOUBLE_EQ(mAp(&root), 0.9);
    const QMarginsF padding = listHeaderPaddingOf(&root);
    // Base values of 24, 16 and 8 shrink to 21.6, 14.4 and 7.2.
    EXPECT_DOUBLE_EQ(padding.top(), 24 * 0.9);
    EXPECT_DOUBLE_EQ(padding.left(), 16 * 0.9);
    EXPECT_DOUBLE_EQ(padding.bottom(), 8 * 0.9);
}
