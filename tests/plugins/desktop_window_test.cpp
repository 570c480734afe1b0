/*
 * Exercises the window API by playing the desktop program at the far end of a message channel.
 * Commands and queries leave through the window; the recorder keeps them as text, method name then
 * JSON arguments, and replies with what the fixture's answer function returns. Events take the
 * opposite path: a test invokes onEvent as the platform would, and listeners write to a shared log
 * whose order is compared. Alignment combines queries and commands, reading the bounds and sending
 * back a position worked out from fake displays. The calls are coroutines, so tests drive them
 * with waitTask before checking results.
 */
#include "app/plugins/window/desktop_window.h"

#include "tests/support/channel_recorder.h"
#include "tests/support/json_literal.h"
#include "tests/support/wait_task.h"

#include <gtest/gtest.h>

#include <functional>

namespace orbelle {
namespace {

using test::J;

// The list starts empty and its first entry serves as the primary display, so a test must fill it
// before the window asks for a display.
class WindowFakeDisplays final : public DisplayGeometry {
public:
    DisplayInfo primaryDisplay() const override { return displays.front(); }
    std::vector<DisplayInfo> allDisplays() const override { return displays; }
    QPointF cursorScreenPoint() const override { return cursor; }

    std::vector<DisplayInfo> displays;
    QPointF cursor;
};

class DesktopWindowTest : public ::testing::Test {
protected:
    DesktopWindowTest() {
        // Reads the fixture's members at the moment of the call, so a test changes later answers
        // just by assigning bounds or queryAnswer. Methods starting with "is" share one answer,
        // and other methods, commands included, get null.
        platform.answer = [this](const MethodCall& call) -> Json {
            if (call.method == "getBounds") return bounds;
            if (call.method.starts_with("is")) return queryAnswer;
            return nullptr;
        };
    }

    // Delivers one call from the desktop program to the application side.
    Json fromPlatform(const std::string& method, Json arguments = nullptr) {
        return test::waitTask(platform.channel.invokeMethod(method, std::move(arguments)));
    }

