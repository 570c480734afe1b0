// The account operations of the platform client that need no session record: e-mail codes,
// passwords, public settings, Google sign-in, device and notification flags, the update check and
// the subscription download.
#include "app/common/errors.h"
#include "app/common/utf8.h"
#include "app/l10n/app_localizations.h"
#include "app/models/platform_notification.h"
#include "app/models/profile.h"
#include "app/platform/platform_api.h"
#include "app/platform/platform_config.h"
#include "app/platform/platform_endpoints.h"
#include "app/platform/platform_notification_routing.h"

#include <QRegularExpression>
#include <QUrlQuery>

namespace orbelle {

namespace {

// Shared by the calls whose answer is data to hand back; flagCall sets expectSuccess for those
// whose answer is only a success flag. Without a body argument the options carry none.
PlatformCallOptions accountCall(std::optional<std::string> token, std::optional<PlatformCancelToken> cancel,
                                std::optional<Json> body = std::nullopt, bool expectSuccess = false) {
    auto options = PlatformCallOptions::of(std::move(token), std::move(cancel), std::move(body));
    options.expectSuccess = expectSuccess;
    return options;
}

// A success-flag call: "data" must be true.
PlatformCallOptions flagCall(std::optional<std::string> token, std::optional<PlatformCancelToken> cancel,
                             Json body) {
    return accountCall(std::move(token), std::move(cancel), std::move(body), true);
}

// For addresses and e-mailed codes, where pasted spaces have no meaning. Passwords do not go
// through it, since a space may be part of them.
std::string trimmedText(const std::string& text) {
    return std::string(trim(text));
}

// `fields` (an object, else nothing) followed by the operation's own members.
Json withFields(const Json& fields) {
    // The callers assign members by key, which the JSON library refuses on an array or a string,
    // so anything but an object becomes an empty one.
    return fields.is_object() ? fields : Json::object();
}

// Brings a configured text to the form platformUrlOrigin gives, so that a path or a written
// default port does not prevent a match. Text without a host gives an empty string.
std::string originOf(const std::string& text) {
    return platformUrlOrigin(QUrl(QString::fromStdString(text), QUrl::StrictMode));
}

} // namespace

QCoro::Task<void> PlatformApi::sendEmailCode(std::string email, Cancel cancel) {
    Json body = {{"email", trimmedText(email)}};
    co_await request("passport/comm/sendEmailVerify",
                     flagCall(std::nullopt, std::move(cancel), std::move(body)));
}

QCoro::Task<void> PlatformApi::resetPassword(std::string email, std::string password, std::string emailCode,
                                             Cancel cancel) {
    // The password is sent exactly as typed, while the address and the code are trimmed.
    const Json body = {{"email", trimmedText(email)},
                       {"password", std::move(password)},
                       {"email_code", trimmedText(emailCode)}};
    co_await request("passport/auth/forget", flagCall(std::nullopt, std::move(cancel), body));
}

QCoro::Task<Json> PlatformApi::registrationOptions(Cancel cancel) {
    co_return co_await request("guest/comm/config", accountCall(std::nullopt, std::move(cancel)));
}

QCoro::Task<Json> PlatformApi::googleChallenge(Json fields, std::string flow, bool acceptedTerms,
                                               std::string redirectUri, std::string codeChallenge,
                                               Cancel cancel) {
    Json body = withFields(fields);
    // Assigned after the caller's fields, so these members win when `fields` holds the same key.
    body["flow"] = std::move(flow);
    body["accepted_terms"] = acceptedTerms;
    body["redirect_uri"] = std::move(redirectUri);
    body["code_challenge"] = std::move(codeChallenge);
    co_return co_await request("passport/app/google/challenge",
                               accountCall(std::nullopt, std::move(cancel), body));
}

// Asks the same endpoint as googleChallenge, but without "redirect_uri" and "code_challenge",
// which are not part of this flow's body.
QCoro::Task<Json> PlatformApi::googleAndroidChallenge(Json fields, std::string flow, bool acceptedTerms,
                                                      Cancel cancel) {
    Json body = withFields(fields);
    body["flow"] = std::move(flow);
    body["accepted_terms"] = acceptedTerms;
    co_return co_await request("passport/app/google/challenge",
                               accountCall(std::nullopt, std::move(cancel), body));
}

QCoro::Task<Json> PlatformApi::googleLogin(Json fields, Cancel cancel) {
    // The fields are the whole body here; the method adds no member of its own.
    co_return co_await request("passport/app/google/login",
                               accountCall(std::nullopt, std::move(cancel), withFields(fields)));
}

QCoro::Task<void> PlatformApi::revokeDevice(std::int64_t deviceId, std::string token, Cancel cancel) {
    Json body = {{"device_id", deviceId}};
    co_await request("user/devices/revoke", flagCall(std::move(token), std::move(cancel), std::move(body)));
}

QCoro::Task<void> PlatformApi::logoutDevice(std::string token, Cancel cancel) {
    // The token is the only thing that says which sign-in is meant: unlike revokeDevice, the body
    // names no device and is an empty object.
    co_await request("user/devices/logout", flagCall(std::move(token), std::move(cancel), Json::object()));
}

// One method for both audiences: the presence of a token selects the user feed, its absence the
// guest feed. The answer has the same record type either way.
QCoro::Task<PlatformNotificationFeed> PlatformApi::notifications(std::optional<std::string> token,
                                                                 std::string platform, std::string appVersion,
                                                                 Cancel cancel) {
    std::string path = token ? "user/notification/fetch" : "guest/notification/fetch";
    PlatformCallOptions options = accountCall(std::move(token), std::move(cancel));
    options.queryParameters = {{"platform", std::move(platform)}};
    // An unknown version is left out of the query instead of being sent as an empty value.
    if (!appVersion.empty()) options.queryParameters.emplace_back("app_version", std::move(appVersion));
    const Json data = co_await request(std::move(path), std::move(options));
    co_return parse(data, &PlatformNotificationFeed::fromJson);
}

QCoro::Task<void> PlatformApi::markNotificationsRead(std::vector<std::string> itemIds, std::string platform,
                                                     std::string token, Cancel cancel) {
    const Json body = {{"item_ids", std::move(itemIds)}, {"platform", std::move(platform)}};
    co_await request("user/notification/read", flagCall(std::move(token), std::move(cancel), body));
}

QCoro::Task<void> PlatformApi::markAllNotificationsRead(std::string platform, std::string token,
                                                        Cancel cancel) {
    // No item ids are sent, in contrast to markNotificationsRead; the platform is the only
    // selection.
    Json body = {{"platform", std::move(platform)}};
    co_await request("user/notification/read-all",
                     flagCall(std::move(token), std::move(cancel), std::move(body)));
}

QCoro::Task<void> PlatformApi::acknowledgeNotification(std::string itemId, std::string platform,
                                                       std::string token, Cancel cancel) {
    const Json body = {{"item_id", std::move(itemId)}, {"platform", std::move(platform)}};
    co_await request("user/notification/ack", flagCall(std::move(token), std::move(cancel), body));
}

QCoro::Task<nlohmann::ordered_json> PlatformApi::checkUpdate(std::string platform, std::string arch,
                                                             std::string packageType, std::string version,
                                                             std::string buildNumber) {
    // Built directly, with neither token nor cancel token, so the check works before any sign-in
    // and the caller has no means here to cancel it.
    PlatformCallOptions options;
    options.queryParameters = {
        {"platform", std::move(platform)},        {"arch", std::move(arch)},
        {"package_type", std::move(packageType)}, {"channel", "stable"},
        {"version", std::move(version)},          {"build_number", std::move(buildNumber)}};
    co_return co_await request("client/app/checkUpdate", std::move(options));
}

// Tells whether a URL is a subscription address of this platform: https, a known origin and one of
// two path forms. A query is allowed, because downloadSubscription passes it on.
// downloadSubscription depends on this test and throws when it fails.
bool PlatformApi::managesSubscription(const std::string& url) const {
    // The origin lists below are read through config(), so this test has to come first.
    if (!config()) return false;
    const QUrl parsed(QString::fromStdString(url), QUrl::StrictMode);
    if (!parsed.isValid() || parsed.scheme() != QLatin1String("https") || parsed.host().isEmpty() ||
        !parsed.userInfo().isEmpty() || parsed.hasFragment())
        return false;
    const std::string origin = platformUrlOrigin(parsed);
    bool trusted = false;
    // Earlier origins count too, so an address saved before the API moved is still recognised. An
    // origin text without a host cannot match, because the URL's own host was found non-empty
    // above.
    for (const auto* list : {&config()->apiOrigins, &config()->legacyOrigins, &endpoints().origins()})
        for (const auto& candidate : *list)
            trusted = trusted || originOf(candidate) == origin;
    if (!trusted) return false;
    // Exactly one segment after "/s/": "/s/abc" matches, "/s/" and "/s/abc/def" do not. The path
    // is compared encoded, so an escaped slash stays within its segment.
    static const QRegularExpression shortPath(QStringLiteral("^/s/[^/]+$"));
    const QString path = parsed.path(QUrl::FullyEncoded);
    return path == QLatin1String("/api/v1/client/subscribe") || shortPath.match(path).hasMatch();
}

// Asks the signed-in endpoint first when there is a token, and falls back to the URL's own path
// when that endpoint is not there. Without a token only the second request is made. Either way the
// last response must have status 200 to become a file.
QCoro::Task<FileResponse> PlatformApi::downloadSubscription(std::string url, std::optional<std::string> token,
                                                            std::string userAgent) {
    if (!managesSubscription(url)) throw FormatException("Untrusted platform subscription URL");
    // Returns the exception instead of throwing it, so that the refusal branch can add the status
    // first.
    const auto unavailable = [] {
        return PlatformApiException(currentAppLocalizations().platformConfigUnavailable());
    };
    std::optional<PlatformResponse> response;
    if (token) {
        PlatformCallOptions options;
        // Copied, not moved, because the fallback request needs the user agent again.
        options.headers = {{"User-Agent", userAgent}};
        options.token = std::move(token);
        options.responseType = PlatformResponseType::bytes;
        // The raw response is needed, since the status decides between failing, falling back and
        // returning the file.
        response = co_await transport("user/app/subscribe", std::move(options));
        // A refusal ends the download without trying the fallback. Only 401 marks the session
        // invalid; 403 leaves it as it is and just reports its status.
        if (response->status == 401 || response->status == 403) {
            PlatformApiException error = unavailable();
            error.status = response->status;
            error.sessionInvalid = response->status == 401;
            throw error;
        }
    }
    // 404 and 405 are taken to mean that the service lacks the signed-in endpoint. A 500 does not
    // lead here; it fails at the status test below.
    if (!response || response->status == 404 || response->status == 405) {
        // The URL's own path and query, asked of the API origins: its host is never contacted.
        const QUrl parsed(QString::fromStdString(url), QUrl::StrictMode);
        PlatformCallOptions options;
        options.headers = {{"User-Agent", userAgent}};
        // Appended pair by pair, so a name that occurs twice in the URL is sent twice. No token is
        // set on this request; the URL's own parameters are what it carries.
        for (const auto& [name, value] : QUrlQuery(parsed).queryItems(QUrl::FullyDecoded))
            options.queryParameters.emplace_back(name.toStdString(), value.toStdString());
        options.responseType = PlatformResponseType::bytes;
        response = co_await transport(parsed.path(QUrl::FullyEncoded).toStdString(), std::move(options));
    }
    if (response->status != 200) throw unavailable();
    FileResponse file;
    file.data = response->body;
    file.headers = response->headers;
    co_return file;
}

} // namespace orbelle
