/*
 * Drives press surfaces with synthetic mouse, touch, key and accessibility events and checks the
 * tint or ink value, the reported widget states, the focus ring and the number of presses. A
 * fixture holds the window, a manual clock that moves only when a test advances it, and a states
 * controller shared by the surfaces made from its tint() parameters. A typical test places a
 * surface, shows the window, sends a press, advances past a delay or a fade, and ends by checking
 * that the clock has nothing left to run.
 */
#include "tests/support/kit_testing.h"
#include "vessa_ui/controls/press_region.h"
#include "vessa_ui/controls/press_surface.h"
#include "vessa_ui/controls/surface.h"
#include "vessa_ui/foundation/animation.h"
#include "vessa_ui/foundation/focus.h"
#include "vessa_ui/foundation/frame_clock.h"
#include "vessa_ui/foundation/widget_state.h"
#include "vessa_ui/scrolling/scroll_view.h"
#include "vessa_ui/theme/context.h"
#include "vessa_ui/theme/media_query.h"
#include "vessa_ui/theme/theme.h"

#include <QAccessible>
#include <QApplication>
#include <QTest>
#include <gtest/gtest.h>

using namespace vessa;
using namespace std::chrono_literals;
using test::KitBox;

namespace {
// A window with a theme, a frame clock and a states controller; surfaces placed by hand.
class PressSurfaceTest : public ::testing::Test {
protected:
    void SetUp() override {
        window.resize(400, 600);
        new Theme(ThemeData::create({.platform = TargetPlatform::linux}), &window);
    }

    // The base parameters, which tests copy and alter. Surfaces built from them share one press
    // counter and one states controller, so a test with several surfaces needs its own counter to
    // tell them apart.
    PressSurfaceParams tint() {
        PressSurfaceParams p;
        p.fill = QColor(200, 40, 40);
        p.shape = AppShape::all(8);
        p.look = PressLook::tint;
        p.onPressed = [this] { ++presses; };
        p.statesController = &states;
        return p;
    }

    PressSurface* place(const PressSurfaceParams& params, QWidget* parent, QRect geometry) {
        auto* s = new PressSurface(params, parent);
        s->setChild(new KitBox({40, 20}));
        s->setGeometry(geometry);
        // Qt keeps a child hidden when it is added to a parent that is already visible, so the
        // surface is shown explicitly; before window.show() this has no visible effect yet.
        s->show();
        return s;
    }

    // A list 200 tall whose content is `contentHeight` tall; the content is returned.
    QWidget* list(int contentHeight) {
        // The view is 200 tall, so content of 1000 can scroll and content of 150 cannot; surfaces
        // choose their press delay by that. The view is not shown here, so list() has to be called
        // before window.show().
        auto* view = new ScrollView(Axis::vertical, &window);
        auto* content = new KitBox({400, contentHeight});
        view->setContent(content);
        view->setGeometry(0, 0, 400, 200);
        return content;
    }

    bool pressed() const { return states.contains(WidgetState::pressed); }
    // Looks at both kinds of pending work: tickers, which drive animations, and timers, such as a
    // press delay. Either one left over would keep the clock awake after the surface has settled.
    bool idle() const { return !clock.hasTickers() && clock.timerCount() == 0; }

    // Members are destroyed in reverse order, so the window and the surfaces in it go before the
    // states controller and the clock they use.
    ManualFrameClock clock{std::chrono::microseconds(10000)};
    WidgetStatesController states;
    QWidget window;
    int presses = 0;
};
} // namespace

