/*
 * Publishes the Wi-Fi plugin's permission answer as notifier state. refresh() checks first and
 * goes on to request() only for a plain denial, with excluded networks configured and no automatic
 * request answered yet. The provider can be disposed during an await, so mounted() is tested again
 * before the state is touched.
 */
#include "app/providers/location_permissions.h"

#include "app/common/print.h"
#include "app/common/scope_exit.h"
#include "app/providers/app.h"
#include "app/providers/config.h"

#include <exception>

namespace orbelle {

QCoro::Task<void> LocationPermissions::refresh() {
    return held(&LocationPermissions::refreshHeld);
}

QCoro::Task<void> LocationPermissions::refreshHeld() {
    if (!mounted()) co_return;
    if (ref().read(safeModeProvider)) co_return;
    WifiSsidManager* plugin = ref().read(wifiSsidManagerProvider);
    WifiSsidPermission checked;
    try {
        checked = co_await plugin->checkPermission();
    } catch (const std::exception& e) {
        commonPrint().log(std::string("checkPermission error ") + e.what(), LogLevel::warning);
        co_return;
    }
    if (!mounted()) co_return;
    // A permanent denial gives way to a grant only.
    if (checked == WifiSsidPermission::granted || state() != WifiSsidPermission::permanentlyDenied)
        setState(checked);
    // Emptying the exclusion list re-arms the automatic request, so adding a network later can ask
    // once more.
    if (ref().read(excludeSSIDsProvider).empty()) {
        autoRequested_ = false;
        co_return;
    }
    if (checked != WifiSsidPermission::denied || autoRequested_) co_return;
    try {
        const auto answer = co_await request();
        // Only an answered request counts. None, returned while another request is open, or an
        // exception leaves the flag unset, and a later refresh may try again.
        if (answer) autoRequested_ = true;
    } catch (const PlatformException& e) {
        commonPrint().log(std::string("requestPermission error ") + e.what(), LogLevel::warning);
    } catch (const MissingPluginException& e) {
        commonPrint().log(std::string("requestPermission error ") + e.what(), LogLevel::warning);
    }
}

QCoro::Task<std::optional<WifiSsidPermission>> LocationPermissions::request() {
    return held(&LocationPermissions::requestHeld);
}

QCoro::Task<std::optional<WifiSsidPermission>> LocationPermissions::requestHeld() {
    if (!mounted() || requesting_) co_return std::nullopt;
    // Set before the await, so a second call during the wait returns none instead of asking twice.
    requesting_ = true;
    WifiSsidManager* plugin = ref().read(wifiSsidManagerProvider);
    WifiSsidPermission answer;
    {
        // Clears the flag when the plugin throws, too; otherwise no later request would get past
        // the check above.
        ScopeExit doneRequesting([&] { requesting_ = false; });
        answer = co_await plugin->requestPermission();
    }
    if (mounted()) setState(answer);
    co_return answer;
}

} // namespace orbelle

// The providers are defined here, not inline in the header: an inline definition made every file
// that includes the header compile the providers' elements again.
namespace orbelle {

const Provider<WifiSsidManager*> wifiSsidManagerProvider{"wifiSsidManagerProvider", Lifetime::keepAlive,
                                                         [](Ref&) { return &wifiSsidManager(); }};
const NotifierProvider<LocationPermissions> locationPermissionsProvider{"locationPermissionsProvider",
                                                                        Lifetime::keepAlive};

} // namespace orbelle
