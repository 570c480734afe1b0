/*
 * Finds the current API origins of a platform from signed documents, downloaded from configured
 * sources or read back from a cache file. A document passes through its envelope (size, format,
 * signature, optional decryption) and then its payload (platform, version, expiry, origins) before
 * it counts. A stored floor, the version and digest last accepted, keeps an older or conflicting
 * document from replacing a newer one. A refresh starts from the cache, asks sources in pairs
 * within a time budget, and writes the cache file before the floor. Coroutines share the state
 * through a shared_ptr, so work in progress can outlast the public object.
 */
#include "app/platform/platform_discovery.h"

#include "app/common/async_utils.h"
#include "app/common/clock.h"
#include "app/common/errors.h"
#include "app/common/file_ops.h"
#include "app/common/settled_task.h"
#include "app/platform/platform_crypto.h"
#include "app/platform/platform_file.h"
#include "app/platform/settling_reply.h"

#include <QNetworkReply>
#include <QNetworkRequest>
#include <QPointer>
#include <QUrl>

#include <algorithm>
#include <limits>

namespace fs = std::filesystem;
using namespace std::chrono_literals;

namespace orbelle {

// State shared by the public object and its running coroutines. `refreshing` lets simultaneous
// refresh calls join one run instead of downloading twice.
struct PlatformDiscovery::Impl {
    fs::path folder;
    PlatformConfig config;
    std::unique_ptr<PlatformHttpClient> client;
    PlatformStateReader readState;
    PlatformStateWriter writeState;
    std::chrono::milliseconds connectTimeout;
    std::chrono::milliseconds receiveTimeout;
    JoinedLoad<std::optional<PlatformDiscoverySnapshot>> refreshing;
};

namespace {

using DiscoveryImpl = PlatformDiscovery::Impl;

// The budget covers a whole refresh and the limit a single download. Two pairs that each use their
// full 6 s spend the 12 s, so a third pair is not started.
constexpr auto kDiscoveryBudget = 12s;
constexpr auto kDiscoveryDownloadLimit = 6000ms;

// Being noreturn matters to callers, which go on to dereference what they have just checked.
[[noreturn]] void discoveryReject(const char* message) {
    throw FormatException(message);
}

// A base64 member of the envelope; absent or null reads as no bytes.
std::string discoveryBytes(const Json& envelope, const char* key) {
    const auto it = envelope.find(key);
    if (it == envelope.end() || it->is_null()) return {};
    if (!it->is_string()) discoveryReject("Unsupported discovery format");
    return decodePlatformBase64(it->get_ref<const std::string&>());
}

// Accepts whole numbers from 1 to the int64 maximum. Zero, negatives, strings and fractional forms
// such as 3.0 give nullopt, as does an unsigned value that would turn negative in the cast.
std::optional<std::int64_t> discoveryPositiveInteger(const Json& value) {
    if (value.is_number_unsigned()) {
        const auto v = value.get<std::uint64_t>();
        if (v < 1 || v > static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max()))
            return std::nullopt;
        return static_cast<std::int64_t>(v);
    }
    if (value.is_number_integer() && value.get<std::int64_t>() >= 1) return value.get<std::int64_t>();
    return std::nullopt;
}

// Returns nullopt only when nothing is stored. A stored value that cannot be understood throws
// instead, because treating it as no floor would let an older document back in.
QCoro::Task<std::optional<PlatformDiscoveryState>> readDiscoveryFloor(std::shared_ptr<DiscoveryImpl> d) {
    const auto stored = co_await d->readState(platformDiscoveryStateKey(d->config.platformId));
    if (!stored) co_return std::nullopt;
    Json state;
    try {
        state = parsePlatformJson(*stored);
    } catch (const FormatException&) {
        discoveryReject("Expected a platform JSON object");
    }
    if (!state.is_object()) discoveryReject("Expected a platform JSON object");
    const auto version = state.find("version");
    const auto digest = state.find("digest");
    if (version == state.end() || !version->is_number_integer() || digest == state.end() ||
        !digest->is_string())
        throw PlatformDiscoveryUnavailableException();
    PlatformDiscoveryState floor;
    // An unsigned version above the int64 range is capped at the maximum rather than wrapping to a
    // negative number, which would lower the floor.
    floor.version = version->is_number_unsigned()
                        ? static_cast<std::int64_t>(std::min<std::uint64_t>(
                              version->get<std::uint64_t>(), std::numeric_limits<std::int64_t>::max()))
                        : version->get<std::int64_t>();
    floor.digest = digest->get<std::string>();
    co_return floor;
}

// The member names must match what readDiscoveryFloor looks up. The snapshot is taken by value so
// that it stays alive while the write is suspended.
QCoro::Task<void> writeDiscoveryFloor(std::shared_ptr<DiscoveryImpl> d, PlatformDiscoverySnapshot snapshot) {
    Json state = Json::object();
    state["version"] = snapshot.version;
    state["digest"] = snapshot.digest;
    co_await d->writeState(platformDiscoveryStateKey(d->config.platformId), state.dump());
}

// With a floor of version 7 and digest A, version 6 is refused, 7 passes only with digest A, and 8
// passes with whatever digest it has. Without a floor everything passes.
void checkDiscoveryFloor(const PlatformDiscoverySnapshot& snapshot,
                         const std::optional<PlatformDiscoveryState>& floor) {
    if (!floor) return;
    if (snapshot.version < floor->version ||
        (snapshot.version == floor->version && snapshot.digest != floor->digest))
        throw PlatformDiscoveryUnavailableException();
}

// One download, streamed: direct, verified TLS, no redirects, at most 64 KiB, cancelled when
// `limit` passes. Every deadline runs on the application clock.
class DiscoveryDownload : public SettlingReply<std::string> {
public:
    // `d` is a plain reference and is used only before the first suspension. The local shared_ptr
    // keeps the download alive until its future completes.
    static QCoro::Task<std::string> run(const DiscoveryImpl& d, QUrl url, std::chrono::milliseconds limit) {
        QNetworkRequest request = d.client->request(url);
        request.setRawHeader("Accept", "application/json");
        auto download = std::make_shared<DiscoveryDownload>();
        download->connectTimeout_ = d.connectTimeout;
        download->receiveTimeout_ = d.receiveTimeout;
        download->start(download, d.client->get(request), limit);
        auto future = download->done_.future();
        co_return co_await future;
    }

private:
    void start(const std::shared_ptr<DiscoveryDownload>& self, QNetworkReply* reply,
               std::chrono::milliseconds limit) {
        // Bounds what Qt buffers between reads, so a fast sender cannot fill memory before
        // readAvailable checks the size. The extra byte leaves room for an oversized body to show
        // itself.
        reply->setReadBufferSize(static_cast<qint64>(kPlatformDiscoveryMaxBytes) + 1);
        hold(self, reply);
        // Two deadlines run side by side: this one caps the whole download however steadily data
        // arrives, while the idle one is armed again on progress.
        totalTimer_ = appClock().startTimer(
            limit,
            whileAlive([this] { fail(std::make_exception_ptr(TimeoutException("Discovery timeout"))); }));
        armIdle(connectTimeout_, RequestFailureKind::connectionTimeout, "Discovery timeout");
        // The end of the TLS handshake or the arrival of headers moves the idle wait from the
        // connect timeout to the receive timeout.
        auto received = whileAlive(
            [this] { armIdle(receiveTimeout_, RequestFailureKind::receiveTimeout, "Discovery timeout"); });
        QObject::connect(reply, &QNetworkReply::encrypted, context_, received);
        QObject::connect(reply, &QNetworkReply::metaDataChanged, context_, received);
        QObject::connect(reply, &QNetworkReply::readyRead, context_, whileAlive([this] { readAvailable(); }));
        QObject::connect(reply, &QNetworkReply::finished, context_, whileAlive([this] { finish(); }));
    }

