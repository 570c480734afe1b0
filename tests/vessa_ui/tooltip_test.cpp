/*
 * Checks where a tooltip goes, when it appears and what makes it leave. Placement is tested as a
 * plain function of sizes and a target point. Behaviour runs through a fixture with one window and
 * a manual clock: a test sends an enter, leave, touch or geometry change, advances time, then
 * reads the opacity and the box's visibility. Many runs end by checking that no ticker or timer is
 * left.
 */
#include "tests/support/kit_testing.h"
#include "vessa_ui/controls/press_surface.h"
#include "vessa_ui/controls/tooltip.h"
#include "vessa_ui/foundation/frame_clock.h"
#include "vessa_ui/theme/theme.h"

#include <QApplication>
#include <QEnterEvent>
#include <QTest>
#include <gtest/gtest.h>

#include <functional>

using namespace vessa;
using namespace std::chrono_literals;

namespace {
class TooltipTest : public ::testing::Test {
protected:
    void SetUp() override {
        new Theme(std::make_shared<const ThemeData>(), &window);
        window.setGeometry(100, 100, 400, 300);
    }
    // The tooltip wraps the child and sits in the window at the given place. The window is shown
    // here because hovering needs a visible control.
    Tooltip* place(const TooltipParams& params, QWidget* child, QRect geometry = {180, 130, 40, 40}) {
        auto* tip = new Tooltip(params, child, &window);
        tip->setGeometry(geometry);
        window.show();
        return tip;
    }
    void enter(QWidget* w) {
        QEnterEvent event(QPointF(5, 5), QPointF(5, 5), w->mapToGlobal(QPointF(5, 5)));
        QApplication::sendEvent(w, &event);
    }
    void leave(QWidget* w) {
        QEvent event(QEvent::Leave);
        QApplication::sendEvent(w, &event);
    }
    // Timers count as well as tickers: a pending delay has no ticker yet but would still fire
    // later.
    bool idle() const { return !clock.hasTickers() && clock.timerCount() == 0; }

    // Declared before the window, so it is built first and destroyed last; the tooltips go with
    // the window while their clock still exists.
    ManualFrameClock clock{std::chrono::microseconds(5000)};
    QWidget window;
};
} // namespace

