/*
 * Checks how platform discovery documents are fetched, verified and stored. The first fixture runs
 * PlatformDiscovery against a local test server and gives every instance the same folder and
 * secure store, so what one refresh leaves behind, a cache file and a version floor, is what the
 * next instance meets. The fake clock drives the download limits, while the traffic itself needs
 * the event loop, so tests wait for a server state before moving time. The second fixture skips
 * the network: it builds a signed envelope, alters it or its configuration, and passes the text
 * directly to the opening and parsing functions.
 */
#include "app/common/errors.h"
#include "app/platform/platform_crypto.h"
#include "app/platform/platform_discovery.h"
#include "tests/platform/platform_test_support.h"

#include "tests/support/fake_clock.h"
#include "tests/support/temp_dir.h"
#include "tests/support/wait_task.h"

#include <QNetworkProxy>
#include <QTcpServer>

#include <gtest/gtest.h>

namespace orbelle {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using standin::DiscoveryFault;
using standin::DiscoveryPublication;

// Sets only the version and the origins. The other members keep their defaults, so a test can
// change one of them afterwards and know that it alone causes the result.
DiscoveryPublication discoveryVersion(std::int64_t version,
                                      std::vector<std::string> origins = {"https://api1.orbelle.test"}) {
    DiscoveryPublication publication;
    publication.version = version;
    publication.apiOrigins = std::move(origins);
    return publication;
}

class PlatformDiscoveryTest : public ::testing::Test {
protected:
    // Sources are given by the short names used with publishDiscovery; the name "good" is
    // requested as /good/bootstrap.json. An empty list configures no source at all.
    PlatformConfig configWith(const std::vector<std::string>& sources) const {
        return PlatformConfig::fromJson(platform_.configDocument(11, sources));
    }

    // An empty list of authorities selects the test platform's own; a list that is given replaces
    // them and is not added to them. Reader and writer both come from store_, so the floor
    // outlives a single PlatformDiscovery.
    PlatformDiscoveryOptions options(QList<QSslCertificate> cas = {}) {
        PlatformDiscoveryOptions o;
        o.http = PlatformHttpClientFactory(
            {cas.isEmpty() ? platform_.caCertificates() : cas, platform_.testHosts()});
        o.readState = store_.reader();
        o.writeState = store_.writer();
        return o;
    }

    // Each call creates a new instance over the same folder and store. A version remembered from
    // an earlier instance can therefore only come from the cache file or the stored floor, not
    // from memory.
    std::unique_ptr<PlatformDiscovery> discovery(const std::vector<std::string>& sources,
                                                 PlatformDiscoveryOptions o) {
        return std::make_unique<PlatformDiscovery>(folder(), configWith(sources), std::move(o));
    }
    std::unique_ptr<PlatformDiscovery> discovery(const std::vector<std::string>& sources) {
        return discovery(sources, options());
    }

    // The outcome of a refresh: its version, or 0 when the discovery is unavailable.
    std::int64_t refreshedVersion(PlatformDiscovery& d) {
        try {
            auto snapshot = test::waitTask(d.refresh());
            // A refresh that completes without a snapshot gives -1, which keeps it apart from the
            // 0 of an unavailable discovery. Exceptions of other types pass through and fail the
            // test.
            return snapshot ? snapshot->version : -1;
        } catch (const PlatformDiscoveryUnavailableException&) {
            return 0;
        }
    }

    fs::path folder() const { return dir_.path() / "platform-discovery"; }
    fs::path cacheFile() const { return folder() / platformDiscoveryCacheFileName(platform_.platformId()); }
    // Reads the stored record directly, past PlatformDiscovery. It is empty as long as no refresh
    // has accepted a document.
    std::optional<Json> floor() const {
        return store_.record(platformDiscoveryStateKey(platform_.platformId()));
    }

