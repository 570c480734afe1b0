// The core manager fed through the event manager on a fake clock, with the stand-in core behind the
// controller: core events become state and banners, and settings changes reach the running core.
#include "app/common/app_path.h"
#include "app/common/debouncer.h"
#include "app/common/throttler.h"
#include "app/core/core_event_manager.h"
#include "app/database/daos.h"
#include "app/database/row_records.h"
#include "app/l10n/app_localizations.h"
#include "app/manager/core_manager.h"
#include "app/models/config.h"
#include "app/models/rule.h"
#include "app/plugins/kelp_api/kelp_lib.h"
#include "app/providers/actions/setup_action.h"
#include "app/providers/app.h"
#include "app/providers/config.h"
#include "app/providers/core_handler_provider.h"
#include "app/providers/database.h"
#include "app/providers/global_state.h"
#include "app/providers/socks5_chain.h"
#include "app/providers/state/route_tracker.h"
#include "testing/loopback_servers.h"
#include "tests/support/capture_log.h"
#include "tests/support/core_test_support.h"
#include "tests/support/database_fixture.h"
#include "tests/support/fake_clock.h"
#include "tests/support/recording_dialogs_host.h"
#include "tests/support/run_task.h"
#include "tests/support/setup_harness.h"
#include "tests/support/stand_in_core.h"

#include <gtest/gtest.h>

#include <algorithm>

using namespace std::chrono_literals;

namespace orbelle {
namespace {

using test::waitUntil;

// Stands for the account's SOCKS5 chain, which the tests set directly.
const StateProvider<Socks5ChainPatch> testChainPatch{"testChainPatch", Lifetime::keepAlive,
                                                     [](Ref&) { return Socks5ChainPatch{}; }};

class CoreManagerTest : public ::testing::Test {
protected:
    test::FakeClock clock;
    test::TestHome home;
    test::DatabaseFixture fx;
    test::CaptureLog log;
    test::RecordingDialogsHost dialogsHost;
    test::StandInCore standIn{home.root() / "TervaneSocket_8.sock"};
    test::RecordedCore& core = standIn.core;
    std::unique_ptr<ProviderContainer> container;
    std::unique_ptr<CoreManager> manager;
    bool foreground = true;
    SubscriptionBag keep;

    void SetUp() override {
        AppLocalizations::load("en");
        fx.waitTask(kelpLib().init());
        globalState().setPackageInfo({"Orbelle VPN", "orbelle", "1.0.0", "1"});
        ASSERT_TRUE(standIn.start());
        ASSERT_TRUE(standIn.init());

        Profile profile = Profile::normal("Lines");
        profile.id = 1;
        test::writeFile(fx.waitTask(appPath().getProfilePath("1")),
                        "proxies:\n  - {name: Up, type: socks5, server: 127.0.0.1, port: 1080}\n"
                        "rules:\n  - MATCH,Up\n");
        Profile second = Profile::normal("Spare");
        second.id = 2;
        test::writeFile(fx.waitTask(appPath().getProfilePath("2")),
                        "proxies:\n  - {name: Down, type: socks5, server: 127.0.0.1, port: 1081}\n"
                        "rules:\n  - MATCH,Down\n");
        Config config = Config::realFromJson(nullptr);
        config.currentProfileId = 1;
        config.networkProps.bypassPrivateRoute = false;
        config.patchClashConfig.mixedPort = test::freePort();
        // The group refresh after a setup may pick a proxy, and a new pick closes the connections;
        // when that lands is a matter of load. Without it the only closes are the ones a test makes.
        config.appSettingProps.closeConnections = false;
        std::vector<Override> overrides = buildConfigOverrides(config);
        overrides.push_back(profilesProvider.overrideWithValue({profile, second}));
        overrides.push_back(coreHandlerProvider.overrideWithValue(&standIn.controller));
        overrides.push_back(
            socks5ChainPatchProvider.overrideWithBuild([](Ref& ref) { return ref.watch(testChainPatch); }));
        // Debounced and throttled work ends with the test's container.
        overrides.push_back(debouncerService.overrideWithInstance(std::make_shared<Debouncer>()));
        overrides.push_back(throttlerService.overrideWithInstance(std::make_shared<Throttler>()));
        container = std::make_unique<ProviderContainer>(std::move(overrides));
        test::allowConnecting(*container, profile);
        container->notifier(initProvider).setState(true);
        manager = std::make_unique<CoreManager>(*container, [this] { return foreground; });
        // The global rules' first load, which triggers nothing.
        ASSERT_TRUE(waitUntil([&] { return container->read(globalRulesProvider).hasValue(); }));
        core.calls.clear();
    }
    void TearDown() override {
        manager.reset();
        for (FunctionTag tag :
             {FunctionTag::applyProfile, FunctionTag::updateConfig, FunctionTag::updateGroups,
              FunctionTag::updateDelay, FunctionTag::loadedProvider})
            debouncer().cancel(TaskKey(tag));
        clock.advance(10s); // the throttle windows close on this clock
        // Work still talking to the core ends (failing) while the state it writes to still exists.
        standIn.close();
        waitUntil(
            [&] {
                clock.advance(100ms);
                return false;
            },
            300);
        keep.clear();
        fx.drain();
        container.reset();
    }

