#include "tests/support/kit_testing.h"
#include "vessa_ui/foundation/frame_clock.h"
#include "vessa_ui/foundation/gesture_recognizers.h"
#include "vessa_ui/foundation/pointer_arena.h"
#include "vessa_ui/foundation/velocity_tracker.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace vessa;
using namespace std::chrono_literals;

namespace {
// A member that records what the arena told it.
class ArenaProbe final : public GestureArenaMember {
public:
    ArenaProbe(std::string name, std::vector<std::string>* log) : name_(std::move(name)), log_(log) {}
    void acceptGesture(int) override { log_->push_back(name_ + " won"); }
    void rejectGesture(int) override { log_->push_back(name_ + " lost"); }

private:
    std::string name_;
    std::vector<std::string>* log_;
};

// A widget that offers every pointer to a tap and to a vertical drag, and logs their callbacks.
class ArenaPad : public QWidget, public PointerParticipant {
public:
    ArenaPad(std::vector<std::string>* log, QWidget* parent) : QWidget(parent), log_(log) {
        attachPointerParticipant(this, this);
        tap.onTapDown = [this](const TapDownDetails&) { log_->push_back("tap down"); };
        tap.onTap = [this] { log_->push_back("tap"); };
        tap.onTapCancel = [this] { log_->push_back("tap cancel"); };
        drag.onStart = [this](const DragStartDetails&) { log_->push_back("drag start"); };
        drag.onUpdate = [this](const DragUpdateDetails& d) { moved += d.primaryDelta.value_or(0); };
        drag.onEnd = [this](const DragEndDetails& d) {
            velocity = d.primaryVelocity.value_or(0);
            log_->push_back("drag end");
        };
    }
    void handlePointerEvent(const PointerEvent& event, const PointerHit&) override {
        if (!event.isDown()) return;
        tap.addPointer(event);
        if (withDrag) drag.addPointer(event);
    }

    TapGestureRecognizer tap;
    DragGestureRecognizer drag{DragAxis::vertical};
    bool withDrag = true;
    double moved = 0;
    double velocity = 0;

private:
    std::vector<std::string>* log_;
};
} // namespace

TEST(PointerArenaTest, FirstToAcceptWinsAndTheSweepPicksTheFirstMember) {
    std::vector<std::string> log;
    GestureArena& arena = GestureArena::instance();
    ArenaProbe a("a", &log), b("b", &log), c("c", &log);

    // Accepting before the arena closes wins at the close.
    const GestureArenaEntry ea = arena.add(901, &a);
    const GestureArenaEntry eb = arena.add(901, &b);
    eb.resolve(GestureDisposition::accepted);
    EXPECT_TRUE(log.empty());
    arena.close(901);
    EXPECT_EQ(log, (std::vector<std::string>{"a lost", "b won"}));
    EXPECT_FALSE(arena.hasArena(901));

    // Nobody accepts: the lift gives the pointer to the first member.
    log.clear();
    arena.add(902, &a);
    arena.add(902, &b);
    arena.add(902, &c);
    arena.close(902);
    arena.sweep(902);
    EXPECT_EQ(log, (std::vector<std::string>{"a won", "b lost", "c lost"}));

    // The last one left after rejections wins, after the current event.
    log.clear();
    arena.add(903, &a);
    const GestureArenaEntry last = arena.add(903, &b);
    arena.close(903);
    {
        GestureArena::EventScope event;
        ea.resolve(GestureDisposition::rejected); // entry of pointer 901: resolved long ago
        arena.add(903, &c);
        GestureArenaEntry(arena.add(903, &a)).resolve(GestureDisposition::rejected);
        GestureArenaEntry(arena.add(903, &c)).resolve(GestureDisposition::rejected);
        EXPECT_EQ(log, (std::vector<std::string>{"a lost", "c lost"}));
    }
    EXPECT_EQ(log, (std::vector<std::string>{"a lost", "c lost", "b won"}));
    last.resolve(GestureDisposition::rejected); // too late: nothing happens
    EXPECT_EQ(log.size(), 3u);

    // A member destroyed in an arena leaves it silently.
    log.clear();
    {
        ArenaProbe gone("gone", &log);
        arena.add(904, &gone);
        arena.add(904, &a);
    }
    arena.close(904);
    EXPECT_EQ(log, (std::vector<std::string>{"a won"}));
}

TEST(PointerArenaTest, SlopsByDevice) {
    EXPECT_EQ(computeHitSlop(PointerDeviceKind::touch), 18.0);
    EXPECT_EQ(computeHitSlop(PointerDeviceKind::mouse), 1.0);
    EXPECT_EQ(computeHitSlop(PointerDeviceKind::stylus, 10.0), 10.0);
    EXPECT_EQ(computePanSlop(PointerDeviceKind::touch), 36.0);
    EXPECT_EQ(computePanSlop(PointerDeviceKind::mouse), 2.0);
    EXPECT_EQ(computePanSlop(PointerDeviceKind::trackpad, 10.0), 20.0);
}