TEST(TooltipPositionTest, BelowOrAboveByRoomAndPreferenceKeptFromTheEdges) {
    const QSizeF area(400, 300), box(100, 24);
    struct Case {
        const char* name;
        QPointF target;
        bool preferBelow;
        QPointF at;
    };
    const Case cases[] = {
        {"room both ways, below", {200, 150}, true, {150, 174}},
        {"room both ways, above", {200, 150}, false, {150, 102}},
        {"no room below", {200, 260}, true, {150, 212}},
        {"no room above", {200, 30}, false, {150, 54}},
        {"near the left edge", {20, 150}, true, {10, 174}},
        {"near the right edge", {395, 150}, true, {290, 174}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // With offset 24 and margin 10, target (200, 150) puts the box at x = 200 - 50 = 150 and y
        // = 150 + 24 = 174, or 150 - 24 - 24 = 102 above. At y 260 the box would end at 308, past
        // 290, so it flips. At x 395 it is held at 400 - 100 - 10 = 290.
        EXPECT_EQ(tooltipPosition(area, box, c.target, 24, c.preferBelow, 10), c.at);
    }
    // A box wider than the area less its margins is centred.
    EXPECT_EQ(tooltipPosition({100, 300}, {90, 24}, {10, 150}, 24, true, 10), QPointF(5, 174));
}

TEST_F(TooltipTest, HoverShowsAtOnceAndLeavesAfterItsExitDelay) {
    auto* child = new test::KitBox({40, 40});
    Tooltip* tip = place({.message = "Connect now"}, child);
    EXPECT_EQ(child->accessibleDescription(), "Connect now");
    EXPECT_EQ(tip->box(), nullptr); // nothing made before it is needed

    enter(tip);
    ASSERT_TRUE(tip->isShowing());
    ASSERT_TRUE(tip->box()->isVisible());
    // Showing starts at once but the fade begins from nothing, so the box is visible before its
    // opacity rises.
    EXPECT_EQ(tip->opacity(), 0.0);
    clock.advance(160ms);
    EXPECT_EQ(tip->opacity(), 1.0);
    // Below the control's centre by 24, centred on it.
    const QPoint centre = tip->mapToGlobal(QPoint(20, 20));
    EXPECT_EQ(tip->box()->geometry().top(), centre.y() + 24);
    // QRect's centre is rounded to whole pixels, hence the tolerance of 1.
    EXPECT_NEAR(tip->box()->geometry().center().x(), centre.x(), 1);
    EXPECT_GE(tip->box()->height(), 24);

    leave(tip);
    // The steps bracket the exit delay: still opaque at 95 ms, fading at 115 and gone by 190.
    clock.advance(95ms);
    EXPECT_EQ(tip->opacity(), 1.0);
    clock.advance(20ms);
    EXPECT_LT(tip->opacity(), 1.0);
    clock.advance(75ms);
    EXPECT_FALSE(tip->box()->isVisible());
    EXPECT_TRUE(idle());

    // Back in before the exit delay ends: it stays.
    enter(tip);
    clock.advance(150ms);
    leave(tip);
    // 50 ms is inside the exit delay, so the new entry must cancel the pending exit; the long wait
    // after it would reveal one that still ran.
    clock.advance(50ms);
    enter(tip);
    clock.advance(500ms);
    EXPECT_EQ(tip->opacity(), 1.0);
    // A press anywhere dismisses it.
    test::kitClick(&window, {10, 10});
    clock.advance(100ms);
    EXPECT_FALSE(tip->box()->isVisible());
    EXPECT_TRUE(idle());
}

TEST_F(TooltipTest, ALongTouchShowsItForTheHoldAndAFewMomentsAfter) {
    int presses = 0;
    PressSurfaceParams p;
    p.onPressed = [&] { ++presses; };
    auto* surface = new PressSurface(p);
    Tooltip* tip = place({.message = "Latency test", .preferBelow = false}, surface);
    window.show();

    test::kitTouchDown(surface, {20, 20});
    // 490 ms is just short of the long-press time and the next 20 ms go past it.
    clock.advance(490ms);
    EXPECT_FALSE(tip->isShowing());
    clock.advance(20ms);
    ASSERT_TRUE(tip->isShowing());
    // Above the control when asked and there is room.
    const QPoint centre = tip->mapToGlobal(QPoint(20, 20));
    // QRect::bottom() is the last row inside the box, so 1 is added to get its lower edge.
    EXPECT_EQ(tip->box()->geometry().bottom() + 1, centre.y() - 24);

    test::kitTouchUp(surface, {20, 20});
    EXPECT_EQ(presses, 0); // the long press took the pointer from the tap
    // After release the box stays about 1.5 seconds: opaque at 1495 ms, gone 100 ms later.
    clock.advance(1495ms);
    EXPECT_EQ(tip->opacity(), 1.0);
    clock.advance(100ms);
    EXPECT_FALSE(tip->box()->isVisible());
    EXPECT_TRUE(idle());

    // A short tap stays a tap and shows nothing.
    test::kitTouchDown(surface, {20, 20});
    clock.advance(100ms);
    test::kitTouchUp(surface, {20, 20});
    EXPECT_EQ(presses, 1);
    EXPECT_FALSE(tip->isShowing());
    // Waiting well past the hold time shows that the short tap cancelled the long-press timer.
    clock.advance(1s);
    EXPECT_TRUE(idle());
}

TEST_F(TooltipTest, AnEmptyMessageAddsNothing) {
    auto* child = new test::KitBox({40, 40});
    // Without a message, wrap hands the child back itself and no tooltip is put around it.
    EXPECT_EQ(Tooltip::wrap({}, child), child);
    Tooltip* tip = place({}, child);
    enter(tip);
    EXPECT_FALSE(tip->isShowing());
    EXPECT_EQ(tip->box(), nullptr);
    EXPECT_TRUE(child->accessibleDescription().isEmpty());

    // Excluding it from semantics withholds the text from the accessible description only;
    // hovering still shows the box.
    tip->setParams({.message = "Hidden from readers", .excludeFromSemantics = true});
    EXPECT_TRUE(child->accessibleDescription().isEmpty());
    enter(tip);
    EXPECT_TRUE(tip->isShowing());
    // Emptied while shown: it goes.
    tip->setMessage(QString());
    clock.advance(100ms);
    EXPECT_FALSE(tip->box()->isVisible());
    EXPECT_TRUE(idle());
}

TEST_F(TooltipTest, LeavesWhenItsControlMovesOrHidesOrTheWindowResizes) {
    auto* holder = new QWidget(&window);
    // The holder stands between window and control, so a move or hide of an ancestor can be told
    // from one of the control itself.
    holder->setGeometry(0, 0, 400, 300);
    auto* tip = new Tooltip({.message = "Locations"}, new test::KitBox({40, 40}), holder);
    tip->setGeometry(180, 130, 40, 40);
    window.show();
    struct Case {
        const char* name;
        std::function<void()> change;
    };
    const Case cases[] = {
        {"the window resizes", [this] { window.resize(window.width() - 20, window.height()); }},
        {"the control moves", [tip] { tip->move(tip->x() + 8, tip->y()); }},
        {"what carries it moves", [holder] { holder->move(holder->x(), holder->y() - 30); }},
        {"what carries it hides", [holder] { holder->hide(); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        holder->show();
        enter(tip);
        clock.advance(160ms);
        ASSERT_TRUE(tip->isShowing());
        // No leave event is sent, so the change alone has to dismiss the tooltip. Each change
        // carries over to the next case, apart from the hiding, which the show() above undoes.
        c.change();
        QApplication::processEvents();
        clock.advance(100ms);
        EXPECT_FALSE(tip->isShowing());
        EXPECT_FALSE(tip->box()->isVisible());
    }
    EXPECT_TRUE(idle());
}
