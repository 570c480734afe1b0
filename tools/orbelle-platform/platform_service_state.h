// The stand-in platform's stateful service: accounts that register with e-mail codes, sign-ins that
// open sessions up to a device limit (beyond it "DEVICE_LIMIT_EXCEEDED" with a one-time login
// ticket), QR sign-in from create to exchange, the Google challenge, plans, quotes and orders whose
// status moves on checkout, invitation and agent data, notifications with read and acknowledged
// marks per account, a support chat on its own origin that hands out visitor keys, and one-time
// console sign-in URLs. Everything follows the calls made; tests read it back and change it here.
#pragma once

#include "tools/orbelle-platform/platform_server.h"

#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

namespace orbelle::standin {

class StandInPlatformService;

struct StandInDevice {
    std::int64_t id = 0;
    std::string email;
    std::string fingerprint;
    std::string platform;
    std::string model;
    std::string osVersion;
    std::string appVersion;
    std::int64_t lastActiveAt = 0;
};

struct StandInOrder {
    std::string tradeNo;
    std::string email;
    std::int64_t planId = 0;
    std::string period;
    std::int64_t totalAmount = 0;
    std::int64_t discountAmount = 0;
    std::int64_t balanceAmount = 0;
    int status = 0; // 0 awaiting payment, 1 paid and activating, 2 cancelled, 3 completed
    std::optional<std::int64_t> paymentId;
    std::int64_t createdAt = 0;
};

struct StandInQr {
    std::string id;
    std::string scanSecret;
    std::string pollSecret;
    std::string state = "pending"; // scanned, confirmed, cancelled, rejected, completed
    std::string email;             // the approving account
    StandInJson desktop;           // the creating installation's fields
    std::int64_t expiresAt = 0;
};

class StandInPlatformState {
public:
    explicit StandInPlatformState(StandInPlatformService& service);
    ~StandInPlatformState();

    // Answers the API routes it knows (path without "/api/v1/"), else none.
    std::optional<StandInRoute> route(const std::string& method, const std::string& route,
                                      const StandInRequest& request);

    // The support chat's own origin ("https://support.orbelle.test:<port>") and its requests.
    std::string supportOrigin() const;
    StandInPlatformServer& supportServer() { return *support_; }
    // Where the one-time console URLs point (no server answers there) and the public website.
    std::string consoleOrigin() const { return consoleOrigin_; }
    std::string websiteOrigin() const { return "https://www.orbelle.test"; }
    std::map<std::string, std::string> testHosts() const;

    // The code the last sendEmailVerify mailed to that address.
    std::optional<std::string> emailCode(const std::string& email) const;
    const std::map<std::string, StandInDevice>& devices() const { return devices_; } // by "Authorization"
    const std::map<std::string, StandInOrder>& orders() const { return orders_; }
    const std::map<std::string, StandInQr>& qrCodes() const { return qrCodes_; }
    // Notification marks of one account.
    std::set<std::string> readItems(const std::string& email) const;
    std::set<std::string> acknowledgedItems(const std::string& email) const;
    // Visitor keys the support chat issued.
    const std::set<std::string>& visitorKeys() const { return visitorKeys_; }
    // The invite code and source each registration used ("" when none), by e-mail.
    const std::map<std::string, std::pair<std::string, std::string>>& registrations() const {
        return registrations_;
    }

    // Answers an API route (path without "/api/v1/") with `reply` instead, until removed.
    void answerWith(const std::string& route, StandInRoute reply) { replies_[route] = std::move(reply); }
    void stopAnswering(const std::string& route) { replies_.erase(route); }

    std::int64_t deviceLimit = 3;
    bool requireEmailCode = true;
    std::string couponCode = "SAVE10"; // takes 10% off
    // The account balance every quote deducts first (cents), whatever the account.
    std::int64_t balanceCents = 0;
    // The demo's orders pay themselves: a checkout marks the order paid and a status check after
    // that completes it. Off, an order stays where setOrderStatus puts it.
    bool ordersMoveThemselves = true;
    // Moves an order to `status`; completing it (3) gives its account the order's plan.
    void setOrderStatus(const std::string& tradeNo, int status);
    std::int64_t inviteRecordCount = 45;
    // How many commissions and invitees each agent has (half of each in either status).
    std::int64_t agentRecordCount = 25;
    // Merged into an account's agent overview (a JSON merge patch), by e-mail: any stage to order.
    std::map<std::string, StandInJson> agentOverviewPatches;
    // The update answer's "release" (null: no update).
    StandInJson release = nullptr;
    // The feed every account and guest sees; marks are kept per account.
    std::vector<StandInJson> notifications;
    // The feed's "server_time"; 0: the real clock.
    std::int64_t notificationServerTime = 0;

private:
    struct Ticket {
        std::string email;
        StandInJson fields;
    };
    StandInRoute signIn(const std::string& email, const StandInJson& fields);
    StandInRoute session(const std::string& authorization);
    StandInJson deviceSummary(const std::string& email, const std::string& current) const;
    StandInJson deviceList(const std::string& email, const std::string& current) const;
    void revoke(const std::string& email, const StandInJson& ids);
    void syncDevices();
    std::optional<StandInRoute> accountRoute(const std::string& route, const StandInJson& body,
                                             const StandInRequest& request);
    std::optional<StandInRoute> qrRoute(const std::string& route, const StandInJson& body,
                                        const std::string* email, const StandInRequest& request);
    std::optional<StandInRoute> storeRoute(const std::string& route, const StandInJson& body,
                                           const std::string& email, const StandInRequest& request);
    std::optional<StandInRoute> agentRoute(const std::string& route, const StandInJson& body,
                                           const std::string& email, const StandInRequest& request);
    StandInRoute supportAnswer(const StandInRequest& request);
    std::optional<StandInJson> quote(std::int64_t planId, const std::string& period,
                                     const std::string& coupon, std::string& error) const;
    StandInJson orderJson(const StandInOrder& order) const;
    StandInJson feed(const std::string* email) const;
    StandInJson agentOverview(const std::string& email) const;

    StandInPlatformService& service_;
    std::unique_ptr<StandInPlatformServer> support_;
    std::string consoleOrigin_;
    std::map<std::string, StandInRoute> replies_;
    std::map<std::string, std::string> emailCodes_;
    std::map<std::string, StandInDevice> devices_;
    std::map<std::string, Ticket> tickets_;
    std::map<std::string, StandInQr> qrCodes_;
    std::map<std::string, StandInOrder> orders_;
    std::map<std::string, std::set<std::string>> read_;
    std::map<std::string, std::set<std::string>> acknowledged_;
    std::set<std::string> visitorKeys_;
    std::map<std::string, std::pair<std::string, std::string>> registrations_;
    std::map<std::string, std::string> agentSlugs_; // applied or changed slug by account
    std::map<std::string, std::vector<StandInJson>> withdrawals_;
    std::map<std::string, std::string> googleStates_; // state -> flow
    std::int64_t nextOrder_ = 1;
    std::int64_t nextWithdrawal_ = 1;
};

} // namespace orbelle::standin
