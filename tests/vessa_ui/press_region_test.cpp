/*
 * Checks how a pressable region turns hover, focus, touches, keys and accessibility actions into
 * states, overlay colours and callbacks. A fixture supplies a window, a manual clock with 5 ms
 * frames and a counter that default callbacks raise. Overlay tests tell the target colour, which
 * changes with the state, from the colour on screen, which follows during a fade. The remaining
 * tests take away the callback, the tap semantics or the activity, and check what still responds.
 */
#include "tests/support/kit_testing.h"
#include "vessa_ui/controls/press_region.h"
#include "vessa_ui/foundation/frame_clock.h"
#include "vessa_ui/theme/theme.h"

#include <QAccessible>
#include <QApplication>
#include <QImage>
#include <QTest>
#include <gtest/gtest.h>

using namespace vessa;
using namespace std::chrono_literals;

namespace {
class PressRegionTest : public ::testing::Test {
protected:
    void SetUp() override { window.resize(300, 300); }

    // Adds the counting callback when the parameters have none, so region({}) can be pressed. A
    // test that needs a region without a callback must clear withCallback first.
    PressRegion* region(PressRegionParams params, QRect geometry = {10, 10, 100, 40}) {
        if (!params.onPressed && withCallback) params.onPressed = [this] { ++presses; };
        auto* r = new PressRegion(params, &window);
        r->setGeometry(geometry);
        r->show();
        return r;
    }
    // Sends the enter event straight to the widget, so the result does not depend on where the
    // real pointer is.
    void hover(QWidget* w) {
        QEnterEvent enter(QPointF(5, 5), QPointF(5, 5), QPointF(5, 5));
        QApplication::sendEvent(w, &enter);
    }
    // A widget gets keyboard focus only in an active window, so the window is shown and activated
    // first.
    void focus(QWidget* w) {
        window.show();
        window.activateWindow();
        QApplication::setActiveWindow(&window);
        w->setFocus(Qt::TabFocusReason);
    }

    // Declared before the window and so destroyed after it, which keeps the clock alive while the
    // window's children go.
    ManualFrameClock clock{std::chrono::microseconds(5000)};
    QWidget window;
    int presses = 0;
    bool withCallback = true;
};
} // namespace

TEST_F(PressRegionTest, TheDefaultOverlayShowsFocusOverHoverByBrightness) {
    for (const Brightness b : {Brightness::light, Brightness::dark}) {
        auto* theme = new Theme(ThemeData::create({.brightness = b}), &window);
        PressRegion* r = region({.overlay = StateOverlay{.showsHover = true}});
        const QColor base = b == Brightness::dark ? QColor(255, 255, 255) : QColor(0, 0, 0);
        hover(r);
        // The target needs no clock step; only the colour on screen is animated.
        EXPECT_EQ(r->overlayTarget(), withOpacity(base, 10 / 255.0));
        focus(r);
        EXPECT_TRUE(r->states().contains(WidgetState::focused));
        EXPECT_EQ(r->overlayTarget(), withOpacity(base, 31 / 255.0)); // focus wins while hovered
        clock.advance(100ms);
        EXPECT_EQ(r->overlayOnScreen(), withOpacity(base, 31 / 255.0));
        const QImage shot = window.grab().toImage();
        // The first point is the centre of the region, the second is bare window. Black at 31/255
        // over a white background, for example, gives 255 - 31 = 224.
        const QColor painted = shot.pixelColor(60, 30), around = shot.pixelColor(200, 200);
        const QColor expected = alphaBlend(withOpacity(base, 31 / 255.0), around);
        EXPECT_NEAR(painted.red(), expected.red(), 2);
        EXPECT_NEAR(painted.blue(), expected.blue(), 2);
        // Both are deleted at the end of the pass so that the second brightness does not meet the
        // first theme or region.
        delete r;
        delete theme;
    }
    // An overlay that does not show hover paints nothing for it.
    PressRegion* plain = region({.overlay = StateOverlay{}});
    hover(plain);
    EXPECT_TRUE(plain->states().contains(WidgetState::hovered));
    // No target at all, which is not the same as a transparent colour, even though the hovered
    // state itself is set.
    EXPECT_FALSE(plain->overlayTarget());
}

TEST_F(PressRegionTest, TheOverlayFadesIn50Milliseconds) {
    // Returns no colour for any state but pressed, so releasing has to fade the overlay out again.
    PressRegion* r = region({.overlay = StateColor([](const WidgetStates& s) -> std::optional<QColor> {
                                 if (s.contains(WidgetState::pressed)) return QColor(0, 0, 200, 200);
                                 return std::nullopt;
                             })});
    window.show();
    test::kitMouseDown(r, {5, 5}); // a lone tap wins at once: tap down, pressed
    EXPECT_TRUE(r->states().contains(WidgetState::pressed));
    clock.advance(30ms); // frames at 5 ms: about half way
    const QColor mid = r->overlayOnScreen();
    // After 30 of 50 ms an even fade to 200 would be at 120. The wide limits only prove that it is
    // neither at the start nor at the end.
    EXPECT_GT(mid.alpha(), 40);
    EXPECT_LT(mid.alpha(), 170);
    // Together 70 ms have passed, so the fade of 50 ms is over.
    clock.advance(40ms);
    EXPECT_EQ(r->overlayOnScreen(), QColor(0, 0, 200, 200));
    test::kitMouseUp(r, {5, 5});
    EXPECT_EQ(presses, 1);
    EXPECT_FALSE(r->states().contains(WidgetState::pressed));
    clock.advance(100ms);
    EXPECT_EQ(r->overlayOnScreen().alpha(), 0);
    // A finished fade must let go of the clock, or frames would keep running for a region at rest.
    EXPECT_FALSE(clock.hasTickers());
}

