// The client of the service platform's HTTPS JSON API. Every service call goes through one instance:
// it picks a healthy API origin, fails over on GET, times out, and raises PlatformApiException.
// Calls are always direct (never through a proxy, the proxy core included) and never accept a
// certificate that failed verification, whatever the application's certificate setting says.
//
//   PlatformApi api;                                            // the accepted configuration
//   Json data = co_await api.request("user/getSubscribe", PlatformCallOptions().withToken(session));
//
// The public operations live in platform_operations_*.cpp; they are thin layers over the protected
// transport below (transport, send, request, parse, requestList, requestPage).
#pragma once

#include "app/common/json.h"
#include "app/models/platform_agent.h"
#include "app/platform/platform_http.h"

#include <QByteArray>
#include <QUrl>

#include <qcoro/qcorotask.h>

#include <chrono>
#include <cstdint>
#include <exception>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace orbelle {

struct FileResponse;
struct PlatformConfig;
class PlatformEndpoints;
struct PlatformPlan;
struct PlatformPaymentMethod;
struct PlatformOrderQuote;
struct PlatformOrder;
struct PlatformCheckout;
struct PlatformInviteOverview;
struct PlatformInviteRecordPage;
struct PlatformNotificationFeed;
enum class PlatformPlanPeriod;
struct PlatformAuthSession;
struct PlatformQrCode;
struct PlatformQrStatus;
struct PlatformQrScan;
struct PlatformHeartbeat;
struct PlatformSubscription;
struct PlatformLineCatalog;
struct PlatformDeviceSummary;

// The failure of a service call, the one error the operations raise for one.
class PlatformApiException : public std::exception {
public:
    // The fallback: the localised "platformRequestFailed" text of the moment it is raised, nothing
    // else set.
    PlatformApiException();
    explicit PlatformApiException(std::string message);

    const char* what() const noexcept override { return message.c_str(); }

    std::string message;
    // The session token can no longer be used: the caller signs the user out.
    bool sessionInvalid = false;
    std::optional<std::string> code;
    std::optional<int> status;    // none when no response arrived
    std::optional<Json> data;     // the error envelope's "data" object
    Json errors = Json::object(); // field name -> messages
};

// The service's answer means the session is over (signed out elsewhere, or the account suspended).
bool platformSessionEnded(const PlatformApiException& error);

// A raw answer of the transport, whatever its status.
struct PlatformResponse {
    int status = 0;
    std::string statusText;
    QByteArray body;
    // In the order received; names lower-cased.
    std::vector<std::pair<std::string, std::string>> headers;
    std::string url; // the URL requested
    std::string method;

    // The value of the first header of that name (any case), or none.
    std::optional<std::string> header(std::string_view name) const;
};

enum class PlatformResponseType { json, bytes };

using PlatformHeaders = std::vector<std::pair<std::string, std::string>>;
using PlatformQuery = std::vector<std::pair<std::string, std::string>>;

// The named arguments of one call. A body (even an empty object) makes it a POST, else a GET.
struct PlatformCallOptions {
    std::optional<PlatformCancelToken> cancelToken;
    std::optional<Json> data;
    PlatformHeaders headers;          // sent first; "Accept" and "Authorization" replace their names
    PlatformQuery queryParameters;    // replace the URL's query
    std::optional<std::string> token; // the session's auth_data, sent as "Authorization"
    bool useSupportOrigin = false;
    PlatformResponseType responseType = PlatformResponseType::json; // transport only
    bool expectSuccess = false;                                     // request only: "data" must be true

    // The usual shape of an operation: a session token, a cancel token and a body.
    static PlatformCallOptions of(std::optional<std::string> sessionToken,
                                  std::optional<PlatformCancelToken> cancel,
                                  std::optional<Json> body = std::nullopt) {
        PlatformCallOptions options;
        options.cancelToken = std::move(cancel);
        options.data = std::move(body);
        options.token = std::move(sessionToken);
        return options;
    }

