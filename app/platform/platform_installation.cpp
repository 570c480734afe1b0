/*
 * Turns a stored random id and key, a hash of the machine id and a few device names into one flat
 * JSON object. load() computes the fingerprint afresh, then takes the stored id and key if both
 * pass their patterns, or makes and writes a new pair. The device profile is read separately, and
 * platformInstallationFields() merges the two. Trouble reading the device files ends in a missing
 * fingerprint or a fallback text, while failures of the random source or the store reach the
 * caller of load().
 */
#include "app/platform/platform_installation.h"

#include "app/common/package_info.h"
#include "app/common/secure_store.h"
#include "app/common/string_utils.h"

#include <QSysInfo>

#include <openssl/rand.h>

#include <array>
#include <cctype>
#include <fstream>
#include <regex>
#include <sstream>
#include <stdexcept>

namespace orbelle {

namespace {

// desktopFingerprintOf() gives no fingerprint for these, since machines sharing one would look
// like the same device. It compares them with lower-cased text, so new entries must be lower case
// and in the 8-4-4-4-12 form.
constexpr std::string_view kPlaceholderMachineGuids[] = {
    "00000000-0000-0000-0000-000000000000",
    "ffffffff-ffff-ffff-ffff-ffffffffffff",
    "03000200-0400-0500-0006-000700080009",
    "00020003-0004-0005-0006-000700080009",
};

// Small files of the system; a missing or unreadable one is none. Read with a cap, so a device
// file that never ends cannot hold the caller.
std::optional<std::string> readDeviceFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) return std::nullopt;
    std::string text(4096, '\0');
    in.read(text.data(), static_cast<std::streamsize>(text.size()));
    // A file shorter than the buffer sets the fail and end bits, which is the normal case, so just
    // bad() counts as an error. The real length comes from gcount(): a 33-byte file is cut from
    // 4096 to 33.
    if (in.bad()) return std::nullopt;
    text.resize(static_cast<std::size_t>(in.gcount()));
    return text;
}

// True for empty text as well; the caller checks the length first.
bool deviceHexDigits(std::string_view text) {
    for (char c : text)
        if (!std::isxdigit(static_cast<unsigned char>(c))) return false;
    return true;
}

// A machine id is 32 hex digits; written like the other desktops' hardware UUIDs, so the placeholder
// checks see the same shape.
std::string machineIdAsGuid(std::string_view machineId) {
    const std::string id = toLowerUnicode(trim(machineId));
    // Text of another shape is passed on trimmed and lower-cased, and still gets a fingerprint. A
    // proper id is cut at 8, 12, 16 and 20: "0123456789abcdef0123456789abcdef" becomes
    // "01234567-89ab-cdef-0123-456789abcdef".
    if (id.size() != 32 || !deviceHexDigits(id)) return id;
    return id.substr(0, 8) + "-" + id.substr(8, 4) + "-" + id.substr(12, 4) + "-" + id.substr(16, 4) + "-" +
           id.substr(20);
}

std::optional<std::string> readMachineId(const PlatformDeviceSources& sources) {
    // The first file with non-blank text wins. Swapping the order would change the fingerprint of
    // a machine whose two files differ.
    for (const std::string* path : {&sources.machineId, &sources.fallbackMachineId}) {
        const std::optional<std::string> text = readDeviceFile(*path);
        if (text && !trim(*text).empty()) return text;
    }
    return std::nullopt;
}

// The value of one KEY=VALUE line of an environment-style file, its shell quotes taken off.
std::string machineInfoValue(std::string_view value) {
    value = trimmedView(value, WhiteSpace::ascii);
    // The length check keeps a lone quote from counting as both the opening and the closing one.
    // Unquoted or unevenly quoted text is returned as it stands.
    if (value.size() < 2 || (value.front() != '"' && value.front() != '\'') || value.back() != value.front())
        return std::string(value);
    const char quote = value.front();
    value = value.substr(1, value.size() - 2);
    if (quote == '\'') return std::string(value);
    std::string out;
    for (std::size_t i = 0; i < value.size(); ++i) {
        // Inside double quotes a backslash gives way to the character after it, so "My \"big\" PC"
        // yields My "big" PC. A backslash at the very end has nothing to escape and is kept.
        if (value[i] == '\\' && i + 1 < value.size()) ++i;
        out += value[i];
    }
    return out;
}

