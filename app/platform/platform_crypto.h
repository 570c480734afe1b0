// The byte-level tools the platform client trusts documents with: strict base64, SHA-256, Ed25519
// verification, AES-256-GCM opening, UTF-8 checks and the canonical JSON text that digests are
// taken over.
#pragma once

#include "app/common/json.h"

#include <string>
#include <string_view>

namespace orbelle {

// Standard base64 (padding optional); anything else throws FormatException("Invalid base64 data").
std::string decodePlatformBase64(std::string_view text);
std::string encodePlatformBase64(std::string_view bytes);

// Lower-case hexadecimal SHA-256 of the bytes.
std::string platformSha256Hex(std::string_view bytes);

// Whether `signature` (64 bytes) is a valid Ed25519 signature of `message` by `publicKey` (32 bytes).
bool verifyEd25519(std::string_view publicKey, std::string_view message, std::string_view signature);

// AES-256-GCM: the plaintext, or FormatException when the key, nonce, data or tag do not
// authenticate.
std::string openAes256Gcm(std::string_view key, std::string_view nonce, std::string_view ciphertext,
                          std::string_view tag, std::string_view associatedData);

bool isValidUtf8(std::string_view bytes);

// The JSON value of a document from outside, or FormatException (the parser's message). Documents
// nested deeper than 64 levels are refused before parsing: no platform document needs more, and
// copying or printing such a value recurses once per level.
Json parsePlatformJson(std::string_view text);

// The compact JSON text with every object's keys sorted by their UTF-16 code units, at every depth;
// lists keep their order. Written without recursion, so no nesting depth can exhaust the stack.
std::string canonicalPlatformJson(const Json& value);

} // namespace orbelle