    // Chained setters: PlatformCallOptions().withToken(t).withBody(Json::object()).
    PlatformCallOptions& withCancel(std::optional<PlatformCancelToken> token) {
        cancelToken = std::move(token);
        return *this;
    }
    PlatformCallOptions& withBody(Json body) {
        data = std::move(body);
        return *this;
    }
    PlatformCallOptions& withHeader(std::string name, std::string value) {
        headers.emplace_back(std::move(name), std::move(value));
        return *this;
    }
    PlatformCallOptions& withQuery(PlatformQuery query) {
        queryParameters = std::move(query);
        return *this;
    }
    PlatformCallOptions& withToken(std::optional<std::string> sessionToken) {
        token = std::move(sessionToken);
        return *this;
    }
    PlatformCallOptions& onSupportOrigin() {
        useSupportOrigin = true;
        return *this;
    }
    PlatformCallOptions& asBytes() {
        responseType = PlatformResponseType::bytes;
        return *this;
    }
    PlatformCallOptions& expectingSuccess(bool expect = true) {
        expectSuccess = expect;
        return *this;
    }
};

struct PlatformApiOptions {
    // None: the accepted configuration of the run (runPlatformConfig()), else none.
    std::shared_ptr<const PlatformConfig> config;
    // None: a set over the configuration's API origins, or over resolvePlatformBaseUri().
    std::shared_ptr<PlatformEndpoints> endpoints;
    // None: the build's options (builtInPlatformHttpOptions()).
    std::optional<PlatformHttpOptions> http;
};

class PlatformApi {
public:
    PlatformApi();
    explicit PlatformApi(PlatformApiOptions options);
    virtual ~PlatformApi();
    PlatformApi(const PlatformApi&) = delete;
    PlatformApi& operator=(const PlatformApi&) = delete;

    // At least one origin of the endpoint set passes isValidPlatformBaseUri.
    virtual bool configured() const;
    // The endpoint set's current origin ("https://host[:port]"), or none.
    virtual std::optional<std::string> apiOrigin() const;
    // The full URL of a path on the current origin; MessageException(platformNotConfigured) when
    // there is no valid current origin.
    std::string endpoint(const std::string& path) const;
    // Closes the support set, then the API set, then the HTTP client (requests in flight are
    // abandoned). Afterwards every call fails.
    void close();

    const std::shared_ptr<const PlatformConfig>& config() const { return config_; }
    const std::optional<std::string>& defaultBaseUri() const { return defaultBaseUri_; }
    PlatformEndpoints& endpoints() const { return *endpoints_; }

    // A subscription URL of the service (https on a trusted origin, "/api/v1/client/subscribe" or
    // "/s/<token>").
    virtual bool managesSubscription(const std::string& url) const;
    // The subscription's bytes and headers, fetched with the session token and the user agent.
    virtual QCoro::Task<FileResponse> downloadSubscription(std::string url, std::optional<std::string> token,
                                                           std::string userAgent);
    // GET client/app/checkUpdate; the decoded answer ("release", "force_update").
    virtual QCoro::Task<nlohmann::ordered_json> checkUpdate(std::string platform, std::string arch,
                                                            std::string packageType, std::string version,
                                                            std::string buildNumber);

    // ---- Operations (platform_operations_*.cpp) ----
    // Each call below is one request of the service; a failure is PlatformApiException (or
    // MessageException when no origin is configured). `token` is the session's auth_data. Texts
    // marked trimmed lose their outer white space; passwords are sent exactly as typed.
    using Cancel = std::optional<PlatformCancelToken>;
    using DeviceIds = std::vector<std::int64_t>;

