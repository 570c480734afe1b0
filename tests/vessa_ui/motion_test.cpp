/*
 * Drives the motion helpers, AnimatedVisibility and ThemeCrossFade with a ManualFrameClock, so
 * that the tests decide how much time passes and can compare mid-animation values with exact
 * numbers. The animated tests build the clock before the widgets, trigger a change, typically pump
 * one frame to start it and then advance by a known span. No layout sits above the widgets, so a
 * test resizes them to their new size hint itself before it looks at child geometry. A finished
 * animation must leave no ticker on the clock.
 */
#include "vessa_ui/effects/animated_visibility.h"
#include "vessa_ui/effects/theme_cross_fade.h"
#include "vessa_ui/foundation/animation.h"
#include "vessa_ui/foundation/frame_clock.h"
#include "vessa_ui/foundation/motion.h"
#include "vessa_ui/theme/media_query.h"
#include "vessa_ui/theme/theme.h"

#include <QPainter>
#include <QPushButton>
#include <QScreen>
#include <gtest/gtest.h>

using namespace vessa;
using namespace std::chrono_literals;

namespace {
class FixedBox : public QWidget {
public:
    explicit FixedBox(QSize size) : size_(size) {}
    QSize sizeHint() const override { return size_; }

private:
    QSize size_;
};

// Fills itself with the surface colour of the theme it sees.
class SurfaceSwatch : public QWidget {
public:
    using QWidget::QWidget;

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter(this).fillRect(rect(), Theme::of(this).colorScheme().surface);
    }
};
} // namespace

TEST(MotionTest, FrameIntervalAndEnterPose) {
    EXPECT_EQ(frameIntervalOf(nullptr).count(), 0);
    QWidget w;
    const double rate = w.screen()->refreshRate();
    if (rate > 0) {
        // The interval is whole microseconds, cut rather than rounded: 60 Hz gives 16666. Screens
        // reporting no rate are skipped to avoid the division by zero.
        EXPECT_EQ(frameIntervalOf(&w).count(), static_cast<long long>(1000000 / rate));
    }
    EXPECT_EQ(fadeSlideEnterPose(0).offsetY, 12.0);
    EXPECT_EQ(fadeSlideEnterPose(0).opacity, 0.0);
    // Opacity runs four times as fast as the pose: 0.125 gives 0.5 and at 0.25 it is full, while
    // the 12-pixel offset still eases to 0 at 1.
    EXPECT_DOUBLE_EQ(fadeSlideEnterPose(0.125).opacity, 0.5);
    EXPECT_EQ(fadeSlideEnterPose(0.25).opacity, 1.0);
    EXPECT_NEAR(fadeSlideEnterPose(0.5).offsetY, 12.0 * (1 - 0.950247475324), 1e-9);
    EXPECT_EQ(fadeSlideEnterPose(1).offsetY, 0.0);
    EXPECT_EQ(dropletSpring().damping, 20.55237212586421);
}

TEST(AnimatedVisibilityTest, CollapsesAlongItsAxisAndReversesSmoothly) {
    ManualFrameClock clock(10ms);
    AnimatedVisibility sidebar(VisibilityMotion::sidebar, true);
    auto* first = new FixedBox({200, 50});
    sidebar.setChild(first);
    sidebar.show();
    sidebar.resize(sidebar.sizeHint());
    EXPECT_EQ(sidebar.sizeHint(), QSize(200, 50));
    EXPECT_EQ(first->geometry(), QRect(0, 0, 200, 50));

    sidebar.setVisibility(false);
    EXPECT_TRUE(sidebar.testAttribute(Qt::WA_TransparentForMouseEvents));
    clock.pump();
    clock.advance(150ms);
    const double v = sidebar.value();
    // The reverse curve is the cubic (0.3, 0, 1, 1) flipped.
    EXPECT_NEAR(v, 1.0 - Cubic(0.3, 0, 1, 1).transform(0.5), 1e-9);
    // The width is rounded up and the child moves left by the hidden share: with v = 0.6 the box
    // is 120 wide and the child sits at -80, leaving its right 120 pixels in view.
    EXPECT_EQ(sidebar.sizeHint().width(), int(std::ceil(200 * v)));
    sidebar.resize(sidebar.sizeHint());
    EXPECT_EQ(first->x(), int(std::lround(-200 * (1 - v)))); // slid towards the start

    // A new child while hiding waits; showing again reverses from where it is and presents it.
    auto* second = new FixedBox({120, 50});
    sidebar.setChild(second);
    EXPECT_EQ(sidebar.presentedChild(), first);
    sidebar.setVisibility(true);
    EXPECT_EQ(sidebar.presentedChild(), second);
    // The controller's value is linear time, not the eased value(): 150 ms of hiding left it at
    // 0.5, and turning round must not move it.
    EXPECT_NEAR(sidebar.controller()->value(), 0.5, 1e-9);
    clock.pump();
    EXPECT_LT(std::abs(sidebar.controller()->value() - 0.5), 0.05);
    clock.advance(1s);
    EXPECT_EQ(sidebar.value(), 1.0);
    EXPECT_EQ(sidebar.sizeHint(), QSize(120, 50));
    EXPECT_FALSE(second->graphicsEffect());

    // Hidden to the end: the child is dropped and the widget takes no room.
    sidebar.setVisibility(false);
    clock.advance(1s);
    EXPECT_FALSE(sidebar.includesChild());
    EXPECT_EQ(sidebar.sizeHint(), QSize(0, 0));
    EXPECT_FALSE(second->isVisibleTo(&sidebar));
    EXPECT_FALSE(clock.hasTickers());
}

