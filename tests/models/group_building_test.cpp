/*
 * Checks how a proxy snapshot from the core becomes a list of groups, and how that list is then
 * used to find the node a group leads to. The tests share one snapshot together with stored
 * selections and delays: buildGroups turns it into groups, and the compute functions follow
 * selections through nested groups and look up the delay of the node they reach. Small groups made
 * by hand cover loops and the check whether a proxy is usable.
 */
#include "app/models/group_building.h"

#include <QCoro/QCoroTask>
#include <gtest/gtest.h>

namespace orbelle {
namespace {

// A proxy snapshot as the core reports it: "Proxy" selects "Auto", which tests its two nodes with its
// own URL; "Backup" lists a member the snapshot lacks; "DIRECT" and the nodes are no groups.
constexpr const char* kSnapshot = R"({
  "proxies": {
    "DIRECT": {"name": "DIRECT", "type": "Direct"},
    "REJECT": {"name": "REJECT", "type": "Reject"},
    "hk": {"name": "hk", "type": "Shadowsocks"},
    "jp": {"name": "jp", "type": "Vmess", "provider-name": "sub"},
    "Auto": {"name": "Auto", "type": "URLTest", "now": "jp", "all": ["hk", "jp"], "testUrl": "http://auto"},
    "Proxy": {"name": "Proxy", "type": "Selector", "now": "hk", "all": ["Auto", "hk", "DIRECT"]},
    "Backup": {"name": "Backup", "type": "Fallback", "now": "", "all": ["gone", "hk"]},
    "Broken": {"name": "Broken", "type": "Selector", "all": "hk"},
    "GLOBAL": {"name": "GLOBAL", "type": "Selector", "now": "Proxy", "all": ["DIRECT", "Proxy"]}
  },
  "all": ["DIRECT", "REJECT", "hk", "jp", "Auto", "Proxy", "Backup", "Broken", "Unlisted", "GLOBAL"]
})";

ComputeGroupsState snapshotState(ProxiesSortType sort = ProxiesSortType::none) {
    ComputeGroupsState state;
    state.proxiesData = fromJson<ProxiesData>(Json::parse(kSnapshot));
    state.sortType = sort;
    state.defaultTestUrl = "http://default";
    // The stored selection differs from the snapshot on purpose of the checks below: the core has
    // Proxy on hk, the user's map has it on Auto, and the map wins.
    state.selectedMap = {{"Proxy", "Auto"}};
    // Delays are kept per test URL first and per name second. The node hk has 200 under one URL
    // and 30 under the other, so a lookup with the wrong URL shows in the result.
    state.delayMap = {{"http://auto", {{"jp", 40}, {"hk", 200}}},
                      {"http://default", {{"hk", 30}, {"DIRECT", -1}}}};
    return state;
}

Group makeGroup(std::string name, std::vector<Proxy> all = {}) {
    Group g;
    g.name = std::move(name);
    g.all = std::move(all);
    return g;
}

std::vector<std::string> names(const std::vector<Proxy>& proxies) {
    std::vector<std::string> out;
    for (const auto& p : proxies)
        out.push_back(p.name);
    return out;
}

TEST(GroupBuilding, SnapshotBecomesGroupsInCoreOrder) {
    // Runs the coroutine form to its end; the other tests call buildGroups directly.
    GroupList groups = QCoro::waitFor(toGroupsTask(snapshotState()));
    std::vector<std::string> groupNames;
    for (const auto& g : groups)
        groupNames.push_back(g.name);
    // The order is that of the "all" list. Entries whose type is no group are left out, and so is
    // Unlisted, which has no record under "proxies".
    EXPECT_EQ(groupNames, (std::vector<std::string>{"Auto", "Proxy", "Backup", "Broken", "GLOBAL"}));

    const Group* proxy = getGroup(groups, "Proxy");
    ASSERT_NE(proxy, nullptr);
    EXPECT_EQ(proxy->type, GroupType::Selector);
    EXPECT_EQ(names(proxy->all), (std::vector<std::string>{"Auto", "hk", "DIRECT"}));
    EXPECT_EQ(proxy->all[0].now, "jp"); // members keep the core's fields
    EXPECT_EQ(getGroup(groups, "Auto")->all[1].providerName, "sub");
    // The member "gone" has no record in the snapshot and is dropped; the group itself stays.
    EXPECT_EQ(names(getGroup(groups, "Backup")->all), std::vector<std::string>{"hk"});
    // Its "all" is a string and not a list, which gives a group without members instead of an
    // error.
    EXPECT_TRUE(getGroup(groups, "Broken")->all.empty());
}

TEST(GroupBuilding, EmptySnapshotGivesNoGroups) {
    ComputeGroupsState state;
    state.sortType = ProxiesSortType::delay;
    // The name is listed, but there is no record for it, so nothing can be built.
    state.proxiesData.all = {"Proxy"};
    EXPECT_TRUE(buildGroups(state).empty());
}