    // Returns false when the reply is gone or the size limit has just failed the download;
    // finish() must then stop, as the outcome is already decided.
    bool readAvailable() {
        if (!reply_) return false;
        body_ += reply_->readAll();
        if (body_.size() > static_cast<qsizetype>(kPlatformDiscoveryMaxBytes)) {
            fail(std::make_exception_ptr(FormatException("Discovery document exceeds size limit")));
            return false;
        }
        armIdle(receiveTimeout_, RequestFailureKind::receiveTimeout, "Discovery timeout");
        return true;
    }

    void finish() {
        // Drains bytes that arrived with the finish before judging the reply; otherwise the end of
        // the body could be missed.
        if (settled_ || !readAvailable()) return;
        const QVariant status = reply_->attribute(QNetworkRequest::HttpStatusCodeAttribute);
        const auto error = reply_->error();
        const QString errorText = reply_->errorString();
        std::exception_ptr failure;
        // The order of cases decides the error. Qt reports a 404 as a network error too, so the
        // status is tested first and gives "Invalid discovery response", as an unfollowed 302
        // does. A failed handshake has no status and reaches the certificate case, while a 200
        // whose connection drops after part of the body ends as a connection error.
        if (error == QNetworkReply::OperationCanceledError)
            failure =
                std::make_exception_ptr(RequestException(RequestFailureKind::cancel, "Discovery cancelled"));
        else if (status.isValid() && (status.toInt() != 200 || body_.isEmpty()))
            failure = std::make_exception_ptr(FormatException("Invalid discovery response"));
        else if (error == QNetworkReply::SslHandshakeFailedError)
            failure = std::make_exception_ptr(
                RequestException(RequestFailureKind::badCertificate, errorText.toStdString()));
        else if (error != QNetworkReply::NoError || !status.isValid())
            failure = std::make_exception_ptr(
                RequestException(RequestFailureKind::connectionError, errorText.toStdString()));
        else if (!isValidUtf8(std::string_view(body_.constData(), static_cast<std::size_t>(body_.size()))))
            failure = std::make_exception_ptr(FormatException("Invalid UTF-8 text"));
        if (failure) {
            fail(failure);
            return;
        }
        succeed(body_.toStdString());
    }

