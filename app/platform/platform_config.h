// The description of one deployment of the service: its identity, the API origins and path prefix,
// the discovery sources with the keys that verify and decrypt them, the keys that verify platform
// configuration files, and the website, support and console origins. Built only from a JSON object,
// strictly: any malformed value rejects the whole document with a FormatException.
//
//   PlatformConfig config = PlatformConfig::decode(text);
#pragma once

#include "app/common/json.h"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace orbelle {

// One key of a key list: its id and exactly 32 bytes (an Ed25519 public key or an AES-256 key).
struct PlatformKey {
    std::string id;
    std::string bytes;
    bool operator==(const PlatformKey&) const = default;
};
// Key id -> bytes, in the order of the JSON list.
using PlatformKeys = std::vector<PlatformKey>;
// The bytes of the key with that id, or null.
const std::string* findPlatformKey(const PlatformKeys& keys, std::string_view id);

struct PlatformConfig {
    std::string platformId;
    std::int64_t configVersion = 0;
    // Origins are "https://host[:port]" texts; a port is kept only when it is not 443.
    std::vector<std::string> apiOrigins;
    std::string apiPathPrefix = "/api/v1/";
    std::vector<std::string> discoverySources; // full URLs
    PlatformKeys discoveryVerificationKeys;
    PlatformKeys configurationVerificationKeys;
    PlatformKeys discoveryDecryptionKeys;
    std::vector<std::string> legacyOrigins; // as written
    std::optional<std::string> websiteOrigin;
    std::optional<std::string> supportOrigin;
    std::vector<std::string> consoleOrigins;
    // The object exactly as decoded: what the configuration digest is taken over.
    Json raw;

    // Rejects text longer than 65,536 UTF-8 bytes, then decodes the JSON object.
    static PlatformConfig decode(std::string_view text);
    static PlatformConfig fromJson(const Json& object);
};

constexpr std::size_t kPlatformConfigMaxBytes = 65536;

// The key list rules: at most 8 entries with unique ids, `keyField` holding base64 of 32 bytes, and
// "algorithm" equal to `algorithm` when one is required.
PlatformKeys platformKeys(const Json& value, std::string_view keyField,
                          std::optional<std::string_view> algorithm = std::nullopt);
// The URL list rules: at most 64 https URLs without user information, query or fragment, none on a
// private destination; in origin-only form each is reduced to its origin. Duplicates are dropped.
std::vector<std::string> platformUris(const Json& value, bool originOnly);
// Whether a host names a private destination in any of its spellings (shorthand, single-number,
// hex and octal IPv4, a trailing dot, IPv6 literals, local names).
bool isPrivatePlatformHost(std::string_view host);

} // namespace orbelle
