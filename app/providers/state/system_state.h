// Settings and runtime state turned into the inputs of the system integration: suspension on an
// excluded Wi-Fi network, system DNS patching, the core's options and hot-update parameters, what a
// full re-apply depends on, the tray, and the VPN options with their routes.
//
//   UpdateParams params = container.read(updateParamsProvider);  // changes only with a hot-update field
//   VpnOptions options = co_await container.notifier(vpnOptionsProvider).future();
#pragma once

#include "app/models/derived_state.h"
#include "app/models/derived_state_app.h"
#include "app/models/patch_clash_config.h"
#include "app/models/rpc_params.h"
#include "app/providers/async_value.h"
#include "app/providers/provider.h"

#include <string>
#include <vector>

namespace orbelle {

// The access list of the VPN settings as they were when the provider was built; not watched.
class AccessControlState final : public Notifier<AccessControlProps> {
public:
    AccessControlProps build() override;
};

// What a change of requires regenerating the core's configuration.
struct SetupPatch {
    bool appendSystemDns = false;
    bool bypassPrivateRoute = false;
    PatchClashConfig patch; // reduced to its setup-relevant fields
    bool operator==(const SetupPatch&) const = default;
};

// The TUN routes minus the excluded ones, computed on a background worker when there are any.
class VpnRouteAddressNotifier final : public AsyncNotifier<std::vector<std::string>> {
protected:
    QCoro::Task<std::vector<std::string>> load() override;
};

class VpnOptionsNotifier final : public AsyncNotifier<VpnOptions> {
protected:
    QCoro::Task<VpnOptions> load() override;
};

// Proxying is suspended: the current Wi-Fi network is excluded.
extern const Provider<bool> suspendProvider;
#define ORBELLE_SYSTEM_STATE_NOTIFIERS(X)                                                                    \
    X(AccessControlState, accessControlStateProvider, autoDispose)                                           \
    X(VpnRouteAddressNotifier, vpnRouteAddressProvider, keepAlive)                                           \
    X(VpnOptionsNotifier, vpnOptionsProvider, keepAlive)
ORBELLE_SYSTEM_STATE_NOTIFIERS(ORBELLE_DECLARE_NOTIFIER_PROVIDER)
extern const Provider<bool> shouldPatchSystemDnsProvider;
extern const Provider<CoreOptions> coreOptionsProvider;
extern const Provider<UpdateParams> updateParamsProvider;
extern const Provider<SetupPatch> setupPatchProvider;
extern const Provider<TrayState> trayStateProvider;
extern const Provider<TrayTitleState> trayTitleStateProvider;

} // namespace orbelle