    std::chrono::milliseconds connectTimeout_{};
    std::chrono::milliseconds receiveTimeout_{};
    QByteArray body_;
};

// Keeps the envelope text next to its parsed form, because the cache file stores the signed
// envelope and later reads verify it again.
struct DiscoveryFound {
    PlatformDiscoverySnapshot snapshot;
    std::string text;
};

QCoro::Task<DiscoveryFound> downloadDiscoverySource(std::shared_ptr<DiscoveryImpl> d, std::string url,
                                                    std::chrono::milliseconds limit,
                                                    std::optional<PlatformDiscoveryState> floor) {
    const QUrl source(QString::fromStdString(url));
    // The download is followed by the signature, expiry and floor checks, so a source counts as
    // successful only if its document could be accepted.
    QCoro::Task<std::string> downloading = DiscoveryDownload::run(*d, source, limit);
    std::string text = co_await std::move(downloading);
    PlatformDiscoverySnapshot snapshot = parsePlatformDiscovery(text, d->config);
    checkDiscoveryFloor(snapshot, floor);
    co_return DiscoveryFound{std::move(snapshot), std::move(text)};
}

// A source's document checked against the floor, or none: one source's failure never stops the
// others.
QCoro::Task<std::optional<DiscoveryFound>> fetchDiscoverySource(std::shared_ptr<DiscoveryImpl> d,
                                                                std::string url,
                                                                std::chrono::milliseconds limit,
                                                                std::optional<PlatformDiscoveryState> floor) {
    QCoro::Task<DiscoveryFound> fetching =
        downloadDiscoverySource(std::move(d), std::move(url), limit, std::move(floor));
    Settled<DiscoveryFound> found = co_await settled(std::move(fetching));
    // After a failure the value is empty and the error is dropped here; the caller simply sees no
    // result from this source.
    co_return std::move(found.value);
}

// With neither file nor floor there is no snapshot and no error. A floor without its file is an
// error, since a document was accepted before. The file goes through the same signature and expiry
// checks as a download.
QCoro::Task<std::optional<PlatformDiscoverySnapshot>> readCachedDiscovery(std::shared_ptr<DiscoveryImpl> d) {
    std::optional<PlatformDiscoverySnapshot> snapshot;
    const auto floor = co_await readDiscoveryFloor(d);
    const fs::path file = d->folder / platformDiscoveryCacheFileName(d->config.platformId);
    std::error_code ec;
    if (!fs::exists(file, ec)) {
        if (floor) throw PlatformDiscoveryUnavailableException();
    } else {
        snapshot = parsePlatformDiscovery(
            readPlatformFile(file, kPlatformDiscoveryMaxBytes, "Discovery cache exceeds size limit"),
            d->config);
        checkDiscoveryFloor(*snapshot, floor);
        // Raises a floor that lags behind the file, as when a refresh stopped between its two
        // writes: file version 8 with floor 7 stores 8. An equal version needs no write.
        if (!floor || snapshot->version > floor->version) co_await writeDiscoveryFloor(d, *snapshot);
    }
    co_return snapshot;
}

// Whatever went wrong with the cache, its caller sees one error: the cache is unavailable.
QCoro::Task<std::optional<PlatformDiscoverySnapshot>> loadCachedDiscovery(std::shared_ptr<DiscoveryImpl> d) {
    QCoro::Task<std::optional<PlatformDiscoverySnapshot>> reading = readCachedDiscovery(std::move(d));
    Settled<std::optional<PlatformDiscoverySnapshot>> cached = co_await settled(std::move(reading));
    if (cached.error) throw PlatformDiscoveryUnavailableException();
    co_return std::move(*cached.value);
}

QCoro::Task<std::optional<PlatformDiscoverySnapshot>> refreshDiscovery(std::shared_ptr<DiscoveryImpl> d) {
    // The steady clock measures the budget, so adjusting the wall time neither extends nor
    // shortens a refresh.
    const auto started = appClock().steadyNow();
    const auto elapsed = [started] {
        return std::chrono::duration_cast<std::chrono::milliseconds>(appClock().steadyNow() - started);
    };
    // Read outside the try block: a broken floor ends the refresh, whereas a broken cache only
    // means starting without a candidate.
    const auto floor = co_await readDiscoveryFloor(d);
    std::optional<DiscoveryFound> best;
    bool bestIsCached = false;
    try {
        if (auto cached = co_await loadCachedDiscovery(d)) {
            // The text stays empty because a cached winner returns before the file is written.
            best = DiscoveryFound{std::move(*cached), {}};
            bestIsCached = true;
        }
    } catch (const PlatformDiscoveryUnavailableException&) {
        best.reset();
    }

    const auto& sources = d->config.discoverySources;
    // Sources are tried two at a time in configured order. Five sources make pairs 0-1 and 2-3,
    // then 4 alone, as long as budget remains.
    for (std::size_t i = 0; i < sources.size() && elapsed() < kDiscoveryBudget; i += 2) {
        // A late pair gets only what is left: 9 s into the refresh the limit is 3 s, not 6 s.
        const auto limit =
            std::min<std::chrono::milliseconds>(kDiscoveryDownloadLimit, kDiscoveryBudget - elapsed());
        // Both downloads of a pair are started before either is awaited, so a slow source does not
        // delay the start of its partner.
        std::vector<SharedFuture<std::optional<DiscoveryFound>>> batch;
        for (std::size_t k = i; k < std::min(i + 2, sources.size()); ++k)
            batch.push_back(share(fetchDiscoverySource(d, sources[k], limit, floor)));
        for (auto& pending : batch) {
            std::optional<DiscoveryFound> result = co_await pending;
            if (!result) continue;
            // Two validly signed documents with one version but different contents cannot be
            // ranked, so the whole refresh fails instead of picking one. The cached document takes
            // part in this comparison too.
            if (best && result->snapshot.version == best->snapshot.version &&
                result->snapshot.digest != best->snapshot.digest)
                throw PlatformDiscoveryUnavailableException();
            // Only a strictly higher version replaces the candidate. A download identical to the
            // cache leaves bestIsCached set, and nothing is rewritten.
            if (!best || result->snapshot.version > best->snapshot.version) {
                best = std::move(result);
                bestIsCached = false;
            }
        }
    }

    if (!best) {
        // No sources and no floor means discovery is not in use, which is no error. With either of
        // them, ending without a document is a failure.
        if (!floor && sources.empty()) co_return std::nullopt;
        throw PlatformDiscoveryUnavailableException();
    }
    // Checked again because the document may have expired while other sources were being awaited.
    if (best->snapshot.expiresAt <= appClock().now()) throw PlatformDiscoveryUnavailableException();
    if (bestIsCached) co_return std::optional<PlatformDiscoverySnapshot>(best->snapshot);

    // Another process may have moved the floor meanwhile.
    checkDiscoveryFloor(best->snapshot, co_await readDiscoveryFloor(d));
    // The file goes first, then the floor. If the run stops in between, the next cache read finds
    // a newer file and raises the floor; the reverse order would leave a floor that refuses the
    // older file.
    createPrivateDirectories(d->folder);
    co_await writeAsStringAtomically(d->folder / platformDiscoveryCacheFileName(d->config.platformId),
                                     best->text);
    co_await writeDiscoveryFloor(d, best->snapshot);
    co_return std::optional<PlatformDiscoverySnapshot>(best->snapshot);
}

QCoro::Task<std::optional<PlatformDiscoverySnapshot>>
sharedDiscoveryRefresh(std::shared_ptr<DiscoveryImpl> d) {
    // The outcome is captured before being passed on, so the shared run is forgotten after a
    // failure as well and a later call can try again.
    auto run = [d] { return refreshDiscovery(d); };
    Settled<std::optional<PlatformDiscoverySnapshot>> outcome =
        co_await settle<std::optional<PlatformDiscoverySnapshot>>(std::move(run));
    d->refreshing.forget(); // forgotten once complete: the next call starts a new refresh
    co_return outcome.take();
}

} // namespace

