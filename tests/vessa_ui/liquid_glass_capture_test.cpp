/*
 * Drives glass panes through capture and paint in small offscreen scenes and checks both the
 * published capture and the pixels on screen. In the hosted scenes a pane first has to paint so
 * that it has a layer, then the host's capture publishes an atlas slot for it, and the next paint
 * draws from that slot. The tests read the slot through the pane's layer, where colours are still
 * untinted, and use cache keys and blur or render counts to prove that unchanged work is skipped.
 * Widgets overlap at chosen coordinates, so most expected colours follow from which of them lie
 * under the pane.
 */
#include "vessa_ui/effects/liquid_glass.h"
#include "vessa_ui/effects/liquid_glass_blur.h"
#include "vessa_ui/effects/liquid_glass_host.h"
#include "vessa_ui/effects/liquid_glass_layer.h"
#include "vessa_ui/foundation/frame_clock.h"

#include <QApplication>
#include <QGraphicsOpacityEffect>
#include <QImage>
#include <QPainter>
#include <QWidget>
#include <gtest/gtest.h>

#include <chrono>
#include <cmath>

using namespace vessa;
using namespace std::chrono_literals;

namespace {

// A page: red on the left half, blue on the right.
class GlassTwoColourPage : public QWidget {
public:
    using QWidget::QWidget;
    // Plain fields, so assigning one schedules no repaint; a test that changes a colour calls
    // update() itself.
    QColor left = Qt::red, right = Qt::blue;

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.fillRect(QRect(0, 0, width() / 2, height()), left);
        // The right part takes the remaining width, so an odd width leaves no uncovered column:
        // for 5 pixels the parts are 2 and 3.
        p.fillRect(QRect(width() / 2, 0, width() - width() / 2, height()), right);
    }
};

// An opaque block of one colour, which makes it easy to tell in a slot whether the block was
// captured.
class GlassBlock : public QWidget {
public:
    GlassBlock(QColor color, QWidget* parent) : QWidget(parent), color_(color) {}

protected:
    void paintEvent(QPaintEvent*) override { QPainter(this).fillRect(rect(), color_); }

private:
    QColor color_;
};

// A widget that paints one pane at a rectangle of its own, with an optional hold.
class GlassPaneOwner : public QWidget {
public:
    explicit GlassPaneOwner(QWidget* parent) : QWidget(parent), pane(this) {}
    LiquidGlassPane pane;
    QRectF paneRect = QRectF(20, 20, 100, 40);
    // Empty by default, which passes no hold to the pane. Like paneRect it is in this widget's own
    // coordinates.
    std::optional<QRectF> hold;
    LiquidGlassStyle style;

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        pane.paint(&p, paneRect, LiquidGlassCorners::circular(12), style, {.hold = hold});
    }
};

// Keeps the colour controls neutral (saturation and exposure 1, no sheen), so that slot pixels can
// be compared directly with the page's colours. What remains is the blur and a light white tint
// that shows up on screen.
LiquidGlassStyle glassPlainStyle(double blur = 4) {
    LiquidGlassStyle s;
    s.blur = blur;
    s.tint = QColor(255, 255, 255, 40);
    s.saturation = 1;
    s.exposure = 1;
    s.sheen = 0;
    return s;
}

// A 400 by 200 window with a host filling it and the page at the content's origin. The colour seam
// is therefore at x = 200, and widgets placed in the content can use the same coordinates as the
// final image.
struct GlassScene {
    QWidget window;
    LiquidGlassHost* host;
    QWidget* content;
    GlassTwoColourPage* page;

    GlassScene() {
        window.resize(400, 200);
        host = new LiquidGlassHost(true, &window);
        host->setGeometry(0, 0, 400, 200);
        content = new QWidget;
        host->setChild(content);
        page = new GlassTwoColourPage(content);
        page->setGeometry(0, 0, 400, 200);
    }

    // One frame as the window's repaint runs it: capture, then paint.
    QImage frame() {
        host->capture();
        return window.grab().toImage();
    }
    // The first frame finds the panes; the second draws them from their backdrop.
    QImage settle() {
        window.show();
        // This image is thrown away: the grab is needed because painting is what gives the panes
        // their layers, and the capture in frame() has nothing to publish for a pane without one.
        window.grab();
        return frame();
    }
};

// Falls back to an empty record when the pane has no layer or nothing is published, so tests can
// assert on the atlas instead of dereferencing null. The result is a reference into the layer;
// copy what must be compared across a later capture.
const LiquidGlassPublished& glassPublished(const LiquidGlassPane& pane) {
    static const LiquidGlassPublished none;
    return pane.layer() && pane.layer()->published ? *pane.layer()->published : none;
}

