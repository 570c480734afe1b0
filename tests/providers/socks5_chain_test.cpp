// The SOCKS5 chain settings per account: saving, the plan's permission, the patch of the current
// profile, ordered saves, a save that ends after sign-out and unreadable stored settings.
#include "app/common/errors.h"
#include "app/common/string_utils.h"
#include "app/database/data_migration.h"
#include "app/platform/platform_api.h"
#include "app/platform/platform_credentials.h"
#include "app/providers/config.h"
#include "app/providers/platform_account.h"
#include "app/providers/socks5_chain.h"
#include "tests/support/database_fixture.h"
#include "tests/support/fake_clock.h"
#include "tests/support/run_task.h"

#include <gtest/gtest.h>

namespace orbelle {
namespace {

// The session token is the account code's to set; tests reach it as the sign-in would.
struct Socks5AccountAccess : PlatformAccount {
    // token_ is named through the derived struct because access to a protected base member is
    // granted that way; the pointer to member still has the base's type, so it applies to a plain
    // PlatformAccount. No Socks5AccountAccess object is ever made.
    static void setToken(PlatformAccount& account, std::optional<std::string> token) {
        account.*(&Socks5AccountAccess::token_) = std::move(token);
    }
};

class Socks5OriginApi final : public PlatformApi {
public:
    // This origin is the first half of the text hashed into the fixture's `key`, so the two must
    // change together.
    std::optional<std::string> apiOrigin() const override { return "https://api.lines.example"; }
};

// The e-mail is the second half of the storage key's text. The `chainAllowed` flag decides whether
// the plan permits the chain.
PlatformSubscription socks5Subscription(bool chainAllowed) {
    PlatformSubscription s;
    s.email = "ana@example.com";
    s.planId = 1;
    s.planName = "Pro";
    s.transferEnable = 1000;
    s.socks5ChainEnabled = chainAllowed;
    s.subscribeUrl = "https://api.lines.example/s/abc";
    return s;
}

// The defaults make settings that can be saved. The password holds ':' and '@', which separate
// parts in a proxy URL, so the comparison after a save also shows that such characters survive
// storage.
Socks5ChainConfig socks5Settings(std::string host, bool enabled = true) {
    Socks5ChainConfig c;
    c.enabled = enabled;
    c.host = std::move(host);
    c.port = 1080;
    c.username = "u";
    c.password = "pa:ss@word";
    return c;
}

class Socks5ChainTest : public ::testing::Test {
protected:
    test::FakeClock clock;
    // A store with a gate: while writeGate is set, a write waits until open() is called, which
    // lets a test act in the middle of a save.
    test::GatedSecureStore store;
    ProviderContainer container{{platformApiProvider.overrideWithValue(std::make_shared<Socks5OriginApi>())}};

    ServiceScope scope{{secureStoreService.overrideWith(store)}};

    // The hashed text is origin, '|' and e-mail. It has to agree with Socks5OriginApi and
    // socks5Subscription, or peek(key) would look in the wrong place.
    const std::string key =
        platformCredentialKey("socks5-chain", "https://api.lines.example|ana@example.com");

