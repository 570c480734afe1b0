/*
 * Tests the activity indicators and progress bars, first their pure timing and geometry rules,
 * then live widgets. The fixture supplies a themed window and a frame clock with 10 ms frames that
 * moves only when a test advances it. The widget tests read state and rendered pixels at chosen
 * moments, and several check that hidden, collapsed or deleted widgets leave no ticker on the
 * clock.
 */
#include "tests/support/kit_testing.h"
#include "vessa_ui/foundation/animation.h"
#include "vessa_ui/foundation/frame_clock.h"
#include "vessa_ui/shell/activity_indicator.h"
#include "vessa_ui/theme/media_query.h"
#include "vessa_ui/theme/theme.h"

#include <QAccessible>
#include <QImage>
#include <gtest/gtest.h>

#include <cmath>

using namespace vessa;
using namespace std::chrono_literals;

namespace {
// Renders onto a transparent image, so a pixel with some alpha must have been painted.
// DrawChildren alone leaves out the window background, which could otherwise fill the image for a
// widget that drew nothing.
bool activityPaintsAnything(QWidget* w) {
    QImage image(w->size(), QImage::Format_ARGB32);
    image.fill(Qt::transparent);
    w->render(&image, QPoint(), QRegion(), QWidget::DrawChildren);
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            if (qAlpha(image.pixel(x, y)) > 0) return true;
    return false;
}

class ActivityTest : public ::testing::Test {
protected:
    void SetUp() override {
        new Theme(std::make_shared<const ThemeData>(), &window);
        window.resize(300, 700);
    }
    // Declared before the window and so destroyed after it: widgets still on the window are gone
    // before the clock they tick on.
    ManualFrameClock clock{std::chrono::microseconds(10000)};
    QWidget window;
};
} // namespace