// The copy starts at (0, 0), so its pixels are addressed from the slot's corner and at the
// capture's scale, not in window pixels.
QImage glassSlotOf(const LiquidGlassPublished& p) {
    return p.atlas.copy(p.slot);
}

// Compares each colour channel on its own and ignores alpha; tests that care about transparency
// check it separately.
bool glassNear(QRgb a, QColor b, int tolerance) {
    return std::abs(qRed(a) - b.red()) <= tolerance && std::abs(qGreen(a) - b.green()) <= tolerance &&
           std::abs(qBlue(a) - b.blue()) <= tolerance;
}

} // namespace

TEST(LiquidGlassCaptureTest, PaneShowsTheBlurredTintedPageAndNothingAboveIt) {
    GlassScene scene;
    auto* glass = new LiquidGlass(glassPlainStyle(), scene.content);
    // Spans x 150 to 250, which puts the page's seam in the middle of the pane.
    glass->setGeometry(150, 60, 100, 40);
    auto* above = new GlassBlock(Qt::green, scene.content);
    // Covers the centre of the pane, exactly where the slot is sampled below, so a capture that
    // wrongly included later siblings would show green there.
    above->setGeometry(190, 70, 20, 20);
    scene.window.show();
    scene.window.grab();
    ASSERT_TRUE(glass->pane().hasLayer());
    EXPECT_FALSE(glass->pane().layer()->published) << "frost until a capture knows the pane";
    const QImage image = scene.frame();

    const LiquidGlassPublished& p = glassPublished(glass->pane());
    ASSERT_FALSE(p.atlas.isNull());
    EXPECT_EQ(p.blend, QPainter::CompositionMode_SourceOver);
    const QImage slot = glassSlotOf(p);
    // Red on the left, blue on the right, mixed across the seam, no green anywhere.
    EXPECT_TRUE(glassNear(slot.pixel(2, slot.height() / 2), Qt::red, 2));
    EXPECT_TRUE(glassNear(slot.pixel(slot.width() - 3, slot.height() / 2), Qt::blue, 2));
    // An even mix of the two halves has about 127 of each colour, so 60 leaves room for the exact
    // weighting but rules out a hard edge.
    const QRgb seam = slot.pixel(slot.width() / 2, slot.height() / 2);
    EXPECT_GT(qRed(seam), 60);
    EXPECT_GT(qBlue(seam), 60);
    // Green also reveals a tint baked into the capture: white at alpha 40 over pure red or blue
    // would raise green to about 40.
    for (int y = 0; y < slot.height(); ++y)
        for (int x = 0; x < slot.width(); ++x)
            ASSERT_LT(qGreen(slot.pixel(x, y)), 40) << x << "," << y;
    // On screen: the page tinted light inside the pane, the page untouched outside it.
    const QRgb inside = image.pixel(160, 80);
    EXPECT_GT(qRed(inside), 200);
    // The page has no green here, so the roughly 40 levels that the white tint adds are what this
    // measures.
    EXPECT_GT(qGreen(inside), 20);
    EXPECT_EQ(image.pixel(100, 80), QColor(Qt::red).rgba());
    EXPECT_EQ(image.pixel(200, 80), QColor(Qt::green).rgba()) << "the later widget stays on top";
    // The picture is cut to the pill: the page shows at its corners.
    EXPECT_EQ(qAlpha(glass->pane().layer()->picture().pixel(0, 0)), 0);
    // One pixel in from the pane's corner at (150, 60). The pill's radius is 20 and this point is
    // about 26 from the arc's centre at (170, 80), so it lies outside the curve.
    EXPECT_EQ(image.pixel(151, 61), QColor(Qt::red).rgba());
}

TEST(LiquidGlassCaptureTest, NestedHostsCaptureOnce) {
    GlassScene scene;
    auto* inner = new LiquidGlassHost(true, scene.content);
    inner->setGeometry(100, 50, 200, 100);
    auto* glass = new LiquidGlass(glassPlainStyle(), inner);
    glass->setGeometry(10, 10, 100, 40);
    EXPECT_FALSE(inner->isCapturing());
    EXPECT_TRUE(scene.host->isCapturing());
    // A pane below the inner host still resolves to the outer one, the host that really captures.
    EXPECT_EQ(LiquidGlassHost::of(glass), scene.host);
    scene.settle();
    // Calling the inner host directly must do nothing as well; the pane's stamp below shows that
    // the outer host served it.
    inner->capture();
    EXPECT_EQ(inner->captureCount(), 0);
    EXPECT_EQ(glass->pane().layer()->stamp, scene.host->lastGeneration());
    EXPECT_FALSE(glassPublished(glass->pane()).atlas.isNull());

    // The window's own repaints capture in the outer host only.
    const int before = scene.host->captureCount();
    glass->update();
    // Runs the pending repaint without calling frame(), so the count can rise only if the host
    // captures as part of the window's own painting.
    QApplication::processEvents();
    EXPECT_GT(scene.host->captureCount(), before);
    EXPECT_EQ(inner->captureCount(), 0);
}

