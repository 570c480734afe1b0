/*
 * Turns a set of keys and a few plain values into the platform's JSON texts. Configuration
 * documents carry the public keys and the AES key, while their signature is a separate text made
 * over the serialized bytes. A discovery document goes through two steps: its payload is
 * serialized first, then wrapped in an envelope that encrypts or merely encodes it and signs the
 * result. Nothing here keeps state.
 */
#include "tools/orbelle-platform/platform_documents.h"

#include <optional>

namespace orbelle::standin {

namespace {

// The JSON type keeps insertion order, so "algorithm" lands between the id and the key. The AES
// entry leaves it out because the enclosing "decryption" object names the algorithm once for its
// keys.
StandInJson standInKeyEntry(const std::string& id, const char* field, const std::string& bytes,
                            bool ed25519) {
    StandInJson entry = {{"id", id}};
    if (ed25519) entry["algorithm"] = "Ed25519";
    entry[field] = base64(bytes);
    return entry;
}

} // namespace

StandInJson platformConfigDocument(const StandInPlatformKeys& keys, const PlatformConfigShape& shape) {
    // array() is spelled out so that a list with a single entry still becomes a JSON array.
    StandInJson document = {
        {"schema_version", 1},
        {"platform_id", shape.platformId},
        {"config_version", shape.configVersion},
        {"api", {{"path_prefix", "/api/v1/"}, {"origins", shape.apiOrigins}}},
        {"discovery",
         {{"sources", shape.discoverySources},
          {"verification_keys", StandInJson::array({standInKeyEntry(keys.discoveryKeyId, "public_key_base64",
                                                                    keys.discovery.publicKey(), true)})},
          {"decryption",
           {{"algorithm", "AES-256-GCM"},
            {"keys", StandInJson::array({standInKeyEntry(keys.decryptionKeyId, "key_base64",
                                                         keys.discoveryAesKey, false)})}}}}},
        {"configuration_verification_keys",
         StandInJson::array({standInKeyEntry(keys.configurationKeyId, "public_key_base64",
                                             keys.configuration.publicKey(), true)})},
        {"legacy_origins", StandInJson::array()},
        {"website_origin", "https://www.orbelle.test"},
        {"support_origin", shape.supportOrigin},
        {"console_origins", StandInJson::array({"https://www.orbelle.test"})},
    };
    return document;
}

// The signature holds for exactly these bytes: serializing the document again with other spacing
// would make it fail.
std::string platformSignatureFile(const Ed25519KeyPair& key, const std::string& keyId,
                                  const std::string& text) {
    StandInJson signature = {{"key_id", keyId}, {"signature", base64(key.sign(text))}};
    return signature.dump();
}

std::string discoveryPayload(const std::string& platformId, std::int64_t version,
                             const std::string& expiresAt, const std::vector<std::string>& apiOrigins) {
    StandInJson payload = {{"platform_id", platformId},
                           {"version", version},
                           {"expires_at", expiresAt},
                           {"api_origins", apiOrigins}};
    return payload.dump();
}

std::string discoverySignedMessage(const std::vector<std::string>& parts) {
    std::string message;
    for (const auto& part : parts) {
        const auto n = static_cast<std::uint32_t>(part.size());
        // Highest byte first: the part "ab" becomes 00 00 00 02 61 62, and an empty part becomes
        // four zero bytes. The lengths keep {"ab", "c"} and {"a", "bc"} from yielding the same
        // message.
        for (int shift = 24; shift >= 0; shift -= 8)
            message.push_back(static_cast<char>((n >> shift) & 0xFF));
        message += part;
    }
    return message;
}

StandInJson discoveryEnvelope(const StandInPlatformKeys& keys, const std::string& payload,
                              const DiscoveryEnvelopeOptions& options) {
    const std::string format = "orbelle-bootstrap-v1";
    const std::string signingKeyId = options.signingKeyId.value_or(keys.discoveryKeyId);
    StandInJson envelope = {{"format", format}};
    if (options.encrypted) {
        const std::string keyId = options.keyId.value_or(keys.decryptionKeyId);
        // The format name is associated data, so the tag depends on it and decryption must supply
        // the same string.
        const AesGcmSealed sealed = sealAes256Gcm(keys.discoveryAesKey, payload, format);
        envelope["key_id"] = keyId;
        envelope["signing_key_id"] = signingKeyId;
        envelope["nonce"] = base64(sealed.nonce);
        envelope["ciphertext"] = base64(sealed.ciphertext);
        envelope["tag"] = base64(sealed.tag);
        // The raw nonce, ciphertext and tag are signed, not their base64 forms.
        envelope["signature"] = base64(keys.discovery.sign(discoverySignedMessage(
            {format, keyId, signingKeyId, sealed.nonce, sealed.ciphertext, sealed.tag})));
    } else {
        const std::string keyId = options.keyId.value_or("");
        envelope["key_id"] = keyId;
        envelope["signing_key_id"] = signingKeyId;
        envelope["payload_base64"] = base64(payload);
        // The payload takes the ciphertext's place and the nonce and tag stay empty, which keeps
        // the six-part layout of the encrypted form.
        envelope["signature"] = base64(
            keys.discovery.sign(discoverySignedMessage({format, keyId, signingKeyId, "", payload, ""})));
    }
    return envelope;
}

} // namespace orbelle::standin
