// Whether the application may read the Wi-Fi network's name (needed to suspend the listeners on
// excluded networks), asked for on demand: at most once per run on its own initiative, and only
// while excluded networks are configured. On this desktop the name needs no permission, so the
// Wi-Fi plugin answers granted.
#pragma once

#include "app/plugins/wifi_ssid/wifi_ssid_manager.h"
#include "app/providers/provider.h"

#include <QCoroTask>

#include <optional>

namespace orbelle {

// The Wi-Fi plugin the permission is asked of; tests override it with a fake.
extern const Provider<WifiSsidManager*> wifiSsidManagerProvider;

class LocationPermissions final : public Notifier<WifiSsidPermission> {
public:
    WifiSsidPermission build() override { return WifiSsidPermission::denied; }

    // Checks the permission and, once per run while excluded networks are configured, asks for it
    // when it is denied. Nothing in safe mode.
    QCoro::Task<void> refresh();
    // Asks the operating system; none while a request is already in progress.
    QCoro::Task<std::optional<WifiSsidPermission>> request();

private:
    bool requesting_ = false;
    bool autoRequested_ = false;

    // The bodies of operations that run held (see Notifier::held).
    QCoro::Task<void> refreshHeld();
    QCoro::Task<std::optional<WifiSsidPermission>> requestHeld();
};

extern const NotifierProvider<LocationPermissions> locationPermissionsProvider;

} // namespace orbelle
