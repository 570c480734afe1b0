/*
 * Turns the core's raw proxy list into the groups shown, with their members in the chosen order.
 * toGroupsTask hands an owned copy of the input to a worker, where buildGroups picks out the group
 * entries, swaps member names for member objects, decodes them and passes the list to computeSort.
 * Sorting by delay follows stored selections through nested groups to find the delay that stands
 * for each member. The remaining helpers judge whether a proxy is usable and build keys for delay
 * tests.
 */
#include "app/models/group_building.h"

#include "app/common/async_utils.h"
#include "app/common/string_utils.h"

#include <QString>
#include <qcoro/qcorofuture.h>
#include <qcoro/qcorotask.h>

#include <algorithm>
#include <cctype>
#include <numeric>

namespace orbelle {

namespace {

// Keeps the order and any duplicates of the names; entries that are not strings or have no proxy
// are dropped. Anything but an array, such as the null passed for a missing "all", gives an empty
// array.
Json memberObjects(const Json& names, const std::map<std::string, Json>& proxies) {
    Json out = Json::array();
    if (!names.is_array()) return out;
    for (const auto& name : names) {
        if (!name.is_string()) continue;
        auto it = proxies.find(name.get_ref<const std::string&>());
        if (it != proxies.end()) out.push_back(it->second);
    }
    return out;
}

bool isGroupEntry(const Json& entry) {
    if (!entry.is_object()) return false;
    auto type = entry.find("type");
    return type != entry.end() && type->is_string() &&
           enumFromName<GroupType>(type->get_ref<const std::string&>()).has_value();
}

// Kept out of the coroutine body: GCC 12 mishandles init-captures inside coroutines.
QFuture<GroupList> runBuildGroups(ComputeGroupsState state) {
    // The closure owns the state, so the worker never reads data that the caller may have
    // released.
    return runOnWorker<GroupList>([state = std::move(state)] { return buildGroups(state); });
}

template <class Key>
std::vector<Proxy> sortedBy(const std::vector<Proxy>& members, const std::vector<Key>& keys) {
    // Sorts positions instead of proxies so that keys[i] stays tied to members[i]; both vectors
    // must have the same length. Keys 30, 10, 20 give the order 1, 2, 0.
    std::vector<std::size_t> order(members.size());
    std::iota(order.begin(), order.end(), std::size_t{0});
    // Stability matters: members with equal keys, such as several untested ones, keep the order
    // they came in.
    std::stable_sort(order.begin(), order.end(),
                     [&keys](std::size_t a, std::size_t b) { return keys[a] < keys[b]; });
    std::vector<Proxy> out;
    out.reserve(members.size());
    for (std::size_t i : order)
        out.push_back(members[i]);
    return out;
}

} // namespace

// The state is taken by value because a reference parameter could dangle once the coroutine
// suspends.
QCoro::Task<GroupList> toGroupsTask(ComputeGroupsState state) {
    co_return co_await runBuildGroups(std::move(state));
}

GroupList buildGroups(const ComputeGroupsState& state) {
    const auto& proxies = state.proxiesData.proxies;
    if (proxies.empty()) return {};
    std::vector<Group> groups;
    // The order of the groups comes from this name list; the map would give them sorted by name.
    for (const auto& name : state.proxiesData.all) {
        auto it = proxies.find(name);
        if (it == proxies.end() || !isGroupEntry(it->second)) continue;
        Json entry = it->second;
        auto all = entry.find("all");
        // Group decodes "all" as Proxy objects while the core sends names, so the swap must
        // precede fromJson. The right side is evaluated first, so the iterator is no longer needed
        // if entry["all"] inserts the key.
        entry["all"] = memberObjects(all == entry.end() ? Json() : *all, proxies);
        groups.push_back(fromJson<Group>(entry));
    }
    return computeSort(state.defaultTestUrl, state.delayMap, GroupList(std::move(groups)), state.selectedMap,
                       state.sortType);
}

GroupList computeSort(const std::string& defaultTestUrl, const DelayMap& delayMap, const GroupList& groups,
                      const SelectedMap& selectedMap, ProxiesSortType sortType) {
    if (sortType == ProxiesSortType::none) return groups;
    std::vector<Group> out;
    out.reserve(groups.size());
    for (const auto& group : groups) {
        Group sorted = group;
        // UTF-16 order differs from the byte order of UTF-8: U+1F600 starts with the unit D83D and
        // sorts before U+FF21, while its UTF-8 bytes sort after.
        if (sortType == ProxiesSortType::name) {
            // Code-unit order of the UTF-16 form, as names are compared everywhere else.
            std::vector<QString> keys;
            keys.reserve(group.all.size());
            for (const auto& proxy : group.all)
                keys.push_back(QString::fromStdString(proxy.name));
            sorted.all = sortedBy(group.all, keys);
        } else {
            // This URL is itself a fallback: computeProxyDelayState puts the URL of the last
            // nested group it passes ahead of it.
            const std::string testUrl = takeFirstValid(group.testUrl, {defaultTestUrl});
            std::vector<DelayState> keys;
            keys.reserve(group.all.size());
            // Lookups go to the unsorted input list, not to out, so the result does not depend on
            // which groups were already sorted.
            for (const auto& proxy : group.all)
                keys.push_back(computeProxyDelayState(delayMap, groups, proxy.name, selectedMap, testUrl));
            // Delays 120, 0, -1, 80 come out as 80, 120, 0, -1.
            sorted.all = sortedBy(group.all, keys);
        }
        out.push_back(std::move(sorted));
    }
    return GroupList(std::move(out));
}

SelectedProxyState computeRealSelectedProxyState(const std::string& proxyName, const GroupList& groups,
                                                 const SelectedMap& selectedMap) {
    return getRealSelectedProxyState(SelectedProxyState{proxyName, false, std::nullopt}, groups, selectedMap);
}

SelectedProxyState getRealSelectedProxyState(const SelectedProxyState& state, const GroupList& groups,
                                             const SelectedMap& selectedMap) {
    SelectedProxyState current = state;
    // Stored selections may point back at a group already passed; stop there instead of looping.
    std::set<std::string> visited;
    // Each pass moves one level down. If Auto selects HK and HK selects hk-1, the walk ends at
    // hk-1, which is no group, carrying HK's test URL, even if that is empty. An empty starting
    // name is returned unchanged.
    while (!current.proxyName.empty()) {
        SelectedProxyState next = current;
        next.group = true;
        const Group* group = getGroup(groups, current.proxyName);
        // The null check must come first, as the insert reads the group. If A selects B and B
        // selects A, the second visit to A fails to insert and ends the walk there.
        if (!group || !visited.insert(group->name).second) return next;
        auto stored = selectedMap.find(group->name);
        std::string selected =
            group->getCurrentSelectedName(stored == selectedMap.end() ? "" : stored->second);
        // Nothing selected: the group itself stands as the result, and its own name is used for
        // the delay lookup.
        if (selected.empty()) return next;
        current = SelectedProxyState{std::move(selected), true, group->testUrl};
    }
    return current;
}

DelayState computeProxyDelayState(const DelayMap& delayMap, const GroupList& groups,
                                  const std::string& proxyName, const SelectedMap& selectedMap,
                                  const std::string& testUrl) {
    const SelectedProxyState state = computeRealSelectedProxyState(proxyName, groups, selectedMap);
    const std::string url = takeFirstValid(state.testUrl, {testUrl});
    // Stays 0, the untested value, when either the URL or the name has no entry.
    std::int64_t delay = 0;
    if (auto byUrl = delayMap.find(url); byUrl != delayMap.end()) {
        if (auto it = byUrl->second.find(state.proxyName); it != byUrl->second.end()) delay = it->second;
    }
    return DelayState{delay, state.group};
}

bool isBuiltInPolicyName(std::string_view name) {
    // Exact and case-sensitive, unlike the type check in platformProxyUsable, which lowercases
    // first.
    return name == "DIRECT" || name == "REJECT" || name == "REJECT-DROP" || name == "COMPATIBLE" ||
           name == "PASS";
}

bool platformProxyUsable(const Proxy& proxy, const GroupList& groups, const std::set<std::string>& path) {
    static const std::set<std::string, std::less<>> kBuiltInTypes = {"direct", "reject", "rejectdrop",
                                                                     "pass"};
    if (isBuiltInPolicyName(proxy.name)) return false;
    std::string type = proxy.type;
    // Going through unsigned char is required: std::tolower is undefined for negative values,
    // which non-ASCII bytes can be.
    std::transform(type.begin(), type.end(), type.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    if (kBuiltInTypes.count(type)) return false;
    const Group* group = getGroup(groups, proxy.name);
    if (!group) return true;
    // The group is already being examined further up, so this route adds no usable member.
    if (path.count(group->name)) return false;
    // Each branch extends its own copy, so a group reached through two siblings is judged both
    // times and not mistaken for a cycle.
    std::set<std::string> inner = path;
    inner.insert(group->name);
    // One usable member is enough; an empty group is not usable, since any_of over nothing is
    // false.
    return std::any_of(group->all.begin(), group->all.end(),
                       [&](const Proxy& member) { return platformProxyUsable(member, groups, inner); });
}

std::string delayTestKey(std::string_view testUrl, std::string_view proxyName) {
    std::string key(testUrl);
    // The null character keeps "ab" + "c" apart from "a" + "bc". Treat the key as a std::string:
    // read as a C string it would end after the URL.
    key += '\0';
    key += proxyName;
    return key;
}

} // namespace orbelle
