#include "app/common/errors.h"
#include "app/platform/platform_notification_routing.h"

#include <gtest/gtest.h>

#include <vector>

namespace orbelle {
namespace {

using Trigger = PlatformNotificationTrigger;
using Web = PlatformNotificationWebsiteDestination;

TEST(PlatformNotificationRouting, DestinationsMatchTheirWireTextsExactly) {
    EXPECT_EQ(platformNotificationClientDestination("connection"),
              PlatformNotificationClientDestination::connection);
    EXPECT_EQ(platformNotificationClientDestination("tickets"),
              PlatformNotificationClientDestination::tickets);
    EXPECT_EQ(platformNotificationWebsiteDestination("dashboard"), Web::dashboard);
    EXPECT_EQ(platformNotificationWebsiteDestination("node"), Web::node);
    for (const char* text : {"Dashboard", "dashboard ", "", "ticket"})
        EXPECT_EQ(platformNotificationClientDestination(text), std::nullopt) << text;
    for (const char* text : {"Dashboard", "PLAN", " plan", "tickets"})
        EXPECT_EQ(platformNotificationWebsiteDestination(text), std::nullopt) << text;
}

TEST(PlatformNotificationRouting, WebsiteLoginFollowsTheActionsFlagElseEverythingButPlans) {
    EXPECT_FALSE(platformWebsiteActionRequiresLogin(Web::plan));
    EXPECT_TRUE(platformWebsiteActionRequiresLogin(Web::dashboard));
    EXPECT_TRUE(platformWebsiteActionRequiresLogin(Web::knowledge));
    EXPECT_TRUE(platformWebsiteActionRequiresLogin(Web::plan, true));
    EXPECT_FALSE(platformWebsiteActionRequiresLogin(Web::order, false));
}

TEST(PlatformNotificationRouting, QuickLoginUrlCheck) {
    const std::string console = "https://console.orbelle.test:8443";
    struct Case {
        std::string url;
        bool accepted;
    };
    const std::vector<Case> cases = {
        {"https://console.orbelle.test:8443/#/login?verify=abc&redirect=plan", true},
        {"https://console.orbelle.test:8443/#/login?redirect=plan&verify=a%20b", true},
        {"https://console.orbelle.test:8443/?x=1#/login?verify=abc&redirect=plan", false}, // query
        {"https://console.orbelle.test:8443/?#/login?verify=abc&redirect=plan", false},    // empty query
        {"https://console.orbelle.test:8443/app/#/login?verify=abc&redirect=plan", false}, // path
        {"https://console.orbelle.test:8443#/login?verify=abc&redirect=plan", false},      // no "/"
        {"https://console.orbelle.test:9443/#/login?verify=abc&redirect=plan", false},     // port
        {"https://console.orbelle.test/#/login?verify=abc&redirect=plan", false},          // default port
        {"http://console.orbelle.test:8443/#/login?verify=abc&redirect=plan", false},      // scheme
        {"https://other.orbelle.test:8443/#/login?verify=abc&redirect=plan", false},       // host
        {"https://me@console.orbelle.test:8443/#/login?verify=abc&redirect=plan", false},  // user
        {"https://console.orbelle.test:8443/#/login?verify=&redirect=plan", false},        // empty verify
        {"https://console.orbelle.test:8443/#/login?redirect=plan", false},                // no verify
        {"https://console.orbelle.test:8443/#/login?verify=abc&redirect=order", false},    // other route
        {"https://console.orbelle.test:8443/#/login?verify=abc", false},                   // no redirect
        {"https://console.orbelle.test:8443/#/logout?verify=abc&redirect=plan", false},    // fragment path
        {"https://console.orbelle.test:8443/", false},                                     // no fragment
        {"/#/login?verify=abc&redirect=plan", false},                                      // no authority
        {"not a url at all", false},
    };
    for (const auto& c : cases) {
        if (c.accepted) {
            EXPECT_EQ(
                parsePlatformQuickLoginUri(console, "plan", c.url).toString(QUrl::FullyEncoded).toStdString(),
                c.url)
                << c.url;
        } else {
            try {
                parsePlatformQuickLoginUri(console, "plan", c.url);
                ADD_FAILURE() << "accepted " << c.url;
            } catch (const FormatException& error) {
                EXPECT_STREQ(error.what(), "Invalid platform quick login URL") << c.url;
            }
        }
    }
    // The default port written out is the same origin as none.
    EXPECT_NO_THROW(
        parsePlatformQuickLoginUri("https://console.orbelle.test", "ticket",
                                   "https://console.orbelle.test:443/#/login?verify=v&redirect=ticket"));
}

TEST(PlatformNotificationCheckQueue, LaunchCheckSwallowsSignInAndQueuesConnect) {
    PlatformNotificationCheckQueue queue;
    EXPECT_EQ(queue.request(Trigger::launch), Trigger::launch);
    EXPECT_EQ(queue.request(Trigger::login), std::nullopt);
    EXPECT_EQ(queue.queued(), std::nullopt);
    EXPECT_EQ(queue.request(Trigger::connect), std::nullopt);
    EXPECT_EQ(queue.complete(), Trigger::connect);
    EXPECT_FALSE(queue.running());
    EXPECT_EQ(queue.complete(), std::nullopt);
}

TEST(PlatformNotificationCheckQueue, LaterTriggerReplacesTheQueuedOne) {
    PlatformNotificationCheckQueue queue;
    EXPECT_EQ(queue.request(Trigger::login), Trigger::login);
    EXPECT_EQ(queue.request(Trigger::connect), std::nullopt);
    EXPECT_EQ(queue.request(Trigger::launch), std::nullopt);
    EXPECT_EQ(queue.complete(), Trigger::launch);
    // The queued launch check, once started, drops a sign-in check in turn.
    EXPECT_EQ(queue.request(Trigger::launch), Trigger::launch);
    EXPECT_EQ(queue.request(Trigger::login), std::nullopt);
    EXPECT_EQ(queue.complete(), std::nullopt);
    // A sign-in check while a connect check runs waits.
    EXPECT_EQ(queue.request(Trigger::connect), Trigger::connect);
    EXPECT_EQ(queue.request(Trigger::login), std::nullopt);
    EXPECT_EQ(queue.complete(), Trigger::login);
}

} // namespace
} // namespace orbelle
