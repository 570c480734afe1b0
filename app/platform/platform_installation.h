// Who this installation is to the service: a random id and key kept in the secure store, a
// fingerprint of the machine (so a reinstall on the same machine is recognised) and a short device
// profile. The sign-in and device requests carry them as the installation fields.
//
//   PlatformInstallationStore store(secureStore());
//   PlatformInstallation id = co_await store.load();
//   Json fields = platformInstallationFields(id, readPlatformDeviceProfile(version));
#pragma once

#include "app/common/json.h"

#include <qcoro/qcorotask.h>

#include <optional>
#include <string>
#include <string_view>

namespace orbelle {

class SecureStore;

struct PlatformInstallation {
    std::string id;                         // UUID version 4, lower-case canonical form
    std::string key;                        // 64 lower-case hex digits
    std::optional<std::string> fingerprint; // 64 lower-case hex digits
    bool operator==(const PlatformInstallation&) const = default;
};
// The key is a secret: written "***".
std::string toString(const PlatformInstallation& installation);

struct PlatformDeviceProfile {
    std::string platform;  // always this build's platform name
    std::string model;     // at most 120 characters
    std::string osVersion; // at most 64
    std::string appVersion;
    bool operator==(const PlatformDeviceProfile&) const = default;
    // {"platform", "model", "os_version", "app_version"}
    Json fields() const;
};
std::string toString(const PlatformDeviceProfile& profile);

// Where the machine's identity and names are read. Tests point them at files of their own; an unset
// host name or system version asks the system.
struct PlatformDeviceSources {
    std::string machineId = "/etc/machine-id";
    std::string fallbackMachineId = "/var/lib/dbus/machine-id";
    std::string machineInfo = "/etc/machine-info"; // PRETTY_HOSTNAME=...
    std::string productName = "/sys/class/dmi/id/product_name";
    std::optional<std::string> hostName;
    std::optional<std::string> systemVersion;
};

// The fingerprint text of a machine identity: none for an empty or placeholder identity.
std::optional<std::string> desktopFingerprintOf(std::string_view guid);
// This machine's fingerprint (from its machine id, written 8-4-4-4-12), or none.
std::optional<std::string> readPlatformDeviceFingerprint(const PlatformDeviceSources& sources = {});
// The device profile with the given application version.
PlatformDeviceProfile readPlatformDeviceProfile(std::string_view appVersion,
                                                const PlatformDeviceSources& sources = {});

class PlatformInstallationStore {
public:
    static constexpr std::string_view kIdKey = "wrenly.platform.installation.id";
    static constexpr std::string_view kKeyKey = "wrenly.platform.installation.key";

    explicit PlatformInstallationStore(SecureStore& storage, PlatformDeviceSources sources = {});

    // The stored identity, or a new one written to the store (the id first) when either value is
    // missing or malformed. Errors of the store reach the caller.
    QCoro::Task<PlatformInstallation> load();

private:
    SecureStore& storage_;
    PlatformDeviceSources sources_;
};

// The request fields: "installation_id", "installation_key", "device_fingerprint" (only with a
// fingerprint), then the device profile's fields.
Json platformInstallationFields(const PlatformInstallation& installation,
                                const PlatformDeviceProfile& profile);

} // namespace orbelle
