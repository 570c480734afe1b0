// The service may deliver a subscription encrypted: a small JSON envelope around an AES-256-GCM
// ciphertext whose key comes from the token in the subscription URL and the envelope's salt.
// Every downloaded body is checked cheaply; only an envelope is decrypted, on a worker thread.
#pragma once

#include <QByteArray>

#include <qcoro/qcorotask.h>

#include <string>
#include <string_view>

namespace orbelle {

inline constexpr std::string_view kSubscriptionEnvelopeFormat = "orbelle-subscription";

// The first 128 bytes, past leading white space, start with "{" and mention the quoted format.
bool isSubscriptionEnvelope(const QByteArray& bytes);

// The plaintext of an envelope fetched from `url`. Throws FormatException "Unsupported subscription
// encryption", "Invalid subscription encryption parameters" or "Invalid encrypted subscription".
QByteArray decryptSubscriptionEnvelope(const QByteArray& bytes, const std::string& url);

// The bytes to use: the plaintext of an envelope (decrypted on a worker), anything else unchanged.
QCoro::Task<QByteArray> decodeSubscriptionContent(QByteArray bytes, std::string url);

// The fixed label of the key derivation: 23 characters of the build setting and a NUL.
std::string_view subscriptionEnvelopeLabel();

} // namespace orbelle
