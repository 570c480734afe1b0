// The devices signed in to the account and the account's device quota, as the service reports them
// (the answer of user/devices, and inside the session, device-limit and QR-scan answers).
//
// Numbers take any JSON number (a fraction is cut toward zero); a value of another JSON type than its
// field's fails the record.
#pragma once

#include "app/models/record.h"

#include <QDateTime>

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace orbelle {

// The subscription object a device summary or heartbeat may carry. Nothing of it is kept: the
// reader only checks its members' types, so a summary's plan says whether the answer carried one.
struct PlatformDevicePlan {
    bool operator==(const PlatformDevicePlan&) const = default;

    static PlatformDevicePlan fromJson(const Json& object);
};
ORBELLE_RECORD(PlatformDevicePlan)
template <>
struct JsonCodec<PlatformDevicePlan> : OwnReaderCodec<PlatformDevicePlan, &PlatformDevicePlan::fromJson> {};

struct PlatformDevice {
    std::int64_t id = 0;
    std::string type;
    std::string platform;
    std::string model;
    std::string osVersion;
    std::string appVersion;
    bool isCurrent = false; // this installation
    std::string status = "offline";
    std::optional<std::int64_t> lastActiveAt; // seconds since the epoch
    bool operator==(const PlatformDevice&) const = default;

    // Without a numeric "id" the device is refused.
    static PlatformDevice fromJson(const Json& object);
    bool desktop() const { return type == "desktop"; }
    bool online() const { return status == "online"; }
    // The moment of `lastActiveAt` in local time, for showing.
    std::optional<QDateTime> lastActive() const;
};
ORBELLE_RECORD(PlatformDevice, ORBELLE_FIELD(id), ORBELLE_FIELD(type), ORBELLE_FIELD(platform),
               ORBELLE_FIELD(model), ORBELLE_FIELD(osVersion).key("os_version"),
               ORBELLE_FIELD(appVersion).key("app_version"), ORBELLE_FIELD(isCurrent).key("is_current"),
               ORBELLE_FIELD(status), ORBELLE_FIELD(lastActiveAt).key("last_active_at"))
template <> struct JsonCodec<PlatformDevice> : OwnReaderCodec<PlatformDevice, &PlatformDevice::fromJson> {};

struct PlatformDeviceSummary {
    std::int64_t limit = 1; // devices the account may sign in
    bool unlimited = false;
    std::int64_t used = 0;
    std::optional<std::int64_t> remaining;
    std::optional<std::int64_t> serverTime; // the service's clock, seconds
    std::optional<std::int64_t> heartbeatSeconds;
    std::optional<std::int64_t> offlineSeconds;
    std::optional<PlatformDevicePlan> plan; // "subscription"; none also when that is no object
    std::vector<PlatformDevice> devices;
    bool operator==(const PlatformDeviceSummary&) const = default;

    // "devices" that is no list reads as none; an element of it that is no object fails the summary.
    static PlatformDeviceSummary fromJson(const Json& object);
    // A copy without the device `deviceId`, its slot counted free again.
    PlatformDeviceSummary without(std::int64_t deviceId) const;
};
ORBELLE_RECORD(PlatformDeviceSummary, ORBELLE_FIELD(limit), ORBELLE_FIELD(unlimited), ORBELLE_FIELD(used),
               ORBELLE_FIELD(remaining), ORBELLE_FIELD(serverTime).key("server_time"),
               ORBELLE_FIELD(heartbeatSeconds).key("heartbeat_seconds"),
               ORBELLE_FIELD(offlineSeconds).key("offline_seconds"), ORBELLE_FIELD(plan).key("subscription"),
               ORBELLE_FIELD(devices))
template <>
struct JsonCodec<PlatformDeviceSummary>
    : OwnReaderCodec<PlatformDeviceSummary, &PlatformDeviceSummary::fromJson> {};

// The elements of a "devices" list, each an object read as a device; a value that is no list gives
// none. Shared by the summary and the device-limit answer.
std::vector<PlatformDevice> platformDeviceList(const Json& value);

} // namespace orbelle