// Each part is preceded by its length as four big-endian bytes, so bytes cannot move between
// neighbouring parts unnoticed: {"ab","c"} encodes lengths 2 and 1, {"a","bc"} lengths 1 and 2.
// Parts must be shorter than 4 GiB for the length to fit.
std::string platformSignatureMessage(const std::vector<std::string>& parts) {
    std::string message;
    for (const auto& part : parts) {
        const auto n = static_cast<std::uint32_t>(part.size());
        message.push_back(static_cast<char>((n >> 24) & 0xFF));
        message.push_back(static_cast<char>((n >> 16) & 0xFF));
        message.push_back(static_cast<char>((n >> 8) & 0xFF));
        message.push_back(static_cast<char>(n & 0xFF));
        message += part;
    }
    return message;
}

namespace {

// Lists and bare values are valid JSON but are refused here, as callers look up members by name.
Json discoveryObject(std::string_view text) {
    Json parsed = parsePlatformJson(text);
    if (!parsed.is_object()) discoveryReject("Expected a platform JSON object");
    return parsed;
}

} // namespace

// Works from the outside in: size, shape, signature, and only then decryption. The result is the
// payload bytes, whose contents are still unchecked.
std::string openPlatformDiscovery(std::string_view text, const PlatformConfig& config) {
    if (text.size() > kPlatformDiscoveryMaxBytes) discoveryReject("Discovery document exceeds size limit");
    const Json envelope = discoveryObject(text);
    const auto format = envelope.find("format");
    const auto keyId = envelope.find("key_id");
    const auto signingKeyId = envelope.find("signing_key_id");
    if (format == envelope.end() || !format->is_string() ||
        format->get_ref<const std::string&>() != kPlatformDiscoveryFormat || keyId == envelope.end() ||
        !keyId->is_string() || signingKeyId == envelope.end() || !signingKeyId->is_string())
        discoveryReject("Unsupported discovery format");
    const std::string& decryptionKeyId = keyId->get_ref<const std::string&>();
    const auto ciphertext = envelope.find("ciphertext");
    // A non-null ciphertext selects the encrypted form, and payload_base64 is then ignored. The
    // plain form must carry an empty key_id.
    const bool encrypted = ciphertext != envelope.end() && !ciphertext->is_null();
    const std::string nonce = encrypted ? discoveryBytes(envelope, "nonce") : std::string();
    const std::string payload = discoveryBytes(envelope, encrypted ? "ciphertext" : "payload_base64");
    const std::string tag = encrypted ? discoveryBytes(envelope, "tag") : std::string();
    if ((!encrypted && !decryptionKeyId.empty()) || (encrypted && (nonce.size() != 12 || tag.size() != 16)))
        discoveryReject("Invalid discovery encryption parameters");

    // The signature covers the format, both key ids, nonce, payload and tag in this order, so
    // signer and verifier must agree on it. For an encrypted document the payload is the
    // ciphertext, which allows the check before decryption; in the plain form nonce and tag are
    // signed as empty parts.
    Json signature = Json::object();
    signature["key_id"] = *signingKeyId;
    const auto signatureText = envelope.find("signature");
    signature["signature"] = signatureText == envelope.end() ? Json() : *signatureText;
    verifyPlatformSignature(platformSignatureMessage({format->get<std::string>(), decryptionKeyId,
                                                      signingKeyId->get<std::string>(), nonce, payload, tag}),
                            signature, config.discoveryVerificationKeys);
    if (!encrypted) return payload;
    const std::string* key = findPlatformKey(config.discoveryDecryptionKeys, decryptionKeyId);
    if (!key) discoveryReject("Unknown discovery encryption key");
    // The format name is the associated data, so a ciphertext sealed under another format name
    // fails its tag.
    return openAes256Gcm(*key, nonce, payload, tag, kPlatformDiscoveryFormat);
}

