#include "vessa_ui/foundation/animation.h"
#include "vessa_ui/foundation/frame_clock.h"

#include <QWidget>
#include <gtest/gtest.h>

#include <memory>
#include <vector>

using namespace vessa;
using namespace std::chrono_literals;

namespace {
struct StatusLog {
    explicit StatusLog(Animation& animation) {
        QObject::connect(&animation, &Animation::statusChanged,
                         [this](AnimationStatus s) { seen.push_back(s); });
    }
    std::vector<AnimationStatus> seen;
};
} // namespace

TEST(FrameClockTest, TickersShareFrameTimesAndCountFromTheirFirstFrame) {
    ManualFrameClock clock(10ms);
    std::vector<long long> a, b;
    Ticker first([&](std::chrono::microseconds e) { a.push_back(e.count()); });
    Ticker second([&](std::chrono::microseconds e) { b.push_back(e.count()); });
    first.start();
    clock.advance(25ms); // frames at 10 and 20
    second.start();
    clock.advance(15ms); // frames at 30 and 40 (the grid holds across calls)
    EXPECT_EQ(a, (std::vector<long long>{0, 10000, 20000, 30000}));
    EXPECT_EQ(b, (std::vector<long long>{0, 10000}));
    first.stop();
    second.stop();
    EXPECT_FALSE(clock.framesWanted());
    const int frames = clock.frameCount();
    clock.advance(1s);
    EXPECT_EQ(clock.frameCount(), frames);
}

TEST(FrameClockTest, APacedTickerSkipsFramesAndTheClockSleepsThroughThem) {
    // 60 Hz frames; a ticker that wants 25 ms between frames takes every other one.
    ManualFrameClock clock(16667us);
    std::vector<long long> paced;
    Ticker slow([&](std::chrono::microseconds e) { paced.push_back(e.count() / 1000); });
    slow.setMinimumInterval(25ms);
    slow.start();
    clock.advance(100ms);
    EXPECT_EQ(paced, (std::vector<long long>{0, 33, 66}));
    // Alone, it costs only the frames it takes.
    EXPECT_EQ(clock.frameCount(), 3);
    // An unpaced ticker beside it gets every frame; the paced one keeps its own pace.
    int every = 0;
    Ticker fast([&](auto) { ++every; });
    fast.start();
    paced.clear();
    clock.advance(100ms);
    EXPECT_EQ(every, 6);
    EXPECT_EQ(paced.size(), 3u);
    EXPECT_EQ(clock.frameCount(), 9);
    fast.stop();
    // Back to every frame: the next frame is due at once.
    slow.setMinimumInterval(0us);
    paced.clear();
    clock.advance(50ms);
    EXPECT_EQ(paced.size(), 3u);
}

TEST(FrameClockTest, TheTimerClockWakesOnlyForADueFrame) {
    TimerFrameClock clock;
    FrameClock::setInstance(&clock);
    {
        Ticker slow([](auto) {});
        slow.setMinimumInterval(25ms);
        slow.start();
        ASSERT_TRUE(clock.isTimerActive());
        clock.runFrame(clock.now());
        // The frame it is due for lies on the screen's cadence, at least 25 ms after the last.
        const auto wait = *clock.plannedFrameTime() - clock.now();
        EXPECT_GE(wait, 25ms - 2ms);
        EXPECT_LE(wait, 25ms + clock.timerInterval());
        // A ticker wanting every frame brings the next one forward.
        Ticker fast([](auto) {});
        fast.start();
        EXPECT_LE(*clock.plannedFrameTime() - clock.now(), clock.timerInterval());
    }
    EXPECT_FALSE(clock.isTimerActive());
    FrameClock::setInstance(nullptr);
}

TEST(FrameClockTest, CallbacksMayStopOrDeleteOtherTickers) {
    ManualFrameClock clock(10ms);
    int late = 0;
    auto victim = std::make_unique<Ticker>([&](auto) { ++late; });
    Ticker* started = nullptr;
    std::unique_ptr<Ticker> newcomer;
    Ticker killer([&](auto) {
        victim.reset();
        if (!newcomer) {
            newcomer = std::make_unique<Ticker>([&](auto) { ++late; });
            newcomer->start();
            started = newcomer.get();
        }
    });
    killer.start();
    victim->start();
    clock.pump();
    // Whatever ran first, the deleted ticker ran at most once and the new one waits for the next frame.
    EXPECT_LE(late, 1);
    ASSERT_TRUE(started);
    const int before = late;
    clock.pump();
    EXPECT_EQ(late, before + 1);
}