TEST_F(PressSurfaceTest, TintInAScrollingListWaitsAndFades) {
    PressSurface* s = place(tint(), list(1000), {0, 0, 400, 60});
    window.show();

    // A tap within 150 ms calls onPressed and never tints.
    test::kitMouseDown(s, {10, 10});
    EXPECT_TRUE(s->isPressDelayPending());
    clock.advance(100ms);
    EXPECT_EQ(s->pressValue(), 0.0);
    EXPECT_FALSE(pressed());
    // Lifting at 100 ms ends the delay early: the press is reported, and the idle check proves the
    // delay timer was dropped and cannot tint later.
    test::kitMouseUp(s, {10, 10});
    EXPECT_EQ(presses, 1);
    EXPECT_FALSE(s->isTinting());
    EXPECT_FALSE(pressed());
    EXPECT_TRUE(idle());

    // Held past 150 ms: full tint at once, then 250 ms ease-in-out back to nothing.
    test::kitMouseDown(s, {10, 10});
    clock.advance(160ms);
    EXPECT_EQ(s->pressValue(), 1.0);
    EXPECT_TRUE(s->isTinting());
    EXPECT_TRUE(pressed());
    test::kitMouseUp(s, {10, 10});
    EXPECT_EQ(presses, 2);
    // Frames fall every 10 ms: the fade starts on the first frame after the lift.
    clock.advance(130ms);
    // The fade starts 10 ms after the lift, so 120 of its 250 ms have run, which is 0.48 rather
    // than 0.5. On the steep middle of the curve that shifts the value by about 0.03, hence the
    // wide tolerance.
    EXPECT_NEAR(s->pressValue(), 1.0 - Curves::easeInOut()->transform(0.5), 0.08);
    // The pressed state lasts as long as the fade, not just as long as the button is held.
    EXPECT_TRUE(pressed());
    clock.advance(150ms);
    EXPECT_EQ(s->pressValue(), 0.0);
    EXPECT_FALSE(pressed());
    EXPECT_FALSE(s->isTinting());
    EXPECT_TRUE(idle());
}

TEST_F(PressSurfaceTest, AListThatFitsTintsAtOnce) {
    PressSurface* s = place(tint(), list(150), {0, 0, 400, 60});
    window.show();
    test::kitMouseDown(s, {10, 10});
    EXPECT_FALSE(s->isPressDelayPending());
    EXPECT_EQ(s->pressValue(), 1.0);
    test::kitMouseUp(s, {10, 10});
    clock.advance(300ms);
    EXPECT_EQ(presses, 1);
    EXPECT_TRUE(idle());
}

TEST_F(PressSurfaceTest, ADragThatScrollsRemovesTheTintAtOnce) {
    QWidget* content = list(1000);
    PressSurface* s = place(tint(), content, {0, 100, 400, 60});
    window.show();
    test::kitTouchDown(s, {10, 10});
    clock.advance(200ms);
    // An assertion rather than an expectation, because the steps below prove nothing unless the
    // tint is fully on first.
    ASSERT_EQ(s->pressValue(), 1.0);
    test::kitTouchMove(s, {10, 0});
    EXPECT_EQ(s->pressValue(), 1.0); // within the touch slop
    // The finger is now 40 px from where it went down, past the slop. The drag belongs to the
    // list, so the value drops straight to 0 without the 250 ms fade, and the lift below reports
    // no press.
    test::kitTouchMove(s, {10, -30});
    EXPECT_EQ(s->pressValue(), 0.0);
    EXPECT_FALSE(pressed());
    test::kitTouchMove(s, {10, -60});
    test::kitTouchUp(s, {10, -60});
    EXPECT_EQ(presses, 0);
    EXPECT_LT(content->y(), 0); // the list moved
    // Gives any motion of the list after the lift time to run out before the idle check.
    clock.advance(2s);
    EXPECT_TRUE(idle());
}

TEST_F(PressSurfaceTest, InkShowsFromPointerDownForAMouseAndFromTapDownForTouch) {
    PressSurfaceParams p = tint();
    p.look = PressLook::ink;
    PressSurface* s = place(p, list(1000), {0, 0, 400, 60});
    window.show();

    test::kitMouseDown(s, {10, 10});
    clock.advance(100ms);
    // Ink rises linearly over 200 ms and, for a mouse, does not wait even in a list that can
    // scroll, so 100 ms gives 0.5.
    EXPECT_NEAR(s->pressValue(), 0.5, 0.06);
    test::kitMouseUp(s, {10, 10});
    clock.advance(100ms);
    // The way back also takes 200 ms whatever the start: from 0.5, half of that time leaves 0.25.
    // At the speed of the rise it would already be 0.
    EXPECT_NEAR(s->pressValue(), 0.25, 0.06); // 200 ms linear from where it was
    clock.advance(200ms);
    EXPECT_EQ(s->pressValue(), 0.0);
    EXPECT_FALSE(pressed());

    // Touch inside a list that can scroll: the tap down comes with the 100 ms press timeout.
    test::kitTouchDown(s, {10, 10});
    clock.advance(90ms);
    EXPECT_EQ(s->pressValue(), 0.0);
    // 110 ms in all, just past the 100 ms timeout, so the ink has started but is still faint.
    clock.advance(20ms);
    EXPECT_GT(s->pressValue(), 0.0);
    EXPECT_TRUE(pressed());
    test::kitTouchUp(s, {10, 10});
    clock.advance(300ms);
    EXPECT_EQ(s->pressValue(), 0.0);
    EXPECT_EQ(presses, 2);
    EXPECT_TRUE(idle());
}

