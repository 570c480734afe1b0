// The records of signing in by QR code: this desktop's code and its state, and another device's code
// as the approving device scans and sees it. The secrets of a code print as "***".
#pragma once

#include "app/models/platform_device.h"
#include "app/models/record.h"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace orbelle {

// This desktop's sign-in code.
struct PlatformQrCode {
    std::string qrId;
    std::string scanSecret;     // shown in the code
    std::string pollSecret;     // never leaves this desktop except in its own status calls
    std::int64_t expiresAt = 0; // seconds since the epoch
    std::int64_t pollSeconds = 2;
    bool operator==(const PlatformQrCode&) const = default;

    // FormatException("Invalid QR code") unless the id and both secrets are texts.
    static PlatformQrCode fromJson(const Json& object);
    // At or past `expiresAt` on the application's clock.
    bool expired() const;
    // What the code shows: {"version": 1, "qr_id": ..., "scan_secret": ...}, in that order.
    std::string payload() const;
};
ORBELLE_RECORD(PlatformQrCode, ORBELLE_FIELD(qrId).key("qr_id"),
               ORBELLE_FIELD(scanSecret).key("scan_secret").secret(),
               ORBELLE_FIELD(pollSecret).key("poll_secret").secret(),
               ORBELLE_FIELD(expiresAt).key("expires_at"), ORBELLE_FIELD(pollSeconds).key("poll_seconds"))
template <> struct JsonCodec<PlatformQrCode> : OwnReaderCodec<PlatformQrCode, &PlatformQrCode::fromJson> {};

// A scanned code.
struct PlatformQrPayload {
    std::string qrId;
    std::string scanSecret;
    bool operator==(const PlatformQrPayload&) const = default;

    // None for anything but a version-1 payload with a non-empty id and secret; never throws.
    static std::optional<PlatformQrPayload> tryParse(std::string_view text);
};
ORBELLE_RECORD(PlatformQrPayload, ORBELLE_FIELD(qrId).key("qr_id"),
               ORBELLE_FIELD(scanSecret).key("scan_secret").secret())

// The state of a sign-in code, in the service's words ("pending" when it gives none).
struct PlatformQrStatus {
    std::string state = "pending";
    std::optional<std::string> failureCode;
    bool operator==(const PlatformQrStatus&) const = default;

    static PlatformQrStatus fromJson(const Json& object);
};
ORBELLE_RECORD(PlatformQrStatus, ORBELLE_FIELD(state), ORBELLE_FIELD(failureCode).key("failure_code"))
template <>
struct JsonCodec<PlatformQrStatus> : OwnReaderCodec<PlatformQrStatus, &PlatformQrStatus::fromJson> {};

// Another device's code as the approving device sees it: the desktop that asks, and the account's
// devices when the sign-in takes a device slot (never for a sign-in on the website).
struct PlatformQrScan {
    std::string platform;
    std::string model;
    std::string osVersion;
    std::string appVersion;
    std::optional<PlatformDeviceSummary> deviceSummary;
    bool operator==(const PlatformQrScan&) const = default;

    static PlatformQrScan fromJson(const Json& object);
};
ORBELLE_RECORD(PlatformQrScan, ORBELLE_FIELD(platform), ORBELLE_FIELD(model),
               ORBELLE_FIELD(osVersion).key("os_version"), ORBELLE_FIELD(appVersion).key("app_version"),
               ORBELLE_FIELD(deviceSummary).key("device_summary"))
template <> struct JsonCodec<PlatformQrScan> : OwnReaderCodec<PlatformQrScan, &PlatformQrScan::fromJson> {};

} // namespace orbelle
