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
#include "app/platform/platform_api.h"
#include "app/platform/platform_config.h"
#include "app/platform/platform_config_loader.h"
#include "app/platform/platform_discovery.h"

#include <charconv>
#include <optional>
#include <stdexcept>
#include <string>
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

// A broken promise of a reader: an exception no reader documents, so the fuzzer stops on it and the
// corpus replay fails.
inline void platformPromise(bool holds, const char* what, std::string_view detail) {
    if (!holds) throw std::logic_error(std::string(what) + ": " + std::string(detail));
}

// An answer of the service API: the first line is "<status> token" or "<status> anonymous", the
// rest is the body. The envelope rules either give a JSON object (only for status 200) or raise
// PlatformApiException carrying that status (none only for a 200 that is no object), flagging the
// session only for a call with a token and one of the two session codes. Needs a loaded catalogue
// (the fallback text).
inline void fuzzPlatformEnvelope(std::string_view input) {
    const std::size_t end = input.find('\n');
    const std::string_view head = input.substr(0, end);
    const std::string_view body = end == std::string_view::npos ? std::string_view() : input.substr(end + 1);
    int status = 0;
    std::from_chars(head.data(), head.data() + head.size(), status);
    const bool withToken = head.find(" token") != std::string_view::npos;
    const QByteArray bytes(body.data(), static_cast<qsizetype>(body.size()));
    try {
        const Json object = readPlatformEnvelope(status, bytes, withToken);
        platformPromise(status == 200 && object.is_object(), "a success is a 200 with an object", head);
    } catch (const PlatformApiException& e) {
        platformPromise(e.status == (status == 200 ? std::nullopt : std::optional<int>(status)),
                        "the status is kept", head);
        platformPromise(!e.sessionInvalid ||
                            (withToken && (e.code == "SESSION_INVALID" || e.code == "ACCOUNT_SUSPENDED")),
                        "only a token's session is flagged", head);
        platformPromise(e.errors.is_object() && (!e.data || e.data->is_object()),
                        "errors and data are objects", head);
    }
}

} // namespace orbelle::fuzz
