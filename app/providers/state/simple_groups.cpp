/*
 * Picks the groups offered in the simple view and the one it shows as current. The list follows
 * the mode and the core's groups, and the current group is chosen from that list, so it is always
 * an offered one.
 */
#include "app/providers/state/simple_groups.h"

#include "app/models/group_building.h"
#include "app/providers/app.h"
#include "app/providers/config.h"
#include "app/providers/state/proxies_state.h"

namespace orbelle {

const Provider<std::vector<Group>> simpleGroupsProvider{
    "simpleGroupsProvider", Lifetime::autoDispose, [](Ref& ref) {
        const Mode mode = ref.watch(select(patchClashConfigProvider, &PatchClashConfig::mode));
        const GroupList groups = ref.watch(groupsProvider);
        std::vector<Group> offered;
        if (mode == Mode::direct) return offered;
        for (const Group& group : groups) {
            // Global mode offers only the group named GLOBAL, even if it is hidden; otherwise a
            // group is skipped only when hidden is set to true.
            if (mode == Mode::global ? group.name != "GLOBAL" : group.hidden.value_or(false)) continue;
            for (const Proxy& member : group.all)
                if (platformProxyUsable(member, groups)) {
                    offered.push_back(group);
                    // One usable member is enough, and stopping here keeps the group from being
                    // added twice.
                    break;
                }
        }
        return offered;
    }};

const Provider<std::optional<Group>> simpleCurrentGroupProvider{
    "simpleCurrentGroupProvider", Lifetime::autoDispose, [](Ref& ref) -> std::optional<Group> {
        const std::vector<Group> groups = ref.watch(simpleGroupsProvider);
        // Prefers the first Selector in list order, then the first group of another type. In
        // direct mode the list is empty and there is no current group.
        for (const Group& group : groups)
            if (group.type == GroupType::Selector) return group;
        if (!groups.empty()) return groups.front();
        return std::nullopt;
    }};

} // namespace orbelle