    // Sign-in: the e-mail trimmed, the password as typed, then the installation fields given.
    // "DEVICE_LIMIT_EXCEEDED" carries the devices and a login ticket in the exception's data.
    QCoro::Task<PlatformAuthSession> login(std::string email, std::string password, Json installationFields,
                                           Cancel cancel = {});
    // ("register" is a keyword here.) The e-mail code and invitation code go only when not blank;
    // the invitation source only with a code.
    QCoro::Task<PlatformAuthSession> registerAccount(std::string email, std::string password,
                                                     Json installationFields, std::string emailCode = {},
                                                     std::string inviteCode = {},
                                                     std::string inviteSource = {}, Cancel cancel = {});
    QCoro::Task<void> sendEmailCode(std::string email, Cancel cancel = {});
    QCoro::Task<void> resetPassword(std::string email, std::string password, std::string emailCode,
                                    Cancel cancel = {});
    // The public settings ("about_channels" among them), unread.
    QCoro::Task<Json> registrationOptions(Cancel cancel = {});
    // Completes a sign-in refused for the device limit, signing the listed devices out.
    QCoro::Task<PlatformAuthSession> replaceDevices(std::string loginTicket, DeviceIds revokeDeviceIds,
                                                    Cancel cancel = {});
    // `fields` first, then "flow" ("register" or "login"), "accepted_terms", "redirect_uri" and
    // "code_challenge"; the answer unread.
    QCoro::Task<Json> googleChallenge(Json fields, std::string flow, bool acceptedTerms,
                                      std::string redirectUri, std::string codeChallenge, Cancel cancel = {});
    QCoro::Task<Json> googleAndroidChallenge(Json fields, std::string flow, bool acceptedTerms,
                                             Cancel cancel = {});
    QCoro::Task<Json> googleLogin(Json fields, Cancel cancel = {});

    // QR sign-in: this desktop's side with the poll secret, the approving device's with the scan secret.
    QCoro::Task<PlatformQrCode> createQrCode(Json installationFields, Cancel cancel = {});
    QCoro::Task<PlatformQrStatus> qrStatus(std::string qrId, std::string pollSecret, Cancel cancel = {});
    QCoro::Task<PlatformQrStatus> cancelQr(std::string qrId, std::string pollSecret, Cancel cancel = {});
    QCoro::Task<PlatformAuthSession> exchangeQr(std::string qrId, std::string pollSecret, Cancel cancel = {});
    QCoro::Task<PlatformQrStatus> qrScanStatus(std::string qrId, std::string scanSecret, Cancel cancel = {});
    QCoro::Task<PlatformQrScan> scanQr(std::string qrId, std::string scanSecret, std::string token,
                                       Cancel cancel = {});
    QCoro::Task<PlatformQrStatus> confirmQr(std::string qrId, std::string scanSecret,
                                            DeviceIds revokeDeviceIds, bool confirmSelfLogout,
                                            std::string token, Cancel cancel = {});
    QCoro::Task<PlatformQrStatus> cancelMobileQr(std::string qrId, std::string scanSecret, std::string token,
                                                 Cancel cancel = {});

    // A plain-http subscribe_url is kept (the service relies on it) with a warning in the log.
    QCoro::Task<PlatformSubscription> subscription(std::string token, Cancel cancel = {});
    QCoro::Task<PlatformLineCatalog> lineCatalog(std::string token, Cancel cancel = {});
    // Always a POST: {"device_fingerprint"} when there is one, else {}.
    QCoro::Task<PlatformHeartbeat> heartbeat(std::string token, std::optional<std::string> fingerprint = {},
                                             Cancel cancel = {});
    QCoro::Task<PlatformDeviceSummary> devices(std::string token, Cancel cancel = {});
    QCoro::Task<void> revokeDevice(std::int64_t deviceId, std::string token, Cancel cancel = {});
    QCoro::Task<void> logoutDevice(std::string token, Cancel cancel = {});

    // The guest feed without a token; "app_version" only when not empty.
    QCoro::Task<PlatformNotificationFeed> notifications(std::optional<std::string> token,
                                                        std::string platform, std::string appVersion = {},
                                                        Cancel cancel = {});
    QCoro::Task<void> markNotificationsRead(std::vector<std::string> itemIds, std::string platform,
                                            std::string token, Cancel cancel = {});
    QCoro::Task<void> markAllNotificationsRead(std::string platform, std::string token, Cancel cancel = {});
    QCoro::Task<void> acknowledgeNotification(std::string itemId, std::string platform, std::string token,
                                              Cancel cancel = {});