    // Declared first, so it is constructed before the members below and destroyed after them.
    test::FakeClock clock_;
    standin::StandInPlatform platform_;
    test::TempDir dir_;
    test::PlatformTestStore store_;
};

TEST_F(PlatformDiscoveryTest, AcceptsTheNewestAndNeverGoesBelowTheFloor) {
    platform_.publishDiscovery("eight", discoveryVersion(8));
    // The temporary instance is gone after this line; what remains is the cache and the floor,
    // both at version 8.
    EXPECT_EQ(refreshedVersion(*discovery({"eight"})), 8);

    platform_.publishDiscovery("seven", discoveryVersion(7));
    platform_.publishDiscovery("nine", discoveryVersion(9, {"https://api9.orbelle.test"}));
    // The older document is listed first, so taking the first source that answers would give 7,
    // which is also below the floor of 8.
    auto d = discovery({"seven", "nine"});
    auto snapshot = test::waitTask(d->refresh());
    ASSERT_TRUE(snapshot);
    EXPECT_EQ(snapshot->version, 9);
    EXPECT_EQ(snapshot->origins, std::vector<std::string>{"https://api9.orbelle.test"});
    EXPECT_EQ((*floor())["version"], 9);
    EXPECT_EQ((*floor())["digest"], snapshot->digest);
    // The cache file holds a complete envelope: it passes through the same parser as a download.
    // The configuration used here needs no sources for that.
    EXPECT_EQ(parsePlatformDiscovery(test::readFile(cacheFile()), configWith({})).version, 9);

    // Version 8 again: the cached 9 stays; without the cache nothing is trusted.
    auto again = discovery({"eight"});
    EXPECT_EQ(refreshedVersion(*again), 9);
    // Only the file goes; the floor of 9 stays in store_. The source still offers 8, which is
    // below 9, so the refresh must fail and not fall back to the older document.
    fs::remove(cacheFile());
    EXPECT_EQ(refreshedVersion(*again), 0);
}

// Sources a and b both claim version 5 with different origins. Neither can be preferred, so the
// whole refresh fails, even though c offers a higher version.
TEST_F(PlatformDiscoveryTest, SameVersionWithDifferentPayloadsAbortsTheRefresh) {
    platform_.publishDiscovery("a", discoveryVersion(5, {"https://api1.orbelle.test"}));
    platform_.publishDiscovery("b", discoveryVersion(5, {"https://api2.orbelle.test"}));
    platform_.publishDiscovery("c", discoveryVersion(6));
    EXPECT_EQ(refreshedVersion(*discovery({"a", "b", "c"})), 0);
    // Sources are asked two at a time. The conflict shows in the first pair, so the refresh ends
    // before c is contacted.
    EXPECT_EQ(platform_.server().requestCount("/c/bootstrap.json"), 0u);
    // An aborted refresh must leave neither a floor nor a cache, or one half of the conflict would
    // bind later refreshes.
    EXPECT_FALSE(floor());
    EXPECT_FALSE(fs::exists(cacheFile()));
}

TEST_F(PlatformDiscoveryTest, FailingSourcesAreDroppedAndConcurrentCallsShareOneRefresh) {
    // Three sources fail in different ways and the only good one comes last, so version 3 can be
    // reached only by carrying on after each failure.
    platform_.setDiscoveryFault("big", DiscoveryFault::oversizedBody);
    platform_.setDiscoveryFault("down", DiscoveryFault::unavailable);
    platform_.setDiscoveryFault("other", DiscoveryFault::otherPlatform);
    platform_.publishDiscovery("good", discoveryVersion(3));
    auto d = discovery({"big", "down", "other", "good"});
    // Both calls are made before the test waits for either, so the second one meets a refresh in
    // progress.
    auto first = startSettled(d->refresh());
    auto second = startSettled(d->refresh());
    test::platformWaitUntil([&] { return first->done() && second->done(); });
    ASSERT_FALSE(first->error);
    ASSERT_FALSE(second->error);
    EXPECT_EQ((*first->value)->version, 3);
    EXPECT_EQ(*first->value, *second->value);
    // Equal snapshots alone would not prove sharing, since two separate refreshes would return the
    // same document. A single request for it does.
    EXPECT_EQ(platform_.server().requestCount("/good/bootstrap.json"), 1u);
    const auto requests = platform_.server().requests();
    ASSERT_FALSE(requests.empty());
    EXPECT_EQ(requests.front().headers.at("accept"), "application/json");
    // Mapped to 127.0.0.1, the request still names the host it was given.
    EXPECT_EQ(requests.front().headers.at("host"),
              "discovery.orbelle.test:" + std::to_string(platform_.port()));
}

TEST_F(PlatformDiscoveryTest, RedirectsAreNotFollowed) {
    platform_.publishDiscovery("a", discoveryVersion(4));
    platform_.setDiscoveryFault("a", DiscoveryFault::redirect);
    EXPECT_EQ(refreshedVersion(*discovery({"a"})), 0);
    // The 1 shows that the source was really reached, so the failure is not an earlier one; the 0
    // shows that the new location was left alone.
    EXPECT_EQ(platform_.server().requestCount("/a/bootstrap.json"), 1u);
    EXPECT_EQ(platform_.server().requestCount("/a-moved/bootstrap.json"), 0u);
}

// Four sources make two batches, which share a budget of 12 s: the first pair gets 6 s, and the
// second pair the remaining 6 s.
TEST_F(PlatformDiscoveryTest, SlowSourcesAreCancelledAtTheirShareOfTheBudget) {
    for (const char* name : {"s1", "s2", "s3", "s4"}) {
        platform_.publishDiscovery(name, discoveryVersion(2));
        platform_.setDiscoveryFault(name, DiscoveryFault::slowBody);
    }
    PlatformDiscoveryOptions o = options();
    o.connectTimeout = 60s; // only the download limit cuts a slow body here
    o.receiveTimeout = 60s;
    auto d = discovery({"s1", "s2", "s3", "s4"}, std::move(o));
    auto outcome = startSettled(d->refresh());

    // The clock may move only once both bodies are stalled; otherwise the limits would be measured
    // against downloads that have not begun.
    test::platformWaitUntil([&] { return platform_.server().stalledConnections() == 2; });
    clock_.advance(5999ms);
    EXPECT_FALSE(outcome->done());
    EXPECT_EQ(platform_.server().requestCount("/s3/bootstrap.json"), 0u);
    clock_.advance(1ms); // 6 s: both are cancelled and the second batch gets the 6 s that remain
    // Two stalled connections were already there before the cancellation, so that count alone
    // could be met by the old pair. The request for s4 proves that the second batch has started.
    test::platformWaitUntil([&] {
        return platform_.server().requestCount("/s4/bootstrap.json") == 1 &&
               platform_.server().stalledConnections() == 2;
    });
    // This brings the total to 11.999 s, 1 ms short of the budget, and the refresh must still be
    // running.
    clock_.advance(5999ms);
    EXPECT_FALSE(outcome->done());
    clock_.advance(1ms);
    test::platformWaitUntil([&] { return outcome->done(); });
    EXPECT_TRUE(outcome->error);
    EXPECT_THROW(std::rethrow_exception(outcome->error), PlatformDiscoveryUnavailableException);
}

TEST_F(PlatformDiscoveryTest, CloseCancelsDownloadsInProgress) {
    platform_.setDiscoveryFault("slow", DiscoveryFault::slowBody);
    auto d = discovery({"slow"});
    auto outcome = startSettled(d->refresh());
    test::platformWaitUntil([&] { return platform_.server().stalledConnections() == 1; });
    // The clock is not advanced in this test, so no time limit can end the download; only close
    // can settle the outcome.
    d->close();
    test::platformWaitUntil([&] { return outcome->done(); });
    EXPECT_TRUE(outcome->error);
}

TEST_F(PlatformDiscoveryTest, ADeletedCacheWithAFloorNeedsARefresh) {
    platform_.publishDiscovery("a", discoveryVersion(3));
    auto d = discovery({"a"});
    EXPECT_EQ(refreshedVersion(*d), 3);
    // The refresh above left both a cache and a floor at version 3, so loading succeeds here.
    EXPECT_EQ(test::waitTask(d->loadCached())->version, 3);
    fs::remove(cacheFile());
    try {
        // The floor shows that a document was once accepted, so a missing cache is an error.
        // Without a floor, loadCached gives an empty result instead, as
        // NoSourceAndNoFloorMeansNoDiscovery checks.
        test::waitTask(discovery({"a"})->loadCached());
        ADD_FAILURE() << "loaded without a cache";
    } catch (const PlatformDiscoveryUnavailableException& e) {
        EXPECT_STREQ(e.what(), "Trusted platform discovery requires a refresh");
    }
    // A cache edited by hand is no better than none.
    EXPECT_EQ(refreshedVersion(*d), 3);
    std::string cached = test::readFile(cacheFile());
    // The searched text is 14 characters long, so an offset of 15 hits the second character of the
    // value. Flipping its lowest bit alters the ciphertext text and keeps the file's length and
    // JSON structure.
    cached[cached.find("\"ciphertext\":\"") + 15] ^= 1;
    test::writePlatformTestFile(cacheFile(), cached);
    EXPECT_THROW(test::waitTask(d->loadCached()), PlatformDiscoveryUnavailableException);
}

// With nothing configured and nothing remembered, the absence of a discovery is a normal, empty
// result and not an exception.
TEST_F(PlatformDiscoveryTest, NoSourceAndNoFloorMeansNoDiscovery) {
    auto d = discovery({});
    EXPECT_FALSE(test::waitTask(d->refresh()));
    EXPECT_FALSE(test::waitTask(d->loadCached()));
}

TEST_F(PlatformDiscoveryTest, DownloadsGoDirectAndTrustOnlyTheGivenAuthorities) {
    // Listening and closing again yields a port on which nothing answers. Set as the application
    // proxy, it makes any download that uses the proxy fail.
    QTcpServer dead;
    ASSERT_TRUE(dead.listen(QHostAddress::LocalHost));
    const quint16 deadPort = dead.serverPort();
    dead.close();
    QNetworkProxy::setApplicationProxy(QNetworkProxy(QNetworkProxy::HttpProxy, "127.0.0.1", deadPort));
    platform_.publishDiscovery("a", discoveryVersion(6));
    // The result is kept and checked only after the proxy is reset, because the application proxy
    // is process-wide and would otherwise affect later tests.
    const std::int64_t direct = refreshedVersion(*discovery({"a"}));
    QNetworkProxy::setApplicationProxy(QNetworkProxy::NoProxy);
    EXPECT_EQ(direct, 6);

    // Cache and floor are both cleared. With the cached version 6 still there, the refresh could
    // return it and hide the failed download.
    fs::remove_all(folder());
    store_.store = MemorySecureStore();
    standin::TestCertificateAuthority stranger;
    // The server's certificate was not issued by this authority, so the TLS connection fails and
    // no source is left.
    EXPECT_EQ(refreshedVersion(*discovery({"a"}, options({stranger.certificate()}))), 0);
}

// Documents opened without the network.
class PlatformEnvelopeTest : public ::testing::Test {
protected:
    PlatformEnvelopeTest() : config_(PlatformConfig::fromJson(platform_.configDocument(11))) {}

