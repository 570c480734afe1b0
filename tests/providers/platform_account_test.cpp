/*
 * Checks when an account may connect, what the providers answer before anyone signs in, and how a
 * subscription turns into a status word. The account tests build a container, publish a session
 * through the test account and ask canConnect(), which weighs the token, the plan's status and the
 * current profile together. The subscription test needs no container: it changes one field at a
 * time on the same active subscription and reads status(). Expiry is measured against the fake
 * clock, so that is created first.
 */
#include "app/models/profile.h"
#include "app/platform/platform_api.h"
#include "app/providers/config.h"
#include "app/providers/platform_account.h"
#include "app/providers/state/profile_state.h"
#include "tests/support/fake_clock.h"

#include <gtest/gtest.h>

namespace orbelle {
namespace {

// An account whose session the test sets, as the sign-in would.
class SignedInAccount : public PlatformAccount {
public:
    // The token is stored before the state goes out, so whatever reacts to the new state already
    // reads the token that belongs to it.
    void signIn(std::optional<std::string> token, PlatformAccountState state) {
        token_ = std::move(token);
        setState(std::move(state));
    }
};
const NotifierProvider<SignedInAccount> signedInAccountProvider{"signedInAccountProvider",
                                                                Lifetime::keepAlive};

// An active subscription: a quota of 100, no traffic and no expiry set here. Tests change one
// field of it at a time.
PlatformSubscription accountSubscription(std::string url) {
    PlatformSubscription s;
    s.email = "a@example.com";
    s.planId = 1;
    s.planName = "Pro";
    s.transferEnable = 100;
    s.subscribeUrl = std::move(url);
    return s;
}

TEST(PlatformAccountTest, CanConnectNeedsTheSessionTheActivePlanAndItsCurrentProfile) {
    test::FakeClock clock;
    const std::string url = "https://sub.example.com/s/abc";
    Profile profile = Profile::normal("Sub", url);
    // The id 5 has to agree in three places for a match: here, in currentProfileIdProvider and in
    // the state's profileId.
    profile.id = 5;
    ProviderContainer container({currentProfileProvider.overrideWithValue(profile)});
    container.notifier(currentProfileIdProvider).setState(5);
    auto& account = container.notifier(signedInAccountProvider);

    PlatformSubscription used = accountSubscription(url);
    used.u = 100; // exhausted
    PlatformSubscription other = accountSubscription("https://sub.example.com/s/other");
    struct Case {
        const char* name;
        std::optional<std::string> token;
        std::optional<PlatformSubscription> subscription;
        std::optional<std::int64_t> profileId;
        bool expected;
    };
    // The first row meets every condition and each later row breaks exactly one, so a failure
    // names the condition that was lost.
    for (const Case& c : {
             Case{"all", "t", accountSubscription(url), 5, true},
             Case{"no token", std::nullopt, accountSubscription(url), 5, false},
             Case{"no subscription", "t", std::nullopt, 5, false},
             Case{"inactive", "t", used, 5, false},
             Case{"no profile", "t", accountSubscription(url), std::nullopt, false},
             Case{"another profile", "t", accountSubscription(url), 6, false},
             Case{"another url", "t", other, 5, false},
         }) {
        PlatformAccountState state;
        state.subscription = c.subscription;
        state.profileId = c.profileId;
        account.signIn(c.token, state);
        EXPECT_EQ(account.canConnect(), c.expected) << c.name;
    }
}

TEST(PlatformAccountTest, NobodyIsSignedInAndNoUrlIsManagedByDefault) {
    ProviderContainer container;
    auto& account = container.notifier(platformAccountProvider);
    EXPECT_EQ(account.token(), std::nullopt);
    EXPECT_FALSE(account.canConnect());
    EXPECT_FALSE(container.read(platformApiProvider)->configured());
    EXPECT_FALSE(defaultPlatformApi()->configured());
    EXPECT_FALSE(defaultPlatformApi()->managesSubscription("https://sub.example.com/s/abc"));
    EXPECT_EQ(container.notifier(platformLineKeysProvider).lineName(1, "Proxy"), std::nullopt);
}

TEST(PlatformSubscriptionTest, StatusFollowsPlanTrafficAndExpiry) {
    test::FakeClock clock; // 2024-01-01Z = 1704067200
    const auto withChange = [](auto change) {
        PlatformSubscription s = accountSubscription("https://x.example/s/a");
        change(s);
        return s.status();
    };
    EXPECT_EQ(withChange([](auto&) {}), "active");
    // The plan name alone decides: planId is still 1 here.
    EXPECT_EQ(withChange([](auto& s) { s.planName.reset(); }), "no_subscription");
    EXPECT_EQ(withChange([](auto& s) { s.d = -1; }), "unavailable");
    // The expiry second itself counts as expired. The clock stands at 1704067200, so that value
    // has run out while 1704067201 has one second left.
    EXPECT_EQ(withChange([](auto& s) { s.expiredAt = 1704067200; }), "expired");
    EXPECT_EQ(withChange([](auto& s) { s.expiredAt = 1704067201; }), "active");
    EXPECT_EQ(withChange([](auto& s) { s.transferEnable = 0; }), "exhausted");

    const Json json = {{"email", "a@example.com"},
                       {"plan", {{"name", "Pro"}}},
                       {"plan_id", 3},
                       {"socks5_chain_enabled", true},
                       {"u", 1},
                       {"d", 2},
                       {"transfer_enable", 10},
                       {"subscribe_url", "https://x.example/s/a"}};
    const auto read = fromJson<PlatformSubscription>(json);
    EXPECT_EQ(read.planName, "Pro");
    EXPECT_TRUE(read.socks5ChainEnabled);
    EXPECT_EQ(read.planId, 3);
    // Writing the value out and reading it back must lose no field that the comparison covers.
    EXPECT_EQ(fromJson<PlatformSubscription>(toJson(read)), read);
}

} // namespace
} // namespace orbelle
