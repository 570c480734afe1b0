// The derived state of proxies and of the system integration: tables of the settings and runtime
// cases, the projections each one watches, and the asynchronous VPN options.
#include "app/common/cidr.h"
#include "app/models/group_building.h"
#include "app/providers/app.h"
#include "app/providers/config.h"
#include "app/providers/database.h"
#include "app/providers/state/profile_state.h"
#include "app/providers/state/proxies_state.h"
#include "app/providers/state/system_state.h"
#include "tests/support/fake_clock.h"
#include "tests/support/run_task.h"
#include "tests/support/wait_task.h"

#include <QSemaphore>
#include <QThreadPool>

#include <memory>

#include <gtest/gtest.h>

using namespace std::chrono_literals;

namespace orbelle {
namespace {

// A container from settings and runtime values.
struct DerivedCase {
    // Starts from the defaults that a null document yields, so a case sets only the values it is
    // about.
    Config config = Config::realFromJson(nullptr);
    std::vector<Override> extra;

    // Builds a new container from the fields as they are now, so a case can be altered and made
    // again, as the core options test does in its loop.
    std::unique_ptr<ProviderContainer> make() const {
        std::vector<Override> overrides = buildConfigOverrides(config);
        overrides.push_back(profilesProvider.overrideWithValue({})); // no database here
        for (const Override& o : extra)
            overrides.push_back(o);
        return std::make_unique<ProviderContainer>(std::move(overrides));
    }
};

// The hidden flag has three states: true, false and unset. The mode test needs the last one,
// because an unset flag is not treated like false.
Group group(std::string name, GroupType type, std::vector<std::string> members,
            std::optional<std::string> now, std::optional<bool> hidden = false,
            std::optional<std::string> testUrl = std::nullopt) {
    Group g;
    g.name = std::move(name);
    g.type = type;
    for (auto& m : members)
        g.all.push_back(Proxy{m, "Shadowsocks", std::nullopt, std::nullopt});
    g.now = std::move(now);
    g.hidden = hidden;
    g.testUrl = std::move(testUrl);
    return g;
}

Profile profileSelecting(SelectedMap selected) {
    Profile p;
    p.id = 1;
    p.selectedMap = std::move(selected);
    return p;
}

TEST(ProxiesDerivedState, GroupsOfTheModeWithoutSelections) {
    Group nested = group("Auto", GroupType::URLTest, {"A", "B"}, "B", false);
    Group outer = group("Main", GroupType::Selector, {"Auto", "C"}, "Auto", false);
    // Gives a member group a selection too, so that there is something to blank inside the list as
    // well as on the groups themselves.
    outer.all[0].now = "B";
    Group hidden = group("Hidden", GroupType::Selector, {"A"}, "A", true);
    Group unflagged = group("Unflagged", GroupType::Selector, {"A"}, "A", std::nullopt);
    // Rule mode keeps only groups whose flag is explicitly false, so both "Hidden" and "Unflagged"
    // drop out. Global mode ignores the flag, and direct mode has no groups whatever the list
    // holds.
    const struct {
        Mode mode;
        std::vector<std::string> names;
    } table[] = {{Mode::rule, {"Auto", "Main"}},
                 {Mode::global, {"Auto", "Main", "Hidden", "Unflagged"}},
                 {Mode::direct, {}}};
    for (const auto& row : table) {
        DerivedCase c;
        c.config.patchClashConfig.mode = row.mode;
        c.extra.push_back(groupsProvider.overrideWithValue(GroupList{nested, outer, hidden, unflagged}));
        auto container = c.make();
        const GroupsState state = container->read(currentGroupsStateProvider);
        std::vector<std::string> names;
        for (const Group& g : state.value) {
            names.push_back(g.name);
            // The source groups do have selections, such as "B" and "Auto"; the derived state must
            // blank them, so that it does not vary with the choice made.
            EXPECT_EQ(g.now, "");
            for (const Proxy& member : g.all)
                EXPECT_TRUE(!member.now || member.now->empty());
        }
        EXPECT_EQ(names, row.names) << enumName(row.mode);
    }

    // Another selection changes nothing the tray or the hot keys see.
    DerivedCase c;
    c.extra.push_back(groupsProvider.overrideWithValue(GroupList{outer}));
    auto container = c.make();
    int heard = 0;
    Subscription s = container->listen(currentGroupsStateProvider, [&](auto*, auto&) { ++heard; });
    Group selectedOther = outer;
    selectedOther.now = "C";
    // The new list differs only in the selection. With that blanked, the derived value equals the
    // previous one and the listener is not called.
    container->notifier(groupsProvider).setState(GroupList{selectedOther});
    EXPECT_EQ(heard, 0);
}

TEST(ProxiesDerivedState, ProxyStateUnderSuspension) {
    // Started means a run time is set and the network is not excluded. Run time 1000 gives true
    // without a network name or on "Home" and false on "Cafe", while "Home" without a run time is
    // false as well.
    const struct {
        std::optional<std::int64_t> runTime;
        std::optional<std::string> ssid;
        bool isStart;
    } table[] = {{1000, std::nullopt, true},
                 {1000, "Cafe", false},
                 {1000, "Home", true},
                 {std::nullopt, "Home", false}};
    for (const auto& row : table) {
        DerivedCase c;
        c.config.excludeSSIDs = {"Cafe"};
        c.config.networkProps.bypassDomain = {"localhost"};
        c.config.patchClashConfig.mixedPort = 7111;
        c.extra = {runTimeProvider.overrideWithValue(row.runTime),
                   currentSSIDProvider.overrideWithValue(row.ssid)};
        auto container = c.make();
        EXPECT_EQ(container->read(proxyStateProvider), (ProxyState{row.isStart, true, {"localhost"}, 7111}))
            << row.ssid.value_or("none");
        // An empty optional never equals a value, so the row without a network name expects no
        // suspension.
        EXPECT_EQ(container->read(suspendProvider), row.ssid == "Cafe");
    }
}

TEST(ProxiesDerivedState, SelectionsAndDelaysFollowNestedGroups) {
    // G1 selects G2, G2 (with its own test URL) selects P.
    Group g2 = group("G2", GroupType::Selector, {"P", "Q"}, "Q", false, "https://g2");
    Group g1 = group("G1", GroupType::Selector, {"G2", "DIRECT"}, "G2", false, "https://g1");
    Group g3 = group("G3", GroupType::Selector, {"P"}, "P", false);
    DerivedCase c;
    // The spaces are deliberate: the URL read back must be trimmed.
    c.config.patchClashConfig.testUrl = " https://configured ";
    c.extra = {groupsProvider.overrideWithValue(GroupList{g1, g2, g3}),
               currentProfileProvider.overrideWithValue(
                   std::optional(profileSelecting({{"G1", "G2"}, {"G2", "P"}, {"G3", "DIRECT"}})))};
    auto container = c.make();

    // G3's stored "DIRECT" is dropped because G3 has only P as a member; the other two choices
    // name real members and stay.
    EXPECT_EQ(container->read(selectedMapProvider), (SelectedMap{{"G1", "G2"}, {"G2", "P"}}));
    EXPECT_EQ(container->read(proxyNameProvider("G3")), std::nullopt);
    // Gives the group's direct choice and does not go on to P; following the chain is left to the
    // delay lookup.
    EXPECT_EQ(container->read(selectedProxyNameProvider("G1")), "G2");
    EXPECT_EQ(container->read(selectedProxyNameProvider("G3")), "P"); // the stored DIRECT is invisible
    EXPECT_EQ(container->read(selectedProxyNameProvider("Unknown")), std::nullopt);
    EXPECT_EQ(container->read(realTestUrlProvider(std::nullopt)), "https://configured");
    // A blank URL counts as none, so the configured one is used.
    EXPECT_EQ(container->read(realTestUrlProvider("  ")), "https://configured");

    // The same proxy gets three delays under three URLs, so each number read below tells which URL
    // the lookup used.
    container->notifier(delayDataSourceProvider)
        .setDelays({{"P", "https://g2", 80}, {"P", "https://configured", 300}, {"P", "https://caller", 150}});
    // The lookup goes from G1 to G2 to P and takes the URL of the last group on the way. G1's own
    // URL has no entry, and the configured one would have given 300.
    EXPECT_EQ(container->read(delayProvider({"G1", std::nullopt})), 80);  // under G2's URL
    EXPECT_EQ(container->read(delayProvider({"G3", std::nullopt})), 300); // G3 has none: the configured one
    EXPECT_EQ(container->read(delayProvider({"G3", "https://caller"})), 150);
    EXPECT_EQ(container->read(delayProvider({"Q", std::nullopt})), std::nullopt);

    // The key is made of the URL and the proxy that the chain ends in, so asking for G1 finds a
    // test queued for P under G2's URL.
    container->notifier(pendingDelayTestsProvider).apply({.acquired = {delayTestKey("https://g2", "P")}});
    EXPECT_EQ(container->read(delayTestPhaseProvider({"G1", std::nullopt})), DelayTestPhase::queued);

    // One row's delay provider hears only its own entry.
    int heard = 0;
    Subscription s = container->listen(delayProvider({"G1", std::nullopt}), [&](auto*, auto&) { ++heard; });
    // Only Q is passed, yet P's entry must survive: if the call replaced the whole table, G1's
    // delay would go from 80 to nothing and the listener would be called.
    container->notifier(delayDataSourceProvider).setDelays({{"Q", "https://g2", 10}});
    EXPECT_EQ(heard, 0);
    // Changes the very entry G1 resolves to, from 80 to 90, which is heard once.
    container->notifier(delayDataSourceProvider).setDelays({{"P", "https://g2", 90}});
    EXPECT_EQ(heard, 1);
}

TEST(ProxiesDerivedState, TheGroupsPageRecord) {
    DerivedCase c;
    auto container = c.make();
    EXPECT_EQ(container->read(needUpdateGroupsProvider), (NeedUpdateGroups{false, 0, ProxiesSortType::none}));
    // Switching the page raises the flag and one sort request moves the number from 0 to 1, while
    // the sort type keeps its default. The read that follows must pick up both changes although
    // nothing listens.
    container->notifier(currentPageLabelProvider).toPage(PageLabel::simpleLines);
    container->notifier(sortNumProvider).add();
    EXPECT_EQ(container->read(needUpdateGroupsProvider), (NeedUpdateGroups{true, 1, ProxiesSortType::none}));
}

HotKeyAction binding(HotAction action, std::optional<std::int64_t> key,
                     std::vector<KeyboardModifier> modifiers) {
    HotKeyAction b;
    b.action = action;
    b.key = key;
    for (KeyboardModifier m : modifiers)
        b.modifiers.insert(m);
    return b;
}

TEST(SystemDerivedState, TrayStateCases) {
    // Of the five bindings only this one may reach the tray: the second has no modifier, the third
    // has caps lock alone, the fourth is listed among the failures and the last has no key.
    const HotKeyAction start = binding(HotAction::start, 25, {KeyboardModifier::control});
    const HotKeyAction noModifier = binding(HotAction::view, 26, {});
    const HotKeyAction capsOnly = binding(HotAction::mode, 27, {KeyboardModifier::capsLock});
    const HotKeyAction failed = binding(HotAction::proxy, 28, {KeyboardModifier::alt});
    const HotKeyAction noKey = binding(HotAction::tun, std::nullopt, {KeyboardModifier::shift});
    const struct {
        const char* name;
        std::optional<std::int64_t> runTime;
        std::optional<std::string> ssid;
        bool isStart;
        bool suspended;
    } table[] = {{"stopped on an excluded network", std::nullopt, "Cafe", false, false},
                 {"running on an excluded network", 1000, "Cafe", true, true},
                 {"running elsewhere", 1000, "Home", true, false}};
    for (const auto& row : table) {
        DerivedCase c;
        c.config.excludeSSIDs = {"Cafe"};
        c.config.patchClashConfig.mode = Mode::global;
        c.config.patchClashConfig.tun.enable = true;
        c.config.appSettingProps.autoLaunch = true;
        c.config.hotKeyActions = {start, noModifier, capsOnly, failed, noKey};
        c.extra = {runTimeProvider.overrideWithValue(row.runTime),
                   currentSSIDProvider.overrideWithValue(row.ssid),
                   hotKeyFailuresProvider.overrideWithValue(
                       std::map<HotAction, std::string>{{HotAction::proxy, "taken"}})};
        auto container = c.make();
        const TrayState tray = container->read(trayStateProvider);
        // Unlike the proxy state, the tray still counts as started on an excluded network and
        // reports the suspension separately. A stopped app is not suspended, even on "Cafe".
        EXPECT_EQ(tray.isStart, row.isStart) << row.name;
        EXPECT_EQ(tray.suspended, row.suspended) << row.name;
        EXPECT_EQ(tray.mode, Mode::global);
        // No case sets a port, so this is the default from the configuration.
        EXPECT_EQ(tray.port, 7890);
        EXPECT_TRUE(tray.tunEnable);
        EXPECT_TRUE(tray.autoLaunch);
        EXPECT_FALSE(tray.safeMode);
        EXPECT_EQ(tray.hotKeys, (std::map<HotAction, HotKeyAction>{{HotAction::start, start}})) << row.name;
    }
}

TEST(SystemDerivedState, SystemDnsPatchingCases) {
    // The first row meets every condition; each later row changes exactly one input from it, so a
    // failing row names the condition that was lost. Any run time that is set counts as running,
    // here 1.
    const struct {
        const char* name;
        bool autoSetSystemDns;
        bool tun;
        TunAuthorizationState authorized;
        std::optional<std::int64_t> runTime;
        bool safeMode;
        bool patch;
    } table[] = {
        {"running with authorised TUN", true, true, TunAuthorizationState::authorized, 1, false, true},
        {"TUN not yet authorised", true, true, TunAuthorizationState::none, 1, false, false},
        {"TUN refused", true, true, TunAuthorizationState::unauthorized, 1, false, false},
        {"switched off", false, true, TunAuthorizationState::authorized, 1, false, false},
        {"no TUN", true, false, TunAuthorizationState::authorized, 1, false, false},
        {"stopped", true, true, TunAuthorizationState::authorized, std::nullopt, false, false},
        {"safe mode", true, true, TunAuthorizationState::authorized, 1, true, false},
    };
    for (const auto& row : table) {
        DerivedCase c;
        c.config.networkProps.autoSetSystemDns = row.autoSetSystemDns;
        c.config.patchClashConfig.tun.enable = row.tun;
        c.extra = {authorizedTunEnableProvider.overrideWithValue(row.authorized),
                   runTimeProvider.overrideWithValue(row.runTime),
                   safeModeProvider.overrideWithValue(row.safeMode)};
        // The temporary container lives until the comparison has been made, so it needs no name.
        EXPECT_EQ(c.make()->read(shouldPatchSystemDnsProvider), row.patch) << row.name;
    }
}

TEST(SystemDerivedState, CoreOptionsAndHotUpdateParameters) {
    DerivedCase c;
    c.config.patchClashConfig.testUrl = "https://t";
    c.config.patchClashConfig.mitm.capture = true;
    c.config.appSettingProps.checkCertificate = false;
    c.config.appSettingProps.delayTestTimeout = 5000;
    // Credentials are passed on only when authentication is enabled and the user name is not
    // empty; they are joined as "u:p". The second row has a password but no user and yields none.
    const struct {
        AuthenticationProps authentication;
        std::vector<std::string> credentials;
    } table[] = {{{true, "u", "p"}, {"u:p"}}, {{true, "", "p"}, {}}, {{false, "u", "p"}, {}}};
    for (const auto& row : table) {
        c.config.networkProps.authentication = row.authentication;
        auto container = c.make();
        const CoreOptions options = container->read(coreOptionsProvider);
        EXPECT_EQ(options, (CoreOptions{"https://t", true, 5000, false}));
        // The expected value comes from the same conversion function, so this checks which
        // settings and credentials are fed into it, not the conversion itself.
        EXPECT_EQ(container->read(updateParamsProvider),
                  toUpdateParams(c.config.patchClashConfig, row.credentials, options));
    }

    // Only a hot-update field changes the parameters; only a setup field the setup patch.
    auto container = c.make();
    int params = 0;
    int setup = 0;
    Subscription s1 = container->listen(updateParamsProvider, [&](auto*, auto&) { ++params; });
    Subscription s2 = container->listen(setupPatchProvider, [&](auto*, auto&) { ++setup; });
    // The mode can be changed in a running core, so the parameters change once and the setup patch
    // must stay silent.
    container->notifier(patchClashConfigProvider).update([](PatchClashConfig p) {
        p.mode = Mode::global;
        return p;
    });
    EXPECT_EQ(params, 1);
    EXPECT_EQ(setup, 0);
    // The reverse case: this setting belongs to the setup only, so the second counter moves and
    // the first keeps its 1.
    container->notifier(networkSettingProvider).update([](NetworkProps p) {
        p.appendSystemDns = true;
        return p;
    });
    EXPECT_EQ(params, 1);
    EXPECT_EQ(setup, 1);
    // The container's mode is global by now while c.config still has the old one. The two can only
    // be equal because setupOnly() leaves the mode out.
    EXPECT_EQ(container->read(setupPatchProvider).patch, c.config.patchClashConfig.setupOnly());
}

TEST(SystemDerivedState, VpnOptionsCases) {
    // Safe mode switches off both flags. Credentials switch off only the system proxy and leave
    // the VPN enabled, and an empty user name does not count as a credential, so that row matches
    // the plain one.
    const struct {
        const char* name;
        bool safeMode;
        AuthenticationProps authentication;
        bool enable;
        bool systemProxy;
    } table[] = {
        {"plain", false, {}, true, true},
        {"safe mode", true, {}, false, false},
        {"proxy credentials", false, {true, "u", "p"}, true, false},
        {"an empty user name is no credential", false, {true, "", "p"}, true, true},
    };
    for (const auto& row : table) {
        DerivedCase c;
        c.config.networkProps.authentication = row.authentication;
        c.config.networkProps.bypassPrivateRoute = false;
        c.config.patchClashConfig.tun.stack = TunStack::gvisor;
        c.config.patchClashConfig.tun.mtu = 1500;
        c.extra = {safeModeProvider.overrideWithValue(row.safeMode)};
        auto container = c.make();
        // Kept in a local because options below is a reference into it and has to stay valid for
        // all the checks.
        const AsyncValue<VpnOptions> value = container->read(vpnOptionsProvider);
        ASSERT_TRUE(value.valueOrNull()) << row.name; // no routes: no background work, ready at once
        const VpnOptions& options = *value.valueOrNull();
        EXPECT_EQ(options.enable, row.enable) << row.name;
        EXPECT_EQ(options.systemProxy, row.systemProxy) << row.name;
        EXPECT_EQ(options.port, 7890);
        // The stack is an enum in the settings but travels as its name in the options.
        EXPECT_EQ(options.stack, "gvisor");
        EXPECT_EQ(options.mtu, 1500);
        EXPECT_EQ(options.bypassDomain, c.config.networkProps.bypassDomain);
        EXPECT_TRUE(options.routeAddress.empty());
    }
}

TEST(SystemDerivedState, TheRouteListIsComputedAwayFromTheUiThread) {
    DerivedCase c;
    c.config.networkProps.bypassPrivateRoute = false;
    c.config.patchClashConfig.tun.routeAddress = {"10.0.0.0/8"};
    c.config.patchClashConfig.tun.routeExcludeAddress = {"10.0.0.0/9"};
    auto container = c.make();
    // Every worker waits until the loading state was seen: a pool whose threads are already running
    // (earlier tests of the process started them) could finish the list before it is first read.
    // A waiter still queued behind a busy thread runs later: the gate outlives the test.
    QThreadPool* pool = QThreadPool::globalInstance();
    auto gate = std::make_shared<QSemaphore>();
    // As many waiters as the pool has threads: with each thread blocked or busy, the route
    // computation queued after them cannot finish before the loading state is read.
    const int workers = pool->maxThreadCount();
    for (int i = 0; i < workers; ++i)
        pool->start([gate] { gate->acquire(); });
    auto& options = container->notifier(vpnOptionsProvider);
    EXPECT_TRUE(container->read(vpnRouteAddressProvider).isLoading());
    EXPECT_TRUE(container->read(vpnOptionsProvider).isLoading());
    // One permit for each waiter; with fewer, some would block their pool thread for good.
    gate->release(workers);
    const VpnOptions ready = test::waitTask(options.future());
    // Computed with the same function, so this checks that the two lists arrive in the right roles
    // and not the subtraction itself.
    EXPECT_EQ(ready.routeAddress, subtractCidrs({"10.0.0.0/8"}, {"10.0.0.0/9"}));
    EXPECT_EQ(*container->read(vpnRouteAddressProvider).valueOrNull(), ready.routeAddress);
}

TEST(SystemDerivedState, BuildsFollowOnlyTheWatchedProjections) {
    test::FakeClock clock;
    DerivedCase c;
    c.config.networkProps.bypassPrivateRoute = false; // no routes: the options are ready at once
    // Zero is still a set run time, so the app counts as running from the beginning and the first
    // tick does not flip the started state.
    c.extra = {runTimeProvider.overrideWithValue(std::optional<std::int64_t>(0))};
    auto container = c.make();
    std::vector<Subscription> watching;
    // The listeners keep the providers in use, so a rebuild would happen, and be counted, if a
    // watched value changed.
    watching.push_back(container->listen(isStartProvider, [](auto*, auto&) {}));
    watching.push_back(container->listen(proxyStateProvider, [](auto*, auto&) {}));
    watching.push_back(container->listen(trayStateProvider, [](auto*, auto&) {}));
    watching.push_back(container->listen(vpnOptionsProvider, [](auto*, auto&) {}));
    const auto builds = [&](const ProviderBase& p) { return container->buildCount(p); };
    const std::uint64_t isStart = builds(isStartProvider);
    const std::uint64_t proxyState = builds(proxyStateProvider);
    const std::uint64_t tray = builds(trayStateProvider);
    // The run time goes from 1000 to 60000, but whether one is set does not change. Providers that
    // watched the raw time would be rebuilt on each tick.
    for (int tick = 1; tick <= 60; ++tick)
        container->notifier(runTimeProvider).setState(tick * 1000);
    EXPECT_EQ(builds(isStartProvider), isStart);
    EXPECT_EQ(builds(proxyStateProvider), proxyState);
    EXPECT_EQ(builds(trayStateProvider), tray);

    const std::uint64_t routes = builds(vpnRouteAddressProvider);
    const std::uint64_t options = builds(vpnOptionsProvider);
    // The MTU goes into the options but not into the routes, so only the options may be rebuilt;
    // repeating the route computation here would be wasted work.
    container->notifier(patchClashConfigProvider).update([](PatchClashConfig p) {
        p.tun.mtu = 1400;
        return p;
    });
    // This read comes before the counts are compared, so the options have been rebuilt by then and
    // the expected increase is exactly one.
    EXPECT_EQ(container->read(vpnOptionsProvider).valueOrNull()->mtu, 1400);
    EXPECT_EQ(builds(vpnRouteAddressProvider), routes);
    EXPECT_EQ(builds(vpnOptionsProvider), options + 1);
}

TEST(SystemDerivedState, TheAccessListIsReadOnceAndTheTrayTitleShowsTheNewestSample) {
    DerivedCase c;
    c.config.vpnProps.accessControlProps.acceptList = {"org.example"};
    auto container = c.make();
    // Listening first builds the state from the original list; the change that follows must not
    // reach it, so the read below still finds "org.example".
    Subscription s = container->listen(accessControlStateProvider, [](auto*, auto&) {});
    container->notifier(vpnSettingProvider).update([](VpnProps p) {
        p.accessControlProps.acceptList = {"changed"};
        return p;
    });
    EXPECT_EQ(container->read(accessControlStateProvider).acceptList,
              (std::vector<std::string>{"org.example"}));

    // Before the first sample there is no traffic at all, which is not the same as a sample of
    // zero.
    EXPECT_EQ(container->read(trayTitleStateProvider).traffic, std::nullopt);
    // Two samples are added so that the last check can tell the newest, {3, 4}, from the first one
    // and from a sum, which would be {4, 6}.
    container->notifier(trafficsProvider).addTraffic({1, 2});
    container->notifier(trafficsProvider).addTraffic({3, 4});
    EXPECT_EQ(container->read(trayTitleStateProvider), (TrayTitleState{Traffic{3, 4}, true}));
}

} // namespace
} // namespace orbelle
