// Derived state of the running proxy, its groups, selections and delays. Each provider watches the
// narrowest projection it needs (one field, one map entry), so the running time's tick, delays of
// other proxies or unrelated settings rebuild none of them.
//
//   bool running = container.read(isStartProvider);
//   std::optional<std::int64_t> ms = container.read(delayProvider({"Proxy A", std::nullopt}));
#pragma once

#include "app/enum/app_enum.h"
#include "app/enum/state_enum.h"
#include "app/models/derived_state.h"
#include "app/providers/provider.h"

#include <compare>
#include <cstdint>
#include <optional>
#include <string>

namespace orbelle {

// A proxy (or group) name and the test URL a caller passes for it.
struct ProxyTestKey {
    std::string proxyName;
    std::optional<std::string> testUrl;
    auto operator<=>(const ProxyTestKey&) const = default;
};

struct NeedUpdateGroups {
    bool onGroupsPage = false; // the proxies or the lines page is shown
    std::int64_t sortNum = 0;
    ProxiesSortType sortType = ProxiesSortType::none;
    bool operator==(const NeedUpdateGroups&) const = default;
};

// The proxy is running (a running time is set).
extern const Provider<bool> isStartProvider;
// The groups of the mode, stripped of their selections: changes with the structure only.
extern const Provider<GroupsState> currentGroupsStateProvider;
// The system-proxy switch's input; not started while suspended.
extern const Provider<ProxyState> proxyStateProvider;
// The given URL, else the configured test URL, trimmed; "" when both are blank.
extern const ProviderFamily<std::string, std::optional<std::string>> realTestUrlProvider;
// The delay of the proxy a name leads to, under the test URL of the last group on the way.
extern const ProviderFamily<std::optional<std::int64_t>, ProxyTestKey> delayProvider;
extern const ProviderFamily<std::optional<DelayTestPhase>, ProxyTestKey> delayTestPhaseProvider;
// The stored selection of a group.
extern const ProviderFamily<std::optional<std::string>, std::string> proxyNameProvider;
// The current profile's selections without built-in policies.
extern const Provider<SelectedMap> selectedMapProvider;
extern const ProviderFamily<SelectedProxyState, std::string> realSelectedProxyStateProvider;
// The member a group shows as selected; none for nothing or a built-in policy.
extern const ProviderFamily<std::optional<std::string>, std::string> selectedProxyNameProvider;
// Proxy lists stay in the core's order.
extern const Provider<ProxiesSortType> effectiveProxiesSortProvider;
extern const Provider<NeedUpdateGroups> needUpdateGroupsProvider;

} // namespace orbelle
