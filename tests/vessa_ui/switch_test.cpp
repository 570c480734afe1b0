/*
 * Checks a switch that asks its parent for a change and shows the value the parent sets. One test
 * feeds numbers straight into the geometry; the others share a fixture that sends mouse events to
 * a real switch, steps a manual clock and collects the requested values in `asked`. The switch's
 * toggle, position and press values are read between clock steps, and `idle()` confirms that a
 * finished animation leaves no ticker or timer running.
 */
#include "tests/support/kit_testing.h"
#include "vessa_ui/controls/switch.h"
#include "vessa_ui/effects/liquid_glass_host.h"
#include "vessa_ui/foundation/frame_clock.h"
#include "vessa_ui/theme/media_query.h"
#include "vessa_ui/theme/theme.h"

#include <QAccessible>
#include <QApplication>
#include <QMouseEvent>
#include <QTest>
#include <gtest/gtest.h>

using namespace vessa;
using namespace std::chrono_literals;

namespace {
class SwitchTest : public ::testing::Test {
protected:
    void SetUp() override {
        theme = new Theme(ThemeData::create({.tapTargetSize = TapTargetSize::padded}), &window);
        window.resize(200, 100);
    }
    // A switch whose parent takes every change it asks for (or none, with `follows` false).
    Switch* owned(bool value, bool follows = true) {
        auto* sw = new Switch(value, nullptr, &window);
        // The request is recorded whether or not the parent follows it. With `follows` false the
        // value is never set, so the switch has to stay where it was.
        sw->setOnChanged([this, sw, follows](bool next) {
            asked.push_back(next);
            if (follows) sw->setValue(next);
        });
        sw->setGeometry(QRect(QPoint(20, 20), sw->sizeHint()));
        window.show();
        return sw;
    }
    // A mouse drag by `dx` from the thumb's resting place, in steps of 2 pixels.
    void drag(Switch* sw, int dx) {
        const QPoint from(20, 24);
        switchMouse(sw, QEvent::MouseButtonPress, from);
        const int step = dx > 0 ? 2 : -2;
        // `moved` carries the sign of `dx`, so one loop serves both directions. Keep `dx` even:
        // with an odd one the last move stops a pixel short of the release point.
        for (int moved = step; std::abs(moved) <= std::abs(dx); moved += step) {
            clock.advance(10ms);
            switchMouse(sw, QEvent::MouseMove, from + QPoint(moved, 0));
        }
        clock.advance(100ms); // held still: no fling
        switchMouse(sw, QEvent::MouseButtonRelease, from + QPoint(dx, 0));
    }
    static void switchMouse(QWidget* w, QEvent::Type type, QPoint at) {
        // Qt reports a move with no button of its own but the held ones in `buttons`, and a
        // release with the button already missing from them. The event goes straight to `w`, so an
        // overlapping widget cannot intercept it.
        const Qt::MouseButtons held = type == QEvent::MouseButtonRelease ? Qt::NoButton : Qt::LeftButton;
        QMouseEvent e(type, at, w->mapToGlobal(at), type == QEvent::MouseMove ? Qt::NoButton : Qt::LeftButton,
                      held, Qt::NoModifier);
        QApplication::sendEvent(w, &e);
    }
    bool idle() const { return !clock.hasTickers() && clock.timerCount() == 0; }

    // The clock comes before the window so that it is destroyed after it; the switches in the
    // window run on its frames to the end.
    ManualFrameClock clock{std::chrono::microseconds(5000)};
    QWidget window;
    Theme* theme = nullptr;
    std::vector<bool> asked;
};
} // namespace

