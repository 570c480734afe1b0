/*
 * Chooses a route and a certificate answer for each connection and runs HTTP downloads as
 * coroutines on top of that. A client built by makeRoutedClient calls back into the RequestReader
 * whenever Qt opens a connection or meets a certificate error, so a change of settings needs no
 * new client. A download runs from downloadTarget, which turns user information into a header, to
 * fetch, which sends the request and turns its outcome into a Fetched value or an exception. The
 * core's CA roots take a separate path: prepareCoreRoots fills a single process-wide slot and
 * trustCoreRoots empties it into the default TLS configuration.
 */
#include "app/services/request.h"

#include "app/common/settled_task.h"
#include "app/services/request_detail.h"

#include "app/common/app_asset.h"
#include "app/common/async_utils.h"
#include "app/common/clock.h"
#include "app/common/errors.h"
#include "app/common/print.h"
#include "app/common/string_utils.h"
#include "app/common/utf8.h"
#include "app/models/profile.h"
#include "app/models/subscription_info.h"
#include "app/platform/platform_api.h"
#include "app/platform/platform_crypto.h"
#include "app/services/subscription_envelope.h"

#include <QFile>
#include <QNetworkAccessManager>
#include <QNetworkProxy>
#include <QNetworkProxyFactory>
#include <QNetworkReply>
#include <QPointer>
#include <QSslConfiguration>
#include <QSslError>

#include <QCoroFuture>
#include <QCoroNetworkReply>

#include <map>
#include <mutex>
#include <optional>