    // Declared first because the recorder and the window both take it while they are being
    // constructed.
    ChannelMessenger messenger;
    test::ChannelRecorder platform{"window", messenger};
    WindowFakeDisplays displays;
    DesktopWindow window{messenger, displays};
    // Mixes whole and fractional numbers on purpose: the window has to read both kinds as
    // coordinates.
    Json bounds = J(R"({"x": 10, "y": 20.5, "width": 800, "height": 600.0})");
    Json queryAnswer = true;
};

TEST_F(DesktopWindowTest, CommandsSendExactlyTheirArgumentMaps) {
    struct Case {
        std::function<QCoro::Task<void>(DesktopWindow&)> run;
        // The recorded text of the call; "null" after the name means it was sent without
        // arguments.
        const char* sent;
    };
    // The rows also fix the defaults and omissions: show() sends inactive as false, setBounds()
    // leaves out the half it was not given, and a missing tint is sent as null. Coordinates travel
    // as doubles, so 3 is written 3.0.
    const Case cases[] = {
        {[](DesktopWindow& w) { return w.ensureInitialized(); }, "ensureInitialized null"},
        {[](DesktopWindow& w) { return w.show(); }, R"(show {"inactive":false})"},
        {[](DesktopWindow& w) { return w.hide(); }, "hide null"},
        {[](DesktopWindow& w) { return w.focus(); }, "focus null"},
        {[](DesktopWindow& w) { return w.close(); }, "close null"},
        {[](DesktopWindow& w) { return w.maximize(); }, "maximize null"},
        {[](DesktopWindow& w) { return w.unmaximize(); }, "unmaximize null"},
        {[](DesktopWindow& w) { return w.setFullScreen(false); }, R"(setFullScreen {"value":false})"},
        {[](DesktopWindow& w) { return w.setBounds(QPointF(3, 4), std::nullopt); },
         R"(setBounds {"x":3.0,"y":4.0})"},
        {[](DesktopWindow& w) { return w.setBounds(std::nullopt, QSizeF(1280, 880)); },
         R"(setBounds {"width":1280.0,"height":880.0})"},
        {[](DesktopWindow& w) { return w.setBounds(QPointF(1, 2), QSizeF(3, 4)); },
         R"(setBounds {"x":1.0,"y":2.0,"width":3.0,"height":4.0})"},
        {[](DesktopWindow& w) { return w.setMinimumSize(); },
         R"(setMinimumSize {"width":380.0,"height":400.0})"},
        {[](DesktopWindow& w) { return w.setTitleBarStyle(TitleBarStyle::hidden); },
         R"(setTitleBarStyle {"style":"hidden","windowButtonVisibility":true})"},
        {[](DesktopWindow& w) { return w.setPreventClose(true); }, R"(setPreventClose {"value":true})"},
        {[](DesktopWindow& w) { return w.setSkipTaskbar(false); }, R"(setSkipTaskbar {"value":false})"},
        {[](DesktopWindow& w) { return w.setEffect(WindowEffect::glass, WindowBrightness::dark); },
         R"(setEffect {"effect":"glass","tint":null,"brightness":"dark"})"},
        {[](DesktopWindow& w) { return w.startDragging(); }, "startDragging null"},
    };
    for (const Case& c : cases) {
        // Dropping the previous row's calls lets the comparison below cover the whole list, so a
        // command that sends something extra fails.
        platform.calls.clear();
        test::waitTask(c.run(window));
        EXPECT_EQ(platform.texts(), std::vector<std::string>{c.sent});
    }
}

TEST_F(DesktopWindowTest, QueriesReadTheirAnswersAndNullIsABadResult) {
    EXPECT_TRUE(test::waitTask(window.isVisible()));
    queryAnswer = false;
    EXPECT_FALSE(test::waitTask(window.isMaximized()));
    EXPECT_FALSE(test::waitTask(window.isEffectSupported(WindowEffect::blur)));
    EXPECT_EQ(platform.texts().back(), R"(isEffectSupported {"effect":"blur"})");
    EXPECT_EQ(test::waitTask(window.getBounds()), QRectF(10, 20.5, 800, 600));
    EXPECT_EQ(test::waitTask(window.getSize()), QSizeF(800, 600));
    // No separate size method appears on the channel: after getSize() the last recorded call is
    // getBounds.
    EXPECT_EQ(platform.texts().back(), "getBounds null");

    // From here on the plugin answers null, which must become an error rather than quietly count
    // as false.
    queryAnswer = nullptr;
    const std::pair<std::function<QCoro::Task<bool>()>, std::string> queries[] = {
        {[this] { return window.isVisible(); }, "isVisible answered null"},
        {[this] { return window.isMinimized(); }, "isMinimized answered null"},
        {[this] { return window.isFullScreen(); }, "isFullScreen answered null"},
        {[this] { return window.isAlwaysOnTop(); }, "isAlwaysOnTop answered null"},
    };
    for (const auto& [query, message] : queries) {
        try {
            test::waitTask(query());
            // Reached only when the query returned normally; the macro records the failure without
            // throwing, so the handler below is not entered.
            ADD_FAILURE() << message;
        } catch (const PlatformException& e) {
            EXPECT_EQ(e.code(), "bad_result");
            EXPECT_EQ(e.message(), message);
        }
    }
    bounds = nullptr;
    EXPECT_THROW(test::waitTask(window.getBounds()), PlatformException);
    // A null answer must raise PlatformException, but for a field of the wrong type the test
    // accepts whichever exception comes out.
    bounds = J(R"({"x": 1, "y": 2, "width": "wide", "height": 3})");
    EXPECT_ANY_THROW(test::waitTask(window.getBounds()));
}

TEST_F(DesktopWindowTest, ErrorAnswersOfThePluginReachTheCallerUnchanged) {
    // Replaces the fixture's answer function. What it throws has to cross the channel as an error
    // answer and reach the caller with both code and message intact.
    platform.answer = [](const MethodCall&) -> Json {
        throw PlatformException("not_initialized", std::string("ensureInitialized has not run"));
    };
    try {
        test::waitTask(window.show());
        ADD_FAILURE() << "show succeeded";
    } catch (const PlatformException& e) {
        EXPECT_EQ(e.code(), "not_initialized");
        EXPECT_EQ(e.message(), "ensureInitialized has not run");
    }
}

// Listeners write to one shared log, each line prefixed with the listener's name, so the log shows
// the order across listeners. It is held by reference and must outlive them.
struct WindowRecordingListener : WindowListener {
    explicit WindowRecordingListener(std::string name, std::vector<std::string>& log)
        : name(std::move(name)), log(log) {}
    void onWindowClose() override {
        log.push_back(name + ":close");
        // Runs after the entry is logged and while the event is still being delivered, which lets
        // a test change the registrations in the middle of a delivery.
        if (onClose) onClose();
    }
    void onWindowFocus() override { log.push_back(name + ":focus"); }
    void onWindowGeometryChanged() override { log.push_back(name + ":geometry"); }
    void onWindowShouldTerminate() override { log.push_back(name + ":terminate"); }
    void onWindowActivate() override { log.push_back(name + ":activate"); }