std::string prettyHostName(const std::string& path) {
    const std::optional<std::string> text = readDeviceFile(path);
    if (!text) return {};
    std::istringstream lines(*text);
    std::string line;
    while (std::getline(lines, line)) {
        const std::string_view view = trimmedView(line, WhiteSpace::ascii);
        constexpr std::string_view key = "PRETTY_HOSTNAME=";
        // The key must open the trimmed line, so a commented-out entry is passed over. The first
        // match decides, even when its value is empty.
        if (view.substr(0, key.size()) == key) return machineInfoValue(view.substr(key.size()));
    }
    return {};
}

// Trimmed, cut to `limit` characters, the fallback when empty.
std::string clippedDeviceText(std::string_view text, int limit, std::string_view fallback) {
    const std::string value = trim(text);
    // Trimming comes before the cut, so leading blanks don't use up the limit. The fallback is
    // returned uncut.
    if (value.empty()) return std::string(fallback);
    return take(value, limit);
}

std::string clippedAppVersion(std::string_view text) {
    if (text.empty()) return "1.0.0";
    return take(text, 64);
}

std::string installationRandomBytes(std::size_t count) {
    std::string bytes(count, '\0');
    // RAND_bytes returns 1 on success. Without the throw, the zero-filled buffer could end up as
    // an id or a key.
    if (RAND_bytes(reinterpret_cast<unsigned char*>(bytes.data()), static_cast<int>(count)) != 1)
        throw std::runtime_error("secure random source unavailable");
    return bytes;
}

std::string installationHex(std::string_view bytes) {
    static constexpr char digits[] = "0123456789abcdef";
    std::string out;
    out.reserve(bytes.size() * 2);
    // Reading the bytes as unsigned keeps values from 0x80 up from giving a negative index after
    // the shift; 0xA7 becomes "a7".
    for (unsigned char b : bytes) {
        out += digits[b >> 4];
        out += digits[b & 0x0F];
    }
    return out;
}

std::string newInstallationId() {
    std::string bytes = installationRandomBytes(16);
    // Sets the version and variant bits of a version 4 UUID, which validInstallationId() demands.
    // For byte 6, 0x9C becomes 0x4C; for byte 8, 0x1F becomes 0x9F. Without this, most new ids
    // would fail the check at the next load and be replaced.
    bytes[6] = static_cast<char>((static_cast<unsigned char>(bytes[6]) & 0x0F) | 0x40);
    bytes[8] = static_cast<char>((static_cast<unsigned char>(bytes[8]) & 0x3F) | 0x80);
    const std::string h = installationHex(bytes);
    return h.substr(0, 8) + "-" + h.substr(8, 4) + "-" + h.substr(12, 4) + "-" + h.substr(16, 4) + "-" +
           h.substr(20);
}

bool validInstallationId(const std::optional<std::string>& id) {
    static const std::regex pattern("^[0-9a-f]{8}-[0-9a-f]{4}-4[0-9a-f]{3}-[89ab][0-9a-f]{3}-[0-9a-f]{12}$");
    return id && std::regex_match(*id, pattern);
}

bool validInstallationKey(const std::optional<std::string>& key) {
    // 64 digits match the 32 random bytes that load() writes as hex; upper-case digits are
    // refused.
    static const std::regex pattern("^[0-9a-f]{64}$");
    return key && std::regex_match(*key, pattern);
}

} // namespace

std::string toString(const PlatformInstallation& installation) {
    return "PlatformInstallation(id: " + installation.id +
           ", key: ***, fingerprint: " + installation.fingerprint.value_or("null") + ")";
}

std::string toString(const PlatformDeviceProfile& profile) {
    return "PlatformDeviceProfile(platform: " + profile.platform + ", model: " + profile.model +
           ", osVersion: " + profile.osVersion + ", appVersion: " + profile.appVersion + ")";
}

