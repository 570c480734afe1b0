// Accounts, sessions, the device limit, QR sign-in, Google sign-in, devices, notifications and the
// update check of the stand-in's stateful service.
#include "tools/orbelle-platform/platform_keys.h"
#include "tools/orbelle-platform/platform_service.h"
#include "tools/orbelle-platform/platform_service_replies.h"
#include "tools/orbelle-platform/platform_service_state.h"

#include <QByteArray>

#include <algorithm>

namespace orbelle::standin {

using namespace replies;

namespace {

// Gives two hex digits per byte: randomHex(8) is 16 characters long.
std::string randomHex(std::size_t bytes) {
    return QByteArray::fromStdString(randomBytes(bytes)).toHex().toStdString();
}

std::string trimmedText(const std::string& text) {
    const auto first = text.find_first_not_of(" \t\r\n");
    // Blank text must leave here, as substr() throws when its start is npos. For "  a@b \n" the
    // first kept index is 2 and the last is 4, so 4 - 2 + 1 = 3 characters remain.
    if (first == std::string::npos) return {};
    return text.substr(first, text.find_last_not_of(" \t\r\n") - first + 1);
}

const StandInRoute& sessionGone() {
    static const StandInRoute route =
        refuse(401, "SESSION_INVALID", "Your session has expired. Please sign in again.");
    return route;
}

} // namespace

StandInPlatformState::StandInPlatformState(StandInPlatformService& service)
    : service_(service),
      support_(std::make_unique<StandInPlatformServer>(service.platform_.serverIdentity().certificate,
                                                       service.platform_.serverIdentity().key)) {
    // Must come before the support and console origins are formed, because the port is only known
    // once the server listens.
    if (!support_->start()) throw std::runtime_error("stand-in platform: cannot listen for the support chat");
    support_->setHandler([this](const StandInRequest& request) { return supportAnswer(request); });
    // The console is only ever linked to; a port of its own keeps its origin apart from the API's.
    consoleOrigin_ = "https://console.orbelle.test:" + std::to_string(support_->serverPort() + 1);
}

StandInPlatformState::~StandInPlatformState() = default;

std::string StandInPlatformState::supportOrigin() const {
    return "https://support.orbelle.test:" + std::to_string(support_->serverPort());
}

std::map<std::string, std::string> StandInPlatformState::testHosts() const {
    return {{"support.orbelle.test", "127.0.0.1"}, {"console.orbelle.test", "127.0.0.1"}};
}

std::optional<std::string> StandInPlatformState::emailCode(const std::string& email) const {
    auto it = emailCodes_.find(email);
    if (it == emailCodes_.end()) return std::nullopt;
    return it->second;
}

std::set<std::string> StandInPlatformState::readItems(const std::string& email) const {
    auto it = read_.find(email);
    return it == read_.end() ? std::set<std::string>{} : it->second;
}

std::set<std::string> StandInPlatformState::acknowledgedItems(const std::string& email) const {
    auto it = acknowledged_.find(email);
    return it == acknowledged_.end() ? std::set<std::string>{} : it->second;
}

// `current` is the asking session's "Authorization" value. An empty one marks no device as
// current, which signIn() relies on when it refuses a device that has no session yet.
StandInJson StandInPlatformState::deviceList(const std::string& email, const std::string& current) const {
    StandInJson list = StandInJson::array();
    for (const auto& [authorization, device] : devices_) {
        if (device.email != email) continue;
        list.push_back({{"id", device.id},
                        {"type", "desktop"},
                        {"platform", device.platform},
                        {"model", device.model},
                        {"os_version", device.osVersion},
                        {"app_version", device.appVersion},
                        {"is_current", authorization == current},
                        {"status", "online"},
                        {"last_active_at", device.lastActiveAt}});
    }
    return list;
}

StandInJson StandInPlatformState::deviceSummary(const std::string& email, const std::string& current) const {
    const StandInAccount& owner = *service_.account(email);
    StandInJson devices = deviceList(email, current);
    const auto used = static_cast<std::int64_t>(devices.size());
    // "remaining" stops at 0: with a limit of 3 and 4 devices it would be -1. That can happen
    // because syncDevices() adds devices for directly opened sessions without looking at the
    // limit.
    return {{"limit", deviceLimit},
            {"unlimited", false},
            {"used", used},
            {"remaining", std::max<std::int64_t>(0, deviceLimit - used)},
            {"server_time", nowSeconds()},
            {"heartbeat_seconds", 60},
            {"offline_seconds", 300},
            {"subscription",
             {{"status", "active"},
              {"plan_name", owner.planName},
              {"plan_id", owner.planId},
              {"upload", owner.upload},
              {"download", owner.download},
              {"total", owner.transferEnable},
              {"expires_at", owner.expiredAt}}},
            {"devices", std::move(devices)}};
}

// The entry in devices_ must be there already, as at() throws otherwise; signIn() stores it just
// before the call. "expires_at" lies 30 * 86400 = 2592000 seconds ahead and is only reported, as
// the service's Session holds no expiry.
StandInRoute StandInPlatformState::session(const std::string& authorization) {
    const StandInDevice& device = devices_.at(authorization);
    return ok({{"auth_data", authorization},
               {"device_id", device.id},
               {"expires_at", nowSeconds() + 30 * 86400},
               {"device_summary", deviceSummary(device.email, authorization)}});
}

// Gives the account a new session and device entry, or answers 409 with a ticket when it is full.
// Callers must have established who the user is, since nothing about that is checked here.
// `fields` is the request body that describes the device.
StandInRoute StandInPlatformState::signIn(const std::string& email, const StandInJson& fields) {
    // An empty fingerprint must not be matched: the devices syncDevices() adds have none set, and
    // they would all be taken for one installation and signed out.
    const std::string fingerprint = textOf(fields, "device_fingerprint");
    // The same installation signing in again takes its own slot back.
    if (!fingerprint.empty())
        for (auto it = devices_.begin(); it != devices_.end();) {
            if (it->second.email == email && it->second.fingerprint == fingerprint) {
                // The session is closed while the iterator still holds its key. erase() then
                // returns the next entry, so the loop header does not advance by itself.
                service_.closeSession(it->first);
                it = devices_.erase(it);
            } else {
                ++it;
            }
        }
    // Counted after the loop above, so a returning installation does not count against itself.
    // With a limit of 3, a fourth device is refused because 3 >= 3.
    const auto used = std::count_if(devices_.begin(), devices_.end(),
                                    [&](const auto& entry) { return entry.second.email == email; });
    if (used >= deviceLimit) {
        const std::string ticket = randomHex(16);
        // The ticket keeps the email and the device fields, so passport/app/replace can finish
        // this sign-in without asking for the password again.
        tickets_[ticket] = Ticket{email, fields};
        StandInJson data = deviceSummary(email, {});
        data["login_ticket"] = ticket;
        data["ticket_expires_at"] = nowSeconds() + 600;
        return refuse(409, "DEVICE_LIMIT_EXCEEDED", "This account is signed in on too many devices.",
                      std::move(data));
    }
    const std::string authorization = service_.openSession(email);
    StandInDevice device;
    device.id = service_.sessions_.at(authorization).deviceId;
    device.email = email;
    device.fingerprint = fingerprint;
    device.platform = textOf(fields, "platform");
    device.model = textOf(fields, "model");
    device.osVersion = textOf(fields, "os_version");
    device.appVersion = textOf(fields, "app_version");
    device.lastActiveAt = nowSeconds();
    devices_[authorization] = device;
    return session(authorization);
}

// Brings devices_ in line with the service's sessions in two passes: entries whose session is gone
// are dropped, then sessions without an entry get one with stock values. If the sessions are A and
// B and devices_ holds B and C, C goes and A is added. route() runs it before it handles a known
// route, so the device counts and the sign-in check work on the current sessions.
void StandInPlatformState::syncDevices() {
    // Sessions opened or closed on the service directly (tests do) count as devices too.
    for (auto it = devices_.begin(); it != devices_.end();)
        it = service_.sessions_.count(it->first) ? std::next(it) : devices_.erase(it);
    for (const auto& [authorization, session] : service_.sessions_) {
        if (devices_.count(authorization)) continue;
        StandInDevice& device = devices_[authorization];
        device.id = session.deviceId;
        device.email = session.email;
        device.platform = "linux";
        device.model = "Stand-in device";
        device.lastActiveAt = nowSeconds();
    }
}

// Signs out the account's devices whose id is in the list. Strings, unknown ids and ids of other
// accounts are passed over without an error: with devices 1 and 2, the list [2, "1", 9] removes
// just device 2.
void StandInPlatformState::revoke(const std::string& email, const StandInJson& ids) {
    if (!ids.is_array()) return;
    for (auto it = devices_.begin(); it != devices_.end();) {
        const bool listed =
            it->second.email == email && std::any_of(ids.begin(), ids.end(), [&](const StandInJson& id) {
                return id.is_number_integer() && id.get<std::int64_t>() == it->second.id;
            });
        if (listed) {
            // The session must go together with the entry. Otherwise syncDevices() would find a
            // session without a device on the next request and add it back.
            service_.closeSession(it->first);
            it = devices_.erase(it);
        } else {
            ++it;
        }
    }
}

// Returns none for a route it does not know, which lets routeApi() try its own. For a known route
// the method and body are checked first, then the session and suspension for "user/" routes, and
// the path prefix picks the handler.
std::optional<StandInRoute> StandInPlatformState::route(const std::string& method, const std::string& route,
                                                        const StandInRequest& request) {
    // A prepared reply wins over everything below, including the method and session checks, and
    // over the routes routeApi() would answer itself.
    if (auto reply = replies_.find(route); reply != replies_.end()) return reply->second;
    // A stateful route needs its entry here even when a handler for it exists. Unlisted, it goes
    // back to routeApi(), which answers 404 unless its own table has it.
    static const std::map<std::string, std::string> verbs = {
        {"passport/comm/sendEmailVerify", "POST"},
        {"passport/app/register", "POST"},
        {"passport/app/login", "POST"},
        {"passport/auth/forget", "POST"},
        {"passport/app/replace", "POST"},
        {"passport/app/google/challenge", "POST"},
        {"passport/app/google/login", "POST"},
        {"passport/app/qr/create", "POST"},
        {"passport/app/qr/status", "POST"},
        {"passport/app/qr/cancel", "POST"},
        {"passport/app/qr/exchange", "POST"},
        {"passport/app/qr/scan-status", "POST"},
        {"guest/comm/config", "GET"},
        {"guest/notification/fetch", "GET"},
        {"guest/plan/fetch", "GET"},
        {"client/app/checkUpdate", "GET"},
        {"user/devices", "GET"},
        {"user/devices/heartbeat", "POST"},
        {"user/devices/revoke", "POST"},
        {"user/devices/logout", "POST"},
        {"user/devices/qr/scan", "POST"},
        {"user/devices/qr/confirm", "POST"},
        {"user/devices/qr/cancel", "POST"},
        {"user/notification/fetch", "GET"},
        {"user/notification/read", "POST"},
        {"user/notification/read-all", "POST"},
        {"user/notification/ack", "POST"},
        {"user/plan/fetch", "GET"},
        {"user/order/getPaymentMethod", "GET"},
        {"user/order/preview", "POST"},
        {"user/order/save", "POST"},
        {"user/order/checkout", "POST"},
        {"user/order/check", "GET"},
        {"user/order/detail", "GET"},
        {"user/order/fetch", "GET"},
        {"user/order/cancel", "POST"},
        {"user/invite/reward/overview", "GET"},
        {"user/invite/reward/records", "GET"},
        {"user/agent/overview", "GET"},
        {"user/agent/slug/check", "GET"},
        {"user/agent/apply", "POST"},
        {"user/agent/domain/change", "POST"},
        {"user/agent/commissions", "GET"},
        {"user/agent/invitees", "GET"},
        {"user/agent/withdrawals", "GET"},
        {"user/agent/withdraw", "POST"},
        {"user/getQuickLoginUrl", "POST"},
    };
    auto verb = verbs.find(route);
    if (verb == verbs.end()) return std::nullopt;
    syncDevices();
    if (verb->second != method) return refuse(405, "METHOD_NOT_ALLOWED", "Method not allowed.");
    // A POST needs a JSON object, if only {}. Parsing is told not to throw, so an empty or broken
    // body yields a value that is not an object and gets the 400.
    if (method == "POST" && !StandInJson::parse(request.body, nullptr, false).is_object())
        return refuse(400, "INVALID_REQUEST", "The request is not valid.");
    const StandInJson body = bodyOf(request);

    // Routes outside "user/" work signed out, so their handlers get no account: an empty email for
    // the store and a null pointer for the QR routes.
    if (route.rfind("user/", 0) != 0) {
        if (route == "guest/plan/fetch") return storeRoute(route, body, {}, request);
        if (route.rfind("passport/app/qr/", 0) == 0) return qrRoute(route, body, nullptr, request);
        return accountRoute(route, body, request);
    }
    auto header = request.headers.find("authorization");
    if (header == request.headers.end() || !devices_.count(header->second)) return sessionGone();
    const std::string authorization = header->second;
    // A copy, because revoke and logout below erase the device entry this email is read from.
    const std::string email = devices_.at(authorization).email;
    // Stands before all the signed-in handlers, so even logout is refused while the account is
    // suspended.
    if (service_.account(email)->suspended) return suspendedAccount();
    if (route.rfind("user/devices/qr/", 0) == 0) return qrRoute(route, body, &email, request);
    if (route.rfind("user/agent/", 0) == 0) return agentRoute(route, body, email, request);
    if (route.rfind("user/order/", 0) == 0 || route.rfind("user/invite/", 0) == 0 ||
        route == "user/plan/fetch" || route == "user/getQuickLoginUrl")
        return storeRoute(route, body, email, request);

    if (route == "user/devices") return ok(deviceSummary(email, authorization));
    if (route == "user/devices/heartbeat") {
        StandInDevice& device = devices_.at(authorization);
        // A heartbeat can give a fingerprint to a device that had none, which lets signIn() take
        // its slot back later. An empty one does not wipe the stored value.
        if (const std::string fingerprint = textOf(body, "device_fingerprint"); !fingerprint.empty())
            device.fingerprint = fingerprint;
        device.lastActiveAt = nowSeconds();
        StandInJson summary = deviceSummary(email, authorization);
        return ok({{"server_time", summary["server_time"]},
                   {"heartbeat_seconds", 60},
                   {"subscription", summary["subscription"]}});
    }
    if (route == "user/devices/revoke") {
        const auto id = body.find("device_id");
        if (id == body.end() || !id->is_number_integer()) return invalidField("device_id");
        // revoke() returns nothing, so the change in size tells whether the id was found. An id of
        // another account leaves the size alone and gets the same 404 as an unknown one.
        const auto before = devices_.size();
        revoke(email, StandInJson::array({*id}));
        if (devices_.size() == before)
            return refuse(404, "DEVICE_NOT_FOUND", "That device is not signed in.");
        return ok(true);
    }
    if (route == "user/devices/logout") {
        service_.closeSession(authorization);
        devices_.erase(authorization);
        return ok(true);
    }
    if (route == "user/notification/fetch") return ok(feed(&email));
    // Only read, read-all and ack get this far, and all three must name their platform. A new
    // "user/" route needs its branch above, or it would be handled as an ack.
    if (textOf(body, "platform").empty()) return invalidField("platform");
    if (route == "user/notification/read") {
        const auto ids = body.find("item_ids");
        if (ids == body.end() || !ids->is_array()) return invalidField("item_ids");
        for (const auto& id : *ids)
            if (id.is_string()) read_[email].insert(id.get<std::string>());
        return ok(true);
    }
    if (route == "user/notification/read-all") {
        for (const auto& item : notifications)
            read_[email].insert(item.value("id", std::string{}));
        return ok(true);
    }
    // user/notification/ack
    const std::string item = textOf(body, "item_id");
    if (item.empty()) return invalidField("item_id");
    // Acknowledging counts as reading too, so the item also leaves the unread count in feed().
    acknowledged_[email].insert(item);
    read_[email].insert(item);
    return ok(true);
}

std::optional<StandInRoute> StandInPlatformState::accountRoute(const std::string& route,
                                                               const StandInJson& body,
                                                               const StandInRequest& request) {
    // Accounts and codes are looked up by exact text, so " a@b " has to become "a@b" first.
    // Passwords are taken as typed.
    const std::string email = trimmedText(textOf(body, "email"));
    if (route == "passport/comm/sendEmailVerify") {
        if (email.find('@') == std::string::npos) return invalidField("email");
        // Two random bytes give 0 to 65535, so the code runs from 100000 to 165535 and has six
        // digits: the bytes 01 00 give 256 and the code "100256". Asking again replaces the
        // earlier code.
        emailCodes_[email] = std::to_string(
            100000 + QByteArray::fromStdString(randomBytes(2)).toHex().toUInt(nullptr, 16) % 900000);
        return ok(true);
    }
    if (route == "passport/app/register") {
        const std::string password = textOf(body, "password");
        if (email.find('@') == std::string::npos) return invalidField("email");
        if (password.size() < 8) return invalidField("password");
        if (service_.account(email))
            return refuse(422, "EMAIL_EXISTS", "This email address is already registered.", nullptr,
                          {{"email", {"This email address is already registered."}}});
        // With requireEmailCode off, a wrong or missing code is ignored. A refusal leaves the
        // stored code in place, so the user can try again; only a registration that goes through
        // uses it up.
        if (requireEmailCode && (!emailCode(email) || *emailCode(email) != textOf(body, "email_code")))
            return refuse(422, "INVALID_EMAIL_CODE", "The email code is not valid.", nullptr,
                          {{"email_code", {"The email code is not valid."}}});
        emailCodes_.erase(email);
        StandInAccount& account = service_.addAccount(email, password);
        account.profile = "proxies: []\n";
        registrations_[email] = {textOf(body, "invite_code"), textOf(body, "invite_source")};
        return signIn(email, body);
    }
    if (route == "passport/app/login") {
        StandInAccount* found = service_.account(email);
        if (!found || found->password != textOf(body, "password"))
            return refuse(422, "INVALID_CREDENTIALS", "Incorrect email or password.", nullptr,
                          {{"password", {"Incorrect email or password."}}});
        return signIn(email, body);
    }
    if (route == "passport/auth/forget") {
        StandInAccount* found = service_.account(email);
        const std::string password = textOf(body, "password");
        // The code is needed here whatever requireEmailCode says, as it is the only proof of who
        // is asking. An unknown email gets the same error as a wrong code. A password that is too
        // short is refused afterwards without using up the code.
        if (!found || !emailCode(email) || *emailCode(email) != textOf(body, "email_code"))
            return refuse(422, "INVALID_EMAIL_CODE", "The email code is not valid.", nullptr,
                          {{"email_code", {"The email code is not valid."}}});
        if (password.size() < 8) return invalidField("password");
        found->password = password;
        emailCodes_.erase(email);
        return ok(true);
    }
    if (route == "passport/app/replace") {
        auto ticket = tickets_.find(textOf(body, "login_ticket"));
        if (ticket == tickets_.end())
            return refuse(422, "INVALID_LOGIN_TICKET", "The sign-in has expired. Please sign in again.");
        // Copied first, since erase() destroys the entry. The ticket works once: if the account is
        // still full after revoke(), signIn() answers 409 again with a new ticket. With a limit of
        // 3 and 3 devices, revoking one leaves 2 and the sign-in succeeds.
        const Ticket held = ticket->second;
        tickets_.erase(ticket);
        revoke(held.email, body.value("revoke_device_ids", StandInJson::array()));
        return signIn(held.email, held.fields);
    }
    if (route == "passport/app/google/challenge") {
        const std::string flow = textOf(body, "flow");
        if (flow != "login" && flow != "register") return invalidField("flow");
        // The client takes a 64-character challenge id that Google's URL carries as its "state".
        const std::string state = randomHex(32);
        googleStates_[state] = flow;
        QUrlQuery query;
        query.addQueryItem("client_id", "orbelle-standin");
        query.addQueryItem("response_type", "code");
        query.addQueryItem("state", QString::fromStdString(state));
        if (const std::string redirect = textOf(body, "redirect_uri"); !redirect.empty())
            query.addQueryItem("redirect_uri", QString::fromStdString(redirect));
        if (const std::string challenge = textOf(body, "code_challenge"); !challenge.empty()) {
            query.addQueryItem("code_challenge", QString::fromStdString(challenge));
            query.addQueryItem("code_challenge_method", "S256");
        }
        return ok({{"challenge", state},
                   {"state", state},
                   {"flow", flow},
                   {"authorization_url", "https://accounts.google.com/o/oauth2/v2/auth?" +
                                             query.toString(QUrl::FullyEncoded).toStdString()},
                   {"expires_at", nowSeconds() + 600}});
    }
    if (route == "passport/app/google/login") {
        const std::string challenge = textOf(body, "challenge");
        // The challenge call returned the same string as "challenge" and as "state", so the client
        // may send back either; "challenge" wins when both are there.
        auto state = googleStates_.find(challenge.empty() ? textOf(body, "state") : challenge);
        if (state == googleStates_.end() || textOf(body, "code").empty())
            return refuse(422, "GOOGLE_AUTH_FAILED", "Google sign-in failed. Please try again.");
        // Used up only after the check above, so a request that lacked "code" can be repeated with
        // the same state.
        googleStates_.erase(state);
        const std::string googleEmail = "google-user@orbelle.test";
        const bool isNew = service_.account(googleEmail) == nullptr;
        if (isNew) service_.addAccount(googleEmail, randomHex(16)).profile = "proxies: []\n";
        StandInRoute signedIn = signIn(googleEmail, body);
        // When the account is full, signIn()'s 409 goes to the client unchanged, ticket included.
        if (signedIn.status != 200) return signedIn;
        StandInJson answer = StandInJson::parse(signedIn.body)["data"];
        return ok({{"auth_data", answer["auth_data"]},
                   {"requires_email_verification", false},
                   {"email", googleEmail},
                   {"is_new_user", isNew},
                   {"invite_code", textOf(body, "invite_code")}});
    }
    if (route == "guest/comm/config") {
        // "is_email_verify" follows the same switch that register checks, so the client can tell
        // whether a code will be asked for.
        return ok({{"is_email_verify", requireEmailCode ? 1 : 0},
                   {"is_invite_force", 0},
                   {"app_description", "The stand-in platform"},
                   {"about_channels",
                    {{{"enabled", true},
                      {"id", "website"},
                      {"title", "Website"},
                      {"url", websiteOrigin() + "/"},
                      {"description", "News and help"},
                      {"icon", "globe"}}}}});
    }
    if (route == "guest/notification/fetch") {
        if (queryOf(request, "platform").empty()) return invalidField("platform");
        return ok(feed(nullptr));
    }
    // client/app/checkUpdate
    for (const char* key : {"platform", "arch", "package_type", "channel", "version", "build_number"})
        if (queryOf(request, key).empty()) return invalidField(key);
    return ok({{"release", release}, {"force_update", false}});
}

StandInJson StandInPlatformState::feed(const std::string* email) const {
    StandInJson items = StandInJson::array();
    std::int64_t unread = 0;
    // Each item is copied, so one account's marks never reach the shared list. For a null `email`
    // both marks are false and everything counts as unread; with 3 items of which the account has
    // read 1, the count is 2.
    for (StandInJson item : notifications) {
        const std::string id = item.value("id", std::string{});
        item["read"] = email && readItems(*email).count(id) > 0;
        item["acknowledged"] = email && acknowledgedItems(*email).count(id) > 0;
        if (!item["read"].get<bool>()) ++unread;
        items.push_back(std::move(item));
    }
    const std::int64_t serverTime = notificationServerTime > 0 ? notificationServerTime : nowSeconds();
    return {{"items", std::move(items)}, {"unread_count", unread}, {"server_time", serverTime}};
}

// Handles both sides of a QR sign-in over one stored code. The desktop creates, polls, cancels and
// exchanges it under "passport/app/qr/", where `email` is null; a signed-in device scans, confirms
// or cancels it under "user/devices/qr/", where `email` is set. Scanning leads to "scanned",
// confirming to "confirmed" and the exchange to "completed"; "cancelled" is the desktop's way out
// and "rejected" the device's. The session is only made at the exchange, for the account that
// confirmed.
std::optional<StandInRoute> StandInPlatformState::qrRoute(const std::string& route, const StandInJson& body,
                                                          const std::string* email,
                                                          const StandInRequest& request) {
    if (route == "passport/app/qr/create") {
        StandInQr qr;
        qr.id = randomHex(8);
        qr.scanSecret = randomHex(16);
        qr.pollSecret = randomHex(16);
        qr.expiresAt = nowSeconds() + 300;
        // Kept because the exchange signs in with these device fields and not with what the
        // exchange request itself carries.
        qr.desktop = body;
        qrCodes_[qr.id] = qr;
        return ok({{"qr_id", qr.id},
                   {"scan_secret", qr.scanSecret},
                   {"poll_secret", qr.pollSecret},
                   {"expires_at", qr.expiresAt},
                   {"poll_seconds", 2}});
    }
    auto found = qrCodes_.find(textOf(body, "qr_id"));
    // Each side proves itself with its own secret: "status", "cancel" and "exchange" take the poll
    // secret, "scan-status" and the "user/devices/qr/" routes the scan secret. Knowing the scan
    // secret is thus not enough to collect the session.
    const bool byPoll = route.rfind("passport/app/qr/", 0) == 0 && route != "passport/app/qr/scan-status";
    const std::string secret = textOf(body, byPoll ? "poll_secret" : "scan_secret");
    // The test for end() comes first because the entry is read right after it. An unknown id, a
    // wrong secret and an empty one all get the same reply.
    if (found == qrCodes_.end() || secret != (byPoll ? found->second.pollSecret : found->second.scanSecret) ||
        secret.empty())
        return refuse(404, "QR_NOT_FOUND", "This sign-in code is not valid.");
    StandInQr& qr = found->second;
    // "pending", "scanned" and "cancelled" go out unchanged. The failure code is only in the
    // answer to the device that rejects; a polling desktop just sees "cancelled".
    const auto status = [&qr](std::optional<std::string> failureCode = std::nullopt) {
        // The wire names of the states the client tells apart.
        const std::string wire = qr.state == "confirmed"   ? "approved"
                                 : qr.state == "completed" ? "consumed"
                                 : qr.state == "rejected"  ? "cancelled"
                                                           : qr.state;
        StandInJson data = {{"state", wire}, {"expires_at", qr.expiresAt}};
        if (failureCode) data["failure_code"] = *failureCode;
        return ok(std::move(data));
    };
    const bool open = qr.state == "pending" || qr.state == "scanned";
    if (route == "passport/app/qr/status" || route == "passport/app/qr/scan-status") return status();
    if (route == "passport/app/qr/cancel") {
        // A code that is already closed or confirmed is left as it is, and the reply says where it
        // stands, such as "approved" for a confirmed one.
        if (open) qr.state = "cancelled";
        return status();
    }
    if (route == "passport/app/qr/exchange") {
        if (qr.state != "confirmed")
            return refuse(409, "QR_NOT_CONFIRMED", "This sign-in code is not approved.");
        qr.state = "completed";
        StandInRoute signedIn = signIn(qr.email, qr.desktop);
        // When the account is full, the code goes back to "confirmed" so the desktop can try again
        // once a slot is free. After a success it stays "completed", and a second exchange gets
        // the 409 above.
        if (signedIn.status != 200) qr.state = "confirmed";
        return signedIn;
    }
    // The approving device may take its approval back until the desktop has used it.
    if (route == "user/devices/qr/cancel" && qr.state == "confirmed") {
        // "confirmed" does not count as open, so this case must come before the check below, which
        // would refuse it.
        qr.state = "rejected";
        return status("rejected_by_user");
    }
    if (!open) return refuse(409, "QR_CLOSED", "This sign-in code can no longer be used.");
    // A code made with "target": "web" signs in on the website, which takes no device slot.
    const bool web = textOf(qr.desktop, "target") == "web";
    const std::string self =
        request.headers.count("authorization") ? request.headers.at("authorization") : "";
    if (route == "user/devices/qr/scan") {
        qr.state = "scanned";
        // A code may be scanned again while it is open, and the last scan counts. Confirming sets
        // the email once more, so the account that approves is the one signed in.
        qr.email = *email;
        StandInJson data = {{"state", qr.state},
                            {"expires_at", qr.expiresAt},
                            {"target", web ? "web" : "desktop"},
                            {"desktop",
                             {{"platform", textOf(qr.desktop, "platform")},
                              {"model", textOf(qr.desktop, "model")},
                              {"os_version", textOf(qr.desktop, "os_version")},
                              {"app_version", textOf(qr.desktop, "app_version")}}}};
        if (!web) data["device_summary"] = deviceSummary(*email, self);
        return ok(std::move(data));
    }
    if (route == "user/devices/qr/confirm") {
        qr.email = *email;
        const StandInJson ids = body.value("revoke_device_ids", StandInJson::array());
        const bool selfLogout = body.value("confirm_self_logout", false);
        if (!web) {
            // The desktop needs a free slot once the chosen devices are signed out.
            std::int64_t staying = 0;
            // Works out how many devices would stay before any is signed out, so a refusal changes
            // nothing. With a limit of 3 and devices 1, 2 and 3, an empty list leaves 3 and is
            // refused, while [2] leaves 2 and passes. The id test must agree with the one in
            // revoke(), or the count would not match what is then signed out.
            for (const auto& [authorization, device] : devices_) {
                if (device.email != *email || (selfLogout && authorization == self)) continue;
                const bool listed =
                    ids.is_array() && std::any_of(ids.begin(), ids.end(), [&](const StandInJson& id) {
                        return id.is_number_integer() && id.get<std::int64_t>() == device.id;
                    });
                if (!listed) ++staying;
            }
            if (staying >= deviceLimit)
                return refuse(409, "DEVICE_LIMIT_EXCEEDED", "This account is signed in on too many devices.",
                              deviceSummary(*email, self));
        }
        // `email` points to route()'s own copy, so it stays valid even when revoke() erases the
        // entry of the asking device.
        revoke(*email, ids);
        // The approving device may give its own slot to the desktop.
        if (selfLogout) {
            service_.closeSession(self);
            devices_.erase(self);
        }
        qr.state = "confirmed";
        return status();
    }
    // user/devices/qr/cancel
    qr.state = "rejected";
    return status("rejected_by_user");
}

} // namespace orbelle::standin