    // The token goes in before the state, because setState is what makes the dependent providers
    // look again, and they must then find the new token.
    void signIn(bool chainAllowed, std::optional<std::int64_t> profileId = 7) {
        auto& account = container.notifier(platformAccountProvider);
        Socks5AccountAccess::setToken(account, "session");
        PlatformAccountState state;
        state.subscription = socks5Subscription(chainAllowed);
        state.profileId = profileId;
        account.setState(state);
    }
    // The order is the same as in signIn: the token is gone by the time the empty state wakes the
    // providers.
    void signOut() {
        auto& account = container.notifier(platformAccountProvider);
        Socks5AccountAccess::setToken(account, std::nullopt);
        account.setState({});
    }
    // Starts the save and hands back its outcome without waiting for it, so a test can hold
    // several saves open at once. A refusal surfaces when the outcome is read.
    std::shared_ptr<Settled<void>> save(const Socks5ChainConfig& c) {
        return test::start(container.notifier(socks5ChainProvider).save(c));
    }
    AsyncValue<Socks5ChainConfig> settings() { return container.read(socks5ChainProvider); }
    // Returns the message as a string of its own, since what() points into an error object that
    // need not outlive this statement.
    std::string unavailable(const Settled<void>& outcome) {
        return test::errorOfType<StateError>(outcome, StateError("")).what();
    }
};

TEST_F(Socks5ChainTest, TheKeyHashesOriginAndAddress) {
    // The last part is the published SHA-256 test value for "abc", so this checks the hash against
    // a known answer and not against the function's own output. Without a version argument the key
    // says v2.
    EXPECT_EQ(
        platformCredentialKey("socks5-chain", "abc"),
        "wrenly.platform.socks5-chain.v2.ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad");
    // rfind with position 0 can match only at the start, so this is a prefix test. The third
    // argument replaces the default version.
    EXPECT_EQ(platformCredentialKey("logins", "abc", 1).rfind("wrenly.platform.logins.v1.", 0), 0u);
    // Without an account there is no key, and so no place to load from or save to.
    EXPECT_FALSE(container.read(detail::socks5StorageKeyProvider));
    signIn(true);
    EXPECT_EQ(container.read(detail::socks5StorageKeyProvider), key);
}

TEST_F(Socks5ChainTest, SavingNeedsAnAccountAndForEnabledSettingsThePlan) {
    // Disabled settings are used here so that the missing account alone is the cause of the
    // refusal.
    EXPECT_EQ(unavailable(*save(socks5Settings("exit.example", false))), "SOCKS5 chain is unavailable");

    // Signed in, but the plan lacks the flag: enabled settings are refused before anything reaches
    // the store, while disabled ones may still be saved.
    signIn(/*chainAllowed=*/false);
    EXPECT_FALSE(container.read(socks5ChainAllowedProvider));
    EXPECT_EQ(unavailable(*save(socks5Settings("exit.example"))), "SOCKS5 chain is unavailable");
    EXPECT_EQ(store.size(), 0u);
    auto disabled = save(socks5Settings("exit.example", false));
    // No write gate is set, so the save has to be finished as soon as start() returns.
    ASSERT_TRUE(disabled->done());
    disabled->get();
    EXPECT_TRUE(store.peek(key));

    // The same e-mail gives the same key; just the plan's permission differs from the step before.
    signIn(/*chainAllowed=*/true);
    EXPECT_TRUE(container.read(socks5ChainAllowedProvider));
    EXPECT_EQ(unavailable(*save(socks5Settings(""))), "SOCKS5 chain is unavailable"); // has an issue
    save(socks5Settings("exit.example"))->get();
    // The saved settings must show up in both places: the provider's value and the decoded text in
    // the store.
    ASSERT_TRUE(settings().valueOrNull());
    EXPECT_EQ(*settings().valueOrNull(), socks5Settings("exit.example"));
    EXPECT_EQ(decodeSocks5ChainSettings(*store.peek(key)), socks5Settings("exit.example"));
}

TEST_F(Socks5ChainTest, ThePlanAllowsTheChainOnlyWithAnActiveSubscriptionAndItsFlag) {
    auto& account = container.notifier(platformAccountProvider);
    PlatformSubscription expired = socks5Subscription(true);
    expired.expiredAt = 1; // long past
    // The first row meets all conditions, and each later row takes one of them away, so a wrong
    // answer points at a single condition.
    struct AllowedCase {
        const char* title;
        std::optional<std::string> token;
        std::optional<PlatformSubscription> subscription;
        bool allowed;
    };
    for (const AllowedCase& c :
         {AllowedCase{"all", "t", socks5Subscription(true), true},
          AllowedCase{"no session", std::nullopt, socks5Subscription(true), false},
          AllowedCase{"no subscription", "t", std::nullopt, false},
          AllowedCase{"not active", "t", expired, false},
          AllowedCase{"plan without the flag", "t", socks5Subscription(false), false}}) {
        SCOPED_TRACE(c.title);
        account.setState({}); // the token is no state: a new state makes the providers look again
        Socks5AccountAccess::setToken(account, c.token);
        PlatformAccountState state;
        state.subscription = c.subscription;
        // Set after the token, so that the read below is computed from this row's token and
        // subscription together.
        account.setState(state);
        EXPECT_EQ(container.read(socks5ChainAllowedProvider), c.allowed);
    }
}

TEST_F(Socks5ChainTest, OnlyTheServicesProfileCarriesThePatch) {
    // Profile 7 is the one tied to the account; the current profile is chosen separately below.
    signIn(true, /*profileId=*/7);
    save(socks5Settings("exit.example"))->get();
    container.notifier(currentProfileIdProvider).setState(7);
    EXPECT_EQ(container.read(socks5ChainPatchProvider),
              (Socks5ChainPatch{true, socks5Settings("exit.example")}));
    // With another profile current, the patch falls back to its default although the saved
    // settings are still enabled.
    container.notifier(currentProfileIdProvider).setState(8);
    EXPECT_EQ(container.read(socks5ChainPatchProvider), Socks5ChainPatch{});
    // Back to the account's profile, so the empty patch that follows can come only from the
    // disabled settings.
    container.notifier(currentProfileIdProvider).setState(7);
    save(socks5Settings("exit.example", false))->get();
    EXPECT_EQ(container.read(socks5ChainPatchProvider), Socks5ChainPatch{}); // disabled: no config
}

TEST_F(Socks5ChainTest, QuickSavesAreWrittenOneAfterAnother) {
    signIn(true);
    // Both saves begin while the gate is closed, so they overlap in time. Without ordering, two
    // writes would be in progress together.
    store.writeGate.emplace();
    auto first = save(socks5Settings("one.example"));
    auto second = save(socks5Settings("two.example"));
    test::GatedSecureStore::open(store.writeGate);
    ASSERT_TRUE(first->done() && second->done());
    first->get();
    second->get();
    // The highest number of writes in progress at once stays 1: the second save waited for the
    // first.
    EXPECT_EQ(store.mostWriting, 1);
    // The later call wins in the store and in the provider, since the writes keep the order of the
    // calls.
    EXPECT_EQ(decodeSocks5ChainSettings(*store.peek(key)).host, "two.example");
    EXPECT_EQ(settings().valueOrNull()->host, "two.example");
}

TEST_F(Socks5ChainTest, ASaveEndingAfterSignOutLeavesTheDefaults) {
    signIn(true);
    store.writeGate.emplace();
    // The save has taken the old account's key by now and hangs at the gate while the sign-out
    // happens.
    auto late = save(socks5Settings("exit.example"));
    signOut();
    test::GatedSecureStore::open(store.writeGate);
    // The late save ends without an error even though its account has left.
    late->get();
    EXPECT_TRUE(store.peek(key)); // written under the old account's key
    ASSERT_TRUE(settings().valueOrNull());
    // The finished save must not put its settings into the signed-out state, which would show one
    // account's proxy to the next user.
    EXPECT_EQ(*settings().valueOrNull(), Socks5ChainConfig{});
}

TEST_F(Socks5ChainTest, UnreadableStoredSettingsAreAnError) {
    // Three ways to be unreadable: no JSON at all, JSON that is not an object, and an object whose
    // port has the wrong type. They share one message.
    for (const char* stored : {"not json", "[1, 2]", R"({"port": "many"})"}) {
        SCOPED_TRACE(stored);
        // Written straight to the store, past save(), which would not produce such text.
        test::runTask(store.write(key, stored));
        signOut();
        signIn(true); // a new key: the settings load again
        const AsyncValue<Socks5ChainConfig> value = settings();
        ASSERT_TRUE(value.hasError());
        EXPECT_EQ(errorText(value.errorValue()), "Invalid saved SOCKS5 chain settings");
    }
}

} // namespace
} // namespace orbelle
