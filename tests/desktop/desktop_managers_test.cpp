// The desktop managers: window events and geometry, the tray, the global hot keys and the
// connectivity with the current Wi-Fi network. The actions run for real against fake window and
// tray ports; window and tray events come from the desktop program's side of a private messenger.
#include "app/manager/connectivity_manager.h"
#include "app/manager/hot_key_manager.h"
#include "app/manager/tray_manager.h"
#include "app/manager/window_manager.h"
#include "app/models/config.h"
#include "app/plugins/kelp_api/kelp_lib.h"
#include "app/providers/actions/system_action.h"
#include "app/providers/app.h"
#include "app/providers/config.h"
#include "app/providers/location_permissions.h"
#include "app/providers/provider.h"
#include "app/providers/state/system_state.h"
#include "app/services/app_tray.h"
#include "app/services/window.h"
#include "tests/desktop/startup_fixture.h"
#include "tests/support/channel_recorder.h"
#include "tests/support/network_manager_stand_in.h"
#include "tests/support/private_bus.h"
#include "vessa_ui/overlays/navigator.h"

#include <QDBusConnection>
#include <QMouseEvent>
#include <QShortcut>

namespace orbelle::test {
namespace {

using namespace std::chrono_literals;

// Window port for the tests. Show, hide, toggle and close only add their name to the caller's
// list, so their order can be compared with the other recorded steps, while a blur request stays
// open until the test answers it.
class ManagersWindowPort final : public WindowPort {
public:
    explicit ManagersWindowPort(std::vector<std::string>& calls) : calls_(calls) {}
    // One entry per setBlur call, in call order. Tests answer by index, which lets them complete a
    // later request before an earlier one.
    std::vector<Completer<std::optional<double>>> blurAnswers;
    int captures = 0;
    // Makes the next captures throw. The attempt is still counted in `captures`, because the count
    // goes up before the throw.
    bool captureFails = false;

    QCoro::Task<void> show() override { co_return calls_.push_back("window.show"); }
    QCoro::Task<void> hide() override { co_return calls_.push_back("window.hide"); }
    QCoro::Task<void> toggle() override { co_return calls_.push_back("window.toggle"); }
    QCoro::Task<void> close() override { co_return calls_.push_back("window.close"); }
    QCoro::Task<std::optional<double>> setBlur(WindowBrightness, bool) override {
        blurAnswers.emplace_back();
        // The future is taken into a local before the wait: a further setBlur call can grow the
        // vector and move the completer this one came from.
        SharedFuture<std::optional<double>> answer = blurAnswers.back().future();
        co_return co_await answer;
    }
    // Changes only width and height and hands back the rest of the given props. A stored size of
    // 1000 x 700 therefore shows that a capture really went through.
    QCoro::Task<std::optional<WindowProps>> captureNormalGeometry(WindowProps props) override {
        ++captures;
        if (captureFails) throw std::runtime_error("no window");
        props.width = 1000;
        props.height = 700;
        co_return props;
    }

private:
    // Refers to the fixture's `calls`, a member of a base class, which is built before this port
    // and outlives it.
    std::vector<std::string>& calls_;
};

// Tray port that keeps each rebuild open until the test completes it, so that changes can be made
// while a rebuild is still running.
class ManagersTrayPort final : public TrayPort {
public:
    std::vector<Completer<void>> rebuilds; // each rebuild waits for its own completion
    std::vector<std::string> titles;

    // The menu, traffic and state are ignored; the tests look only at how many rebuilds were asked
    // for and when each one ends.
    QCoro::Task<void> update(std::function<TrayMenuActions()>, Traffic, TrayState) override {
        rebuilds.emplace_back();
        SharedFuture<void> done = rebuilds.back().future();
        co_await done;
    }
    // Finishes at once, unlike update(), and notes only whether the title was to be shown, not the
    // traffic in it.
    QCoro::Task<void> updateTitle(bool show, Traffic) override {
        titles.push_back(show ? "shown" : "hidden");
        co_return;
    }
    QCoro::Task<void> shutdown() override { co_return; }
};

// Registers what it is given, refusing the keys listed; presses are sent by the test.
class ManagersHotKeys final : public HotKeyBackend {
public:
    // One entry per setHotKeys call, each the full list given in that call. An empty entry is a
    // call that registered no key at all.
    std::vector<std::vector<HotKeySpec>> registrations;
    // Keyed by the spec's id, with the reason the failure reports.
    std::map<std::uint32_t, std::string> refuse;
    std::optional<std::string> throws;
    // A refused key comes back as a failure beside the accepted ones, while `throws` makes the
    // whole call fail. The specs are recorded before either, so a failed call still counts as a
    // registration.
    std::vector<HotKeyFailure> setHotKeys(const std::vector<HotKeySpec>& specs) override {
        registrations.push_back(specs);
        if (throws) throw std::runtime_error(*throws);
        std::vector<HotKeyFailure> failures;
        for (const HotKeySpec& spec : specs)
            if (auto it = refuse.find(spec.id); it != refuse.end()) failures.push_back({spec.id, it->second});
        return failures;
    }
    // The id is not checked against the registered keys, so a test can also send an index that
    // belongs to no binding.
    void press(std::uint32_t id) { presses_.add(id); }
};

// Answers each SSID read when the test says so.
class ManagersSsidReader final : public WifiSsidManager {
public:
    explicit ManagersSsidReader(ChannelMessenger& messenger) : WifiSsidManager(messenger) {}
    // One entry per getSsid call, so the size is the number of reads so far. An entry left
    // uncompleted is a read still under way.
    std::vector<Completer<std::optional<std::string>>> reads;
    // Replaces the base class's read entirely: the name comes from the test, and nothing is asked
    // over the messenger.
    QCoro::Task<std::optional<std::string>> getSsid() override {
        reads.emplace_back();
        SharedFuture<std::optional<std::string>> answer = reads.back().future();
        co_return co_await answer;
    }
};

// The desktop program's side of "window" answering each call only when the test says.
class DeferredWindowSide {
public:
    explicit DeferredWindowSide(ChannelMessenger& messenger)
        : channel_("window", ChannelSide::platform, messenger) {
        // The handler holds `this`, so the destructor has to take it off the channel before the
        // object goes.
        channel_.setMethodCallHandler([this](MethodCall call) { return record(std::move(call)); });
    }
    // The handler goes first so that no new call can add to `answers` during the loop. Then every
    // answer is completed, including those a test has completed already, so no caller is left
    // waiting; this relies on Completer accepting a second complete().
    ~DeferredWindowSide() {
        channel_.setMethodCallHandler({});
        for (auto& answer : answers)
            answer.complete(Json());
    }
    std::vector<std::string> methods;
    // answers[i] belongs to methods[i], but only until a test clears `methods` alone. After that
    // the newest answers have to be found from the end of the vector.
    std::vector<Completer<Json>> answers;

private:
    // The method name and its completer are added in the same step, before the first suspension,
    // which keeps the two vectors in line even when several calls are open at once.
    QCoro::Task<Json> record(MethodCall call) {
        methods.push_back(call.method);
        answers.emplace_back();
        SharedFuture<Json> answer = answers.back().future();
        co_return co_await answer;
    }
    // Declared after the vectors, so it is destroyed before them.
    MethodChannel channel_;
};

// Fixture that joins a real provider container to the recording ports, with the tests playing the
// platform side of the messenger. Managers are made as locals of a test, so they are gone before
// TearDown resets the container they were built on.
class DesktopManagersTest : public StartupFixture {
protected:
    void SetUp() override {
        StartupFixture::SetUp();
        // The real actions, with the outside steps recorded.
        StartupHooks hooks = defaultStartupHooks();
        // Only the four hooks below are taken from the recording set; the others keep their
        // default and really run. The recorded ones appear in `calls` under names such as
        // "showWindow" and "updateAutoLaunch(off)".
        const StartupHooks recorded = recordingHooks();
        hooks[launch::hasAutoLaunch] = recorded[launch::hasAutoLaunch];
        hooks[launch::updateAutoLaunch] = recorded[launch::updateAutoLaunch];
        hooks[launch::showWindow] = recorded[launch::showWindow];
        hooks[launch::updateProfiles] = recorded[launch::updateProfiles];
        startupHooks() = hooks;
    }
    void TearDown() override {
        // Ends kelpLib's use of the test's backend. The raw pointer that HotKeyManagerTest keeps
        // to it must not be used after this line.
        kelpLib().setHotKeyBackend(nullptr);
        // Nothing is left waiting on the fakes.
        for (auto& answer : windowPort.blurAnswers)
            answer.complete(std::nullopt);
        for (auto& rebuild : trayPort.rebuilds)
            rebuild.complete();
        // Completing the answers makes their waiters ready to go on. They get their turn here,
        // while the container they may write to still exists.
        pumpFor();
        container.reset();
        StartupFixture::TearDown();
    }