TEST_F(PressSurfaceTest, LookNoneReportsPressedWithoutAVisual) {
    PressSurfaceParams p = tint();
    p.look = PressLook::none;
    PressSurface* s = place(p, &window, {0, 0, 100, 40});
    window.show();
    test::kitMouseDown(s, {5, 5});
    EXPECT_TRUE(pressed());
    EXPECT_FALSE(s->isTinting());
    test::kitMouseUp(s, {5, 5});
    // With no visual there is no fade to wait for, so the state clears on the lift itself, without
    // advancing the clock.
    EXPECT_FALSE(pressed());
    EXPECT_EQ(s->pressValue(), 0.0);
    EXPECT_EQ(presses, 1);
    EXPECT_TRUE(idle());
}

TEST_F(PressSurfaceTest, DisabledAndInertSurfacesIgnoreEverything) {
    auto* media = new MediaQuery(MediaQueryData{}, &window);
    for (const bool inert : {false, true}) {
        PressSurfaceParams p = tint();
        // The two ways to switch a surface off. The inert pass keeps its onPressed callback, so it
        // shows that the flag alone is enough to block it.
        if (inert)
            p.inert = true;
        else
            p.onPressed = nullptr;
        PressSurface* s = place(p, &window, {0, 0, 100, 40});
        window.show();
        EXPECT_TRUE(states.contains(WidgetState::disabled));
        test::kitClick(s, {5, 5});
        // Sent directly to the surface, so the hover check does not depend on where the real
        // pointer is.
        QEnterEvent enter(QPointF(5, 5), QPointF(5, 5), QPointF(5, 5));
        QApplication::sendEvent(s, &enter);
        s->activate();
        EXPECT_EQ(presses, 0);
        EXPECT_FALSE(pressed());
        EXPECT_FALSE(states.contains(WidgetState::hovered));
        EXPECT_EQ(s->cursor().shape(), Qt::ArrowCursor);
        EXPECT_EQ(s->focusPolicy(), Qt::NoFocus);
        EXPECT_EQ(s->pressController(), nullptr);
        // With directional navigation even a surface that cannot be pressed takes Tab focus, so
        // that the user can still move through it. The data is reset afterwards because the next
        // pass shares this media query and starts by expecting no focus.
        media->setData({.navigationMode = NavigationMode::directional});
        EXPECT_EQ(s->focusPolicy(), Qt::TabFocus);
        media->setData({});
        delete s;
    }
}

TEST_F(PressSurfaceTest, AnInteractiveChildKeepsItsPressesFromTheOuterSurface) {
    int outer = 0, region = 0;
    PressSurfaceParams po = tint();
    po.onPressed = [&] { ++outer; };
    auto* card = new PressSurface(po, &window);
    auto* column = new QWidget;
    card->setChild(column);
    card->setGeometry(0, 0, 300, 200);
    card->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
    // The inner surface counts into the fixture's `presses`, the card into `outer`, so a press
    // that reached the wrong one would show.
    auto* inner = place(tint(), column, {10, 10, 100, 40});
    auto* tappable = new PressRegion(PressRegionParams{.onPressed = [&] { ++region; }}, column);
    tappable->setGeometry(10, 100, 100, 40);
    auto* plain = new KitBox({10, 10}, column);
    plain->setGeometry(150, 10, 50, 50);
    window.show();

    test::kitClick(inner, {5, 5});
    test::kitClick(tappable, {5, 5});
    EXPECT_EQ(presses, 1);
    EXPECT_EQ(region, 1);
    EXPECT_EQ(outer, 0);
    EXPECT_EQ(card->pressValue(), 0.0);
    // A plain child does not claim: the press reaches the card.
    test::kitClick(plain, {5, 5});
    EXPECT_EQ(outer, 1);
}