TEST(LiquidGlassCaptureTest, UpperPaneSeesTheLowerGlassUnlessGrouped) {
    for (bool grouped : {false, true}) {
        SCOPED_TRACE(grouped ? "grouped" : "not grouped");
        GlassScene scene;
        // Made before the panes and given the same parent as they are, which is how it applies to
        // both of them.
        if (grouped) new LiquidGlassGroup(scene.content);
        LiquidGlassStyle green = glassPlainStyle();
        // Nearly opaque: over the red page it gives green about 230, far from both limits used
        // below.
        green.tint = QColor(0, 255, 0, 230);
        auto* lower = new LiquidGlass(green, scene.content);
        lower->setGeometry(40, 40, 120, 60);
        auto* upper = new LiquidGlass(glassPlainStyle(), scene.content);
        // Lies wholly inside the lower pane and in the red half, so any green in its slot comes
        // from the lower glass.
        upper->setGeometry(80, 60, 60, 30);
        scene.settle();
        const LiquidGlassPublished& p = glassPublished(upper->pane());
        ASSERT_FALSE(p.atlas.isNull());
        // Level 0 sees the page without other glass. A pane that must show glass beneath it needs
        // a later level, and so a second atlas.
        EXPECT_EQ(p.level, grouped ? 0 : 1);
        EXPECT_EQ(scene.host->levelCount(), grouped ? 1 : 2);
        const QImage slot = glassSlotOf(p);
        const QRgb middle = slot.pixel(slot.width() / 2, slot.height() / 2);
        if (grouped)
            EXPECT_LT(qGreen(middle), 40);
        else
            EXPECT_GT(qGreen(middle), 150);
    }
}

TEST(LiquidGlassCaptureTest, EvenVeilArrivesAsTheVeilColour) {
    GlassScene scene;
    auto* veil = new LiquidGlassVeil(scene.content);
    veil->setGeometry(0, 0, 400, 200);
    const QColor scrim(0, 0, 0, 128);
    veil->setColor(scrim);
    auto* glass = new LiquidGlass(glassPlainStyle(), veil);
    glass->setGeometry(40, 60, 100, 40);
    // A small veil does not cover the backdrop evenly: it is painted into it.
    auto* partial = new LiquidGlassVeil(scene.content);
    partial->setGeometry(250, 60, 30, 30);
    partial->setColor(QColor(0, 0, 0, 200));
    auto* second = new LiquidGlass(glassPlainStyle(), scene.content);
    second->setGeometry(240, 50, 100, 60);
    scene.settle();

    const LiquidGlassPublished& p = glassPublished(glass->pane());
    ASSERT_FALSE(p.atlas.isNull());
    // The veil travels beside the capture as a colour, while the slot itself stays plain red.
    EXPECT_EQ(p.veil.rgba(), scrim.rgba());
    EXPECT_TRUE(glassNear(glassSlotOf(p).pixel(4, 10), Qt::red, 2)) << "not darkened in the capture";
    const auto values = glass->pane().layer()->captureValues(glass->pane().layer()->transformTo(scene.host));
    // The same veil reaches the render values as an opacity: 128 of 255, about 0.502.
    EXPECT_NEAR(values[22], 128 / 255.0, 1e-6);

    const LiquidGlassPublished& q = glassPublished(second->pane());
    ASSERT_FALSE(q.atlas.isNull());
    EXPECT_EQ(q.veil.alpha(), 0);
    const QImage slot = glassSlotOf(q);
    // Turns the small veil's centre from host coordinates into slot pixels: subtract the
    // placement's corner, then multiply by q, the capture's pixels per host pixel.
    const QPointF under = (QPointF(265, 75) - q.placement.rect.topLeft()) * q.placement.q;
    EXPECT_LT(qBlue(slot.pixel(under.toPoint())), 160) << "painted in, darkened";
}

