// The service account as the rest of the application reads it: the session token, the account's
// subscription and the profile made from it, the platform client, and the remembered service lines.
//
//   auto& account = container.notifier(platformAccountProvider);
//   co_await account.restore();                    // at start-up: the stored session, then a sync
//   co_await account.login("a@example.com", "pw"); // results are read from the state
//   if (account.canConnect()) ...;                 // token, active subscription, current profile
//   std::shared_ptr<PlatformApi> api = container.read(platformApiProvider);
#pragma once

#include "app/common/async_utils.h"
#include "app/common/date_time.h"
#include "app/common/json.h"
#include "app/common/service.h"
#include "app/enum/state_enum.h"
#include "app/models/platform_line.h"
#include "app/models/platform_session.h"
#include "app/models/platform_subscription.h"
#include "app/platform/platform_http.h"
#include "app/providers/platform_lines.h"
#include "app/providers/provider.h"

#include <qcoro/qcorotask.h>

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

namespace orbelle {

class PlatformApi;
class PlatformApiException;
class SecureStore;
struct PlatformInstallation;
struct Profile;

struct PlatformAccountState {
    bool busy = false;
    bool restoring = false;
    std::optional<PlatformSyncStep> step;
    std::optional<PlatformSubscription> subscription;
    std::optional<std::string> message;    // the last failure's text
    std::optional<std::string> errorCode;  // "SESSION_INVALID" or "ACCOUNT_SUSPENDED" after a forced sign-out
    std::optional<std::int64_t> profileId; // the profile imported from the subscription
    std::optional<DateTime> syncedAt;      // when the subscription was last fetched
    std::optional<PlatformLoginLimit> loginLimit; // a sign-in waiting for the user's device choice
    bool operator==(const PlatformAccountState&) const = default;

    // The forced sign-out's reason in the current language, else `message`.
    std::optional<std::string> error() const;
};

class PlatformAccount : public Notifier<PlatformAccountState> {
public:
    ~PlatformAccount() override;
    PlatformAccountState build() override;

    // The session token; none while signed out.
    const std::optional<std::string>& token() const { return token_; }
    // A session, an active subscription, and its profile is the current profile with the
    // subscription's URL. Never throws.
    bool canConnect();

    // The stored session at start-up: the heartbeat and an unforced sync with one, the platform
    // profiles removed without. Never fails.
    QCoro::Task<void> restore();
    // Makes a session obtained elsewhere (QR, Google) the account's: any current one ends first.
    QCoro::Task<void> adoptSession(PlatformAuthSession session);
    // Signs out here; with `revoke` the service also signs this device out.
    QCoro::Task<void> logout(bool revoke = true);
    // Fetches the account again (a forced sync); signed out it does nothing.
    virtual QCoro::Task<void> refresh();

    // Sign-in operations: their outcome is the state (busy, message, loginLimit); service failures
    // never reach the caller.
    QCoro::Task<void> login(std::string email, std::string password);
    QCoro::Task<void> registerAccount(std::string email, std::string password, std::string emailCode,
                                      std::string inviteCode, std::string inviteSource);
    // True when the failure was a device-limit refusal, which is now the pending choice.
    bool acceptLoginLimit(const PlatformApiException& failure);
    QCoro::Task<void> replaceDevices(std::vector<std::int64_t> deviceIds);
    void cancelReplacement();

    // The secure-store key of the session, as jobs compute it when they run.
    std::string storageKey();

    static constexpr std::chrono::milliseconds kHeartbeatPeriod{3000};
    static constexpr std::chrono::minutes kPollPeriod{15};
    static constexpr std::chrono::minutes kStaleAfter{15};

protected:
    // The service's answers, through the shared client; tests stand in for the service here.
    virtual QCoro::Task<PlatformSubscription> fetchSubscription(std::string token,
                                                                PlatformCancelToken cancel);
    virtual QCoro::Task<PlatformLineCatalog> fetchLineCatalog(std::string token, PlatformCancelToken cancel);
    virtual QCoro::Task<void> sendHeartbeat(std::string token, std::optional<std::string> fingerprint);
    virtual QCoro::Task<void> signOutDevice(std::string token);
    virtual QCoro::Task<PlatformAuthSession> requestLogin(std::string email, std::string password,
                                                          Json fields, PlatformCancelToken cancel);
    virtual QCoro::Task<PlatformAuthSession> requestRegister(std::string email, std::string password,
                                                             Json fields, std::string emailCode,
                                                             std::string inviteCode, std::string inviteSource,
                                                             PlatformCancelToken cancel);
    virtual QCoro::Task<PlatformAuthSession>
    requestReplaceDevices(std::string ticket, std::vector<std::int64_t> ids, PlatformCancelToken cancel);
    // Stops proxying (the setup action's stop).
    virtual QCoro::Task<void> stopConnection();
    virtual QCoro::Task<PlatformInstallation> installation();
    virtual QCoro::Task<Json> installationFields();
    SecureStore& storage();
    std::shared_ptr<PlatformApi> api();

    std::optional<std::string> token_;

private:
    using Request = std::function<QCoro::Task<PlatformAuthSession>(Json fields, PlatformCancelToken cancel)>;

