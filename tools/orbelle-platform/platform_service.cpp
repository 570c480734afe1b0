/*
 * Runs the API origins, one HTTPS server each, over one shared set of accounts and sessions, so a
 * session opened once is known to each origin. A request enters through answer(), where the
 * origin's own fault is applied first. What is left is either a profile fetched by its token or an
 * API route, which routeApi() offers to the stateful service before it tries its own few read-only
 * routes. The whole "Authorization" value is the session's key from openSession() to sessionOf(),
 * and an account must exist before a session is opened for it.
 */
#include "tools/orbelle-platform/platform_service.h"

#include "tools/orbelle-platform/platform_service_replies.h"
#include "tools/orbelle-platform/platform_service_state.h"

#include <QDateTime>
#include <QUrl>

#include <algorithm>

namespace orbelle::standin {

namespace {

constexpr std::string_view kApiPrefix = "/api/v1/";

StandInRoute json(int status, const StandInJson& body) {
    // The braces fill StandInRoute by position (status, body, content type, location, stallAfter,
    // headers, silent), so a member added in the middle of that struct shifts these values.
    return StandInRoute{status, body.dump(), "application/json", {}, {}, {}, false};
}

StandInRoute success(StandInJson data) {
    StandInJson body;
    body["data"] = std::move(data);
    return json(200, body);
}

// `errors` maps a field name to its messages. It defaults to an empty object, so the envelope has
// the same four keys with or without field errors.
StandInRoute failure(int status, const std::string& code, const std::string& message,
                     StandInJson errors = StandInJson::object()) {
    StandInJson body;
    body["code"] = code;
    body["message"] = message;
    body["data"] = nullptr;
    body["errors"] = std::move(errors);
    return json(status, body);
}

} // namespace

StandInPlatformService::StandInPlatformService(StandInPlatform& platform, std::size_t origins,
                                               quint16 firstPort)
    : platform_(platform) {
    const auto& identity = platform.serverIdentity();
    for (std::size_t i = 0; i < origins; ++i) {
        auto server = std::make_unique<StandInPlatformServer>(identity.certificate, identity.key);
        // With firstPort 9000, origin 0 listens on 9000 and origin 1 on 9001. 0 means a port the
        // system picks, so the index must not be added to it.
        const quint16 port = firstPort == 0 ? 0 : static_cast<quint16>(firstPort + i);
        if (!server->start(port))
            throw std::runtime_error("stand-in platform: cannot listen on 127.0.0.1:" + std::to_string(port));
        // The index is captured by value because answer() looks up the origin's fault by it on
        // each request. servers_ and faults_ must therefore grow together.
        server->setHandler([this, i](const StandInRequest& request) { return answer(i, request); });
        servers_.push_back(std::move(server));
        faults_.emplace_back(OriginFault::none, std::string{});
    }
    state_ = std::make_unique<StandInPlatformState>(*this);
}

// Defined here, where StandInPlatformState is complete: the header only declares it, and
// unique_ptr needs the full type to delete it. state_ is the last member, so it is destroyed
// before the accounts and sessions it refers to.
StandInPlatformService::~StandInPlatformService() = default;

// Indexes count from 0 and host names from 1, so origin(0) is the "api1" host. An index out of
// range throws.
std::string StandInPlatformService::origin(std::size_t index) const {
    return "https://api" + std::to_string(index + 1) +
           ".orbelle.test:" + std::to_string(servers_.at(index)->serverPort());
}

std::vector<std::string> StandInPlatformService::origins() const {
    std::vector<std::string> all;
    for (std::size_t i = 0; i < servers_.size(); ++i)
        all.push_back(origin(i));
    return all;
}

std::map<std::string, std::string> StandInPlatformService::testHosts() const {
    std::map<std::string, std::string> hosts = platform_.testHosts();
    for (std::size_t i = 0; i < servers_.size(); ++i)
        hosts["api" + std::to_string(i + 1) + ".orbelle.test"] = "127.0.0.1";
    hosts.merge(state_->testHosts());
    return hosts;
}

// Takes effect with the origin's next request and stays until it is set back to none. `code` is
// only sent with the unauthorized fault.
void StandInPlatformService::setFault(std::size_t index, OriginFault fault, std::string code) {
    faults_.at(index) = {fault, std::move(code)};
}

StandInAccount& StandInPlatformService::addAccount(std::string email, std::string password) {
    // A deque keeps references to its elements valid when more are added at the end, so callers
    // may hold on to the account returned here.
    StandInAccount& account = accounts_.emplace_back();
    account.email = std::move(email);
    account.password = std::move(password);
    account.subscriptionToken = QByteArray::fromStdString(randomBytes(18)).toHex().toStdString();
    return account;
}

StandInAccount* StandInPlatformService::account(const std::string& email) {
    auto it =
        std::find_if(accounts_.begin(), accounts_.end(), [&](const auto& a) { return a.email == email; });
    return it == accounts_.end() ? nullptr : &*it;
}

std::string StandInPlatformService::openSession(const std::string& email) {
    std::string authorization = "Bearer " + QByteArray::fromStdString(randomBytes(24)).toHex().toStdString();
    // The device id is given here, also for sessions opened directly; signIn() and syncDevices()
    // copy it into the device entry.
    sessions_[authorization] = Session{email, nextDeviceId_++};
    return authorization;
}

void StandInPlatformService::closeSession(const std::string& authorization) {
    sessions_.erase(authorization);
}

std::string StandInPlatformService::subscriptionUrl(const StandInAccount& account) const {
    return origin(0) + "/s/" + account.subscriptionToken;
}

const StandInPlatformService::Session*
StandInPlatformService::sessionOf(const StandInRequest& request) const {
    // Header names arrive lower-cased, but the value is compared as it stands: a token sent
    // without "Bearer " finds no session.
    auto header = request.headers.find("authorization");
    if (header == request.headers.end()) return nullptr;
    auto found = sessions_.find(header->second);
    return found == sessions_.end() ? nullptr : &found->second;
}

StandInRoute StandInPlatformService::answer(std::size_t index, const StandInRequest& request) {
    // The fault comes before any look at the path, so it also hits the health check and profile
    // downloads.
    const auto& [fault, code] = faults_.at(index);
    switch (fault) {
    case OriginFault::unavailable:
        return failure(503, "SERVICE_UNAVAILABLE", "The service is unavailable.");
    case OriginFault::htmlPage:
        return StandInRoute{
            200, "<html><body>Maintenance</body></html>", "text/html; charset=utf-8", {}, {}, {}, false};
    case OriginFault::unauthorized:
        return failure(401, code, "Unauthorized.");
    case OriginFault::nonObject:
        return json(200, StandInJson::array({1, 2, 3}));
    case OriginFault::silent: {
        StandInRoute route;
        route.silent = true;
        return route;
    }
    case OriginFault::none:
        break;
    }
    // Without a '?' find() gives npos and substr() keeps the whole target.
    // "/api/v1/client/health?x=1" loses "?x=1", and routeApi() gets "client/health".
    const std::string path = request.path.substr(0, request.path.find('?'));
    if (path.rfind("/s/", 0) == 0) {
        const std::string token = path.substr(3);
        auto it = std::find_if(accounts_.begin(), accounts_.end(),
                               [&](const auto& a) { return !token.empty() && a.subscriptionToken == token; });
        if (request.method != "GET") return failure(405, "METHOD_NOT_ALLOWED", "Method not allowed.");
        if (it == accounts_.end()) return failure(404, "NOT_FOUND", "Not found.");
        return profileAnswer(*it);
    }
    if (path.rfind(kApiPrefix, 0) != 0) return failure(404, "NOT_FOUND", "Not found.");
    return routeApi(request.method, path.substr(kApiPrefix.size()), request);
}

StandInRoute StandInPlatformService::routeApi(const std::string& method, const std::string& route,
                                              const StandInRequest& request) {
    // Sign-in, devices and everything else that keeps state.
    if (auto stateful = state_->route(method, route, request)) return *stateful;
    // Reached only when the stateful service returned none. A route in neither table is a 404, a
    // known one with another method a 405.
    static const std::map<std::string, std::string> verbs = {
        {"client/health", "GET"},
        {"user/getSubscribe", "GET"},
        {"user/app/catalog", "GET"},
        {"user/app/subscribe", "GET"},
    };
    auto verb = verbs.find(route);
    if (verb == verbs.end()) return failure(404, "NOT_FOUND", "Not found.");
    if (verb->second != method) return failure(405, "METHOD_NOT_ALLOWED", "Method not allowed.");

    // Answered before the session lookup, so a client can test an origin while signed out.
    if (route == "client/health") return success({{"status", "ok"}, {"platform_id", platform_.platformId()}});
    const Session* session = sessionOf(request);
    if (!session) return failure(401, "SESSION_INVALID", "Your session has expired. Please sign in again.");
    const StandInAccount& owner = *account(session->email);
    if (owner.suspended) return replies::suspendedAccount();
    if (route == "user/getSubscribe") {
        return success({{"email", owner.email},
                        {"is_free", false},
                        {"plan", {{"name", owner.planName}, {"reset_traffic_method", 0}, {"level", 1}}},
                        {"advanced_features_enabled", true},
                        {"socks5_chain_enabled", false},
                        {"plan_id", owner.planId},
                        {"u", owner.upload},
                        {"d", owner.download},
                        {"transfer_enable", owner.transferEnable},
                        {"expired_at", owner.expiredAt},
                        {"next_reset_at", nullptr},
                        {"subscribe_url", subscriptionUrl(owner)}});
    }
    if (route == "user/app/catalog") {
        StandInJson lines = StandInJson::array();
        for (const auto& line : owner.lines)
            lines.push_back({{"key", line.key},
                             {"name", line.name},
                             {"display_name", line.displayName},
                             {"country_code", line.countryCode},
                             {"country_name", line.countryName},
                             {"kind", "direct"},
                             {"tag", ""},
                             {"rate", 1},
                             {"rank", 1},
                             {"available", true}});
        return success({{"status", "active"}, {"current", {{"rank", 1}}}, {"lines", lines}});
    }
    return profileAnswer(owner); // user/app/subscribe
}

StandInRoute StandInPlatformService::profileAnswer(const StandInAccount& account) const {
    // Serves both "/s/" and user/app/subscribe, so the two give the same bytes and headers.
    StandInRoute route{200, account.profile, "text/yaml; charset=utf-8", {}, {}, {}, false};
    // An account with default values gives "upload=0; download=0; total=107374182400;
    // expire=4102444800": 100 * 2^30 bytes and Unix seconds.
    route.headers.emplace_back("subscription-userinfo",
                               "upload=" + std::to_string(account.upload) +
                                   "; download=" + std::to_string(account.download) +
                                   "; total=" + std::to_string(account.transferEnable) +
                                   "; expire=" + std::to_string(account.expiredAt));
    // Percent-encoding keeps the header plain ASCII whatever the name holds: "Orbelle demo" is
    // sent as "Orbelle%20demo".
    route.headers.emplace_back(
        "content-disposition",
        "attachment; filename*=UTF-8''" +
            QUrl::toPercentEncoding(QString::fromStdString(account.profileName)).toStdString());
    return route;
}

} // namespace orbelle::standin
