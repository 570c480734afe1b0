/*
 * Turns three kinds of trigger into runs of updateSsid(): a connectivity report, the exclusion
 * list becoming empty or non-empty, and the location permission being granted or lost. Runs may
 * overlap while a name is being read, so each takes a number from ssidGeneration_ and publish()
 * lets only the newest one write to the state.
 */
#include "app/manager/connectivity_manager.h"

#include "app/common/async_utils.h"
#include "app/common/errors.h"
#include "app/common/print.h"
#include "app/providers/app.h"
#include "app/providers/config.h"
#include "app/providers/location_permissions.h"
#include "app/providers/provider.h"

#include <algorithm>

namespace orbelle {

ConnectivityManager::ConnectivityManager(ProviderContainer& container,
                                         ConnectivityHandler onConnectivityChanged,
                                         ConnectivityMonitor& monitor)
    : container_(container), onConnectivityChanged_(std::move(onConnectivityChanged)) {
    subscriptions_.add(
        monitor.changes().listen([this](const ConnectivityResults& results) { handleReport(results); }));
    hasExclusions_ = !container_.read(excludeSSIDsProvider).empty();
    subscriptions_.add(
        container_.listen(excludeSSIDsProvider,
                          [this](const std::vector<std::string>*, const std::vector<std::string>& excluded) {
                              // True while emptiness is unchanged: going from one name to two
                              // compares false with false and returns, going from one to none
                              // compares true with false and updates.
                              if (excluded.empty() == !hasExclusions_) return;
                              hasExclusions_ = !excluded.empty();
                              detachFor(life_, updateSsid());
                          }));
    permissionGranted_ = container_.read(locationPermissionsProvider) == WifiSsidPermission::granted;
    subscriptions_.add(container_.listen(
        locationPermissionsProvider, [this](const WifiSsidPermission*, const WifiSsidPermission& permission) {
            // The values other than granted count as one, so a move between them starts no new
            // read.
            const bool granted = permission == WifiSsidPermission::granted;
            if (granted == permissionGranted_) return;
            permissionGranted_ = granted;
            detachFor(life_, updateSsid());
        }));
}

void ConnectivityManager::handleReport(const ConnectivityResults& results) {
    // Set before updateSsid(), which decides by this flag whether to read at all.
    onWifi_ = std::find(results.begin(), results.end(), ConnectivityResult::wifi) != results.end();
    detachFor(life_, updateSsid());
    if (onConnectivityChanged_) onConnectivityChanged_(results);
}

QCoro::Task<void> ConnectivityManager::updateSsid() {
    // Counted before the early exit, so leaving Wi-Fi also outdates a read under way: run 2
    // publishes no name, and the late answer of run 1 fails the check in publish().
    const std::uint64_t generation = ++ssidGeneration_;
    if (!onWifi_ || container_.read(safeModeProvider) || container_.read(excludeSSIDsProvider).empty()) {
        publish(generation, std::nullopt);
        co_return;
    }
    const TaskGuard owner = life_;
    WifiSsidManager* reader = container_.read(wifiSsidManagerProvider);
    auto read = [reader] { return reader->getSsid(); };
    Settled<std::optional<std::string>> outcome =
        co_await settle<std::optional<std::string>>(std::move(read));
    // The manager may have been destroyed during the await, so this comes before any use of a
    // member; the guard itself lives in the coroutine frame.
    if (!owner.alive()) co_return;
    if (outcome.error) {
        commonPrint().log("Unable to read the Wi-Fi SSID: " + compactError(outcome.error), LogLevel::warning);
        publish(generation, std::nullopt);
        co_return;
    }
    const std::optional<std::string> ssid = outcome.take();
    if (publish(generation, ssid)) commonPrint().log("Wi-fi SSID: " + ssid.value_or("null"), LogLevel::info);
}

bool ConnectivityManager::publish(std::uint64_t generation, std::optional<std::string> ssid) {
    if (generation != ssidGeneration_) return false;
    container_.notifier(currentSSIDProvider).setState(std::move(ssid));
    return true;
}

} // namespace orbelle