TEST(GroupBuilding, SortsMembers) {
    GroupList byName = buildGroups(snapshotState(ProxiesSortType::name));
    EXPECT_EQ(names(getGroup(byName, "Proxy")->all), (std::vector<std::string>{"Auto", "DIRECT", "hk"}));

    // Proxy (default URL): hk 30; Auto leads to jp, measured with Auto's URL (40); DIRECT -1.
    GroupList byDelay = buildGroups(snapshotState(ProxiesSortType::delay));
    EXPECT_EQ(names(getGroup(byDelay, "Proxy")->all), (std::vector<std::string>{"hk", "Auto", "DIRECT"}));
    // Auto uses its own URL: jp 40, hk 200.
    EXPECT_EQ(names(getGroup(byDelay, "Auto")->all), (std::vector<std::string>{"jp", "hk"}));
    // GLOBAL: DIRECT -1 goes after Proxy, which leads through Auto to jp.
    EXPECT_EQ(names(getGroup(byDelay, "GLOBAL")->all), (std::vector<std::string>{"Proxy", "DIRECT"}));
}

TEST(GroupBuilding, FollowsSelectionsThroughNestedGroups) {
    auto state = snapshotState();
    GroupList groups = buildGroups(state);
    // GLOBAL has no stored selection: its current member Proxy, whose stored selection is Auto,
    // which the core has on jp.
    EXPECT_EQ(computeRealSelectedProxyState("GLOBAL", groups, state.selectedMap),
              (SelectedProxyState{"jp", true, "http://auto"}));
    // A name that is not a group is its own result, and no test URL comes with it.
    EXPECT_EQ(computeRealSelectedProxyState("hk", groups, state.selectedMap),
              (SelectedProxyState{"hk", true, {}}));
    // An empty name leads nowhere, which the false marks.
    EXPECT_EQ(computeRealSelectedProxyState("", groups, state.selectedMap),
              (SelectedProxyState{"", false, {}}));
    // No stored selection and an empty current member: stops at the group.
    EXPECT_EQ(computeRealSelectedProxyState("Backup", groups, {}), (SelectedProxyState{"Backup", true, {}}));
    // The stored selection is one of the group's members and takes the place of the empty current
    // one.
    EXPECT_EQ(computeRealSelectedProxyState("Backup", groups, {{"Backup", "hk"}}),
              (SelectedProxyState{"hk", true, {}}));

    // GLOBAL leads through Proxy and Auto to jp. The URL of Auto replaces the default passed in,
    // and under that URL jp has 40.
    EXPECT_EQ(computeProxyDelayState(state.delayMap, groups, "GLOBAL", state.selectedMap, "http://default"),
              (DelayState{40, true}));
    // No group is involved, so the default URL applies and gives 30, not the 200 measured with
    // Auto's URL.
    EXPECT_EQ(computeProxyDelayState(state.delayMap, groups, "hk", state.selectedMap, "http://default"),
              (DelayState{30, true}));
    // A name without a measurement gives 0, and so does a URL without any entries in the next
    // check.
    EXPECT_EQ(computeProxyDelayState(state.delayMap, groups, "never", state.selectedMap, "http://default"),
              (DelayState{0, true}));
    EXPECT_EQ(computeProxyDelayState(state.delayMap, groups, "hk", state.selectedMap, "http://other"),
              (DelayState{0, true}));
}

TEST(GroupBuilding, SelectionLoopStops) {
    // Groups without member lists accept any stored selection, so two can point at each other.
    GroupList groups{makeGroup("A"), makeGroup("B")};
    // The walk goes from A to B and back to A, where it ends because A was already visited.
    EXPECT_EQ(computeRealSelectedProxyState("A", groups, {{"A", "B"}, {"B", "A"}}),
              (SelectedProxyState{"A", true, {}}));
}

TEST(GroupBuilding, PlatformProxyUsable) {
    auto proxy = [](const char* name, const char* type) {
        return Proxy{name, type, std::nullopt, std::nullopt};
    };
    // Blocked has only direct and reject members, Outer and Inner contain each other, and Good
    // holds one blocked group next to a real node.
    GroupList groups{
        makeGroup("Blocked", {proxy("DIRECT", "Direct"), proxy("REJECT", "Reject")}),
        makeGroup("Outer", {proxy("Inner", "Selector")}),
        makeGroup("Inner", {proxy("Outer", "Selector")}),
        makeGroup("Good", {proxy("Blocked", "Selector"), proxy("hk", "Shadowsocks")}),
    };
    EXPECT_TRUE(platformProxyUsable(proxy("hk", "Shadowsocks"), groups));
    EXPECT_FALSE(platformProxyUsable(proxy("COMPATIBLE", "Compatible"), groups));
    // The type decides, not the name: "mine" is refused because it is a RejectDrop.
    EXPECT_FALSE(platformProxyUsable(proxy("mine", "RejectDrop"), groups));
    EXPECT_FALSE(platformProxyUsable(proxy("Blocked", "Selector"), groups));
    // The loop between Outer and Inner has to end, and since neither holds a real node the answer
    // is false.
    EXPECT_FALSE(platformProxyUsable(proxy("Outer", "Selector"), groups));
    // One usable member is enough, so hk makes up for Blocked.
    EXPECT_TRUE(platformProxyUsable(proxy("Good", "Selector"), groups));
    // The third argument names groups to treat as already visited. With Good among them its
    // members no longer count, although hk is usable.
    EXPECT_FALSE(platformProxyUsable(proxy("Good", "Selector"), groups, {"Good"}));
}

TEST(GroupBuilding, DelayTestKey) {
    // The URL and the name are joined by a NUL character. The length must be given, as the string
    // would otherwise end at that NUL: 8 characters, 1 and 2 make 11.
    EXPECT_EQ(delayTestKey("http://t", "hk"), std::string("http://t\0hk", 11));
}

} // namespace
} // namespace orbelle
