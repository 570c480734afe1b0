/*
 * These tests drive Window through a recording DesktopWindow and compare the exact order of the
 * calls it makes. The fixture wires Window to that facade, to one display and to a flag that says
 * whether a tray host exists. Time moves only through the fake clock, so the one-second delay of
 * the taskbar entry can be checked to the millisecond. Each expectation empties the record with
 * take(), so it sees only the calls made since the previous one. Flags on the facade act as the
 * window state that Window reads back, and some must be reset by hand between steps.
 */
#include "app/services/window.h"

#include "tests/support/capture_log.h"
#include "tests/support/channel_recorder.h"
#include "tests/support/fake_clock.h"
#include "tests/support/run_task.h"
#include "tests/support/wait_task.h"

#include <gtest/gtest.h>

#include <stdexcept>
#include <string>
#include <vector>

namespace orbelle {
namespace {

using namespace std::chrono_literals;

// Answers from its own fields and records every call as "method" or "method args".
class RecordingDesktopWindow final : public DesktopWindow {
public:
    explicit RecordingDesktopWindow(ChannelMessenger& messenger) : DesktopWindow(messenger) {}

    std::vector<std::string> calls;
    // Window reads its state from these flags. show() and hide() set visible and minimize() sets
    // minimized, but show() doesn't clear minimized, so a test that restores a window has to do
    // it.
    bool visible = false;
    bool maximized = false;
    bool minimized = false;
    bool fullScreen = false;
    QRectF bounds{10, 20, 900, 700};
    std::vector<WindowEffect> supported;
    bool failShow = false;

    QCoro::Task<void> ensureInitialized() override { co_return record("ensureInitialized"); }
    QCoro::Task<void> show() override {
        // Recorded before the possible throw, so a refused show still appears in calls, while
        // visible keeps its old value.
        record("show");
        if (failShow) throw std::runtime_error("show refused");
        visible = true;
        co_return;
    }
    QCoro::Task<void> hide() override {
        visible = false;
        co_return record("hide");
    }
    QCoro::Task<void> focus() override { co_return record("focus"); }
    QCoro::Task<void> close() override { co_return record("close"); }
    QCoro::Task<void> minimize() override {
        // A minimised window still counts as visible, so visible alone can't tell whether it is on
        // screen.
        minimized = true;
        co_return record("minimize");
    }
    // The state queries leave no record, so the expected lists hold actions and don't depend on
    // how often Window looks at the state.
    QCoro::Task<bool> isVisible() override { co_return visible; }
    QCoro::Task<bool> isMaximized() override { co_return maximized; }
    QCoro::Task<bool> isMinimized() override { co_return minimized; }
    QCoro::Task<bool> isFullScreen() override { co_return fullScreen; }
    QCoro::Task<bool> isEffectSupported(WindowEffect effect) override {
        // Unlike the other queries this one is recorded, because the blur test has to see whether
        // Window asks again or uses its cached effect.
        record("isEffectSupported " + std::string(enumName(effect)));
        co_return std::find(supported.begin(), supported.end(), effect) != supported.end();
    }
    QCoro::Task<QRectF> getBounds() override { co_return bounds; }
    QCoro::Task<void> setBounds(std::optional<QPointF> position, std::optional<QSizeF> size) override {
        std::string text = "setBounds";
        // Only the parts that were given are written: "setBounds 1152x720" means that the position
        // was left alone.
        if (position)
            text += " at " + std::to_string(int(position->x())) + "," + std::to_string(int(position->y()));
        if (size)
            text += " " + std::to_string(int(size->width())) + "x" + std::to_string(int(size->height()));
        co_return record(text);
    }
    QCoro::Task<void> setMinimumSize(QSizeF size) override {
        co_return record("setMinimumSize " + std::to_string(int(size.width())) + "x" +
                         std::to_string(int(size.height())));
    }
    QCoro::Task<void> setTitleBarStyle(TitleBarStyle style) override {
        co_return record("setTitleBarStyle " + std::string(enumName(style)));
    }
    QCoro::Task<void> setPreventClose(bool value) override {
        co_return record(std::string("setPreventClose ") + (value ? "true" : "false"));
    }
    QCoro::Task<void> setSkipTaskbar(bool value) override {
        co_return record(std::string("setSkipTaskbar ") + (value ? "true" : "false"));
    }
    QCoro::Task<void> setEffect(WindowEffect effect, WindowBrightness brightness) override {
        co_return record("setEffect " + std::string(enumName(effect)) + " " +
                         std::string(enumName(brightness)));
    }
    QCoro::Task<void> setAlignment() override { co_return record("setAlignment"); }

