// The service account as the rest of the application reads it: the session token, the account's
// subscription and the profile made from it, the platform client, and the remembered service lines.
// Nobody is signed in and no URL is managed until the account code fills these in.
//
//   auto& account = container.notifier(platformAccountProvider);
//   if (account.canConnect()) ...;                 // token, active subscription, current profile
//   std::shared_ptr<PlatformApi> api = container.read(platformApiProvider);
#pragma once

#include "app/common/service.h"
#include "app/enum/state_enum.h"
#include "app/models/platform_subscription.h"
#include "app/providers/provider.h"

#include <qcoro/qcorotask.h>

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>

namespace orbelle {

class PlatformApi;

struct PlatformAccountState {
    bool busy = false;
    bool restoring = false;
    std::optional<PlatformSyncStep> step;
    std::optional<PlatformSubscription> subscription;
    std::optional<std::int64_t> profileId; // the profile imported from the subscription
    bool operator==(const PlatformAccountState&) const = default;
};

class PlatformAccount : public Notifier<PlatformAccountState> {
public:
    PlatformAccountState build() override { return {}; }

    // The session token; none while signed out.
    const std::optional<std::string>& token() const { return token_; }
    // A session, an active subscription, and its profile is the current profile with the
    // subscription's URL. Never throws.
    bool canConnect();
    // Fetches the account again (a forced sync); signed out it does nothing.
    virtual QCoro::Task<void> refresh();

protected:
    std::optional<std::string> token_;
};

extern const NotifierProvider<PlatformAccount> platformAccountProvider;

// The platform client of the signed-in configuration; none falls back to the default client.
extern const Provider<std::shared_ptr<PlatformApi>> platformApiProvider;

// Profile id -> group name -> the service line key chosen there.
using PlatformLineKeyMap = std::map<std::int64_t, std::map<std::string, std::string>>;

class PlatformLineKeys : public Notifier<PlatformLineKeyMap> {
public:
    PlatformLineKeyMap build() override { return {}; }
    // Remembers the line behind `proxyName` chosen in the group; without a line catalogue there is
    // no line to remember.
    virtual void record(std::int64_t profileId, const std::string& groupName, const std::string& proxyName);
    // The current proxy name of the line recorded for the profile and group; none when no key is
    // recorded or no catalogue knows it.
    virtual std::optional<std::string> lineName(std::int64_t profileId, const std::string& groupName) const;
};

// Makes the line-key notifier of containers created from now on; none brings the default back. The
// account code installs its catalogue-backed one, tests their own.
// Makes the line keys; empty (the default): plain PlatformLineKeys.
using PlatformLineKeysFactory = std::function<std::shared_ptr<PlatformLineKeys>()>;
extern const Service<PlatformLineKeysFactory> platformLineKeysFactoryService;
std::shared_ptr<PlatformLineKeys> makePlatformLineKeys();

extern const NotifierProvider<PlatformLineKeys> platformLineKeysProvider;

} // namespace orbelle
