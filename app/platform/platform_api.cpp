/*
 * Sends requests to a platform that may be reachable at several origins, and turns the answers
 * into JSON or a PlatformApiException. request() unwraps the data field of what send() returns;
 * send() folds network errors into one exception type; transport() chooses origins and runs each
 * attempt as a PlatformExchange. The endpoint set is shared state: transport() reports successes
 * and failures to it, and later choices build on that. Coroutines here hold copies of what they
 * need across awaits, because the PlatformApi may be destroyed meanwhile. defaultPlatformApi()
 * hands out a shared instance tied to the accepted configuration.
 */
#include "app/platform/platform_api.h"

#include "app/common/async_utils.h"
#include "app/common/clock.h"
#include "app/common/errors.h"
#include "app/l10n/app_localizations.h"
#include "app/platform/platform_config.h"
#include "app/platform/platform_endpoints.h"
#include "app/platform/run_platform_config.h"
#include "app/platform/settling_reply.h"

#include <QCoreApplication>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QPointer>
#include <QUrl>
#include <QUrlQuery>

#include <algorithm>
#include <set>

using namespace std::chrono_literals;

namespace orbelle {

std::string builtInDefaultPlatformOrigin(); // platform_default_origin.cpp

namespace {

// Three layers of time apply. Connect, send and receive timeouts cover one phase and are armed
// again on progress; attempt limits cap a whole exchange however steadily it moves; budgets cap a
// call that goes through several origins.
constexpr auto kConnectTimeout = 4s;
constexpr auto kSendTimeout = 20s;
constexpr auto kGetReceiveTimeout = 8s;
constexpr auto kPostReceiveTimeout = 30s;
constexpr auto kGetAttemptLimit = 8s;
constexpr auto kPostAttemptLimit = 30s;
// The budgets govern how long a GET may keep changing origins. A POST makes at most one attempt
// and is bounded by its attempt limit instead.
constexpr auto kBudget = 12s;
constexpr auto kDownloadBudget = 20s;
constexpr auto kProbeSendTimeout = 2s;
constexpr auto kProbeReceiveTimeout = 4s;
constexpr auto kProbeLimit = 4s;
constexpr std::string_view kDefaultPathPrefix = "/api/v1/";

std::string platformRequestFailedText() {
    return currentAppLocalizations().platformRequestFailed();
}

[[noreturn]] void throwNotConfigured() {
    throw MessageException(currentAppLocalizations().platformNotConfigured());
}

// Malformed JSON becomes an empty result, so callers can treat it as a bad answer without handling
// a parser exception.
std::optional<Json> jsonBody(const QByteArray& body) {
    try {
        return parseBoundedJson(std::string_view(body.constData(), static_cast<std::size_t>(body.size())));
    } catch (const Json::exception&) {
        return std::nullopt;
    }
}

// An array, a number or null is valid JSON but still gives nothing here, because the envelope
// rules need named fields.
std::optional<Json> objectBody(const QByteArray& body) {
    auto json = jsonBody(body);
    if (!json || !json->is_object()) return std::nullopt;
    return json;
}

// What one attempt may take and how it ends when its limit passes.
struct ExchangeLimits {
    std::chrono::milliseconds connect = kConnectTimeout;
    std::chrono::milliseconds send = kSendTimeout;
    std::chrono::milliseconds receive = kGetReceiveTimeout;
    std::chrono::milliseconds total = kGetAttemptLimit;
    std::string limitReason;                        // the attempt token's cancellation reason
    // When empty, the attempt fails with a receiveTimeout RequestException that carries
    // limitReason as its text.
    std::function<std::exception_ptr()> limitError; // what the attempt fails with
};

// One request on the wire: the answer whatever its status, or a client error. Every deadline runs
// on the application clock; the attempt token aborts it.
class PlatformExchange : public SettlingReply<PlatformResponse> {
public:
    // The shared pointer in the coroutine frame keeps the exchange alive until the answer arrives.
    // The client is taken by reference, so the caller must keep it alive for the whole await;
    // transport() and probeWith() do so through their own Impl pointer.
    static QCoro::Task<PlatformResponse> run(PlatformHttpClient& client, QNetworkRequest request,
                                             std::optional<QByteArray> body, ExchangeLimits limits,
                                             PlatformCancelToken token) {
        auto exchange = std::make_shared<PlatformExchange>();
        exchange->limits_ = std::move(limits);
        exchange->token_ = token;
        exchange->response_.url = request.url().toString().toStdString();
        // The presence of a body decides the method, so an empty but present body is still sent as
        // a POST.
        exchange->response_.method = body ? "POST" : "GET";
        exchange->hasBody_ = body.has_value();
        QNetworkReply* reply = body ? client.post(request, *body) : client.get(request);
        exchange->start(exchange, reply);
        auto future = exchange->done_.future();
        co_return co_await future;
    }

private:
    void start(const std::shared_ptr<PlatformExchange>& self, QNetworkReply* reply) {
        hold(self, reply);
        totalTimer_ =
            appClock().startTimer(limits_.total, whileAlive([this] {
                                      auto error =
                                          limits_.limitError
                                              ? limits_.limitError()
                                              : std::make_exception_ptr(RequestException(
                                                    RequestFailureKind::receiveTimeout, limits_.limitReason));
                                      // The order matters: cancel() triggers the callback
                                      // registered below, which fails the exchange with the
                                      // token's error. Failing first lets the limit error be the
                                      // outcome. The token is copied because the exchange is
                                      // already settled when it is used.
                                      PlatformCancelToken token = token_;
                                      fail(error);
                                      token.cancel(limits_.limitReason);
                                  }));
        cancelHandle_ = token_.onCancel(whileAlive([this] { fail(token_.error()); }));
        if (done_.isCompleted()) return; // the token was cancelled already
        armIdle(limits_.connect, RequestFailureKind::connectionTimeout, "Platform connection timeout");
        // The end of the TLS handshake closes the connect phase. A GET has no body to send and
        // goes straight on to waiting for the answer.
        QObject::connect(reply, &QNetworkReply::encrypted, context_,
                         whileAlive([this] { armSendOrReceive(hasBody_); }));
        std::weak_ptr<void> weak = self;
        QObject::connect(reply, &QNetworkReply::uploadProgress, context_,
                         [weak, this](qint64 sent, qint64 total) {
                             // Bytes still to send keep the send timeout running: 4096 of 10000
                             // arms it again, 10000 of 10000 switches to the receive timeout. Qt
                             // reports an unknown total as -1, which also selects receive. The
                             // lock keeps the object alive while the raw pointer is used.
                             if (auto s = weak.lock()) armSendOrReceive(sent < total);
                         });
        QObject::connect(reply, &QNetworkReply::metaDataChanged, context_,
                         whileAlive([this] { armSendOrReceive(false); }));
        QObject::connect(reply, &QNetworkReply::readyRead, context_, whileAlive([this] {
                             if (!reply_) return;
                             // Chunks are taken as they come, and each one restarts the receive
                             // timeout, so a slow but steady body is stopped by the attempt limit
                             // alone. finish() then adds just the rest.
                             response_.body += reply_->readAll();
                             armSendOrReceive(false);
                         }));
        QObject::connect(reply, &QNetworkReply::finished, context_, whileAlive([this] { finish(); }));
    }