TEST(SwitchGeometryTest, TrackThumbStretchAndTravel) {
    const QSizeF box(60, 48);
    struct Case {
        const char* name;
        double t, position, p;
        bool rtl;
        QRectF thumb;
    };
    // `position` moves the centre over 20 pixels, from x 20 to x 40, `t` stretches the thumb in
    // mid-travel and `p` grows it from 24 to 40. Pressed at half way, the size is 40 + 10 by 40 -
    // 2 and the centre (30, 24), which puts the corner at (30 - 25, 24 - 19) = (5, 5). A position
    // of 1.05 adds 1 pixel to the resting 28. Right to left mirrors the ends.
    const Case cases[] = {
        {"off", 0, 0, 0, false, {8, 12, 24, 24}},
        {"on", 1, 1, 0, false, {28, 12, 24, 24}},
        {"mid-travel stretches", 0.5, 0.5, 0, false, {13, 13, 34, 22}},
        {"pressed off", 0, 0, 1, false, {0, 4, 40, 40}},
        {"pressed mid-travel", 0.5, 0.5, 1, false, {5, 5, 50, 38}},
        {"overshoot past on", 1, 1.05, 0, false, {29, 12, 24, 24}},
        {"right to left, off", 0, 0, 0, true, {28, 12, 24, 24}},
        {"right to left, on", 1, 1, 0, true, {8, 12, 24, 24}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const SwitchGeometry g = SwitchGeometry::of(box, c.t, c.position, c.p, c.rtl);
        EXPECT_EQ(g.track, QRectF(4, 8, 52, 32));
        EXPECT_NEAR(g.thumb.x(), c.thumb.x(), 1e-9);
        EXPECT_NEAR(g.thumb.y(), c.thumb.y(), 1e-9);
        EXPECT_NEAR(g.thumb.width(), c.thumb.width(), 1e-9);
        EXPECT_NEAR(g.thumb.height(), c.thumb.height(), 1e-9);
    }
    EXPECT_EQ(SwitchGeometry::of({60, 40}, 0, 0, 0, false).track, QRectF(4, 4, 52, 32));
}

TEST_F(SwitchTest, ATapAsksOnceAndSwellsEvenWhenTheParentSaysNo) {
    Switch* sw = owned(false, false);
    EXPECT_EQ(sw->size(), QSize(60, 48));
    // Press and release happen without any clock time between them, so the swelling seen 100 ms
    // later has to outlast the finger.
    switchMouse(sw, QEvent::MouseButtonPress, {20, 24});
    switchMouse(sw, QEvent::MouseButtonRelease, {20, 24});
    EXPECT_EQ(asked, std::vector<bool>{true});
    clock.advance(100ms);
    EXPECT_GT(sw->pressValue(), 0.5); // swelling
    EXPECT_EQ(sw->toggleValue(), 0.0);
    clock.advance(400ms);
    EXPECT_EQ(sw->pressValue(), 0.0);
    EXPECT_EQ(sw->toggleValue(), 0.0);
    EXPECT_FALSE(sw->value());
    EXPECT_TRUE(idle());

    // A shrink-wrapped tap target: 60 by 40, the track unchanged.
    theme->setData(ThemeData::create({.tapTargetSize = TapTargetSize::shrinkWrap}));
    EXPECT_EQ(sw->sizeHint(), QSize(60, 40));
}

TEST_F(SwitchTest, DragsDecideAtHalfTheTravel) {
    Switch* sw = owned(false);
    drag(sw, 12); // 0.6 of the travel
    EXPECT_EQ(asked, std::vector<bool>{true});
    clock.advance(500ms);
    EXPECT_EQ(sw->toggleValue(), 1.0);
    EXPECT_TRUE(idle());

    // Both switches report into the same `asked`, hence the clear before the second drag. 8 of 20
    // pixels is 0.4, below the half that would ask for a change.
    Switch* other = owned(false);
    other->move(20, 50);
    asked.clear();
    drag(other, 8); // 0.4: back to off, linearly, without a word
    EXPECT_TRUE(asked.empty());
    EXPECT_NEAR(other->toggleValue(), 0.4, 1e-9);
    clock.advance(60ms);
    EXPECT_NEAR(other->positionValue(), other->toggleValue(), 1e-9); // linear on the way back
    EXPECT_LT(other->toggleValue(), 0.4);
    clock.advance(500ms);
    EXPECT_EQ(other->toggleValue(), 0.0);
    EXPECT_TRUE(idle());
}

TEST_F(SwitchTest, RightToLeftDragsTowardsTheLeft) {
    window.setLayoutDirection(Qt::RightToLeft);
    Switch* sw = owned(false);
    EXPECT_NEAR(sw->geometryNow().thumb.center().x(), 40, 1e-9); // off stands on the right
    const QPoint from(40, 24);
    switchMouse(sw, QEvent::MouseButtonPress, from);
    for (int moved = 2; moved <= 14; moved += 2) {
        clock.advance(10ms);
        switchMouse(sw, QEvent::MouseMove, from - QPoint(moved, 0));
    }
    // 14 of 20 pixels is 0.7. The movement is leftwards, so the sign is flipped for right to left.
    EXPECT_NEAR(sw->toggleValue(), 0.7, 1e-9);
    EXPECT_NEAR(sw->geometryNow().thumb.center().x(), 40 - 14, 1e-9); // under the finger
    clock.advance(100ms);
    switchMouse(sw, QEvent::MouseButtonRelease, from - QPoint(14, 0));
    EXPECT_EQ(asked, std::vector<bool>{true});
}

TEST_F(SwitchTest, AParentChangeJumpsAcrossWithOvershootAndKeysAndReadersFlip) {
    Switch* sw = owned(false);
    sw->setValue(true);
    double highest = 0;
    bool swelled = false;
    // 80 frames of 5 ms cover 400 ms. The peak falls somewhere between the ends, so each frame is
    // sampled; a single look at the end would miss both the overshoot and the swelling.
    for (int i = 0; i < 80; ++i) {
        clock.advance(5ms);
        highest = std::max(highest, sw->positionValue());
        swelled = swelled || sw->pressValue() > 0;
    }
    EXPECT_GT(highest, 1.0); // the overshoot carries it past its end
    EXPECT_TRUE(swelled);
    EXPECT_EQ(sw->positionValue(), 1.0);
    EXPECT_TRUE(idle());

    asked.clear();
    window.activateWindow();
    QApplication::setActiveWindow(&window);
    sw->setFocus(Qt::TabFocusReason);
    QTest::keyClick(sw, Qt::Key_Space);
    EXPECT_EQ(asked, std::vector<bool>{false});
    QAccessibleInterface* a11y = QAccessible::queryAccessibleInterface(sw);
    ASSERT_NE(a11y, nullptr);
    EXPECT_TRUE(a11y->state().checkable);
    EXPECT_FALSE(a11y->state().checked);
    // The space key has just turned the switch off, so this toggle asks for true, and the state
    // follows because the parent accepts.
    a11y->actionInterface()->doAction(QAccessibleActionInterface::toggleAction());
    EXPECT_EQ(asked, (std::vector<bool>{false, true}));
    EXPECT_TRUE(a11y->state().checked);

    // Without animations the change shows at once.
    new MediaQuery(MediaQueryData{.disableAnimations = true}, &window);
    sw->setValue(false);
    clock.advance(5ms);
    EXPECT_EQ(sw->toggleValue(), 0.0);
    clock.advance(1s);
    EXPECT_TRUE(idle());
}

TEST_F(SwitchTest, PressedThumbTurnsWhiteOrIntoAGlassLens) {
    Switch* sw = owned(false);
    auto thumbCentre = [&] {
        const QPoint at = sw->mapTo(&window, sw->geometryNow().thumb.center().toPoint());
        return window.grab().toImage().pixelColor(at);
    };
    switchMouse(sw, QEvent::MouseButtonPress, QPoint(20, 24));
    clock.advance(300ms);
    ASSERT_NEAR(sw->pressValue(), 1.0, 1e-9);
    EXPECT_FALSE(sw->showsLens());
    EXPECT_EQ(thumbCentre(), QColor(Qt::white));

    // The scope arrives while the thumb is held, so the pressed look has to change without a new
    // press.
    new LiquidGlassScope(true, std::nullopt, &window);
    EXPECT_TRUE(sw->showsLens());
    EXPECT_NE(thumbCentre(), QColor(Qt::white)); // the solid thumb is gone; the lens shows through

    switchMouse(sw, QEvent::MouseButtonRelease, QPoint(20, 24));
    clock.advance(1s);
    EXPECT_FALSE(sw->showsLens()); // at rest the thumb is solid again
    EXPECT_TRUE(idle());
}