TEST(ActivityRulesTest, ArcStrokeWaveRelayHopsAndProgressValues) {
    // The widths match a ninth of the side held between 1.5 and 4: 10 / 9 is 1.11 and is raised to
    // 1.5, 18 / 9 is 2, and 60 / 9 is 6.67 and is cut to 4.
    EXPECT_EQ(activity_rules::arcStrokeWidth(13.5), 1.5);
    EXPECT_EQ(activity_rules::arcStrokeWidth(10), 1.5);
    EXPECT_EQ(activity_rules::arcStrokeWidth(18), 2);
    EXPECT_EQ(activity_rules::arcStrokeWidth(36), 4);
    EXPECT_EQ(activity_rules::arcStrokeWidth(60), 4);
    EXPECT_NEAR(activity_rules::arcRadius(24), (20 - 24.0 / 9) / 2, 1e-9);
    // A side this small leaves no room inside the stroke, so the radius is zero or negative and
    // not a drawable arc.
    EXPECT_LE(activity_rules::arcRadius(1.5), 0);

    // A tenth of a turn at rest, 0.62 at the breath's top, twice per cycle.
    EXPECT_NEAR(activity_rules::arcPose(0).sweep, 0.1, 1e-12);
    EXPECT_NEAR(activity_rules::arcPose(0.25).sweep, 0.62, 1e-12);
    EXPECT_NEAR(activity_rules::arcPose(0.5).sweep, 0.1, 1e-12);
    EXPECT_NEAR(activity_rules::arcPose(0.25).start, 0.75 + 0.14, 1e-12);
    EXPECT_NEAR(activity_rules::arcPulse(0.25), 0.8, 1e-12);
    EXPECT_EQ(activity_rules::phaseAt(4800ms, activity_rules::arcPeriod), 0.5);

    // A presence scales the visibility, so a fully grown relay is still invisible at presence 0.
    // Without a presence the first argument passes through unchanged.
    EXPECT_EQ(activity_rules::relayVisibility(1, 0.0), 0);
    EXPECT_EQ(activity_rules::relayVisibility(1, 0.5), 0.5);
    EXPECT_EQ(activity_rules::relayVisibility(0.3, std::nullopt), 0.3);
    // The hop fills the first half of the cycle: its top is at a quarter, it is down again at the
    // half, and it rests from there, as at 0.8.
    EXPECT_EQ(activity_rules::relayLift(0), 0);
    EXPECT_EQ(activity_rules::relayLift(0.25), 1);
    EXPECT_EQ(activity_rules::relayLift(0.5), 0);
    EXPECT_EQ(activity_rules::relayLift(0.8), 0);
    // Shape 1 runs a sixth of a cycle behind. 0.1 - 0.167 falls below zero, so a whole turn is
    // added and the phase is about 0.933.
    EXPECT_NEAR(activity_rules::relayShapePhase(0.1, 1), 0.1 - 1.0 / 6 + 1, 1e-12);
    EXPECT_EQ(activity_rules::riseAt(240ms), 1);
    EXPECT_EQ(activity_rules::riseAt(0ms), 0);

    // The bar's two segments; the first alone at the loop's start.
    EXPECT_FALSE(activity_rules::loadingBarSegment(0, 0));
    EXPECT_FALSE(activity_rules::loadingBarSegment(1, 0.3));
    ASSERT_TRUE(activity_rules::loadingBarSegment(0, 0.3));
    // Ends the test if the segment is absent, because the next check dereferences the optional.
    ASSERT_TRUE(activity_rules::loadingBarSegment(0, 0.5));
    EXPECT_EQ(activity_rules::loadingBarSegment(0, 0.5)->end, 1);
    EXPECT_FALSE(activity_rules::loadingBarSegment(0, 1.0)); // run out at the far edge

    struct Case {
        double value;
        double fraction;
        const char* text;
    };
    // Values outside 0 to 1 go to the nearer end. NaN needs its own case, since it compares false
    // with both bounds and would slip through a plain clamp. 0.404 keeps its exact fraction while
    // its text is rounded to 40%.
    const Case cases[] = {{1.3, 1, "100%"}, {-0.1, 0, "0%"}, {std::nan(""), 0, "0%"}, {0.404, 0.404, "40%"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(activity_rules::progressFraction(c.value), c.fraction);
        EXPECT_EQ(activity_rules::progressText(c.value), c.text);
    }
}

TEST_F(ActivityTest, SpinnersTurnInStepAndHoldNoTickerWhileHidden) {
    auto* first = new ActivityIndicator({.size = 36}, &window);
    window.show();
    EXPECT_TRUE(first->isTicking());
    clock.advance(1000ms);
    auto* second = new ActivityIndicator({}, &window);
    second->show();
    EXPECT_EQ(second->side(), 24);
    clock.advance(370ms);
    // The second spinner was created 1000 ms after the first, so equal phases mean that the phase
    // follows shared time and not each widget's own start.
    EXPECT_EQ(first->phase(), second->phase());
    EXPECT_TRUE(activityPaintsAnything(first));

    first->hide();
    second->hide();
    EXPECT_FALSE(clock.hasTickers());
    second->show();
    EXPECT_TRUE(clock.hasTickers());
    // Deleted while shown and ticking, so the destructor has to release the ticker without a hide
    // first.
    delete second;
    delete first;
    EXPECT_FALSE(clock.hasTickers());
}

TEST_F(ActivityTest, TheRelayGrowsWithItsPresence) {
    MediaQueryData data;
    data.size = QSizeF(300, 700);
    new MediaQuery(data, &window);
    ConstantAnimation hidden(0, AnimationStatus::dismissed), half(0.5, AnimationStatus::forward);
    auto* holder = new QWidget(&window);
    auto* presence = new ActivityPresence(&hidden, holder);
    auto* relay = new ActivityIndicator({.relay = true}, holder);
    holder->resize(200, 200);
    window.show();
    EXPECT_EQ(relay->side(), 128); // 0.8 × 160
    clock.advance(300ms);          // grown in
    // Growth ends at 240 ms, so the 300 ms advance is past it.
    EXPECT_EQ(relay->rise(), 1);
    // No layout sizes the relay here, and the paint check renders an image of the widget's own
    // size.
    relay->resize(relay->sizeHint());
    EXPECT_EQ(relay->visibility(), 0);
    EXPECT_FALSE(activityPaintsAnything(relay));
    // A ConstantAnimation cannot change its value, so the presence is switched to another
    // animation. The relay must follow without a frame in between.
    presence->setPresence(&half);
    EXPECT_EQ(relay->visibility(), 0.5);
    EXPECT_TRUE(activityPaintsAnything(relay));
}

TEST_F(ActivityTest, ReducedMotionPulsesAndTheRelayNeedsNoRise) {
    MediaQueryData data;
    data.disableAnimations = true;
    new MediaQuery(data, &window);
    auto* relay = new ActivityIndicator({.relay = true}, &window);
    auto* arc = new ActivityIndicator({.size = 24}, &window);
    arc->move(0, 200);
    relay->resize(relay->sizeHint());
    window.show();
    // The clock has not been advanced, so the full rise comes from reduced motion and not from
    // elapsed time.
    EXPECT_EQ(relay->rise(), 1);
    EXPECT_TRUE(activityPaintsAnything(relay));
    EXPECT_TRUE(activityPaintsAnything(arc));
}

TEST_F(ActivityTest, TheLoadingBarGrowsShrinksAndRestartsItsLoop) {
    auto* bar = new LoadingBar(true, &window);
    bar->resize(300, 3);
    window.show();
    EXPECT_EQ(bar->heightFactor(), 1);
    EXPECT_TRUE(bar->isLooping());
    bar->setBarVisible(false);
    clock.advance(100ms);
    EXPECT_GT(bar->heightFactor(), 0);
    EXPECT_LT(bar->heightFactor(), 1);
    // The size hint keeps the full height while the bar shrinks and drops to 0 only once it has
    // collapsed.
    EXPECT_EQ(bar->sizeHint().height(), 3);
    clock.advance(130ms);
    EXPECT_EQ(bar->heightFactor(), 0);
    EXPECT_EQ(bar->sizeHint().height(), 0);
    // Collapsing ends the loop as well as the height animation; a loop left running would keep
    // asking for frames.
    EXPECT_FALSE(clock.hasTickers());

    bar->setBarVisible(true);
    EXPECT_TRUE(bar->isLooping());
    clock.advance(250ms);
    EXPECT_EQ(bar->heightFactor(), 1);
    // Hiding the widget itself must also stop the ticker, although the bar is still set visible
    // and looping.
    bar->hide();
    EXPECT_FALSE(clock.hasTickers());
}

TEST_F(ActivityTest, TheProgressBarPaintsAndReportsItsClampedValue) {
    auto* bar = new LinearProgressIndicator({.value = 1.3, .trackColor = QColor(200, 200, 200)}, &window);
    bar->resize(100, 4);
    window.show();
    QAccessibleInterface* node = QAccessible::queryAccessibleInterface(bar);
    ASSERT_NE(node, nullptr);
    EXPECT_EQ(node->role(), QAccessible::ProgressBar);
    EXPECT_EQ(node->text(QAccessible::Value), "100%");
    const QColor primary = Theme::of(bar).colorScheme().primary;
    // x = 97 is close to the right end of the 100 px bar, so the primary colour here shows that
    // 1.3 fills it.
    EXPECT_EQ(bar->grab().toImage().pixelColor(97, 2), primary);

    bar->setValue(-0.1);
    EXPECT_EQ(node->text(QAccessible::Value), "0%");
    EXPECT_EQ(bar->grab().toImage().pixelColor(50, 2), QColor(200, 200, 200));
    bar->setValue(std::nan(""));
    EXPECT_EQ(bar->fraction(), 0);
    EXPECT_EQ(node->text(QAccessible::Value), "0%");
    bar->setValue(0.5);
    EXPECT_EQ(node->text(QAccessible::Value), "50%");
    // Half of 100 px is filled, so x = 25 lies in the fill and x = 75 on the track.
    EXPECT_EQ(bar->grab().toImage().pixelColor(25, 2), primary);
    EXPECT_EQ(bar->grab().toImage().pixelColor(75, 2), QColor(200, 200, 200));
}