TEST(LiquidGlassCaptureTest, OffscreenRootBlendsSourceAndAFadeBlendsOver) {
    GlassScene scene;
    // An opacity root over the red half: its capture starts at the root, whose right part is empty.
    auto* root = new QWidget(scene.content);
    root->setGeometry(20, 20, 160, 120);
    auto* effect = new QGraphicsOpacityEffect(root);
    effect->setOpacity(0.5);
    root->setGraphicsEffect(effect);
    auto* inside = new GlassBlock(Qt::yellow, root);
    // Fills the root's left 80 pixels. The pane spans 40 to 120 in the root, so its left half lies
    // over yellow and its right half over nothing.
    inside->setGeometry(0, 0, 80, 120);
    auto* rooted = new LiquidGlass(glassPlainStyle(2), root);
    rooted->setGeometry(40, 40, 80, 40);
    // The same under a fade: the host's page shows through.
    auto* fade = new LiquidGlassFade(scene.content);
    fade->setGeometry(220, 20, 160, 120);
    fade->setOpacity(0.5);
    auto* faded = new LiquidGlass(glassPlainStyle(2), fade);
    faded->setGeometry(40, 40, 80, 40);
    scene.settle();

    const LiquidGlassPublished& r = glassPublished(rooted->pane());
    ASSERT_FALSE(r.atlas.isNull());
    // The slot of a pane below an opacity root can hold transparent pixels, as checked below,
    // unlike that of the faded pane, which blends over the page.
    EXPECT_EQ(r.blend, QPainter::CompositionMode_Source);
    const QImage rootSlot = glassSlotOf(r);
    EXPECT_TRUE(glassNear(rootSlot.pixel(4, rootSlot.height() / 2), Qt::yellow, 2));
    EXPECT_EQ(qAlpha(rootSlot.pixel(rootSlot.width() - 4, rootSlot.height() / 2)), 0)
        << "nothing of the page outside the root";

    const LiquidGlassPublished& f = glassPublished(faded->pane());
    ASSERT_FALSE(f.atlas.isNull());
    EXPECT_EQ(f.blend, QPainter::CompositionMode_SourceOver);
    const QImage fadeSlot = glassSlotOf(f);
    EXPECT_TRUE(glassNear(fadeSlot.pixel(fadeSlot.width() / 2, fadeSlot.height() / 2), Qt::blue, 2));
}

TEST(LiquidGlassCaptureTest, StandardQualityHazeIsOneCaptureWithTheHazeBlur) {
    GlassScene scene;
    new LiquidGlassScope(true, LiquidGlassQuality::standard, &scene.window);
    LiquidGlassStyle style = glassPlainStyle(0);
    // No blur of its own but a blurred haze, the combination that the two qualities handle
    // differently.
    style.haze = 0.72;
    style.hazeBlur = 15.6;
    auto* glass = new LiquidGlass(style, scene.content);
    glass->setGeometry(100, 60, 200, 50);
    scene.settle();
    const LiquidGlassPublished& p = glassPublished(glass->pane());
    ASSERT_FALSE(p.atlas.isNull());
    EXPECT_FALSE(p.haze) << "no companion";
    // The haze blur has taken the place of the style's blur and the haze is zero, so a single
    // capture does the work of two.
    EXPECT_EQ(p.style.blur, 15.6);
    EXPECT_EQ(p.style.haze, 0);
    EXPECT_EQ(p.placement.q, 1.0 / 7);
    // Sigma is in capture pixels: 15.6 / 7 is about 2.23, and taking 0.25 off its square leaves
    // about 2.17.
    EXPECT_NEAR(p.placement.sigma, std::sqrt(std::pow(15.6 / 7, 2) - 0.25), 1e-12);

    // In ultra quality the same pane has a clear and a haze capture.
    GlassScene ultra;
    auto* both = new LiquidGlass(style, ultra.content);
    both->setGeometry(100, 60, 200, 50);
    ultra.settle();
    EXPECT_TRUE(glassPublished(both->pane()).haze);
    EXPECT_EQ(glassPublished(both->pane()).style.blur, 0);
}

