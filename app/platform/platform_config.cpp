/*
 * Turns configuration text into a PlatformConfig, or throws FormatException at the first rule
 * broken. decode limits the size and parses, then fromJson checks the identity, the API origins,
 * the discovery settings with their keys, and last the remaining origins. Every address passes
 * through platformUris, which requires https, refuses private hosts and drops duplicates. Numeric
 * hosts are read in two ways, and either reading can refuse them.
 */
#include "app/platform/platform_config.h"

#include "app/common/errors.h"
#include "app/platform/platform_crypto.h"

#include <QString>
#include <QUrl>

#include <algorithm>
#include <cstdint>
#include <limits>

namespace orbelle {
namespace {

constexpr std::size_t kPlatformMaxKeys = 8;
constexpr std::size_t kPlatformMaxUrls = 64;
constexpr qsizetype kPlatformMaxUrlLength = 2048;

[[noreturn]] void platformReject(const char* message) {
    throw FormatException(message);
}

bool platformIdChar(char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '.' ||
           c == '_' || c == '-';
}

// The first character must be a letter or digit, so ".a" or "-a" fails. Key ids, checked by
// validPlatformKeyId, have the same alphabet and length limit but may begin with punctuation.
bool validPlatformId(const std::string& id) {
    if (id.empty() || id.size() > 80 || !platformIdChar(id[0]) || id[0] == '.' || id[0] == '_' ||
        id[0] == '-')
        return false;
    return std::all_of(id.begin(), id.end(), platformIdChar);
}

bool validPlatformKeyId(const std::string& id) {
    return !id.empty() && id.size() <= 80 && std::all_of(id.begin(), id.end(), platformIdChar);
}

// A member that may be absent or null.
const Json* platformMember(const Json& object, const char* key) {
    auto it = object.find(key);
    if (it == object.end() || it->is_null()) return nullptr;
    return &*it;
}

// Static because platformListOrEmpty returns a reference; a local empty list would be gone before
// its caller read it.
const Json& platformEmptyList() {
    static const Json empty = Json::array();
    return empty;
}

// Only an absent or null member becomes the empty list. A value of another type is returned as it
// is, and the list readers then reject it.
const Json& platformListOrEmpty(const Json& object, const char* key) {
    const Json* value = platformMember(object, key);
    return value ? *value : platformEmptyList();
}

std::optional<std::string> platformSingleOrigin(const Json& object, const char* key) {
    const Json* value = platformMember(object, key);
    if (!value) return std::nullopt;
    // Wrapping the value in a one-element list applies the same checks as for the other origins.
    // front() always has an element, since platformUris either throws or returns the one entry.
    return platformUris(Json::array({*value}), true).front();
}

// Digits of `base` (lower-case), saturating past 40 bits (out of range either way); none when a
// character is no digit of the base.
std::optional<std::int64_t> platformDigits(std::string_view digits, int base) {
    if (digits.empty()) return std::nullopt;
    std::int64_t value = 0;
    for (char c : digits) {
        // 99 is above both bases in use and marks a character that is no digit; "8" in base 8 is
        // refused by the same comparison.
        const int digit = c >= '0' && c <= '9' ? c - '0' : c >= 'a' && c <= 'f' ? c - 'a' + 10 : 99;
        if (digit >= base) return std::nullopt;
        // Clamping at each step keeps the product far below the 64-bit limit however long the text
        // is. The cap of 2^40 still exceeds any 32-bit address, so the range checks of the callers
        // see an oversized number as oversized.
        value = std::min<std::int64_t>(value * base + digit, std::int64_t{1} << 40);
    }
    return value;
}

// One dotted part as a general integer reader takes it: an optional sign, then decimal digits or
// "0x" and hexadecimal digits.
std::optional<std::int64_t> platformLooseInteger(std::string_view part) {
    bool negative = false;
    if (!part.empty() && (part[0] == '+' || part[0] == '-')) {
        negative = part[0] == '-';
        part.remove_prefix(1);
    }
    // "0x" with nothing after it is not taken as hexadecimal here; it goes to the decimal reader,
    // which stops at the "x" and gives none.
    const bool hex = part.size() > 2 && part[0] == '0' && part[1] == 'x';
    const auto value = platformDigits(hex ? part.substr(2) : part, hex ? 16 : 10);
    if (!value) return std::nullopt;
    return negative ? -*value : *value;
}

// One dotted part as the system's address reader takes it: "0x" hexadecimal ("0x" alone is zero),
// a leading 0 octal, otherwise decimal; no sign.
std::optional<std::int64_t> platformInetInteger(std::string_view part) {
    if (part.size() >= 2 && part[0] == '0' && part[1] == 'x')
        return part.size() == 2 ? std::optional<std::int64_t>(0) : platformDigits(part.substr(2), 16);
    // "010" is 8 here but 10 in platformLooseInteger, and "08" gives none because 8 is no octal
    // digit. A single "0" falls through to the decimal reader.
    if (part.size() >= 2 && part[0] == '0') return platformDigits(part.substr(1), 8);
    return platformDigits(part, 10);
}

// Takes the address with its first part in the top byte. Besides the private ranges 10/8,
// 172.16/12 and 192.168/16 it covers 0/8, loopback 127/8, link-local 169.254/16, the shared range
// 100.64/10, and everything from 224 up, which is multicast and reserved space.
bool privatePlatformAddress(std::uint32_t a) {
    const unsigned b0 = a >> 24, b1 = (a >> 16) & 0xFF;
    return b0 == 0 || b0 == 10 || b0 == 127 || b0 >= 224 || (b0 == 169 && b1 == 254) ||
           (b0 == 172 && b1 >= 16 && b1 <= 31) || (b0 == 192 && b1 == 168) ||
           (b0 == 100 && b1 >= 64 && b1 <= 127);
}

// Empty parts are kept, so "1..2" gives "1", "" and "2", and the empty one later fails as a
// number. The views point into the host's text, which must outlive them.
std::vector<std::string_view> platformHostParts(std::string_view host) {
    std::vector<std::string_view> parts;
    std::size_t start = 0;
    for (;;) {
        const std::size_t dot = host.find('.', start);
        parts.push_back(
            host.substr(start, dot == std::string_view::npos ? std::string_view::npos : dot - start));
        if (dot == std::string_view::npos) break;
        start = dot + 1;
    }
    return parts;
}

// Four parts read as general integers, each 0 to 255.
std::optional<bool> platformQuadPrivate(const std::vector<std::string_view>& parts) {
    if (parts.size() != 4) return std::nullopt;
    std::uint32_t address = 0;
    for (auto part : parts) {
        auto value = platformLooseInteger(part);
        if (!value) return std::nullopt;
        if (*value < 0 || *value > 255) return true;
        address = (address << 8) | static_cast<std::uint32_t>(*value);
    }
    return privatePlatformAddress(address);
}

// One to four parts in the shorthand forms a resolver accepts ("127.1", "2130706433").
std::optional<bool> platformShorthandPrivate(const std::vector<std::string_view>& parts) {
    if (parts.empty() || parts.size() > 4) return std::nullopt;
    std::vector<std::int64_t> values;
    for (auto part : parts) {
        auto value = platformInetInteger(part);
        if (!value) return std::nullopt;
        values.push_back(*value);
    }
    std::uint64_t address = 0;
    const std::size_t last = values.size() - 1;
    for (std::size_t i = 0; i < last; ++i) {
        if (values[i] > 255) return true;
        address |= static_cast<std::uint64_t>(values[i]) << (24 - 8 * i);
    }
    const std::int64_t lastMax = (std::int64_t{1} << (8 * (4 - last))) - 1;
    if (values[last] > lastMax) return true;
    address |= static_cast<std::uint64_t>(values[last]);
    return privatePlatformAddress(static_cast<std::uint32_t>(address));
}

std::string checkedPlatformUri(const Json& entry, bool originOnly) {
    if (!entry.is_string()) platformReject("Invalid platform URL");
    const std::string& text = entry.get_ref<const std::string&>();
    const QString qtext = QString::fromUtf8(text);
    if (qtext.size() > kPlatformMaxUrlLength) platformReject("Invalid platform URL");
    // A parser may trim or re-encode blanks and control characters; such a text is no URL here.
    for (QChar c : qtext)
        if (c.isSpace() || c.category() == QChar::Other_Control) platformReject("Invalid platform HTTPS URL");
    const QUrl url(qtext, QUrl::StrictMode);
    if (!url.isValid() || url.scheme() != QLatin1String("https") || url.host().isEmpty() ||
        !url.userInfo().isEmpty() || url.hasQuery() || url.hasFragment())
        platformReject("Invalid platform HTTPS URL");
    if (originOnly && !url.path().isEmpty() && url.path() != QLatin1String("/"))
        platformReject("Invalid platform HTTPS URL");
    // The encoded host is plain ASCII, and this one form serves both the private-host check and
    // the origin built below.
    const std::string host = url.host(QUrl::FullyEncoded).toStdString();
    if (isPrivatePlatformHost(host)) platformReject("Private platform destinations are forbidden");
    if (!originOnly) return url.toString(QUrl::FullyEncoded).toStdString();
    std::string origin = "https://" + host;
    if (url.port() >= 0 && url.port() != 443) origin += ":" + std::to_string(url.port());
    return origin;
}

} // namespace

// The pointer leads into the list itself and holds only while that list is neither changed nor
// destroyed. Null means no key has the id, which platformKeys also uses to refuse duplicates.
const std::string* findPlatformKey(const PlatformKeys& keys, std::string_view id) {
    for (const auto& key : keys)
        if (key.id == id) return &key.bytes;
    return nullptr;
}

bool isPrivatePlatformHost(std::string_view rawHost) {
    std::string host(rawHost);
    std::transform(host.begin(), host.end(), host.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    // "localhost." and "10.0.0.1." name the same destinations as without the dot.
    while (!host.empty() && host.back() == '.')
        host.pop_back();
    if (host.empty()) return true;
    // A colon can only come from an IPv6 literal, as the port is not part of the host; all such
    // literals are refused, public ones included.
    if (host == "localhost" || host.ends_with(".localhost") || host.ends_with(".local") ||
        host.find(':') != std::string::npos)
        return true;
    const auto parts = platformHostParts(host);
    const auto quad = platformQuadPrivate(parts);
    const auto shorthand = platformShorthandPrivate(parts);
    return quad.value_or(false) || shorthand.value_or(false);
}

// Keeps the order of first appearance and compares entries after normalising. The limit counts
// entries before duplicates are dropped, and an empty list is accepted, so a caller that needs an
// entry must check for it.
std::vector<std::string> platformUris(const Json& value, bool originOnly) {
    if (!value.is_array() || value.size() > kPlatformMaxUrls) platformReject("Invalid platform URL list");
    std::vector<std::string> out;
    for (const auto& entry : value) {
        std::string uri = checkedPlatformUri(entry, originOnly);
        if (std::find(out.begin(), out.end(), uri) == out.end()) out.push_back(std::move(uri));
    }
    return out;
}

PlatformKeys platformKeys(const Json& value, std::string_view keyField,
                          std::optional<std::string_view> algorithm) {
    if (!value.is_array() || value.size() > kPlatformMaxKeys) platformReject("Invalid platform key list");
    PlatformKeys keys;
    for (const auto& entry : value) {
        if (!entry.is_object()) platformReject("Expected a platform JSON object");
        const auto id = entry.find("id");
        if (id == entry.end() || !id->is_string() || !validPlatformKeyId(id->get_ref<const std::string&>()) ||
            findPlatformKey(keys, id->get_ref<const std::string&>()))
            platformReject("Invalid platform key");
        // Without an algorithm argument the entries are not asked for one; the decryption keys
        // rely on the single algorithm member of their enclosing object.
        if (algorithm) {
            const auto alg = entry.find("algorithm");
            if (alg == entry.end() || !alg->is_string() || alg->get_ref<const std::string&>() != *algorithm)
                platformReject("Invalid platform key");
        }
        const auto field = entry.find(std::string(keyField));
        if (field == entry.end() || !field->is_string()) platformReject("Invalid platform key");
        std::string bytes = decodePlatformBase64(field->get_ref<const std::string&>());
        // 32 bytes is the length of both an Ed25519 public key and an AES-256 key.
        if (bytes.size() != 32) platformReject("Platform keys must contain 32 bytes");
        keys.push_back({id->get<std::string>(), std::move(bytes)});
    }
    return keys;
}

PlatformConfig PlatformConfig::decode(std::string_view text) {
    if (text.size() > kPlatformConfigMaxBytes) platformReject("Platform configuration exceeds size limit");
    const Json object = parsePlatformJson(text);
    if (!object.is_object()) platformReject("Expected a platform JSON object");
    return fromJson(object);
}

PlatformConfig PlatformConfig::fromJson(const Json& object) {
    if (!object.is_object()) platformReject("Expected a platform JSON object");
    PlatformConfig config;

    const auto schema = object.find("schema_version");
    const auto id = object.find("platform_id");
    const auto version = object.find("config_version");
    const bool schemaOk = schema != object.end() && schema->is_number() && *schema == 1;
    const bool idOk =
        id != object.end() && id->is_string() && validPlatformId(id->get_ref<const std::string&>());
    bool versionOk = false;
    // The unsigned case comes first because is_number_integer is also true for unsigned values. A
    // number above the signed 64-bit maximum would turn negative when read as int64, so it is
    // compared unsigned and refused.
    if (version != object.end() && version->is_number_unsigned())
        versionOk = version->get<std::uint64_t>() >= 1 &&
                    version->get<std::uint64_t>() <=
                        static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max());
    else if (version != object.end() && version->is_number_integer())
        versionOk = version->get<std::int64_t>() >= 1;
    if (!schemaOk || !idOk || !versionOk) platformReject("Invalid platform configuration identity");
    config.platformId = id->get<std::string>();
    config.configVersion = version->get<std::int64_t>();

    const auto api = object.find("api");
    const Json* discoveryMember = platformMember(object, "discovery");
    const Json discovery = discoveryMember ? *discoveryMember : Json::object();
    if (api == object.end() || !api->is_object() || !discovery.is_object())
        platformReject("Expected a platform JSON object");
    const Json* decryptionMember = platformMember(discovery, "decryption");
    const Json decryption = decryptionMember ? *decryptionMember : Json::object();
    if (!decryption.is_object()) platformReject("Expected a platform JSON object");

    if (const Json* prefix = platformMember(*api, "path_prefix")) {
        if (!prefix->is_string() || prefix->get_ref<const std::string&>() != "/api/v1/")
            platformReject("Unsupported platform API path prefix");
    }
    const auto origins = api->find("origins");
    // A missing "origins" is passed on as null, which platformUris rejects for not being an array;
    // an empty array gets past it and is caught by the next check.
    config.apiOrigins = platformUris(origins == api->end() ? Json() : *origins, true);
    if (config.apiOrigins.empty()) platformReject("No platform API origins configured");

    config.discoverySources = platformUris(platformListOrEmpty(discovery, "sources"), false);
    config.discoveryVerificationKeys =
        platformKeys(platformListOrEmpty(discovery, "verification_keys"), "public_key_base64", "Ed25519");
    config.configurationVerificationKeys = platformKeys(
        platformListOrEmpty(object, "configuration_verification_keys"), "public_key_base64", "Ed25519");
    // Sources are useless without a key to verify what they deliver. Keys without sources are
    // accepted.
    if (!config.discoverySources.empty() && config.discoveryVerificationKeys.empty())
        platformReject("Discovery sources require verification keys");
    // An absent, null or empty object means no encryption settings; any member at all makes the
    // algorithm mandatory.
    if (!decryption.empty()) {
        const auto algorithm = decryption.find("algorithm");
        if (algorithm == decryption.end() || !algorithm->is_string() ||
            algorithm->get_ref<const std::string&>() != "AES-256-GCM")
            platformReject("Unsupported discovery encryption");
    }
    config.discoveryDecryptionKeys = platformKeys(platformListOrEmpty(decryption, "keys"), "key_base64");

    const Json& legacy = platformListOrEmpty(object, "legacy_origins");
    // Called only for its checks. The loop below stores the texts as written, so a trailing "/"
    // and duplicates stay, unlike in the other origin lists; it can read each entry as a string
    // because this call has already refused others.
    platformUris(legacy, true);
    for (const auto& entry : legacy)
        config.legacyOrigins.push_back(entry.get<std::string>());
    config.websiteOrigin = platformSingleOrigin(object, "website_origin");
    config.supportOrigin = platformSingleOrigin(object, "support_origin");
    config.consoleOrigins = platformUris(platformListOrEmpty(object, "console_origins"), true);
    config.raw = object;
    return config;
}

} // namespace orbelle