    void send(CoreEventType type, Json data) {
        coreEventManager().sendEvent(CoreEvent{type, std::move(data)});
        test::spinEvents();
    }
    void setStatus(CoreStatus status) { container->notifier(coreStatusProvider).setState(status); }
    void setOpenLogs(bool on) {
        container->notifier(appSettingProvider).update([on](AppSettingProps p) {
            p.openLogs = on;
            return p;
        });
    }
    bool pending(FunctionTag tag) { return debouncer().isPending(TaskKey(tag)); }
    // The calls the core received and the lines logged, for a failure's message.
    std::string story() const {
        std::string out = "calls:";
        for (const std::string& call : core.calls)
            out += " " + call;
        for (const std::string& line : log.lines())
            out += "\n" + line;
        return out;
    }
    // Lets the core's answers in and the fake clock's due timers run, until `done` holds.
    bool runUntil(const std::function<bool()>& done) {
        return waitUntil(
            [&] {
                clock.advance(0ms);
                return done();
            },
            15000);
    }
};

TEST_F(CoreManagerTest, TenDelaysGiveTenResultsAndOneGroupRefreshFiveSecondsAfterTheLast) {
    for (int i = 0; i < 10; ++i) {
        send(CoreEventType::delay,
             Json{{"name", "Line " + std::to_string(i)}, {"url", "https://t.example"}, {"value", 40 + i}});
        clock.advance(100ms);
    }
    clock.advance(300ms); // the results' batch
    const DelayMap delays = *container->read(delayDataSourceProvider);
    ASSERT_EQ(delays.count("https://t.example"), 1u);
    EXPECT_EQ(delays.at("https://t.example").size(), 10u);

    clock.advance(5000ms - 400ms - 1ms);
    EXPECT_FALSE(pending(FunctionTag::updateGroups));
    clock.advance(1ms);
    EXPECT_TRUE(pending(FunctionTag::updateGroups)); // the proxies action's own short debounce follows
    debouncer().cancel(TaskKey(FunctionTag::updateGroups));
}

TEST_F(CoreManagerTest, ErrorLogsShowAtMostOneBannerPerThreeSecondsAsPlainText) {
    const auto logEvent = [](const char* level, const char* text) {
        return Json{{"LogLevel", level}, {"Payload", text}};
    };
    send(CoreEventType::log, logEvent("info", "listening"));
    send(CoreEventType::log, logEvent("error", "<b>dial failed</b>"));
    clock.advance(1s);
    send(CoreEventType::log, logEvent("error", "second"));
    clock.advance(3s);
    send(CoreEventType::log, logEvent("error", "third"));
    ASSERT_EQ(dialogsHost.banners.size(), 2u);
    EXPECT_EQ(dialogsHost.banners[0].message, "<b>dial failed</b>"); // the core's text, unchanged
    EXPECT_EQ(dialogsHost.banners[0].level, BannerLevel::error);
    EXPECT_EQ(dialogsHost.banners[1].message, "third");
    EXPECT_EQ(container->read(logsProvider).size(), 4u);
}

TEST_F(CoreManagerTest, ACrashDisconnectsOnlyFromConnectedWithABannerOnlyInTheForeground) {
    const struct {
        const char* name;
        CoreStatus before;
        bool foreground;
        CoreStatus after;
        std::size_t banners;
    } cases[] = {
        {"connected, foreground", CoreStatus::connected, true, CoreStatus::disconnected, 1},
        {"connected, background", CoreStatus::connected, false, CoreStatus::disconnected, 0},
        {"connecting", CoreStatus::connecting, true, CoreStatus::connecting, 0},
        {"disconnected", CoreStatus::disconnected, true, CoreStatus::disconnected, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        dialogsHost.banners.clear();
        setStatus(c.before);
        foreground = c.foreground;
        send(CoreEventType::crash, "core exited with signal 9");
        EXPECT_EQ(container->read(coreStatusProvider), c.after);
        EXPECT_EQ(dialogsHost.banners.size(), c.banners);
    }
}

TEST_F(CoreManagerTest, TheLogStreamFollowsTheConnectedStatusAndTheSetting) {
    setStatus(CoreStatus::connected); // openLogs is off
    ASSERT_TRUE(runUntil([&] { return core.count("log.stop") == 1; }));
    setOpenLogs(true);
    ASSERT_TRUE(runUntil([&] { return core.count("log.start") == 1; }));
    setOpenLogs(false);
    ASSERT_TRUE(runUntil([&] { return core.count("log.stop") == 2; }));

    // Leaving connected sends nothing; toggling meanwhile neither; the next connect sends the match.
    setStatus(CoreStatus::disconnected);
    setOpenLogs(true);
    test::spinEvents(20);
    EXPECT_EQ(core.count("log.start"), 1u);
    EXPECT_EQ(core.count("log.stop"), 2u);
    setStatus(CoreStatus::connecting);
    setStatus(CoreStatus::connected);
    ASSERT_TRUE(runUntil([&] { return core.count("log.start") == 2; }));
    EXPECT_EQ(core.count("log.stop"), 2u);

    // A manager made while the core is already connected switches the stream at once.
    manager.reset();
    manager = std::make_unique<CoreManager>(*container, [this] { return foreground; });
    ASSERT_TRUE(runUntil([&] { return core.count("log.start") == 3; }));
    EXPECT_EQ(core.count("log.stop"), 2u);
}

TEST_F(CoreManagerTest, SettingsChangesReachTheCoreTheirOwnWay) {
    EXPECT_FALSE(pending(FunctionTag::applyProfile)); // the global rules' first load triggered nothing

    // A new current profile: one full setup after the next frame.
    container->notifier(logsProvider).add(Log::app("before"));
    container->notifier(currentProfileIdProvider).setState(2);
    EXPECT_EQ(core.count("config.setup"), 0u);
    ASSERT_TRUE(runUntil([&] { return core.count("config.setup") == 1; }));
    const auto logs = container->read(logsProvider).list(); // the full setup emptied the lists
    EXPECT_TRUE(std::none_of(logs->begin(), logs->end(), [](const Log& l) { return l.payload == "before"; }));
    ASSERT_TRUE(runUntil([&] { return runState().appliedConfigMd5.has_value(); }));
    EXPECT_EQ(core.count("config.setup"), 1u);
    debouncer().cancel(TaskKey(FunctionTag::applyProfile));
    core.calls.clear();

    // A setting the core takes at run time: one config.update 600 ms after the last change.
    for (LogLevel level : {LogLevel::info, LogLevel::warning}) {
        container->notifier(patchClashConfigProvider).update([level](PatchClashConfig p) {
            p.logLevel = level;
            return p;
        });
        clock.advance(300ms);
    }
    EXPECT_FALSE(pending(FunctionTag::applyProfile)); // not a new configuration
    clock.advance(299ms);
    EXPECT_EQ(core.count("config.update"), 0u);
    clock.advance(1ms);
    ASSERT_TRUE(runUntil([&] { return core.count("config.update") == 1; }));
    clock.advance(5s);
    test::spinEvents(20);
    EXPECT_EQ(core.count("config.update"), 1u);

    // A setting of the generated configuration: the debounced re-apply.
    container->notifier(networkSettingProvider).update([](NetworkProps p) {
        p.appendSystemDns = !p.appendSystemDns;
        return p;
    });
    EXPECT_TRUE(pending(FunctionTag::applyProfile));
    debouncer().cancel(TaskKey(FunctionTag::applyProfile));

    // The global rules after their first load.
    Rule rule = Rule::parse("DOMAIN,example.com,DIRECT", 3);
    fx.waitTask(fx.db->put(db::toCompanion(rule)));
    ASSERT_TRUE(waitUntil([&] { return pending(FunctionTag::applyProfile); }));
    debouncer().cancel(TaskKey(FunctionTag::applyProfile));
}

TEST_F(CoreManagerTest, TheSocks5ChainAppliesAtOnceOnlyWhenItIsOrWasOn) {
    Socks5ChainConfig chain;
    chain.host = "exit.example.com";
    container->notifier(testChainPatch).setState(Socks5ChainPatch{true, chain}); // off, and stays off
    test::spinEvents(20);
    EXPECT_TRUE(core.calls.empty());
    EXPECT_FALSE(pending(FunctionTag::applyProfile));

    container->notifier(testChainPatch).setState(Socks5ChainPatch{true, chain.withEnabled(true)});
    ASSERT_TRUE(runUntil([&] { return core.count("connection.closeAll") == 1; })) << story();
    EXPECT_EQ(core.count("config.setup"), 1u);
    const auto setup = std::find(core.calls.begin(), core.calls.end(), "config.setup");
    const auto closed = std::find(core.calls.begin(), core.calls.end(), "connection.closeAll");
    EXPECT_LT(setup, closed); // re-applied first, then the old connections go

    // Switched off again: it was on, so the profile is applied again and the connections close.
    container->notifier(testChainPatch).setState(Socks5ChainPatch{true, chain});
    ASSERT_TRUE(runUntil([&] { return core.count("connection.closeAll") == 2; }));

    // A failure is logged, and nothing escapes.
    core.failWith["connection.closeAll"] = "transport_error";
    container->notifier(testChainPatch).setState(Socks5ChainPatch{true, chain.withEnabled(true)});
    ASSERT_TRUE(runUntil([&] { return log.containsSubstring("SOCKS5 chain apply failed: "); }));
    EXPECT_EQ(core.count("connection.closeAll"), 3u);
}

TEST_F(CoreManagerTest, EveryOtherEventBecomesState) {
    TrackerInfo connection;
    connection.id = "c1";
    connection.chains = {"Up"};
    connection.rule = "MATCH";
    send(CoreEventType::request, toJson(connection));
    send(CoreEventType::requestTraffic, Json::array({{{"id", "c1"}, {"upload", 12.9}, {"download", 30}}}));
    ASSERT_EQ(container->read(requestsProvider).size(), 1u);
    EXPECT_EQ(container->read(requestsProvider)[0].upload, 12);
    EXPECT_EQ(container->read(requestsProvider)[0].download, 30);
    EXPECT_EQ(container->read(requestCountProvider), 1);

    DnsQuery query;
    query.domain = "example.com";
    query.type = "A";
    send(CoreEventType::dns, toJson(query));
    EXPECT_EQ(container->read(dnsQueriesProvider).size(), 1u);
    EXPECT_EQ(container->read(dnsQueryCountProvider), 1);

    setStatus(CoreStatus::connected);
    send(CoreEventType::geoUpdate, Json{{"type", "GEOIP"}, {"updating", true}});
    EXPECT_TRUE(container->read(isUpdatingProvider("geo_resource_GEOIP")));
    send(CoreEventType::geoUpdate, Json{{"type", "geoip"}, {"updating", false}, {"error", "offline"}});
    EXPECT_FALSE(container->read(isUpdatingProvider("geo_resource_GEOIP")));

    send(CoreEventType::routeChanged, Json{{"core-epoch", 4}, {"route-version", 9}});
    EXPECT_EQ(container->read(routeTrackerProvider).coreEpoch, 4);
    EXPECT_EQ(container->read(routeTrackerProvider).routeVersion, 9);

    send(CoreEventType::dialerLoop, "Relay");
    send(CoreEventType::dialerLoop, "Relay"); // within the window
    ASSERT_EQ(dialogsHost.banners.size(), 1u);
    EXPECT_NE(dialogsHost.banners[0].message.indexOf("Relay"), -1);

    // A provider the core does not know changes nothing, and the groups refresh 5 s later.
    send(CoreEventType::loaded, "unknown");
    ASSERT_TRUE(runUntil([&] { return pending(FunctionTag::loadedProvider); }));
    EXPECT_EQ(core.count("provider.get"), 1u);
    EXPECT_FALSE(pending(FunctionTag::updateGroups));
    clock.advance(5s);
    EXPECT_TRUE(pending(FunctionTag::updateGroups));
    debouncer().cancel(TaskKey(FunctionTag::updateGroups));

    // An answer that comes after the manager is gone changes nothing.
    Completer<void> gate;
    core.holdBack.emplace("provider.get", gate);
    send(CoreEventType::loaded, "late");
    ASSERT_EQ(core.count("provider.get"), 2u);
    const std::size_t answered = core.answered;
    manager.reset();
    gate.complete();
    ASSERT_TRUE(runUntil([&] { return core.answered == answered + 1; }));
    EXPECT_FALSE(pending(FunctionTag::loadedProvider));

    // Once the manager is gone, events reach nobody.
    send(CoreEventType::dns, toJson(query));
    EXPECT_EQ(container->read(dnsQueriesProvider).size(), 1u);
}

} // namespace
} // namespace orbelle
