// The core action's start and folded restarts, and the proxies action's refresh, selection and delay
// batches, against the stand-in core with real probes.
#include "app/models/group_building.h"
#include "app/providers/actions/setup_action.h"
#include "app/providers/state/proxies_state.h"
#include "tests/support/connect_support.h"

#include <QTcpServer>

#include <csignal>

namespace orbelle {
namespace {

using namespace std::chrono_literals;
using test::waitUntil;

// Remembers nothing; answers the current name of the line recorded for one group.
class RenamedLineKeys final : public PlatformLineKeys {
public:
    // Without a name for a group there is no key to follow. That is why Spare, in the test below,
    // gets its first usable member instead.
    std::optional<std::string> lineName(std::int64_t, const std::string& groupName) const override {
        if (groupName == "Lines") return std::string("Tokyo (new)");
        return std::nullopt;
    }
};

using test::SilentServer;

// One more line through an upstream proxy.
std::string node(const std::string& name, quint16 port) {
    // The name goes into the YAML as it is, so a caller whose name needs quotes passes them along,
    // as in "'Tokyo (new)'". The indentation and the newline at the end let several of these be
    // joined into one list.
    return "  - {name: " + name + ", type: socks5, server: 127.0.0.1, port: " + std::to_string(port) +
           ", username: " + test::TestUpstream::kUser + ", password: " + test::TestUpstream::kPassword +
           "}\n";
}

class CoreActionTest : public test::StandInConnection {};

TEST_F(CoreActionTest, ThreeQuickRestartsRestartTheProcessOnceAndShareTheResult) {
    prepare(profileYaml(upstream.port()));
    finish(coreAction().startCore());
    ASSERT_EQ(container->read(coreStatusProvider), CoreStatus::connected);
    const std::int64_t firstPid = corePid();
    // The first start has already made setup calls, so the test compares with this number and not
    // with zero.
    const int setups = service->count(CoreMethod::configSetup);

    // The listener is added after the first start, so each entry stands for a connection made by a
    // restart. Recording the process id at that moment makes a second restart visible even if it
    // is over before the final checks.
    std::vector<std::int64_t> pids;
    Subscription watch = container->listen(coreStatusProvider, [&](const CoreStatus*, const CoreStatus& s) {
        if (s == CoreStatus::connected) pids.push_back(corePid());
    });
    // All three are started before the test waits for anything, so the second and third arrive
    // while the first is still under way.
    auto a = test::start(coreAction().restartCore());
    auto b = test::start(coreAction().restartCore());
    auto c = test::start(coreAction().restartCore());
    ASSERT_TRUE(waitUntil([&] { return a->done() && b->done() && c->done(); }, 20000));
    EXPECT_EQ(a->get(), b->get());
    EXPECT_EQ(b->get(), c->get());
    EXPECT_EQ(pids.size(), 1u); // one restart
    EXPECT_NE(corePid(), firstPid);
    // Every request is counted, even those folded into a restart that is already running: 3
    // requests, 1 restart.
    EXPECT_EQ(coreAction().restartRequests(), 3);
    EXPECT_EQ(container->read(coreStatusProvider), CoreStatus::connected);
    EXPECT_EQ(coreCall(CoreMethod::coreInitialized), Json(true));   // the new process was initialised
    EXPECT_EQ(service->count(CoreMethod::configSetup), setups + 1); // and the profile applied once
}

TEST_F(CoreActionTest, ARequestDuringTheReapplyAddsExactlyOneMoreApply) {
    prepare(profileYaml(upstream.port()));
    finish(coreAction().startCore());
    const int setupsBefore = service->count(CoreMethod::configSetup);
    const int initsBefore = service->count(CoreMethod::coreInit);
    // Empty until the callback has made its request. The callback needs this as a guard, because
    // the extra request leads to another configSetup, which would otherwise trigger a further
    // request, and so on.
    std::shared_ptr<Settled<bool>> during;
    service->onCall = [&](CoreMethod method) {
        // The re-apply has reached the core: one more request arrives now.
        if (method == CoreMethod::configSetup && !during) during = test::start(coreAction().restartCore());
    };
    auto first = test::start(coreAction().restartCore());
    // The pointer is tested before done() is called on it, since the callback may not have run
    // yet.
    ASSERT_TRUE(waitUntil([&] { return first->done() && during && during->done(); }, 30000));
    // The callback refers to local variables of this test, so it is removed before they go out of
    // scope.
    service->onCall = nullptr;
    EXPECT_TRUE(first->get());
    EXPECT_TRUE(during->get());
    EXPECT_EQ(coreAction().restartRequests(), 2);
    EXPECT_EQ(service->count(CoreMethod::coreInit) - initsBefore, 1); // one new process
    // One apply for the restart and one for the request that came during it. That request did not
    // need a second process, as the single coreInit above shows.
    EXPECT_EQ(service->count(CoreMethod::configSetup) - setupsBefore, 2);
}

TEST_F(CoreActionTest, ASupersededRestartChangesNothing) {
    prepare(profileYaml(upstream.port()));
    finish(coreAction().startCore());
    // Starting a core includes asking it whether it is initialised, so an unchanged count at the
    // end means that the superseded restart never got that far.
    const int initQueries = service->count(CoreMethod::coreInitialized);
    auto restart = test::start(coreAction().restartCore());
    auto closed = test::start(service->close()); // the later command wins
    ASSERT_TRUE(waitUntil([&] { return restart->done() && closed->done(); }, 20000));
    // An error is turned into true so that it fails the check: a superseded restart must finish
    // normally with the result false.
    EXPECT_FALSE(restart->error ? true : restart->get());
    EXPECT_EQ(service->count(CoreMethod::coreInitialized), initQueries); // no initCore
    EXPECT_NE(container->read(coreStatusProvider), CoreStatus::connected);
}

TEST_F(CoreActionTest, AnInitialisedCoreIsNotInitialisedAgainAndItsGroupsAreRead) {
    prepare(profileYaml(upstream.port()));
    finish(coreAction().startCore());
    // Forced, so that the core certainly holds an applied profile and has groups to answer with.
    ApplyProfileOptions forced;
    forced.force = true;
    ASSERT_TRUE(finish(container->notifier(setupActionProvider).applyProfile(forced)));
    // A core that kept its state: it answers that it is initialised, so only the groups are read.
    ASSERT_EQ(coreCall(CoreMethod::coreInitialized), Json(true));
    // Emptied by hand, so that groups found at the end can only have been read from the core
    // again.
    container->notifier(groupsProvider).setState(GroupList());
    const int inits = service->count(CoreMethod::coreInit);
    const int lists = service->count(CoreMethod::proxyList);
    const int providers = service->count(CoreMethod::providerList);
    finish(coreAction().initCore());
    EXPECT_EQ(service->count(CoreMethod::coreInit), inits);
    // Only growth is required, since the groups may be read more than once; the provider list, in
    // contrast, must be read exactly once.
    EXPECT_GT(service->count(CoreMethod::proxyList), lists);
    EXPECT_EQ(service->count(CoreMethod::providerList), providers + 1);
    EXPECT_FALSE(container->read(groupsProvider).empty());
}

TEST_F(CoreActionTest, AFailedStartShowsWhatWentWrongNotTheLifecycleRecord) {
    // The socket path is in the test's directory, but the program path points into a folder named
    // missing, so the start fails when the process is launched.
    auto broken = CoreService::build((home.root() / "TervaneSocket_4.sock").string(),
                                     (home.root() / "missing" / "OrbelleCore").string());
    CoreController brokenController{*broken, test::connectAssets()};
    // Takes the place of the fixture's container, so that coreAction() works with the broken
    // controller.
    container = std::make_unique<ProviderContainer>(
        std::vector<Override>{coreHandlerProvider.overrideWithValue(&brokenController)});
    finish(coreAction().startCore());
    EXPECT_EQ(container->read(coreStatusProvider), CoreStatus::disconnected);
    ASSERT_EQ(host.banners.size(), 1u);
    const std::string banner = host.banners[0].message.toStdString();
    EXPECT_EQ(host.banners[0].level, BannerLevel::error);
    EXPECT_FALSE(banner.empty());
    // These are pieces of the lifecycle record's text. None may appear in the banner, while the
    // log must hold the record, as checked below.
    for (const char* raw : {"DesktopCoreFailure", "pid:", "session:", "revision:"})
        EXPECT_EQ(banner.find(raw), std::string::npos) << banner;
    EXPECT_TRUE(log.containsSubstring("startCore failed: DesktopCoreFailure(")); // the full text is logged
    // Closed and waited for before the service object goes out of scope.
    auto closed = test::start(broken->close());
    waitUntil([&] { return closed->done(); }, 10000);
}

TEST_F(CoreActionTest, NetworkChangesReachOnlyAConnectedCore) {
    prepare(profileYaml(upstream.port()));
    finish(coreAction().startCore());
    // Only the provider's value is changed; the process keeps running. The missing call therefore
    // comes from the status check and not from a core that cannot be reached.
    container->notifier(coreStatusProvider).setState(CoreStatus::connecting);
    finish(coreAction().reportNetworkChange());
    EXPECT_EQ(service->count(CoreMethod::networkChanged), 0);
    container->notifier(coreStatusProvider).setState(CoreStatus::connected);
    finish(coreAction().reportNetworkChange());
    EXPECT_EQ(service->count(CoreMethod::networkChanged), 1);
}

// ---- the proxies action ----

class ProxiesActionTest : public test::StandInConnection {
protected:
    // The same steps as in the connect tests: connect, mark as initialised, apply the profile,
    // then wait for the groups, which selection and delay tests work on.
    void startCore() {
        finish(coreAction().startCore());
        ASSERT_EQ(container->read(coreStatusProvider), CoreStatus::connected);
        container->notifier(initProvider).setState(true);
        finish(container->notifier(setupActionProvider).initStatus());
        ASSERT_TRUE(waitUntil([&] { return !container->read(groupsProvider).empty(); }, 15000));
    }
    // Asks the core itself and not the container, so the test sees the selection that is really in
    // force. The group must be one the core lists, because indexing a const Json needs an existing
    // key. A group without a current member gives an empty string.
    std::string nowOf(const std::string& group) {
        const Json list = coreCall(CoreMethod::proxyList);
        return list["proxies"][group].value("now", std::string());
    }
};

TEST_F(ProxiesActionTest, ARenamedLineIsReselectedByItsKeyAndCoreChosenGroupsAreLeftAlone) {
    // Put in place before the profile is applied, so that the renamed line can already be looked
    // up while the groups are loading.
    ServiceScope keys({platformLineKeysFactoryService.overrideWithValue(
        [] { return std::shared_ptr<PlatformLineKeys>(std::make_shared<RenamedLineKeys>()); })});
    // Lines has Osaka as its first member. Picking the first usable one would give Osaka, so
    // ending at "Tokyo (new)" proves that the recorded key was followed.
    const std::string nodes = node("Osaka", upstream.port()) + node("'Tokyo (new)'", upstream.port());
    const std::string auto_ =
        "  - {name: Auto, type: url-test, proxies: [Osaka, Up], url: 'http://localhost/'}\n"
        "  - {name: Spare, type: select, proxies: [DIRECT, Up]}\n";
    // Lines recorded a line the service renamed; Spare recorded a built-in policy; Auto is the core's.
    prepare(profileYaml(upstream.port(), nodes, "[Osaka, 'Tokyo (new)']", auto_),
            {{"Lines", "Tokyo"}, {"Spare", "DIRECT"}, {"Auto", "gone"}});
    startCore();
    finish(proxies().updateGroups());
    EXPECT_EQ(nowOf("Lines"), "Tokyo (new)"); // by its key, not the first member
    EXPECT_EQ(storedProfile()->selectedMap.at("Lines"), "Tokyo (new)");
    EXPECT_EQ(nowOf("Spare"), "Up");                            // the first usable member
    EXPECT_EQ(storedProfile()->selectedMap.at("Auto"), "gone"); // the core's to choose: never touched
}

TEST_F(ProxiesActionTest, ARejectedSelectionRestoresThePreviousOneWithABanner) {
    prepare(profileYaml(upstream.port()), {{"Lines", "Up"}});
    startCore();
    // "Nowhere" is no member of the group, so the switch fails and the stored choice has to go
    // back to "Up".
    finish(proxies().changeProxy("Lines", "Nowhere"));
    EXPECT_EQ(storedProfile()->selectedMap.at("Lines"), "Up");
    ASSERT_EQ(host.banners.size(), 1u);
    EXPECT_EQ(host.banners[0].message.toStdString(),
              "Failed to switch proxy; the previous selection has been restored");
    EXPECT_EQ(host.banners[0].level, BannerLevel::error);
    EXPECT_TRUE(log.containsSubstring("changeProxy(Lines -> Nowhere) failed: "));

    finish(proxies().changeProxy("Lines", "DIRECT")); // a built-in policy is never selected
    EXPECT_EQ(storedProfile()->selectedMap.at("Lines"), "Up");
}

TEST_F(ProxiesActionTest, ABatchBeyondThePoolQueuesTheRestAndACoreKilledMidBatchLeavesNothingPending) {
    SilentServer silent;
    // All 40 extra lines go through this second upstream, so its list of targets counts their
    // dials apart from those of the normal line.
    test::TestUpstream blackhole{test::TestUpstream::Kind::socks5, silent.port()};
    std::string nodes;
    std::string members = "[Up";
    // Builds the lines N0 to N39 and the member list "[Up, N0, ..., N39"; the closing bracket is
    // added in the call to prepare().
    for (int i = 0; i < 40; ++i) {
        nodes += node("N" + std::to_string(i), blackhole.port());
        members += ", N" + std::to_string(i);
    }
    prepare(profileYaml(upstream.port(), nodes, members + "]"));
    // The automatic test of the line group runs first: it is over quickly.
    container->notifier(appSettingProvider).update([](AppSettingProps p) {
        p.delayTestTimeout = 300;
        return p;
    });
    startCore();
    // There may have been no automatic test, hence the check before it is awaited. It must be
    // over, and the clock moved on, before the pending map can be expected to be empty.
    if (proxies().loadedLinesTest) finish(*proxies().loadedLinesTest);
    clock.advance(1s);
    ASSERT_TRUE(container->read(pendingDelayTestsProvider)->empty());
    // Raised from 300 to 8000 so that the tests of the batch are still running when the core is
    // killed, instead of having timed out.
    container->notifier(appSettingProvider).update([](AppSettingProps p) {
        p.delayTestTimeout = 8000;
        return p;
    });
    std::vector<Proxy> batch;
    for (int i = 0; i < 40; ++i) {
        Proxy p;
        p.name = "N" + std::to_string(i);
        batch.push_back(p);
    }
    // The automatic test may have dialled through this upstream too, so only the dials after this
    // point count.
    const std::size_t dialsBefore = blackhole.targets.size();
    auto running = test::start(proxies().delayTest(batch, std::string("http://localhost/probe")));
    // Reads the provider anew on each call, so every check sees the current phases.
    const auto count = [&](DelayTestPhase phase) {
        int n = 0;
        for (const auto& [key, p] : *container->read(pendingDelayTestsProvider))
            n += p == phase ? 1 : 0;
        return n;
    };
    // Checked right after the start, before the test waits for events. Of 40 tests the pool takes
    // 32 and the other 8 wait: 32 + 8 = 40, and the pool's own count agrees.
    EXPECT_EQ(count(DelayTestPhase::running), 32);
    EXPECT_EQ(count(DelayTestPhase::queued), 8);
    EXPECT_EQ(proxies().delayTestPool().waiting(), 8);

    ::kill(static_cast<pid_t>(corePid()), SIGKILL);
    ASSERT_TRUE(waitUntil([&] { return running->done(); }, 15000));
    clock.advance(1s); // any flush still armed
    EXPECT_TRUE(container->read(pendingDelayTestsProvider)->empty());
    EXPECT_LE(blackhole.targets.size() - dialsBefore, 32u); // the queued tests never reached the core
    const DelayMap& delays = *container->read(delayDataSourceProvider);
    // Both outcomes mean that no result was stored: the probe address has no entry at all, or its
    // entry holds no lines.
    auto it = delays.find("http://localhost/probe");
    EXPECT_TRUE(it == delays.end() || it->second.empty());
}

} // namespace
} // namespace orbelle
