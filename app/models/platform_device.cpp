/*
 * Reads a device summary from JSON and works out how it looks once a device is removed. The
 * summary reader takes the counts and times itself, hands a subscription object to the plan reader
 * and passes the list on to be read entry by entry. Removal works on a copy, so the summary it is
 * called on stays as it was.
 */
#include "app/models/platform_device.h"

#include "app/models/platform_fields.h"

#include <limits>

namespace orbelle {

// Reads the fields only for the checks that come with reading them. No value is kept, and the plan
// returned is always a default one.
PlatformDevicePlan PlatformDevicePlan::fromJson(const Json& object) {
    const PlatformFields f(object);
    (void)f.plainText("status");
    (void)f.plainText("plan_name");
    for (const char* key : {"plan_id", "upload", "download", "total", "expires_at"})
        f.requireNumber(key);
    return {};
}

PlatformDevice PlatformDevice::fromJson(const Json& object) {
    const PlatformFields f(object);
    PlatformDevice device;
    device.id = f.integer("id");
    device.type = f.plainTextOr("type", {});
    device.platform = f.plainTextOr("platform", {});
    device.model = f.plainTextOr("model", {});
    device.osVersion = f.plainTextOr("os_version", {});
    device.appVersion = f.plainTextOr("app_version", {});
    device.isCurrent = f.flag("is_current");
    device.status = f.plainTextOr("status", "offline");
    device.lastActiveAt = f.integerOrNone("last_active_at");
    // Checked like the other fields but not stored in the record.
    f.requireNumber("last_login_at");
    return device;
}

std::optional<QDateTime> PlatformDevice::lastActive() const {
    if (!lastActiveAt) return std::nullopt;
    return QDateTime::fromSecsSinceEpoch(*lastActiveAt, Qt::LocalTime);
}

std::vector<PlatformDevice> platformDeviceList(const Json& value) {
    std::vector<PlatformDevice> devices;
    // Anything but an array, null included, counts as no devices instead of failing the summary.
    if (!value.is_array()) return devices;
    devices.reserve(value.size());
    for (const Json& entry : value)
        devices.push_back(PlatformDevice::fromJson(entry));
    return devices;
}

PlatformDeviceSummary PlatformDeviceSummary::fromJson(const Json& object) {
    const PlatformFields f(object);
    PlatformDeviceSummary summary;
    summary.limit = f.integerOr("limit", 1);
    summary.unlimited = f.flag("unlimited");
    summary.used = f.integerOr("used", 0);
    summary.remaining = f.integerOrNone("remaining");
    summary.serverTime = f.integerOrNone("server_time");
    summary.heartbeatSeconds = f.integerOrNone("heartbeat_seconds");
    summary.offlineSeconds = f.integerOrNone("offline_seconds");
    // Without a subscription object the plan keeps its default.
    if (const Json* plan = f.objectOrNone("subscription")) summary.plan = PlatformDevicePlan::fromJson(*plan);
    summary.devices = platformDeviceList(f.at("devices"));
    return summary;
}

PlatformDeviceSummary PlatformDeviceSummary::without(std::int64_t deviceId) const {
    PlatformDeviceSummary copy = *this;
    const auto removed =
        std::erase_if(copy.devices, [&](const PlatformDevice& d) { return d.id == deviceId; });
    // An id that is not in the list leaves the counts alone. With 3 used and 0 remaining, a
    // removal gives 2 and 1; a remaining count of none stays none. The counts move by one even if
    // several entries shared the id.
    if (removed > 0) {
        // One slot fewer, never below 0 (nor past the ends of the range, whatever the service sent).
        copy.used = used > 0 ? used - 1 : 0;
        if (copy.remaining && *copy.remaining < std::numeric_limits<std::int64_t>::max()) ++*copy.remaining;
    }
    return copy;
}

ORBELLE_RECORD_CODEC(PlatformDevicePlan)
ORBELLE_RECORD_CODEC(PlatformDevice)
ORBELLE_RECORD_CODEC(PlatformDeviceSummary)

} // namespace orbelle