TEST_F(PressRegionTest, SemanticsKeysAndFocusability) {
    PressRegion* excluded = region({.excludeTapSemantics = true});
    QAccessibleInterface* a11y = QAccessible::queryAccessibleInterface(excluded);
    ASSERT_NE(a11y, nullptr);
    EXPECT_EQ(a11y->role(), QAccessible::Button);
    // Only the announced action is removed; the role stays a button.
    EXPECT_FALSE(a11y->actionInterface()->actionNames().contains(QAccessibleActionInterface::pressAction()));
    window.show();
    test::kitClick(excluded, {5, 5});
    focus(excluded);
    QTest::keyClick(excluded, Qt::Key_Space);
    // One from the click and one from the Space key.
    EXPECT_EQ(presses, 2); // taps and keys still work

    PressRegion* described = region({}, {10, 60, 100, 40});
    QAccessibleInterface* other = QAccessible::queryAccessibleInterface(described);
    // An assistive tool's press takes the same path as a tap and raises the same counter to 3.
    other->actionInterface()->doAction(QAccessibleActionInterface::pressAction());
    EXPECT_EQ(presses, 3);

    PressRegion* unfocusable = region({.focusable = false}, {10, 110, 100, 40});
    EXPECT_EQ(unfocusable->focusPolicy(), Qt::NoFocus);
    EXPECT_EQ(described->focusPolicy(), Qt::TabFocus);
    EXPECT_EQ(described->cursor().shape(), Qt::PointingHandCursor);
    PressRegion* arrow = region({.cursor = Qt::ArrowCursor}, {10, 160, 100, 40});
    EXPECT_EQ(arrow->cursor().shape(), Qt::ArrowCursor);
}

TEST_F(PressRegionTest, ARegionWithoutCallbackIgnoresEverything) {
    // Must come before region(), which would otherwise add the counting callback.
    withCallback = false;
    window.setCursor(Qt::CrossCursor);
    PressRegion* r = region({.overlay = StateOverlay{.showsHover = true}});
    window.show();
    test::kitClick(r, {5, 5});
    focus(r);
    QTest::keyClick(r, Qt::Key_Return);
    QTest::keyClick(r, Qt::Key_Space);
    hover(r);
    EXPECT_TRUE(r->states().isEmpty());
    EXPECT_EQ(r->focusPolicy(), Qt::NoFocus);
    EXPECT_FALSE(r->testAttribute(Qt::WA_SetCursor)); // the parent's cursor shows
    // With no cursor of its own set, the region reports the one it inherits from the window.
    EXPECT_EQ(r->cursor().shape(), Qt::CrossCursor);
    QAccessibleInterface* a11y = QAccessible::queryAccessibleInterface(r);
    EXPECT_TRUE(a11y->state().disabled);
    EXPECT_FALSE(a11y->actionInterface()->actionNames().contains(QAccessibleActionInterface::pressAction()));

    // Given a callback later it works; taken away mid-press, the press ends silently.
    r->setParams({.onPressed = [this] { ++presses; }});
    test::kitMouseDown(r, {5, 5});
    EXPECT_TRUE(r->states().contains(WidgetState::pressed));
    // Empty parameters take the callback away while the button is still down, so the release that
    // follows must find nothing to call.
    r->setParams({});
    EXPECT_FALSE(r->states().contains(WidgetState::pressed));
    test::kitMouseUp(r, {5, 5});
    EXPECT_EQ(presses, 0);
}

TEST_F(PressRegionTest, AnInactiveActivateBoxLetsTapsFallThrough) {
    // Fills the same area as the box that is put over it next, so each touch could reach either of
    // them.
    PressRegion* below = region({}, {0, 0, 200, 200});
    int top = 0;
    auto* box =
        new ActivateBox(new PressRegion(PressRegionParams{.onPressed = [&] { ++top; }}), false, &window);
    box->setGeometry(0, 0, 200, 200);
    window.show();
    // Touches go through Qt's own hit testing.
    test::kitTouchDown(&window, {50, 50});
    test::kitTouchUp(&window, {50, 50});
    EXPECT_EQ(presses, 1);
    EXPECT_EQ(top, 0);
    box->setActive(true);
    test::kitTouchDown(&window, {50, 50});
    test::kitTouchUp(&window, {50, 50});
    // The lower count stays at 1: once active, the box takes the touch and does not share it.
    EXPECT_EQ(presses, 1);
    EXPECT_EQ(top, 1);
    // Qt's own lookup now finds the box's child rather than the region below.
    EXPECT_EQ(window.childAt(50, 50), box->child());
    Q_UNUSED(below);
}
