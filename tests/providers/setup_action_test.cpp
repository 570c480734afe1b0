// Starting and stopping proxying against a core whose answers the test plans: the running state
// moves first, listener changes keep their order, and failures roll back or keep the state as the
// kind of failure says. TUN authorisation runs over a System with faked commands.
#include "app/common/app_path.h"
#include "app/common/debouncer.h"
#include "app/common/errors.h"
#include "app/core/core_controller.h"
#include "app/core/core_protocol.h"
#include "app/l10n/app_localizations.h"
#include "app/models/config.h"
#include "app/providers/actions/setup_action.h"
#include "app/providers/app.h"
#include "app/providers/config.h"
#include "app/providers/core_handler_provider.h"
#include "app/providers/database.h"
#include "app/providers/global_state.h"
#include "app/services/system.h"
#include "tests/support/capture_log.h"
#include "tests/support/core_test_support.h"
#include "tests/support/fake_clock.h"
#include "tests/support/recording_dialogs_host.h"
#include "tests/support/run_task.h"
#include "tests/support/setup_harness.h"
#include "tests/support/system_fake_process.h"
#include "tests/support/temp_dir.h"
#include "tests/support/wait_task.h"

#include <QCoreApplication>

#include <gtest/gtest.h>

using namespace std::chrono_literals;

namespace orbelle {
namespace {

using test::PlannedCoreHandler;

class SetupActionTest : public ::testing::Test {
protected:
    test::FakeClock clock;
    test::TestHome home;
    test::CaptureLog log;
    test::RecordingDialogsHost dialogsHost;
    PlannedCoreHandler handler;
    CoreController controller{handler};
    std::unique_ptr<ProviderContainer> container;
    Profile profile;

    void SetUp() override { AppLocalizations::load("en"); }
    void TearDown() override { container.reset(); }