TEST(AnimatedVisibilityTest, StartsHiddenWithoutShowingItsChildAndExcludesFocus) {
    ManualFrameClock clock(10ms);
    AnimatedVisibility bar(VisibilityMotion::bottomNavigation, false);
    auto* child = new QPushButton("tab");
    child->setFocusPolicy(Qt::StrongFocus);
    bar.setChild(child);
    bar.show();
    // Hiding what is already hidden must not start an animation; the ticker check below would
    // catch one.
    bar.setVisibility(false);
    EXPECT_FALSE(child->isVisibleTo(&bar));
    EXPECT_EQ(bar.sizeHint(), QSize(0, 0));
    EXPECT_FALSE(clock.hasTickers());

    bar.setVisibility(true);
    clock.pump();
    clock.advance(30ms);
    const QSize natural = child->sizeHint();
    bar.resize(bar.sizeHint());
    EXPECT_LT(bar.height(), natural.height());
    // Anchored at the bottom and slid down by the hidden share: it stays at the top of the box.
    EXPECT_LE(std::abs(child->y()), 1); // up to rounding of the collapsed height
    EXPECT_EQ(child->focusPolicy(), Qt::StrongFocus);
    bar.setVisibility(false);
    // Focus goes at the moment hiding starts, with no frame in between, and the child's own policy
    // comes back when it is shown again.
    EXPECT_EQ(child->focusPolicy(), Qt::NoFocus);
    bar.setVisibility(true);
    EXPECT_EQ(child->focusPolicy(), Qt::StrongFocus);

    // A child without a size hint is measured by its minimum size.
    AnimatedVisibility panel(VisibilityMotion::sidebar, true);
    auto* plain = new QWidget;
    plain->setMinimumSize(70, 40);
    panel.setChild(plain);
    EXPECT_EQ(panel.sizeHint(), QSize(70, 40));
}

TEST(ThemeCrossFadeTest, FadesTheOldFrameOutOverTheNewTheme) {
    ManualFrameClock clock(10ms);
    QWidget host;
    host.resize(40, 40);
    auto* theme = new Theme(ThemeData::create(), &host);
    auto* swatch = new SurfaceSwatch(&host);
    swatch->resize(40, 40);
    ThemeCrossFade fade(&host);
    host.show();
    const QColor oldSurface = Theme::of(&host).colorScheme().surface;

    theme->setData(ThemeData::create({.brightness = Brightness::dark}));
    const QColor newSurface = Theme::of(&host).colorScheme().surface;
    // setData() itself must take the picture of the old look; no frame has run yet. The check is
    // fatal, since the next line reads the snapshot.
    ASSERT_TRUE(fade.hasSnapshot());
    EXPECT_EQ(fade.snapshot().toImage().pixelColor(20, 20), oldSurface);
    clock.pump();
    clock.advance(100ms);
    EXPECT_NEAR(fade.oldFrameOpacity(), 0.5, 1e-9);
    const QColor mixed = host.grab().toImage().pixelColor(20, 20);
    // Half the old frame over the new one gives the mean of both colours: 250 and 20 would give
    // 135. The tolerance of 2 absorbs 8-bit rounding.
    EXPECT_NEAR(mixed.red(), (oldSurface.red() + newSurface.red()) / 2.0, 2);
    EXPECT_NEAR(mixed.blue(), (oldSurface.blue() + newSurface.blue()) / 2.0, 2);

    // A resize stops drawing the old frame; the end releases it.
    host.resize(41, 40);
    EXPECT_EQ(fade.oldFrameOpacity(), 0.0);
    clock.advance(200ms);
    EXPECT_FALSE(fade.hasSnapshot());
    EXPECT_FALSE(clock.hasTickers());

    // With animations disabled the theme switches at once.
    new MediaQuery(MediaQueryData{.disableAnimations = true}, &host);
    theme->setData(ThemeData::create());
    EXPECT_FALSE(fade.hasSnapshot());
    EXPECT_FALSE(clock.hasTickers());
}
