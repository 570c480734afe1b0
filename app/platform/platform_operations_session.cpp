// The sign-in, QR sign-in, subscription, line and device operations of the platform client: the
// ones whose answers are session and account records.
#include "app/common/print.h"
#include "app/common/utf8.h"
#include "app/models/platform_device.h"
#include "app/models/platform_line.h"
#include "app/models/platform_qr.h"
#include "app/models/platform_session.h"
#include "app/models/platform_subscription.h"
#include "app/platform/platform_api.h"

#include <QUrl>

namespace orbelle {

namespace {

// Takes the body as an optional: the plain reads (subscription, lineCatalog, devices) leave it
// out, the other calls pass a JSON object.
PlatformCallOptions sessionCall(std::optional<std::string> token, std::optional<PlatformCancelToken> cancel,
                                std::optional<Json> body = std::nullopt) {
    return PlatformCallOptions::of(std::move(token), std::move(cancel), std::move(body));
}

// "email" trimmed and "password" as typed, then the installation fields.
Json credentials(const std::string& email, std::string password, const Json& fields) {
    Json body = {{"email", std::string(trim(email))}, {"password", std::move(password)}};
    if (fields.is_object())
        for (const auto& [key, value] : fields.items())
            body[key] = value;
    return body;
}

// The member name of the secret is a parameter because the two sides of a QR sign-in use different
// ones: "poll_secret" for the side waiting to be signed in, "scan_secret" for the side that scans.
Json qrBody(std::string qrId, const char* secretKey, std::string secret) {
    Json body = {{"qr_id", std::move(qrId)}};
    body[secretKey] = std::move(secret);
    return body;
}

} // namespace

// The common path of the QR calls whose body is just the id and one secret. `secretKey` is a bare
// pointer that is not copied, so it must outlive the coroutine; the callers pass string literals,
// which do.
QCoro::Task<Json> PlatformApi::qrRequest(std::string path, std::string qrId, const char* secretKey,
                                         std::string secret, std::optional<std::string> token,
                                         Cancel cancel) {
    Json body = qrBody(std::move(qrId), secretKey, std::move(secret));
    co_return co_await request(std::move(path),
                               sessionCall(std::move(token), std::move(cancel), std::move(body)));
}

// Runs without a token, as it is the call that obtains a session. The address is trimmed by
// credentials, the password is not.
QCoro::Task<PlatformAuthSession> PlatformApi::login(std::string email, std::string password,
                                                    Json installationFields, Cancel cancel) {
    Json body = credentials(email, std::move(password), installationFields);
    const Json data =
        co_await request("passport/app/login", sessionCall(std::nullopt, std::move(cancel), std::move(body)));
    co_return parse(data, &PlatformAuthSession::fromJson);
}

QCoro::Task<PlatformAuthSession> PlatformApi::registerAccount(std::string email, std::string password,
                                                              Json installationFields, std::string emailCode,
                                                              std::string inviteCode,
                                                              std::string inviteSource, Cancel cancel) {
    Json body = credentials(email, std::move(password), installationFields);
    // Optional members are left out when blank, so the service does not receive an empty code.
    if (std::string code = trim(emailCode); !code.empty()) body["email_code"] = std::move(code);
    // The source is sent only along with a code. " AB12 " with source "form" sends "AB12" and
    // "form"; a code of spaces sends neither, whatever the source.
    if (std::string code = trim(inviteCode); !code.empty()) {
        body["invite_code"] = std::move(code);
        if (!inviteSource.empty()) body["invite_source"] = std::move(inviteSource);
    }
    const Json data = co_await request("passport/app/register",
                                       sessionCall(std::nullopt, std::move(cancel), std::move(body)));
    co_return parse(data, &PlatformAuthSession::fromJson);
}

// Finishes a sign-in by giving up other devices. There is no session yet, so the login ticket in
// the body stands in for a token, and the answer is a session as from login.
QCoro::Task<PlatformAuthSession> PlatformApi::replaceDevices(std::string loginTicket,
                                                             DeviceIds revokeDeviceIds, Cancel cancel) {
    Json body = {{"login_ticket", std::move(loginTicket)}, {"revoke_device_ids", std::move(revokeDeviceIds)}};
    const Json data = co_await request("passport/app/replace",
                                       sessionCall(std::nullopt, std::move(cancel), std::move(body)));
    co_return parse(data, &PlatformAuthSession::fromJson);
}

QCoro::Task<PlatformQrCode> PlatformApi::createQrCode(Json installationFields, Cancel cancel) {
    // The installation fields are the whole body; anything but an object is replaced by an empty
    // one.
    Json body = installationFields.is_object() ? std::move(installationFields) : Json::object();
    const Json data = co_await request("passport/app/qr/create",
                                       sessionCall(std::nullopt, std::move(cancel), std::move(body)));
    co_return parse(data, &PlatformQrCode::fromJson);
}

// Polled by the side that waits to be signed in. It has no session, so the poll secret takes the
// place of a token, as in cancelQr and exchangeQr.
QCoro::Task<PlatformQrStatus> PlatformApi::qrStatus(std::string qrId, std::string pollSecret, Cancel cancel) {
    co_return parse(co_await qrRequest("passport/app/qr/status", std::move(qrId), "poll_secret",
                                       std::move(pollSecret), std::nullopt, std::move(cancel)),
                    &PlatformQrStatus::fromJson);
}

// Withdraws the code from the waiting side; cancelMobileQr does it from the scanning side with the
// other secret and a token. The answer is the status record that qrStatus also gives.
QCoro::Task<PlatformQrStatus> PlatformApi::cancelQr(std::string qrId, std::string pollSecret, Cancel cancel) {
    co_return parse(co_await qrRequest("passport/app/qr/cancel", std::move(qrId), "poll_secret",
                                       std::move(pollSecret), std::nullopt, std::move(cancel)),
                    &PlatformQrStatus::fromJson);
}

// The last step of the waiting side: the id and poll secret are traded for a session, parsed into
// the same record as a password login.
QCoro::Task<PlatformAuthSession> PlatformApi::exchangeQr(std::string qrId, std::string pollSecret,
                                                         Cancel cancel) {
    co_return parse(co_await qrRequest("passport/app/qr/exchange", std::move(qrId), "poll_secret",
                                       std::move(pollSecret), std::nullopt, std::move(cancel)),
                    &PlatformAuthSession::fromJson);
}

// Looks up the status with the scan secret but sends no token, unlike the other calls of the
// scanning side.
QCoro::Task<PlatformQrStatus> PlatformApi::qrScanStatus(std::string qrId, std::string scanSecret,
                                                        Cancel cancel) {
    co_return parse(co_await qrRequest("passport/app/qr/scan-status", std::move(qrId), "scan_secret",
                                       std::move(scanSecret), std::nullopt, std::move(cancel)),
                    &PlatformQrStatus::fromJson);
}

// From here on the scanning side acts as a signed-in account, so the token goes along with the
// scan secret. The answer is a scan record, not the status record of the other QR calls.
QCoro::Task<PlatformQrScan> PlatformApi::scanQr(std::string qrId, std::string scanSecret, std::string token,
                                                Cancel cancel) {
    co_return parse(co_await qrRequest("user/devices/qr/scan", std::move(qrId), "scan_secret",
                                       std::move(scanSecret), std::move(token), std::move(cancel)),
                    &PlatformQrScan::fromJson);
}

QCoro::Task<PlatformQrStatus> PlatformApi::confirmQr(std::string qrId, std::string scanSecret,
                                                     DeviceIds revokeDeviceIds, bool confirmSelfLogout,
                                                     std::string token, Cancel cancel) {
    // Built here and not through qrRequest, because the body needs two members more than the id
    // and the secret.
    Json body = qrBody(std::move(qrId), "scan_secret", std::move(scanSecret));
    body["revoke_device_ids"] = std::move(revokeDeviceIds);
    // Sent even when false, so the service always gets an explicit answer on whether this device
    // may be signed out itself.
    body["confirm_self_logout"] = confirmSelfLogout;
    const Json data = co_await request("user/devices/qr/confirm",
                                       sessionCall(std::move(token), std::move(cancel), std::move(body)));
    co_return parse(data, &PlatformQrStatus::fromJson);
}

// Needs the scan secret and the account's token together, where cancelQr needs only the poll
// secret.
QCoro::Task<PlatformQrStatus> PlatformApi::cancelMobileQr(std::string qrId, std::string scanSecret,
                                                          std::string token, Cancel cancel) {
    co_return parse(co_await qrRequest("user/devices/qr/cancel", std::move(qrId), "scan_secret",
                                       std::move(scanSecret), std::move(token), std::move(cancel)),
                    &PlatformQrStatus::fromJson);
}

QCoro::Task<PlatformSubscription> PlatformApi::subscription(std::string token, Cancel cancel) {
    const Json data = co_await request("user/getSubscribe", sessionCall(std::move(token), std::move(cancel)));
    PlatformSubscription subscription = parse(data, &PlatformSubscription::fromJson);
    // Kept (the service hands such addresses out), but downloadSubscription never fetches it.
    if (QUrl(QString::fromStdString(subscription.subscribeUrl)).scheme() == QLatin1String("http"))
        commonPrint().log(
            "The platform subscription address is not encrypted (http); it will not be downloaded",
            LogLevel::warning);
    co_return subscription;
}

// A read without a body: the token alone selects the account whose lines are returned.
QCoro::Task<PlatformLineCatalog> PlatformApi::lineCatalog(std::string token, Cancel cancel) {
    const Json data = co_await request("user/app/catalog", sessionCall(std::move(token), std::move(cancel)));
    co_return parse(data, &PlatformLineCatalog::fromJson);
}

QCoro::Task<PlatformHeartbeat> PlatformApi::heartbeat(std::string token,
                                                      std::optional<std::string> fingerprint, Cancel cancel) {
    Json body = Json::object();
    // Without a fingerprint the member is absent, not null, and the body is still an object. An
    // empty fingerprint that is present is sent as it is.
    if (fingerprint) body["device_fingerprint"] = std::move(*fingerprint);
    const Json data = co_await request("user/devices/heartbeat",
                                       sessionCall(std::move(token), std::move(cancel), std::move(body)));
    co_return parse(data, &PlatformHeartbeat::fromJson);
}

// Reads the account's device summary; like the catalog it sends the token and no body. Changes to
// devices go through other calls, such as revokeDevice and replaceDevices.
QCoro::Task<PlatformDeviceSummary> PlatformApi::devices(std::string token, Cancel cancel) {
    const Json data = co_await request("user/devices", sessionCall(std::move(token), std::move(cancel)));
    co_return parse(data, &PlatformDeviceSummary::fromJson);
}

} // namespace orbelle