TEST_F(PressSurfaceTest, TabShowsTheRingAClickDoesNot) {
    auto* adapter = new RemoteFocusAdapter(&window);
    PressSurfaceParams p = tint();
    p.side = BorderSide{QColor(10, 10, 10), 1};
    p.ringColor = QColor(0, 160, 0);
    p.ringStandsOff = true;
    auto* first = place(p, &window, {10, 10, 100, 40});
    auto* second = place(tint(), &window, {10, 80, 100, 40});
    window.show();
    // Qt gives a widget keyboard focus only in the active window, so the window is made active
    // before any focus check.
    window.activateWindow();
    QApplication::setActiveWindow(&window);

    // Focus given by a pointer shows the plain border.
    first->setFocus(Qt::MouseFocusReason);
    ASSERT_TRUE(first->hasFocus());
    EXPECT_FALSE(first->showsFocusRing());
    EXPECT_EQ(first->config().side, p.side);

    // A Tab moves focus and shows the ring: width 2, the ring colour, standing off the edge.
    QTest::keyClick(first, Qt::Key_Tab);
    EXPECT_TRUE(second->hasFocus());
    EXPECT_TRUE(second->showsFocusRing());
    // The second surface sets no ring colour of its own, so it gets the ring derived from its
    // colour scheme.
    EXPECT_EQ(second->config().side, focusRingSide(colorScheme(second)));
    QTest::keyClick(second, Qt::Key_Backtab);
    ASSERT_TRUE(first->hasFocus());
    const BorderSide ring = first->config().side;
    EXPECT_EQ(ring.width, 2.0);
    EXPECT_EQ(ring.color, QColor(0, 160, 0));
    EXPECT_EQ(ring.strokeAlign, 2.0);
    EXPECT_TRUE(first->isTinting() == false);

    // A later press anywhere removes the ring; focus stays.
    test::kitClick(second, {5, 5});
    EXPECT_TRUE(first->hasFocus());
    EXPECT_FALSE(first->showsFocusRing());
    // The border is checked only after the look has had time to change back from the ring.
    clock.advance(300ms);
    EXPECT_EQ(first->config().side, p.side);
    delete adapter;
}

TEST_F(PressSurfaceTest, EnterAndSpaceFlashThePressAndCallOnce) {
    PressSurface* s = place(tint(), &window, {10, 10, 100, 40});
    window.show();
    window.activateWindow();
    QApplication::setActiveWindow(&window);
    s->setFocus(Qt::TabFocusReason);
    QTest::keyClick(s, Qt::Key_Return);
    EXPECT_EQ(presses, 1);
    EXPECT_EQ(s->pressValue(), 1.0); // the flash, fading out like a release
    // Half of the 250 ms fade. The bounds are loose because the fade starts on a frame, not at the
    // key press.
    clock.advance(125ms);
    EXPECT_GT(s->pressValue(), 0.3);
    EXPECT_LT(s->pressValue(), 0.7);
    // Pressed while the first flash is still fading: an unfinished fade must not swallow the
    // second press.
    QTest::keyClick(s, Qt::Key_Space);
    EXPECT_EQ(presses, 2);
    clock.advance(300ms);
    EXPECT_FALSE(pressed());
    s->setOnPressed(nullptr);
    QTest::keyClick(s, Qt::Key_Return);
    EXPECT_EQ(presses, 2);
    EXPECT_TRUE(idle());
}

TEST_F(PressSurfaceTest, AFillChangeMidTransitionStartsFromTheColourOnScreen) {
    const QColor a(255, 0, 0), b(0, 0, 255), c(0, 255, 0);
    PressSurfaceParams p = tint();
    p.fill = a;
    PressSurface* s = place(p, &window, {10, 10, 100, 40});
    s->setFill(QColor(1, 2, 3)); // hidden: no transition
    s->setFill(a);
    EXPECT_EQ(s->transitionController(), nullptr);
    window.show();
    // Shown but not painted yet: still nothing on screen to move from.
    s->setFill(c);
    s->setFill(a);
    EXPECT_EQ(s->transitionController(), nullptr);
    // grab() renders the window into a pixmap, so the surface has now painted fill `a` and later
    // changes have a colour to start from.
    window.grab();
    s->setFill(b);
    clock.advance(100ms);
    // The controller runs linearly and the colour follows it through this curve, so the colour on
    // screen has to be worked out the same way.
    const double t = Cubic(0.4, 0, 0.2, 1).transform(s->transitionController()->value());
    const QColor onScreen = lerpColor(a, b, t);
    s->setFill(c);
    // Starting from `b`, the target not yet reached, would make the colour jump. The new
    // transition starts from the blend instead, with its controller back at 0.
    EXPECT_EQ(s->config().previousFill, onScreen);
    EXPECT_EQ(s->config().fill, c);
    EXPECT_EQ(s->transitionController()->value(), 0.0);
    clock.advance(250ms);
    EXPECT_TRUE(idle());
    s->setFill(c); // equal looks start nothing
    EXPECT_FALSE(clock.hasTickers());
}

