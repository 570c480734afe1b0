/*
 * Reads the service's answers about QR sign-in into records, and turns a sign-in code into the
 * text it shows and back again. The showing side goes from fromJson to payload; the scanning side
 * hands that text to tryParse, which looks for the same version and member names. A bad id or
 * secret in a service answer throws, while scanned text that does not fit gives none, because a
 * scan can deliver anything.
 */
#include "app/models/platform_qr.h"

#include "app/common/errors.h"
#include "app/common/json.h"
#include "app/models/platform_fields.h"

namespace orbelle {

namespace {

// Serves the id as well as the two secrets. An empty text passes here, whereas tryParse refuses
// one. The error carries neither key nor value.
std::string qrSecret(const PlatformFields& f, std::string_view key) {
    const Json& v = f.at(key);
    if (!v.is_string()) throw FormatException("Invalid QR code");
    return v.get<std::string>();
}

// A non-empty text member, or none.
const std::string* qrFilledText(const Json& object, const char* key) {
    // The result points into `object`, so it is valid only while that JSON lives unchanged.
    auto it = object.find(key);
    if (it == object.end() || !it->is_string() || it->get_ref<const std::string&>().empty()) return nullptr;
    return &it->get_ref<const std::string&>();
}

} // namespace

PlatformQrCode PlatformQrCode::fromJson(const Json& object) {
    const PlatformFields f(object);
    PlatformQrCode code;
    code.qrId = qrSecret(f, "qr_id");
    code.scanSecret = qrSecret(f, "scan_secret");
    code.pollSecret = qrSecret(f, "poll_secret");
    code.expiresAt = f.integerOr("expires_at", 0);
    code.pollSeconds = f.integerOr("poll_seconds", 2);
    return code;
}

bool PlatformQrCode::expired() const {
    // The limit itself counts as expired: with expiresAt 100, second 99 is still in time and
    // second 100 is not.
    return expiresAt <= platformNowSeconds();
}

std::string PlatformQrCode::payload() const {
    // pollSecret stays out, since anyone who sees the screen can read this text.
    Json out = Json::object();
    out["version"] = 1;
    out["qr_id"] = qrId;
    out["scan_secret"] = scanSecret;
    // Texts from the service are valid UTF-8; a damaged one must not stop the code from showing.
    return out.dump(-1, ' ', false, Json::error_handler_t::replace);
}

std::optional<PlatformQrPayload> PlatformQrPayload::tryParse(std::string_view text) {
    Json json;
    try {
        json = parseBoundedJson(text);
    } catch (const Json::exception&) {
        return std::nullopt;
    }
    if (!json.is_object()) return std::nullopt;
    const auto version = json.find("version");
    // The number 1.0 equals 1 and passes too; the text "1" and true do not.
    if (version == json.end() || !version->is_number() || *version != 1) return std::nullopt;
    const std::string* qrId = qrFilledText(json, "qr_id");
    const std::string* scanSecret = qrFilledText(json, "scan_secret");
    if (!qrId || !scanSecret) return std::nullopt;
    // Copies both texts, as the pointers lead into the local `json`.
    return PlatformQrPayload{*qrId, *scanSecret};
}

PlatformQrStatus PlatformQrStatus::fromJson(const Json& object) {
    const PlatformFields f(object);
    f.requireNumber("expires_at");
    return {f.plainTextOr("state", "pending"), f.plainText("failure_code")};
}

PlatformQrScan PlatformQrScan::fromJson(const Json& object) {
    const PlatformFields f(object);
    PlatformQrScan scan;
    // Without this object the four descriptions stay empty and the scan still reads.
    if (const Json* desktop = f.objectOrNone("desktop")) {
        const PlatformFields d(*desktop);
        scan.platform = d.plainTextOr("platform", {});
        scan.model = d.plainTextOr("model", {});
        scan.osVersion = d.plainTextOr("os_version", {});
        scan.appVersion = d.plainTextOr("app_version", {});
    }
    (void)f.plainText("state");
    f.requireNumber("expires_at");
    // A sign-in on the website takes no device slot.
    if (f.at("target") != "web") {
        // A nested summary wins; otherwise its members are read from the answer itself.
        const Json* summary = f.objectOrNone("device_summary");
        scan.deviceSummary = PlatformDeviceSummary::fromJson(summary ? *summary : object);
    }
    return scan;
}

ORBELLE_RECORD_CODEC(PlatformQrCode)
ORBELLE_RECORD_CODEC(PlatformQrPayload)
ORBELLE_RECORD_CODEC(PlatformQrStatus)
ORBELLE_RECORD_CODEC(PlatformQrScan)

} // namespace orbelle