    // The services hold plain pointers to this fixture's ports and secrets, and their steps hold
    // `this`, so the container using them has to be gone before the fixture is.
    std::shared_ptr<SystemActionServices> services() {
        auto s = std::make_shared<SystemActionServices>();
        s->window = &windowPort;
        s->tray = &trayPort;
        // Makes a step that adds its name to `calls` when it is run, not when it is made. The
        // inner lambda is a coroutine that reads its captures through the lambda object; since it
        // has no suspension point, it is finished before that object can go away.
        auto step = [this](std::string name) {
            return [this, name]() -> QCoro::Task<void> {
                calls.push_back(name);
                co_return;
            };
        };
        s->restoreSystemDns = step("dns.restore");
        s->closeSystemProxy = step("proxyQueue.close");
        s->closeCore = step("core.close");
        s->closeDatabase = [this] { calls.push_back("database.close"); };
        s->systemExit = step("system.exit");
        s->systemBack = step("system.back");
        s->secrets = &database.secrets;
        // Records the exit code instead of ending the process, so a test can run the whole exit
        // path and then check it; a normal exit shows as "process.exit 0".
        s->exitProcess = [this](int code) { calls.push_back("process.exit " + std::to_string(code)); };
        return s;
    }
    // May be called more than once in a test. Each call destroys the previous container, so
    // references to it and managers built on it must be gone by then.
    ProviderContainer& makeContainer(Config config = Config{}, std::vector<Override> extra = {}) {
        std::vector<Override> overrides = buildAppStateOverrides(AppState{});
        for (Override& o : buildConfigOverrides(config))
            overrides.push_back(o);
        overrides.push_back(systemActionServicesProvider.overrideWithValue(services()));
        for (Override& o : extra)
            overrides.push_back(o);
        container = std::make_unique<ProviderContainer>(std::move(overrides));
        return *container;
    }

public:
    // Sends a window event from the platform side and pumps so that it is delivered before the
    // return. It is public because the case table of the close test calls it through a
    // DesktopManagersTest reference from inside a derived class, where protected access would not
    // compile.
    void windowEvent(const std::string& name) {
        windowSide.invokeMethodWithoutReply("onEvent", Json{{"name", name}});
        pumpFor(3);
    }

protected:
    // Comes before the channel and the window, which are built on it.
    ChannelMessenger messenger;
    MethodChannel windowSide{"window", ChannelSide::platform, messenger};
    // The app's end of the "window" channel. What windowSide sends arrives here, and the managers
    // listen to this object.
    DesktopWindow desktop{messenger};
    ManagersWindowPort windowPort{calls};
    ManagersTrayPort trayPort;
    std::unique_ptr<ProviderContainer> container;
};

// ---- window manager ----

TEST_F(DesktopManagersTest, ABurstOfMovesStoresTheGeometryOnce120msAfterTheLast) {
    ProviderContainer& c = makeContainer();
    // Listens from here on. The geometry wait below runs on the fake clock, so nothing is captured
    // until the test advances it far enough.
    WindowManager manager(c, TerminationSignals::instance(), desktop);
    // The events come 100 ms apart, less than the 120 ms wait, so each one starts the wait again
    // and none of the twenty leads to a capture during the burst.
    for (int i = 0; i < 20; ++i) { // 2 s of moves
        windowEvent("geometry-changed");
        clock.advance(100ms);
    }
    pumpFor();
    EXPECT_EQ(windowPort.captures, 0);
    // The last pass of the loop already advanced 100 ms past the final event: 100 + 19 = 119 ms is
    // still too early, and one more millisecond makes the 120.
    clock.advance(19ms);
    pumpFor();
    EXPECT_EQ(windowPort.captures, 0);
    clock.advance(1ms);
    ASSERT_TRUE(pumpUntil([&] { return windowPort.captures == 1; }));
    EXPECT_EQ(c.read(windowSettingProvider).width, 1000);
    EXPECT_EQ(c.read(windowSettingProvider).height, 700);

    // A maximise, minimise or full screen soon after a resize drops the capture.
    for (const char* event : {"maximize", "minimize", "enter-full-screen"}) {
        SCOPED_TRACE(event);
        windowEvent("geometry-changed");
        // Half of the 120 ms wait, so the capture is still pending when the next event arrives.
        // The full second afterwards would have run it had it not been dropped.
        clock.advance(60ms);
        windowEvent(event);
        clock.advance(1s);
        pumpFor();
        // Still the one capture from the burst above; none of the three rounds adds to it.
        EXPECT_EQ(windowPort.captures, 1);
        EXPECT_FALSE(manager.geometryPending());
    }

    // A manager that is gone captures nothing; the one still there does.
    {
        // Two managers now listen to the same window, so the one event below starts a wait in each
        // of them.
        WindowManager gone(c, TerminationSignals::instance(), desktop);
        windowEvent("geometry-changed");
        EXPECT_TRUE(gone.geometryPending());
    }
    clock.advance(1s);
    ASSERT_TRUE(pumpUntil([&] { return windowPort.captures == 2; }));
    // Pumps once more after the count is reached, so a capture from the destroyed manager would
    // still show up as a third.
    pumpFor();
    EXPECT_EQ(windowPort.captures, 2);
}

TEST_F(DesktopManagersTest, WindowEventsScheduleTheCaptureSaveOnMinimiseAndActivateShows) {
    ProviderContainer& c = makeContainer();
    WindowManager manager(c, TerminationSignals::instance(), desktop);
    // Captures made so far. The port's counter is never reset, so each round compares with the
    // running total.
    int expected = 0;
    // Each of these events alone starts the wait; the first three are the counterparts of the
    // events that drop a pending capture.
    for (const char* event : {"unmaximize", "restore", "leave-full-screen", "geometry-changed"}) {
        SCOPED_TRACE(event);
        windowEvent(event);
        EXPECT_TRUE(manager.geometryPending());
        clock.advance(120ms);
        ASSERT_TRUE(pumpUntil([&] { return windowPort.captures == expected + 1; }));
        ++expected;
    }
    // None of these starts a wait. The previous loop ended with its capture done, so a pending one
    // here could only come from the event just sent.
    for (const char* event : {"focus", "blur", "show", "hide"}) {
        SCOPED_TRACE(event);
        windowEvent(event);
        EXPECT_FALSE(manager.geometryPending());
    }
    // Captures go to their own counter, so an empty list means that no event up to here ran a
    // window step or a recorded hook.
    EXPECT_TRUE(calls.empty());

    const std::filesystem::path saved = home.path() / "data" / "shared_preferences.json";
    // Removed first, so that finding the file again proves the minimise wrote it.
    std::filesystem::remove(saved);
    windowEvent("minimize");
    clock.advance(600ms);
    ASSERT_TRUE(pumpUntil([&] { return std::filesystem::exists(saved); }));

    windowEvent("activate");
    ASSERT_TRUE(pumpUntil([&] { return called("showWindow"); }));

    // A failed capture is a warning and leaves the stored geometry alone.
    const WindowProps before = c.read(windowSettingProvider);
    // The port throws from now on. The waiting below looks at the log and not at `captures`, which
    // goes up before the throw and so says nothing about the error having been handled.
    windowPort.captureFails = true;
    windowEvent("geometry-changed");
    clock.advance(120ms);
    ASSERT_TRUE(
        pumpUntil([&] { return log.containsSubstring("Window geometry capture failed: no window"); }));
    EXPECT_EQ(c.read(windowSettingProvider), before);
}

TEST_F(DesktopManagersTest, OfTwoQuickBlurRequestsOnlyTheSecondResultIsKept) {
    ProviderContainer& c = makeContainer();
    WindowManager manager(c, TerminationSignals::instance(), desktop);
    pumpFor();
    // The manager asks for the blur when it starts, without any change of the theme. That first
    // request stays open through the next steps.
    ASSERT_EQ(windowPort.blurAnswers.size(), 1u);
    c.notifier(themeSettingProvider).update([](ThemeProps p) {
        p.sidebarBlur = !p.sidebarBlur;
        return p;
    });
    pumpFor();
    ASSERT_EQ(windowPort.blurAnswers.size(), 2u);
    // The newer request is answered first, so the older one becomes a late result that must not
    // replace 0.5 with 0.8.
    windowPort.blurAnswers[1].complete(std::optional<double>(0.5));
    pumpFor();
    EXPECT_EQ(c.read(windowBlurProvider), 0.5);
    windowPort.blurAnswers[0].complete(std::optional<double>(0.8)); // late: dropped
    pumpFor();
    EXPECT_EQ(c.read(windowBlurProvider), 0.5);

    // A failed blur is a warning and leaves no blur.
    c.notifier(themeSettingProvider).update([](ThemeProps p) {
        p.sidebarBlur = !p.sidebarBlur;
        return p;
    });
    pumpFor();
    ASSERT_EQ(windowPort.blurAnswers.size(), 3u);
    windowPort.blurAnswers[2].completeError(std::make_exception_ptr(std::runtime_error("no compositor")));
    pumpFor();
    // The 0.5 kept from the earlier request is cleared, not left standing after the failure.
    EXPECT_FALSE(c.read(windowBlurProvider).has_value());
    EXPECT_TRUE(log.containsSubstring("Window blur failed: no compositor"));
}

TEST_F(DesktopManagersTest, LaunchAtLoginFollowsOnlyTheFinalValueOfAQuickToggle) {
    ProviderContainer& c = makeContainer();
    WindowManager manager(c, TerminationSignals::instance(), desktop);
    auto setAutoLaunch = [&](bool on) {
        c.notifier(appSettingProvider).update([on](AppSettingProps p) {
            p.autoLaunch = on;
            return p;
        });
    };
    setAutoLaunch(true);
    clock.advance(300ms);
    setAutoLaunch(false);
    // The wait starts again with the second change. 599 ms after it is 899 ms after the first, so
    // a wait counted from the first change would have ended already.
    clock.advance(599ms);
    pumpFor();
    EXPECT_FALSE(called("updateAutoLaunch(off)"));
    clock.advance(1ms);
    ASSERT_TRUE(pumpUntil([&] { return called("updateAutoLaunch(off)"); }));
    // Checked last, so a write of the first value at any moment of the test would be found.
    EXPECT_FALSE(called("updateAutoLaunch(on)"));
}

TEST_F(DesktopManagersTest, CloseQuitAndSigtermFollowTheMinimiseOnExitSetting) {
    struct Case {
        const char* name;
        bool minimizeOnExit;
        std::function<void(DesktopManagersTest&)> trigger;
        bool exits;
    };
    // On its own, "close" leaves only when the setting is off and hides the window otherwise. The
    // quit request and SIGTERM run with the setting on and have to leave all the same. The SIGTERM
    // case emits the signal object's Qt signal and sends no real signal to the process.
    const std::vector<Case> cases = {
        {"close", false, [](DesktopManagersTest& t) { t.windowEvent("close"); }, true},
        {"close, minimise on exit", true, [](DesktopManagersTest& t) { t.windowEvent("close"); }, false},
        {"quit request", true, [](DesktopManagersTest& t) { t.windowEvent("should-terminate"); }, true},
        {"SIGTERM", true, [](DesktopManagersTest&) { Q_EMIT TerminationSignals::instance().terminated(); },
         true},
    };
    const std::filesystem::path saved = home.path() / "data" / "shared_preferences.json";
    std::map<std::string, std::vector<std::string>> steps;
    for (const Case& testCase : cases) {
        SCOPED_TRACE(testCase.name);
        // The lists are compared between cases at the end, so each case has to start from an empty
        // one.
        calls.clear();
        std::filesystem::remove(saved);
        Config config;
        config.appSettingProps.minimizeOnExit = testCase.minimizeOnExit;
        // Replaces the previous case's container. That is possible only because the manager built
        // on it lives in the inner block and is already destroyed.
        ProviderContainer& c = makeContainer(config);
        {
            WindowManager manager(c, TerminationSignals::instance(), desktop);
            testCase.trigger(*this);
            if (testCase.exits) {
                // Waits for the exit step and then only looks up the others, so the window and the
                // core must have been closed before the process was told to end.
                ASSERT_TRUE(pumpUntil([&] { return called("process.exit 0"); }));
                EXPECT_TRUE(called("window.close"));
                EXPECT_TRUE(called("core.close"));
            } else {
                ASSERT_TRUE(pumpUntil([&] { return called("window.hide"); }));
                // Gives a wrongly started exit time to appear before the checks that nothing was
                // closed.
                pumpFor();
                EXPECT_FALSE(called("window.close"));
                EXPECT_FALSE(called("process.exit 0"));
            }
            EXPECT_TRUE(std::filesystem::exists(saved)); // the settings are saved either way
        }
        // Lets steps still under way be recorded before the list is copied.
        pumpFor();
        steps[testCase.name] = calls;
    }
    // SIGTERM leaves exactly as the desktop's quit request does.
    EXPECT_EQ(steps["SIGTERM"], steps["quit request"]);
}

TEST_F(DesktopManagersTest, TheCaptionAsksItsThreeQueriesAtOnceAndPublishesOnlyRealChanges) {
    // Holds back all three answers. If the controller waited for one before asking the next, only
    // the first method would be listed below.
    DeferredWindowSide platform(messenger);
    {
        auto caption = std::make_unique<WindowCaptionController>(desktop);
        int published = 0;
        QObject::connect(caption.get(), &WindowCaptionController::stateChanged, [&] { ++published; });
        pumpFor();
        // All three asked before any answer came.
        ASSERT_EQ(platform.methods,
                  (std::vector<std::string>{"isAlwaysOnTop", "isMaximized", "isFullScreen"}));
        // Answered in the order asked: on top, not maximised, full screen. The controller waits
        // for all three and then publishes once, not once per answer.
        platform.answers[0].complete(Json(true));
        platform.answers[1].complete(Json(false));
        platform.answers[2].complete(Json(true));
        ASSERT_TRUE(pumpUntil([&] { return published == 1; }));
        EXPECT_EQ(caption->state(), (WindowCaptionState{true, false, true}));

        windowEvent("maximize");
        windowEvent("maximize"); // no change: nobody is told
        windowEvent("leave-full-screen");
        // One publication for the first answers, one for the first maximize and one for leaving
        // full screen: 3. The repeated maximize adds none.
        EXPECT_EQ(published, 3);
        EXPECT_EQ(caption->state(), (WindowCaptionState{true, true, false}));
        windowEvent("unmaximize");
        EXPECT_EQ(caption->state(), (WindowCaptionState{true, false, false}));
    }
    // Answers that arrive after disposal are dropped.
    platform.methods.clear();
    auto late = std::make_unique<WindowCaptionController>(desktop);
    pumpFor();
    ASSERT_EQ(platform.methods.size(), 3u);
    // The controller goes while its three questions are still open.
    late.reset();
    // Only `methods` was cleared, so `answers` still begins with the first controller's entries.
    // With six in all, the last three start at index 6 - 3 = 3.
    for (std::size_t i = platform.answers.size() - 3; i < platform.answers.size(); ++i)
        platform.answers[i].complete(Json(true));
    // There is no check after this: the test passes if delivering the late answers does not touch
    // the destroyed controller.
    pumpFor();
}

TEST_F(DesktopManagersTest, ToggleMaximizedLeavesFullScreenElseUnmaximisesElseMaximises) {
    struct Case {
        bool fullScreen;
        bool maximized;
        std::vector<std::string> expected;
    };
    // The first case is both full screen and maximised. Full screen wins, and the maximised state
    // is not even asked for.
    const std::vector<Case> cases = {
        {true, true, {"isFullScreen", "setFullScreen"}},
        {false, true, {"isFullScreen", "isMaximized", "unmaximize"}},
        {false, false, {"isFullScreen", "isMaximized", "maximize"}},
    };
    for (const Case& testCase : cases) {
        SCOPED_TRACE(testCase.expected.back());
        test::ChannelRecorder platform("window", messenger);
        // Other questions starting with "is" get false and commands get an empty answer, so the
        // controller's start-up queries finish as well.
        platform.answer = [&](const MethodCall& call) {
            if (call.method == "isFullScreen") return Json(testCase.fullScreen);
            if (call.method == "isMaximized") return Json(testCase.maximized);
            return call.method.rfind("is", 0) == 0 ? Json(false) : Json();
        };
        WindowCaptionController caption(desktop);
        pumpFor();
        // Drops the queries made while the controller was built, leaving only the calls of the
        // toggle to be compared.
        platform.calls.clear();
        waitTask(caption.toggleMaximized());
        std::vector<std::string> methods;
        for (const MethodCall& call : platform.calls)
            methods.push_back(call.method);
        EXPECT_EQ(methods, testCase.expected);
        if (testCase.fullScreen) {
            // The method name alone would not tell leaving full screen from entering it, so the
            // argument is checked too.
            EXPECT_EQ(platform.calls.back().arguments.dump(), R"({"value":false})");
        }
    }
}

TEST_F(DesktopManagersTest, TheMobileLayoutGetsTheTitleBarAndDraggingMovesTheWindow) {
    test::ChannelRecorder platform("window", messenger);
    // Each question is answered with false, which leaves the window neither full screen nor
    // maximised for the double click later on.
    platform.answer = [](const MethodCall& call) {
        return call.method.rfind("is", 0) == 0 ? Json(false) : Json();
    };
    ProviderContainer& c = makeContainer();
    // Chosen above the limit for the title bar; the end of the test goes down to 10 and up to 11
    // to find where the limit lies.
    c.notifier(versionProvider).setState(12);
    c.notifier(viewSizeProvider).setState(QSizeF(400, 700)); // the mobile layout
    ASSERT_TRUE(c.read(isMobileViewProvider));
    WindowHeaderContainer header(c, nullptr, desktop);
    header.setChild(new QWidget());
    header.resize(400, 700);
    header.show(); // laid out like a window on screen
    pumpFor();
    ASSERT_NE(header.header(), nullptr);
    // The bar takes the top 28 pixels and the child the rest: 700 - 28 = 672.
    EXPECT_EQ(header.header()->geometry(), QRect(0, 0, 400, 28));
    EXPECT_EQ(header.child()->geometry(), QRect(0, 28, 400, 672));
    // Leaves a picture to look at. Whether it could be saved is not checked, so the test does not
    // depend on it.
    header.grab().toImage().save("/tmp/orbelle-window-header.png");

    // sendEvent delivers before it returns, so the event can live on the stack. `buttons` is the
    // state after the event, hence no button on the release.
    auto mouse = [&](QEvent::Type type, QPointF at, Qt::MouseButtons buttons) {
        QMouseEvent event(type, at, header.header()->mapToGlobal(at), Qt::LeftButton, buttons, {});
        QCoreApplication::sendEvent(header.header(), &event);
    };
    mouse(QEvent::MouseButtonPress, QPointF(50, 10), Qt::LeftButton);
    mouse(QEvent::MouseMove, QPointF(80, 12), Qt::LeftButton);
    mouse(QEvent::MouseButtonRelease, QPointF(80, 12), Qt::NoButton);
    ASSERT_TRUE(pumpUntil([&] {
        return std::any_of(platform.calls.begin(), platform.calls.end(),
                           [](const MethodCall& call) { return call.method == "startDragging"; });
    }));

    // A double click toggles maximised (the window is neither full screen nor maximised here).
    platform.calls.clear();
    // A double click arrives as an event type of its own, sent here without the presses and
    // releases a real mouse would add.
    mouse(QEvent::MouseButtonDblClick, QPointF(50, 10), Qt::LeftButton);
    ASSERT_TRUE(
        pumpUntil([&] { return !platform.calls.empty() && platform.calls.back().method == "maximize"; }));

    c.notifier(viewSizeProvider).setState(QSizeF(1200, 800)); // the desktop layout
    EXPECT_EQ(header.header(), nullptr);
    // Only the provider's view size changed, not the widget's own, so the child now fills the 400
    // x 700 the container still has.
    EXPECT_EQ(header.child()->geometry(), QRect(0, 0, 400, 700));

    // Up to OS version 10 the mobile layout has no title bar either.
    c.notifier(versionProvider).setState(10);
    c.notifier(viewSizeProvider).setState(QSizeF(400, 700));
    ASSERT_TRUE(c.read(isMobileViewProvider));
    EXPECT_EQ(header.header(), nullptr);
    // The layout stays as it is here: the version change alone has to bring the bar back.
    c.notifier(versionProvider).setState(11);
    EXPECT_NE(header.header(), nullptr);
}

// ---- tray manager ----

TEST_F(DesktopManagersTest, ChangesDuringARebuildGiveExactlyOneMoreAndALanguageSwitchRebuildsOnce) {
    ProviderContainer& c = makeContainer();
    TrayManager manager(c, Tray::instance());
    auto toggleAutoLaunch = [&] {
        c.notifier(appSettingProvider).update([](AppSettingProps p) {
            p.autoLaunch = !p.autoLaunch;
            return p;
        });
    };
    toggleAutoLaunch();
    // This first rebuild is left open, so every change made below falls inside it.
    ASSERT_TRUE(pumpUntil([&] { return trayPort.rebuilds.size() == 1; }));
    // Ten flips put the setting back where it was before the loop. A further rebuild is expected
    // all the same, but only one for all ten.
    for (int i = 0; i < 10; ++i)
        toggleAutoLaunch();
    pumpFor();
    EXPECT_EQ(trayPort.rebuilds.size(), 1u);
    trayPort.rebuilds[0].complete();
    ASSERT_TRUE(pumpUntil([&] { return trayPort.rebuilds.size() == 2; }));
    trayPort.rebuilds[1].complete();
    // Pumps after the second rebuild ends, so a third one started by mistake would be counted by
    // the next check.
    pumpFor();
    EXPECT_EQ(trayPort.rebuilds.size(), 2u);
    EXPECT_FALSE(manager.updating());

    c.notifier(loadedLocaleProvider)
        .setState(l10n::Locale{"en", std::nullopt, std::nullopt}); // the first locale: the tray has it
    pumpFor();
    EXPECT_EQ(trayPort.rebuilds.size(), 2u);
    // Unlike the first locale, a change from one language to another has to reach the tray.
    c.notifier(loadedLocaleProvider).setState(l10n::Locale{"ja", std::nullopt, std::nullopt});
    ASSERT_TRUE(pumpUntil([&] { return trayPort.rebuilds.size() == 3; }));
    trayPort.rebuilds[2].complete();
    pumpFor();
    EXPECT_EQ(trayPort.rebuilds.size(), 3u);
}

TEST_F(DesktopManagersTest, AFailedRebuildIsLoggedAndAPendingChangeIsRetried) {
    ProviderContainer& c = makeContainer();
    TrayManager manager(c, Tray::instance());
    auto toggleAutoLaunch = [&] {
        c.notifier(appSettingProvider).update([](AppSettingProps p) {
            p.autoLaunch = !p.autoLaunch;
            return p;
        });
    };
    toggleAutoLaunch();
    ASSERT_TRUE(pumpUntil([&] { return trayPort.rebuilds.size() == 1; }));
    // Made while the first rebuild is open, so it has to wait for it.
    toggleAutoLaunch();
    // The running rebuild fails instead of finishing. The waiting change must still get its own
    // rebuild, and the manager must not stay marked as updating.
    trayPort.rebuilds[0].completeError(std::make_exception_ptr(std::runtime_error("status item gone")));
    ASSERT_TRUE(pumpUntil([&] { return trayPort.rebuilds.size() == 2; }));
    EXPECT_TRUE(log.containsSubstring("Tray operation failed: status item gone"));
    trayPort.rebuilds[1].complete();
    pumpFor();
    EXPECT_FALSE(manager.updating());
}

TEST_F(DesktopManagersTest, AClickOnTheItemOpensItsMenuAndTheTitleFollowsItsSwitch) {
    test::ChannelRecorder platform("tray", messenger);
    platform.answer = [](const MethodCall&) { return Json(true); };
    // A tray of its own on the private messenger, with a loader that returns a few fixed bytes, so
    // no image file is needed.
    Tray tray(messenger, [](std::string) -> QCoro::Task<QByteArray> { co_return QByteArray("png"); });
    TraySpec spec;
    spec.icon.asset = "assets/images/tray/unix/status_1.png";
    spec.menu.push_back(TrayMenuAction{"Show", std::nullopt, [] {}});
    waitTask(tray.show(spec));
    ProviderContainer& c = makeContainer();
    TrayManager manager(c, tray);

    // The platform's end of the same channel, used only to send events to the tray. What the app
    // calls in return is recorded by `platform`.
    MethodChannel trayItem(std::string("tray"), ChannelSide::platform, messenger);
    trayItem.invokeMethodWithoutReply("onMenuRequested");
    ASSERT_TRUE(pumpUntil([&] {
        return std::any_of(platform.calls.begin(), platform.calls.end(),
                           [](const MethodCall& call) { return call.method == "openMenu"; });
    }));
    // Activating the icon shows the window, whereas the menu request above opens the menu; the two
    // are separate events.
    trayItem.invokeMethodWithoutReply("onIconActivated");
    ASSERT_TRUE(pumpUntil([&] { return called("showWindow"); }));

    c.notifier(appSettingProvider).update([](AppSettingProps p) {
        p.showTrayTitle = !p.showTrayTitle;
        return p;
    });
    pumpFor();
    // Exactly one update, so starting the manager asked for none. Which way the switch went is not
    // looked at, as it depends on the default.
    EXPECT_EQ(trayPort.titles.size(), 1u);
}

// ---- hot keys ----

HotKeyAction hotKeyBinding(HotAction action, std::optional<std::int64_t> key,
                           KeySet<KeyboardModifier> modifiers) {
    HotKeyAction binding;
    binding.action = action;
    binding.key = key;
    binding.modifiers = std::move(modifiers);
    return binding;
}

class HotKeyManagerTest : public DesktopManagersTest {
protected:
    void SetUp() override {
        DesktopManagersTest::SetUp();
        auto backend = std::make_unique<ManagersHotKeys>();
        // Kept before ownership moves to kelpLib, so the test can still reach the backend. The
        // pointer is good until TearDown takes the backend away.
        hotKeys = backend.get();
        kelpLib().setHotKeyBackend(std::move(backend));
    }
    // Four bindings of which two can be registered. Their ids come out as 0 for start and 9 for
    // updateProfiles, the numbers the tests below expect.
    Config bindings() {
        Config config;
        config.hotKeyActions = {
            hotKeyBinding(HotAction::start, 0x70004, {KeyboardModifier::control}),
            hotKeyBinding(HotAction::view, 0x70005, {}),                           // no modifier: left out
            hotKeyBinding(HotAction::mode, std::nullopt, {KeyboardModifier::alt}), // no key: left out
            hotKeyBinding(HotAction::updateProfiles, 0x70006,
                          {KeyboardModifier::alt, KeyboardModifier::shift}),
        };
        return config;
    }
    // Needs at least one registration to have happened, so tests wait for the count first.
    std::vector<std::uint32_t> lastIds() const {
        std::vector<std::uint32_t> ids;
        for (const HotKeySpec& spec : hotKeys->registrations.back())
            ids.push_back(spec.id);
        return ids;
    }
    ManagersHotKeys* hotKeys = nullptr;
};

TEST_F(HotKeyManagerTest, OnlyKeysWithAModifierAreRegisteredAndARefusedOneIsReported) {
    // Has to be set before the manager exists, because it registers the keys without being told
    // to.
    hotKeys->refuse[9] = "the key is taken by another program";
    ProviderContainer& c = makeContainer(bindings());
    HotKeyManager manager(c, nullptr);
    ASSERT_TRUE(pumpUntil([&] { return !c.read(hotKeyFailuresProvider).empty(); }));
    ASSERT_EQ(hotKeys->registrations.size(), 1u);
    // The two incomplete bindings are gone, and the others keep their order and their own ids
    // instead of being numbered anew.
    EXPECT_EQ(lastIds(), (std::vector<std::uint32_t>{0, 9}));
    EXPECT_EQ(hotKeys->registrations.back()[1].modifiers,
              (std::vector<HotKeyModifier>{HotKeyModifier::alt, HotKeyModifier::shift}));
    EXPECT_EQ(c.read(hotKeyFailuresProvider),
              (std::map<HotAction, std::string>{
                  {HotAction::updateProfiles, "the key is taken by another program"}}));
    EXPECT_TRUE(
        log.containsSubstring("hotkey updateProfiles not registered: the key is taken by another program"));
    // A binding left out for having no modifier is not a failure and must not be logged as one.
    EXPECT_FALSE(log.containsSubstring("hotkey view"));
}

TEST(HotKeySpecs, EveryModifierMapsToItsNamesakeAndTheIdIsTheActionIndex) {
    const std::optional<HotKeySpec> spec = toHotKeySpec(
        hotKeyBinding(HotAction::copyEnv, 0x70004,
                      {KeyboardModifier::alt, KeyboardModifier::capsLock, KeyboardModifier::control,
                       KeyboardModifier::fn, KeyboardModifier::meta, KeyboardModifier::shift}));
    ASSERT_TRUE(spec.has_value());
    // The id is the action's position in HotAction. Reordering that enum would change what the
    // plain numbers in the hot key tests stand for.
    EXPECT_EQ(spec->id, 10u);
    EXPECT_EQ(spec->key, 0x70004u);
    EXPECT_EQ(spec->modifiers, (std::vector<HotKeyModifier>{HotKeyModifier::alt, HotKeyModifier::capsLock,
                                                            HotKeyModifier::control, HotKeyModifier::fn,
                                                            HotKeyModifier::meta, HotKeyModifier::shift}));
}

TEST_F(HotKeyManagerTest, RecordingReleasesEveryKeyAndStoppingRegistersThemAgain) {
    ProviderContainer& c = makeContainer(bindings());
    HotKeyManager manager(c, nullptr);
    ASSERT_TRUE(pumpUntil([&] { return hotKeys->registrations.size() == 1; }));
    c.notifier(hotKeyRecordingProvider).setState(true);
    ASSERT_TRUE(pumpUntil([&] { return hotKeys->registrations.size() == 2; }));
    // The keys are released by registering an empty list, so the backend needs no separate call
    // for it.
    EXPECT_TRUE(hotKeys->registrations.back().empty());

    // Changed between two registrations, to show that the failures come from the newest one: start
    // was accepted the first time and is refused now.
    hotKeys->refuse[0] = "refused";
    c.notifier(hotKeyRecordingProvider).setState(false);
    ASSERT_TRUE(pumpUntil([&] { return hotKeys->registrations.size() == 3; }));
    EXPECT_EQ(lastIds(), (std::vector<std::uint32_t>{0, 9}));
    ASSERT_TRUE(pumpUntil([&] { return c.read(hotKeyFailuresProvider).count(HotAction::start) == 1; }));

    // A quick start and stop: both registrations run in turn and the last one has every key.
    c.notifier(hotKeyRecordingProvider).setState(true);
    c.notifier(hotKeyRecordingProvider).setState(false);
    // Three registrations before plus an empty and a full one make five. The quick pair is not
    // merged, and no sixth may follow.
    ASSERT_TRUE(pumpUntil([&] { return hotKeys->registrations.size() == 5; }));
    pumpFor();
    EXPECT_EQ(hotKeys->registrations.size(), 5u);
    EXPECT_EQ(lastIds(), (std::vector<std::uint32_t>{0, 9}));
}

TEST_F(HotKeyManagerTest, AThrownRegistrationFailsEveryKeyAndLostEventsAreAWarning) {
    hotKeys->throws = "the key server went away";
    ProviderContainer& c = makeContainer(bindings());
    HotKeyManager manager(c, nullptr);
    ASSERT_TRUE(pumpUntil([&] { return !c.read(hotKeyFailuresProvider).empty(); }));
    // The one error text is given to each key that was to be registered. The two left-out bindings
    // were never tried and do not appear.
    EXPECT_EQ(c.read(hotKeyFailuresProvider),
              (std::map<HotAction, std::string>{{HotAction::start, "the key server went away"},
                                                {HotAction::updateProfiles, "the key server went away"}}));
    EXPECT_TRUE(log.containsSubstring("update hotkeys failed: the key server went away"));

    // An error on the stream of presses, not on a registration: it is logged and nothing else is
    // expected of it.
    hotKeys->presses().addError(std::make_exception_ptr(std::runtime_error("display closed")));
    pumpFor();
    EXPECT_TRUE(log.containsSubstring("hotkey events unavailable: display closed"));
}

TEST_F(HotKeyManagerTest, EventsRunTheirActionAndUnknownIndexesNothing) {
    ProviderContainer& c = makeContainer(bindings());
    HotKeyManager manager(c, nullptr);
    pumpFor();
    // No action has this index, so the press must pass without effect and the next one must still
    // work.
    hotKeys->press(12);
    pumpFor();
    EXPECT_FALSE(called("updateProfiles"));
    hotKeys->press(9);
    ASSERT_TRUE(pumpUntil([&] { return called("updateProfiles"); }));

    // The setting each toggling action flips, and the modes (held, as the settings screen would).
    Subscription holdNetwork = c.listen(networkSettingProvider, [](const auto*, const auto&) {});
    Subscription holdPatch = c.listen(patchClashConfigProvider, [](const auto*, const auto&) {});
    // The old values are read first and compared by inequality, so the test holds whatever the
    // defaults are.
    const bool systemProxy = c.read(networkSettingProvider).systemProxy;
    const bool tun = c.read(patchClashConfigProvider).tun.enable;
    hotKeys->press(3);
    hotKeys->press(4);
    pumpFor();
    EXPECT_NE(c.read(networkSettingProvider).systemProxy, systemProxy);
    EXPECT_NE(c.read(patchClashConfigProvider).tun.enable, tun);
    // Sets global, then rule, so that the step to the next mode starts from a known one: rule is
    // followed by global.
    hotKeys->press(6);
    pumpFor();
    EXPECT_EQ(c.read(patchClashConfigProvider).mode, Mode::global);
    hotKeys->press(5);
    pumpFor();
    EXPECT_EQ(c.read(patchClashConfigProvider).mode, Mode::rule);
    hotKeys->press(2); // the next mode
    pumpFor();
    EXPECT_EQ(c.read(patchClashConfigProvider).mode, Mode::global);

    // Kept for the end, since it runs the exit path. That path ends in the recorded exit, so the
    // test itself goes on.
    hotKeys->press(11);
    ASSERT_TRUE(pumpUntil([&] { return called("process.exit 0"); }));
}

TEST_F(HotKeyManagerTest, SafeModeRegistersNothingWhileCtrlWAndEscapeStillWork) {
    ProviderContainer& c = makeContainer(bindings(), {safeModeProvider.overrideWithValue(true)});
    // Declared before the manager that is given its address, and so destroyed after it.
    QWidget window;
    window.resize(400, 300);
    HotKeyManager manager(c, &window);
    // A child of the window, which deletes it. It gets two pages because the last page cannot be
    // popped: with two, canPop() is true, and after one step back it is false.
    auto* navigator = new vessa::Navigator(&window, &vessa::rootNavigatorKey());
    navigator->setGeometry(window.rect());
    (void)navigator->add(
        std::make_unique<vessa::BuilderPageRoute>([](QWidget* p) { return new QWidget(p); }));
    (void)navigator->add(
        std::make_unique<vessa::BuilderPageRoute>([](QWidget* p) { return new QWidget(p); }));
    pumpFor();
    // Goes out on the backend although nothing was registered. In safe mode the manager must not
    // act on it, so no exit is recorded.
    hotKeys->press(11);
    pumpFor();
    EXPECT_TRUE(hotKeys->registrations.empty());
    EXPECT_FALSE(called("process.exit 0"));

    // The window's own shortcuts: Escape is the root navigator's back, Ctrl+W the manager's hide.
    auto shortcutFor = [](QObject* owner, const QKeySequence& key) -> QShortcut* {
        // findChildren searches the whole tree below the owner, so the key and the context
        // together pick out the shortcut. A missing one gives null, which the callers assert
        // against.
        for (QShortcut* shortcut : owner->findChildren<QShortcut*>())
            if (shortcut->key() == key && shortcut->context() == Qt::WindowShortcut) return shortcut;
        return nullptr;
    };
    QShortcut* escape = shortcutFor(navigator, QKeySequence(Qt::Key_Escape));
    ASSERT_NE(escape, nullptr);
    ASSERT_TRUE(navigator->canPop());
    // Emitting the signal runs the shortcut's handler directly, without a key event that would
    // need an active window.
    Q_EMIT escape->activated();
    ASSERT_TRUE(pumpUntil([&] { return !navigator->canPop(); }));

    QShortcut* close = shortcutFor(&window, QKeySequence(Qt::CTRL | Qt::Key_W));
    ASSERT_NE(close, nullptr);
    Q_EMIT close->activated();
    ASSERT_TRUE(pumpUntil([&] { return called("window.hide"); }));
    pumpFor();
    EXPECT_FALSE(called("process.exit 0"));
}

// ---- connectivity ----

TEST(ConnectivityReport, InterfacesAreSortedIntoTheKindsOfNetwork) {
    using R = ConnectivityResult;
    struct Case {
        const char* name;
        std::vector<ScannedInterface> interfaces;
        ConnectivityResults expected;
    };
    // In the first case eth0 differs from the second case's eth0 only in its first flag, and that
    // is enough to leave it out. When nothing counts, the result is a list holding `none`, not an
    // empty list.
    const std::vector<Case> cases = {
        {"nothing up",
         {{"lo", true, true, false, false, false}, {"eth0", false, false, false, false, true}},
         {R::none}},
        {"wifi and cable",
         {{"wlan0", true, false, true, false, false}, {"eth0", true, false, false, false, true}},
         {R::wifi, R::ethernet}},
        {"the core's tun device",
         {{"eth0", true, false, false, false, true}, {"orbelle0", true, false, false, true, false}},
         {R::ethernet, R::vpn}},
        {"a bridge is not a network", {{"docker0", true, false, false, false, false}}, {R::none}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(connectivityFromInterfaces(c.interfaces), c.expected);
    }
    EXPECT_EQ(toString({R::wifi, R::vpn}), "[ConnectivityResult.wifi, ConnectivityResult.vpn]");
}

// Runs the real monitor against `nm` on a private bus, so neither the machine's own network
// service nor its state matters until a test takes `nm` away.
class NetworkManagerConnectivityTest : public ::testing::Test {
protected:
    void SetUp() override {
        if (!PrivateSessionBus::available()) GTEST_SKIP() << "no dbus-daemon";
        address = bus.start();
        ASSERT_FALSE(address.isEmpty());
    }
    void TearDown() override {
        // The monitor goes before the connection it works on, and `nm` before the bus it is
        // registered on.
        monitor.reset();
        // TearDown also runs after a skipped SetUp, when no connection was ever made. The name
        // must be the one used in startMonitor().
        if (client) QDBusConnection::disconnectFromBus("connectivity-test-client");
        nm.stop();
        bus.stop();
    }
    // Called after `nm` has its devices, so the first report already shows them. A failed
    // assertion here ends only this helper; the test then stops at its next wait for a report.
    void startMonitor() {
        client.emplace(QDBusConnection::connectToBus(address, "connectivity-test-client"));
        ASSERT_TRUE(client->isConnected());
        monitor = createConnectivityMonitor(*client);
        subscription =
            monitor->changes().listen([this](const ConnectivityResults& r) { reports.push_back(r); });
    }
    // D-Bus messages arrive through the event loop, so it has to be run while waiting. The limit
    // is 5 s of real time, not of the fake clock. More than `n` reports also pass, which is why
    // the tests check the exact count after settle().
    bool waitForReports(std::size_t n) {
        QElapsedTimer t;
        t.start();
        while (reports.size() < n && t.elapsed() < 5000)
            QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        return reports.size() >= n;
    }
    // Until the monitor has asked the stand-in nothing for 150 ms: a report can arrive while the
    // reading that the rest of the same burst of signals asked for is still under way.
    void settle() {
        QElapsedTimer quiet;
        QElapsedTimer total;
        quiet.start();
        total.start();
        int reads = nm.reads();
        // Each new read starts the quiet time again, and the second timer ends the wait after 5 s
        // even if the reads never stop.
        while (quiet.elapsed() < 150 && total.elapsed() < 5000) {
            QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
            if (nm.reads() != reads) {
                reads = nm.reads();
                quiet.restart();
            }
        }
    }

    PrivateSessionBus bus;
    QString address;
    NetworkManagerStandIn nm;
    // Optional because the connection can be opened only once the private bus has given its
    // address.
    std::optional<QDBusConnection> client;
    std::unique_ptr<ConnectivityMonitor> monitor;
    Subscription subscription;
    std::vector<ConnectivityResults> reports;
};

TEST_F(NetworkManagerConnectivityTest, WifiAndEthernetThenTheTunDeviceGiveOneReportEach) {
    using R = ConnectivityResult;
    using NM = NetworkManagerStandIn;
    ASSERT_TRUE(nm.start(address));
    nm.setDevices({{"wlan0", NM::kWifi, NM::kActivated, "Home"}, {"eth0", NM::kEthernet}});
    startMonitor();
    ASSERT_TRUE(waitForReports(1));
    settle();
    EXPECT_EQ(reports[0], (ConnectivityResults{R::wifi, R::ethernet}));

    nm.setDevices(
        {{"wlan0", NM::kWifi, NM::kActivated, "Home"}, {"eth0", NM::kEthernet}, {"orbelle0", NM::kTun}});
    ASSERT_TRUE(waitForReports(2));
    settle(); // the burst of signals of one change is one report
    ASSERT_EQ(reports.size(), 2u);
    EXPECT_EQ(reports[1], (ConnectivityResults{R::wifi, R::ethernet, R::vpn}));

    // Another Wi-Fi network: the same kinds, but a new network whose name matters.
    nm.setActiveAccessPoint("wlan0", "Office");
    // The list is equal to the previous one and is still reported. Without this report nobody
    // would learn that the network's name has to be read again.
    ASSERT_TRUE(waitForReports(3));
    settle();
    ASSERT_EQ(reports.size(), 3u);
    EXPECT_EQ(reports[2], (ConnectivityResults{R::wifi, R::ethernet, R::vpn}));

    // The device list is left alone here; switching Wi-Fi off is enough to drop it from the
    // report.
    nm.setWifiEnabled(false);
    ASSERT_TRUE(waitForReports(4));
    settle();
    ASSERT_EQ(reports.size(), 4u);
    EXPECT_EQ(reports[3], (ConnectivityResults{R::ethernet, R::vpn}));

    nm.setDevices({{"eth0", NM::kEthernet, NM::kDisconnected}});
    ASSERT_TRUE(waitForReports(5));
    settle();
    EXPECT_EQ(reports[4], (ConnectivityResults{R::none}));
    nm.setDevices({{"eth0", NM::kEthernet, NM::kDisconnected}}); // signals without a change
    settle();
    // Setting the same devices again causes signals but no sixth report.
    EXPECT_EQ(reports.size(), 5u);
}

TEST_F(NetworkManagerConnectivityTest, WithoutNetworkManagerTheInterfacesAreScannedUntilItReturns) {
    using R = ConnectivityResult;
    using NM = NetworkManagerStandIn;
    ASSERT_TRUE(nm.start(address));
    nm.setDevices({{"bnep0", NM::kBluetooth}}); // a kind an interface scan never reports
    startMonitor();
    ASSERT_TRUE(waitForReports(1));
    EXPECT_EQ(reports[0], (ConnectivityResults{R::bluetooth}));

    nm.removeService();
    ASSERT_TRUE(waitForReports(2)); // this machine's interfaces
    // What the scan finds depends on the machine running the test, so the only thing checked is
    // that the Bluetooth device, known to `nm` alone, is gone.
    EXPECT_EQ(std::count(reports[1].begin(), reports[1].end(), R::bluetooth), 0);

    ASSERT_TRUE(nm.claimService());
    ASSERT_TRUE(waitForReports(3));
    // Bluetooth can only come from the service, so seeing it again shows that the monitor went
    // back to it from the scan.
    EXPECT_EQ(reports[2], (ConnectivityResults{R::bluetooth}));
}

class ConnectivityManagerTest : public DesktopManagersTest {
protected:
    // Builds a container whose SSID reads end up at `reader`. It is passed as a base class
    // pointer, since that is the type the provider holds.
    ProviderContainer& makeWith(std::vector<std::string> excluded, bool safeMode = false) {
        Config config;
        config.excludeSSIDs = std::move(excluded);
        return makeContainer(
            config, {wifiSsidManagerProvider.overrideWithValue(static_cast<WifiSsidManager*>(&reader)),
                     safeModeProvider.overrideWithValue(safeMode)});
    }
    // The container keeps a pointer to it. TearDown resets the container before this member is
    // destroyed.
    ManagersSsidReader reader{messenger};
    std::vector<ConnectivityResults> handled;
};

TEST_F(ConnectivityManagerTest, WithoutExcludedNetworksTheNameIsNeverRead) {
    ProviderContainer& c = makeWith({});
    ConnectivityManager manager(
        c, [&](const ConnectivityResults& r) { handled.push_back(r); }, network);
    network.report({ConnectivityResult::wifi});
    pumpFor();
    EXPECT_TRUE(reader.reads.empty());
    EXPECT_FALSE(c.read(currentSSIDProvider).has_value());
    EXPECT_EQ(handled, (std::vector<ConnectivityResults>{{ConnectivityResult::wifi}}));

    // The first excluded network while on Wi-Fi: read at once.
    c.notifier(excludeSSIDsProvider).setState({"Office"});
    pumpFor();
    // The changed setting alone starts the read; the network has not reported anything new.
    ASSERT_EQ(reader.reads.size(), 1u);
    reader.reads[0].complete(std::optional<std::string>("Office"));
    ASSERT_TRUE(
        pumpUntil([&] { return c.read(currentSSIDProvider) == std::optional<std::string>("Office"); }));
    EXPECT_TRUE(log.contains("[APP] Wi-fi SSID: Office"));
    // The name just read is on the excluded list, which is what suspends the proxying.
    EXPECT_TRUE(c.read(suspendProvider));

    network.report({ConnectivityResult::ethernet}); // off Wi-Fi: no read, no name
    pumpFor();
    EXPECT_EQ(reader.reads.size(), 1u);
    EXPECT_FALSE(c.read(currentSSIDProvider).has_value());
}

TEST_F(ConnectivityManagerTest, OfTwoQuickReportsOnlyTheSecondReadPublishes) {
    ProviderContainer& c = makeWith({"Office"});
    ConnectivityManager manager(
        c, [&](const ConnectivityResults& r) { handled.push_back(r); }, network);
    // Both reports come without pumping in between, so the second one starts its read while the
    // first is still open.
    network.report({ConnectivityResult::wifi});
    network.report({ConnectivityResult::wifi, ConnectivityResult::ethernet});
    pumpFor();
    ASSERT_EQ(reader.reads.size(), 2u);
    // The newer read is answered first, so the older answer arrives when its report is out of
    // date.
    reader.reads[1].complete(std::optional<std::string>("Cafe"));
    pumpFor();
    reader.reads[0].complete(std::optional<std::string>("Office")); // late: dropped
    pumpFor();
    EXPECT_EQ(c.read(currentSSIDProvider), std::optional<std::string>("Cafe"));
    // The dropped answer must not reach the log either, where it would look like the current
    // network.
    EXPECT_FALSE(log.contains("[APP] Wi-fi SSID: Office"));

    // A failed read leaves no name and a warning.
    network.report({ConnectivityResult::wifi});
    pumpFor();
    ASSERT_EQ(reader.reads.size(), 3u);
    reader.reads[2].completeError(std::make_exception_ptr(std::runtime_error("no wireless extensions")));
    pumpFor();
    // The earlier "Cafe" is cleared: after a failed read an old name must not go on deciding about
    // exclusion.
    EXPECT_FALSE(c.read(currentSSIDProvider).has_value());
    EXPECT_TRUE(log.containsSubstring("Unable to read the Wi-Fi SSID: no wireless extensions"));
}

TEST_F(ConnectivityManagerTest, AGrantedLocationPermissionReadsAgainAndSafeModeNeverReads) {
    ProviderContainer& c = makeWith({"Office"});
    ConnectivityManager manager(
        c, [&](const ConnectivityResults& r) { handled.push_back(r); }, network);
    network.report({ConnectivityResult::wifi});
    pumpFor();
    ASSERT_EQ(reader.reads.size(), 1u);
    reader.reads[0].complete(std::nullopt); // without the permission the system tells no name
    pumpFor();
    EXPECT_FALSE(c.read(currentSSIDProvider).has_value());
    c.notifier(locationPermissionsProvider).setState(WifiSsidPermission::granted);
    pumpFor();
    // Granting the permission reads the name again at once, without waiting for the next network
    // report.
    ASSERT_EQ(reader.reads.size(), 2u);
    reader.reads[1].complete(std::optional<std::string>("Office"));
    ASSERT_TRUE(
        pumpUntil([&] { return c.read(currentSSIDProvider) == std::optional<std::string>("Office"); }));
}

TEST_F(ConnectivityManagerTest, SafeModeNeverReadsTheName) {
    ProviderContainer& c = makeWith({"Office"}, true);
    ConnectivityManager manager(
        c, [&](const ConnectivityResults& r) { handled.push_back(r); }, network);
    network.report({ConnectivityResult::wifi});
    // The second of the two things that would otherwise start a read, given together with the
    // Wi-Fi report; neither may do so here.
    c.notifier(locationPermissionsProvider).setState(WifiSsidPermission::granted);
    pumpFor();
    EXPECT_TRUE(reader.reads.empty());
    EXPECT_FALSE(c.read(currentSSIDProvider).has_value());
    EXPECT_EQ(handled.size(), 1u); // the report still reaches the root widget
}

TEST_F(ConnectivityManagerTest, ChangingWifiNetworksUnderNetworkManagerReadsTheNameAgain) {
    using NM = NetworkManagerStandIn;
    // The check is made in the test itself, because the other tests of this fixture need no bus.
    if (!PrivateSessionBus::available()) GTEST_SKIP() << "no dbus-daemon";
    PrivateSessionBus bus;
    const QString address = bus.start();
    ASSERT_FALSE(address.isEmpty());
    NetworkManagerStandIn nm;
    ASSERT_TRUE(nm.start(address));
    nm.setDevices({{"wlan0", NM::kWifi, NM::kActivated, "Home"}});
    {
        // Opened inside the block so that the connection, the monitor and the manager are all gone
        // before the bus is closed. The manager is declared last and so is the first to go.
        QDBusConnection client = QDBusConnection::connectToBus(address, "connectivity-manager-client");
        std::unique_ptr<ConnectivityMonitor> monitor = createConnectivityMonitor(client);
        ProviderContainer& c = makeWith({"Office"});
        ConnectivityManager manager(
            c, [&](const ConnectivityResults& r) { handled.push_back(r); }, *monitor);
        // No report is sent by hand: the monitor's own first report starts this read.
        ASSERT_TRUE(pumpUntil([&] { return reader.reads.size() == 1; }));
        reader.reads[0].complete(std::optional<std::string>("Home"));
        ASSERT_TRUE(
            pumpUntil([&] { return c.read(currentSSIDProvider) == std::optional<std::string>("Home"); }));
        EXPECT_FALSE(c.read(suspendProvider));

        nm.setActiveAccessPoint("wlan0", "Office");
        ASSERT_TRUE(pumpUntil([&] { return reader.reads.size() == 2; }));
        reader.reads[1].complete(std::optional<std::string>("Office"));
        ASSERT_TRUE(pumpUntil([&] { return c.read(suspendProvider); })); // proxying pauses here
        // One report for the first state and one for the new access point, both of Wi-Fi alone.
        EXPECT_EQ(handled.size(), 2u);
    }
    // The name must match the one the connection was opened with.
    QDBusConnection::disconnectFromBus("connectivity-manager-client");
    nm.stop();
    bus.stop();
}

} // namespace
} // namespace orbelle::test
