// The "window" channel on the offscreen platform: the method table, its error answers, the close
// guard, the geometry debounce, the show and hide events and the lifecycle reports.
#include "runner/main_window.h"
#include "runner/window_plugin.h"
#include "tests/runner/runner_channel.h"
#include "tests/support/fake_clock.h"
#include "tests/support/json_literal.h"

#include <QAbstractButton>
#include <QMouseEvent>
#include <gtest/gtest.h>

#include <algorithm>

namespace orbelle::test {
namespace {

// Drives the window plugin the way the application does, through the "window" channel, and then
// looks at the answer, the real widget and the events sent back. The plugin finds its window
// through a callback and acts on it only after "ensureInitialized", so nearly every test starts
// with bind(). Window events gather in app.events, while lifecycle reports come over a channel of
// their own into lifecycleMessages. Tests drain pending events before they count either kind.
class WindowPluginTest : public ::testing::Test {
protected:
    WindowPluginTest() {
        lifecycle.setMessageHandler([this](const std::string& m) { lifecycleMessages.push_back(m); });
    }
    // lifecycleMessages is declared last and so destroyed first, while the plugin and the channel
    // still exist. Taking the handler off here keeps a late report from writing into the dead
    // vector.
    ~WindowPluginTest() override { lifecycle.setMessageHandler({}); }

    ChannelAnswer call(const std::string& method, Json args = nullptr) {
        return app.call(method, std::move(args));
    }
    // ASSERT needs a function that returns void, and on failure it leaves only this helper. The
    // test itself goes on, with the failure recorded.
    void bind() { ASSERT_FALSE(call("ensureInitialized").isError()); }
    void showWindow() {
        ASSERT_FALSE(call("show", Json{{"inactive", false}}).isError());
        drainEvents();
    }
    // Counts since the start of the test, or since the test last cleared app.events.
    std::size_t count(const std::string& name) const {
        const auto names = app.eventNames();
        return std::size_t(std::count(names.begin(), names.end(), name));
    }

