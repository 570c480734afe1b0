// The account's signed-in devices and its device quota: one shared load at a time, emptied and
// loaded again whenever the signed-in account changes, and removing one device at a time.
//
//   auto& devices = container.notifier(platformDevicesProvider);
//   co_await devices.refresh();                     // concurrent callers share one request
//   PlatformDeviceRemoval r = co_await devices.revoke(id);
//   container.read(platformDevicesProvider).summary; // none before the first load
#pragma once

#include "app/common/async_utils.h"
#include "app/models/platform_device.h"
#include "app/platform/platform_http.h"
#include "app/providers/provider.h"

#include <qcoro/qcorotask.h>

#include <cstdint>
#include <optional>
#include <string>

namespace orbelle {

struct PlatformDevicesState {
    std::optional<PlatformDeviceSummary> summary = std::nullopt;
    bool loading = false;
    std::optional<std::string> error = std::nullopt;       // the last failed load or removal
    std::optional<std::int64_t> removingId = std::nullopt; // the device whose removal runs
    bool operator==(const PlatformDevicesState&) const = default;
};

enum class PlatformDeviceRemoval { removed, gone, failed };

class PlatformDevices final : public Notifier<PlatformDevicesState> {
public:
    PlatformDevicesState build() override;

    // Loads the device summary unless a load runs already; concurrent callers share it. Never fails.
    QCoro::Task<void> refresh();
    // Signs one other device out. Refused (failed, no request) while signed out or while another
    // removal runs.
    QCoro::Task<PlatformDeviceRemoval> revoke(std::int64_t deviceId);

private:
    QCoro::Task<void> refreshHeld();
    QCoro::Task<void> load(int generation);
    QCoro::Task<PlatformDeviceRemoval> revokeHeld(std::int64_t deviceId);
    // Signs out here after the service said the session is over; then empty.
    QCoro::Task<void> endSession();
    void accountChanged();
    void scheduleRefresh();
    void reset();
    std::optional<std::string> token();
    bool current(int generation) const { return mounted() && generation == generation_; }

    int generation_ = 0;
    std::optional<PlatformCancelToken> cancel_;
    JoinedLoad<> load_;
    // What the account was when last looked at: the token and the subscription's e-mail.
    std::optional<std::string> seenToken_;
    std::optional<std::string> seenEmail_;
};

// Kept for the whole run.
extern const NotifierProvider<PlatformDevices> platformDevicesProvider;

} // namespace orbelle
