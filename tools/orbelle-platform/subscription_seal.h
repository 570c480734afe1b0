// Subscriptions the stand-in service delivers encrypted: the JSON envelope around an AES-256-GCM
// ciphertext, keyed by the subscription URL's token and the envelope's salt.
#pragma once

#include <string>
#include <string_view>

namespace orbelle::standin {

// The label shared with the application's build (ORBELLE_SUBSCRIPTION_LABEL and its NUL).
std::string_view subscriptionSealLabel();

// The envelope text for `plaintext`, fetched with `token`; a fresh nonce, and a fresh salt unless
// one is given.
std::string sealSubscription(std::string_view token, std::string_view plaintext, std::string salt = {});

} // namespace orbelle::standin