    void armSendOrReceive(bool sending) {
        if (sending)
            armIdle(limits_.send, RequestFailureKind::sendTimeout, "Platform send timeout");
        else
            armIdle(limits_.receive, RequestFailureKind::receiveTimeout, "Platform receive timeout");
    }

    void finish() {
        if (settled_ || !reply_) return;
        response_.body += reply_->readAll();
        const QVariant status = reply_->attribute(QNetworkRequest::HttpStatusCodeAttribute);
        // Qt sets an error for 4xx and 5xx answers too, so the error is consulted only when no
        // HTTP status exists.
        const auto error = reply_->error();
        if (status.isValid()) {
            // Every status is an answer for the envelope rules, never a client error.
            response_.status = status.toInt();
            response_.statusText =
                reply_->attribute(QNetworkRequest::HttpReasonPhraseAttribute).toString().toStdString();
            // Names are stored in lower case; order and repeated headers are kept.
            for (const auto& [name, value] : reply_->rawHeaderPairs())
                response_.headers.emplace_back(name.toLower().toStdString(), value.toStdString());
            succeed(std::move(response_));
            return;
        }
        // Errors not singled out below, such as a refused connection or an unknown host, stay
        // connectionError.
        RequestFailureKind kind = RequestFailureKind::connectionError;
        if (error == QNetworkReply::OperationCanceledError)
            kind = RequestFailureKind::cancel;
        else if (error == QNetworkReply::SslHandshakeFailedError)
            kind = RequestFailureKind::badCertificate;
        else if (error == QNetworkReply::TimeoutError)
            kind = RequestFailureKind::connectionTimeout;
        fail(std::make_exception_ptr(RequestException(kind, reply_->errorString().toStdString())));
    }