TEST(FrameClockTest, TimerRunsOnlyWhileSomethingAnimates) {
    // The real clock, its frames delivered by hand: the frame timer must stop when the run ends.
    TimerFrameClock clock;
    FrameClock::setInstance(&clock);
    {
        AnimationController controller(100ms);
        EXPECT_FALSE(clock.isTimerActive());
        controller.forward();
        EXPECT_TRUE(clock.isTimerActive());
        EXPECT_GE(clock.timerInterval().count(), 1);
        const FrameTime start = clock.now();
        clock.runFrame(start);
        clock.runFrame(start + 50ms);
        EXPECT_NEAR(controller.value(), 0.5, 1e-9);
        EXPECT_TRUE(clock.isTimerActive());
        clock.runFrame(start + 101ms);
        EXPECT_EQ(controller.status(), AnimationStatus::completed);
        EXPECT_FALSE(clock.isTimerActive());

        controller.reverse();
        EXPECT_TRUE(clock.isTimerActive());
        controller.stop();
        EXPECT_FALSE(clock.isTimerActive());
        controller.repeat();
        EXPECT_TRUE(clock.isTimerActive());
    }
    // A controller destroyed mid-run leaves the clock idle.
    EXPECT_FALSE(clock.isTimerActive());
    EXPECT_FALSE(clock.hasTickers());
    FrameClock::setInstance(nullptr);
}

TEST(FrameClockTest, NoFramesWhileTheTickersWindowCannotBeSeen) {
    TimerFrameClock clock;
    FrameClock::setInstance(&clock);
    {
        QWidget window;
        window.resize(120, 80);
        AnimationController spinner(1000ms, new QWidget(&window));
        spinner.repeat();
        window.show();
        EXPECT_TRUE(clock.hasRunningTickers());
        EXPECT_TRUE(clock.isTimerActive());
        // Closed to the tray: the ticker is held, not stopped, and the clock produces no frames.
        window.hide();
        EXPECT_FALSE(clock.hasRunningTickers());
        EXPECT_FALSE(clock.isTimerActive());
        EXPECT_TRUE(spinner.isRunning());
        window.show();
        EXPECT_TRUE(clock.isTimerActive());
        // Wholly covered by other windows, as the platform reports it.
        FrameClock::setWindowCovered(&window, true);
        EXPECT_FALSE(clock.isTimerActive());
        FrameClock::setWindowCovered(&window, false);
        EXPECT_TRUE(clock.isTimerActive());
        window.showMinimized();
        EXPECT_FALSE(clock.hasRunningTickers());
        EXPECT_FALSE(clock.isTimerActive());
        // A ticker outside any window still gets frames.
        AnimationController loose(1000ms);
        loose.forward();
        EXPECT_EQ(clock.runningTickerCount(), 1u);
        EXPECT_TRUE(clock.isTimerActive());
        loose.stop();
        EXPECT_FALSE(clock.isTimerActive());
        window.showNormal();
        EXPECT_EQ(clock.runningTickerCount(), 1u);
        EXPECT_TRUE(clock.isTimerActive());
    }
    EXPECT_FALSE(clock.isTimerActive());
    FrameClock::setInstance(nullptr);
}

TEST(FrameClockTest, TickersOfWidgetsInDifferentWindowsAreSeenApart) {
    // Several tickers of one widget and one of a widget in a hidden window, in whatever order the
    // clock keeps them: only those that can be seen count, and they keep the clock running.
    TimerFrameClock clock;
    FrameClock::setInstance(&clock);
    {
        QWidget shown;
        QWidget hidden;
        shown.resize(120, 80);
        hidden.resize(120, 80);
        auto* stage = new QWidget(&shown);
        std::vector<std::unique_ptr<AnimationController>> drivers;
        for (int i = 0; i < 4; ++i) {
            drivers.push_back(std::make_unique<AnimationController>(1000ms, i == 2 ? &hidden : stage));
            drivers.back()->repeat();
        }
        shown.show();
        hidden.show();
        hidden.hide();
        EXPECT_EQ(clock.runningTickerCount(), 3u);
        EXPECT_TRUE(clock.isTimerActive());
        shown.hide();
        EXPECT_EQ(clock.runningTickerCount(), 0u);
        EXPECT_FALSE(clock.isTimerActive());
        hidden.show();
        EXPECT_EQ(clock.runningTickerCount(), 1u);
        EXPECT_TRUE(clock.isTimerActive());
    }
    FrameClock::setInstance(nullptr);
}

TEST(FrameClockTest, AHeldWindowsTimeGoesOn) {
    ManualFrameClock clock(10ms);
    QWidget window;
    AnimationController controller(1000ms, &window);
    window.show();
    controller.forward();
    clock.advance(200ms);
    EXPECT_NEAR(controller.value(), 0.19, 1e-9); // the first frame at 10 ms counts as 0
    window.showMinimized();
    const int frames = clock.frameCount();
    clock.advance(500ms);
    EXPECT_EQ(clock.frameCount(), frames);
    EXPECT_NEAR(controller.value(), 0.19, 1e-9);
    // Back on screen the run is where the time says, not where the frames stopped.
    window.showNormal();
    clock.pump();
    EXPECT_NEAR(controller.value(), 0.70, 1e-9);
}

