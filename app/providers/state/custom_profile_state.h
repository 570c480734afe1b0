// The proxies of a custom profile as they go into the core's configuration. A dialer link that
// leads back to its own proxy (through other dialers or groups) would make the core dial in a
// circle, so such links are dropped here.
#pragma once

#include "app/common/json.h"
#include "app/models/proxy_group.h"

#include <cstdint>
#include <map>
#include <string>
#include <vector>

namespace orbelle {

// The definitions of the proxies that some group lists, in stored order, each with its dialer
// ("dialer-proxy") when the link is not on a loop. A dropped link is logged at warning.
std::vector<Json> appProxiesPayload(const std::vector<CustomProxy>& appProxies,
                                    const std::map<std::int64_t, std::string>& proxyDialers,
                                    const std::vector<ProxyGroup>& proxyGroups);

namespace detail {
// Tarjan's strongly connected components, without recursion: for each node, its component's
// number. Components are numbered in the order they complete, so a component's number is higher
// than that of every other component reachable from it.
std::vector<int> componentsOf(const std::vector<std::vector<int>>& adjacency);
} // namespace detail

} // namespace orbelle
