// The runtime state: names, start values and lifetimes, the bounded lists of the core's reports,
// the delay map, the delay-test phases, the update marks and the loading indicator.
#include "app/models/derived_state_app.h"
#include "app/models/group_building.h"
#include "app/providers/app.h"
#include "app/providers/config.h"
#include "tests/support/fake_clock.h"

#include <gtest/gtest.h>

using namespace std::chrono_literals;

namespace orbelle {
namespace {

// Providers made from an argument carry the name of the family, not of the argument. The two that
// dispose themselves, queryProvider and isUpdatingProvider, are such families, but loadingProvider
// is one as well and is kept alive, so the lifetime has to be stated per row.
TEST(RuntimeState, ProvidersCarryTheirNamesAndLifetimes) {
    const struct {
        const ProviderBase& provider;
        const char* name;
        Lifetime lifetime;
    } table[] = {
        {initProvider, "initProvider", Lifetime::keepAlive},
        {coreStatusProvider, "coreStatusProvider", Lifetime::keepAlive},
        {runTimeProvider, "runTimeProvider", Lifetime::keepAlive},
        {localIpProvider, "localIpProvider", Lifetime::keepAlive},
        {versionProvider, "versionProvider", Lifetime::keepAlive},
        {authorizedTunEnableProvider, "authorizedTunEnableProvider", Lifetime::keepAlive},
        {runningVpnOptionsProvider, "runningVpnOptionsProvider", Lifetime::keepAlive},
        {safeModeProvider, "safeModeProvider", Lifetime::keepAlive},
        {platformOnlyProvider, "platformOnlyProvider", Lifetime::keepAlive},
        {appVisibleProvider, "appVisibleProvider", Lifetime::keepAlive},
        {currentPageLabelProvider, "currentPageLabelProvider", Lifetime::keepAlive},
        {currentLaunchStepProvider, "currentLaunchStepProvider", Lifetime::keepAlive},
        {updateDownloadStateProvider, "updateDownloadStateProvider", Lifetime::keepAlive},
        {currentSSIDProvider, "currentSSIDProvider", Lifetime::keepAlive},
        {hotKeyFailuresProvider, "hotKeyFailuresProvider", Lifetime::keepAlive},
        {hotKeyRecordingProvider, "hotKeyRecordingProvider", Lifetime::keepAlive},
        {loadedLocaleProvider, "loadedLocaleProvider", Lifetime::keepAlive},
        {queryProvider(QueryTag::access), "queryProvider", Lifetime::autoDispose},
        {loadingProvider(LoadingTag::proxies), "loadingProvider", Lifetime::keepAlive},
        {logsProvider, "logsProvider", Lifetime::keepAlive},
        {requestsProvider, "requestsProvider", Lifetime::keepAlive},
        {dnsQueriesProvider, "dnsQueriesProvider", Lifetime::keepAlive},
        {requestCountProvider, "requestCountProvider", Lifetime::keepAlive},
        {dnsQueryCountProvider, "dnsQueryCountProvider", Lifetime::keepAlive},
        {trafficsProvider, "trafficsProvider", Lifetime::keepAlive},
        {totalTrafficProvider, "totalTrafficProvider", Lifetime::keepAlive},
        {providersProvider, "providersProvider", Lifetime::keepAlive},
        {groupsProvider, "groupsProvider", Lifetime::keepAlive},
        {delayDataSourceProvider, "delayDataSourceProvider", Lifetime::keepAlive},
        {pendingDelayTestsProvider, "pendingDelayTestsProvider", Lifetime::keepAlive},
        {delayTestingGroupsProvider, "delayTestingGroupsProvider", Lifetime::keepAlive},
        {sortNumProvider, "sortNumProvider", Lifetime::keepAlive},
        {updatingKeysProvider, "updatingKeysProvider", Lifetime::keepAlive},
        {isUpdatingProvider("icon_set_1"), "isUpdatingProvider", Lifetime::autoDispose},
        {viewSizeProvider, "viewSizeProvider", Lifetime::keepAlive},
        {sideWidthProvider, "sideWidthProvider", Lifetime::keepAlive},
        {systemBrightnessProvider, "systemBrightnessProvider", Lifetime::keepAlive},
        {windowBlurProvider, "windowBlurProvider", Lifetime::keepAlive},
        {dynamicColorProvider, "dynamicColorProvider", Lifetime::keepAlive},
    };
    for (const auto& row : table) {
        EXPECT_EQ(row.provider.name(), row.name);
        EXPECT_EQ(row.provider.lifetime(), row.lifetime) << row.name;
    }
}

// Reads the state with no overrides at all, so these are the providers' own defaults. The core
// starts as disconnected here, while a container built from start-up records shows it as
// connecting.
TEST(RuntimeState, OwnStartValuesWithoutTheStartUp) {
    ProviderContainer container;
    EXPECT_FALSE(container.read(initProvider));
    EXPECT_EQ(container.read(coreStatusProvider), CoreStatus::disconnected);
    EXPECT_EQ(container.read(versionProvider), 0);
    EXPECT_TRUE(container.read(appVisibleProvider));
    EXPECT_EQ(container.read(currentPageLabelProvider), PageLabel::simpleConnection);
    EXPECT_FALSE(container.read(safeModeProvider));
    EXPECT_TRUE(container.read(platformOnlyProvider));
    EXPECT_EQ(container.read(systemBrightnessProvider), vessa::Brightness::dark);
    EXPECT_EQ(container.read(dynamicColorProvider).seed, QColor::fromRgba(0xFFF47735));
    // These bounds are the ones the overflow tests below rely on: each of them adds one entry more
    // than its list can hold.
    EXPECT_EQ(container.read(logsProvider).maxLength(), 5000u);
    EXPECT_EQ(container.read(requestsProvider).maxLength(), 2000u);
    EXPECT_EQ(container.read(dnsQueriesProvider).maxLength(), 3000u);
    EXPECT_EQ(container.read(trafficsProvider).maxLength(), 30u);
    EXPECT_EQ(container.read(queryProvider(QueryTag::access)), "");
    EXPECT_FALSE(container.read(loadingProvider(LoadingTag::checkUpdate)));
}

// Fills the start-up records with values that can be told apart, turns them into overrides and
// checks that each one arrives at its provider. The app and config overrides are joined in one
// list because the container takes them all at construction.
TEST(RuntimeState, AContainerFromTheStartUpRecordsShowsTheirValues) {
    test::FakeClock clock;
    AppState app;
    app.pageLabel = PageLabel::proxies;
    app.sortNum = 4;
    app.viewSize = QSizeF(900, 700);
    app.sideWidth = 72;
    app.delayMap = {{"https://t", {{"A", 120}}}};
    app.groups = GroupList{Group{GroupType::Selector, {}, "A", false, std::nullopt, "", "G"}};
    app.brightness = vessa::Brightness::light;
    app.runTime = 1500;
    app.localIp = "192.168.1.2";
    app.version = 14;
    app.logs = app.logs.append(Log::app("first"));
    app.totalTraffic = Traffic{10, 20};
    app.authorizedTunEnable = TunAuthorizationState::authorized;
    Config config;
    config.themeProps.pureBlack = true;
    config.currentProfileId = 3;
    config.excludeSSIDs = {"Cafe"};
    config.patchClashConfig.mixedPort = 7000;

    std::vector<Override> overrides = buildAppStateOverrides(app);
    // The count and both ends of the list are fixed here, so adding a field to the start-up state
    // means updating this number as well as the reads below.
    ASSERT_EQ(overrides.size(), 18u);
    EXPECT_EQ(overrides.front().provider, &initProvider);
    EXPECT_EQ(overrides.back().provider, &coreStatusProvider);
    for (Override& o : buildConfigOverrides(config))
        overrides.push_back(std::move(o));
    ProviderContainer container(std::move(overrides));

    EXPECT_EQ(container.read(currentPageLabelProvider), PageLabel::proxies);
    EXPECT_EQ(container.read(sortNumProvider), 4);
    EXPECT_EQ(container.read(viewSizeProvider), QSizeF(900, 700));
    EXPECT_EQ(container.read(sideWidthProvider), 72);
    // The provider holds a view of the map, so it is dereferenced to compare the contents and not
    // the identity.
    EXPECT_EQ(*container.read(delayDataSourceProvider), app.delayMap);
    EXPECT_EQ(container.read(groupsProvider), app.groups);
    EXPECT_EQ(container.read(systemBrightnessProvider), vessa::Brightness::light);
    EXPECT_EQ(container.read(runTimeProvider), 1500);
    EXPECT_EQ(container.read(localIpProvider), "192.168.1.2");
    EXPECT_EQ(container.read(versionProvider), 14);
    EXPECT_EQ(container.read(logsProvider).size(), 1u);
    EXPECT_EQ(container.read(totalTrafficProvider), (Traffic{10, 20}));
    EXPECT_EQ(container.read(authorizedTunEnableProvider), TunAuthorizationState::authorized);
    // Nothing above sets a core status, so this value comes from the start-up path itself.
    EXPECT_EQ(container.read(coreStatusProvider), CoreStatus::connecting);
    EXPECT_EQ(container.read(configProvider), config);
    EXPECT_EQ(container.read(excludeSSIDsProvider), config.excludeSSIDs);

    // An unobserved section is dropped and built again from its override, not from its own default.
    container.notifier(themeSettingProvider).update([](ThemeProps p) {
        p.sidebarBlur = true;
        return p;
    });
    // Disposal is put off and not done inside the update, so the clock has to run the work that is
    // due even though no time passes.
    clock.advance(0ms);
    EXPECT_FALSE(container.exists(themeSettingProvider));
    // The sidebarBlur change went with the dropped instance, while the values from the config,
    // such as pureBlack, are back. A change made to an unobserved section therefore does not last
    // by itself.
    EXPECT_EQ(container.read(themeSettingProvider), config.themeProps);
}

// The number in the payload tells which entries survived once a list has overflowed.
Log logLine(int n) {
    return Log{LogLevel::info, "line " + std::to_string(n), ""};
}

// The traffic counters stay at their start value and the rule is filled in, so a test can see both
// what an update wrote and what it left alone.
TrackerInfo connection(const std::string& id) {
    TrackerInfo info;
    info.id = id;
    info.rule = "MATCH";
    info.chains = {"DIRECT"};
    return info;
}

TEST(RuntimeState, BoundedListsDropTheOldestEntries) {
    ProviderContainer container;
    auto& logs = container.notifier(logsProvider);
    for (int i = 0; i < 5001; ++i)
        logs.add(logLine(i));
    const FixedList<Log> list = container.read(logsProvider);
    ASSERT_EQ(list.size(), 5000u);
    EXPECT_EQ(list[0].payload, "line 1");
    EXPECT_EQ(list[4999].payload, "line 5000");

    auto& requests = container.notifier(requestsProvider);
    for (int i = 0; i < 2001; ++i)
        requests.addRequest(connection("c" + std::to_string(i)));
    EXPECT_EQ(container.read(requestsProvider)[0].id, "c1");

    auto& traffics = container.notifier(trafficsProvider);
    for (int i = 0; i < 31; ++i)
        traffics.addTraffic(Traffic{double(i), 0});
    // The samples carry 0 to 30 as their upload, so with 30 places the one with 0 is gone and 1
    // comes first.
    EXPECT_EQ(container.read(trafficsProvider)[0].up, 1);
    // This copy is taken before the clear to show that clearing publishes a new list and does not
    // empty storage that earlier readers may still hold.
    const FixedList<Traffic> before = container.read(trafficsProvider);
    traffics.clear();
    EXPECT_TRUE(container.read(trafficsProvider).empty());
    // Clearing must keep the bound, or the list would grow differently afterwards.
    EXPECT_EQ(container.read(trafficsProvider).maxLength(), 30u);
    EXPECT_EQ(before.size(), 30u); // the old list keeps its entries
}

TEST(RuntimeState, UpdateTrafficRewritesTheListedConnectionsInOneChange) {
    ProviderContainer container;
    auto& requests = container.notifier(requestsProvider);
    for (const char* id : {"a", "b", "c", "d"})
        requests.addRequest(connection(id));
    int heard = 0;
    // The listener is attached after the four requests were added, so the count covers only the
    // traffic updates.
    Subscription s = container.listen(requestsProvider, [&](auto*, auto&) { ++heard; });

    // The entries come in the reverse of the list's order, which shows that they are matched by id
    // and not by position. Each pair is download first, then upload.
    requests.updateTraffic({{"d", {100, 7}}, {"c", {50, 3}}});
    EXPECT_EQ(heard, 1);
    const FixedList<TrackerInfo> list = container.read(requestsProvider);
    EXPECT_EQ(list[3].download, 100);
    EXPECT_EQ(list[3].upload, 7);
    EXPECT_EQ(list[2].download, 50);
    EXPECT_EQ(list[2].upload, 3);
    EXPECT_EQ(list[2].rule, "MATCH"); // every other field as it was
    EXPECT_EQ(list[1].download, 0);

    requests.updateTraffic({{"unknown", {1, 1}}});
    requests.updateTraffic({});
    // An update that matches no listed connection publishes nothing, so listeners are not woken
    // for connections that are not in the list.
    EXPECT_EQ(heard, 1);
    EXPECT_EQ(container.read(requestsProvider).size(), 4u); // nothing appended
}

TEST(RuntimeState, CallsAfterDisposalAreIgnored) {
    // The shared pointers keep the notifiers alive after their container is gone, as a late
    // callback from the core might do.
    std::shared_ptr<Logs> logs;
    std::shared_ptr<Requests> requests;
    {
        ProviderContainer container;
        logs = container.notifierPtr(logsProvider);
        requests = container.notifierPtr(requestsProvider);
    }
    EXPECT_FALSE(logs->mounted());
    // The state went with the container, so these calls must return without touching it. There is
    // nothing left to read afterwards: the test passes if none of them throws or crashes.
    logs->add(logLine(1));
    requests->addRequest(connection("late"));
    requests->updateTraffic({{"late", {1, 1}}});
}

TEST(RuntimeState, DelaysMergeIntoTheWorkingCopyAndFollowAnOutsideMap) {
    ProviderContainer container;
    auto& delays = container.notifier(delayDataSourceProvider);
    int heard = 0;
    Subscription s = container.listen(delayDataSourceProvider, [&](auto*, auto&) { ++heard; });

    // Each entry is a proxy name, a test address and a delay, and the map is keyed by address
    // first and name second. A delay of -1 is stored like any other value; only an absent value
    // removes an entry. The whole batch is published once.
    delays.setDelays({{"A", "u1", 100}, {"B", "u1", 200}, {"A", "u2", -1}});
    EXPECT_EQ(heard, 1);
    EXPECT_EQ(*container.read(delayDataSourceProvider),
              (DelayMap{{"u1", {{"A", 100}, {"B", 200}}}, {"u2", {{"A", -1}}}}));

    delays.setDelays({{"A", "u1", 100}});          // equal: nobody hears
    delays.setDelays({{"C", "u1", std::nullopt}}); // no value and no entry: nothing to drop
    EXPECT_EQ(heard, 1);
    // Now there is an entry for B, so the absent value removes it and this counts as a change,
    // unlike the same kind of entry for C above.
    delays.setDelays({{"B", "u1", std::nullopt}});
    EXPECT_EQ(heard, 2);
    EXPECT_FALSE(container.read(delayDataSourceProvider)->at("u1").count("B"));

    // The full setup assigns an empty map; the next merge starts from it.
    delays.setState(PublishedView<DelayMap>());
    delays.setDelays({{"Z", "u3", 5}});
    // Only u3 is present. Had the merge gone on from the old working copy, the entries for u1 and
    // u2 would have come back after the reset.
    EXPECT_EQ(*container.read(delayDataSourceProvider), (DelayMap{{"u3", {{"Z", 5}}}}));
}

// Each row replays a series of calls on one key and gives the final phase and the number of
// publications. Places are counted per key: acquiring twice and releasing once leaves 2 - 1 = 1,
// so the key stays queued and the release is not heard. A finish then takes it to 0 and removes
// the key, the second publication. Moves within one call are published together, so a key acquired
// and started at once is heard once, already running.
TEST(RuntimeState, DelayTestPhasesFollowTheMoves) {
    const std::string k = delayTestKey("https://t", "A");
    const struct {
        const char* name;
        std::vector<DelayTestMoves> calls;
        std::optional<DelayTestPhase> phase;
        int notifications;
    } table[] = {
        {"acquired", {{.acquired = {k}}}, DelayTestPhase::queued, 1},
        {"acquired and started at once", {{.acquired = {k}, .started = {k}}}, DelayTestPhase::running, 1},
        {"started without a place", {{.started = {k}}}, std::nullopt, 0},
        {"acquired twice, released once",
         {{.acquired = {k, k}}, {.released = {k}}},
         DelayTestPhase::queued,
         1},
        {"then finished", {{.acquired = {k, k}}, {.released = {k}}, {.finished = {k}}}, std::nullopt, 2},
        {"ran to the end", {{.acquired = {k}, .started = {k}}, {.finished = {k}}}, std::nullopt, 2},
        {"a finish of nothing", {{.finished = {k}, .released = {k}}}, std::nullopt, 0},
    };
    for (const auto& row : table) {
        // A fresh container for each row keeps places and notifications of one row out of the
        // next.
        ProviderContainer container;
        int heard = 0;
        Subscription s = container.listen(pendingDelayTestsProvider, [&](auto*, auto&) { ++heard; });
        for (const auto& call : row.calls)
            container.notifier(pendingDelayTestsProvider).apply(call);
        // The view is kept in a local because the iterator below points into its map.
        const auto phases = container.read(pendingDelayTestsProvider);
        auto it = phases->find(k);
        EXPECT_EQ(it == phases->end() ? std::nullopt : std::optional(it->second), row.phase) << row.name;
        EXPECT_EQ(heard, row.notifications) << row.name;
    }
}

// Publication is per call and not per key: three keys arrive in one notification and leave in one.
// Clearing when nothing is pending keeps the existing view, so listeners have no reason to run.
TEST(RuntimeState, ClearingNoTestsKeepsTheViewAndManyKeysPublishOnce) {
    ProviderContainer container;
    auto& pending = container.notifier(pendingDelayTestsProvider);
    const auto empty = container.read(pendingDelayTestsProvider);
    pending.clear();
    EXPECT_EQ(container.read(pendingDelayTestsProvider), empty); // the very same view

    int heard = 0;
    Subscription s = container.listen(pendingDelayTestsProvider, [&](auto*, auto&) { ++heard; });
    pending.apply({.acquired = {"a", "b", "c"}, .started = {"a"}});
    EXPECT_EQ(heard, 1);
    EXPECT_EQ(container.read(pendingDelayTestsProvider)->size(), 3u);
    pending.clear();
    EXPECT_EQ(heard, 2);
    EXPECT_TRUE(container.read(pendingDelayTestsProvider)->empty());
}

TEST(RuntimeState, UpdateMarksEndWithTheirLastTokenOrWithTheCore) {
    // The marks depend on the core status, so the container starts as connected; otherwise there
    // would be no change away from a running core to react to below.
    ProviderContainer container({coreStatusProvider.overrideWithValue(CoreStatus::connected)});
    auto& keys = container.notifier(updatingKeysProvider);
    const std::int64_t first = keys.start("icon_set_1");
    const std::int64_t second = keys.start("icon_set_1");
    // Each start gets its own token even for the same key. That lets two overlapping updates of
    // one item end independently, with the mark staying until the last of them stops.
    EXPECT_NE(first, second);
    keys.stop("icon_set_1", first);
    EXPECT_TRUE(container.read(isUpdatingProvider("icon_set_1")));
    keys.stop("icon_set_1", 999); // never issued
    keys.stop("unknown", first);
    // A token that was never issued and a key that was never started both leave the mark alone, so
    // a late or mistaken stop cannot end an update that is still running.
    EXPECT_TRUE(container.read(isUpdatingProvider("icon_set_1")));
    keys.stop("icon_set_1", second);
    EXPECT_FALSE(container.read(isUpdatingProvider("icon_set_1")));

    keys.start("rule_provider_1", UpdatingScope::core);
    keys.start("geo_resource_GeoIP", UpdatingScope::local);
    keys.start("rule_provider_2", UpdatingScope::core);
    EXPECT_EQ(keys.scopeOf("rule_provider_1"), UpdatingScope::core);
    // Leaving the connected state ends the updates the core was carrying out, since their stop may
    // never come. The geo resource was started with local scope and keeps its mark.
    container.notifier(coreStatusProvider).setState(CoreStatus::connecting);
    EXPECT_EQ(*container.read(updatingKeysProvider), (NameSet{"geo_resource_GeoIP"}));
    EXPECT_EQ(keys.scopeOf("rule_provider_1"), std::nullopt);

    // Stops by key alone, without a token, for callers that want the mark gone however many
    // updates hold it.
    keys.stopKeys({"geo_resource_GeoIP"});
    EXPECT_TRUE(container.read(updatingKeysProvider)->empty());
}

TEST(RuntimeState, TheLoadingIndicatorStaysOnForASecond) {
    test::FakeClock clock;
    ProviderContainer container;
    auto& loading = container.notifier(loadingProvider(LoadingTag::proxies));
    loading.start();
    // The indicator stays on for at least 1000 ms from its start. Stopping after 200 ms leaves 800
    // ms to wait: it is still on 799 ms later and goes off with the next millisecond.
    clock.advance(200ms);
    loading.stop();
    EXPECT_TRUE(container.read(loadingProvider(LoadingTag::proxies)));
    clock.advance(799ms);
    EXPECT_TRUE(container.read(loadingProvider(LoadingTag::proxies)));
    clock.advance(1ms);
    EXPECT_FALSE(container.read(loadingProvider(LoadingTag::proxies)));

    // A start within the remaining time keeps it on past the timer's moment.
    loading.start();
    // Counted from this start, the stop at 300 ms sets the timer for 1000 ms and the second start
    // comes at 400 ms. At 1100 ms the timer's moment has passed and the indicator is still on, so
    // the new start has overruled the pending stop. A timer left in force would switch it off in
    // the middle of the second load.
    clock.advance(300ms);
    loading.stop();
    clock.advance(100ms);
    loading.start();
    clock.advance(700ms);
    EXPECT_TRUE(container.read(loadingProvider(LoadingTag::proxies)));
    clock.advance(1s);
    loading.stop(); // on for longer than a second: off at once
    // The clock is not advanced after this stop, so the change has to happen inside the call and
    // not through a timer of zero length.
    EXPECT_FALSE(container.read(loadingProvider(LoadingTag::proxies)));
    EXPECT_FALSE(container.read(loadingProvider(LoadingTag::checkUpdate))); // the other tag
}

TEST(RuntimeState, SmallOperations) {
    ProviderContainer container;
    auto& groups = container.notifier(delayTestingGroupsProvider);
    // The result tells the caller whether it got the group: a second start is refused while the
    // first runs, which keeps one group from being tested twice at a time. Stopping a group that
    // is not running, like H, has no effect.
    EXPECT_TRUE(groups.start("G"));
    EXPECT_FALSE(groups.start("G"));
    groups.stop("H");
    groups.stop("G");
    EXPECT_TRUE(container.read(delayTestingGroupsProvider)->empty());

    auto& sortNum = container.notifier(sortNumProvider);
    // The call returns the value from before the increment, so the result is 0 while the state is
    // already 1.
    EXPECT_EQ(sortNum.add(), 0);
    EXPECT_EQ(container.read(sortNumProvider), 1);

    container.notifier(currentPageLabelProvider).toPage(PageLabel::simpleMe);
    EXPECT_EQ(container.read(currentPageLabelProvider), PageLabel::simpleMe);
    container.notifier(requestCountProvider).update([](std::int64_t n) { return n + 1; });
    EXPECT_EQ(container.read(requestCountProvider), 1);

    auto& providers = container.notifier(providersProvider);
    const auto external = [](std::string name, std::string type, std::optional<std::string> path = {},
                             std::int64_t count = 0) {
        ExternalProvider provider;
        provider.name = std::move(name);
        provider.type = std::move(type);
        provider.path = std::move(path);
        provider.count = count;
        return provider;
    };
    providers.setState({external("p1", "Proxy"), external("p2", "Rule")});
    // Providers are matched by name and replaced in place, so p2 keeps index 1 and takes the new
    // path and count. An empty optional is accepted and changes nothing.
    providers.setProvider(external("p2", "Rule", "/x", 5));
    providers.setProvider(external("p3", "Rule")); // unknown: not added
    providers.setProvider(std::nullopt);
    const auto list = container.read(providersProvider);
    ASSERT_EQ(list.size(), 2u);
    EXPECT_EQ(list[1].count, 5);
}

} // namespace
} // namespace orbelle
