/*
 * Derives what the interface shows about the running proxy from the core's groups, the profile's
 * selections and the measured delays. Selections flow from the current profile through
 * selectedMapProvider, which drops built-in policies, into the providers for one group and into
 * the one that follows a name to its real proxy. The delay providers use that resolved proxy and
 * its test URL to look up one entry in shared maps. Most watches go through select, so that a
 * change elsewhere in a large source does not rebuild the value.
 */
#include "app/providers/state/proxies_state.h"

#include "app/common/string_utils.h"
#include "app/models/group_building.h"
#include "app/providers/app.h"
#include "app/providers/config.h"
#include "app/providers/state/profile_state.h"
#include "app/providers/state/system_state.h"

#include <utility>

namespace orbelle {

namespace {

// The proxy a key leads to and the URL its delay is measured with.
std::pair<std::string, std::string> resolvedDelayTarget(Ref& ref, const ProxyTestKey& key) {
    // The URL for the key is only the fallback: a test URL found while following the name to its
    // proxy comes first. With none found, a key without its own URL ends at the configured one.
    const std::string url = ref.watch(realTestUrlProvider(key.testUrl));
    SelectedProxyState state = ref.watch(realSelectedProxyStateProvider(key.proxyName));
    return {std::move(state.proxyName), takeFirstValid(state.testUrl, {url})};
}

} // namespace

const Provider<bool> isStartProvider{
    "isStartProvider", Lifetime::autoDispose, [](Ref& ref) {
        // Only the presence of a time counts, so a running time of 0 is already running, and a
        // tick from 5 to 6 maps to true both times.
        return ref.watch(select(runTimeProvider,
                                [](const std::optional<std::int64_t>& time) { return time.has_value(); }));
    }};

const Provider<GroupsState> currentGroupsStateProvider{
    "currentGroupsStateProvider", Lifetime::autoDispose, [](Ref& ref) {
        const Mode mode = ref.watch(select(patchClashConfigProvider, &PatchClashConfig::mode));
        const GroupList groups = ref.watch(groupsProvider);
        std::vector<Group> shown;
        // Direct mode keeps the list empty, as traffic passes no group there.
        if (mode != Mode::direct) {
            for (const Group& group : groups) {
                if (mode == Mode::rule && group.hidden != false) continue;
                // Works on a copy, because the published groups still need their selections for
                // other providers.
                Group blank = group;
                blank.now = "";
                // Clears only selections that are set, so an absent one stays absent. A member
                // going from "A" to "B" gives "" both times, and the resulting state compares
                // equal.
                for (Proxy& member : blank.all)
                    if (member.now && !member.now->empty()) member.now = "";
                shown.push_back(std::move(blank));
            }
        }
        return GroupsState{GroupList(std::move(shown))};
    }};

const Provider<ProxyState> proxyStateProvider{
    "proxyStateProvider", Lifetime::autoDispose, [](Ref& ref) {
        const bool suspended = ref.watch(suspendProvider);
        const bool running = ref.watch(isStartProvider);
        auto [systemProxy, bypassDomain] =
            ref.watch(select(networkSettingProvider, [](const NetworkProps& p) {
                return SystemProxySelectorState{p.systemProxy, p.bypassDomain};
            }));
        const std::int64_t port = ref.watch(select(patchClashConfigProvider, &PatchClashConfig::mixedPort));
        // Suspension only masks the running flag; the port and the system proxy settings pass
        // through unchanged, so resuming needs no other input.
        return ProxyState{running && !suspended, systemProxy, std::move(bypassDomain), port};
    }};

const ProviderFamily<std::string, std::optional<std::string>> realTestUrlProvider{
    "realTestUrlProvider", Lifetime::autoDispose, [](Ref& ref, const std::optional<std::string>& testUrl) {
        // The setting is watched even when the caller gives a URL, since the fallback list is
        // built before takeFirstValid chooses.
        return takeFirstValid(testUrl,
                              {ref.watch(select(patchClashConfigProvider, &PatchClashConfig::testUrl))});
    }};

const ProviderFamily<std::optional<std::int64_t>, ProxyTestKey> delayProvider{
    "delayProvider", Lifetime::autoDispose, [](Ref& ref, const ProxyTestKey& key) {
        // Resolves the name first, so a group and the proxy it currently leads to read the same
        // entry when their test URLs agree. A new selection changes the target and thereby the
        // entry being watched.
        auto [name, url] = resolvedDelayTarget(ref, key);
        return ref.watch(select(delayDataSourceProvider,
                                [name = std::move(name), url = std::move(url)](
                                    const PublishedView<DelayMap>& delays) -> std::optional<std::int64_t> {
                                    // The delays are stored by URL and then by proxy name. A
                                    // missing URL and a missing name both give no value, which
                                    // keeps an unmeasured proxy apart from one with a stored
                                    // delay.
                                    auto byUrl = delays->find(url);
                                    if (byUrl == delays->end()) return std::nullopt;
                                    auto byName = byUrl->second.find(name);
                                    if (byName == byUrl->second.end()) return std::nullopt;
                                    return byName->second;
                                }));
    }};

const ProviderFamily<std::optional<DelayTestPhase>, ProxyTestKey> delayTestPhaseProvider{
    "delayTestPhaseProvider", Lifetime::autoDispose, [](Ref& ref, const ProxyTestKey& key) {
        auto [name, url] = resolvedDelayTarget(ref, key);
        return ref.watch(
            select(pendingDelayTestsProvider,
                   [testKey = delayTestKey(url, name)](
                       const PublishedView<DelayTestPhases>& phases) -> std::optional<DelayTestPhase> {
                       auto it = phases->find(testKey);
                       if (it == phases->end()) return std::nullopt;
                       return it->second;
                   }));
    }};

const ProviderFamily<std::optional<std::string>, std::string> proxyNameProvider{
    "proxyNameProvider", Lifetime::autoDispose, [](Ref& ref, const std::string& groupName) {
        return ref.watch(select(selectedMapProvider,
                                [groupName](const SelectedMap& selected) -> std::optional<std::string> {
                                    // Reads the filtered map, so a group whose stored choice is a
                                    // built-in policy looks the same as one without a choice.
                                    auto it = selected.find(groupName);
                                    if (it == selected.end()) return std::nullopt;
                                    return it->second;
                                }));
    }};

const Provider<SelectedMap> selectedMapProvider{
    "selectedMapProvider", Lifetime::autoDispose, [](Ref& ref) {
        SelectedMap selected =
            ref.watch(select(currentProfileProvider, [](const std::optional<Profile>& profile) {
                return profile ? profile->selectedMap : SelectedMap{};
            }));
        // Tests the selected member, not the group name that is the key. This edits the local
        // copy; the profile keeps its stored selection.
        std::erase_if(selected, [](const auto& entry) { return isBuiltInPolicyName(entry.second); });
        return selected;
    }};

const ProviderFamily<SelectedProxyState, std::string> realSelectedProxyStateProvider{
    "realSelectedProxyStateProvider", Lifetime::autoDispose, [](Ref& ref, const std::string& proxyName) {
        const GroupList groups = ref.watch(groupsProvider);
        // Needs the whole group list and selection map, because a name may lead through several
        // groups before it ends at a proxy.
        return computeRealSelectedProxyState(proxyName, groups, ref.watch(selectedMapProvider));
    }};

const ProviderFamily<std::optional<std::string>, std::string> selectedProxyNameProvider{
    "selectedProxyNameProvider", Lifetime::autoDispose,
    [](Ref& ref, const std::string& groupName) -> std::optional<std::string> {
        const std::optional<std::string> name = ref.watch(proxyNameProvider(groupName));
        const std::optional<Group> group =
            ref.watch(select(groupsProvider, [groupName](const GroupList& groups) -> std::optional<Group> {
                // Copies the group out, since the pointer refers into a list that a later update
                // may replace.
                const Group* found = groups.find(groupName);
                return found ? std::optional<Group>(*found) : std::nullopt;
            }));
        if (!group) return std::nullopt;
        // Without a stored selection the group is asked with an empty name and may still report a
        // member of its own.
        std::string current = group->getCurrentSelectedName(name.value_or(""));
        // Checked again although stored selections are already filtered: the name comes from the
        // group here and may not be the stored one.
        if (current.empty() || isBuiltInPolicyName(current)) return std::nullopt;
        return current;
    }};

const Provider<ProxiesSortType> effectiveProxiesSortProvider{
    "effectiveProxiesSortProvider", Lifetime::autoDispose, [](Ref&) { return ProxiesSortType::none; }};

const Provider<NeedUpdateGroups> needUpdateGroupsProvider{
    "needUpdateGroupsProvider", Lifetime::autoDispose, [](Ref& ref) {
        // Reduces the page to a yes or no, so moving between the proxies and the lines page keeps
        // the value at true and triggers no update.
        const bool onGroupsPage = ref.watch(select(currentPageLabelProvider, [](PageLabel label) {
            return label == PageLabel::proxies || label == PageLabel::simpleLines;
        }));
        const std::int64_t sortNum = ref.watch(sortNumProvider);
        return NeedUpdateGroups{onGroupsPage, sortNum, ref.watch(effectiveProxiesSortProvider)};
    }};

} // namespace orbelle