    std::string name;
    std::vector<std::string>& log;
    std::function<void()> onClose;
};

TEST_F(DesktopWindowTest, EventsReachTheListenersStillRegistered) {
    std::vector<std::string> log;
    WindowRecordingListener a("a", log), b("b", log), c("c", log);
    window.addListener(&a);
    window.addListener(&b);
    // A second registration is kept rather than merged: a is called again in its own place, which
    // gives the order a, b, a for each event below.
    window.addListener(&a); // held twice

    fromPlatform("onEvent", J(R"({"name": "geometry-changed"})"));
    fromPlatform("onEvent", J(R"({"name": "should-terminate"})"));
    fromPlatform("onEvent", J(R"({"name": "activate"})"));
    EXPECT_EQ(
        log, (std::vector<std::string>{"a:geometry", "b:geometry", "a:geometry", "a:terminate", "b:terminate",
                                       "a:terminate", "a:activate", "b:activate", "a:activate"}));

    // Unknown names, a missing name and arguments that are not a map call nobody.
    log.clear();
    // These are answered with null instead of an error, so a newer event name does not make the
    // sender's call fail.
    for (const char* args : {R"({"name": "docked"})", R"({})", R"({"name": 3})", R"("focus")", "null"})
        EXPECT_TRUE(fromPlatform("onEvent", J(args)).is_null());
    EXPECT_TRUE(log.empty());

    // During "close", the first listener removes both of its registrations and b, and adds c:
    // b is skipped, c waits for the next event.
    a.onClose = [&] {
        window.removeListener(&a);
        window.removeListener(&a);
        window.removeListener(&b);
        window.addListener(&c);
    };
    fromPlatform("onEvent", J(R"({"name": "close"})"));
    // The single entry shows that a's second registration was skipped along with b's, and that c
    // did not join an event already under way.
    EXPECT_EQ(log, (std::vector<std::string>{"a:close"}));
    fromPlatform("onEvent", J(R"({"name": "focus"})"));
    // The log was not cleared, so the first entry is left from the close event and only c:focus is
    // new.
    EXPECT_EQ(log, (std::vector<std::string>{"a:close", "c:focus"}));
}

TEST_F(DesktopWindowTest, OtherCallsFromThePluginAreNotEvents) {
    try {
        // The arguments hold a valid event name, yet the method name decides: a method other than
        // onEvent is refused with an exception, unlike an unknown event name, which is ignored.
        fromPlatform("onResize", J(R"({"name": "close"})"));
        ADD_FAILURE() << "answered";
    } catch (const MissingPluginException& e) {
        EXPECT_EQ(e.message(), "onResize is not an event");
    }
}

TEST(WindowEvents, WireNamesMapBothWays) {
    EXPECT_EQ(windowEventFromWireName("geometry-changed"), WindowEvent::geometryChanged);
    EXPECT_EQ(windowEventFromWireName("enter-full-screen"), WindowEvent::enterFullScreen);
    EXPECT_EQ(windowEventFromWireName("leave-full-screen"), WindowEvent::leaveFullScreen);
    EXPECT_EQ(windowEventFromWireName("should-terminate"), WindowEvent::shouldTerminate);
    EXPECT_EQ(windowEventFromWireName("close"), WindowEvent::close);
    // The C++ spelling of an enumerator is not accepted as a wire name.
    EXPECT_EQ(windowEventFromWireName("geometryChanged"), std::nullopt);
    EXPECT_EQ(windowEventFromWireName(""), std::nullopt);
    // The round trip covers every enumerator, so a new event without a wire name, or two events
    // sharing one, fails here.
    for (WindowEvent e : enumValues<WindowEvent>())
        EXPECT_EQ(windowEventFromWireName(enumWire(e)), e);
}

// The position is the visible area's origin plus half the space left over by the window, whose
// size of 800 by 600 comes from the fixture's bounds.
TEST_F(DesktopWindowTest, AlignmentCentresTheWindowOnTheDisplayUnderThePointer) {
    // The primary display, then a second one to its right whose visible area leaves out a panel.
    displays.displays = {
        DisplayInfo{QSizeF(1920, 1080), QPointF(0, 0), QSizeF(1920, 1040)},
        DisplayInfo{QSizeF(2560, 1440), QPointF(1920, 30), QSizeF(2560, 1410)},
    };
    // Lies on the second display, which starts at x 1920. Expected x is 1920 + (2560 - 800) / 2 =
    // 2800, and y is 30 + (1410 - 600) / 2 = 435.
    displays.cursor = QPointF(2500, 700);
    test::waitTask(window.setAlignment());
    EXPECT_EQ(platform.texts(),
              (std::vector<std::string>{"getBounds null", R"(setBounds {"x":2800.0,"y":435.0})"}));

    // A pointer on no display falls back to the primary one.
    platform.calls.clear();
    // On the primary display x is (1920 - 800) / 2 = 560. The visible height of 1040 is used, not
    // the full 1080, so y is (1040 - 600) / 2 = 220.
    displays.cursor = QPointF(-50, -50);
    test::waitTask(window.setAlignment());
    EXPECT_EQ(platform.texts().back(), R"(setBounds {"x":560.0,"y":220.0})");

    // A display without a visible area is centred in its full size from the origin.
    EXPECT_EQ(
        calcWindowPosition(QSizeF(800, 600), DisplayInfo{QSizeF(1280, 800), std::nullopt, std::nullopt}),
        QPointF(240, 100));
}

} // namespace
} // namespace orbelle
