#include "tests/support/kit_testing.h"
#include "vessa_ui/controls/press_surface.h"
#include "vessa_ui/foundation/frame_clock.h"
#include "vessa_ui/scrolling/scroll_behavior.h"
#include "vessa_ui/scrolling/scroll_controller.h"
#include "vessa_ui/scrolling/scroll_view.h"

#include <QApplication>
#include <QWheelEvent>
#include <gtest/gtest.h>

using namespace vessa;
using namespace std::chrono_literals;
using test::KitBox;

namespace {
class ScrollViewTest : public ::testing::Test {
protected:
    // These tests watch the view's own motion; the scrollbar and its fade are tested on their own.
    ScrollViewTest() { new ScrollConfiguration(std::make_shared<HiddenBarScrollBehavior>(), &window); }
    // A view 200 tall over content `height` tall.
    ScrollView* view(int height, QWidget* parent = nullptr) {
        auto* v = new ScrollView(Axis::vertical, parent ? parent : &window);
        content = new KitBox({300, height});
        v->setContent(content);
        v->setGeometry(0, 0, 300, 200);
        v->show();
        return v;
    }
    // Whether the view took the wheel event (an ignored one goes on to the parents).
    bool wheel(QWidget* target, int notches) {
        QWheelEvent e(QPointF(10, 10), target->mapToGlobal(QPointF(10, 10)), QPoint(),
                      QPoint(0, 120 * notches), Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase, false);
        QApplication::sendEvent(target, &e);
        return e.isAccepted();
    }

    ManualFrameClock clock{std::chrono::microseconds(10000)};
    QWidget window;
    KitBox* content = nullptr;
};
} // namespace

TEST_F(ScrollViewTest, DragsScrollOnlyContentLongerThanTheView) {
    window.resize(300, 300);
    ScrollView* fits = view(150);
    window.show();
    EXPECT_FALSE(fits->canDrag());
    EXPECT_FALSE(Scrollable::canScroll(fits));
    test::kitTouchDown(fits, {10, 100});
    test::kitTouchMove(fits, {10, 40});
    test::kitTouchUp(fits, {10, 40});
    EXPECT_EQ(fits->position()->pixels(), 0.0);
    delete fits;

    ScrollView* list = view(1000);
    EXPECT_TRUE(list->canDrag());
    EXPECT_EQ(list->position()->maxScrollExtent(), 800.0);
    // Nothing else wants the pointer: the drag wins at once and follows it from the first move.
    test::kitTouchDown(list, {10, 150});
    test::kitTouchMove(list, {10, 140});
    EXPECT_EQ(list->position()->pixels(), 10.0);
    test::kitTouchMove(list, {10, 70});
    EXPECT_EQ(list->position()->pixels(), 80.0);
    EXPECT_EQ(content->y(), -80);
    EXPECT_TRUE(list->ignoresPointer()); // the content ignores pointers while dragged
    // Dragging down past the start stops at the edge.
    test::kitTouchMove(list, {10, 400});
    EXPECT_EQ(list->position()->pixels(), 0.0);
    clock.advance(100ms); // a pause: no fling
    test::kitTouchUp(list, {10, 400});
    EXPECT_FALSE(clock.hasTickers());
    EXPECT_FALSE(list->ignoresPointer());

    // Over a row that takes taps, the drag waits for the slop (18 for touch) and does not scroll it.
    PressSurfaceParams p;
    p.onPressed = [] {};
    auto* row = new PressSurface(p, content);
    row->setChild(new KitBox({300, 60}));
    row->setGeometry(0, 0, 300, 60);
    row->show();
    test::kitTouchDown(row, {10, 30});
    test::kitTouchMove(row, {10, 20});
    EXPECT_EQ(list->position()->pixels(), 0.0);
    test::kitTouchMove(row, {10, 10});
    test::kitTouchMove(row, {10, -20});
    EXPECT_EQ(list->position()->pixels(), 30.0);
    test::kitTouchUp(row, {10, -20});
    clock.advance(2s);
    // A mouse drags after one pixel.
    list->position()->jumpTo(0);
    test::kitMouseDown(row, {10, 30});
    test::kitMouseMove(row, {10, 28});
    test::kitMouseMove(row, {10, 20});
    EXPECT_EQ(list->position()->pixels(), 8.0);
    test::kitMouseUp(row, {10, 20});
}