// platformInstallationFields() copies these names into the same object as the installation's own,
// so a new name here must differ from those or it would overwrite them.
Json PlatformDeviceProfile::fields() const {
    Json json = Json::object();
    json["platform"] = platform;
    json["model"] = model;
    json["os_version"] = osVersion;
    json["app_version"] = appVersion;
    return json;
}

std::optional<std::string> desktopFingerprintOf(std::string_view guid) {
    // Normalised before the comparison, so an upper-case placeholder is caught too.
    const std::string identity = toLowerUnicode(trim(guid));
    if (identity.empty()) return std::nullopt;
    for (std::string_view placeholder : kPlaceholderMachineGuids)
        if (identity == placeholder) return std::nullopt;
    // The platform name and "v1" are part of the hashed text, so the same machine id gives another
    // result under another platform name. Changing any part of this text changes the fingerprint
    // of existing machines.
    return toSha256("orbelle:" + std::string(kPlatformName) + "-device:v1:" + identity);
}

std::optional<std::string> readPlatformDeviceFingerprint(const PlatformDeviceSources& sources) {
    // A fingerprint is optional, so an exception here counts as having none and load() can go on.
    try {
        const std::optional<std::string> machineId = readMachineId(sources);
        if (!machineId) return std::nullopt;
        return desktopFingerprintOf(machineIdAsGuid(*machineId));
    } catch (const std::exception&) {
        return std::nullopt;
    }
}

PlatformDeviceProfile readPlatformDeviceProfile(std::string_view appVersion,
                                                const PlatformDeviceSources& sources) {
    // The names are tried from the one a user can set to the hardware's: pretty host name, host
    // name, product name. A host name given as blank text still moves on to the product name,
    // since value_or() replaces just an unset one.
    std::string name = trim(prettyHostName(sources.machineInfo));
    if (name.empty()) name = trim(sources.hostName.value_or(QSysInfo::machineHostName().toStdString()));
    if (name.empty()) name = trim(readDeviceFile(sources.productName).value_or(std::string()));
    const std::string system = sources.systemVersion.value_or(QSysInfo::prettyProductName().toStdString());

    PlatformDeviceProfile profile;
    profile.platform = std::string(kPlatformName);
    profile.model = clippedDeviceText(name, 120, kPlatformName);
    profile.osVersion = clippedDeviceText(system, 64, kPlatformName);
    profile.appVersion = clippedAppVersion(appVersion);
    return profile;
}

PlatformInstallationStore::PlatformInstallationStore(SecureStore& storage, PlatformDeviceSources sources)
    : storage_(storage), sources_(std::move(sources)) {}

QCoro::Task<PlatformInstallation> PlatformInstallationStore::load() {
    PlatformInstallation installation;
    // Read on each load and not stored, so it follows the machine even when the id and key come
    // from the store. Both return paths below carry it.
    installation.fingerprint = readPlatformDeviceFingerprint(sources_);
    const std::optional<std::string> id = co_await storage_.read(std::string(kIdKey));
    const std::optional<std::string> key = co_await storage_.read(std::string(kKeyKey));
    // One bad value is enough to drop the pair: a valid id with a missing key gets a new id too.
    if (validInstallationId(id) && validInstallationKey(key)) {
        installation.id = *id;
        installation.key = *key;
        co_return installation;
    }
    // Both are replaced together: a key is only ever meaningful with the id it was made with.
    installation.id = newInstallationId();
    installation.key = installationHex(installationRandomBytes(32));
    co_await storage_.write(std::string(kIdKey), installation.id);
    co_await storage_.write(std::string(kKeyKey), installation.key);
    co_return installation;
}

Json platformInstallationFields(const PlatformInstallation& installation,
                                const PlatformDeviceProfile& profile) {
    Json fields = Json::object();
    fields["installation_id"] = installation.id;
    fields["installation_key"] = installation.key;
    if (installation.fingerprint) fields["device_fingerprint"] = *installation.fingerprint;
    const Json device = profile.fields();
    for (const auto& [name, value] : device.items())
        fields[name] = value;
    return fields;
}

} // namespace orbelle