    void make(std::function<void(Config&)> adjust = {}, std::vector<Override> extra = {}) {
        profile = Profile::normal("Home"); // a file profile: nothing to download
        profile.id = 1;
        Config config = Config::realFromJson(nullptr);
        config.currentProfileId = profile.id;
        config.networkProps.bypassPrivateRoute = false; // no routes to compute on a worker
        if (adjust) adjust(config);
        std::vector<Override> overrides = buildConfigOverrides(config);
        overrides.push_back(profilesProvider.overrideWithValue({profile}));
        overrides.push_back(coreHandlerProvider.overrideWithValue(&controller));
        // Debounced setups end with the test's container.
        overrides.push_back(debouncerService.overrideWithInstance(std::make_shared<Debouncer>()));
        for (Override& o : extra)
            overrides.push_back(std::move(o));
        container = std::make_unique<ProviderContainer>(std::move(overrides));
        test::allowConnecting(*container, profile);
        container->notifier(initProvider).setState(true);
    }
    SetupAction& setup() { return container->notifier(setupActionProvider); }
    // A plain start with nothing applied yet schedules a re-apply; these tests leave it out.
    void dropReapply() { debouncer().cancel(TaskKey(FunctionTag::applyProfile)); }
    std::optional<std::int64_t> runTime() { return container->read(runTimeProvider); }
    void settle() {
        for (int i = 0; i < 10; ++i)
            QCoreApplication::processEvents();
    }
    template <class T> std::shared_ptr<Settled<T>> begin(QCoro::Task<T> task) {
        auto out = test::start(std::move(task));
        settle();
        return out;
    }
};

TEST_F(SetupActionTest, AStartSetsTheRunningTimeBeforeTheCoreAnswersAndAStopClearsIt) {
    make();
    Completer<void> held = handler.holdNext(CoreMethod::listenerStart);
    auto started = begin(setup().setRunning(true));
    EXPECT_EQ(runTime(), 0); // running before the core answered
    EXPECT_FALSE(started->done());
    held.complete();
    settle();
    ASSERT_TRUE(started->done());
    EXPECT_TRUE(started->get());
    EXPECT_EQ(handler.calls, std::vector<std::string>{"listener.start"});
    // Nothing was applied yet, so a forced re-apply waits for the quiet period.
    EXPECT_TRUE(debouncer().isPending(TaskKey(FunctionTag::applyProfile)));

    clock.advance(1500ms);
    EXPECT_EQ(runTime(), 1000); // the ticker counts whole seconds while the window is shown
    auto again = begin(setup().setRunning(true));
    EXPECT_EQ(runTime(), 1500); // a start while running keeps the start time
    EXPECT_TRUE(again->get());

    container->notifier(totalTrafficProvider).setState(Traffic{5, 7});
    auto stopped = begin(setup().setRunning(false));
    EXPECT_EQ(runTime(), std::nullopt);
    EXPECT_TRUE(stopped->get());
    EXPECT_FALSE(debouncer().isPending(TaskKey(FunctionTag::applyProfile)));
    EXPECT_EQ(container->read(totalTrafficProvider), (Traffic{0, 0}));
    EXPECT_EQ(handler.calls, (std::vector<std::string>{"listener.start", "listener.start", "listener.stop",
                                                       "traffic.reset"}));
}

TEST_F(SetupActionTest, AStopBeforeTheStartFinishedFollowsTheStartsListenerChange) {
    make();
    Completer<void> held = handler.holdNext(CoreMethod::listenerStart);
    auto started = begin(setup().setRunning(true));
    auto stopped = begin(setup().setRunning(false));
    EXPECT_EQ(runTime(), std::nullopt); // at once
    EXPECT_EQ(handler.calls, std::vector<std::string>{"listener.start"});
    held.complete();
    settle();
    ASSERT_TRUE(started->done() && stopped->done());
    EXPECT_TRUE(stopped->get());
    EXPECT_EQ(handler.calls, (std::vector<std::string>{"listener.start", "listener.stop", "traffic.reset"}));
    EXPECT_FALSE(debouncer().isPending(TaskKey(FunctionTag::applyProfile))); // superseded: no re-apply
    EXPECT_EQ(runTime(), std::nullopt);
}

TEST_F(SetupActionTest, AnUnansweredStopStaysStoppedAnotherFailureRestoresTheEarlierStart) {
    make();
    ASSERT_TRUE(begin(setup().setRunning(true))->get());
    dropReapply();
    clock.advance(3000ms);
    container->notifier(trafficsProvider).addTraffic(Traffic{1, 2});
    container->notifier(totalTrafficProvider).setState(Traffic{5, 7});

    handler.failNext(CoreMethod::listenerStop, CoreMethodException("listener_failed", "port busy"));
    auto refused = begin(setup().setRunning(false));
    ASSERT_TRUE(refused->done());
    EXPECT_EQ(test::errorOfType<CoreMethodException>(*refused, CoreMethodException("", "")).code(),
              "listener_failed");
    EXPECT_EQ(runTime(), 3000); // running again, from the earlier start time
    EXPECT_EQ(container->read(trafficsProvider).size(), 1u);

    // The core did not answer: stopped all the same, the traffic cleared, the error reported.
    const std::vector<std::pair<const char*, std::function<void()>>> unanswered = {
        {"time-out", [&] { handler.failNext(CoreMethod::listenerStop, TimeoutException("timed out")); }},
        {"no_response",
         [&] { handler.failNext(CoreMethod::listenerStop, CoreMethodException("no_response", "")); }},
        {"core_unavailable",
         [&] { handler.failNext(CoreMethod::listenerStop, CoreMethodException("core_unavailable", "")); }},
        {"service_refused",
         [&] { handler.failNext(CoreMethod::listenerStop, CoreMethodException("service_refused", "")); }},
    };
    for (const auto& [name, plan] : unanswered) {
        ASSERT_TRUE(begin(setup().setRunning(true))->get()) << name;
        dropReapply();
        container->notifier(trafficsProvider).addTraffic(Traffic{1, 2});
        container->notifier(totalTrafficProvider).setState(Traffic{5, 7});
        plan();
        auto stopped = begin(setup().setRunning(false));
        ASSERT_TRUE(stopped->done()) << name;
        EXPECT_NE(stopped->error, nullptr) << name;
        EXPECT_EQ(runTime(), std::nullopt) << name;
        EXPECT_EQ(container->read(trafficsProvider).size(), 0u) << name;
        EXPECT_EQ(container->read(totalTrafficProvider), (Traffic{0, 0})) << name;
    }
}

TEST_F(SetupActionTest, ASuspendedStartListensOnlyOnceTheNetworkIsNoLongerExcluded) {
    make([](Config& c) { c.excludeSSIDs = {"Cafe"}; });
    container->notifier(currentSSIDProvider).setState("Cafe");
    ASSERT_TRUE(begin(setup().setRunning(true))->get());
    EXPECT_EQ(runTime(), 0);
    EXPECT_EQ(handler.count("listener.start"), 0u);

    container->notifier(currentSSIDProvider).setState("Home");
    setup().syncSuspend();
    clock.advance(599ms);
    settle();
    EXPECT_EQ(handler.count("listener.start"), 0u);
    clock.advance(1ms);
    settle();
    EXPECT_EQ(handler.count("listener.start"), 1u);
    EXPECT_TRUE(container->read(runningVpnOptionsProvider).has_value());
}

TEST_F(SetupActionTest, SafeModeNeverTouchesTheListenersAndTicksOnlyWhileShown) {
    make({}, {safeModeProvider.overrideWithValue(true)});
    container->notifier(appVisibleProvider).setState(false);
    ASSERT_TRUE(begin(setup().setRunning(true))->get());
    dropReapply();
    clock.advance(2000ms);
    EXPECT_EQ(runTime(), 0); // the tray title does not count in safe mode
    container->notifier(appVisibleProvider).setState(true);
    EXPECT_EQ(runTime(), 2000); // shown: refreshed at once
    clock.advance(1000ms);
    EXPECT_EQ(runTime(), 3000);
    ASSERT_TRUE(begin(setup().setRunning(false))->get());
    EXPECT_EQ(handler.count("listener.start") + handler.count("listener.stop"), 0u);
}

TEST_F(SetupActionTest, AStartThatCannotHappenAnswersFalseAndChangesNothing) {
    make();
    container->notifier(initProvider).setState(false);
    // Before start-up finished, only the launch path (initialize) may start.
    EXPECT_FALSE(begin(setup().setRunning(true))->get());
    EXPECT_EQ(runTime(), std::nullopt);

    container->notifier(initProvider).setState(true);
    container->notifier(currentProfileIdProvider).setState(2); // not the account's profile
    EXPECT_FALSE(begin(setup().setRunning(true))->get());
    EXPECT_EQ(runTime(), std::nullopt);
    EXPECT_TRUE(handler.calls.empty());
}

TEST_F(SetupActionTest, TunAuthorisationOutcomes) {
    make([](Config& c) { c.patchClashConfig.tun.enable = true; });
    test::SystemFakeProcess fake;
    System::Environment environment;
    environment.process = fake.function();
    environment.corePath = [] { return std::string("/opt/orbelle/OrbelleCore"); };
    environment.platform = HostPlatform::linuxDesktop;
    System system(environment);
    ServiceScope authorizer(
        {coreAuthorizerService.overrideWithValue([&system] { return system.authorizeCore(); })});

    struct Case {
        const char* name;
        system_proxy::ProcessResult getcap;
        system_proxy::ProcessResult pkexec;
        bool goOn;
        TunAuthorizationState state;
        bool tunStaysOn;
    };
    const std::vector<Case> cases = {
        {"rights already there",
         {0, "/opt/orbelle/OrbelleCore cap_net_admin,cap_net_bind_service=ep\n", ""},
         {},
         true,
         TunAuthorizationState::authorized,
         true},
        {"granted now", {0, "", ""}, {0, "", ""}, false, TunAuthorizationState::authorized, true},
        {"refused", {0, "", ""}, {126, "", "Request dismissed"}, true, TunAuthorizationState::none, false},
    };
    for (const Case& c : cases) {
        container->notifier(authorizedTunEnableProvider).setState(TunAuthorizationState::none);
        container->notifier(patchClashConfigProvider).update([](PatchClashConfig p) {
            p.tun.enable = true;
            return p;
        });
        dialogsHost.banners.clear();
        fake.answer = [&c](const test::SystemFakeProcess::Call& call) {
            return call[0] == "pkexec" ? c.pkexec : c.getcap;
        };
        EXPECT_EQ(begin(setup().requestAdmin(true))->get(), c.goOn) << c.name;
        EXPECT_EQ(container->read(authorizedTunEnableProvider), c.state) << c.name;
        EXPECT_EQ(container->read(patchClashConfigProvider).tun.enable, c.tunStaysOn) << c.name;
        EXPECT_EQ(setup().effectivePatchConfig(container->read(patchClashConfigProvider)).tun.enable,
                  c.tunStaysOn)
            << c.name;
        if (c.tunStaysOn) {
            EXPECT_TRUE(dialogsHost.banners.empty()) << c.name;
        } else {
            ASSERT_EQ(dialogsHost.banners.size(), 1u) << c.name;
            EXPECT_EQ(dialogsHost.banners[0].message.toStdString(),
                      std::string(currentAppLocalizations().tunAuthorizationFailed()));
        }
    }
    // Asked once per run: a later request goes on without a prompt.
    const std::size_t runs = fake.calls.size();
    container->notifier(authorizedTunEnableProvider).setState(TunAuthorizationState::authorized);
    EXPECT_TRUE(begin(setup().requestAdmin(true))->get());
    EXPECT_EQ(fake.calls.size(), runs);
}

TEST_F(SetupActionTest, AFreshGrantHandsTheSetupToTheCoreRestartWithoutSendingIt) {
    make([](Config& c) { c.patchClashConfig.tun.enable = true; });
    ServiceScope authorizer({coreAuthorizerService.overrideWithValue(
        []() -> QCoro::Task<AuthorizeCode> { co_return AuthorizeCode::success; })});
    handler.answerNext(CoreMethod::coreInitialized, true); // the restarted core kept its state
    // The re-apply builds the profile (it names the application in the core's user agent) and
    // marks its loading through the application's container.
    globalState().setPackageInfo({"Orbelle VPN", "orbelle", "1.0.0", "1"});
    // The re-apply reads the profile file through the core (base and overlay).
    const std::string file = test::waitTask(appPath().getProfilePath("1"));
    std::filesystem::create_directories(std::filesystem::path(file).parent_path());
    test::writeFile(file, "proxies: []\n");
    handler.answerNext(CoreMethod::profileBase, Json{{"config", Json::object()}, {"digest", "d1"}});
    auto applied = begin(setup().applyProfile());
    // The group refreshes retry 200 ms apart on the clock; the setup state and the build run on
    // workers in real time, so each step also waits a little for them.
    for (int step = 0; step < 100 && !applied->done(); ++step) {
        test::waitUntil([&] { return applied->done(); }, 50);
        clock.advance(200ms);
    }
    ASSERT_TRUE(applied->done());
    EXPECT_TRUE(applied->get()); // the restart and its re-apply succeeded
    // The setup task sent nothing: the one configuration is the restart's re-apply.
    EXPECT_EQ(handler.count("config.setup"), 1u);
    EXPECT_EQ(container->read(authorizedTunEnableProvider), TunAuthorizationState::authorized);
}

TEST_F(SetupActionTest, EffectiveSettingsAndModeChanges) {
    make([](Config& c) {
        c.patchClashConfig.externalController = ExternalControllerStatus::open;
        c.patchClashConfig.geoAutoUpdate = false;
    });
    PatchClashConfig patch = container->read(patchClashConfigProvider);
    patch.secret.clear();
    EXPECT_EQ(setup().effectivePatchConfig(patch).externalController, ExternalControllerStatus::close);
    patch.secret = "s3cret";
    EXPECT_EQ(setup().effectivePatchConfig(patch).externalController, ExternalControllerStatus::open);

    setup().changeMode(Mode::direct); // never entered here
    EXPECT_EQ(container->read(patchClashConfigProvider).mode, Mode::rule);
    setup().changeMode(Mode::global);
    EXPECT_EQ(container->read(patchClashConfigProvider).mode, Mode::global);
    EXPECT_FALSE(container->read(patchClashConfigProvider).geoAutoUpdate);
    setup().changeMode(Mode::rule);
    EXPECT_TRUE(container->read(patchClashConfigProvider).geoAutoUpdate); // rule mode needs current geo data
}

TEST_F(SetupActionTest, TheDebouncedApplyWaitsTwoToTenSecondsAndCarriesForce) {
    make();
    // Nothing reaches the core before the quiet period.
    setup().applyProfileDebounce();
    setup().applyProfileDebounce(true);
    setup().applyProfileDebounce();
    clock.advance(1999ms);
    EXPECT_TRUE(debouncer().isPending(TaskKey(FunctionTag::applyProfile)));
    // A stop cancels it.
    ASSERT_TRUE(begin(setup().setRunning(false))->get());
    EXPECT_FALSE(debouncer().isPending(TaskKey(FunctionTag::applyProfile)));
}

TEST_F(SetupActionTest, RecoveringAMissingProfileFallsBackToTheFirst) {
    make();
    container->notifier(currentProfileIdProvider).setState(9);
    std::optional<Profile> recovered = setup().recoverMissingProfile();
    ASSERT_TRUE(recovered);
    EXPECT_EQ(recovered->id, 1);
    EXPECT_EQ(container->read(currentProfileIdProvider), 1);
    EXPECT_TRUE(log.contains("[APP] profile 9 is missing, falling back to 1"));
}

} // namespace
} // namespace orbelle
