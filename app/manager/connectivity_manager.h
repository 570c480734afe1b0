// Follows the machine's network connections: hands every connectivity report to the root widget's
// handler and keeps the current Wi-Fi network's name in the state while an exclusion rule can use
// it. The name is read only on Wi-Fi, outside safe mode and while excluded networks exist; a newer
// update makes an older read's answer stale.
#pragma once

#include "app/common/subscription.h"
#include "app/common/task_guard.h"
#include "app/services/connectivity.h"

#include <cstdint>

namespace orbelle {

class ProviderContainer;

class ConnectivityManager {
public:
    ConnectivityManager(ProviderContainer& container, ConnectivityHandler onConnectivityChanged,
                        ConnectivityMonitor& monitor = connectivity());
    ConnectivityManager(const ConnectivityManager&) = delete;
    ConnectivityManager& operator=(const ConnectivityManager&) = delete;
    bool onWifi() const { return onWifi_; }

private:
    void handleReport(const ConnectivityResults& results);
    QCoro::Task<void> updateSsid();
    bool publish(std::uint64_t generation, std::optional<std::string> ssid);

    ProviderContainer& container_;
    ConnectivityHandler onConnectivityChanged_;
    std::uint64_t ssidGeneration_ = 0;
    bool onWifi_ = false;
    bool hasExclusions_ = false;
    bool permissionGranted_ = false;
    SubscriptionBag subscriptions_;
    LifetimeAnchor life_;
};

} // namespace orbelle