TEST(LiquidGlassCaptureTest, HeldPaneMovedByAPixelKeepsItsPlacement) {
    GlassScene scene;
    auto* owner = new GlassPaneOwner(scene.content);
    owner->setGeometry(50, 40, 300, 120);
    owner->style = glassPlainStyle();
    // Contains the pane's rectangle both before and after the move, which is what lets the
    // placement stay fixed.
    owner->hold = QRectF(10, 10, 280, 100);
    scene.settle();
    // Copied by value, because the later frame may replace the published record.
    const LiquidGlassPlacement first = glassPublished(owner->pane).placement;
    const qint64 atlas = glassPublished(owner->pane).atlas.cacheKey();
    const long long blurs = liquidGlassBlurCount();
    owner->paneRect.translate(1, 0);
    // Paints the pane at its new rectangle so that the layer knows of the move before frame()
    // captures.
    scene.window.grab();
    scene.frame();
    EXPECT_EQ(glassPublished(owner->pane).placement, first);
    EXPECT_EQ(glassPublished(owner->pane).atlas.cacheKey(), atlas);
    EXPECT_EQ(liquidGlassBlurCount(), blurs);
    // It samples the same slot one pixel further on.
    const auto values = owner->pane.layer()->captureValues(owner->pane.layer()->transformTo(scene.host));
    // The pane's left edge in the host is 50 + 21 = 71. Its distance from the placement's left,
    // times q, is the sampling offset in capture pixels, so the one-pixel move adds exactly q.
    EXPECT_NEAR(-values[0] / values[2], ((50 + 21) - first.rect.left()) * first.q, 1e-9);
}

TEST(LiquidGlassCaptureTest, UnchangedBackdropReusesTheAtlasAlsoWhileTheGlowAnimates) {
    // Set up before the widgets so that the press animation runs on this clock and moves only when
    // advanced.
    ManualFrameClock clock(1ms);
    GlassScene scene;
    auto* glass = new LiquidGlass(glassPlainStyle(), scene.content);
    glass->setGeometry(150, 60, 100, 40);
    scene.settle();
    // Equal cache keys mean that the image was neither replaced nor modified, a stronger check
    // than comparing pixels.
    const qint64 atlas = scene.host->atlas(0).cacheKey();
    const long long blurs = liquidGlassBlurCount();
    const int renders = glass->pane().layer()->renderCount();
    scene.frame();
    EXPECT_EQ(scene.host->atlas(0).cacheKey(), atlas);
    EXPECT_EQ(liquidGlassBlurCount(), blurs);
    EXPECT_EQ(glass->pane().layer()->renderCount(), renders) << "nothing to render again";

    glass->setPressed(true);
    // Steps through 120 ms of the press glow, with a full capture and paint after each step, so
    // every intermediate glow gets the chance to disturb the atlas.
    for (int i = 0; i < 4; ++i) {
        clock.advance(30ms);
        scene.frame();
    }
    EXPECT_EQ(scene.host->atlas(0).cacheKey(), atlas);
    EXPECT_EQ(liquidGlassBlurCount(), blurs);
    EXPECT_GT(glass->pane().layer()->renderCount(), renders) << "the glow itself is drawn";

    // A change behind the pane is captured and blurred again.
    scene.page->left = Qt::darkRed;
    scene.page->update();
    scene.frame();
    EXPECT_NE(scene.host->atlas(0).cacheKey(), atlas);
    EXPECT_GT(liquidGlassBlurCount(), blurs);
}

TEST(LiquidGlassCaptureTest, PaneOutsideAnyHostDrawsFrost) {
    QWidget window;
    window.resize(200, 100);
    auto* page = new GlassTwoColourPage(&window);
    page->setGeometry(0, 0, 200, 100);
    LiquidGlassStyle style = glassPlainStyle();
    style.tint = QColor(255, 255, 255, 51); // 0.2, raised to 0.4 as frost
    auto* glass = new LiquidGlass(style, &window);
    glass->setGeometry(20, 20, 100, 40);
    window.show();
    const QImage image = window.grab().toImage();
    ASSERT_TRUE(glass->pane().hasLayer());
    EXPECT_FALSE(glass->pane().layer()->published);
    EXPECT_GT(glass->pane().layer()->frostRenderCount(), 0);
    const QRgb frost = image.pixel(50, 40);
    // White at 0.4 over pure red gives green 0.4 * 255 = 102, while red stays at 255. An unraised
    // 0.2 would give 51.
    EXPECT_NEAR(qGreen(frost), 0.4 * 255, 3);
    EXPECT_NEAR(qRed(frost), 255, 1);
    // Suppressed panes draw nothing at all.
    QImage bare;
    LiquidGlass::withoutPanes([&] { bare = window.grab().toImage(); });
    EXPECT_EQ(bare.pixel(50, 40), QColor(Qt::red).rgba());
    // The suppression has to end with the callback, or later paints in the same process would lose
    // their panes.
    EXPECT_EQ(liquidGlassSuppression(), 0);
}
