/*
 * Encrypts a subscription text into a JSON envelope that names its own salt, nonce and tag. The
 * AES key is not in the envelope: it is the SHA-256 of label, token and salt, so a reader needs
 * the label and token to rebuild it.
 */
#include "tools/orbelle-platform/subscription_seal.h"

#include "tools/orbelle-platform/platform_keys.h"

#include <nlohmann/json.hpp>
#include <openssl/evp.h>

#include <stdexcept>

#ifndef ORBELLE_SUBSCRIPTION_LABEL
#error "ORBELLE_SUBSCRIPTION_LABEL comes from the build"
#endif

namespace orbelle::standin {
namespace {
constexpr const char kSealLabel[] = ORBELLE_SUBSCRIPTION_LABEL;
static_assert(sizeof(kSealLabel) == 24, "the label is 23 characters and a NUL");
} // namespace

std::string_view subscriptionSealLabel() {
    // The explicit size keeps the trailing NUL in the view; losing it would change every key.
    return std::string_view(kSealLabel, sizeof(kSealLabel));
}

std::string sealSubscription(std::string_view token, std::string_view plaintext, std::string salt) {
    if (salt.empty()) {
        // 24 printable characters from random bytes.
        salt = base64(randomBytes(18));
    }
    std::string material(subscriptionSealLabel());
    material += token;
    // The NUL keeps token "ab" with salt "c" from hashing like token "a" with salt "bc".
    material.push_back('\0');
    material += salt;
    unsigned char digest[32];
    unsigned int length = 0;
    if (EVP_Digest(material.data(), material.size(), digest, &length, EVP_sha256(), nullptr) != 1)
        throw std::runtime_error("SHA-256 failed");
    const std::string key(reinterpret_cast<const char*>(digest), 32);
    const AesGcmSealed sealed = sealAes256Gcm(key, plaintext, "orbelle-subscription");
    // Binary parts are base64 because JSON strings must be UTF-8; the salt goes in as it is, so a
    // given salt that is not valid UTF-8 makes dump() throw.
    const nlohmann::ordered_json envelope = {{"format", "orbelle-subscription"}, {"version", 1},
                                             {"algorithm", "aes-256-gcm"},       {"salt", salt},
                                             {"nonce", base64(sealed.nonce)},    {"tag", base64(sealed.tag)},
                                             {"data", base64(sealed.ciphertext)}};
    return envelope.dump();
}

} // namespace orbelle::standin
