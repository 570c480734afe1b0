/*
 * Derives the inputs of the system integration from settings and runtime providers. Most providers
 * watch narrow slices through select, so a change to an unrelated setting does not rebuild them,
 * and several feed one another: the core options go into the update parameters, the suspension
 * flag and the shortcut map into the tray state. The two asynchronous notifiers form a chain in
 * which the VPN options wait for the route list. Safe mode is applied to the derived values: it
 * turns off DNS patching, the VPN and the VPN's system proxy while the stored settings stay as
 * they are.
 */
#include "app/providers/state/system_state.h"

#include "app/providers/app.h"
#include "app/providers/config.h"
#include "app/providers/state/proxies_state.h"

#include <QCoroTask>

#include <algorithm>
#include <map>
#include <tuple>
#include <utility>

namespace orbelle {

namespace {

// Shift alone is enough. A bare key, or one whose modifiers include none of these four, is
// rejected.
bool trayShortcutHasModifier(const HotKeyAction& binding) {
    for (KeyboardModifier m :
         {KeyboardModifier::control, KeyboardModifier::alt, KeyboardModifier::shift, KeyboardModifier::meta})
        if (binding.modifiers.contains(m)) return true;
    return false;
}

// The bindings the tray shows as shortcuts: with a key, a real modifier and no failed registration.
const Provider<std::map<HotAction, HotKeyAction>> trayHotKeysProvider{
    "_trayHotKeys", Lifetime::autoDispose, [](Ref& ref) {
        // Watched, so a registration that fails later takes the shortcut out of the tray even
        // though the bindings have not changed.
        const auto failures = ref.watch(hotKeyFailuresProvider);
        std::map<HotAction, HotKeyAction> shown;
        // If two accepted bindings share an action, the later one in the list overwrites the
        // earlier.
        for (const HotKeyAction& binding : ref.watch(hotKeyActionsProvider))
            if (binding.key && trayShortcutHasModifier(binding) && !failures.count(binding.action))
                shown.insert_or_assign(binding.action, binding);
        return shown;
    }};

} // namespace

AccessControlProps AccessControlState::build() {
    // A watch here would rebuild the notifier on a change of the VPN settings and replace whatever
    // state it holds by then.
    return ref().read(vpnSettingProvider).accessControlProps;
}

const Provider<bool> suspendProvider{"suspendProvider", Lifetime::autoDispose, [](Ref& ref) {
                                         const auto ssid = ref.watch(currentSSIDProvider);
                                         // Without a network name nothing can match, so proxying
                                         // is not suspended, and the exclusion list becomes a
                                         // dependency only once there is a name.
                                         if (!ssid) return false;
                                         const auto excluded = ref.watch(excludeSSIDsProvider);
                                         return std::find(excluded.begin(), excluded.end(), *ssid) !=
                                                excluded.end();
                                     }};

// The conditions must all hold at once: the setting is on, safe mode is off, proxying is started,
// and TUN is both enabled and authorized.
const Provider<bool> shouldPatchSystemDnsProvider{
    "shouldPatchSystemDnsProvider", Lifetime::autoDispose, [](Ref& ref) {
        // Each early return also leaves the later providers unwatched, so with the setting off a
        // TUN or start change does not recompute this.
        if (!ref.watch(select(networkSettingProvider, &NetworkProps::autoSetSystemDns))) return false;
        if (ref.watch(safeModeProvider)) return false;
        const bool tun = ref.watch(
            select(patchClashConfigProvider, [](const PatchClashConfig& p) { return p.tun.enable; }));
        // The authorization state is consulted last, once the app is started with TUN on. Any
        // state other than authorized gives false.
        return ref.watch(isStartProvider) && tun &&
               ref.watch(authorizedTunEnableProvider) == TunAuthorizationState::authorized;
    }};

const Provider<CoreOptions> coreOptionsProvider{
    "coreOptionsProvider", Lifetime::autoDispose, [](Ref& ref) {
        // The MITM feature is off in this build, so its capture switch is never passed on.
        std::string testUrl = ref.watch(select(patchClashConfigProvider, &PatchClashConfig::testUrl));
        const auto [checkCertificate, delayTestTimeout] =
            ref.watch(select(appSettingProvider, [](const AppSettingProps& p) {
                return std::pair(p.checkCertificate, p.delayTestTimeout);
            }));
        // Filled by position. The second value is the inverse of the setting: checkCertificate
        // true is passed as false.
        return CoreOptions{std::move(testUrl), !checkCertificate, delayTestTimeout, false};
    }};

const Provider<UpdateParams> updateParamsProvider{
    "updateParamsProvider", Lifetime::autoDispose, [](Ref& ref) {
        const AuthenticationProps authentication =
            ref.watch(select(networkSettingProvider, [](const NetworkProps& p) { return p.authentication; }));
        const CoreOptions options = ref.watch(coreOptionsProvider);
        // The conversion runs inside the selector, so the finished UpdateParams is what gets
        // compared, and a config change that does not alter it has no effect here. The selector
        // holds its own copies of the credentials and options because it can run again on a later
        // config change, when these locals are gone.
        return ref.watch(select(patchClashConfigProvider, [credentials = authentication.credentials(),
                                                           options](const PatchClashConfig& p) {
            return toUpdateParams(p, credentials, options);
        }));
    }};

const Provider<SetupPatch> setupPatchProvider{
    "setupPatchProvider", Lifetime::autoDispose, [](Ref& ref) {
        const auto [appendSystemDns, bypassPrivateRoute] =
            ref.watch(select(networkSettingProvider, [](const NetworkProps& p) {
                return std::pair(p.appendSystemDns, p.bypassPrivateRoute);
            }));
        // The selector returns the reduced copy, so a change to a field that setupOnly drops
        // compares equal and does not ask for a full re-apply.
        PatchClashConfig patch = ref.watch(
            select(patchClashConfigProvider, [](const PatchClashConfig& p) { return p.setupOnly(); }));
        return SetupPatch{appendSystemDns, bypassPrivateRoute, std::move(patch)};
    }};

const Provider<TrayState> trayStateProvider{
    "trayStateProvider", Lifetime::autoDispose, [](Ref& ref) {
        TrayState state;
        state.isStart = ref.watch(isStartProvider);
        state.systemProxy = ref.watch(select(networkSettingProvider, &NetworkProps::systemProxy));
        // The tuple must list its fields in the same order as the tie, since the values are
        // matched by position. The same holds for the app settings below.
        std::tie(state.port, state.mode, state.tunEnable) =
            ref.watch(select(patchClashConfigProvider, [](const PatchClashConfig& p) {
                return std::tuple(p.mixedPort, p.mode, p.tun.enable);
            }));
        std::tie(state.autoLaunch, state.monochromeTrayIcon, state.showTrayTitle) =
            ref.watch(select(appSettingProvider, [](const AppSettingProps& p) {
                return std::tuple(p.autoLaunch, p.monochromeTrayIcon, p.showTrayTitle);
            }));
        state.groups = ref.watch(currentGroupsStateProvider).value;
        state.selectedMap = ref.watch(selectedMapProvider);
        state.safeMode = ref.watch(safeModeProvider);
        // Watched into a local before the test below: written inside the && it would be skipped
        // while stopped.
        const bool suspended = ref.watch(suspendProvider);
        // Suspension counts only while started: stopped on an excluded network gives false.
        state.suspended = state.isStart && suspended;
        state.hotKeys = ref.watch(trayHotKeysProvider);
        return state;
    }};

const Provider<TrayTitleState> trayTitleStateProvider{
    "trayTitleStateProvider", Lifetime::autoDispose, [](Ref& ref) {
        const FixedList<Traffic> samples = ref.watch(trafficsProvider);
        std::optional<Traffic> newest;
        // The last sample is taken as the newest. With no samples the title state carries no
        // traffic, which is distinct from a sample of zero.
        if (!samples.empty()) newest = samples[samples.size() - 1];
        return TrayTitleState{newest, ref.watch(select(appSettingProvider, &AppSettingProps::showTrayTitle))};
    }};

QCoro::Task<std::vector<std::string>> VpnRouteAddressNotifier::load() {
    // Only the route lists of the TUN settings: its other fields do not change the routes.
    Tun routes;
    std::tie(routes.routeAddress, routes.routeExcludeAddress) =
        ref().watch(select(patchClashConfigProvider, [](const PatchClashConfig& p) {
            return std::pair(p.tun.routeAddress, p.tun.routeExcludeAddress);
        }));
    const bool bypassPrivate = ref().watch(select(networkSettingProvider, &NetworkProps::bypassPrivateRoute));
    // routes lives in the coroutine's frame, so it remains valid until the awaited computation has
    // finished.
    co_return co_await routes.vpnRouteAddress(bypassPrivate);
}

QCoro::Task<VpnOptions> VpnOptionsNotifier::load() {
    // Only whether credentials exist is selected, not their text, so changing a password does not
    // rebuild the VPN options.
    auto [hasCredentials, bypassDomain] =
        ref().watch(select(networkSettingProvider, [](const NetworkProps& p) {
            return std::pair(!p.authentication.credentials().empty(), p.bypassDomain);
        }));
    const auto [port, tun] = ref().watch(select(
        patchClashConfigProvider, [](const PatchClashConfig& p) { return std::pair(p.mixedPort, p.tun); }));
    const VpnProps vpn = ref().watch(vpnSettingProvider);
    const bool safeMode = ref().watch(safeModeProvider);
    // The watched value is not used. This call only registers the dependency, so that new routes
    // rebuild the options; the list itself comes from the future awaited at the end.
    ref().watch(vpnRouteAddressProvider);
    // An owning pointer, so the notifier cannot be destroyed while this coroutine is suspended on
    // its future.
    std::shared_ptr<VpnRouteAddressNotifier> routes = ref().container().notifierPtr(vpnRouteAddressProvider);

    VpnOptions options;
    options.enable = vpn.enable && !safeMode;
    options.port = port;
    options.ipv6 = vpn.ipv6;
    options.dnsHijacking = vpn.dnsHijacking;
    options.accessControlProps = vpn.accessControlProps;
    options.allowBypass = vpn.allowBypass;
    // The system proxy needs three things: the setting on, no proxy credentials and no safe mode.
    // With the setting on and a user name and password configured, for example, it is still off.
    options.systemProxy = vpn.systemProxy && !hasCredentials && !safeMode;
    options.bypassDomain = std::move(bypassDomain);
    options.stack = std::string(enumWire(tun.stack));
    options.mtu = tun.mtu;
    options.congestionController = tun.congestionController;
    // The only suspension point, placed after the watches, so dependencies are registered before
    // the coroutine gives up control. The fields above are a snapshot taken before the wait.
    options.routeAddress = co_await routes->future();
    co_return options;
}

// Expands over the list in the header, so one entry there supplies both the declaration and the
// definition of a notifier's provider.
ORBELLE_SYSTEM_STATE_NOTIFIERS(ORBELLE_DEFINE_NOTIFIER_PROVIDER)

} // namespace orbelle
