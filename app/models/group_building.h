// Turns the core's proxy snapshot into the groups the application shows, and follows selections
// through nested groups to the proxy they lead to.
#pragma once

#include "app/models/derived_state.h"

#include <qcoro/qcorofwd.h>

#include <set>
#include <string>
#include <string_view>

namespace orbelle {

// Builds the groups on a background worker; the state is copied there.
QCoro::Task<GroupList> toGroupsTask(ComputeGroupsState state);
GroupList buildGroups(const ComputeGroupsState& state);

GroupList computeSort(const std::string& defaultTestUrl, const DelayMap& delayMap, const GroupList& groups,
                      const SelectedMap& selectedMap, ProxiesSortType sortType);

SelectedProxyState computeRealSelectedProxyState(const std::string& proxyName, const GroupList& groups,
                                                 const SelectedMap& selectedMap);
// Follows the selection down to a proxy that is no group, carrying the innermost group's test URL.
SelectedProxyState getRealSelectedProxyState(const SelectedProxyState& state, const GroupList& groups,
                                             const SelectedMap& selectedMap);

// The delay of the proxy a name leads to, measured with the innermost group's test URL.
DelayState computeProxyDelayState(const DelayMap& delayMap, const GroupList& groups,
                                  const std::string& proxyName, const SelectedMap& selectedMap,
                                  const std::string& testUrl);

// Whether a service node can carry traffic: not a built-in policy, and a group only when some
// member is usable without looping back.
bool platformProxyUsable(const Proxy& proxy, const GroupList& groups, const std::set<std::string>& path = {});

// "DIRECT", "REJECT", "REJECT-DROP", "COMPATIBLE" and "PASS": never selected, shown or counted as
// lines. The core lists PASS (hand the connection to the next rule) among its policies too, and GLOBAL
// holds it: counted as a line, it made GLOBAL look usable with no line at all.
bool isBuiltInPolicyName(std::string_view name);

// testUrl, NUL, proxyName.
std::string delayTestKey(std::string_view testUrl, std::string_view proxyName);

} // namespace orbelle
