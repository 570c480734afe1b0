/*
 * Recognises an encrypted subscription in a downloaded body and turns it into plaintext.
 * decodeSubscriptionContent runs the cheap probe and returns other bodies as they are; an envelope
 * goes to a worker, where decryptSubscriptionEnvelope parses and checks it, derives the key from
 * the URL's token and the salt, and opens the ciphertext. The failures it detects end in one of
 * three FormatException messages, raised by the small helpers at the top.
 */
#include "app/services/subscription_envelope.h"

#include "app/common/async_utils.h"
#include "app/common/errors.h"
#include "app/platform/platform_crypto.h"

#include <QCoroFuture>
#include <QUrl>
#include <QUrlQuery>

#include <openssl/evp.h>

#ifndef ORBELLE_SUBSCRIPTION_LABEL
#error "ORBELLE_SUBSCRIPTION_LABEL (23 characters) comes from the build"
#endif

namespace orbelle {
namespace {

constexpr std::size_t kEnvelopeProbeBytes = 128;
constexpr const char kEnvelopeLabel[] = ORBELLE_SUBSCRIPTION_LABEL;
// sizeof counts the NUL, hence 24. The label goes into every key, so another label would give
// other keys and existing envelopes would no longer open.
static_assert(sizeof(kEnvelopeLabel) == 24, "the envelope label is 23 characters and a NUL");

bool envelopeBlank(unsigned char c) {
    // Leading white space as one character per byte: ASCII blanks, NEL and NBSP.
    return c == ' ' || (c >= '\t' && c <= '\r') || c == 0x85 || c == 0xA0;
}

[[noreturn]] void envelopeUnsupported() {
    throw FormatException("Unsupported subscription encryption");
}
[[noreturn]] void envelopeInvalidParameters() {
    throw FormatException("Invalid subscription encryption parameters");
}
[[noreturn]] void envelopeInvalid() {
    throw FormatException("Invalid encrypted subscription");
}

// The reference points into the envelope, which has to outlive it.
const std::string& envelopeText(const Json& envelope, const char* key) {
    const auto it = envelope.find(key);
    if (it == envelope.end() || !it->is_string()) envelopeInvalid();
    return it->get_ref<const std::string&>();
}

// A missing field, a field that is not a string and bad Base64 all end in the same message.
std::string envelopeBase64(const Json& envelope, const char* key) {
    try {
        return decodePlatformBase64(envelopeText(envelope, key));
    } catch (const FormatException&) {
        envelopeInvalid();
    }
}

// The "token" query parameter, else the last path segment, else "".
std::string envelopeToken(const std::string& url) {
    const QUrl parsed(QString::fromStdString(url));
    const QUrlQuery query(parsed);
    // A token parameter that is present but empty still wins over the path; the empty token is
    // refused later as an invalid parameter.
    if (query.hasQueryItem("token")) return query.queryItemValue("token", QUrl::FullyDecoded).toStdString();
    const QString path = parsed.path(QUrl::FullyDecoded);
    if (path.isEmpty()) return {};
    // The path "/sub/abc" gives "abc" and one ending in a slash gives "". Without a slash
    // lastIndexOf is -1, so the whole path is taken.
    return path.mid(path.lastIndexOf('/') + 1).toStdString();
}

// The key is the SHA-256 digest of label, NUL, token, NUL and salt; its 32 bytes are the size
// AES-256 needs. The NUL between token and salt keeps "ab" with "c" apart from "a" with "bc". The
// salt goes in as its text, not decoded from Base64.
std::string envelopeKey(const std::string& token, const std::string& salt) {
    std::string material(kEnvelopeLabel, sizeof(kEnvelopeLabel)); // with its NUL
    material += token;
    material.push_back('\0');
    material += salt;
    unsigned char digest[32];
    unsigned int length = 0;
    if (EVP_Digest(material.data(), material.size(), digest, &length, EVP_sha256(), nullptr) != 1 ||
        length != 32)
        envelopeInvalid();
    return std::string(reinterpret_cast<const char*>(digest), 32);
}

// The lambda owns both values, so the worker does not depend on the caller's copies.
QFuture<QByteArray> decryptEnvelopeOnWorker(QByteArray bytes, std::string url) {
    return runOnWorker<QByteArray>(
        [bytes = std::move(bytes), url = std::move(url)] { return decryptSubscriptionEnvelope(bytes, url); });
}

} // namespace

std::string_view subscriptionEnvelopeLabel() {
    return std::string_view(kEnvelopeLabel, sizeof(kEnvelopeLabel));
}

// A probe and not a parse: a body whose format name comes after the first 128 bytes counts as
// plain, and other JSON that quotes the name early counts as an envelope and then fails to
// decrypt.
bool isSubscriptionEnvelope(const QByteArray& bytes) {
    const std::string_view probe(
        bytes.constData(),
        std::min<std::size_t>(static_cast<std::size_t>(bytes.size()), kEnvelopeProbeBytes));
    std::size_t start = 0;
    while (start < probe.size() && envelopeBlank(static_cast<unsigned char>(probe[start])))
        ++start;
    // The first test also catches an empty or wholly blank body, and keeps the index in range for
    // the second.
    if (start == probe.size() || probe[start] != '{') return false;
    const std::string quoted = "\"" + std::string(kSubscriptionEnvelopeFormat) + "\"";
    return probe.find(quoted) != std::string_view::npos;
}

QByteArray decryptSubscriptionEnvelope(const QByteArray& bytes, const std::string& url) {
    const std::string_view text(bytes.constData(), static_cast<std::size_t>(bytes.size()));
    if (!isValidUtf8(text)) envelopeInvalid();
    Json envelope;
    try {
        envelope = parsePlatformJson(text);
    } catch (const FormatException&) {
        envelopeInvalid();
    }
    // Gives null for JSON that is not an object, so a bare array ends as "unsupported" and not as
    // a failed lookup.
    const auto member = [&](const char* key) -> const Json* {
        if (!envelope.is_object()) return nullptr;
        const auto it = envelope.find(key);
        return it == envelope.end() ? nullptr : &*it;
    };
    const Json* format = member("format");
    const Json* version = member("version");
    const Json* algorithm = member("algorithm");
    // Checked before the other fields are read, so an envelope of another version reports
    // "unsupported" even if its fields differ. The integer test refuses 1.0, which would compare
    // equal to 1.
    if (!format || *format != std::string(kSubscriptionEnvelopeFormat) || !version ||
        !version->is_number_integer() || *version != 1 || !algorithm || *algorithm != "aes-256-gcm")
        envelopeUnsupported();

    const std::string& salt = envelopeText(envelope, "salt");
    const std::string nonce = envelopeBase64(envelope, "nonce");
    const std::string tag = envelopeBase64(envelope, "tag");
    const std::string data = envelopeBase64(envelope, "data");
    const std::string token = envelopeToken(url);
    // Not the byte count: 16 letters "é" are 32 bytes in UTF-8 but count as 16 here, and so just
    // pass.
    const qsizetype saltLength = QString::fromStdString(salt).size(); // in UTF-16 code units
    if (saltLength < 16 || saltLength > 128 || nonce.size() != 12 || tag.size() != 16 || token.empty())
        envelopeInvalidParameters();

    try {
        const std::string plain =
            openAes256Gcm(envelopeKey(token, salt), nonce, data, tag, kSubscriptionEnvelopeFormat);
        return QByteArray(plain.data(), static_cast<qsizetype>(plain.size()));
    } catch (const FormatException&) {
        envelopeInvalid();
    }
}

// The probe runs on the calling thread; only a match costs a trip to the worker.
QCoro::Task<QByteArray> decodeSubscriptionContent(QByteArray bytes, std::string url) {
    if (!isSubscriptionEnvelope(bytes)) co_return bytes;
    co_return co_await decryptEnvelopeOnWorker(std::move(bytes), std::move(url));
}

} // namespace orbelle