    // The store. A blank coupon code is not sent.
    QCoro::Task<std::vector<PlatformPlan>> plans(std::optional<std::string> token = {}, Cancel cancel = {});
    QCoro::Task<std::vector<PlatformPaymentMethod>> paymentMethods(std::string token, Cancel cancel = {});
    QCoro::Task<PlatformOrderQuote> previewOrder(std::int64_t planId, PlatformPlanPeriod period,
                                                 std::optional<std::string> couponCode, std::string token,
                                                 Cancel cancel = {});
    // Repeats the quote the user saw; the trade number.
    QCoro::Task<std::string> createOrder(std::int64_t planId, PlatformPlanPeriod period,
                                         PlatformOrderQuote quote, std::optional<std::string> couponCode,
                                         std::string token);
    QCoro::Task<PlatformCheckout> checkout(std::string tradeNo, std::int64_t method, std::string token);
    // The order status code (0 awaiting payment ... 4 credited).
    QCoro::Task<std::int64_t> orderStatus(std::string tradeNo, std::string token, Cancel cancel = {});
    QCoro::Task<PlatformOrder> orderDetail(std::string tradeNo, std::string token, Cancel cancel = {});
    QCoro::Task<std::vector<PlatformOrder>> orders(std::string token, Cancel cancel = {});
    QCoro::Task<void> cancelOrder(std::string tradeNo, std::string token);

    QCoro::Task<PlatformInviteOverview> inviteRewardOverview(std::string token, Cancel cancel = {});
    QCoro::Task<PlatformInviteRecordPage> inviteRewardRecords(int page, std::string token);

    QCoro::Task<PlatformAgentOverview> agentOverview(std::string token, Cancel cancel = {});
    QCoro::Task<PlatformAgentSlugCheck> agentSlugCheck(std::string slug, std::string token,
                                                       Cancel cancel = {});
    QCoro::Task<PlatformAgentOverview> agentApply(std::string slug, std::string contact,
                                                  std::string channelNote, std::string token);
    QCoro::Task<PlatformAgentOverview> agentChangeDomain(std::string slug, std::string token);
    // A blank status filter is not sent.
    QCoro::Task<PlatformAgentPage<PlatformAgentCommission>>
    agentCommissions(int page, std::optional<std::string> status, std::string token, Cancel cancel = {});
    QCoro::Task<PlatformAgentPage<PlatformAgentInvitee>>
    agentInvitees(int page, std::optional<std::string> status, std::string token, Cancel cancel = {});
    QCoro::Task<PlatformAgentPage<PlatformAgentWithdrawal>> agentWithdrawals(int page, std::string token,
                                                                             Cancel cancel = {});
    QCoro::Task<PlatformAgentWithdrawal> agentWithdraw(std::int64_t amount, std::string address,
                                                       std::string token);

    // The support chat's HTML, from the support origin. A guest's visitor key is kept in the secure
    // store ("supportVisitor:<platform id>"); one an earlier version left in the preferences is
    // moved there on first use.
    QCoro::Task<std::string> supportPage(std::optional<std::string> token, std::string appVersion,
                                         Cancel cancel = {});
    // A one-time signed-in console URL for a route ("^[a-z][a-z0-9_-]*$", checked before any
    // request), on a trusted console origin.
    QCoro::Task<QUrl> quickLoginUrl(std::string redirect, std::string token, Cancel cancel = {});
    QCoro::Task<QUrl> supportTicketUrl(std::string token, Cancel cancel = {});
    // "register", "forget", "protocol" or "privacypolicy" on the console or website origin.
    QUrl websitePage(const std::string& page) const;
    // The secure-store key of the guest support chat's visitor key.
    std::string supportVisitorKey() const;

protected:
    // One HTTP exchange with origin choice and fail-over: the raw answer of the origin that gave a
    // success, or the last origin failure. Client errors, cancellation and
    // PlatformEndpointsUnavailable pass through unchanged.
    QCoro::Task<PlatformResponse> transport(std::string path, PlatformCallOptions options = {});
    // The envelope rules: the whole success object of a 200, else PlatformApiException.
    QCoro::Task<Json> send(std::string path, PlatformCallOptions options = {});
    // The payload object ("data"), or with expectSuccess an empty object once "data" is true.
    QCoro::Task<Json> request(std::string path, PlatformCallOptions options = {});
    // request() on a QR code's id and one of its secrets ("poll_secret" or "scan_secret").
    QCoro::Task<Json> qrRequest(std::string path, std::string qrId, const char* secretKey, std::string secret,
                                std::optional<std::string> token, Cancel cancel);