    ChannelMessenger messenger;
    MainWindow window;
    // The plugin is declared after the messenger and the window, so both outlive it.
    WindowPlugin plugin{messenger, [this] { return &window; }};
    AppChannel app{"window", messenger};
    StringMessageChannel lifecycle{kLifecycleChannel, ChannelSide::application, messenger};
    std::vector<std::string> lifecycleMessages;
};

// Sends press and release straight to the widget, in its own coordinates, so neither the platform
// nor the widget's place on the screen plays a part.
void windowTestClick(QWidget* target, QPointF at) {
    QMouseEvent press(QEvent::MouseButtonPress, at, target->mapToGlobal(at), Qt::LeftButton, Qt::LeftButton,
                      Qt::NoModifier);
    QMouseEvent release(QEvent::MouseButtonRelease, at, target->mapToGlobal(at), Qt::LeftButton, Qt::NoButton,
                        Qt::NoModifier);
    QCoreApplication::sendEvent(target, &press);
    QCoreApplication::sendEvent(target, &release);
}

// bind() is left out on purpose: a "bad_args" answer then shows that the arguments were checked
// before the plugin asked for its window.
TEST_F(WindowPluginTest, ArgumentErrorsComeBeforeTheBoundWindowCheck) {
    struct Case {
        const char* method;
        Json args;
        const char* code;
        const char* message;
    };
    // Each message names the argument at fault, whether it is missing, as "height" is when just a
    // width is given, or of the wrong type, as the text "400" is for a width. "getBounds" takes no
    // arguments, so an array in their place does not matter and the missing window is what it
    // reports.
    const std::vector<Case> cases = {
        {"show", nullptr, "bad_args", "show: inactive"},
        {"show", Json{{"inactive", "yes"}}, "bad_args", "show: inactive"},
        {"setMinimumSize", Json{{"width", 400}}, "bad_args", "setMinimumSize: height"},
        {"setMinimumSize", Json{{"width", "400"}, {"height", 300}}, "bad_args", "setMinimumSize: width"},
        {"setBounds", Json{{"x", 0}, {"y", "top"}}, "bad_args", "setBounds: y"},
        {"setPreventClose", Json::object(), "bad_args", "setPreventClose: value"},
        {"setTitleBarStyle", Json{{"style", "hidden"}}, "bad_args",
         "setTitleBarStyle: windowButtonVisibility"},
        {"setEffect", Json{{"effect", "sparkle"}}, "bad_args", "setEffect: effect"},
        {"setEffect", Json{{"effect", 3}}, "bad_args", "setEffect: effect"},
        {"setEffect", Json{{"effect", "blur"}, {"brightness", "grey"}}, "bad_args", "setEffect: brightness"},
        {"setEffect", Json{{"effect", "none"}, {"tint", "red"}}, "bad_args", "setEffect: tint"},
        {"isEffectSupported", Json::object(), "bad_args", "isEffectSupported: effect"},
        // Well-formed calls then meet the missing window.
        {"hide", nullptr, "not_initialized", "ensureInitialized has not run"},
        {"show", Json{{"inactive", true}}, "not_initialized", "ensureInitialized has not run"},
        {"setEffect", Json{{"effect", "mica"}}, "not_initialized", "ensureInitialized has not run"},
        {"getBounds", Json::array(), "not_initialized", "ensureInitialized has not run"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.method) + " " + c.args.dump());
        const ChannelAnswer answer = call(c.method, c.args);
        EXPECT_EQ(answer.code, c.code);
        EXPECT_EQ(answer.message, c.message);
    }
    EXPECT_TRUE(call("toggleEverything").notImplemented);
    EXPECT_FALSE(window.isVisible()); // a failed call changes nothing
}

TEST_F(WindowPluginTest, EnsureInitializedBindsOnceAndFailsWithoutAWindow) {
    bind();
    // A second call is answered like the first, so the application may repeat it.
    bind();
    EXPECT_TRUE(call("ensureInitialized").value.is_null());
    // Binding alone does not show the window.
    EXPECT_EQ(call("isVisible").value, Json(false));

    // A messenger of its own keeps this second "window" channel apart from the fixture's.
    ChannelMessenger other;
    WindowPlugin orphan(other, [] { return static_cast<MainWindow*>(nullptr); });
    AppChannel otherApp("window", other);
    const ChannelAnswer answer = otherApp.call("ensureInitialized");
    EXPECT_EQ(answer.code, "not_initialized");
    EXPECT_EQ(answer.message, "no window for the Flutter view");
}

// Walks one window through the table in a fixed order. The steps build on each other: a query such
// as "isMaximized" checks the step before it, so a step cannot be moved or removed on its own.
TEST_F(WindowPluginTest, TheMethodTableActsOnTheBoundWindow) {
    bind();
    struct Step {
        const char* method;
        Json args;
        Json answer; // null: expects null
    };
    const std::vector<Step> steps = {
        {"show", Json{{"inactive", false}}, nullptr},
        {"isVisible", nullptr, true},
        {"setMinimumSize", Json{{"width", 380}, {"height", 400}}, nullptr},
        {"isMaximized", nullptr, false},
        {"maximize", nullptr, nullptr},
        {"isMaximized", nullptr, true},
        {"unmaximize", nullptr, nullptr},
        {"isMaximized", nullptr, false},
        {"setFullScreen", Json{{"value", true}}, nullptr},
        {"isFullScreen", nullptr, true},
        {"setFullScreen", Json{{"value", false}}, nullptr},
        {"isFullScreen", nullptr, false},
        {"minimize", nullptr, nullptr},
        {"isMinimized", nullptr, true},
        {"restore", nullptr, nullptr},
        {"isMinimized", nullptr, false},
        {"isAlwaysOnTop", nullptr, false},
        {"setAlwaysOnTop", Json{{"value", true}}, nullptr},
        {"isAlwaysOnTop", nullptr, true},
        {"isVisible", nullptr, true}, // a change of flags keeps the window up
        {"setAlwaysOnTop", Json{{"value", false}}, nullptr},
        {"isPositionSupported", nullptr, true},
        {"setSkipTaskbar", Json{{"value", true}}, nullptr},
        {"setRoundedCorners", Json{{"value", true}}, nullptr},
        {"setTitleBarStyle", Json{{"style", "hidden"}, {"windowButtonVisibility", true}}, nullptr},
        {"isEffectSupported", Json{{"effect", "none"}}, true},
        {"isEffectSupported", Json{{"effect", "transparent"}}, true},
        {"isEffectSupported", Json{{"effect", "blur"}}, false},
        {"isEffectSupported", Json{{"effect", "acrylic"}}, false},
        {"isEffectSupported", Json{{"effect", "mica"}}, false},
        {"isEffectSupported", Json{{"effect", "glass"}}, false},
        {"setEffect", Json{{"effect", "none"}, {"tint", 0x80FF0000}, {"brightness", "dark"}}, nullptr},
        {"startDragging", nullptr, nullptr}, // no press in hand: nothing
        {"focus", nullptr, nullptr},
        {"hide", nullptr, nullptr},
        {"isVisible", nullptr, false},
    };
    for (const Step& s : steps) {
        SCOPED_TRACE(std::string(s.method) + " " + s.args.dump());
        const ChannelAnswer answer = call(s.method, s.args);
        EXPECT_FALSE(answer.isError()) << answer.code << " " << answer.message;
        EXPECT_EQ(answer.value, s.answer);
        // Lets the events of one step through before the next, so that each change of state is
        // reported separately and the counts below come out as one.
        drainEvents(2);
    }
    EXPECT_EQ(window.minimumSize(), QSize(380, 400));
    EXPECT_TRUE(window.windowFlags().testFlag(Qt::FramelessWindowHint));
    EXPECT_TRUE(window.windowButtonsShown());
    // The tint is written as alpha, red, green, blue: 0x80FF0000 is alpha 0x80 and red 0xFF.
    // QColor takes alpha last, hence the changed order.
    EXPECT_EQ(plugin.controller().style().effectTint, QColor(0xFF, 0, 0, 0x80));
    EXPECT_EQ(plugin.controller().style().effectAppearance, WindowBrightness::dark);
    EXPECT_EQ(count("maximize"), 1u);
    EXPECT_EQ(count("unmaximize"), 1u);
    EXPECT_EQ(count("enter-full-screen"), 1u);
    EXPECT_EQ(count("leave-full-screen"), 1u);
    EXPECT_EQ(count("minimize"), 1u);
    EXPECT_EQ(count("restore"), 1u);

    ASSERT_FALSE(
        call("setTitleBarStyle", Json{{"style", "normal"}, {"windowButtonVisibility", true}}).isError());
    EXPECT_FALSE(window.windowFlags().testFlag(Qt::FramelessWindowHint));
    // The call asked for visible buttons, but with the normal title bar the window draws none of
    // its own.
    EXPECT_FALSE(window.windowButtonsShown());
}

// An effect the platform lacks is an error, unlike an unknown name, which is a bad argument.
// Either way the effect set before stays in force.
TEST_F(WindowPluginTest, UnsupportedEffectsFailAndLeaveTheEffect) {
    bind();
    // Something other than the default is set first, so that a reset to "none" would be noticed at
    // the end.
    ASSERT_FALSE(call("setEffect", Json{{"effect", "transparent"}}).isError());
    for (const char* name : {"blur", "acrylic", "mica", "glass"}) {
        const ChannelAnswer answer = call("setEffect", Json{{"effect", name}, {"brightness", "light"}});
        EXPECT_EQ(answer.code, "unsupported");
        EXPECT_EQ(answer.message, std::string("effect ") + name + " is not supported");
    }
    // Here both things are wrong, the effect unsupported and the brightness unknown. The argument
    // error wins, so arguments are checked in full before support is.
    EXPECT_EQ(call("setEffect", Json{{"effect", "blur"}, {"brightness", "grey"}}).message,
              "setEffect: brightness");
    EXPECT_EQ(plugin.controller().style().effect, WindowEffect::transparent);
}

// Position and size are each taken only as a complete pair; half a pair is ignored without an
// error.
TEST_F(WindowPluginTest, SetBoundsAppliesWholePairsAndGetBoundsReadsThemBack) {
    bind();
    showWindow();
    ASSERT_FALSE(call("setBounds", Json{{"x", 40}, {"y", 30}, {"width", 800}, {"height", 600}}).isError());
    EXPECT_EQ(call("getBounds").value, Json({{"x", 40.0}, {"y", 30.0}, {"width", 800.0}, {"height", 600.0}}));

    struct Case {
        const char* name;
        Json args;
        QRect expected;
    };
    // Each case starts from the bounds the one before it left. In the last one the null x makes
    // the position incomplete, so the window stays at the (0, 0) of the case before while the size
    // changes. A width of 500.4 ends up as 500.
    const std::vector<Case> cases = {
        {"x alone moves nothing", Json{{"x", 300}}, QRect(40, 30, 800, 600)},
        {"a size keeps the top-left corner", Json{{"width", 500.4}, {"height", 420}},
         QRect(40, 30, 500, 420)},
        {"width alone resizes nothing", Json{{"width", 900}}, QRect(40, 30, 500, 420)},
        {"the origin is the primary display's corner", Json{{"x", 0}, {"y", 0}}, QRect(0, 0, 500, 420)},
        {"nulls count as absent", Json{{"x", nullptr}, {"y", 5}, {"width", 640}, {"height", 480}},
         QRect(0, 0, 640, 480)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_FALSE(call("setBounds", c.args).isError());
        const Json b = call("getBounds").value;
        EXPECT_EQ(QRect(b["x"].get<int>(), b["y"].get<int>(), b["width"].get<int>(), b["height"].get<int>()),
                  c.expected);
    }
}

// The "close" event goes out whether or not the guard is set. The guard decides only whether the
// window then goes away, which is why the count reaches 2 while the window is hidden only the
// second time.
TEST_F(WindowPluginTest, CloseIsGuardedWhilePreventCloseIsSet) {
    bind();
    showWindow();
    ASSERT_FALSE(call("setPreventClose", Json{{"value", true}}).isError());
    ASSERT_FALSE(call("close").isError());
    drainEvents();
    EXPECT_EQ(count("close"), 1u);
    EXPECT_TRUE(window.isVisible());

    ASSERT_FALSE(call("setPreventClose", Json{{"value", false}}).isError());
    ASSERT_FALSE(call("close").isError());
    drainEvents();
    EXPECT_EQ(count("close"), 2u);
    EXPECT_FALSE(window.isVisible());
}

TEST_F(WindowPluginTest, TheWindowsOwnButtonsGoThroughTheCloseGuardAndTheContentKeepsTheGeometry) {
    bind();
    ASSERT_FALSE(
        call("setTitleBarStyle", Json{{"style", "hidden"}, {"windowButtonVisibility", true}}).isError());
    ASSERT_FALSE(call("setBounds", Json{{"x", 20}, {"y", 20}, {"width", 640}, {"height", 480}}).isError());
    showWindow();
    // Taken after showing, so that any adjustment made by the show is already in it.
    const QRect before = window.geometry();
    auto* content = new QWidget;
    content->resize(100, 100);
    // The content is deliberately smaller than the window: it must be stretched to the window, not
    // the window shrunk to it.
    window.setContent(content);
    EXPECT_EQ(window.geometry(), before);
    EXPECT_EQ(content->geometry(), QRect(QPoint(0, 0), before.size()));

    ASSERT_FALSE(call("setPreventClose", Json{{"value", true}}).isError());
    // By default the buttons stand at the right, close last.
    QWidget* buttons = window.findChild<QWidget*>("window-buttons-right");
    ASSERT_NE(buttons, nullptr);
    // The strip for three buttons touches the right and top edges of the window, within the area
    // the content also covers.
    EXPECT_EQ(buttons->geometry(), QRect(before.width() - MainWindow::buttonsWidth(3), 0,
                                         MainWindow::buttonsWidth(3), MainWindow::kButtonsHeight));
    QAbstractButton* close = window.findChild<QAbstractButton*>("window-close");
    ASSERT_NE(close, nullptr);
    EXPECT_EQ(close->accessibleName(), "Close");
    // topRight() is the last pixel inside the button. At a width of 640 that is 631, which leaves
    // pixels 632 to 639, a margin of 8, to the edge.
    EXPECT_EQ(close->mapTo(&window, close->rect().topRight()).x(), before.width() - 9);
    // A click on the drawn button must take the same way as the "close" call: the event is sent,
    // and the guard keeps the window up.
    close->click();
    drainEvents();
    EXPECT_EQ(count("close"), 1u);
    EXPECT_TRUE(window.isVisible());
}

TEST_F(WindowPluginTest, TheHiddenTitleBarKeepsResizeEdgesAndDrawsButtonsThatMinimiseAndZoom) {
    bind();
    showWindow();
    // True only when all eight edge widgets exist as direct children of the window and are
    // visible. It is false both when they are hidden and when they are gone.
    auto edgesLive = [this] {
        const auto edges = window.findChildren<QWidget*>("window-edge", Qt::FindDirectChildrenOnly);
        return edges.size() == 8 &&
               std::all_of(edges.begin(), edges.end(), [](QWidget* e) { return e->isVisible(); });
    };
    struct Case {
        const char* style;
        bool buttons;
        bool frameless;
        bool buttonsShown;
        bool edges;
    };
    // The resize edges depend on the frame and not on the buttons: without a frame they are there
    // even when no buttons are drawn. A style with an unknown name acts like "normal".
    const std::vector<Case> cases = {
        {"hidden", true, true, true, true},
        {"hidden", false, true, false, true},
        {"normal", true, false, false, false},
        {"anything else", true, false, false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.style) + (c.buttons ? " with buttons" : " without buttons"));
        ASSERT_FALSE(call("setTitleBarStyle", Json{{"style", c.style}, {"windowButtonVisibility", c.buttons}})
                         .isError());
        drainEvents(2);
        // Changing window flags makes Qt hide a widget, so the window has to be shown again by
        // whoever changes them.
        EXPECT_TRUE(window.isVisible());
        EXPECT_EQ(window.windowFlags().testFlag(Qt::FramelessWindowHint), c.frameless);
        EXPECT_EQ(window.windowButtonsShown(), c.buttonsShown);
        EXPECT_EQ(edgesLive(), c.edges);
    }

    ASSERT_FALSE(
        call("setTitleBarStyle", Json{{"style", "hidden"}, {"windowButtonVisibility", true}}).isError());
    // The same button serves both directions. Its accessible name changes with the state of the
    // window, so the pointer stays in use after the first click.
    auto* maximize = window.findChild<QAbstractButton*>("window-maximize");
    ASSERT_NE(maximize, nullptr);
    EXPECT_EQ(maximize->accessibleName(), "Maximize");
    windowTestClick(maximize, QPointF(12, 12));
    drainEvents();
    EXPECT_TRUE(window.isMaximized());
    EXPECT_EQ(maximize->accessibleName(), "Restore");
    EXPECT_FALSE(edgesLive()); // a maximised window has no edges to drag
    EXPECT_TRUE(window.windowButtonsShown());
    windowTestClick(maximize, QPointF(12, 12));
    drainEvents();
    EXPECT_FALSE(window.isMaximized());
    EXPECT_TRUE(edgesLive());
    windowTestClick(window.findChild<QWidget*>("window-minimize"), QPointF(12, 12));
    drainEvents();
    EXPECT_TRUE(window.isMinimized());
    // Exactly one of each, so the changes of style before the clicks sent no such event.
    EXPECT_EQ(count("maximize"), 1u);
    EXPECT_EQ(count("unmaximize"), 1u);
    EXPECT_EQ(count("minimize"), 1u);
}

// Checks where each button lands for a layout given as a left and a right list. A button that is
// in neither list is not expected among the window's buttons at all.
TEST_F(WindowPluginTest, TheButtonsFollowTheDesktopsLayoutOnEitherSide) {
    bind();
    ASSERT_FALSE(
        call("setTitleBarStyle", Json{{"style", "hidden"}, {"windowButtonVisibility", true}}).isError());
    ASSERT_FALSE(call("setBounds", Json{{"x", 0}, {"y", 0}, {"width", 600}, {"height", 400}}).isError());
    showWindow();
    using B = WindowButton;
    struct Case {
        WindowButtonLayout layout;
        std::vector<std::pair<std::string, int>> buttons; // name and left edge in the window
    };
    // Buttons stand 32 pixels apart with a margin of 8. From the left that gives 8, 40 and 72; on
    // the right of a 600 pixel window three buttons start at 504, 536 and 568, and a single one at
    // 568.
    const Case cases[] = {
        {WindowButtonLayout::standard(),
         {{"window-minimize", 600 - 96}, {"window-maximize", 600 - 64}, {"window-close", 600 - 32}}},
        {{{B::close, B::minimize, B::maximize}, {}},
         {{"window-close", 8}, {"window-minimize", 40}, {"window-maximize", 72}}},
        {{{B::close}, {B::maximize}}, {{"window-close", 8}, {"window-maximize", 600 - 32}}},
    };
    for (const Case& c : cases) {
        // The layout is changed while the window is shown, so the buttons must be arranged anew at
        // once, without a new title bar call.
        window.setButtonLayout(c.layout);
        std::vector<std::pair<std::string, int>> seen;
        // The order counts too: the buttons are expected from left to right, those of the left
        // side first.
        for (QWidget* b : window.windowButtons())
            seen.emplace_back(b->objectName().toStdString(), b->mapTo(&window, QPoint(0, 0)).x());
        EXPECT_EQ(seen, c.buttons);
        // Each is reached by Tab and has a name for a screen reader.
        for (QWidget* b : window.windowButtons()) {
            EXPECT_EQ(b->focusPolicy(), Qt::TabFocus);
            EXPECT_FALSE(b->accessibleName().isEmpty());
        }
    }
}

TEST_F(WindowPluginTest, ADoubleClickOnTheHeaderStripMaximisesAndRestores) {
    bind();
    ASSERT_FALSE(
        call("setTitleBarStyle", Json{{"style", "hidden"}, {"windowButtonVisibility", true}}).isError());
    showWindow();
    // Sends the double click to the window itself and not to a child, at x 200, well away from the
    // buttons at the right.
    auto doubleClick = [this](QPoint at) {
        QMouseEvent event(QEvent::MouseButtonDblClick, QPointF(at), window.mapToGlobal(QPointF(at)),
                          Qt::LeftButton, Qt::LeftButton, Qt::NoModifier);
        QCoreApplication::sendEvent(&window, &event);
        drainEvents();
    };
    doubleClick(QPoint(200, 60)); // below the strip: the page's, not the window's
    EXPECT_FALSE(window.isMaximized());
    doubleClick(QPoint(200, 12));
    EXPECT_TRUE(window.isMaximized());
    doubleClick(QPoint(200, 12));
    EXPECT_FALSE(window.isMaximized());
    // The strip is 32 pixels high, rows 0 to 31, so row 31 is the last one inside and row 32 the
    // first one outside.
    EXPECT_TRUE(window.inHeaderStrip(QPoint(5, 31)));
    EXPECT_FALSE(window.inHeaderStrip(QPoint(5, 32)));
}

TEST_F(WindowPluginTest, FocusAndBlurFollowTheWindowsActivation) {
    bind();
    showWindow(); // shown active
    // A second window of the same program takes the activation away, which is what makes the first
    // one report "blur".
    QWidget other;
    other.show();
    other.activateWindow();
    drainEvents();
    ASSERT_FALSE(call("focus").isError());
    drainEvents();
    // Other events, such as "show", come in between. Only the two of interest are kept, and their
    // order is compared.
    std::vector<std::string> activation;
    for (const std::string& name : app.eventNames())
        if (name == "focus" || name == "blur") activation.push_back(name);
    EXPECT_EQ(activation, (std::vector<std::string>{"focus", "blur", "focus"}));
}

// Each move or resize starts the waiting time over. The steps are 100 ms apart, and the report
// comes 150 ms after the last one, so it cannot fall inside the burst.
TEST_F(WindowPluginTest, ABurstOfMovesAndResizesSendsOneGeometryChangedAfterItsLastStep) {
    // Stands in for real time, so the test can stop one millisecond short of the report and does
    // not depend on the speed of the machine.
    FakeClock clock;
    bind();
    showWindow();
    // Runs out any wait that showing the window began; the list is then cleared so that the counts
    // start from nothing.
    clock.advance(std::chrono::seconds(1)); // whatever showing itself moved
    drainEvents();
    app.events.clear();

    for (int i = 0; i < 5; ++i) {
        window.move(100 + i * 10, 80);
        window.resize(700 + i * 10, 500);
        clock.advance(std::chrono::milliseconds(100));
    }
    drainEvents();
    EXPECT_EQ(count("geometry-changed"), 0u);
    // The loop already let 100 ms pass after its last step. With these 49 it is 149, still too
    // early, and the one below makes it 150.
    clock.advance(std::chrono::milliseconds(49));
    drainEvents();
    EXPECT_EQ(count("geometry-changed"), 0u);
    clock.advance(std::chrono::milliseconds(1));
    drainEvents();
    EXPECT_EQ(count("geometry-changed"), 1u);
    // The report is sent once and not repeated while the window rests.
    clock.advance(std::chrono::seconds(1));
    drainEvents();
    EXPECT_EQ(count("geometry-changed"), 1u);
    EXPECT_FALSE(plugin.controller().geometrySettlePending());
}

// Calls that leave the window as it is are answered without error but send nothing. Three calls of
// "show", one of them inactive, and two of "hide" give one event each.
TEST_F(WindowPluginTest, ShowAndHideSendEventsOnlyOnAChange) {
    bind();
    showWindow();
    showWindow();
    ASSERT_FALSE(call("show", Json{{"inactive", true}}).isError());
    ASSERT_FALSE(call("hide").isError());
    ASSERT_FALSE(call("hide").isError());
    drainEvents();
    EXPECT_EQ(count("show"), 1u);
    EXPECT_EQ(count("hide"), 1u);
}

// Two inputs decide the state: whether the window is shown and whether the application is active.
// Hidden wins; a shown window is resumed while the application is active and inactive otherwise.
TEST_F(WindowPluginTest, TheLifecycleFollowsTheWindowAndTheApplicationsActivity) {
    bind();
    drainEvents();
    ASSERT_FALSE(lifecycleMessages.empty());
    EXPECT_EQ(lifecycleMessages.back(), kLifecycleHidden); // hidden until shown

    showWindow();
    // Activity is reported by hand here, so the test does not depend on how the platform activates
    // windows.
    plugin.applicationActivityChanged(true);
    drainEvents();
    EXPECT_EQ(lifecycleMessages.back(), kLifecycleResumed);

    ASSERT_FALSE(call("hide").isError());
    plugin.applicationActivityChanged(false);
    drainEvents();
    EXPECT_EQ(lifecycleMessages.back(), kLifecycleHidden);

    // The number of messages is compared, as looking at the last one could not tell a repeated
    // report from none.
    const std::size_t before = lifecycleMessages.size();
    plugin.applicationActivityChanged(false); // nothing changed: nothing sent
    drainEvents();
    EXPECT_EQ(lifecycleMessages.size(), before);

    showWindow();
    plugin.applicationActivityChanged(true);
    drainEvents();
    EXPECT_EQ(lifecycleMessages.back(), kLifecycleResumed);

    // Visible while another program is active.
    plugin.applicationActivityChanged(false);
    drainEvents();
    EXPECT_EQ(lifecycleMessages.back(), kLifecycleInactive);
}

// There is no bind() here: both events are sent without a bound window. instance() gives null
// until publish() is called, so no plugin of an earlier test may still be published when this one
// starts.
TEST_F(WindowPluginTest, QuitAndReopenBecomeWindowEvents) {
    EXPECT_EQ(WindowPlugin::instance(), nullptr);
    plugin.publish();
    EXPECT_EQ(WindowPlugin::instance(), &plugin);
    plugin.handleShouldTerminate();
    plugin.handleReopen();
    drainEvents();
    EXPECT_EQ(app.eventNames(), (std::vector<std::string>{"should-terminate", "activate"}));
}

} // namespace
} // namespace orbelle::test
