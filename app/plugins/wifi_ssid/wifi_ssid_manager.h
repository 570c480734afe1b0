// The application's handle on the Wi-Fi reader of the desktop program, over the "wifi_ssid"
// channel: the current network's name and the permission reading it may need.
#pragma once

#include "app/common/service.h"
#include "app/enum/enum_table.h"
#include "app/plugins/channel/method_channel.h"

#include <optional>
#include <string>

namespace orbelle {

enum class WifiSsidPermission { granted, denied, permanentlyDenied };
ORBELLE_ENUM(WifiSsidPermission, {WifiSsidPermission::granted, "granted"},
             {WifiSsidPermission::denied, "denied"},
             {WifiSsidPermission::permanentlyDenied, "permanentlyDenied"});

class WifiSsidManager {
public:
    explicit WifiSsidManager(ChannelMessenger& messenger = ChannelMessenger::instance());
    virtual ~WifiSsidManager() = default;
    WifiSsidManager(const WifiSsidManager&) = delete;
    WifiSsidManager& operator=(const WifiSsidManager&) = delete;

    static const Service<WifiSsidManager> service;

    static WifiSsidManager& instance();

    // The joined network's name; none without one.
    virtual QCoro::Task<std::optional<std::string>> getSsid();
    virtual QCoro::Task<WifiSsidPermission> checkPermission();
    // May wait for the user to answer a prompt.
    virtual QCoro::Task<WifiSsidPermission> requestPermission();

    // 0 granted, 1 (not yet asked) and null denied, 2 permanently denied; anything else fails
    // with "INVALID_PERMISSION_STATE" carrying the answer as details.
    static WifiSsidPermission decodePermission(const Json& answer);

private:
    MethodChannel channel_;
};

inline WifiSsidManager& wifiSsidManager() {
    return WifiSsidManager::instance();
}

} // namespace orbelle