TEST_F(ScrollViewTest, AFlingDeceleratesOnTheClockAndATouchStopsIt) {
    window.resize(300, 300);
    ScrollView* list = view(5000);
    window.show();
    test::kitTouchDown(list, {10, 190});
    for (int y = 170; y >= 30; y -= 20) {
        clock.advance(10ms);
        test::kitTouchMove(list, {10, y});
    }
    test::kitTouchUp(list, {10, 30});
    const double released = list->position()->pixels();
    EXPECT_TRUE(list->position()->isScrolling());
    clock.advance(200ms);
    const double flung = list->position()->pixels();
    EXPECT_GT(flung, released + 100);
    EXPECT_TRUE(list->ignoresPointer());

    // A touch on the flinging list stops it and presses nothing below.
    int presses = 0;
    PressSurfaceParams p;
    p.look = PressLook::tint;
    p.onPressed = [&] { ++presses; };
    auto* row = new PressSurface(p, content);
    row->setChild(new KitBox({300, 60}));
    row->setGeometry(0, int(flung) + 50, 300, 60);
    row->show();
    test::kitTouchDown(row, {10, 10});
    const double held = list->position()->pixels();
    clock.advance(200ms);
    EXPECT_EQ(list->position()->pixels(), held);
    EXPECT_EQ(row->pressValue(), 0.0);
    test::kitTouchUp(row, {10, 10});
    EXPECT_EQ(presses, 0);
    // Now at rest, the row takes taps again.
    test::kitTouchDown(row, {10, 10});
    test::kitTouchUp(row, {10, 10});
    EXPECT_EQ(presses, 1);
    clock.advance(1s);
    EXPECT_FALSE(clock.hasTickers());

    // A fling towards the end stops there.
    list->position()->jumpTo(4700);
    list->position()->goBallistic(3000);
    clock.advance(3s);
    EXPECT_EQ(list->position()->pixels(), 4800.0);
    EXPECT_FALSE(clock.hasTickers());
}

TEST_F(ScrollViewTest, WheelScrollsWithinTheExtentsAndPassesOnAtAnEdge) {
    window.resize(300, 300);
    auto* outer = new ScrollView(Axis::vertical, &window);
    auto* column = new KitBox({300, 2000});
    outer->setContent(column);
    outer->setGeometry(0, 0, 300, 300);
    ScrollView* inner = view(300, column);
    window.show();
    EXPECT_TRUE(wheel(inner, -1));
    EXPECT_EQ(inner->position()->pixels(), QApplication::wheelScrollLines() * 20.0);
    EXPECT_TRUE(wheel(inner, -10)); // clamped to the end
    EXPECT_EQ(inner->position()->pixels(), 100.0);
    EXPECT_FALSE(wheel(inner, -1)); // at the end: left to the enclosing view
    EXPECT_TRUE(wheel(outer, -1));
    EXPECT_GT(outer->position()->pixels(), 0.0);
    EXPECT_FALSE(wheel(outer, 100) && wheel(outer, 1)); // back at the start, then nothing to do
    EXPECT_FALSE(clock.hasTickers());
}

TEST_F(ScrollViewTest, ControllersJumpAnimateAndFollowNewExtents) {
    window.resize(300, 300);
    ScrollController controller(120);
    ScrollView* list = view(1000);
    window.show();
    list->setController(&controller);
    QApplication::sendPostedEvents(list, QEvent::LayoutRequest);
    EXPECT_EQ(controller.position(), list->position());
    EXPECT_EQ(controller.offset(), 120.0);
    int changes = 0;
    QObject::connect(&controller, &ScrollController::changed, [&] { ++changes; });
    controller.jumpTo(300);
    EXPECT_EQ(content->y(), -300);
    EXPECT_EQ(changes, 1);
    controller.animateTo(500, 200ms, Curves::linear());
    clock.advance(110ms);
    EXPECT_NEAR(controller.offset(), 400, 15);
    clock.advance(200ms);
    EXPECT_EQ(controller.offset(), 500.0);
    EXPECT_FALSE(clock.hasTickers());

    // The content shrinks under the position: the physics bring it back within the extents.
    content->setFixedHeight(400);
    QApplication::sendPostedEvents(list, QEvent::LayoutRequest);
    EXPECT_EQ(list->position()->maxScrollExtent(), 200.0);
    clock.advance(2s);
    EXPECT_EQ(controller.offset(), 200.0);
    EXPECT_FALSE(clock.hasTickers());

    list->setController(nullptr);
    EXPECT_FALSE(controller.hasClients());
    EXPECT_EQ(controller.offset(), 120.0);
}

TEST_F(ScrollViewTest, ReversedViewsStartAtTheEndAndMoveWithTheFingerAndTheWheel) {
    window.resize(300, 300);
    ScrollView* list = view(1000);
    list->setReverse(true);
    QCoreApplication::sendPostedEvents(list, QEvent::LayoutRequest);
    window.show();
    ScrollPosition* p = list->position();
    // Offset 0 shows the content's end at the view's bottom.
    EXPECT_EQ(p->pixels(), 0.0);
    EXPECT_EQ(content->geometry(), QRect(0, 200 - 1000, 300, 1000));
    // A finger moving down reveals what lies above: the offset grows.
    test::kitTouchDown(list, {10, 40});
    test::kitTouchMove(list, {10, 50});
    test::kitTouchMove(list, {10, 110});
    EXPECT_EQ(p->pixels(), 70.0);
    EXPECT_EQ(content->y(), 200 - 1000 + 70);
    clock.advance(100ms);
    test::kitTouchUp(list, {10, 110});
    // The wheel away from the user reveals what lies above too.
    EXPECT_TRUE(wheel(list, 1));
    EXPECT_GT(p->pixels(), 70.0);
    // At the top of a reversed view (its largest offset) the wheel goes on to the parents.
    p->jumpTo(p->maxScrollExtent());
    EXPECT_EQ(content->y(), 0);
    EXPECT_FALSE(wheel(list, 1));
    clock.advance(2s);
    EXPECT_FALSE(clock.hasTickers());
}