    // A record read from a payload; any error of the parser becomes the fallback exception.
    template <class Parser>
    static auto parse(const Json& payload, Parser&& parser) -> decltype(parser(payload)) {
        try {
            return parser(payload);
        } catch (const std::exception&) {
            // a record's own format message never reaches the caller
        }
        throw PlatformApiException();
    }
    // The elements of a GET whose "data" is a list, each read by the parser from a JSON object.
    template <class T>
    QCoro::Task<std::vector<T>> requestList(std::string path, std::function<T(const Json&)> parser,
                                            std::optional<std::string> token,
                                            std::optional<PlatformCancelToken> cancelToken = std::nullopt) {
        PlatformCallOptions options;
        options.token = std::move(token);
        options.cancelToken = std::move(cancelToken);
        const Json object = co_await send(std::move(path), std::move(options));
        co_return readList(object, parser);
    }
    // One page (query "page", "page_size" 20 and the non-empty filters): the items and "total".
    template <class T>
    QCoro::Task<PlatformAgentPage<T>>
    requestPage(std::string path, std::function<T(const Json&)> parser, std::optional<std::string> token,
                int page, std::optional<PlatformCancelToken> cancelToken = std::nullopt,
                PlatformQuery filters = {}) {
        PlatformCallOptions options;
        options.token = std::move(token);
        options.cancelToken = std::move(cancelToken);
        options.queryParameters = pageQuery(page, filters);
        const Json object = co_await send(std::move(path), std::move(options));
        PlatformAgentPage<T> result;
        result.items = readList(object, parser);
        result.total = pageTotal(object, result.items.size());
        co_return result;
    }

    // The origin plus a path: a path starting with "/" is used as it is, any other one gets the API
    // path prefix. The query is replaced by `query`.
    std::string endpointFor(const std::string& origin, const std::string& path,
                            const PlatformQuery& query = {}) const;
    // The "code" of a JSON object body, else none.
    static std::optional<std::string> errorCode(const QByteArray& body);
    // The health check of one origin, handed to the endpoint set.
    QCoro::Task<bool> probe(std::string origin);

private:
    template <class T>
    static std::vector<T> readList(const Json& object, const std::function<T(const Json&)>& parser) {
        const Json& data = listData(object);
        std::vector<T> items;
        items.reserve(data.size());
        for (const Json& element : data) {
            if (!element.is_object()) throw PlatformApiException();
            items.push_back(parse(element, parser));
        }
        return items;
    }
    // The success object's "data" list, else the fallback exception.
    static const Json& listData(const Json& object);
    static std::int64_t pageTotal(const Json& object, std::size_t items);
    static PlatformQuery pageQuery(int page, const PlatformQuery& filters);

    struct Impl;
    static QCoro::Task<bool> probeWith(std::shared_ptr<Impl> impl,
                                       std::shared_ptr<const PlatformConfig> config, std::string origin);
    std::optional<std::string> defaultBaseUri_;
    std::shared_ptr<const PlatformConfig> config_;
    std::shared_ptr<Impl> impl_; // the HTTP client, shared with exchanges in flight
    std::shared_ptr<PlatformEndpoints> endpoints_;
    std::shared_ptr<PlatformEndpoints> supportEndpoints_;
};

// The envelope rules for one answer: a 200 with a JSON object body gives that object; any other
// 200 the fallback exception; any other status a PlatformApiException read from the error
// envelope ("message", "code", "data", "errors"; sessionInvalid only when a token was sent).
Json readPlatformEnvelope(int status, const QByteArray& body, bool withToken);

// https, an authority, no user information, query or fragment, and a path that is empty or "/".
bool isValidPlatformBaseUri(const std::optional<std::string>& uri);
// The first API origin of the accepted configuration; without one, the build's default API origin
// (-DORBELLE_PLATFORM_DEFAULT_ORIGIN, empty by default) when it is valid; else none.
std::optional<std::string> resolvePlatformBaseUri();

// The client over the accepted configuration (a new one once another configuration is accepted).
std::shared_ptr<PlatformApi> defaultPlatformApi();

} // namespace orbelle
