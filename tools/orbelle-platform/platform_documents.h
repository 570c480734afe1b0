// The signed documents the stand-in platform hands out: platform configuration files with their
// detached signatures, and discovery envelopes (encrypted or plain). Written from the wire formats
// alone; the stand-in links none of the application's code.
#pragma once

#include "tools/orbelle-platform/platform_keys.h"

#include <nlohmann/json.hpp>

#include <cstdint>
#include <string>
#include <vector>

namespace orbelle::standin {

using StandInJson = nlohmann::ordered_json;

struct PlatformConfigShape {
    std::string platformId = "orbelle-test";
    std::int64_t configVersion = 11;
    std::vector<std::string> apiOrigins = {"https://api1.orbelle.test", "https://api2.orbelle.test"};
    std::vector<std::string> discoverySources;
    std::string supportOrigin = "https://support.orbelle.test";
};

// A configuration document naming the keys' public halves and the AES key.
StandInJson platformConfigDocument(const StandInPlatformKeys& keys, const PlatformConfigShape& shape);
// The detached signature file's text: {"key_id", "signature"} over the text's bytes.
std::string platformSignatureFile(const Ed25519KeyPair& key, const std::string& keyId,
                                  const std::string& text);

// The payload of a discovery document.
std::string discoveryPayload(const std::string& platformId, std::int64_t version,
                             const std::string& expiresAt, const std::vector<std::string>& apiOrigins);

struct DiscoveryEnvelopeOptions {
    bool encrypted = true;
    // Override the key ids the envelope names (defaults: the keys' own ids).
    std::optional<std::string> keyId;
    std::optional<std::string> signingKeyId;
};
StandInJson discoveryEnvelope(const StandInPlatformKeys& keys, const std::string& payload,
                              const DiscoveryEnvelopeOptions& options = {});
// The bytes the envelope's signature covers: each part's 4-byte big-endian length, then its bytes.
std::string discoverySignedMessage(const std::vector<std::string>& parts);

} // namespace orbelle::standin