TEST(PointerArenaTest, TapsAndDragsCompeteForAPointer) {
    ManualFrameClock clock(10ms);
    std::vector<std::string> log;
    QWidget window;
    window.resize(300, 300);
    auto* pad = new ArenaPad(&log, &window);
    pad->setGeometry(0, 0, 300, 300);
    auto* label = new test::KitBox({10, 10}, pad); // a plain child hands presses on
    label->setGeometry(100, 100, 50, 50);
    window.show();

    // A still tap: the drag gives up at the lift, the tap wins.
    test::kitMouseDown(label, {10, 10});
    test::kitMouseUp(label, {10, 10});
    EXPECT_EQ(log, (std::vector<std::string>{"tap down", "tap"}));
    EXPECT_EQ(PointerRouter::instance().activePointerCount(), 0u);

    // Held: the tap down comes after the press timeout.
    log.clear();
    test::kitTouchDown(pad, {50, 50});
    clock.advance(50ms);
    EXPECT_TRUE(log.empty());
    clock.advance(60ms);
    EXPECT_EQ(log, (std::vector<std::string>{"tap down"}));
    // Past the touch slop the drag takes over and the tap is cancelled.
    test::kitTouchMove(pad, {50, 60});
    EXPECT_EQ(log.size(), 1u);
    test::kitTouchMove(pad, {50, 70}); // 20 > 18
    EXPECT_EQ(log, (std::vector<std::string>{"tap down", "tap cancel", "drag start"}));
    for (int y = 80; y <= 200; y += 10) {
        clock.advance(10ms);
        test::kitTouchMove(pad, {50, y});
    }
    test::kitTouchUp(pad, {50, 200});
    EXPECT_EQ(log.back(), "drag end");
    EXPECT_EQ(pad->moved, 130.0);             // from where it won, without the slop
    EXPECT_NEAR(pad->velocity, 1000.0, 30.0); // 10 px every 10 ms

    // A mouse drags after one pixel.
    log.clear();
    test::kitMouseDown(pad, {20, 20});
    test::kitMouseMove(pad, {20, 22});
    EXPECT_EQ(log, (std::vector<std::string>{"drag start"}));
    test::kitMouseUp(pad, {20, 22});
    EXPECT_FALSE(clock.hasTickers());
    EXPECT_EQ(clock.timerCount(), 0u);
}

TEST(VelocityTrackerTest, FitsRecentSamplesAndStopsAfterAPause) {
    ManualFrameClock clock(10ms);
    VelocityTracker tracker;
    EXPECT_EQ(tracker.estimate().pixelsPerSecond, QPointF());
    for (int i = 0; i <= 10; ++i)
        tracker.addPosition(FrameTime(i * 8000), QPointF(i * 4.0, i * -2.0));
    const VelocityEstimate moving = tracker.estimate(FrameTime(80000));
    EXPECT_NEAR(moving.pixelsPerSecond.x(), 500.0, 1e-6);
    EXPECT_NEAR(moving.pixelsPerSecond.y(), -250.0, 1e-6);
    EXPECT_NEAR(moving.confidence, 1.0, 1e-9);
    EXPECT_EQ(moving.duration, 80ms);
    // Still for longer than 40 ms: stopped.
    EXPECT_EQ(tracker.estimate(FrameTime(125000)).pixelsPerSecond, QPointF());
    // Samples older than 100 ms do not count.
    tracker.clear();
    tracker.addPosition(FrameTime(0), QPointF(0, 0));
    for (int i = 0; i < 5; ++i)
        tracker.addPosition(FrameTime(130000 + i * 10000), QPointF(0, 100 + i * 5.0));
    EXPECT_NEAR(tracker.estimate(FrameTime(170000)).pixelsPerSecond.y(), 500.0, 1e-6);

    // A quadratic is fitted exactly.
    const auto fit = leastSquaresFit({0, 1, 2, 3}, {1, 2, 5, 10}, {1, 1, 1, 1}, 2);
    ASSERT_TRUE(fit);
    EXPECT_NEAR(fit->coefficients[0], 1, 1e-9);
    EXPECT_NEAR(fit->coefficients[1], 0, 1e-9);
    EXPECT_NEAR(fit->coefficients[2], 1, 1e-9);
    EXPECT_FALSE(leastSquaresFit({1, 1, 1}, {1, 2, 3}, {1, 1, 1}, 2)); // one abscissa only
}

TEST(KitTimerTest, FiresOnTheFrameClockInDeadlineOrder) {
    ManualFrameClock clock(10ms);
    std::vector<int> fired;
    KitTimer late, early, restarted, cancelled;
    late.start(150ms, [&] { fired.push_back(150); });
    early.start(25ms, [&] { fired.push_back(25); });
    restarted.start(10ms, [&] { fired.push_back(-1); });
    restarted.start(40ms, [&] { fired.push_back(40); });
    cancelled.start(30ms, [&] { fired.push_back(-2); });
    cancelled.cancel();
    EXPECT_EQ(clock.timerCount(), 3u);
    EXPECT_FALSE(clock.hasTickers()); // timers are not tickers: no frames are asked for
    clock.advance(30ms);
    EXPECT_EQ(fired, (std::vector<int>{25}));
    EXPECT_EQ(clock.now(), FrameTime(30000));
    clock.advance(200ms);
    EXPECT_EQ(fired, (std::vector<int>{25, 40, 150}));
    EXPECT_FALSE(late.isActive());
    EXPECT_EQ(clock.timerCount(), 0u);

    // A timer started from another's callback, and one destroyed while pending.
    KitTimer chained;
    KitTimer first;
    first.start(10ms, [&] { chained.start(5ms, [&] { fired.push_back(15); }); });
    {
        KitTimer gone;
        gone.start(5ms, [&] { fired.push_back(-3); });
    }
    clock.advance(20ms);
    EXPECT_EQ(fired.back(), 15);
    EXPECT_EQ(clock.timerCount(), 0u);
}
