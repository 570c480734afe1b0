#include "app/widgets/asset_image.h"
#include "app/widgets/brand_logo.h"
#include "app/widgets/wrenly_mascot.h"
#include "app/widgets/wrenly_mascot_layers.h"

#include "testing/screen_harness.h"

#include "vessa_ui/foundation/frame_clock.h"
#include "vessa_ui/foundation/ticker_mode.h"
#include "vessa_ui/foundation/view_scope.h"
#include "vessa_ui/theme/media_query.h"

#include <QAccessible>
#include <QPainter>
#include <QPainterPath>
#include <QSemaphore>
#include <QThreadPool>
#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <numbers>

using namespace orbelle;
using namespace std::chrono_literals;
using wrenly::samplePose;
using State = WrenlyMascotState;
using Expression = WrenlyMascotExpression;

namespace {

double wrenlyTestDegrees(double d) {
    return d * std::numbers::pi / 180;
}

void expectWrenlyPose(const wrenly::Pose& pose, double dx, double dy, double rotateXDegrees, double scaleX,
                      double scaleY) {
    EXPECT_NEAR(pose.dx, dx, 1e-6);
    EXPECT_NEAR(pose.dy, dy, 1e-6);
    EXPECT_NEAR(pose.rotateX, wrenlyTestDegrees(rotateXDegrees), 1e-9);
    EXPECT_NEAR(pose.scaleX, scaleX, 1e-6);
    EXPECT_NEAR(pose.scaleY, scaleY, 1e-6);
}

// One stage frame with `margin` logical pixels of room on every side.
QImage wrenlyTestFrame(WrenlyMascot& mascot, int margin) {
    const double size = mascot.config().size;
    QImage image(int(size) + 2 * margin, int(size * 1.02) + 2 * margin, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QPainter p(&image);
    p.translate(margin, margin);
    mascot.paintStage(p);
    return image;
}

// The smallest rectangle holding every pixel that differs, in the frames' coordinates.
QRect wrenlyTestChanged(const QImage& a, const QImage& b) {
    QRect changed;
    for (int y = 0; y < a.height(); ++y)
        for (int x = 0; x < a.width(); ++x)
            if (a.pixel(x, y) != b.pixel(x, y)) changed |= QRect(x, y, 1, 1);
    return changed;
}

WrenlyMascot* wrenlyTestMascot(test::ScreenHost& host, const WrenlyMascotConfig& config) {
    auto* mascot = new WrenlyMascot(config, host.host());
    host.show();
    return mascot;
}

} // namespace

TEST(WrenlyPoseTest, RestPosesEntriesAndTheShake) {
    // At rest: idle sits 12 px low, tilted 5°, at 94 %; connected stands upright; connecting swells.
    expectWrenlyPose(samplePose(State::idle, 1), 0, 12, 5, 0.94, 0.94);
    expectWrenlyPose(samplePose(State::disconnected, 1), 0, 12, 5, 0.94, 0.94);
    expectWrenlyPose(samplePose(State::connected, 1), 0, 0, 0, 1, 1);
    expectWrenlyPose(samplePose(State::connecting, 0.3), 0, 0, 0, 1.011, 1.011);
    // The settle drops in from 10 px above its rest.
    expectWrenlyPose(samplePose(State::idle, 0), 0, 2, 5, 0.94, 0.94);

    // Connected: from 36 px above, squashed at 42 % of 720 ms, stretched at 66 %, at rest at 720 ms.
    const double ofEntry = 720.0 / 900.0;
    expectWrenlyPose(samplePose(State::connected, 0), 0, -36, -8, 1.0, 0.94);
    expectWrenlyPose(samplePose(State::connected, 0.42 * ofEntry), 0, 0, 0, 1.08, 0.86);
    expectWrenlyPose(samplePose(State::connected, 0.66 * ofEntry), 0, -4, 0, 0.96, 1.06);
    expectWrenlyPose(samplePose(State::connected, ofEntry), 0, 0, 0, 1, 1);
    // Between keyframes the in-out cubic eases: a quarter of the way in is well short of a quarter.
    const double quarter = samplePose(State::connected, 0.25 * 0.42 * ofEntry).dy;
    EXPECT_LT(quarter, -36 + 0.25 * 36);
    EXPECT_GT(quarter, -36);

    // Failed shakes −8, 7, −4, 2, −1 px, low and tilted.
    const std::pair<double, double> shake[] = {{0.12, -8}, {0.28, 7}, {0.44, -4},
                                               {0.62, 2},  {0.8, -1}, {1.0, 0}};
    for (const auto& [t, dx] : shake) {
        SCOPED_TRACE(t);
        expectWrenlyPose(samplePose(State::failed, t), dx, 6, 2, 0.96, 0.96);
    }
    EXPECT_NEAR(samplePose(State::failed, 0.12).rotateZ, wrenlyTestDegrees(-2.5), 1e-9);
}

TEST(WrenlyLookTest, GlowShadowAndRipples) {
    EXPECT_NEAR(wrenly::glowOpacityOf(State::connecting, WrenlyMascotTheme::dark), 0.567, 1e-12);
    EXPECT_NEAR(wrenly::glowOpacityOf(State::connecting, WrenlyMascotTheme::light), 0.42, 1e-12);
    EXPECT_NEAR(wrenly::glowOpacityOf(State::idle, WrenlyMascotTheme::dark), 0.243, 1e-12);

    EXPECT_EQ(wrenly::shadowOf(State::idle, WrenlyMascotTheme::dark).color.rgba(), 0xFF000000u);
    EXPECT_EQ(wrenly::shadowOf(State::idle, WrenlyMascotTheme::light).color.rgba(), 0xFF33241Fu);
    const wrenly::ShadowLook connected = wrenly::shadowOf(State::connected, WrenlyMascotTheme::light);
    EXPECT_DOUBLE_EQ(connected.widthScale, 1.02);
    EXPECT_DOUBLE_EQ(connected.opacity, 0.55);

    // Before the entry nothing spreads; the second ripple starts at 15.56 %.
    EXPECT_FALSE(wrenly::rippleOf(0, 0));
    EXPECT_FALSE(wrenly::rippleOf(1, 0.15));
    EXPECT_TRUE(wrenly::rippleOf(1, 0.16));
    // After the entry the first is gone and the second stays as a faint ring of about 1.9 R.
    EXPECT_FALSE(wrenly::rippleOf(0, 1));
    const std::optional<wrenly::Ripple> last = wrenly::rippleOf(1, 1);
    ASSERT_TRUE(last);
    EXPECT_NEAR(last->u, (1 - 0.1556) / 0.9, 1e-12);
    EXPECT_NEAR(last->u, 0.938, 5e-4);
    EXPECT_NEAR(last->alpha, 0.034, 5e-4);
    EXPECT_NEAR(last->radius, 1.9, 0.01);
}

TEST(WrenlyTablesTest, PicturesColoursAndBadges) {
    EXPECT_EQ(imageAsset(Expression::noPlan), QStringLiteral("assets/images/wrenly-expressions/none.webp"));
    EXPECT_EQ(imageAsset(Expression::connected),
              QStringLiteral("assets/images/wrenly-expressions/connected.webp"));
    EXPECT_FALSE(symbol(Expression::free));
    EXPECT_FALSE(symbol(Expression::disconnected));
    EXPECT_TRUE(symbol(Expression::guest));
    // Shared: glyphs compare by identity.
    EXPECT_EQ(symbol(Expression::paid), symbol(Expression::paid));
    EXPECT_EQ(wrenly::expressionOf(State::idle, std::nullopt), Expression::disconnected);
    EXPECT_EQ(wrenly::expressionOf(State::failed, std::nullopt), Expression::failed);
    EXPECT_EQ(wrenly::expressionOf(State::idle, Expression::guest), Expression::guest);

    test::ScreenHost host;
    const vessa::ColorScheme& s = host.colorScheme();
    EXPECT_EQ(colorOf(Expression::connected, s), vessa::success(s));
    EXPECT_EQ(colorOf(Expression::exhausted, s), s.error);
    EXPECT_EQ(colorOf(Expression::expired, s), vessa::warning(s));
    EXPECT_EQ(colorOf(Expression::noPlan, s), s.onSurfaceVariant);
}

TEST(WrenlyMascotTest, EveryPictureDecodesAtTheShownWidth) {
    test::ScreenHost host({.devicePixelRatio = 2});
    for (int e = 0; e < 10; ++e) {
        SCOPED_TRACE(e);
        auto* mascot = new WrenlyMascot({.state = State::connected, .size = 156, .expression = Expression(e)},
                                        host.host());
        // ceil(0.76 × 156 × 2) = 238.
        EXPECT_EQ(mascot->picture().width(), 238);
        EXPECT_GT(qAlpha(mascot->picture().pixel(119, mascot->picture().height() / 2)), 200);
        delete mascot;
    }
    // The warm-up's decode is the one the mascot uses.
    clearAssetImageCache();
    precacheAssetImage(imageAsset(Expression::connecting), assetDecodeWidth(0.76 * 156, 2));
    const int decodes = assetImageDecodeCount();
    WrenlyMascot warm({.state = State::connecting, .size = 156}, host.host());
    EXPECT_EQ(assetImageDecodeCount(), decodes);
}

TEST(WrenlyMascotTest, AHiddenMascotDecodesOnlyThePictureItShows) {
    test::ScreenHost host;
    clearAssetImageCache();
    const int before = assetImageDecodeCount();
    // As a screen builds it: made at one size, laid out at another, then given its expression.
    auto* mascot = new WrenlyMascot({.state = State::disconnected, .size = 171}, host.host());
    WrenlyMascotConfig config = mascot->config();
    config.size = 240;
    mascot->setConfig(config);
    config.expression = Expression::guest;
    mascot->setConfig(config);
    EXPECT_EQ(assetImageDecodeCount(), before);
    host.show();
    EXPECT_EQ(assetImageDecodeCount(), before + 1);
    EXPECT_EQ(mascot->picture().width(), assetDecodeWidth(0.76 * 240, 1));
    EXPECT_FALSE(mascot->isPictureDesaturated());
    // Shown, a change decodes at once.
    config.expression = std::nullopt;
    mascot->setConfig(config);
    EXPECT_EQ(assetImageDecodeCount(), before + 2);
    EXPECT_TRUE(mascot->isPictureDesaturated());
}

TEST(WrenlyMascotTest, TheFirstBuildHasNoEntryAndChangesReplayIt) {
    test::ScreenHost host;
    WrenlyMascot* mascot = wrenlyTestMascot(host, {.state = State::idle, .size = 200});
    EXPECT_DOUBLE_EQ(mascot->entryValue(), 1.0);
    expectWrenlyPose(mascot->currentPose(), 0, 12, 5, 0.94, 0.94);
    EXPECT_TRUE(mascot->isAnimating()); // the idle loop

    WrenlyMascotConfig config = mascot->config();
    config.state = State::connected;
    mascot->setConfig(config);
    EXPECT_DOUBLE_EQ(mascot->entryValue(), 0.0);
    expectWrenlyPose(mascot->currentPose(), 0, -36, -8, 1.0, 0.94);
    host.clock()->advance(450ms);
    EXPECT_NEAR(mascot->entryValue(), 0.5, 0.05);
    host.clock()->advance(500ms);
    EXPECT_DOUBLE_EQ(mascot->entryValue(), 1.0);
    expectWrenlyPose(mascot->currentPose(), 0, 0, 0, 1, 1);

    // A size or label alone does not replay; an expression alone does, and so does a theme.
    config.size = 240;
    config.semanticLabel = QStringLiteral("Connected");
    mascot->setConfig(config);
    EXPECT_DOUBLE_EQ(mascot->entryValue(), 1.0);
    EXPECT_EQ(mascot->size(), QSize(240, 245));
    config.expression = Expression::paid;
    mascot->setConfig(config);
    EXPECT_DOUBLE_EQ(mascot->entryValue(), 0.0);
    host.clock()->advance(1s);
    config.theme = WrenlyMascotTheme::dark;
    mascot->setConfig(config);
    EXPECT_DOUBLE_EQ(mascot->entryValue(), 0.0);
}

TEST(WrenlyMascotTest, NoFramesWhileHiddenInactiveOrReducingMotion) {
    test::ScreenHost host;
    WrenlyMascot* mascot = wrenlyTestMascot(host, {.state = State::connecting, .size = 160});
    ASSERT_TRUE(host.clock()->hasTickers());
    mascot->hide();
    EXPECT_FALSE(host.clock()->hasTickers());
    const double parked = mascot->loopValue();
    host.clock()->advance(1s);
    EXPECT_EQ(mascot->loopValue(), parked);
    mascot->show();
    EXPECT_TRUE(mascot->isAnimating());
    // A hidden window stops it too.
    host.host()->hide();
    EXPECT_FALSE(host.clock()->hasTickers());
    host.show();
    EXPECT_TRUE(host.clock()->hasTickers());

    // The page going inactive parks the drivers; coming back resumes them.
    auto* page = new QWidget(host.host());
    auto* activity = new vessa::PageActivityScope(true, page);
    auto* onPage = new WrenlyMascot({.state = State::connected, .size = 100}, page);
    delete mascot;
    page->show();
    EXPECT_TRUE(onPage->isAnimating());
    activity->setValue(false);
    EXPECT_FALSE(host.clock()->hasTickers());
    activity->setValue(true);
    EXPECT_TRUE(host.clock()->hasTickers());
    mascot = onPage;

    // Reduced motion: fixed values, no driver.
    vessa::MediaQueryData reduced = host.mediaQuery()->data();
    reduced.disableAnimations = true;
    host.setMediaQuery(reduced);
    EXPECT_FALSE(host.clock()->hasTickers());
    EXPECT_TRUE(mascot->isReducingMotion());
    EXPECT_DOUBLE_EQ(mascot->loopValue(), 0.35);
    WrenlyMascotConfig config = mascot->config();
    config.state = State::connected;
    mascot->setConfig(config);
    EXPECT_FALSE(host.clock()->hasTickers());
    expectWrenlyPose(mascot->currentPose(), 0, 0, 0, 1, 1);

    // A mascot built under reduced motion never starts a driver.
    test::ScreenHost still({.disableAnimations = true});
    wrenlyTestMascot(still, {.state = State::failed, .size = 120});
    EXPECT_FALSE(still.clock()->hasTickers());
    EXPECT_EQ(still.clock()->frameCount(), 0);
}

TEST(WrenlyMascotTest, AMascotOnATabNotShownDoesNotTick) {
    test::ScreenHost host;
    auto* tab = new QWidget(host.host());
    auto* mode = new vessa::TickerMode(false, tab);
    auto* mascot = new WrenlyMascot({.state = State::idle, .size = 120}, tab);
    host.show();
    EXPECT_FALSE(mascot->isAnimating());
    EXPECT_FALSE(host.clock()->hasTickers());
    const double parked = mascot->loopValue();
    host.clock()->advance(1s);
    EXPECT_EQ(mascot->loopValue(), parked);
    mode->setEnabled(true);
    EXPECT_TRUE(mascot->isAnimating());
    host.clock()->advance(1s);
    EXPECT_NE(mascot->loopValue(), parked);
    mode->setEnabled(false);
    EXPECT_FALSE(host.clock()->hasTickers());
}

TEST(WrenlyMascotTest, TheRestingLoopRepaintsEveryFourthFrameAndTheOthersEveryFrame) {
    // Frame rate -> loop repaints (and clock frames) over one second: the resting loop at about 15 Hz on a 60
    // or 120 Hz screen, a busy one every frame.
    struct Case {
        State state;
        std::chrono::microseconds interval;
        int min;
        int max;
    };
    for (const Case& c :
         {Case{State::disconnected, 16667us, 14, 16}, Case{State::idle, 8333us, 14, 16},
          Case{State::connecting, 16667us, 59, 61}, Case{State::connected, 16667us, 59, 61}}) {
        test::ScreenHost host;
        host.clock()->setFrameInterval(c.interval);
        WrenlyMascot* mascot = wrenlyTestMascot(host, {.state = c.state, .size = 160});
        // Past the entry, which repaints every frame.
        host.clock()->advance(2s);
        const int before = mascot->motionRepaintCount();
        const int framesBefore = host.clock()->frameCount();
        const double loop = mascot->loopValue();
        host.clock()->advance(1s);
        const int repaints = mascot->motionRepaintCount() - before;
        EXPECT_GE(repaints, c.min) << int(c.state);
        EXPECT_LE(repaints, c.max) << int(c.state);
        // The clock wakes only for the frames that repaint.
        EXPECT_LE(host.clock()->frameCount() - framesBefore, c.max) << int(c.state);
        // The loop's values still follow time, frame by frame.
        EXPECT_NE(mascot->loopValue(), loop);
    }
}

TEST(WrenlyMascotTest, AHostWithRoomShowsTheRingPastAParentAsSmallAsTheStage) {
    // The ring reaches past the stage's sides; a parent of the stage's size cuts it off unless the
    // overflow is painted by a host with room.
    for (const bool hosted : {false, true}) {
        test::ScreenHost host;
        host.host()->resize(400, 400);
        auto* box = new QWidget(host.host());
        box->setGeometry(120, 118, 160, 164);
        auto* mascot = new WrenlyMascot({.state = State::idle, .size = 160}, box);
        if (hosted) mascot->setOverflowHost(host.host(), true);
        host.show();
        const QImage shot = host.host()->grab().toImage();
        const QRgb ground = shot.pixel(5, 5);
        int ringPixels = 0;
        for (int y = 150; y < 260; ++y)
            for (int x = 112; x < 120; ++x)
                ringPixels += shot.pixel(x, y) != ground;
        if (hosted)
            EXPECT_GT(ringPixels, 10);
        else
            EXPECT_EQ(ringPixels, 0);
    }
}

TEST(WrenlyMascotTest, AFramePutTogetherOnTheGroundLooksAsOnePaintedOverIt) {
    // On an opaque ground the frame is composed on that colour and covers the whole area asked for;
    // it must look as the clear frame painted over the ground.
    test::ScreenHost host({.devicePixelRatio = 2});
    const QColor ground(0xF6, 0xEE, 0xE8);
    for (const State state : {State::disconnected, State::connecting, State::failed}) {
        WrenlyMascot* mascot = wrenlyTestMascot(host, {.state = state, .size = 171});
        host.clock()->advance(700ms);
        const QRectF area(-20.5, -10, 212, 200);
        auto paint = [&](bool composedOnGround) {
            QImage image(QSize(240, 220) * 2, QImage::Format_ARGB32_Premultiplied);
            image.setDevicePixelRatio(2);
            image.fill(Qt::black);
            QPainter p(&image);
            p.translate(30, 10);
            if (!composedOnGround) p.fillRect(area, ground);
            mascot->paintStage(p, area, composedOnGround ? ground : QColor(Qt::transparent));
            return image;
        };
        const QImage composed = paint(true);
        const QImage over = paint(false);
        int worst = 0;
        for (int y = 0; y < over.height(); ++y)
            for (int x = 0; x < over.width(); ++x)
                for (int shift : {0, 8, 16, 24})
                    worst = std::max(worst, std::abs(int((composed.pixel(x, y) >> shift) & 0xFF) -
                                                     int((over.pixel(x, y) >> shift) & 0xFF)));
        EXPECT_LE(worst, 3) << int(state);
        delete mascot;
    }
}

TEST(WrenlyMascotTest, AFramePaintedStraightIntoTheWindowKeepsToThePartRepainted) {
    // On its page's surface the frame is painted straight into the window's pixels; a repaint of a
    // part that cuts through the ring changes that part only, and as the whole window's paint does.
    test::ScreenHost host;
    host.host()->resize(400, 400);
    auto* box = new QWidget(host.host());
    box->setGeometry(120, 118, 160, 164);
    auto* mascot = new WrenlyMascot({.state = State::disconnected, .size = 160}, box);
    mascot->setOverflowHost(host.host(), true);
    host.show();
    host.clock()->advance(900ms);
    QImage whole(400, 400, QImage::Format_RGB32);
    host.host()->render(&whole);
    const QRect band(150, 90, 37, 230);
    for (const QRegion& part : {QRegion(band), QRegion(band) | QRegion(band.translated(60, 0))}) {
        QImage image(400, 400, QImage::Format_RGB32);
        image.fill(Qt::magenta);
        host.host()->render(&image, part.boundingRect().topLeft(), part);
        int outside = 0, worst = 0;
        for (int y = 0; y < 400; ++y)
            for (int x = 0; x < 400; ++x) {
                if (!part.contains(QPoint(x, y))) {
                    outside += image.pixel(x, y) != QColor(Qt::magenta).rgb();
                    continue;
                }
                const QRgb a = image.pixel(x, y), b = whole.pixel(x, y);
                worst = std::max({worst, std::abs(qRed(a) - qRed(b)), std::abs(qGreen(a) - qGreen(b)),
                                  std::abs(qBlue(a) - qBlue(b))});
            }
        EXPECT_EQ(outside, 0) << part.rectCount();
        // A part of several rectangles leaves the dashes to the raster engine, whose coverage of
        // their edges differs from the exact one by a few levels.
        EXPECT_LE(worst, part.rectCount() == 1 ? 1 : 4) << part.rectCount();
    }
}

TEST(WrenlyMascotTest, AFrameRepaintsOnlyWhatItPaints) {
    test::ScreenHost host;
    WrenlyMascot* mascot = wrenlyTestMascot(host, {.state = State::idle, .size = 200});
    const QRectF stage(0, 0, 200, 204);
    // The dashed ring and the glow reach a little past the stage's sides, nowhere near the margin
    // the ripples of a connected entry need.
    const QRectF idle = mascot->stageBounds();
    EXPECT_TRUE(idle.contains(stage));
    EXPECT_LT(idle.width(), 200 + 2 * 20);
    WrenlyMascotConfig config = mascot->config();
    config.state = State::connected;
    mascot->setConfig(config);
    // The ripples spread to 1.9 ring radii, and the faint second one stays.
    host.clock()->advance(450ms);
    EXPECT_GT(mascot->stageBounds().width(), 1.5 * 200);
    EXPECT_GT(mascot->motionBounds().width(), 1.5 * 200);
    // Past the entry the faint ripple stands still: the loop repaints only the ring, the glow and
    // the character, sparing the widgets around the stage a repaint each frame.
    host.clock()->advance(600ms);
    EXPECT_GT(mascot->stageBounds().width(), 1.5 * 200);
    EXPECT_LT(mascot->motionBounds().width(), 200 + 2 * 20);
}

TEST(WrenlyMascotTest, AFrameKeptFromTheLastStepFollowsEveryChange) {
    // A mascot painted (and asked what it repaints) at every step keeps the values of its last
    // frame: time, a new size or a new state must each show at once in what it paints.
    test::ScreenHost host;
    WrenlyMascot* mascot = wrenlyTestMascot(host, {.state = State::disconnected, .size = 160});
    auto step = [&](std::chrono::milliseconds by) {
        for (auto t = 0ms; t < by; t += 20ms) {
            host.clock()->advance(20ms);
            wrenlyTestFrame(*mascot, 0);
            (void)mascot->motionBounds();
        }
    };
    step(1000ms);
    const QImage resting = wrenlyTestFrame(*mascot, 0);
    step(100ms);
    EXPECT_NE(wrenlyTestFrame(*mascot, 0), resting); // the ring turns, the glow pulses
    const QRectF small = mascot->stageBounds();
    WrenlyMascotConfig config = mascot->config();
    config.size = 200;
    mascot->setConfig(config);
    EXPECT_NEAR(mascot->stageBounds().width() - small.width(), 1.04 * 40, 1.0);
    config.state = State::connected;
    mascot->setConfig(config);
    const QRectF entering = mascot->stageBounds();
    step(300ms);
    // The ripples spread past the ring.
    EXPECT_GT(mascot->stageBounds().width(), entering.width() + 20);
}

TEST(WrenlyMascotTest, AFrameOfTheLoopChangesNothingOutsideWhatMoves) {
    // Whatever a frame changes must lie in the area repainted for it, or the old pixels stay.
    // A connected entry as well: while its ripples spread, and once they stand (sparks rising).
    struct Case {
        State state;
        bool entered;
        std::chrono::milliseconds start;
    };
    const Case cases[] = {{State::idle, false, 200ms},      {State::connecting, false, 200ms},
                          {State::connected, false, 200ms}, {State::connected, true, 200ms},
                          {State::connected, true, 1000ms}, {State::failed, false, 200ms}};
    for (const auto& [state, entered, start] : cases) {
        test::ScreenHost host;
        WrenlyMascot* mascot = wrenlyTestMascot(host, {.state = entered ? State::idle : state, .size = 160});
        if (entered) {
            WrenlyMascotConfig config = mascot->config();
            config.state = state;
            mascot->setConfig(config);
        }
        const int margin = mascot->overflowMargin();
        host.clock()->advance(start);
        for (int i = 0; i < 3; ++i) {
            const QImage before = wrenlyTestFrame(*mascot, margin);
            const QRectF movedFrom = mascot->motionBounds();
            host.clock()->advance(17ms);
            const QRect changed = wrenlyTestChanged(before, wrenlyTestFrame(*mascot, margin));
            const QRectF repainted = (movedFrom | mascot->motionBounds()).translated(margin, margin);
            EXPECT_TRUE(changed.isEmpty() || repainted.contains(QRectF(changed)))
                << int(state) << " frame " << i << " changed " << changed.x() << "," << changed.y() << " "
                << changed.width() << "x" << changed.height() << " repainted " << repainted.x() << ","
                << repainted.y() << " " << repainted.width() << "x" << repainted.height();
        }
        // The idle loop leaves the stage's lower corners and the floor beside the ring alone.
        if (state == State::idle) {
            EXPECT_LT(mascot->motionBounds().height(), mascot->stageBounds().height() - 10);
        }
    }
}

TEST(WrenlyMascotTest, TheDashedRingLooksAsItsStrokedArcs) {
    // The dashes are filled outlines; the stroke of 40 arcs with the same pen is what they stand for.
    const double size = 200;
    const double r = 0.52 * size;
    const QColor accent(0xF4, 0x77, 0x35);
    for (const double spin : {0.0, 0.013, 0.37}) {
        for (const bool front : {false, true}) {
            QImage painted(240, 240, QImage::Format_ARGB32_Premultiplied);
            QImage expected = painted;
            painted.fill(Qt::transparent);
            expected.fill(Qt::transparent);
            {
                QPainter p(&painted);
                wrenly::paintRings(p, QSizeF(240, 240 / 0.52 / 2),
                                   {.state = State::idle,
                                    .spin = 0,
                                    .slowSpin = spin,
                                    .loop = 0,
                                    .entry = 1,
                                    .ambient = 1,
                                    .size = size,
                                    .accent = accent,
                                    .ringAccent = accent,
                                    .error = accent,
                                    .success = accent,
                                    .planRing = false,
                                    .front = front});
            }
            {
                QPainter p(&expected);
                p.setRenderHint(QPainter::Antialiasing);
                p.translate(120, 120);
                if (front) p.setClipRect(QRectF(QPointF(-1.3 * r, 0), QPointF(1.3 * r, 1.3 * r)));
                p.scale(1, std::cos(std::numbers::pi / 10));
                p.rotate(-spin * 360);
                QPainterPath arcs;
                const QRectF box(-r, -r, 2 * r, 2 * r);
                for (int i = 0; i < 40; ++i) {
                    arcs.arcMoveTo(box, -9.0 * i);
                    arcs.arcTo(box, -9.0 * i, -4.95);
                }
                QColor pen = accent;
                pen.setAlphaF(0.45f);
                p.setPen(QPen(pen, 1.5));
                p.drawPath(arcs);
            }
            long paintedAlpha = 0, expectedAlpha = 0;
            int worst = 0;
            for (int y = 0; y < 240; ++y)
                for (int x = 0; x < 240; ++x) {
                    const int a = qAlpha(painted.pixel(x, y));
                    const int b = qAlpha(expected.pixel(x, y));
                    paintedAlpha += a;
                    expectedAlpha += b;
                    worst = std::max(worst, std::abs(a - b));
                }
            // The same coverage, up to how the two ways flatten the arcs' edges.
            EXPECT_NEAR(double(paintedAlpha), double(expectedAlpha), 0.01 * double(expectedAlpha))
                << spin << front;
            EXPECT_LE(worst, 32) << spin << front;
        }
    }
}

TEST(WrenlyMascotTest, TheDashedRingFilledDirectlyMatchesTheRasterEngine) {
    // The same ring over a ground that is partly clear and partly opaque, once filled straight into
    // the image and once through the raster engine (a format it cannot fill directly).
    const QColor accent(0x5B, 0x8C, 0xE6);
    for (const double dpr : {1.0, 2.0})
        for (const double spin : {0.0, 0.21})
            for (const bool front : {false, true}) {
                const QSize pixels = (QSizeF(200, 204) * dpr).toSize();
                auto paint = [&](QImage::Format format) {
                    QImage image(pixels, format);
                    image.setDevicePixelRatio(dpr);
                    image.fill(Qt::transparent);
                    QPainter p(&image);
                    p.fillRect(QRectF(0, 0, 100, 204), QColor(0x30, 0x60, 0x20));
                    // A fractional offset, as the frame layer's own origin has.
                    p.translate(0.37, -0.6);
                    wrenly::paintRings(p, QSizeF(200, 204),
                                       {.state = State::disconnected,
                                        .slowSpin = spin,
                                        .size = 171,
                                        .accent = accent,
                                        .ringAccent = accent,
                                        .error = accent,
                                        .success = accent,
                                        .front = front});
                    p.end();
                    return image.convertToFormat(QImage::Format_ARGB32_Premultiplied);
                };
                const QImage direct = paint(QImage::Format_ARGB32_Premultiplied);
                const QImage engine = paint(QImage::Format_RGBA8888_Premultiplied);
                int worst = 0;
                long directAlpha = 0, engineAlpha = 0;
                for (int y = 0; y < pixels.height(); ++y)
                    for (int x = 0; x < pixels.width(); ++x) {
                        const QRgb a = direct.pixel(x, y);
                        const QRgb b = engine.pixel(x, y);
                        for (int shift : {0, 8, 16, 24})
                            worst = std::max(worst,
                                             std::abs(int((a >> shift) & 0xFF) - int((b >> shift) & 0xFF)));
                        directAlpha += qAlpha(a);
                        engineAlpha += qAlpha(b);
                    }
                EXPECT_LE(worst, 3) << dpr << spin << front;
                EXPECT_NEAR(double(directAlpha), double(engineAlpha), 0.002 * double(engineAlpha))
                    << dpr << spin << front;
            }
}

TEST(WrenlyMascotTest, TheCharacterIsRedrawnOnlyOnceItMovedHalfAPixel) {
    QImage picture(40, 50, QImage::Format_ARGB32_Premultiplied);
    picture.fill(QColor(0x80, 0x40, 0x20));
    const QRectF target(10, 10, 40, 50);
    wrenly::CharacterLayer layer;
    const QTransform first = QTransform::fromTranslate(0.3, 0.2);
    wrenly::paintCharacterLayer(layer, picture, target, first, 2);
    ASSERT_FALSE(layer.image.isNull());
    EXPECT_TRUE(layer.rect.contains(first.mapRect(target)));
    // A fifth of a logical pixel is two fifths of a device pixel at ratio 2: kept.
    wrenly::paintCharacterLayer(layer, picture, target, QTransform::fromTranslate(0.5, 0.2), 2);
    EXPECT_EQ(layer.transform, first);
    // Further, a turn, another ratio or another picture: drawn again.
    const QTransform moved = QTransform::fromTranslate(0.6, 0.2);
    wrenly::paintCharacterLayer(layer, picture, target, moved, 2);
    EXPECT_EQ(layer.transform, moved);
    const QTransform turned = QTransform(moved).rotate(1);
    wrenly::paintCharacterLayer(layer, picture, target, turned, 2);
    EXPECT_EQ(layer.transform, turned);
    wrenly::paintCharacterLayer(layer, picture, target, turned, 1);
    EXPECT_EQ(layer.devicePixelRatio, 1);
    QImage other = picture.copy();
    wrenly::paintCharacterLayer(layer, other, target, turned, 1);
    EXPECT_EQ(layer.pictureKey, other.cacheKey());
}

TEST(WrenlyMascotTest, TheCharacterDrawnFromItsPartThatIsNotClearLooksAsTheWholePicture) {
    // A picture with clear margins of different widths, and a pattern that shows any shift; and one
    // whose pattern reaches its border (where the character stands), which fades out over a picture
    // pixel at the border instead of ending in an antialiased edge: the same where it is shown at
    // its own size in device pixels, as the mascot's pictures are.
    auto pattern = [](int x, int y) {
        return qPremultiply(qRgba(x * 4, y * 3, (x * y) % 256, 120 + (x + y) % 136));
    };
    QImage picture(90, 80, QImage::Format_ARGB32_Premultiplied);
    picture.fill(Qt::transparent);
    for (int y = 14; y < 71; ++y)
        for (int x = 9; x < 60; ++x)
            picture.setPixel(x, y, pattern(x, y));
    EXPECT_EQ(wrenly::opaqueSourceOf(picture, 3), QRect(QPoint(6, 11), QPoint(62, 73)));
    QImage bordered(90, 80, QImage::Format_ARGB32_Premultiplied);
    for (int y = 0; y < 80; ++y)
        for (int x = 0; x < 90; ++x)
            bordered.setPixel(x, y, pattern(x, y));
    wrenly::Pose pose{.dy = 12, .rotateX = wrenlyTestDegrees(5), .scaleX = 0.94, .scaleY = 0.94};
    for (const bool atBorder : {false, true})
        for (const double dpr : {1.0, 1.5, 2.0}) {
            const QImage& shown = atBorder ? bordered : picture;
            const QRectF target = atBorder ? QRectF(20, 16, 90 / dpr, 80 / dpr) : QRectF(20, 16, 130, 115.6);
            const QTransform transform = wrenly::actorTransform(pose, -3.3, 0.02, false, QPointF(85, 86.7));
            wrenly::CharacterLayer layer;
            wrenly::paintCharacterLayer(layer, shown, target, transform, dpr);
            // The whole picture through the same transform, into the same pixels.
            QImage whole(layer.image.size(), QImage::Format_ARGB32_Premultiplied);
            whole.setDevicePixelRatio(dpr);
            whole.fill(Qt::transparent);
            QPainter p(&whole);
            p.setRenderHint(QPainter::Antialiasing);
            p.setRenderHint(QPainter::SmoothPixmapTransform);
            p.translate(-layer.rect.topLeft());
            p.setTransform(transform * p.transform());
            p.drawImage(target, shown);
            p.end();
            int worst = 0;
            qint64 alpha[2] = {0, 0};
            for (int y = 0; y < whole.height(); ++y)
                for (int x = 0; x < whole.width(); ++x) {
                    const QRgb a = layer.image.pixel(x, y);
                    const QRgb b = whole.pixel(x, y);
                    worst = std::max({worst, std::abs(qRed(a) - qRed(b)), std::abs(qGreen(a) - qGreen(b)),
                                      std::abs(qBlue(a) - qBlue(b)), std::abs(qAlpha(a) - qAlpha(b))});
                    alpha[0] += qAlpha(a);
                    alpha[1] += qAlpha(b);
                }
            EXPECT_LE(worst, atBorder ? 8 : 1) << dpr;
            EXPECT_NEAR(double(alpha[0]), double(alpha[1]), 0.002 * double(alpha[1])) << dpr;
        }
    // A clear picture draws nothing.
    QImage clear(20, 20, QImage::Format_ARGB32_Premultiplied);
    clear.fill(Qt::transparent);
    EXPECT_TRUE(wrenly::opaqueSourceOf(clear, 3).isEmpty());
}

TEST(WrenlyMascotTest, TheCharacterLayerHoldsOnlyThePictureItDraws) {
    // A picture whose opaque part has wide clear margins: the layer, blended at every frame, covers
    // that part, and nothing the whole picture would put on the stage is left outside it.
    QImage picture(120, 100, QImage::Format_ARGB32_Premultiplied);
    picture.fill(Qt::transparent);
    for (int y = 30; y < 90; ++y)
        for (int x = 25; x < 80; ++x)
            picture.setPixel(x, y, qPremultiply(qRgba(x * 2, y * 2, 90, 140 + (x + y) % 116)));
    const wrenly::Pose pose{.dy = 12, .rotateX = wrenlyTestDegrees(5), .scaleX = 0.94, .scaleY = 0.94};
    const QTransform transform = wrenly::actorTransform(pose, -3.3, 0.02, false, QPointF(90, 92));
    const QRectF target(30, 40, 120, 100);
    for (const double dpr : {1.0, 1.5}) {
        wrenly::CharacterLayer layer;
        wrenly::paintCharacterLayer(layer, picture, target, transform, dpr);
        const QRectF whole = transform.mapRect(target);
        EXPECT_LT(layer.rect.width() * layer.rect.height(), 0.5 * whole.width() * whole.height()) << dpr;
        // The whole picture on a stage, and the layer put where the stage draws it.
        const QSize stage(int(std::ceil(200 * dpr)), int(std::ceil(200 * dpr)));
        QImage expected(stage, QImage::Format_ARGB32_Premultiplied);
        expected.setDevicePixelRatio(dpr);
        expected.fill(Qt::transparent);
        QImage shown = expected.copy();
        {
            QPainter p(&expected);
            p.setRenderHint(QPainter::Antialiasing);
            p.setRenderHint(QPainter::SmoothPixmapTransform);
            p.setTransform(transform);
            p.drawImage(target, picture);
        }
        {
            QPainter p(&shown);
            wrenly::drawStageLayer(p, layer);
        }
        int worst = 0;
        for (int y = 0; y < stage.height(); ++y)
            for (int x = 0; x < stage.width(); ++x) {
                const QRgb a = shown.pixel(x, y);
                const QRgb b = expected.pixel(x, y);
                worst = std::max({worst, std::abs(qRed(a) - qRed(b)), std::abs(qGreen(a) - qGreen(b)),
                                  std::abs(qBlue(a) - qBlue(b)), std::abs(qAlpha(a) - qAlpha(b))});
            }
        EXPECT_LE(worst, 1) << dpr;
    }
}

TEST(WrenlyMascotTest, TheCharacterIsDrawnWithoutWaitingForThePool) {
    // The raster engine splits a tall fill across the global pool and waits for the parts: with the
    // pool's one thread held, a draw that split would wait until the holder gives up.
    // Opaque to its border, as the pictures are where the character stands.
    QImage picture(120, 300, QImage::Format_ARGB32_Premultiplied);
    picture.fill(QColor(0x80, 0x40, 0x20));
    QThreadPool* pool = QThreadPool::globalInstance();
    const int threads = pool->maxThreadCount();
    pool->setMaxThreadCount(1);
    QSemaphore holding, release;
    std::atomic<bool> gaveUp = false;
    pool->start([&] {
        holding.release();
        gaveUp = !release.tryAcquire(1, 5000);
    });
    holding.acquire();
    wrenly::CharacterLayer layer;
    const QTransform tilted =
        wrenly::actorTransform(wrenly::Pose{.rotateX = wrenlyTestDegrees(5), .scaleX = 1, .scaleY = 1}, 0,
                               0.02, false, QPointF(60, 150));
    wrenly::paintCharacterLayer(layer, picture, QRectF(0, 0, 120, 300), tilted, 1);
    release.release();
    pool->waitForDone();
    pool->setMaxThreadCount(threads);
    EXPECT_FALSE(gaveUp);
    EXPECT_GT(qAlpha(layer.image.pixel(layer.image.width() / 2, layer.image.height() / 2)), 0);
}

TEST(WrenlyMascotTest, BadgePictureAndAccessibility) {
    test::ScreenHost host;
    WrenlyMascot* mascot = wrenlyTestMascot(
        host, {.state = State::connecting, .size = 200, .semanticLabel = QStringLiteral("Loading")});
    auto* badge = mascot->findChild<WrenlyBadge*>(QStringLiteral("wrenly-mascot-symbol"));
    ASSERT_TRUE(badge);
    EXPECT_TRUE(badge->isVisible());
    EXPECT_TRUE(badge->isQuarterTurned());
    EXPECT_EQ(badge->glyph(), symbol(Expression::connecting));
    EXPECT_EQ(badge->color(), vessa::warning(host.colorScheme()));
    EXPECT_EQ(badge->square(), QRectF(200 - 6 - 30, 20, 30, 30));

    QAccessibleInterface* a11y = QAccessible::queryAccessibleInterface(mascot);
    ASSERT_TRUE(a11y);
    EXPECT_EQ(a11y->role(), QAccessible::Graphic);
    EXPECT_EQ(a11y->text(QAccessible::Name), QStringLiteral("Loading"));

    WrenlyMascotConfig config = mascot->config();
    config.state = State::connected;
    mascot->setConfig(config);
    EXPECT_FALSE(badge->isQuarterTurned());
    config.expression = Expression::free;
    mascot->setConfig(config);
    EXPECT_FALSE(badge->isVisible());

    // Only the expression derived from idle or disconnected is shown muted.
    config = {.state = State::idle, .size = 200};
    mascot->setConfig(config);
    EXPECT_TRUE(mascot->isPictureDesaturated());
    config.expression = Expression::disconnected;
    mascot->setConfig(config);
    EXPECT_FALSE(mascot->isPictureDesaturated());
}

TEST(WrenlyExpressionIconTest, PictureAtOneHundredTwelveAndAnOverhangingBadge) {
    test::ScreenHost host;
    auto* icon = new WrenlyExpressionIcon(Expression::connected, host.host());
    EXPECT_EQ(icon->picture().width(), 112);
    ASSERT_TRUE(icon->badge()->isVisibleTo(icon));
    EXPECT_EQ(icon->badge()->square(), QRectF(112 + 8.96 - 33.6, 0, 33.6, 33.6));
    EXPECT_FALSE(icon->badge()->isQuarterTurned());
    EXPECT_EQ(icon->badge()->color(), vessa::success(host.colorScheme()));
    auto* connecting = new WrenlyExpressionIcon(Expression::connecting, host.host());
    EXPECT_TRUE(connecting->badge()->isQuarterTurned());
}

TEST(BrandLogoTest, DecodesAtTheShownWidthTimesThePixelRatio) {
    test::ScreenHost host({.devicePixelRatio = 2});
    clearAssetImageCache();
    auto* logo = new BrandLogo(24, host.host());
    EXPECT_EQ(logo->sizeHint(), QSize(24, 24));
    EXPECT_EQ(logo->decodedWidth(), 48);
    EXPECT_TRUE(isAssetImageCached(kBrandLogoAsset, 48));
    // A second logo of the same size shares the decode.
    const int decodes = assetImageDecodeCount();
    BrandLogo second(24, host.host());
    EXPECT_EQ(assetImageDecodeCount(), decodes);
    // A new pixel ratio decodes anew.
    vessa::MediaQueryData data = host.mediaQuery()->data();
    data.devicePixelRatio = 3;
    host.setMediaQuery(data);
    EXPECT_EQ(logo->decodedWidth(), 72);
}
