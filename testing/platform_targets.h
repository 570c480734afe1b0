// What the fuzz targets of the platform client feed their input to, and the corpus replay test
// runs each committed input through. Each function takes bytes from outside exactly as they arrive
// and must end normally or with one of the failures the parser documents; anything else (another
// exception type, a crash, a sanitizer report) is a fault.
//
// The discovery targets open documents with a fixed harness configuration: its verification and
// decryption keys sign and seal the seeds of fuzz/corpus/platform_discovery/, and belong to no
// deployment.
#pragma once

#include "app/common/errors.h"
#include "app/platform/platform_config.h"
#include "app/platform/platform_config_loader.h"
#include "app/platform/platform_discovery.h"

#include <string_view>

namespace orbelle::fuzz {

inline const PlatformConfig& platformFuzzConfig() {
    static const PlatformConfig config = PlatformConfig::decode(R"({
        "schema_version": 1, "platform_id": "orbelle-fuzz", "config_version": 1,
        "api": {"origins": ["https://api1.orbelle.test"]},
        "discovery": {
            "sources": ["https://discovery.orbelle.test/bootstrap.json"],
            "verification_keys": [{"id": "fuzz-discovery", "algorithm": "Ed25519",
                                   "public_key_base64": "KBD2OAYnzG6HoYog45N6er14HJ9hUY31iwb+GQn7PPw="}],
            "decryption": {"algorithm": "AES-256-GCM",
                           "keys": [{"id": "fuzz-bootstrap", "key_base64": "jpAM6OA/V8JXBtcMdHiIvEiqj1iu7t0eYgzHvV/zK6Y="}]}
        }
    })");
    return config;
}

// A platform configuration document (a signed platform.json, a --platform-config file, the
// accepted copy's source). Accepted documents also get their digest taken.
inline void fuzzPlatformConfig(std::string_view input) {
    try {
        const PlatformConfig config = PlatformConfig::decode(input);
        (void)platformConfigDigest(config.raw);
    } catch (const FormatException&) {
    }
}

// A downloaded or cached discovery document: envelope, signature, decryption and payload.
inline void fuzzPlatformDiscovery(std::string_view input) {
    try {
        (void)parsePlatformDiscovery(input, platformFuzzConfig());
    } catch (const FormatException&) {
    } catch (const PlatformDiscoveryUnavailableException&) {
    }
}

// A discovery payload after decryption, reached directly (the fuzzer cannot forge a signature).
inline void fuzzPlatformDiscoveryPayload(std::string_view input) {
    try {
        (void)parsePlatformDiscoveryPayload(input, platformFuzzConfig());
    } catch (const FormatException&) {
    } catch (const PlatformDiscoveryUnavailableException&) {
    }
}

} // namespace orbelle::fuzz