TEST(AnimationControllerTest, ForwardReverseAndRemainingDuration) {
    ManualFrameClock clock(10ms);
    AnimationController controller(AnimationController::Options{.duration = 200ms, .reverseDuration = 100ms});
    StatusLog log(controller);
    int values = 0;
    QObject::connect(&controller, &Animation::valueChanged, [&] { ++values; });
    EXPECT_EQ(controller.status(), AnimationStatus::dismissed);

    controller.forward();
    EXPECT_EQ(controller.status(), AnimationStatus::forward);
    clock.pump();         // elapsed 0
    clock.advance(100ms); // elapsed 100 of 200
    EXPECT_NEAR(controller.value(), 0.5, 1e-12);
    EXPECT_NEAR(controller.velocity(), 5.0, 1e-6);
    clock.advance(110ms);
    EXPECT_EQ(controller.value(), 1.0);
    EXPECT_EQ(controller.status(), AnimationStatus::completed);
    EXPECT_GT(values, 10);

    // Reverse from 0.5 takes half of the reverse duration.
    controller.reverse(0.5);
    clock.pump();
    clock.advance(50ms);
    EXPECT_EQ(controller.status(), AnimationStatus::reverse);
    EXPECT_NEAR(controller.value(), 0.0, 1e-12);
    clock.pump();
    EXPECT_EQ(controller.status(), AnimationStatus::dismissed);
    EXPECT_EQ(log.seen, (std::vector<AnimationStatus>{AnimationStatus::forward, AnimationStatus::completed,
                                                      AnimationStatus::reverse, AnimationStatus::dismissed}));
}

TEST(AnimationControllerTest, ZeroDurationAndJumpsFinishAtOnce) {
    ManualFrameClock clock(10ms);
    AnimationController controller(0ms);
    StatusLog log(controller);
    controller.forward();
    EXPECT_EQ(controller.value(), 1.0);
    EXPECT_EQ(controller.status(), AnimationStatus::completed);
    EXPECT_FALSE(clock.hasTickers());
    // animateTo stops short of the bound but the run still ends as completed (direction decides).
    controller.setDuration(100ms);
    controller.animateTo(0.5, 100ms, Curves::easeInOut());
    clock.advance(200ms);
    EXPECT_EQ(controller.value(), 0.5);
    EXPECT_EQ(controller.status(), AnimationStatus::completed);
    controller.setValue(0.25);
    EXPECT_EQ(controller.status(), AnimationStatus::forward);
    controller.setValue(0.0);
    EXPECT_EQ(controller.status(), AnimationStatus::dismissed);
    EXPECT_EQ(log.seen.front(), AnimationStatus::completed);
}

TEST(AnimationControllerTest, RepeatSweepsAndReverses) {
    ManualFrameClock clock(10ms);
    AnimationController controller(100ms);
    controller.repeat(std::nullopt, std::nullopt, true);
    clock.pump();
    clock.advance(50ms);
    EXPECT_NEAR(controller.value(), 0.5, 1e-9);
    EXPECT_EQ(controller.status(), AnimationStatus::forward);
    clock.advance(80ms); // elapsed 130: on the way back
    EXPECT_NEAR(controller.value(), 0.7, 1e-9);
    EXPECT_EQ(controller.status(), AnimationStatus::reverse);
    clock.advance(10s);
    EXPECT_TRUE(controller.isRunning());
    // A repeat never ends on its own, so a wait for motion to come to rest passes over it.
    EXPECT_FALSE(clock.hasEndingTickers());
    controller.forward();
    EXPECT_TRUE(clock.hasEndingTickers());
    controller.repeat();
    EXPECT_FALSE(clock.hasEndingTickers());
    controller.stop();
    EXPECT_FALSE(clock.hasTickers());
}

TEST(CurvedAnimationTest, ReverseCurveHoldsForTheWholeRun) {
    ManualFrameClock clock(10ms);
    AnimationController controller(100ms);
    CurvedAnimation curved(&controller, Curves::easeIn(), Curves::easeOut());
    controller.forward();
    clock.pump();
    clock.advance(50ms);
    EXPECT_NEAR(curved.value(), Curves::easeIn()->transform(0.5), 1e-12);
    // Turning round mid-run keeps the forward curve: the run started forward.
    controller.reverse();
    clock.pump();
    EXPECT_NEAR(curved.value(), Curves::easeIn()->transform(controller.value()), 1e-12);
    clock.advance(200ms);
    EXPECT_EQ(curved.status(), AnimationStatus::dismissed);
    controller.setValue(1.0);
    controller.reverse();
    clock.pump();
    clock.advance(30ms);
    EXPECT_NEAR(curved.value(), Curves::easeOut()->transform(controller.value()), 1e-12);
}
