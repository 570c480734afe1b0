// Small records the application state derives from settings and the core's reports; each bundles
// exactly what one consumer depends on, so it is recomputed only when one of those changes.
#pragma once

#include "app/enum/app_enum.h"
#include "app/models/core_records.h"

#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace orbelle {

// Test URL -> proxy name -> delay in milliseconds.
using DelayMap = std::map<std::string, std::map<std::string, std::int64_t>>;
// Group name -> name of the member the user selected.
using SelectedMap = std::map<std::string, std::string>;

struct TrayTitleState {
    std::optional<Traffic> traffic; // the newest sample; none before the first
    bool showTrayTitle = false;
    bool operator==(const TrayTitleState&) const = default;
};
ORBELLE_RECORD(TrayTitleState, ORBELLE_FIELD(traffic), ORBELLE_FIELD(showTrayTitle))

struct GroupsState {
    GroupList value;
    bool operator==(const GroupsState&) const = default;
};
ORBELLE_RECORD(GroupsState, ORBELLE_FIELD(value))

// Input of the system-proxy switch.
struct ProxyState {
    bool isStart = false;
    bool systemProxy = false;
    std::vector<std::string> bassDomain; // the bypass list
    std::int64_t port = 0;
    bool operator==(const ProxyState&) const = default;
};
ORBELLE_RECORD(ProxyState, ORBELLE_FIELD(isStart), ORBELLE_FIELD(systemProxy), ORBELLE_FIELD(bassDomain),
               ORBELLE_FIELD(port))

struct SystemProxySelectorState {
    bool systemProxy = false;
    std::vector<std::string> bypassDomain;
    bool operator==(const SystemProxySelectorState&) const = default;
};
ORBELLE_RECORD(SystemProxySelectorState, ORBELLE_FIELD(systemProxy), ORBELLE_FIELD(bypassDomain))

// A selected name; `group` says the selection continues inside it.
struct SelectedProxyState {
    std::string proxyName;
    bool group = false;
    std::optional<std::string> testUrl;
    bool operator==(const SelectedProxyState&) const = default;
};
ORBELLE_RECORD(SelectedProxyState, ORBELLE_FIELD(proxyName), ORBELLE_FIELD(group), ORBELLE_FIELD(testUrl))

// Input of the background computation of the sorted group list.
struct ComputeGroupsState {
    ProxiesData proxiesData;
    ProxiesSortType sortType = ProxiesSortType::none;
    DelayMap delayMap;
    SelectedMap selectedMap;
    std::string defaultTestUrl;
    bool operator==(const ComputeGroupsState&) const = default;
};
ORBELLE_RECORD(ComputeGroupsState, ORBELLE_FIELD(proxiesData), ORBELLE_FIELD(sortType),
               ORBELLE_FIELD(delayMap), ORBELLE_FIELD(selectedMap), ORBELLE_FIELD(defaultTestUrl))

// A hash consistent with equality: equal records have equal text forms.
template <class T> std::size_t recordHash(const T& value) {
    return std::hash<std::string>{}(toString(value));
}

} // namespace orbelle