namespace orbelle {

// ---- the overrides ----

std::string ProxyRoute::ruleText() const {
    // The text follows from the port alone: without one, credentials are ignored. Port 7890 with
    // user "a" and password "b" gives "PROXY a:b@localhost:7890"; the two are joined as they
    // stand, with no escaping.
    if (!port) return "DIRECT";
    std::string text = "PROXY ";
    if (credentials) text += credentials->user + ":" + credentials->password + "@";
    return text + "localhost:" + std::to_string(*port);
}

ProxyRoute TervaneHttpOverrides::routeForReader(const RequestReader& read, const QUrl& uri) {
    if (uri.host() == "127.0.0.1") return {};
    if (read.safeMode()) return {};
    if (!read.isStart() || read.suspended()) return {};
    return ProxyRoute{read.mixedPort(), read.proxyCredentials()};
}

bool TervaneHttpOverrides::allowBadCertificateForReader(const RequestReader& read,
                                                        const QSslCertificate& certificate,
                                                        const QString& host, int port) {
    // The setting is read once, so the logged value and the returned answer cannot differ.
    const bool check = read.checkCertificate();
    commonPrint().log("untrusted certificate for " + host.toStdString() + ":" + std::to_string(port) +
                          " issued by " + certificate.issuerDisplayName().toStdString() +
                          ", check: " + (check ? "true" : "false"),
                      LogLevel::warning);
    return !check;
}

namespace {

using RouteFn = std::function<ProxyRoute(const QUrl&)>;
// Whether to accept a certificate that failed verification (certificate, host, port).
using CertificateFn = std::function<bool(const QSslCertificate&, const QString&, int)>;

// Asked by Qt for every connection a client opens, so each follows the state of that moment. The
// credentials travel as QNetworkProxy's user and password: never through the rule text, where a
// ":" or "@" in them would be taken apart.
class RouteProxyFactory final : public QNetworkProxyFactory {
public:
    explicit RouteProxyFactory(RouteFn route) : route_(std::move(route)) {}
    // Turns the route for one query into Qt's proxy list. Each list has exactly one entry, so Qt
    // has no second proxy to fall back to when the chosen one fails.
    QList<QNetworkProxy> queryProxy(const QNetworkProxyQuery& query) override {
        QUrl url = query.url();
        // Some queries carry only a peer and no URL. A URL is built for them so that the route
        // function can still judge the host: tag "https", peer "host" and port 443 become https,
        // host, 443, and an empty tag counts as http.
        if (!url.isValid() || url.host().isEmpty()) {
            url = QUrl();
            url.setScheme(query.protocolTag().isEmpty() ? QStringLiteral("http") : query.protocolTag());
            url.setHost(query.peerHostName());
            url.setPort(query.peerPort());
        }
        const ProxyRoute route = route_(url);
        // NoProxy is named outright because a default-constructed QNetworkProxy means the
        // application-wide proxy, not a direct connection.
        if (!route.port) return {QNetworkProxy(QNetworkProxy::NoProxy)};
        QNetworkProxy proxy(QNetworkProxy::HttpProxy, QStringLiteral("localhost"),
                            static_cast<quint16>(*route.port));
        if (route.credentials) {
            proxy.setUser(QString::fromStdString(route.credentials->user));
            proxy.setPassword(QString::fromStdString(route.credentials->password));
        }
        return {proxy};
    }

private:
    RouteFn route_;
};

// Which replies had a certificate refused, so their failure reads as a bad certificate.
const char* const kRefusedCertificateProperty = "orbelleRefusedCertificate";

// Builds a client from two callbacks. An empty allowBad refuses every certificate that failed
// verification. The answer has to be given while sslErrors is being emitted, because the handshake
// fails unless ignoreSslErrors is called before the handler returns.
std::unique_ptr<QNetworkAccessManager> makeRoutedClient(RouteFn route, CertificateFn allowBad) {
    auto manager = std::make_unique<QNetworkAccessManager>();
    manager->setProxyFactory(new RouteProxyFactory(std::move(route))); // owned by the manager
    QObject::connect(manager.get(), &QNetworkAccessManager::sslErrors, manager.get(),
                     [allowBad = std::move(allowBad)](QNetworkReply* reply, const QList<QSslError>& errors) {
                         const QUrl url = reply->url();
                         QSslCertificate certificate;
                         // Not every QSslError carries a certificate, so the first one that does
                         // is used for the question. If none does, allowBad receives a null
                         // certificate.
                         for (const QSslError& e : errors)
                             if (!e.certificate().isNull()) {
                                 certificate = e.certificate();
                                 break;
                             }
                         // A URL without an explicit port is reported as 443. On acceptance just
                         // the listed errors are ignored; on refusal the reply is marked, and
                         // fetch reads that mark after the reply has ended.
                         if (allowBad && allowBad(certificate, url.host(), url.port(443)))
                             reply->ignoreSslErrors(errors);
                         else
                             reply->setProperty(kRefusedCertificateProperty, true);
                     });
    return manager;
}

} // namespace

std::unique_ptr<QNetworkAccessManager> TervaneHttpOverrides::createHttpClient() const {
    // The callbacks hold their own shared pointer to the reader, not this object, so the client
    // keeps working after the overrides object is gone.
    auto reader = reader_;
    return makeRoutedClient([reader](const QUrl& url) { return routeForReader(*reader, url); },
                            [reader](const QSslCertificate& c, const QString& host, int port) {
                                return allowBadCertificateForReader(*reader, c, host, port);
                            });
}

namespace {} // namespace

// Cuts a PEM bundle into at most `parts` pieces, each ending after a whole certificate, so that
// each can be parsed alone. For 1000 bytes and 4 parts the first search starts at 250; an end line
// found at 270 is 25 bytes long, so the cut is at 295. The next search starts at 295 + 705 / 3 =
// 530. A count below 1 is treated as 1.
std::vector<QByteArray> splitPemCertificates(const QByteArray& pem, int parts) {
    static const QByteArray kEnd = QByteArrayLiteral("-----END CERTIFICATE-----");
    std::vector<QByteArray> out;
    qsizetype from = 0;
    for (int left = std::max(parts, 1); left > 1 && from < pem.size(); --left) {
        // The first end line past an even share of what is left.
        const qsizetype end = pem.indexOf(kEnd, from + (pem.size() - from) / left);
        // With no further end line the loop stops, and everything from the last cut on becomes the
        // final piece.
        if (end < 0) break;
        const qsizetype cut = end + kEnd.size();
        out.push_back(pem.mid(from, cut - from));
        from = cut;
    }
    // The remainder may be no more than a trailing newline. The out.empty() test makes empty input
    // yield one empty piece, so the result always has at least one element.
    if (from < pem.size() || out.empty()) out.push_back(pem.mid(from));
    return out;
}

namespace {

// Outside the coroutine below: GCC 12 mishandles a lambda made inside a coroutine's co_await.
QFuture<QList<QSslCertificate>> parseCertificatesOnWorker(QByteArray pem) {
    return runOnWorker<QList<QSslCertificate>>(
        [pem = std::move(pem)] { return QSslCertificate::fromData(pem, QSsl::Pem); });
}

// The start-up waits for the list, whose parse on one worker takes longer than everything else
// before the window: the parts go to workers of their own.
constexpr int kCoreRootParts = 4;

// Loads the bundle and joins the parsed parts in their original order. A blank asset gives an
// empty list without starting a worker.
QCoro::Task<QList<QSslCertificate>> parseCoreRoots() {
    QByteArray pem = co_await loadAppAsset("assets/core/ca-certificates.crt");
    QList<QSslCertificate> roots;
    if (!pem.trimmed().isEmpty()) {
        std::vector<QFuture<QList<QSslCertificate>>> parts;
        // All parts are started before the first is awaited. Awaiting inside this loop would parse
        // them one after another.
        for (QByteArray& part : splitPemCertificates(pem, kCoreRootParts))
            parts.push_back(parseCertificatesOnWorker(std::move(part)));
        for (QFuture<QList<QSslCertificate>>& part : parts)
            roots += co_await part;
    }
    co_return roots;
}

// The slot between prepareCoreRoots and trustCoreRoots. It holds a value from the moment a parse
// is started until trustCoreRoots takes it, whether or not the parse has finished.
std::optional<QCoro::Task<QList<QSslCertificate>>>& preparedCoreRoots() {
    static std::optional<QCoro::Task<QList<QSslCertificate>>> parse;
    return parse;
}

} // namespace

void TervaneHttpOverrides::prepareCoreRoots() {
    // A QCoro task starts running when it is called, so filling the slot is what begins the work.
    // A second call while a parse waits does nothing.
    if (!preparedCoreRoots()) preparedCoreRoots().emplace(parseCoreRoots());
}

bool TervaneHttpOverrides::coreRootsPrepared() {
    return preparedCoreRoots().has_value();
}

QCoro::Task<void> TervaneHttpOverrides::trustCoreRoots() {
    auto trust = []() -> QCoro::Task<void> {
        // Fills the slot when nobody prepared it, so that the dereference on the next line has a
        // task to take.
        prepareCoreRoots();
        QCoro::Task<QList<QSslCertificate>> parse = std::move(*preparedCoreRoots());
        // A moved-from task still counts as a value in the optional. Resetting it before the await
        // makes coreRootsPrepared false at once and lets a later call start a fresh parse.
        preparedCoreRoots().reset();
        const QList<QSslCertificate> roots = co_await std::move(parse);
        if (!roots.isEmpty()) {
            // The default configuration is copied, extended and set again, which keeps the roots
            // already in it. Requests that were given their configuration earlier are not changed.
            QSslConfiguration config = QSslConfiguration::defaultConfiguration();
            config.addCaCertificates(roots);
            QSslConfiguration::setDefaultConfiguration(config);
        }
    };
    // settled keeps a failure as a value, so a load or parse error ends in the log and does not
    // reach whoever awaits the start-up step.
    const Settled<void> trusted = co_await settled(trust());
    if (trusted.error)
        commonPrint().log("trustCoreRoots error " + compactError(trusted.error), LogLevel::warning);
}

const Service<std::shared_ptr<TervaneHttpOverrides>> httpOverridesService{"httpOverrides"};

std::shared_ptr<TervaneHttpOverrides> httpOverrides() {
    return httpOverridesService.get();
}

// ---- cancellation ----

// ---- the request client ----

CodeHostSettings defaultCodeHostSettings() {
    // The build macros are matched to the struct's fields by position: API base, web base, owner,
    // repository. All four are strings, so reordering the fields would still compile and mix the
    // values up.
    return {ORBELLE_CODE_HOST_API, ORBELLE_CODE_HOST_WEB, ORBELLE_CODE_HOST_OWNER,
            ORBELLE_CODE_HOST_REPOSITORY};
}

namespace {

// The URL without user information, for failure texts.
std::string requestRedacted(const std::string& url) {
    QUrl parsed(QString::fromStdString(url));
    // An unparsable URL gives an empty text, since its user information could not be located and
    // removed.
    if (!parsed.isValid()) return {};
    parsed.setUserInfo(QString());
    return parsed.toString(QUrl::FullyEncoded).toStdString();
}

bool requestHexDigit(char c) {
    return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
}

// Percent-decoded as UTF-8; a piece that is not valid percent-encoding stays as it is.
std::string requestDecodePiece(const std::string& piece) {
    // One malformed escape leaves the whole piece untouched: "a%40b" becomes "a@b", while "100%"
    // and "%zz" stay as written. "%ff" is well formed but does not decode to valid UTF-8, so it
    // stays too.
    for (std::size_t i = 0; i < piece.size(); ++i)
        if (piece[i] == '%' &&
            (i + 2 >= piece.size() || !requestHexDigit(piece[i + 1]) || !requestHexDigit(piece[i + 2])))
            return piece;
    const QByteArray decoded = QByteArray::fromPercentEncoding(QByteArray::fromStdString(piece));
    const std::string out = decoded.toStdString();
    return isValidUtf8(out) ? out : piece;
}

QUrl requestParse(const std::string& url) {
    if (auto web = webUri(url)) return *web;
    return QUrl(QString::fromStdString(url));
}

// Maps Qt's error to the kind callers branch on; several kinds also carry a nested exception as
// the cause. fetch calls this last, after its own timeout, cancel, write and status checks, so
// those outcomes are not decided here.
RequestException requestFailure(QNetworkReply& reply, bool refusedCertificate) {
    const QString text = reply.errorString();
    const std::string message = text.toStdString();
    switch (reply.error()) {
    case QNetworkReply::SslHandshakeFailedError:
        // Qt reports the same handshake error for a refused certificate and for other TLS
        // failures; the mark set in makeRoutedClient tells them apart.
        if (refusedCertificate) return RequestException(RequestFailureKind::badCertificate, message);
        return RequestException(RequestFailureKind::connectionError, message, std::nullopt,
                                std::make_exception_ptr(TlsException(message)));
    case QNetworkReply::HostNotFoundError:
        return RequestException(RequestFailureKind::connectionError, message, std::nullopt,
                                std::make_exception_ptr(SocketException(
                                    "Failed host lookup: '" + reply.url().host().toStdString() + "'")));
    case QNetworkReply::TimeoutError:
        return RequestException(RequestFailureKind::connectionTimeout, message);
    case QNetworkReply::OperationCanceledError:
        return RequestException(RequestFailureKind::cancel, message);
    case QNetworkReply::ConnectionRefusedError:
    case QNetworkReply::RemoteHostClosedError:
    case QNetworkReply::TemporaryNetworkFailureError:
    case QNetworkReply::NetworkSessionFailedError:
    case QNetworkReply::UnknownNetworkError:
    case QNetworkReply::ProxyConnectionRefusedError:
    case QNetworkReply::ProxyConnectionClosedError:
    case QNetworkReply::ProxyNotFoundError:
    case QNetworkReply::ProxyTimeoutError:
    case QNetworkReply::ProxyAuthenticationRequiredError:
    case QNetworkReply::UnknownProxyError:
        return RequestException(RequestFailureKind::connectionError, message, std::nullopt,
                                std::make_exception_ptr(SocketException(message)));
    case QNetworkReply::ProtocolUnknownError:
    case QNetworkReply::ProtocolInvalidOperationError:
    case QNetworkReply::ProtocolFailure:
    case QNetworkReply::TooManyRedirectsError:
    case QNetworkReply::InsecureRedirectError:
        return RequestException(RequestFailureKind::connectionError, message, std::nullopt,
                                std::make_exception_ptr(HttpProtocolException(message)));
    default:
        return RequestException(RequestFailureKind::unknown, message, std::nullopt,
                                std::make_exception_ptr(std::runtime_error(message)));
    }
}

// Names are lower-cased because HTTP header names ignore case, so "Content-Type" is found as
// "content-type". Values are kept as received.
HeaderList requestHeaders(const QNetworkReply& reply) {
    HeaderList headers;
    for (const auto& [name, value] : reply.rawHeaderPairs())
        headers.emplace_back(name.toLower().toStdString(), value.toStdString());
    return headers;
}

} // namespace

const Service<Request> requestService{"request", [] {
                                          // Never destroyed: its network clients must not outlive the
                                          // application object at exit.
                                          return keptForever(new Request);
                                      }};

Request& request() {
    return requestService.get();
}

Request::Request()
    : codeHost_(defaultCodeHostSettings()), general_(std::make_unique<Client>()),
      download_(std::make_unique<Client>()), release_(std::make_unique<Client>()) {
    // The general client asks the process-wide overrides at each connection; before they exist it
    // goes direct and accepts only verified certificates.
    general_->manager = makeRoutedClient(
        [](const QUrl& url) {
            auto o = httpOverrides();
            return o ? o->routeForReader(*o->reader(), url) : ProxyRoute{};
        },
        [](const QSslCertificate& c, const QString& host, int port) {
            auto o = httpOverrides();
            return o && o->allowBadCertificate(c, host, port);
        });
    general_->userAgent = kBrowserUserAgent;
    // The route callback captures this, not the reader, so a reader handed to setReader later
    // takes effect on the next connection. It also ties the client to this object's address, which
    // the deleted copy operations keep fixed.
    download_->manager = makeRoutedClient([this](const QUrl& url) { return requestRoute(url); },
                                          [](const QSslCertificate& c, const QString& host, int port) {
                                              auto o = httpOverrides();
                                              return o && o->allowBadCertificate(c, host, port);
                                          });
    // Makes fetch ask the reader for its user agent at each request instead of using a fixed text.
    download_->subscriptionUserAgent = true;
    // Release files are verified end to end: an unverifiable certificate is never accepted.
    release_->manager = makeRoutedClient([this](const QUrl& url) { return requestRoute(url); }, {});
    release_->userAgent = kBrowserUserAgent;
}

Request::~Request() = default;

ProxyRoute Request::requestRoute(const QUrl& uri) const {
    if (!reader_) return {};
    return TervaneHttpOverrides::routeForReader(*reader_, uri);
}

const RequestReader& Request::readerOrThrow() const {
    if (!reader_) throw std::logic_error("the request client has no state reader yet");
    return *reader_;
}

std::shared_ptr<PlatformApi> Request::platformApi() const {
    if (reader_) {
        if (auto api = reader_->platformApi()) return api;
    }
    return defaultPlatformApi();
}

std::optional<std::string> Request::sessionTokenFor(const std::string& url) const {
    if (!reader_) return std::nullopt;
    // The token is given out just for an exact match with the account's subscription URL, so it
    // does not travel with requests for other URLs. An account without such a URL matches nothing.
    if (reader_->accountSubscriptionUrl() != url) return std::nullopt;
    return reader_->sessionToken();
}

// Moves user information out of the URL into a Basic authorization header. "a:b" becomes "Basic
// YTpi", and the returned URL no longer contains it. Without user information no header is added.
std::pair<HeaderList, QUrl> Request::downloadTarget(const std::string& url) {
    QUrl uri = requestParse(url);
    // The encoded form is needed because requestDecodePiece decodes later; asking Qt for decoded
    // text would decode twice and turn "%2540" into "@" instead of "%40".
    const QString info = uri.userInfo(QUrl::FullyEncoded);
    if (info.isEmpty()) return {{}, uri};
    std::string joined;
    const QStringList pieces = info.split(':');
    for (qsizetype i = 0; i < pieces.size(); ++i) {
        // Each ":" removed by the split is put back, so a password that contains colons survives:
        // "a:b:c" is split into three pieces and joined to the same text.
        if (i) joined += ":";
        joined += requestDecodePiece(pieces[i].toStdString());
    }
    uri.setUserInfo(QString());
    const std::string credentials = QByteArray::fromStdString(joined).toBase64().toStdString();
    return {{{"authorization", "Basic " + credentials}}, uri};
}

QByteArray Request::decompressUnlabeled(const QByteArray& bytes) {
    // The namespace qualifier matters: without it the name would find this member first and the
    // call would recurse forever.
    return orbelle::decompressUnlabeled(bytes);
}

std::optional<std::string> Request::getFileNameForDisposition(const std::optional<std::string>& header) {
    return orbelle::getFileNameForDisposition(header);
}

// Performs one GET and is the common end of the downloads. URL, headers and options are taken by
// value because the coroutine outlives the call expression; client is a reference and must exist
// until the task ends. When body is Body::file, options.filePath must be set.
QCoro::Task<Request::Fetched> Request::fetch(Client& client, QUrl url, HeaderList headers,
                                             FetchOptions options) {
    QNetworkRequest req(url);
    // NoLessSafeRedirectPolicy follows redirects but refuses one from https to http; the manual
    // policy returns the redirect response itself.
    req.setAttribute(QNetworkRequest::RedirectPolicyAttribute, options.followRedirects
                                                                   ? QNetworkRequest::NoLessSafeRedirectPolicy
                                                                   : QNetworkRequest::ManualRedirectPolicy);
    if (client.subscriptionUserAgent && reader_)
        req.setRawHeader("User-Agent", QByteArray::fromStdString(reader_->userAgent()));
    else if (client.userAgent)
        req.setRawHeader("User-Agent", QByteArray::fromStdString(*client.userAgent));
    // Set after the user agent, so a caller's header of the same name replaces it.
    for (const auto& [name, value] : headers)
        req.setRawHeader(QByteArray::fromStdString(name), QByteArray::fromStdString(value));
    // Checked before the file is opened, because opening truncates it: a request cancelled
    // beforehand leaves an existing file as it was.
    if (options.cancelToken && options.cancelToken->isCancelled())
        throw RequestException(RequestFailureKind::cancel, "The request was cancelled");

    std::unique_ptr<QFile> file;
    if (options.body == Body::file) {
        file = std::make_unique<QFile>(QString::fromStdString(*options.filePath));
        if (!file->open(QIODevice::WriteOnly | QIODevice::Truncate))
            throw std::runtime_error("Cannot write " + *options.filePath + ": " +
                                     file->errorString().toStdString());
    }

    // Deleted later: the coroutine resumes inside the reply's own finished signal.
    struct LaterDelete {
        void operator()(QNetworkReply* r) const { r->deleteLater(); }
    };
    std::unique_ptr<QNetworkReply, LaterDelete> reply(client.manager->get(req));
    // The timer and cancel callbacks may run when the reply no longer exists; the QPointer is null
    // by then. Their flags are shared pointers for the same reason: they do not depend on this
    // coroutine's frame.
    QPointer<QNetworkReply> guard(reply.get());
    auto timedOut = std::make_shared<bool>(false);
    auto cancelled = std::make_shared<bool>(false);
    std::optional<Clock::TimerId> timer;
    // The timer covers the whole transfer, not just idle time. The flag is set before abort, since
    // abort can finish the reply at once and the code after the wait reads the flag.
    if (options.limit)
        timer = appClock().startTimer(*options.limit, [guard, timedOut] {
            *timedOut = true;
            if (guard) guard->abort();
        });
    int cancelHandle = 0;
    if (options.cancelToken)
        cancelHandle = options.cancelToken->onCancel([guard, cancelled] {
            *cancelled = true;
            if (guard) guard->abort();
        });
    auto writeFailed = std::make_shared<bool>(false);
    if (file) {
        QFile* out = file.get();
        // Chunks go to disk as they arrive, so a large body is not held in memory. A short write
        // sets the flag and aborts, which ends the wait below.
        QObject::connect(reply.get(), &QNetworkReply::readyRead, reply.get(), [out, guard, writeFailed] {
            if (!guard) return;
            const QByteArray chunk = guard->readAll();
            if (out->write(chunk) != chunk.size()) {
                *writeFailed = true;
                guard->abort();
            }
        });
    }
    if (options.onProgress) {
        auto progress = options.onProgress;
        QObject::connect(reply.get(), &QNetworkReply::downloadProgress, reply.get(), progress);
    }

    // A reply that has already finished will not signal again. The -1 means the wait has no limit
    // of its own; the timer above provides one.
    if (!reply->isFinished()) co_await qCoro(reply.get()).waitForFinished(std::chrono::milliseconds(-1));

    // Both callbacks are withdrawn before any of the throws below, so neither stays registered
    // after a failure.
    cancelAppTimer(timer);
    if (options.cancelToken) options.cancelToken->removeOnCancel(cancelHandle);

    // Timeout, cancel and failed write all abort the reply and look the same to Qt, so the flags
    // are tested before the reply's own error. If several are set, the timeout is reported first.
    if (*timedOut) {
        throw RequestException(RequestFailureKind::receiveTimeout,
                               "The request took longer than " +
                                   std::to_string(options.limit->count() / 1000) +
                                   " s to complete and was aborted: " + requestRedacted(options.path));
    }
    if (*cancelled) throw RequestException(RequestFailureKind::cancel, "The request was cancelled");
    if (*writeFailed)
        throw std::runtime_error("Cannot write " + *options.filePath + ": " +
                                 file->errorString().toStdString());

    const QVariant status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute);
    Fetched fetched;
    // The status is judged before reply->error(), because Qt also reports a 404 as an error and
    // the caller would lose the code. No valid status means that no HTTP response arrived.
    if (status.isValid()) {
        fetched.statusCode = status.toInt();
        if (fetched.statusCode < 200 || fetched.statusCode > options.maxStatus)
            throw RequestException(RequestFailureKind::badResponse,
                                   "The request failed with status code " +
                                       std::to_string(fetched.statusCode),
                                   fetched.statusCode);
    }
    // Also catches a transfer that broke off after a good status line, so a partial body is not
    // returned as complete.
    if (reply->error() != QNetworkReply::NoError || !status.isValid())
        throw requestFailure(*reply, reply->property(kRefusedCertificateProperty).toBool());
    fetched.headers = requestHeaders(*reply);
    if (file) {
        // Writes what the readyRead handler has not yet taken. QFile buffers, so a full disk may
        // show only at flush.
        file->write(reply->readAll());
        if (!file->flush()) throw std::runtime_error("Cannot write " + *options.filePath);
        file->close();
    } else {
        fetched.body = reply->readAll();
    }
    co_return fetched;
}

