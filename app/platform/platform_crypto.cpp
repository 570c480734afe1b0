/*
 * Turns raw bytes into checked results: decoded base64, hashes, signature verdicts, decrypted
 * text, validated UTF-8 and JSON in one fixed textual form. The functions share no state and can
 * be called in whatever order. Signature and UTF-8 checks answer with a bool, while base64
 * decoding, decryption and parsing report bad input as FormatException. The canonical writer
 * relies on the UTF-16 conversion for its key order.
 */
#include "app/platform/platform_crypto.h"

#include "app/common/errors.h"
#include "app/common/string_utils.h"

#include <QByteArray>

#include <openssl/evp.h>

#include <algorithm>
#include <memory>
#include <utility>
#include <vector>

namespace orbelle {
namespace {

// These deleters let unique_ptr release OpenSSL objects on early returns and throws as well.
struct PlatformCipherFree {
    void operator()(EVP_CIPHER_CTX* ctx) const { EVP_CIPHER_CTX_free(ctx); }
};
struct PlatformPkeyFree {
    void operator()(EVP_PKEY* key) const { EVP_PKEY_free(key); }
};
struct PlatformMdCtxFree {
    void operator()(EVP_MD_CTX* ctx) const { EVP_MD_CTX_free(ctx); }
};

// Borrowed, not NUL-terminated: the pointer lasts as long as the view's bytes, and callers pass
// the size separately.
const unsigned char* platformBytes(std::string_view s) {
    return reinterpret_cast<const unsigned char*>(s.data());
}

// UTF-16 code units of valid UTF-8 (the JSON parser has already checked the encoding).
std::u16string platformUtf16Key(std::string_view utf8) {
    std::u16string out;
    out.reserve(utf8.size());
    for (std::size_t i = 0; i < utf8.size();) {
        const auto c = static_cast<unsigned char>(utf8[i]);
        char32_t cp = c;
        // The lead byte gives the count of continuation bytes, and 0x3F >> extra masks off its
        // length bits. For E2 82 AC, extra is 2 and cp goes 0x2, 0x82, 0x20AC.
        int extra = c >= 0xF0 ? 3 : c >= 0xE0 ? 2 : c >= 0xC0 ? 1 : 0;
        if (extra) cp = c & (0x3F >> extra);
        for (int k = 1; k <= extra && i + k < utf8.size(); ++k)
            cp = (cp << 6) | (static_cast<unsigned char>(utf8[i + k]) & 0x3F);
        i += static_cast<std::size_t>(extra) + 1;
        // Code points past the basic plane become a surrogate pair: U+1F600 leaves 0xF600, giving
        // D83D and DE00.
        if (cp >= 0x10000) {
            cp -= 0x10000;
            out.push_back(static_cast<char16_t>(0xD800 + (cp >> 10)));
            out.push_back(static_cast<char16_t>(0xDC00 + (cp & 0x3FF)));
        } else {
            out.push_back(static_cast<char16_t>(cp));
        }
    }
    return out;
}

} // namespace

std::string decodePlatformBase64(std::string_view text) {
    // Without the abort flag Qt would skip illegal characters and return whatever decoded.
    auto result =
        QByteArray::fromBase64Encoding(QByteArray(text.data(), static_cast<qsizetype>(text.size())),
                                       QByteArray::Base64Encoding | QByteArray::AbortOnBase64DecodingErrors);
    if (!result) throw FormatException("Invalid base64 data");
    return result.decoded.toStdString();
}

std::string encodePlatformBase64(std::string_view bytes) {
    return QByteArray(bytes.data(), static_cast<qsizetype>(bytes.size())).toBase64().toStdString();
}

std::string platformSha256Hex(std::string_view bytes) {
    return toSha256(bytes);
}

bool verifyEd25519(std::string_view publicKey, std::string_view message, std::string_view signature) {
    // OpenSSL reads the raw key and signature by length, so wrong sizes are refused up front.
    if (publicKey.size() != 32 || signature.size() != 64) return false;
    std::unique_ptr<EVP_PKEY, PlatformPkeyFree> key(
        EVP_PKEY_new_raw_public_key(EVP_PKEY_ED25519, nullptr, platformBytes(publicKey), publicKey.size()));
    if (!key) return false;
    std::unique_ptr<EVP_MD_CTX, PlatformMdCtxFree> ctx(EVP_MD_CTX_new());
    // Ed25519 hashes internally, so no digest is named and the message must go through the
    // one-shot verify call below.
    if (!ctx || EVP_DigestVerifyInit(ctx.get(), nullptr, nullptr, nullptr, key.get()) != 1) return false;
    return EVP_DigestVerify(ctx.get(), platformBytes(signature), signature.size(), platformBytes(message),
                            message.size()) == 1;
}

std::string openAes256Gcm(std::string_view key, std::string_view nonce, std::string_view ciphertext,
                          std::string_view tag, std::string_view associatedData) {
    // One exception serves every failure, so callers cannot tell a wrong size from a wrong key or
    // tag.
    const FormatException failure("Discovery document failed authentication");
    if (key.size() != 32 || nonce.size() != 12 || tag.size() != 16) throw failure;
    std::unique_ptr<EVP_CIPHER_CTX, PlatformCipherFree> ctx(EVP_CIPHER_CTX_new());
    if (!ctx) throw failure;
    int length = 0;
    std::string plain(ciphertext.size(), '\0');
    auto* out = reinterpret_cast<unsigned char*>(plain.data());
    // The order matters: cipher, nonce length, key and nonce, then associated data (null output),
    // then ciphertext. Associated data fed after the ciphertext would not fit how GCM computes its
    // tag.
    if (EVP_DecryptInit_ex(ctx.get(), EVP_aes_256_gcm(), nullptr, nullptr, nullptr) != 1 ||
        EVP_CIPHER_CTX_ctrl(ctx.get(), EVP_CTRL_GCM_SET_IVLEN, 12, nullptr) != 1 ||
        EVP_DecryptInit_ex(ctx.get(), nullptr, nullptr, platformBytes(key), platformBytes(nonce)) != 1 ||
        EVP_DecryptUpdate(ctx.get(), nullptr, &length, platformBytes(associatedData),
                          static_cast<int>(associatedData.size())) != 1 ||
        EVP_DecryptUpdate(ctx.get(), out, &length, platformBytes(ciphertext),
                          static_cast<int>(ciphertext.size())) != 1)
        throw failure;
    int total = length;
    std::string tagCopy(tag);
    // The tag is compared only in the final call, so until that returns 1 the decrypted bytes are
    // unauthenticated and must not leave this function.
    if (EVP_CIPHER_CTX_ctrl(ctx.get(), EVP_CTRL_GCM_SET_TAG, 16, tagCopy.data()) != 1 ||
        EVP_DecryptFinal_ex(ctx.get(), out + total, &length) != 1)
        throw failure;
    plain.resize(static_cast<std::size_t>(total + length));
    return plain;
}

bool isValidUtf8(std::string_view bytes) {
    std::size_t i = 0;
    const std::size_t n = bytes.size();
    while (i < n) {
        const auto c = static_cast<unsigned char>(bytes[i]);
        if (c < 0x80) {
            ++i;
            continue;
        }
        int extra;
        char32_t cp;
        // Lead bytes C0 and C1 could only start overlong forms, F5 and above would pass U+10FFFF,
        // and 80 to BF are stray continuations; all end in the last branch.
        if (c >= 0xC2 && c <= 0xDF) {
            extra = 1;
            cp = c & 0x1F;
        } else if (c >= 0xE0 && c <= 0xEF) {
            extra = 2;
            cp = c & 0x0F;
        } else if (c >= 0xF0 && c <= 0xF4) {
            extra = 3;
            cp = c & 0x07;
        } else {
            return false;
        }
        if (i + static_cast<std::size_t>(extra) >= n) return false;
        for (int k = 1; k <= extra; ++k) {
            const auto cc = static_cast<unsigned char>(bytes[i + static_cast<std::size_t>(k)]);
            if ((cc & 0xC0) != 0x80) return false;
            // The rebuilt value feeds the range test below: ED A0 80 gives 0xD800, a surrogate,
            // and F4 90 80 80 gives 0x110000, so both are refused.
            cp = (cp << 6) | (cc & 0x3F);
        }
        // Overlong forms, surrogates and values past U+10FFFF.
        if ((extra == 2 && cp < 0x800) || (extra == 3 && (cp < 0x10000 || cp > 0x10FFFF)) ||
            (cp >= 0xD800 && cp <= 0xDFFF))
            return false;
        i += static_cast<std::size_t>(extra) + 1;
    }
    return true;
}

Json parsePlatformJson(std::string_view text) {
    constexpr int kMaxDepth = 64;
    // The depth is measured on the text, before a deeply nested value can be built.
    if (jsonTextTooDeepAt(text, kMaxDepth)) throw FormatException("Platform JSON is nested too deeply");
    try {
        return Json::parse(text);
    } catch (const Json::exception& e) {
        throw FormatException(e.what());
    }
}

std::string canonicalPlatformJson(const Json& value) {
    // One open object or list. The node pointer and iterators point into `value`, which must stay
    // unchanged during the walk.
    struct Frame {
        const Json* node;
        std::vector<std::pair<std::u16string, Json::const_iterator>> members; // objects, sorted
        std::size_t next = 0;
    };
    std::string out;
    std::vector<Frame> stack;
    auto open = [&](const Json& node) {
        if (!node.is_object() && !node.is_array()) {
            out += node.dump();
            return;
        }
        Frame frame{&node, {}, 0};
        if (node.is_object()) {
            out.push_back('{');
            frame.members.reserve(node.size());
            for (auto it = node.begin(); it != node.end(); ++it)
                frame.members.emplace_back(platformUtf16Key(it.key()), it);
            // UTF-16 order differs from byte order: U+1F600 sorts before U+FF5E because D83D is
            // below FF5E, although its UTF-8 lead byte F0 is above EF.
            std::stable_sort(frame.members.begin(), frame.members.end(),
                             [](const auto& a, const auto& b) { return a.first < b.first; });
        } else {
            out.push_back('[');
        }
        stack.push_back(std::move(frame));
    };
    open(value);
    // Each turn either closes the top container or writes one child; a container child becomes the
    // new top. {"b":[1,2],"a":null} comes out as {"a":null,"b":[1,2]}.
    while (!stack.empty()) {
        Frame& top = stack.back();
        const bool object = top.node->is_object();
        const std::size_t size = top.node->size();
        if (top.next >= size) {
            out.push_back(object ? '}' : ']');
            stack.pop_back();
            continue;
        }
        if (top.next > 0) out.push_back(',');
        const Json* child;
        if (object) {
            const auto& it = top.members[top.next].second;
            out += Json(it.key()).dump();
            out.push_back(':');
            child = &it.value();
        } else {
            child = &(*top.node)[top.next];
        }
        ++top.next;
        open(*child); // may reallocate the stack: `top` is not used after this
    }
    return out;
}

} // namespace orbelle
