// Where a notification's action leads (a screen of the client or a page of the service's web
// console), which console pages need a signed-in account, the check of the one-time console sign-in
// URL the service hands out, and the queue that lets one notification check run at a time.
#pragma once

#include "app/enum/enum_table.h"
#include "app/models/platform_notification.h"

#include <QUrl>

#include <optional>
#include <string>
#include <string_view>

namespace orbelle {

// A "client" action's screen; the wire text is the value's name, matched case-sensitively.
ORBELLE_ENUM_CLASS(PlatformNotificationClientDestination, connection, lines, store, notifications, support,
                   devices, tickets, account)

// A "web" action's page of the console; the wire text is the value's name.
ORBELLE_ENUM_CLASS(PlatformNotificationWebsiteDestination, dashboard, plan, order, traffic, invite, ticket,
                   knowledge, profile, node)

std::optional<PlatformNotificationClientDestination>
platformNotificationClientDestination(std::string_view text);
std::optional<PlatformNotificationWebsiteDestination>
platformNotificationWebsiteDestination(std::string_view text);

// The action's own "requires_login" when it carries one; otherwise every page but the plans.
bool platformWebsiteActionRequiresLogin(PlatformNotificationWebsiteDestination destination,
                                        std::optional<bool> requiresLogin = std::nullopt);

// The service's one-time console URL for `route`, checked against the trusted console origin
// ("https://host[:port]"): same origin, path "/", no query or user information, and a fragment
// "/login?verify=<non-empty>&redirect=<route>". Anything else throws FormatException
// "Invalid platform quick login URL".
QUrl parsePlatformQuickLoginUri(const std::string& trustedOrigin, const std::string& route,
                                const std::string& text);

// "scheme://host[:port]" of a URL with an authority (the port only when it is not the scheme's
// default); empty without a host.
std::string platformUrlOrigin(const QUrl& url);

// Serialises the notification pop-up checks: one runs, at most one trigger waits. A sign-in check
// asked for while the launch check runs is dropped (the launch check covers it); any other trigger
// replaces the waiting one.
class PlatformNotificationCheckQueue {
public:
    // The trigger when its check may start now, else none (dropped or queued).
    std::optional<PlatformNotificationTrigger> request(PlatformNotificationTrigger trigger);
    // Ends the running check; the waiting trigger, which the caller then requests.
    std::optional<PlatformNotificationTrigger> complete();

    bool running() const { return running_; }
    std::optional<PlatformNotificationTrigger> queued() const { return queued_; }

private:
    bool running_ = false;
    bool runningLaunch_ = false;
    std::optional<PlatformNotificationTrigger> queued_;
};

} // namespace orbelle
