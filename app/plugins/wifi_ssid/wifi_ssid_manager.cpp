/*
 * Asks the desktop program over the channel and checks the JSON type of each answer before it
 * becomes a C++ value. Both permission calls share decodePermission, so a check and a request read
 * the same codes; getSsid takes null as "no name" and refuses whatever else is not a string. Apart
 * from the channel the object keeps no state, so calls need no particular order.
 */
#include "app/plugins/wifi_ssid/wifi_ssid_manager.h"

#include "app/common/errors.h"

namespace orbelle {

WifiSsidManager::WifiSsidManager(ChannelMessenger& messenger)
    : channel_("wifi_ssid", ChannelSide::application, messenger) {}

const Service<WifiSsidManager> WifiSsidManager::service{
    "wifiSsidManager", [] { return std::shared_ptr<WifiSsidManager>(new WifiSsidManager); }};

WifiSsidManager& WifiSsidManager::instance() {
    return service.get();
}

WifiSsidPermission WifiSsidManager::decodePermission(const Json& answer) {
    if (answer.is_null()) return WifiSsidPermission::denied;
    if (answer.is_number_integer()) {
        switch (answer.get<std::int64_t>()) {
        case 0:
            return WifiSsidPermission::granted;
        case 1:
            return WifiSsidPermission::denied; // not yet asked: only a request can prompt
        case 2:
            return WifiSsidPermission::permanentlyDenied;
        default:
            break;
        }
    }
    // Reached by an integer outside 0..2, such as 3, which leaves the switch through default, and
    // by texts, booleans and fractions, which skip it.
    throw PlatformException("INVALID_PERMISSION_STATE",
                            "Native wifi_ssid returned an invalid permission state.", answer);
}

QCoro::Task<std::optional<std::string>> WifiSsidManager::getSsid() {
    Json answer = co_await channel_.invokeMethod("getSsid");
    if (answer.is_null()) co_return std::nullopt;
    if (!answer.is_string()) throw FormatException("getSsid answered " + answer.dump() + ", not a text");
    co_return answer.get<std::string>();
}

QCoro::Task<WifiSsidPermission> WifiSsidManager::checkPermission() {
    Json answer = co_await channel_.invokeMethod("checkPermission");
    co_return decodePermission(answer);
}

QCoro::Task<WifiSsidPermission> WifiSsidManager::requestPermission() {
    Json answer = co_await channel_.invokeMethod("requestPermission");
    co_return decodePermission(answer);
}

} // namespace orbelle
