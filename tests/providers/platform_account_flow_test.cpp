/*
 * Checks the order of events inside the platform account: restore, sync, heartbeat, sign-in and
 * sign-out, also when they overlap. FlowAccount overrides the account's service calls, counts them
 * and can hold them at a gate or make them fail. The fixture puts it behind the normal provider
 * through a factory override, so the tests reach it as the app would. Time comes from a fake clock
 * and storage from a test database, so a typical test advances the clock, drains the database and
 * compares the counters. The last test covers only the stored form of the line keys.
 */
#include "app/common/async_utils.h"
#include "app/platform/platform_api.h"
#include "app/platform/platform_installation.h"
#include "app/providers/actions/setup_action.h"
#include "app/providers/app.h"
#include "app/providers/database.h"
#include "app/providers/platform_account.h"
#include "tests/support/database_fixture.h"
#include "tests/support/fake_clock.h"

#include <gtest/gtest.h>

namespace orbelle {
namespace {

PlatformSubscription flowSubscription(bool active) {
    PlatformSubscription s;
    s.email = "a@example.com";
    s.planId = 1;
    s.planName = "Pro";
    s.transferEnable = active ? 100 : 0; // none left: not active, so no profile import runs
    s.subscribeUrl = "https://sub.example.com/s/abc";
    return s;
}

// The two codes that end a session also set sessionInvalid; any other, such as SERVER_BUSY, leaves
// it false. The message is built from the code, so SERVER_BUSY reads "refused: SERVER_BUSY".
PlatformApiException flowFailure(std::string code, std::optional<Json> data = std::nullopt) {
    PlatformApiException e("refused: " + code);
    e.code = code;
    e.sessionInvalid = code == "SESSION_INVALID" || code == "ACCOUNT_SUSPENDED";
    e.data = std::move(data);
    return e;
}

// The service as the account sees it, with answers the test can hold at a gate or fail.
class FlowAccount : public PlatformAccount {
public:
    int subscriptionCalls = 0;
    int stops = 0;
    std::vector<std::optional<std::string>> heartbeats; // the fingerprint each carried
    std::vector<std::string> deviceSignOuts;
    std::vector<std::string> loginEmails;
    std::optional<Completer<void>> serviceGate; // subscription, heartbeat and login wait here
    std::optional<PlatformApiException> heartbeatFailure;
    std::optional<PlatformApiException> loginFailure;
    std::optional<PlatformApiException> replaceFailure;