    // Takes the callback off the token, which may outlive this exchange.
    void released() override { token_.removeOnCancel(cancelHandle_); }

    ExchangeLimits limits_;
    PlatformCancelToken token_;
    int cancelHandle_ = 0;
    bool hasBody_ = false;
    PlatformResponse response_;
};

// The task's result, or the token's cancellation error as soon as it is cancelled (the task itself
// runs on; its late result is dropped). Without a token, the task is awaited to its end.
template <class T>
QCoro::Task<T> untilCancelled(QCoro::Task<T> task, std::optional<PlatformCancelToken> token) {
    if (!token) {
        if constexpr (std::is_void_v<T>) {
            co_await task;
            co_return;
        } else {
            co_return co_await task;
        }
    }
    // A token cancelled beforehand ends the call here, without waiting for the task at all.
    if (token->isCancelled()) std::rethrow_exception(token->error());
    // The task and the cancel callback both complete this one object, and whichever comes first
    // decides what the awaiting code sees. The callback holds copies of the completer and the
    // token, so it does not depend on this frame.
    Completer<T> completer;
    detail::completeFrom(std::move(task), completer);
    const int handle =
        token->onCancel([completer, t = *token]() mutable { completer.completeError(t.error()); });
    auto future = completer.future();
    // The error is kept and thrown again later, so that the cancel callback is removed on the
    // success path and the failure path alike.
    std::exception_ptr failure;
    if constexpr (std::is_void_v<T>) {
        try {
            co_await future;
        } catch (const std::exception&) {
            failure = std::current_exception();
        }
        token->removeOnCancel(handle);
        if (failure) std::rethrow_exception(failure);
    } else {
        // An optional lets T do without a default constructor; the void branch above has no value
        // to carry.
        std::optional<T> value;
        try {
            value.emplace(co_await future);
        } catch (const std::exception&) {
            failure = std::current_exception();
        }
        token->removeOnCancel(handle);
        if (failure) std::rethrow_exception(failure);
        co_return std::move(*value);
    }
}

void throwIfCancelled(const std::optional<PlatformCancelToken>& token) {
    if (token && token->isCancelled()) std::rethrow_exception(token->error());
}

// An empty optional equals neither text, so a body without a code is not an authentication answer.
// These codes concern the session or account itself, unlike other reasons for a 401.
bool isAuthenticationCode(const std::optional<std::string>& code) {
    return code == "SESSION_INVALID" || code == "ACCOUNT_SUSPENDED";
}

std::string platformUrl(const PlatformConfig* config, const std::string& origin, const std::string& path,
                        const PlatformQuery& query) {
    std::string full = origin;
    while (!full.empty() && full.back() == '/')
        full.pop_back();
    if (path.starts_with('/')) {
        full += path;
    } else {
        full += config ? config->apiPathPrefix : std::string(kDefaultPathPrefix);
        full += path;
    }
    QUrl url(QString::fromStdString(full));
    if (query.empty()) {
        url.setQuery(QUrlQuery()); // no query at all
    } else {
        QUrlQuery items;
        for (const auto& [name, value] : query)
            items.addQueryItem(QString::fromStdString(name), QString::fromStdString(value));
        url.setQuery(items);
    }
    return url.toString(QUrl::FullyEncoded).toStdString();
}

} // namespace

// ---- PlatformApiException ----

PlatformApiException::PlatformApiException() : message(platformRequestFailedText()) {}

PlatformApiException::PlatformApiException(std::string text) : message(std::move(text)) {}

// The code alone is enough, so this can be true for a call made without a token, where
// sessionInvalid stays false.
bool platformSessionEnded(const PlatformApiException& error) {
    return error.sessionInvalid || isAuthenticationCode(error.code);
}

// Compares names without regard to case and returns the first match when a header is repeated.
std::optional<std::string> PlatformResponse::header(std::string_view name) const {
    for (const auto& [key, value] : headers)
        if (key.size() == name.size() && std::equal(key.begin(), key.end(), name.begin(), [](char a, char b) {
                return std::tolower(static_cast<unsigned char>(a)) ==
                       std::tolower(static_cast<unsigned char>(b));
            }))
            return value;
    return std::nullopt;
}

// Only 200 is a success here; 201 or 204 would throw as well. On failure, fields of the wrong type
// are ignored one by one, so a body with a numeric message but a text code still delivers the
// code, together with the localized default message.
Json readPlatformEnvelope(int status, const QByteArray& body, bool withToken) {
    const auto object = objectBody(body);
    if (status == 200) {
        if (!object) throw PlatformApiException(); // "Invalid platform response"
        return *object;
    }
    PlatformApiException failure;
    if (object) {
        if (auto it = object->find("message"); it != object->end() && it->is_string())
            failure.message = it->get<std::string>();
        if (auto it = object->find("code"); it != object->end() && it->is_string())
            failure.code = it->get<std::string>();
        if (auto it = object->find("data"); it != object->end() && it->is_object()) failure.data = *it;
        if (auto it = object->find("errors"); it != object->end() && it->is_object()) failure.errors = *it;
        // Without a token there was no session in this call that the answer could have ended.
        failure.sessionInvalid = withToken && isAuthenticationCode(failure.code);
    }
    failure.status = status;
    throw failure;
}

// ---- Base URIs ----

bool isValidPlatformBaseUri(const std::optional<std::string>& uri) {
    if (!uri || uri->empty()) return false;
    const QUrl url(QString::fromStdString(*uri), QUrl::StrictMode);
    if (!url.isValid() || url.scheme() != QLatin1String("https")) return false;
    if (url.authority().isEmpty() || url.host().isEmpty()) return false;
    if (!url.userInfo().isEmpty() || uri->find('@') != std::string::npos) return false;
    if (url.hasQuery() || url.hasFragment()) return false;
    const QString path = url.path();
    return path.isEmpty() || path == QLatin1String("/");
}

std::optional<std::string> resolvePlatformBaseUri() {
    // A configuration with no origins yields nothing; it does not fall back to the built-in
    // default, which serves the case of no configuration.
    if (const auto config = runPlatformConfig()) {
        if (!config->apiOrigins.empty()) return config->apiOrigins.front();
        return std::nullopt;
    }
    std::optional<std::string> fallback = builtInDefaultPlatformOrigin();
    if (isValidPlatformBaseUri(fallback)) return fallback;
    return std::nullopt;
}

// ---- The client ----

// The HTTP client is made at the first request, so an instance that never calls (a stand-in in a
// test, the unconfigured default) holds no network manager.
struct PlatformApi::Impl {
    explicit Impl(PlatformHttpOptions options) : options(std::move(options)) {}
    PlatformHttpClient& client() {
        if (!http) {
            http = std::make_unique<PlatformHttpClient>(options);
            if (closed) http->close();
        }
        return *http;
    }
    // Remembered even if no client exists yet, so that client() closes one made afterwards as soon
    // as it is created.
    void close() {
        closed = true;
        if (http) http->close();
    }
    PlatformHttpOptions options;
    std::unique_ptr<PlatformHttpClient> http;
    bool closed = false;
};

PlatformApi::PlatformApi() : PlatformApi(PlatformApiOptions{}) {}

PlatformApi::PlatformApi(PlatformApiOptions options)
    : defaultBaseUri_(resolvePlatformBaseUri()),
      config_(options.config ? std::move(options.config) : runPlatformConfig()),
      impl_(std::make_shared<Impl>(options.http ? *options.http : builtInPlatformHttpOptions())) {
    // Endpoints passed in win, which lets instances share one set. Otherwise the set comes from
    // the configuration, or from the default origin; with neither, it is empty and configured() is
    // false.
    if (options.endpoints) {
        endpoints_ = std::move(options.endpoints);
    } else {
        std::vector<std::string> origins;
        if (config_)
            origins = config_->apiOrigins;
        else if (defaultBaseUri_)
            origins.push_back(*defaultBaseUri_);
        endpoints_ = std::make_shared<PlatformEndpoints>(std::move(origins));
    }
    // The support origin has a set of its own, so its failures are not recorded against the API
    // origins.
    if (config_ && config_->supportOrigin)
        supportEndpoints_ =
            std::make_shared<PlatformEndpoints>(std::vector<std::string>{*config_->supportOrigin});
}

PlatformApi::~PlatformApi() = default;

// One valid origin in the list is enough.
bool PlatformApi::configured() const {
    const auto& origins = endpoints_->origins();
    return std::any_of(origins.begin(), origins.end(),
                       [](const std::string& origin) { return isValidPlatformBaseUri(origin); });
}

std::optional<std::string> PlatformApi::apiOrigin() const {
    return endpoints_->current();
}

std::string PlatformApi::endpoint(const std::string& path) const {
    const auto origin = endpoints_->current();
    // This tests the current origin alone, whereas configured() looks through the list. A missing
    // or unusable origin throws instead of giving a broken URL.
    if (!isValidPlatformBaseUri(origin)) throwNotConfigured();
    return endpointFor(*origin, path);
}

// A set passed in through the options is closed as well, which affects others that share it.
void PlatformApi::close() {
    if (supportEndpoints_) supportEndpoints_->close();
    endpoints_->close();
    impl_->close();
}

std::string PlatformApi::endpointFor(const std::string& origin, const std::string& path,
                                     const PlatformQuery& query) const {
    return platformUrl(config_.get(), origin, path, query);
}

std::optional<std::string> PlatformApi::errorCode(const QByteArray& body) {
    const auto object = objectBody(body);
    if (!object) return std::nullopt;
    auto it = object->find("code");
    if (it == object->end() || !it->is_string()) return std::nullopt;
    return it->get<std::string>();
}

QCoro::Task<bool> PlatformApi::probe(std::string origin) {
    return probeWith(impl_, config_, std::move(origin));
}

// Static and holding its own references: the endpoint set may run a probe after this instance has
// gone.
QCoro::Task<bool> PlatformApi::probeWith(std::shared_ptr<Impl> impl,
                                         std::shared_ptr<const PlatformConfig> config, std::string origin) {
    // The health check uses the same client and path prefix as real calls, so it tests the route
    // they will take.
    QNetworkRequest request = impl->client().request(
        QUrl(QString::fromStdString(platformUrl(config.get(), origin, "client/health", {}))));
    request.setRawHeader("Accept", "application/json");
    ExchangeLimits limits;
    limits.send = kProbeSendTimeout;
    limits.receive = kProbeReceiveTimeout;
    limits.total = kProbeLimit;
    limits.limitReason = "Health check timeout";
    limits.limitError = [] { return std::make_exception_ptr(PlatformEndpointsUnavailable()); };
    // The fresh token is not reachable by a caller, so the limits above are what ends a stalled
    // probe. Network errors leave as exceptions; false is returned for answers that arrive but do
    // not fit.
    const PlatformResponse response = co_await PlatformExchange::run(
        impl->client(), std::move(request), std::nullopt, limits, PlatformCancelToken());
    if (response.status != 200) co_return false;
    const auto body = objectBody(response.body);
    if (!body) co_return false;
    auto data = body->find("data");
    if (data == body->end() || !data->is_object()) co_return false;
    auto status = data->find("status");
    // A status that is not a text compares unequal and fails the probe like a wrong word does.
    if (status == data->end() || *status != "ok") co_return false;
    // A healthy server of a different platform must not pass. Without a configuration there is no
    // id to compare with.
    if (config) {
        auto id = data->find("platform_id");
        if (id == data->end() || *id != config->platformId) co_return false;
    }
    co_return true;
}

// Looks for an origin that gives a usable answer. A GET moves on after a failure until the
// candidates, one refresh of the set or the budget run out; a POST is attempted once, since
// repeating it could carry out the action twice. The returned answer can have an error status, or
// be the last failed one, so the caller has to judge it.
QCoro::Task<PlatformResponse> PlatformApi::transport(std::string path, PlatformCallOptions options) {
    if (!configured()) throwNotConfigured();
    // Asking for the support origin when none is configured falls back to the API origins.
    const std::shared_ptr<PlatformEndpoints> set =
        options.useSupportOrigin && supportEndpoints_ ? supportEndpoints_ : endpoints_;
    // The reference points into options, which the coroutine frame owns by value, so it stays
    // valid across awaits.
    const auto& cancel = options.cancelToken;
    const bool isPost = options.data.has_value();
    const bool bytes = options.responseType == PlatformResponseType::bytes;
    const auto budget = bytes ? kDownloadBudget : kBudget;
    // Copies, not members: the caller's container may end (and this instance with it) while an
    // attempt is on its way, and the loop goes on to the next origin after that.
    auto impl = impl_;
    const std::shared_ptr<const PlatformConfig> config = config_;

    co_await untilCancelled(set->prepare(), cancel);
    // The clock starts after the first prepare(), so that wait does not use up the budget.
    const auto started = appClock().steadyNow();
    const auto elapsed = [started] { return appClock().steadyNow() - started; };
    // Passed to candidates() so that the loop does not return to an origin this call has already
    // used. It stays filled after a refresh.
    std::set<std::string> tried;
    bool refreshed = false;
    // What the caller gets when no origin is left: the last origin failure, answer or client error.
    std::optional<PlatformResponse> lastAnswer;
    std::exception_ptr lastError;

    const QByteArray body = isPost ? QByteArray::fromStdString(options.data->dump()) : QByteArray();
    PlatformEndpoints::Probe probeOrigin = [impl, config](std::string origin) {
        return probeWith(impl, config, std::move(origin));
    };

    while (true) {
        throwIfCancelled(cancel);
        const auto candidates = set->candidates(tried);
        if (candidates.empty()) {
            if (!refreshed) {
                // At most one refresh per call. Without the flag, a set that keeps reporting
                // renewal could hold the loop here forever.
                const bool renewed = co_await untilCancelled(set->refresh(), cancel);
                refreshed = true;
                if (renewed) continue;
            }
            // The mended stale-token case ends here: every origin answered 401, none was cooled.
            if (lastAnswer) co_return std::move(*lastAnswer);
            if (lastError) std::rethrow_exception(lastError);
            throw PlatformEndpointsUnavailable();
        }
        // Not a conditional expression: GCC 12 frees the awaited text of `c ? co_await x : y` early.
        std::string origin = candidates.front();
        // With a single attempt to spend, a POST lets select() choose the origin with the help of
        // health probes, replacing the plain first candidate.
        if (isPost) origin = co_await untilCancelled(set->select(probeOrigin), cancel);
        throwIfCancelled(cancel);
        co_await untilCancelled(set->prepare(), cancel);
        throwIfCancelled(cancel);
        const auto& current = set->origins();
        // The set may have changed during the awaits above. An origin no longer listed is dropped
        // without being marked as tried, and the loop chooses again. No await lies between taking
        // the reference and using it.
        if (std::find(current.begin(), current.end(), origin) == current.end()) continue;
        tried.insert(origin);

        const auto remaining = budget - elapsed();
        if (!isPost && remaining <= 0s) throw PlatformEndpointsUnavailable();
        ExchangeLimits limits;
        limits.receive = isPost ? kPostReceiveTimeout : kGetReceiveTimeout;
        // A GET attempt gets the smaller of its own limit and what is left of the budget: if the
        // first origin uses 8 of 12 seconds, the second gets 4.
        limits.total =
            isPost ? kPostAttemptLimit
                   : std::min<std::chrono::milliseconds>(
                         std::chrono::duration_cast<std::chrono::milliseconds>(remaining), kGetAttemptLimit);
        limits.limitReason = "Platform request timeout";

        QNetworkRequest request = impl->client().request(
            QUrl(QString::fromStdString(platformUrl(config.get(), origin, path, options.queryParameters)),
                 QUrl::StrictMode));
        for (const auto& [name, value] : options.headers)
            request.setRawHeader(QByteArray::fromStdString(name), QByteArray::fromStdString(value));
        // Set after the caller's headers, so these values replace any of the same name.
        request.setRawHeader("Accept", "application/json");
        // The token goes out as given, with no scheme word added, so the caller has to include one
        // if it is needed.
        if (options.token) request.setRawHeader("Authorization", QByteArray::fromStdString(*options.token));
        if (isPost)
            request.setHeader(QNetworkRequest::ContentTypeHeader, QByteArrayLiteral("application/json"));

        // The caller's cancellation reaches this attempt only while it runs.
        PlatformCancelToken attempt;
        int forward = 0;
        if (cancel)
            forward = cancel->onCancel([attempt, t = *cancel]() mutable { attempt.cancel(t.reason()); });
        std::optional<PlatformResponse> response;
        std::exception_ptr clientError;
        // Built before the await: GCC 12 destroys a conditional's temporary inside `co_await` twice,
        // which frees the body while the network stack still reads it.
        std::optional<QByteArray> attemptBody;
        if (isPost) attemptBody = body;
        try {
            response = co_await PlatformExchange::run(impl->client(), std::move(request),
                                                      std::move(attemptBody), limits, attempt);
        } catch (const RequestException& error) {
            // A cancelled call ends here instead of moving on, and the origin is not reported as
            // failed because it did nothing wrong.
            if (error.kind() == RequestFailureKind::cancel) {
                if (cancel) cancel->removeOnCancel(forward);
                throw;
            }
            clientError = std::current_exception();
        }
        if (cancel) cancel->removeOnCancel(forward);

        if (clientError) {
            set->failed(origin);
            if (isPost || elapsed() >= budget) std::rethrow_exception(clientError);
            lastError = clientError;
            // Just the latest failure is kept. The answer is checked before the error when
            // candidates run out, so an older answer would hide this error.
            lastAnswer.reset();
            continue;
        }

        const int status = response->status;
        // Gateway statuses count against the origin whatever their body. A 500 with a JSON object
        // is a proper answer and goes back to the caller.
        bool originFailure = status == 502 || status == 503 || status == 504;
        // A stale token's 401 moves a GET on but cools no origin: it says nothing about the origin's
        // health, and cooling would shut out every later call, anonymous ones included.
        bool staleToken = false;
        // A 401 with code SESSION_INVALID is returned at once, because another origin would not
        // change it. A 401 with another code, or none, sends a GET on to the next origin.
        if (!originFailure && options.token && status == 401 &&
            !isAuthenticationCode(errorCode(response->body)))
            staleToken = true;
        if (!originFailure && !staleToken) {
            // An HTML page in place of a download, or a body that is no JSON object in place of an
            // envelope, suggests that something other than the API answered, even with status 200.
            if (bytes) {
                const std::string type = response->header("content-type").value_or("");
                originFailure = type.find("text/html") != std::string::npos;
            } else {
                originFailure = !objectBody(response->body).has_value();
            }
        }
        if (!originFailure && !staleToken) {
            // Success means that the origin answered properly, so a 404 with a JSON object counts
            // too.
            set->succeeded(origin);
            co_return std::move(*response);
        }
        if (originFailure) set->failed(origin);
        // A POST, or a GET whose budget is spent, hands back the failed answer as it is; otherwise
        // it is kept in case no later origin does better.
        if (isPost || elapsed() >= budget) co_return std::move(*response);
        lastAnswer = std::move(response);
        lastError = nullptr;
    }
}

QCoro::Task<Json> PlatformApi::send(std::string path, PlatformCallOptions options) {
    // Read before options is moved into transport().
    const bool withToken = options.token.has_value();
    PlatformResponse response;
    // The listed client errors lose their details here: callers get the localized default message
    // without a status or code.
    try {
        response = co_await transport(std::move(path), std::move(options));
    } catch (const RequestException&) {
        throw PlatformApiException();
    } catch (const TimeoutException&) {
        throw PlatformApiException();
    } catch (const FormatException&) {
        throw PlatformApiException();
    } catch (const PlatformEndpointsUnavailable&) {
        throw PlatformApiException();
    }
    co_return readPlatformEnvelope(response.status, response.body, withToken);
}

QCoro::Task<Json> PlatformApi::request(std::string path, PlatformCallOptions options) {
    const bool expectSuccess = options.expectSuccess;
    const Json object = co_await send(std::move(path), std::move(options));
    auto data = object.find("data");
    if (expectSuccess) {
        // The value must be the JSON boolean true; the number 1 or the text "true" compares
        // unequal and throws.
        if (data == object.end() || *data != true) throw PlatformApiException();
        co_return Json::object();
    }
    if (data == object.end() || !data->is_object()) throw PlatformApiException();
    // Copies the field out of the local object. Parentheses matter, as braces could wrap the value
    // in a one-element array.
    co_return Json(*data);
}

// The result refers into the object passed in, so that object must outlive its use; a temporary
// would leave it dangling.
const Json& PlatformApi::listData(const Json& object) {
    auto data = object.find("data");
    if (data == object.end() || !data->is_array()) throw PlatformApiException();
    return *data;
}

std::int64_t PlatformApi::pageTotal(const Json& object, std::size_t items) {
    auto total = object.find("total");
    if (total == object.end()) return static_cast<std::int64_t>(items);
    if (total->is_number_integer()) return total->get<std::int64_t>();
    if (total->is_number_float()) return static_cast<std::int64_t>(total->get<double>());
    throw PlatformApiException();
}

// Filters with an empty value are left out: page 2 with kind "a" and an empty name gives page,
// page_size and kind.
PlatformQuery PlatformApi::pageQuery(int page, const PlatformQuery& filters) {
    PlatformQuery query{{"page", std::to_string(page)}, {"page_size", "20"}};
    for (const auto& [name, value] : filters)
        if (!value.empty()) query.emplace_back(name, value);
    return query;
}

namespace {
struct DefaultPlatformApi {
    std::shared_ptr<const PlatformConfig> config;
    std::shared_ptr<PlatformApi> api;
    // Keeps later client changes from registering the cleanup again.
    bool releaseRegistered = false;
};
DefaultPlatformApi& defaultApiHolder() {
    static DefaultPlatformApi holder;
    return holder;
}
} // namespace

std::shared_ptr<PlatformApi> defaultPlatformApi() {
    // One client per accepted configuration: a newly accepted one gets a new client.
    DefaultPlatformApi& holder = defaultApiHolder();
    auto config = runPlatformConfig();
    // The comparison is by pointer, so a new configuration object brings a new client even if its
    // contents are equal. Callers that hold the old client keep it alive until they let go.
    if (!holder.api || config != holder.config) {
        holder.config = config;
        holder.api = std::make_shared<PlatformApi>();
        if (!holder.releaseRegistered && QCoreApplication::instance()) {
            // Its network manager must go before the application object, not at static exit.
            holder.releaseRegistered = true;
            // The routine reaches the holder through the function because a plain function pointer
            // cannot capture. Clearing the flag lets a later application object register its own
            // cleanup.
            qAddPostRoutine([] {
                DefaultPlatformApi& h = defaultApiHolder();
                h.api.reset();
                h.config.reset();
                h.releaseRegistered = false;
            });
        }
    }
    return holder.api;
}

} // namespace orbelle