// Runs fetch on the download client with the fixed time limit. The original URL is passed along
// just for the timeout text, where it is redacted. Bytes and text are handled alike by fetch: both
// arrive in Fetched::body.
QCoro::Task<Request::Fetched> Request::download(std::string url, Body body) {
    auto [headers, uri] = downloadTarget(url);
    FetchOptions options;
    options.body = body;
    options.limit = kDownloadLimit;
    options.path = url;
    co_return co_await fetch(*download_, std::move(uri), std::move(headers), std::move(options));
}

QCoro::Task<FileResponse> Request::getFileResponseForUrl(std::string url) {
    // The closure is a named local on purpose: the inner coroutine reaches this and url through
    // it, so it has to live until the await below is over.
    auto get = [this, &url]() -> QCoro::Task<FileResponse> {
        FileResponse response;
        std::shared_ptr<PlatformApi> platform = platformApi();
        if (platform->managesSubscription(url)) {
            const std::string ua = reader_ ? reader_->userAgent() : std::string();
            response = co_await platform->downloadSubscription(url, sessionTokenFor(url), ua);
        } else {
            Fetched fetched = co_await download(url, Body::bytes);
            response.data = std::move(fetched.body);
            response.headers = std::move(fetched.headers);
        }
        // Both branches pass through the same decoding, and a response without data is decoded as
        // an empty array.
        response.data = co_await decodeSubscriptionContent(response.data.value_or(QByteArray()), url);
        co_return response;
    };
    // The outcome is held as a value so that a failure can be logged here before take() passes it
    // on to the caller.
    Settled<FileResponse> got = co_await settled(get());
    if (got.error)
        commonPrint().log("getFileResponseForUrl error " + compactError(got.error), LogLevel::warning);
    co_return got.take();
}

// Works like getFileResponseForUrl but always uses the download client and skips the envelope
// decoding. The body's bytes are copied as they are, with no charset conversion.
QCoro::Task<TextResponse> Request::getTextResponseForUrl(std::string url) {
    auto get = [this, &url]() -> QCoro::Task<TextResponse> {
        Fetched fetched = co_await download(url, Body::text);
        TextResponse response;
        response.statusCode = fetched.statusCode;
        response.data = fetched.body.toStdString();
        response.headers = std::move(fetched.headers);
        co_return response;
    };
    Settled<TextResponse> got = co_await settled(get());
    if (got.error)
        commonPrint().log("getTextResponseForUrl error " + compactError(got.error), LogLevel::warning);
    co_return got.take();
}

} // namespace orbelle