    // Sets the token directly, so a test can start from a signed-in account without a login.
    void setToken(std::optional<std::string> t) { token_ = std::move(t); }
    // The coroutines and timers holding the account, besides its container.
    long holders() { return weakFrom(this).use_count(); }

protected:
    QCoro::Task<void> gate() {
        if (serviceGate) {
            // The waiting coroutine keeps its own copy of the future, so it does not depend on
            // serviceGate still being set when it resumes. With no gate set it passes straight
            // through.
            SharedFuture<void> open = serviceGate->future();
            co_await open;
        }
    }
    QCoro::Task<PlatformSubscription> fetchSubscription(std::string, PlatformCancelToken) override {
        // Counted before the gate, so a request that is still waiting is already visible to the
        // test.
        ++subscriptionCalls;
        co_await gate();
        co_return flowSubscription(false);
    }
    QCoro::Task<PlatformLineCatalog> fetchLineCatalog(std::string, PlatformCancelToken) override {
        PlatformLineCatalog catalog;
        PlatformLine line;
        line.key = "k-tokyo";
        line.name = "Tokyo 1";
        catalog.lines.push_back(line);
        co_return catalog;
    }
    QCoro::Task<void> sendHeartbeat(std::string, std::optional<std::string> fingerprint) override {
        // Recorded before the gate and before a failure, so the list shows what was attempted and
        // not what was delivered.
        heartbeats.push_back(fingerprint);
        co_await gate();
        if (heartbeatFailure) {
            // Throws a copy and leaves the setting in place, so each later heartbeat fails too
            // until the test resets it.
            const PlatformApiException failure = *heartbeatFailure;
            throw failure;
        }
    }
    QCoro::Task<void> signOutDevice(std::string token) override {
        deviceSignOuts.push_back(token);
        co_return;
    }
    QCoro::Task<PlatformAuthSession> requestLogin(std::string email, std::string, Json,
                                                  PlatformCancelToken) override {
        loginEmails.push_back(email);
        co_await gate();
        if (loginFailure) {
            const PlatformApiException failure = *loginFailure;
            throw failure;
        }
        // The number is the count of recorded sign-ins, so the first login yields "Bearer
        // session-1" and tests can tell sessions apart.
        co_return PlatformAuthSession{"Bearer session-" + std::to_string(loginEmails.size())};
    }
    QCoro::Task<PlatformAuthSession> requestRegister(std::string email, std::string, Json, std::string code,
                                                     std::string, std::string, PlatformCancelToken) override {
        // Email and code are joined into one entry, so a single comparison checks both.
        loginEmails.push_back(email + "|" + code);
        co_return PlatformAuthSession{"Bearer registered"};
    }
    QCoro::Task<PlatformAuthSession> requestReplaceDevices(std::string, std::vector<std::int64_t>,
                                                           PlatformCancelToken) override {
        co_await gate();
        if (replaceFailure) {
            const PlatformApiException failure = *replaceFailure;
            throw failure;
        }
        co_return PlatformAuthSession{"Bearer replaced"};
    }
    QCoro::Task<void> stopConnection() override {
        // Only counted; there is no core running behind these tests to stop.
        ++stops;
        co_return;
    }
    QCoro::Task<PlatformInstallation> installation() override {
        co_return PlatformInstallation{"id", "key", std::string("fingerprint")};
    }
    QCoro::Task<Json> installationFields() override { co_return Json::object(); }
};

class PlatformAccountFlowTest : public ::testing::Test {
protected:
    // The factory override must be in place before the container creates the account, so factory_
    // is declared above container_, and account_ comes last. The cast is valid because that
    // factory makes nothing but FlowAccount. The API pointer may be null because FlowAccount
    // answers the service calls itself.
    PlatformAccountFlowTest()
        : factory_({platformAccountFactoryService.overrideWithValue(
              [] { return std::shared_ptr<PlatformAccount>(std::make_shared<FlowAccount>()); })}),
          container_({platformStorageProvider.overrideWithValue(&db_.secrets),
                      platformApiProvider.overrideWithValue(std::shared_ptr<PlatformApi>())}),
          account_(static_cast<FlowAccount&>(container_.notifier(platformAccountProvider))) {}

    // Runs a task to its end through the database fixture, so it would not return for a task held
    // at a closed gate; those are begun with startSettled instead.
    template <class T> T wait(QCoro::Task<T> task) { return db_.waitTask(std::move(task)); }
    std::string key() { return account_.storageKey(); }

