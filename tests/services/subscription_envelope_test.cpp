/*
 * Checks how sealed subscription bodies are recognised and opened. The sealing helper makes an
 * envelope for a token, and the decrypting side takes the token from the subscription URL, so both
 * must name the same one. Sealed and plain bodies go through the same decode call, which hands
 * plain ones back unchanged; token lookup and error texts are checked on the decrypting step
 * directly.
 */
#include "app/common/errors.h"
#include "app/common/json.h"
#include "app/services/subscription_envelope.h"
#include "tests/support/run_task.h"
#include "tests/support/wait_task.h"
#include "tools/orbelle-platform/subscription_seal.h"

#include <gtest/gtest.h>

namespace orbelle {
namespace {

// Its token has to equal the one the envelopes are sealed with, "tok-1".
const std::string kEnvelopeUrl = "https://sub.example.com/api/v1/client/subscribe?token=tok-1";

QByteArray envelopeBytes(const std::string& text) {
    return QByteArray::fromStdString(text);
}

// Only FormatException is turned into text; another exception type would fail the test. "no error"
// equals none of the expected texts, so an envelope that opens by mistake shows up as a mismatch.
std::string envelopeError(const QByteArray& bytes, const std::string& url) {
    try {
        decryptSubscriptionEnvelope(bytes, url);
    } catch (const FormatException& e) {
        return e.what();
    }
    return "no error";
}

TEST(SubscriptionEnvelopeTest, AnEnvelopeSealedWithTheSharedLabelDecrypts) {
    // The zero byte at the end is part of the label: 23 bytes and the zero make 24. Treating it as
    // a C string would lose that byte.
    EXPECT_EQ(subscriptionEnvelopeLabel(), standin::subscriptionSealLabel());
    ASSERT_EQ(subscriptionEnvelopeLabel().size(), 24u);
    EXPECT_EQ(subscriptionEnvelopeLabel().back(), '\0');

    const std::string plain = "proxies:\n  - {name: a, type: ss}\n";
    const QByteArray sealed = envelopeBytes(standin::sealSubscription("tok-1", plain));
    EXPECT_EQ(test::waitTask(decodeSubscriptionContent(sealed, kEnvelopeUrl)),
              QByteArray::fromStdString(plain));
    // The token parameter wins over the path; without one the last path segment is the token.
    EXPECT_EQ(decryptSubscriptionEnvelope(sealed, "https://x.example/s/other?token=tok-1"), plain.c_str());
    EXPECT_EQ(decryptSubscriptionEnvelope(sealed, "https://x.example/s/tok-1"), plain.c_str());
}

TEST(SubscriptionEnvelopeTest, BadEnvelopesFailWithTheirTexts) {
    const Json sealed = Json::parse(standin::sealSubscription("tok-1", "body"));
    // Works on a copy, so each case differs from a good envelope in one field.
    const auto changed = [&](const char* key, Json value) {
        Json copy = sealed;
        copy[key] = std::move(value);
        return envelopeBytes(copy.dump());
    };
    // Version and algorithm give the first text, a bad salt, nonce length or absent token the
    // second, and broken JSON, a missing field or data that does not decrypt the third.
    const std::string unsupported = "Unsupported subscription encryption";
    const std::string parameters = "Invalid subscription encryption parameters";
    const std::string invalid = "Invalid encrypted subscription";
    struct Case {
        const char* name;
        QByteArray bytes;
        std::string url, error;
    };
    for (const Case& c : {
             Case{"version 2", changed("version", 2), kEnvelopeUrl, unsupported},
             Case{"version as text", changed("version", "1"), kEnvelopeUrl, unsupported},
             Case{"other algorithm", changed("algorithm", "aes-128-gcm"), kEnvelopeUrl, unsupported},
             Case{"salt of 15", changed("salt", std::string(15, 's')), kEnvelopeUrl, parameters},
             Case{"nonce of 16", changed("nonce", QByteArray(16, 'n').toBase64().toStdString()), kEnvelopeUrl,
                  parameters},
             Case{"no token", envelopeBytes(sealed.dump()), "https://sub.example.com", parameters},
             Case{"wrong token", envelopeBytes(sealed.dump()), "https://sub.example.com/s/tok-2", invalid},
             Case{"tampered data", changed("data", QByteArray("other").toBase64().toStdString()),
                  kEnvelopeUrl, invalid},
             Case{"missing nonce",
                  [&] {
                      Json copy = sealed;
                      copy.erase("nonce");
                      return envelopeBytes(copy.dump());
                  }(),
                  kEnvelopeUrl, invalid},
             Case{"not JSON", "{\"orbelle-subscription\" broken", kEnvelopeUrl, invalid},
         }) {
        EXPECT_EQ(envelopeError(c.bytes, c.url), c.error) << c.name;
    }
}

TEST(SubscriptionEnvelopeTest, OtherBodiesPassUnchangedWithoutAWorker) {
    // Names the format but is YAML, so the marker text alone must not be enough.
    const QByteArray yaml = "mixed-port: 7890\nformat: \"orbelle-subscription\"\n";
    // Valid JSON with the right format, but the padding pushes the "format" key to byte 146 (13 +
    // 130 + 3). Only a marker near the start counts.
    const QByteArray late =
        "{\"padding\": \"" + QByteArray(130, 'p') + "\", \"format\": \"orbelle-subscription\"}";
    for (const QByteArray& body : {yaml, late, QByteArray(), QByteArray("   \n")}) {
        EXPECT_FALSE(isSubscriptionEnvelope(body));
        // Finished without the event loop: no worker was started.
        auto outcome = test::start(decodeSubscriptionContent(body, kEnvelopeUrl));
        ASSERT_TRUE(outcome->done());
        EXPECT_EQ(outcome->get(), body);
    }
    // Leading white space is skipped, and the missing closing brace shows that recognition does
    // not need complete JSON.
    EXPECT_TRUE(isSubscriptionEnvelope(" \r\n\t{\"format\":\"orbelle-subscription\""));
}

} // namespace
} // namespace orbelle