    QCoro::Task<void> restoreHeld();
    QCoro::Task<void> adoptSessionHeld(PlatformAuthSession session);
    QCoro::Task<void> logoutHeld(bool revoke);
    QCoro::Task<void> authenticate(Request request);
    QCoro::Task<void> replaceDevicesHeld(std::vector<std::int64_t> deviceIds);
    std::optional<PlatformLoginLimit> limitOf(const PlatformApiException& failure) const;
    QCoro::Task<void> revokeToken(std::string token);
    // Stores a new session and makes it the account's while `generation` is current, else revokes
    // it; true when kept.
    QCoro::Task<bool> keepSession(PlatformAuthSession session, int generation);

    // The storage queue: one job at a time, a failure reaching only its caller.
    QCoro::Task<void> enqueue(std::function<QCoro::Task<void>()> job);
    QCoro::Task<void> store(std::optional<std::string> value);

    // The sync.
    QCoro::Task<void> syncAccount(bool force);
    QCoro::Task<void> runSync(int generation, bool force);
    // Busy at `step`, or ended (with a failure's text) without one; what the sync fetched stays.
    void showSyncStep(std::optional<PlatformSyncStep> step,
                      std::optional<std::string> message = std::nullopt);
    QCoro::Task<void> importSubscription(PlatformSubscription subscription, int generation, bool force);
    void selectPlatformProfile(std::int64_t id);
    QCoro::Task<void> rememberProfile(std::int64_t id);
    QCoro::Task<void> dropCountryPoolProfiles(std::int64_t keep);
    QCoro::Task<void> clearPlatformProfiles();
    QCoro::Task<void> awaitProfilesLoaded();
    std::string syncFailureText(const std::exception_ptr& error) const;

    // Lines.
    QCoro::Task<void> refreshLines(std::string token, int generation);
    QCoro::Task<void> loadLineKeys();
    void storeLineKeys(const std::map<std::int64_t, std::map<std::string, std::string>>& keys);

    // Heartbeat and polling.
    void startHeartbeat();
    void armHeartbeat();
    QCoro::Task<void> heartbeat();
    QCoro::Task<void> sessionInvalid(std::optional<std::string> code);
    void syncPolling();
    void armPoll();
    void refreshAccountIfStale();
    void cancelTimers();

    bool current(int generation) const { return mounted() && generation == generation_; }
    void signedOutWith(std::function<void(PlatformAccountState&)> change);

    int generation_ = 0;
    std::optional<PlatformCancelToken> cancel_;
    std::optional<SharedFuture<void>> syncInFlight_;
    bool syncForced_ = false;
    SharedFuture<void> storageQueue_ = completedFuture();
    std::set<std::int64_t> platformProfileIds_;
    std::vector<std::int64_t> adoptedProfileIds_; // platform profiles the user had added by hand
    bool lineKeysLoaded_ = false;
    std::optional<std::uint64_t> pollTimer_;
    std::optional<std::uint64_t> heartbeatTimer_;
    bool heartbeatInFlight_ = false;
    std::optional<std::string> fingerprintDeliveredFor_;
    std::vector<Subscription> listeners_;
    std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

// Makes the account of containers created from now on; empty (the default): plain PlatformAccount.
using PlatformAccountFactory = std::function<std::shared_ptr<PlatformAccount>()>;
extern const Service<PlatformAccountFactory> platformAccountFactoryService;

extern const NotifierProvider<PlatformAccount> platformAccountProvider;

// The platform client over the configuration loaded at start-up (one that reports configured()
// false without one); kept for the whole run.
extern const Provider<std::shared_ptr<PlatformApi>> platformApiProvider;
// The secure store of sessions and their companions.
extern const Provider<SecureStore*> platformStorageProvider;
extern const Provider<bool> platformConfiguredProvider;

// The public options and about channels, and preloadPlatformData: app/providers/platform_public_config.h.
// platformLinesProvider, the service's current line catalogue: app/providers/platform_lines.h.

// Profile id -> group name -> the service line key chosen there.
using PlatformLineKeyMap = std::map<std::int64_t, std::map<std::string, std::string>>;

class PlatformLineKeys : public Notifier<PlatformLineKeyMap> {
public:
    PlatformLineKeyMap build() override { return {}; }
    // Remembers the line behind `proxyName` chosen in the group (a proxy that is no line forgets
    // the group's key); without a line catalogue there is no line to remember.
    virtual void record(std::int64_t profileId, const std::string& groupName, const std::string& proxyName);
    // The current proxy name of the line recorded for the profile and group; none when no key is
    // recorded or no catalogue knows it.
    virtual std::optional<std::string> lineName(std::int64_t profileId, const std::string& groupName) const;
    // Records the line keys of the profile's selections that are lines of the catalogue.
    void sync(const Profile& profile);

protected:
    // The single writer: an empty key does nothing, none removes the group.
    void put(std::int64_t profileId, const std::string& groupName, std::optional<std::string> key);
    const PlatformLineCatalog* catalog() const;
};

// The stored form of the line keys: {"<profile id>": {"<group>": "<key>"}}, empty groups left out;
// none when nothing is left.
std::optional<std::string> encodePlatformLineKeys(const PlatformLineKeyMap& keys);
// The stored text read back; entries of the wrong shape are skipped, invalid JSON throws.
PlatformLineKeyMap decodePlatformLineKeys(const std::string& text);

// Makes the line-key notifier of containers created from now on; none brings the default back.
using PlatformLineKeysFactory = std::function<std::shared_ptr<PlatformLineKeys>()>;
extern const Service<PlatformLineKeysFactory> platformLineKeysFactoryService;
std::shared_ptr<PlatformLineKeys> makePlatformLineKeys();

extern const NotifierProvider<PlatformLineKeys> platformLineKeysProvider;

} // namespace orbelle