    // Returns the signed envelope as JSON, so that a test can change a member after signing. An
    // encrypted envelope carries ciphertext, nonce and tag, a plain one payload_base64.
    Json envelope(bool encrypted = true) const {
        DiscoveryPublication publication = discoveryVersion(2);
        publication.encrypted = encrypted;
        return Json::parse(platform_.discoveryEnvelopeText(publication));
    }
    // Only opens the envelope and does not parse the payload. Success gives an empty string, so a
    // document accepted by mistake shows up as a mismatch with the expected message.
    std::string openError(const Json& document) const {
        try {
            openPlatformDiscovery(document.dump(), config_);
        } catch (const std::exception& e) {
            return e.what();
        }
        return "";
    }
    // Changes one bit of the decoded bytes and encodes them again. The member stays valid Base64
    // of the same length, so a refusal must come from a check of its content. The index must lie
    // within the decoded bytes.
    static Json flipped(Json document, const char* member, std::size_t index = 0) {
        std::string bytes = decodePlatformBase64(document[member].get<std::string>());
        bytes[index] ^= 0x01;
        document[member] = encodePlatformBase64(bytes);
        return document;
    }

    test::FakeClock clock_;
    standin::StandInPlatform platform_;
    // Must stay declared after platform_, because members are initialised in declaration order and
    // the constructor builds this one from platform_.
    PlatformConfig config_;
};

TEST_F(PlatformEnvelopeTest, OpensEncryptedAndPlainDocuments) {
    const auto encrypted = parsePlatformDiscovery(envelope(true).dump(), config_);
    const auto plain = parsePlatformDiscovery(envelope(false).dump(), config_);
    EXPECT_EQ(encrypted.version, 2);
    EXPECT_EQ(encrypted.origins, std::vector<std::string>{"https://api1.orbelle.test"});
    EXPECT_EQ(encrypted.digest, plain.digest); // the digest is taken over the payload itself
    // Opening returns the payload text, and the digest is its SHA-256 in hex. Encryption must not
    // influence it, or one document published in both forms would look like two conflicting ones.
    EXPECT_EQ(encrypted.digest, platformSha256Hex(openPlatformDiscovery(envelope(false).dump(), config_)));
}

TEST_F(PlatformEnvelopeTest, RefusesEveryAlteration) {
    Json format = envelope();
    format["format"] = "orbelle-bootstrap-v2";
    Json plainWithKey = envelope(false);
    // The id is one the configuration knows; a plain document is refused for naming any key, not
    // for naming a wrong one.
    plainWithKey["key_id"] = platform_.keys().decryptionKeyId;
    Json shortNonce = envelope();
    // These are 11 bytes. A nonce of the right length with a flipped bit fails at the signature,
    // while this one gets the parameter message, so the length is checked before the signature.
    shortNonce["nonce"] = encodePlatformBase64("12345678901");
    Json unknownKey = envelope();
    unknownKey["key_id"] = "another-key";
    Json unknownSigner = envelope();
    unknownSigner["signing_key_id"] = "another-signer";
    Json numericKeyId = envelope();
    numericKeyId["key_id"] = 3;
    Json badSignature = envelope();
    badSignature["signature"] = encodePlatformBase64(std::string(63, 'x'));

    const std::vector<std::tuple<const char*, Json, std::string>> cases = {
        {"ciphertext", flipped(envelope(), "ciphertext", 3), "Invalid platform signature"},
        {"tag", flipped(envelope(), "tag", 15), "Invalid platform signature"},
        {"nonce", flipped(envelope(), "nonce"), "Invalid platform signature"},
        {"plain payload", flipped(envelope(false), "payload_base64", 5), "Invalid platform signature"},
        {"signature", flipped(envelope(), "signature", 10), "Invalid platform signature"},
        {"format", format, "Unsupported discovery format"},
        {"key id not text", numericKeyId, "Unsupported discovery format"},
        {"plain with a key id", plainWithKey, "Invalid discovery encryption parameters"},
        {"short nonce", shortNonce, "Invalid discovery encryption parameters"},
        {"unknown signer", unknownSigner, "Untrusted platform signature key"},
        {"short signature", badSignature, "Invalid platform signature"},
        {"not an object", Json::array({1}), "Expected a platform JSON object"},
    };
    for (const auto& [name, document, error] : cases) {
        SCOPED_TRACE(name);
        EXPECT_EQ(openError(document), error);
    }
    // Signed over the key id it names, a document for an unknown decryption key is still refused.
    EXPECT_EQ(openError(unknownKey), "Invalid platform signature");
    standin::DiscoveryEnvelopeOptions renamed;
    renamed.keyId = "another-key";
    // Here the envelope is signed after the key id was replaced, so it passes the signature check
    // and reaches the key lookup, which the altered copy above did not.
    EXPECT_EQ(openError(standin::discoveryEnvelope(platform_.keys(), "{}", renamed)),
              "Unknown discovery encryption key");
    try {
        // Leading spaces are legal in JSON, so only the length of this text can be the reason for
        // the refusal.
        openPlatformDiscovery(std::string(65537, ' ') + "{}", config_);
        ADD_FAILURE();
    } catch (const FormatException& e) {
        EXPECT_STREQ(e.what(), "Discovery document exceeds size limit");
    }
}

TEST_F(PlatformEnvelopeTest, AuthenticatesCiphertextUnderAValidSignature) {
    // A correctly signed document whose ciphertext does not authenticate under the configured key.
    Json config = platform_.configDocument(11);
    // Only the decryption key changes, and it keeps a length of 32 bytes. The signing keys still
    // match, so the signature holds and the failure comes from decryption.
    config["discovery"]["decryption"]["keys"][0]["key_base64"] = encodePlatformBase64(std::string(32, 'k'));
    const PlatformConfig otherKey = PlatformConfig::fromJson(config);
    EXPECT_THROW(openPlatformDiscovery(envelope().dump(), otherKey), FormatException);
}

TEST_F(PlatformEnvelopeTest, ChecksThePayloadAgainstConfigurationAndTime) {
    DiscoveryPublication expired = discoveryVersion(2);
    // Counts as expired because the fake clock stands later than this moment.
    expired.expiresAt = "2023-12-31T23:59:59Z";
    DiscoveryPublication other = discoveryVersion(2);
    other.platformId = "another-platform";
    DiscoveryPublication unparsable = discoveryVersion(2);
    // An expiry that cannot be read is treated like one that has passed; it must not mean that the
    // document has no expiry.
    unparsable.expiresAt = "soon";
    for (const auto& publication : {expired, other, unparsable}) {
        EXPECT_THROW(parsePlatformDiscovery(platform_.discoveryEnvelopeText(publication), config_),
                     PlatformDiscoveryUnavailableException);
    }
    // A current document for the right platform but with unusable content is a format error, not
    // an unavailable discovery as in the cases above.
    DiscoveryPublication noOrigins = discoveryVersion(2, {});
    try {
        parsePlatformDiscovery(platform_.discoveryEnvelopeText(noOrigins), config_);
        ADD_FAILURE();
    } catch (const FormatException& e) {
        EXPECT_STREQ(e.what(), "Discovery has no API origins");
    }
    // An https address in a private network range is refused as an API origin, even in a correctly
    // signed document.
    DiscoveryPublication privateOrigin = discoveryVersion(2, {"https://192.168.0.10"});
    EXPECT_THROW(parsePlatformDiscovery(platform_.discoveryEnvelopeText(privateOrigin), config_),
                 FormatException);
}

TEST(PlatformSignatureMessage, PrefixesEachPartWithItsLength) {
    // Each part follows its length as four bytes, highest first: 4+2, 4+0 and 4+1 make 15 bytes.
    // The empty part still adds its length, so these parts differ from "ab" and "c" alone. The
    // explicit 15 is needed because the literal begins with a zero byte.
    EXPECT_EQ(platformSignatureMessage({"ab", "", "c"}), std::string("\0\0\0\2ab\0\0\0\0\0\0\0\1c", 15));
    EXPECT_EQ(platformSignatureMessage({"ab", "", "c"}), standin::discoverySignedMessage({"ab", "", "c"}));
}

} // namespace
} // namespace orbelle