    // Returns the calls so far and leaves the list empty for the next step.
    std::vector<std::string> take() { return std::exchange(calls, {}); }

private:
    void record(std::string text) { calls.push_back(std::move(text)); }
};

// One display that a test can replace at any time. Left as it is, it has no size, which stands for
// having no display.
class FakeDisplays final : public DisplayGeometry {
public:
    DisplayInfo primary;
    DisplayInfo primaryDisplay() const override { return primary; }
    std::vector<DisplayInfo> allDisplays() const override { return {primary}; }
    QPointF cursorScreenPoint() const override { return {}; }
};

// The order of the members matters: window is built from the ones above it, so they must be
// declared first, and they are then destroyed after it.
class WindowServiceTest : public ::testing::Test {
protected:
    test::FakeClock clock;
    ChannelMessenger messenger;
    RecordingDesktopWindow facade{messenger};
    FakeDisplays displays;
    bool trayHost = true;
    // The lambda reads trayHost at each call, so a test can make a tray host come or go after
    // construction.
    Window window{facade, displays, [this] { return trayHost; }};
};

TEST_F(WindowServiceTest, DefaultSizeFitsTheVisibleAreaOfThePrimaryDisplay) {
    // The expected sizes are nine tenths of the area, with 1280x880 as the upper limit. For
    // 1280x800 that gives 1152x720; for 1920x1080 it would be 1728x972, so the limit applies to
    // both sides. Without a display the limit itself is the size.
    struct Case {
        DisplayInfo display;
        QSizeF expected;
    };
    const Case cases[] = {
        {{QSizeF(1920, 1080), std::nullopt, QSizeF(1920, 1080)}, QSizeF(1280, 880)},
        {{QSizeF(1280, 800), std::nullopt, QSizeF(1280, 800)}, QSizeF(1152, 720)},
        // Without a visible area the full size counts.
        {{QSizeF(1280, 800), std::nullopt, std::nullopt}, QSizeF(1152, 720)},
        // No display at all.
        {{}, QSizeF(1280, 880)},
    };
    for (const Case& c : cases) {
        displays.primary = c.display;
        EXPECT_EQ(window.defaultSize(), c.expected) << c.display.size.width();
    }
}

TEST_F(WindowServiceTest, InitSetsTheWindowUpWithoutShowingIt) {
    displays.primary = {QSizeF(1280, 800), std::nullopt, QSizeF(1280, 800)};
    test::runTask(window.init(14, WindowProps{}));
    // The exact list also proves what is absent: neither show nor focus is called.
    EXPECT_EQ(facade.take(),
              (std::vector<std::string>{"ensureInitialized", "setTitleBarStyle hidden", "setBounds 1152x720",
                                        "setMinimumSize 380x560", "setPreventClose true"}));

    // A saved size wins; an old macOS keeps its normal title bar.
    test::runTask(window.init(10, WindowProps{1000, 600, 5, 6, std::nullopt}));
    EXPECT_EQ(facade.take(), (std::vector<std::string>{"ensureInitialized", "setBounds 1000x600",
                                                       "setMinimumSize 380x560", "setPreventClose true"}));
}

TEST_F(WindowServiceTest, TheTaskbarEntryGoesOnlyASecondAfterTheLastShow) {
    test::runTask(window.show());
    EXPECT_EQ(facade.take(), (std::vector<std::string>{"show", "focus", "setSkipTaskbar false"}));

    // The show was at 0 ms and the hide comes at 400 ms. Another 599 ms leads to 999 ms, where the
    // entry must still be there, and the last millisecond completes the second.
    clock.advance(400ms);
    test::runTask(window.hide());
    EXPECT_EQ(facade.take(), (std::vector<std::string>{"hide"})); // window at once, entry later
    clock.advance(599ms);
    EXPECT_TRUE(facade.take().empty());
    clock.advance(1ms);
    EXPECT_EQ(facade.take(), (std::vector<std::string>{"setSkipTaskbar true"}));

    // Once settled, a hide takes the entry away at once.
    test::runTask(window.show());
    clock.advance(1s);
    // Drops the calls of the show, so the next check sees only those of the hide.
    facade.take();
    test::runTask(window.hide());
    EXPECT_EQ(facade.take(), (std::vector<std::string>{"hide", "setSkipTaskbar true"}));
}

TEST_F(WindowServiceTest, AShowBetweenCancelsTheLateTaskbarHide) {
    test::runTask(window.show());
    // This hide leaves the removal of the entry waiting for the 1000 ms mark. The show at 500 ms
    // must cancel it, and at 1200 ms the mark has passed without a call.
    test::runTask(window.hide());
    clock.advance(500ms);
    test::runTask(window.show());
    facade.take();
    clock.advance(700ms); // the first settle time has passed: nothing hides the entry
    EXPECT_TRUE(facade.take().empty());
    clock.advance(2s);
    EXPECT_TRUE(facade.take().empty());
    // No timer may be left behind, not even one that would do nothing when it fires.
    EXPECT_EQ(clock.pendingTimers(), 0u);
}

TEST_F(WindowServiceTest, ToggleHidesAVisibleWindowAndShowsAHiddenOne) {
    clock.advance(0ms);
    test::runTask(window.toggle());
    EXPECT_EQ(facade.take(), (std::vector<std::string>{"show", "focus", "setSkipTaskbar false"}));
    EXPECT_TRUE(facade.visible);
    // A full second lets the show settle, so the hide takes the entry away in the same step.
    clock.advance(1s);
    test::runTask(window.toggle());
    EXPECT_EQ(facade.take(), (std::vector<std::string>{"hide", "setSkipTaskbar true"}));
    EXPECT_FALSE(facade.visible);
}

TEST_F(WindowServiceTest, WithoutATrayHidingMinimisesAndKeepsTheTaskbarEntry) {
    trayHost = false;
    // Not on screen yet (a silent start): it stays hidden.
    test::runTask(window.hide());
    EXPECT_EQ(facade.take(), (std::vector<std::string>{"hide", "setSkipTaskbar true"}));
    test::runTask(window.show());
    facade.take();
    test::runTask(window.hide());
    // Waiting past the second proves that no late removal of the entry was scheduled; without a
    // tray the entry is the user's way back.
    clock.advance(2s);
    EXPECT_EQ(facade.take(), (std::vector<std::string>{"minimize"}));
    EXPECT_TRUE(facade.visible);

    // Toggling a minimised window brings it back rather than minimising it again.
    test::runTask(window.toggle());
    EXPECT_EQ(facade.take(), (std::vector<std::string>{"show", "focus", "setSkipTaskbar false"}));
    facade.minimized = false;
    clock.advance(1s);
    test::runTask(window.toggle());
    EXPECT_EQ(facade.take(), (std::vector<std::string>{"minimize"}));

    // A tray host that appears later is used from the next hide on.
    trayHost = true;
    // Cleared so that the hide below meets a window that is on screen again.
    facade.minimized = false;
    test::runTask(window.hide());
    EXPECT_EQ(facade.take(), (std::vector<std::string>{"hide", "setSkipTaskbar true"}));
}

TEST_F(WindowServiceTest, AFailingShowReachesOnlyItsCallerAndLaterTasksStillRun) {
    facade.failShow = true;
    auto failed = test::start(window.show());
    // Started before the result of the first task is read, so the failure is still held there when
    // the hide runs.
    auto later = test::start(window.hide());
    ASSERT_TRUE(failed->done());
    EXPECT_THROW(failed->get(), std::runtime_error);
    ASSERT_TRUE(later->done());
    EXPECT_NO_THROW(later->get());
    // The failed show stops before focus and the taskbar call. It also starts no settle time: the
    // hide removes the entry at once although the clock hasn't moved.
    EXPECT_EQ(facade.take(), (std::vector<std::string>{"show", "hide", "setSkipTaskbar true"}));
}

TEST_F(WindowServiceTest, CaptureNormalGeometryKeepsThePositionAndRefusesSpecialStates) {
    const WindowProps given{1, 2, 30, 40, 2};
    auto captured = test::runTask(window.captureNormalGeometry(given));
    ASSERT_TRUE(captured);
    // The size comes from the current bounds, 900x700. The position 30,40 is the one passed in,
    // not the 10,20 of the bounds.
    EXPECT_EQ(*captured, (WindowProps{900, 700, 30, 40, 2}));

    // Sets one flag at a time, so each state alone must be enough to refuse.
    for (bool* flag : {&facade.maximized, &facade.minimized, &facade.fullScreen}) {
        *flag = true;
        EXPECT_FALSE(test::runTask(window.captureNormalGeometry(given)));
        *flag = false;
    }
    // A zero width is refused even though the height is valid.
    facade.bounds = QRectF(0, 0, 0, 500);
    EXPECT_FALSE(test::runTask(window.captureNormalGeometry(given)));
}

TEST_F(WindowServiceTest, SetBlurCachesTheFirstSupportedEffect) {
    // With blur off the effect is reset without asking what is supported.
    EXPECT_EQ(test::runTask(window.setBlur(WindowBrightness::dark, false)), std::nullopt);
    EXPECT_EQ(facade.take(), (std::vector<std::string>{"setEffect none dark"}));

    // Unsupported everywhere (this desktop): none, asked again next time.
    EXPECT_EQ(test::runTask(window.setBlur(WindowBrightness::light, true)), std::nullopt);
    // Glass is asked for before blur. Finding neither isn't cached, so the next call asks both
    // again and can pick up an effect that has become available.
    EXPECT_EQ(facade.take(), (std::vector<std::string>{"isEffectSupported glass", "isEffectSupported blur",
                                                       "setEffect none light"}));
    facade.supported = {WindowEffect::blur};
    EXPECT_EQ(test::runTask(window.setBlur(WindowBrightness::light, true)), 0.5);
    EXPECT_EQ(facade.take(), (std::vector<std::string>{"isEffectSupported glass", "isEffectSupported blur",
                                                       "setEffect blur light"}));
    // The blur found before is reused: no support query, only setEffect with the new brightness.
    EXPECT_EQ(test::runTask(window.setBlur(WindowBrightness::dark, true)), 0.5);
    EXPECT_EQ(facade.take(), (std::vector<std::string>{"setEffect blur dark"}));
}

TEST_F(WindowServiceTest, InitFailureWindowIsCentredShownAndItsTerminateExits) {
    int exits = 0;
    test::runTask(window.showInitFailure([&] { ++exits; }));
    EXPECT_EQ(facade.take(), (std::vector<std::string>{"ensureInitialized", "setPreventClose true",
                                                       "setTitleBarStyle normal", "setBounds 680x580",
                                                       "setAlignment", "show", "focus"}));
    // The window is visible by now, so a second call neither moves nor shows it again.
    test::runTask(window.showInitFailure([&] { ++exits; }));
    EXPECT_EQ(facade.take(), (std::vector<std::string>{"ensureInitialized", "setPreventClose true",
                                                       "setTitleBarStyle normal"}));

    // Plays the desktop side of the same channel, so the event reaches the handler as it would
    // from the real window.
    test::ChannelRecorder platform("window", messenger);
    test::waitTask(platform.channel.invokeMethod("onEvent", Json{{"name", "should-terminate"}}));
    // One exit, although showInitFailure ran twice: the later call must not add a second handler.
    EXPECT_EQ(exits, 1);

    facade.failShow = true;
    // A visible window would skip the show, and the refusal would never happen.
    facade.visible = false;
    test::CaptureLog log;
    // The refused show must end in the log and not as an exception from the task.
    test::runTask(window.showInitFailure({}));
    EXPECT_TRUE(log.containsSubstring("show init failure window failed show refused"))
        << ::testing::PrintToString(log.lines());
}

} // namespace
} // namespace orbelle
