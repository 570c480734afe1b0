// The stand-in service platform's API: several origins on 127.0.0.1 (https://apiN.orbelle.test:<port>)
// answering in the platform's JSON envelope ({"data": ...}, errors with "code", "message", "data"
// and "errors"), accounts with sessions ("Bearer " tokens), the subscription, line catalogue and
// devices of an account, and its subscription profile. Each origin can be told to fail in the ways
// a client must survive. Small and in memory; it keeps every request of every origin.
#pragma once

#include "tools/orbelle-platform/platform_server.h"

#include <cstdint>
#include <deque>
#include <memory>
#include <string>
#include <vector>

namespace orbelle::standin {

class StandInPlatformState;

enum class OriginFault {
    none,
    unavailable,  // 503 with an error envelope
    htmlPage,     // 200 with an HTML page
    unauthorized, // 401 with the code given to setFault
    nonObject,    // 200 with a JSON list
    silent,       // never answers
};

struct StandInLine {
    std::string key;
    std::string name; // the proxy's name in the profile
    std::string displayName;
    std::string countryCode;
    std::string countryName;
};

struct StandInAccount {
    std::string email;
    std::string password;
    std::string planName = "Demo";
    std::int64_t planId = 1;
    std::int64_t upload = 0;
    std::int64_t download = 0;
    std::int64_t transferEnable = std::int64_t{100} << 30;
    std::int64_t expiredAt = 4102444800; // 2100-01-01
    std::string subscriptionToken;       // the "/s/<token>" of its profile
    std::string profile;                 // the profile's bytes (Clash YAML)
    std::string profileName = "Orbelle demo";
    std::vector<StandInLine> lines;
    // Every signed-in request is refused with "ACCOUNT_SUSPENDED" while set.
    bool suspended = false;
};

class StandInPlatformService {
public:
    // `origins` API origins on ports the system picks, or on consecutive ports from `firstPort`.
    explicit StandInPlatformService(StandInPlatform& platform, std::size_t origins = 2,
                                    quint16 firstPort = 0);
    ~StandInPlatformService();

    std::size_t originCount() const { return servers_.size(); }
    std::string origin(std::size_t index) const; // "https://api1.orbelle.test:<port>"
    std::vector<std::string> origins() const;
    // Every ".test" name of the platform (discovery and the API origins) mapped to 127.0.0.1.
    std::map<std::string, std::string> testHosts() const;
    StandInPlatformServer& server(std::size_t index) { return *servers_.at(index); }
    // The requests one origin received, in order.
    std::vector<StandInRequest> requests(std::size_t index) const { return servers_.at(index)->requests(); }

    void setFault(std::size_t index, OriginFault fault, std::string code = "UNAUTHORIZED");

    StandInAccount& addAccount(std::string email, std::string password);
    StandInAccount* account(const std::string& email);
    // A session for the account as a sign-in would give it: the whole "Authorization" value.
    std::string openSession(const std::string& email);
    void closeSession(const std::string& authorization);
    std::size_t sessionCount() const { return sessions_.size(); }
    // The account's subscription URL on the first origin.
    std::string subscriptionUrl(const StandInAccount& account) const;
    // The stateful service: sign-in with the device limit, QR, store, agents, support, notifications.
    StandInPlatformState& state() { return *state_; }

private:
    friend class StandInPlatformState;
    struct Session {
        std::string email;
        std::int64_t deviceId;
    };
    StandInRoute answer(std::size_t index, const StandInRequest& request);
    StandInRoute routeApi(const std::string& method, const std::string& route, const StandInRequest& request);
    const Session* sessionOf(const StandInRequest& request) const;
    StandInRoute profileAnswer(const StandInAccount& account) const;

    StandInPlatform& platform_;
    std::vector<std::unique_ptr<StandInPlatformServer>> servers_;
    std::vector<std::pair<OriginFault, std::string>> faults_;
    std::deque<StandInAccount> accounts_;
    std::map<std::string, Session> sessions_; // by "Authorization" value
    std::int64_t nextDeviceId_ = 1;
    std::unique_ptr<StandInPlatformState> state_;
};

} // namespace orbelle::standin