PlatformDiscoverySnapshot parsePlatformDiscovery(std::string_view text, const PlatformConfig& config) {
    return parsePlatformDiscoveryPayload(openPlatformDiscovery(text, config), config);
}

// Applies to the decrypted payload and verifies no signature itself; parsePlatformDiscovery opens
// the envelope first.
PlatformDiscoverySnapshot parsePlatformDiscoveryPayload(std::string_view payload,
                                                        const PlatformConfig& config) {
    const Json document = discoveryObject(payload);
    const auto platformId = document.find("platform_id");
    const auto version = document.find("version");
    const auto expires = document.find("expires_at");
    if (platformId == document.end() || !platformId->is_string() ||
        platformId->get_ref<const std::string&>() != config.platformId)
        throw PlatformDiscoveryUnavailableException();
    const auto versionValue = version == document.end() ? std::nullopt : discoveryPositiveInteger(*version);
    if (!versionValue || expires == document.end() || !expires->is_string())
        throw PlatformDiscoveryUnavailableException();
    const auto expiresAt = parseIso8601(expires->get_ref<const std::string&>());
    // A document expiring exactly now is already refused.
    if (!expiresAt || *expiresAt <= appClock().now()) throw PlatformDiscoveryUnavailableException();
    const auto origins = document.find("api_origins");
    PlatformDiscoverySnapshot snapshot;
    snapshot.origins = platformUris(origins == document.end() ? Json() : *origins, true);
    if (snapshot.origins.empty()) discoveryReject("Discovery has no API origins");
    snapshot.version = *versionValue;
    snapshot.expiresAt = *expiresAt;
    // The digest covers the exact payload bytes, not the envelope. Encrypting the same payload
    // again under a new nonce keeps the digest, while merely reformatting its JSON changes it and
    // conflicts at the same version.
    snapshot.digest = platformSha256Hex(payload);
    return snapshot;
}