    test::FakeClock clock_;
    test::DatabaseFixture db_;
    ServiceScope factory_;
    ProviderContainer container_;
    FlowAccount& account_;
};

TEST_F(PlatformAccountFlowTest, TenThousandHeartbeatTicksAgainstASlowServiceLeaveNoTimersBehind) {
    account_.setToken("Bearer t");
    wait(db_.secrets.write(key(), "Bearer t"));
    account_.serviceGate.emplace();                    // the service does not answer yet
    auto restoring = startSettled(account_.restore()); // the sync waits at the gate too
    db_.drain();
    clock_.advance(PlatformAccount::kHeartbeatPeriod); // the first heartbeat waits at the gate
    // The baseline is taken with one sync and one heartbeat already waiting, so any timer or
    // reference added by a later tick shows as a difference.
    const std::size_t timers = clock_.pendingTimers();
    const long holders = account_.holders();
    for (int i = 0; i < 10000; ++i)
        clock_.advance(PlatformAccount::kHeartbeatPeriod);
    EXPECT_EQ(clock_.pendingTimers(), timers);
    EXPECT_EQ(account_.holders(), holders);
    ASSERT_EQ(account_.heartbeats.size(), 1u); // ticks while one is in flight are dropped
    EXPECT_EQ(account_.heartbeats[0], "fingerprint");
    // Letting the first heartbeat finish clears the way for the next tick to send another.
    test::GatedSecureStore::open(account_.serviceGate);
    db_.drain();
    clock_.advance(PlatformAccount::kHeartbeatPeriod);
    db_.drain();
    ASSERT_EQ(account_.heartbeats.size(), 2u);
    EXPECT_EQ(account_.heartbeats[1], std::nullopt); // delivered once per session
    EXPECT_TRUE(restoring->done());
}

TEST_F(PlatformAccountFlowTest,
       TheFirstHeartbeatComesAfterThreeSecondsAndAFailedOneSendsTheFingerprintAgain) {
    wait(db_.secrets.write(key(), "Bearer t"));
    wait(account_.restore());
    EXPECT_EQ(account_.token(), "Bearer t");
    // Set before the first tick, and not a code that ends the session, so the account stays signed
    // in and keeps ticking.
    account_.heartbeatFailure = flowFailure("SERVER_BUSY");
    // 2999 ms and then 1 ms more pin the first heartbeat to exactly three seconds.
    clock_.advance(std::chrono::milliseconds(2999));
    EXPECT_TRUE(account_.heartbeats.empty());
    clock_.advance(std::chrono::milliseconds(1));
    // The failure has to be handled before the setting is reset, or the heartbeat could still
    // succeed.
    db_.drain();
    account_.heartbeatFailure.reset();
    clock_.advance(PlatformAccount::kHeartbeatPeriod);
    db_.drain();
    clock_.advance(PlatformAccount::kHeartbeatPeriod);
    db_.drain();
    // The first attempt failed, so the second repeats the fingerprint; the second was delivered,
    // so the third goes without it.
    EXPECT_EQ(account_.heartbeats,
              (std::vector<std::optional<std::string>>{"fingerprint", "fingerprint", std::nullopt}));
}

TEST_F(PlatformAccountFlowTest, ASuspendedAccountSignsOutLocallyAndSaysWhy) {
    wait(db_.secrets.write(key(), "Bearer t"));
    // An empty list is stored only so that its removal can be checked below.
    wait(db_.secrets.write(key() + ".profiles", "[]"));
    wait(account_.restore());
    account_.heartbeatFailure = flowFailure("ACCOUNT_SUSPENDED");
    clock_.advance(PlatformAccount::kHeartbeatPeriod);
    ASSERT_TRUE(db_.spinUntil([&] { return account_.state().errorCode.has_value(); }));
    EXPECT_EQ(account_.token(), std::nullopt);
    EXPECT_EQ(account_.state().errorCode, "ACCOUNT_SUSPENDED");
    EXPECT_EQ(account_.state().error(), "Your account has been suspended. Contact support.");
    // The service has already ended this session, so there is nothing to revoke.
    EXPECT_TRUE(account_.deviceSignOuts.empty());
    EXPECT_EQ(db_.secrets.peek(key()), std::nullopt);
    EXPECT_EQ(db_.secrets.peek(key() + ".profiles"), std::nullopt);
    // A heartbeat or polling timer left behind would go on working for an account that is signed
    // out.
    EXPECT_EQ(clock_.pendingTimers(), 0u);
}

TEST_F(PlatformAccountFlowTest, UnreadableStoredProfilesStillCheckTheSession) {
    wait(db_.secrets.write(key(), "Bearer t"));
    // A JSON array cut off in the middle. The stored token is still good, so the restore has to go
    // on to its one sync and show no error.
    wait(db_.secrets.write(key() + ".profiles", "[1,"));
    wait(account_.restore());
    EXPECT_EQ(account_.subscriptionCalls, 1);
    EXPECT_FALSE(account_.state().restoring);
    EXPECT_EQ(account_.state().message, std::nullopt);
    EXPECT_TRUE(account_.state().syncedAt.has_value());
}

TEST_F(PlatformAccountFlowTest, ARestoreWithoutASessionForgetsProfileIdsTheDatabaseNeverHad) {
    // There is no token, and neither id exists in the database, so both records are leftovers and
    // have to be deleted.
    wait(db_.secrets.write(key() + ".profiles", "[41,42]"));
    wait(db_.secrets.write(key() + ".adopted", "[42]"));
    wait(account_.restore()); // asks nothing of the core, which does not run here
    // Compares the whole state with a fresh one, so a flag such as restoring left on would be
    // caught.
    EXPECT_EQ(account_.state(), PlatformAccountState{});
    EXPECT_EQ(account_.stops, 1);
    EXPECT_EQ(db_.secrets.peek(key() + ".profiles"), std::nullopt);
    EXPECT_EQ(db_.secrets.peek(key() + ".adopted"), std::nullopt);
}

TEST_F(PlatformAccountFlowTest, SigningOutDuringTheRestoreStopsIt) {
    wait(db_.secrets.write(key(), "Bearer t"));
    // Holds the restore while it reads the store, before it knows of any token.
    db_.secrets.readGate.emplace();
    auto restoring = startSettled(account_.restore());
    EXPECT_TRUE(account_.state().restoring);
    // Begun while the restore is suspended; once the reads go through, the restore must notice the
    // sign-out and not bring the session back.
    auto out = startSettled(account_.logout());
    test::GatedSecureStore::open(db_.secrets.readGate);
    ASSERT_TRUE(db_.spinUntil([&] { return restoring->done() && out->done(); }));
    EXPECT_EQ(account_.state(), PlatformAccountState{});
    EXPECT_EQ(account_.token(), std::nullopt);
    // The token was in the store, so a restore that carried on would have made one subscription
    // request.
    EXPECT_EQ(account_.subscriptionCalls, 0);
}

TEST_F(PlatformAccountFlowTest, UnforcedSyncsShareOneRequestAndAForcedOneRunsAgainAfter) {
    wait(db_.secrets.write(key(), "Bearer t"));
    wait(account_.restore());
    ASSERT_EQ(account_.subscriptionCalls, 1);
    container_.notifier(appVisibleProvider).setState(false); // no polling while hidden
    // Long enough for the last sync to become stale; the count stays at one because a hidden app
    // does not poll.
    clock_.advance(std::chrono::minutes(20));
    db_.drain();
    EXPECT_EQ(account_.subscriptionCalls, 1);
    // Keeps the next sync in flight, so the triggers below meet a request that is still running.
    account_.serviceGate.emplace();
    container_.notifier(appVisibleProvider).setState(true); // stale: an unforced sync at once
    container_.notifier(currentPageLabelProvider).toPage(PageLabel::simpleMe); // joins it
    EXPECT_EQ(account_.subscriptionCalls, 2);
    // A forced refresh may not settle for the answer of a request begun earlier. It waits for that
    // one, so the count stays at two, and then makes the third itself.
    auto forced = startSettled(account_.refresh());
    EXPECT_EQ(account_.subscriptionCalls, 2);
    test::GatedSecureStore::open(account_.serviceGate);
    ASSERT_TRUE(db_.spinUntil([&] { return forced->done(); }));
    EXPECT_EQ(account_.subscriptionCalls, 3);
}

TEST_F(PlatformAccountFlowTest, ASignInOvertakenBySignOutRevokesItsSession) {
    account_.serviceGate.emplace();
    auto signingIn = startSettled(account_.login("a@example.com", "pw"));
    db_.drain();
    ASSERT_EQ(account_.loginEmails.size(), 1u);
    // Signs out while the login is still waiting for its answer.
    auto out = startSettled(account_.logout());
    test::GatedSecureStore::open(account_.serviceGate);
    ASSERT_TRUE(db_.spinUntil([&] { return signingIn->done() && out->done(); }));
    EXPECT_EQ(account_.token(), std::nullopt);
    // The service opened a session all the same, so the late answer is used only to revoke it and
    // never becomes the token.
    EXPECT_EQ(account_.deviceSignOuts, std::vector<std::string>{"Bearer session-1"});
    EXPECT_EQ(db_.secrets.peek(key()), std::nullopt);
}

TEST_F(PlatformAccountFlowTest, ADeviceLimitWaitsForTheUsersChoiceAndTheReplacementSignsIn) {
    // The ticket is what allows devices to be replaced later without another login, so its
    // presence decides whether the choice is offered.
    const Json limit = {{"login_ticket", "ticket"}, {"limit", 1}, {"used", 1}, {"devices", Json::array()}};
    account_.loginFailure = flowFailure("DEVICE_LIMIT_EXCEEDED", limit);
    wait(account_.login("a@example.com", "pw"));
    ASSERT_TRUE(account_.state().loginLimit.has_value());
    EXPECT_EQ(account_.state().message, std::nullopt);

    // Holds the replacement so that it is still busy when the second call comes.
    account_.serviceGate.emplace();
    auto first = startSettled(account_.replaceDevices({7}));
    EXPECT_TRUE(account_.state().busy);
    auto second = startSettled(account_.replaceDevices({7})); // a second tap does nothing
    EXPECT_TRUE(second->done());
    test::GatedSecureStore::open(account_.serviceGate);
    ASSERT_TRUE(db_.spinUntil([&] { return first->done(); }));
    EXPECT_EQ(account_.token(), "Bearer replaced");
    EXPECT_EQ(db_.secrets.peek(key()), "Bearer replaced");
    EXPECT_EQ(account_.state().loginLimit, std::nullopt);

    // Without a ticket there would be no way to act on a choice, so the same code is treated as an
    // ordinary error with its message.
    account_.loginFailure = flowFailure("DEVICE_LIMIT_EXCEEDED", Json{{"limit", 1}}); // no ticket
    wait(account_.login("a@example.com", "pw"));
    EXPECT_EQ(account_.state().loginLimit, std::nullopt);
    EXPECT_EQ(account_.state().message, "refused: DEVICE_LIMIT_EXCEEDED");
}

TEST_F(PlatformAccountFlowTest, RegistrationSendsWhatThePageChecked) {
    // Blanks around the email and the code are cut off before sending, as the recorded entry
    // shows.
    wait(account_.registerAccount("  new@example.com ", "pw", " 123456 ", "", ""));
    EXPECT_EQ(account_.loginEmails, std::vector<std::string>{"new@example.com|123456"});
    EXPECT_EQ(account_.token(), "Bearer registered");
}

TEST_F(PlatformAccountFlowTest, ARenamedLineKeepsItsSelection) {
    wait(db_.secrets.write(key(), "Bearer t"));
    wait(account_.restore());
    auto& keys = container_.notifier(platformLineKeysProvider);
    // The name is looked up in the catalog that the restore fetched, and the line's key is stored
    // in place of the name.
    keys.record(5, "Proxy", "Tokyo 1");
    EXPECT_EQ(keys.value().at(5).at("Proxy"), "k-tokyo");
    db_.drain();
    EXPECT_EQ(db_.secrets.peek(key() + ".lines"), R"({"5":{"Proxy":"k-tokyo"}})");
    PlatformLineCatalog renamed;
    PlatformLine line;
    line.key = "k-tokyo";
    line.name = "Tokyo A";
    renamed.lines.push_back(line);
    // The catalog now has the same key under another name, as if the service had renamed the line;
    // the stored selection must follow it.
    container_.notifier(platformLinesProvider).setState(renamed);
    EXPECT_EQ(keys.lineName(5, "Proxy"), "Tokyo A");
    keys.record(5, "Proxy", "DIRECT"); // not a line: the key is forgotten
    db_.drain();
    EXPECT_EQ(keys.lineName(5, "Proxy"), std::nullopt);
    // With its only group gone the map is empty, so the stored entry is deleted rather than
    // written as an empty object.
    EXPECT_EQ(db_.secrets.peek(key() + ".lines"), std::nullopt);
}

TEST(PlatformLineKeysForm, StoredFormDropsEmptyGroupsAndWrongShapes) {
    // A profile without groups is not written, and if nothing remains there is no text at all,
    // which callers take as a reason to delete the entry.
    EXPECT_EQ(encodePlatformLineKeys({{1, {}}}), std::nullopt);
    EXPECT_EQ(encodePlatformLineKeys({{1, {}}, {2, {{"G", "k"}}}}), R"({"2":{"G":"k"}})");
    // The key abc is no number and 8x is one only in part, so both are dropped. The key 7 is
    // valid, but its group value 3 is no string, so 7 stays with an empty map.
    const PlatformLineKeyMap read = decodePlatformLineKeys(R"({"abc":{"G":"k"},"7":{"G":3},"8x":{}})");
    EXPECT_EQ(read, (PlatformLineKeyMap{{7, {}}}));
    // Wrong shapes inside valid JSON are skipped, but text that is not JSON throws, so a caller
    // reading the store has to catch it.
    EXPECT_THROW(decodePlatformLineKeys("{"), Json::exception);
}

} // namespace
} // namespace orbelle