TEST_F(PressSurfaceTest, DisablingMidPressCancelsIt) {
    PressSurface* s = place(tint(), &window, {10, 10, 100, 40});
    window.show();
    test::kitMouseDown(s, {5, 5});
    ASSERT_EQ(s->pressValue(), 1.0);
    s->setOnPressed(nullptr);
    // Disabling drops the value at once instead of fading it, and the lift that follows no longer
    // belongs to a press.
    EXPECT_EQ(s->pressValue(), 0.0);
    EXPECT_FALSE(pressed());
    test::kitMouseUp(s, {5, 5});
    EXPECT_EQ(presses, 0);
    EXPECT_TRUE(idle());
}

TEST_F(PressSurfaceTest, ANeverPressedSurfaceOwnsNoAnimation) {
    PressSurface* s = place(tint(), &window, {10, 10, 100, 40});
    window.show();
    QEnterEvent enter(QPointF(5, 5), QPointF(5, 5), QPointF(5, 5));
    QApplication::sendEvent(s, &enter);
    // Controllers are made on first use; showing and hovering a surface must not create one, which
    // keeps a screen full of idle surfaces cheap.
    EXPECT_EQ(s->pressController(), nullptr);
    EXPECT_EQ(s->transitionController(), nullptr);
    EXPECT_FALSE(s->isTinting());
    EXPECT_EQ(s->graphicsEffect(), nullptr);
    EXPECT_TRUE(idle());
}

TEST_F(PressSurfaceTest, AccessibilityReportsAButtonWithOnePressAction) {
    PressSurfaceParams p = tint();
    p.selected = true;
    PressSurface* s = place(p, &window, {10, 10, 100, 40});
    window.show();
    QAccessibleInterface* a11y = QAccessible::queryAccessibleInterface(s);
    ASSERT_NE(a11y, nullptr);
    EXPECT_EQ(a11y->role(), QAccessible::Button);
    EXPECT_FALSE(a11y->state().disabled);
    EXPECT_TRUE(a11y->state().selected);
    QAccessibleActionInterface* actions = a11y->actionInterface();
    ASSERT_NE(actions, nullptr);
    ASSERT_TRUE(actions->actionNames().contains(QAccessibleActionInterface::pressAction()));
    actions->doAction(QAccessibleActionInterface::pressAction());
    EXPECT_EQ(presses, 1);

    s->setOnPressed(nullptr);
    // The interface fetched earlier is asked again, so it has to read the surface's present state
    // and not a copy from when it was made.
    EXPECT_TRUE(a11y->state().disabled);
    EXPECT_FALSE(actions->actionNames().contains(QAccessibleActionInterface::pressAction()));
    // A client may still send an action that is no longer listed; the surface has to ignore it,
    // and the count stays at 1.
    actions->doAction(QAccessibleActionInterface::pressAction());
    EXPECT_EQ(presses, 1);
}

TEST_F(PressSurfaceTest, ANewStatesControllerHearsTheCurrentStates) {
    PressSurface* s = place(tint(), &window, {10, 10, 100, 40});
    window.show();
    test::kitMouseDown(s, {5, 5});
    WidgetStatesController later;
    PressSurfaceParams p = s->params();
    p.statesController = &later;
    // Swapping the controller in the middle of a press neither cancels the press nor waits for the
    // next change: the new one learns of it at once, and later hears it end after the fade.
    s->setParams(p);
    EXPECT_TRUE(later.contains(WidgetState::pressed));
    EXPECT_FALSE(later.contains(WidgetState::disabled));
    test::kitMouseUp(s, {5, 5});
    clock.advance(300ms);
    EXPECT_FALSE(later.contains(WidgetState::pressed));
}