std::string platformDiscoveryStateKey(std::string_view platformId) {
    return "orbelle.discovery.v1." + std::string(platformId);
}

// Hashing gives a name of fixed length without path separators, whatever characters the id
// contains.
std::string platformDiscoveryCacheFileName(std::string_view platformId) {
    return "platform-discovery-" + platformSha256Hex(platformId) + ".json";
}

PlatformDiscovery::PlatformDiscovery(fs::path folder, PlatformConfig config, PlatformDiscoveryOptions options)
    : d_(std::make_shared<Impl>()) {
    d_->folder = std::move(folder);
    d_->config = std::move(config);
    d_->client = options.http.create();
    // An empty reader or writer falls back to the secure store. Custom ones should be given as a
    // pair, since the floor written by one is read by the other.
    d_->readState = options.readState ? std::move(options.readState) : secureStorePlatformStateReader();
    d_->writeState = options.writeState ? std::move(options.writeState) : secureStorePlatformStateWriter();
    d_->connectTimeout = options.connectTimeout;
    d_->receiveTimeout = options.receiveTimeout;
}

// Closes the client but does not wait for running coroutines, which hold the shared state
// themselves.
PlatformDiscovery::~PlatformDiscovery() {
    close();
}

// Uses no network and is not joined with other calls; each call reads the file and floor anew.
QCoro::Task<std::optional<PlatformDiscoverySnapshot>> PlatformDiscovery::loadCached() {
    return loadCachedDiscovery(d_);
}

QCoro::Task<std::optional<PlatformDiscoverySnapshot>> PlatformDiscovery::refresh() {
    // The local copy keeps the state alive if this object is destroyed while the refresh is
    // awaited.
    auto d = d_;
    QCoro::Task<std::optional<PlatformDiscoverySnapshot>> refreshing =
        d->refreshing.joinOrStart([d] { return sharedDiscoveryRefresh(d); });
    co_return co_await std::move(refreshing);
}

// Affects downloads only: loadCached does not use the client.
void PlatformDiscovery::close() {
    d_->client->close();
}

} // namespace orbelle
