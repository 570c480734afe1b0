// The invitation state against the stand-in service: the overview follows the signed-in session,
// one refresh runs at a time, and the records page through the service's 45 friends.
#include "app/l10n/app_localizations.h"
#include "app/platform/platform_api.h"
#include "app/providers/platform_account.h"
#include "app/providers/platform_invite.h"
#include "tests/providers/platform_stand_in_support.h"
#include "tests/support/database_fixture.h"
#include "tests/support/fake_clock.h"
#include "tools/orbelle-platform/platform_service_replies.h"

#include <QCoreApplication>
#include <QElapsedTimer>

#include <gtest/gtest.h>

namespace orbelle {
namespace {

using namespace std::chrono_literals;

// An account whose session the test sets; signing out needs no core and no service.
class InviteTestAccount : public PlatformAccount {
public:
    // Goes through a busy state without a subscription, then the signed-in one. token_ changes
    // between the two, so whatever reacts to the final state reads the new token. Even when the
    // e-mail is the same as before, the state changes twice on the way.
    void signIn(const std::string& token, const std::string& email) {
        PlatformAccountState busy;
        busy.busy = true;
        setState(busy);
        token_ = token;
        PlatformAccountState state;
        state.subscription = PlatformSubscription{};
        state.subscription->email = email;
        setState(state);
    }

protected:
    QCoro::Task<void> stopConnection() override { co_return; }
    QCoro::Task<void> signOutDevice(std::string) override { co_return; }
};

// A source whose answers wait until the test opens the gate.
class HeldInviteSource : public PlatformInviteRewardSource {
public:
    Completer<void> gate;
    int overviewCalls = 0;

    QCoro::Task<PlatformInviteOverview> overview() override {
        // Counted before the wait, so a test can tell that the call has begun while its answer is
        // still held back.
        ++overviewCalls;
        const SharedFuture<void> open = gate.future();
        co_await open;
        PlatformInviteOverview overview;
        overview.enabled = true;
        overview.code = "HELD";
        co_return overview;
    }
    QCoro::Task<PlatformInviteRecordPage> records(int, int) override { co_return PlatformInviteRecordPage{}; }
};

class PlatformInviteTest : public ::testing::Test {
protected:
    PlatformInviteTest()
        : factory_({platformAccountFactoryService.overrideWithValue(
              [] { return std::shared_ptr<PlatformAccount>(std::make_shared<InviteTestAccount>()); })}) {
        AppLocalizations::load("en");
    }

    void open(std::vector<Override> extra = {}) {
        std::vector<Override> overrides{platformStorageProvider.overrideWithValue(&db_.secrets),
                                        platformApiProvider.overrideWithValue(stand_.client())};
        for (Override& o : extra)
            overrides.push_back(std::move(o));
        container_ = std::make_unique<ProviderContainer>(std::move(overrides));
        invite(); // as the Me page does, from the start
    }
    // The unchecked cast holds because factory_ makes every account an InviteTestAccount.
    InviteTestAccount& account() {
        return static_cast<InviteTestAccount&>(container_->notifier(platformAccountProvider));
    }
    PlatformInvite& invite() { return container_->notifier(platformInviteProvider); }
    PlatformInviteRecords& records() { return container_->notifier(platformInviteRecordsProvider); }
    template <class T> T wait(QCoro::Task<T> task) { return db_.waitTask(std::move(task)); }
    // Runs the scheduled starts, then the event loop until `done` (bounded).
    bool settle(const std::function<bool()>& done) {
        // Advancing by zero runs what is due now without moving the fake time.
        clock_.advance(0ms);
        QElapsedTimer timer;
        timer.start();
        // The limit of 10 seconds is real time, since the fake clock stands still here.
        while (!done() && timer.elapsed() < 10000) {
            QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
            // A reply handled by the event loop may schedule further work on the fake clock, so
            // that gets its turn in each round too.
            clock_.advance(0ms);
        }
        // Asked once more, so a condition met in the last round counts and a timeout gives false.
        return done();
    }
    bool recordsSettled() {
        return settle([this] { return !records().state().loading; });
    }
    // The account is added only if the service lacks it, and the token is one the service itself
    // opened, so it knows the session.
    std::string signIn(const std::string& email) {
        if (!stand_.service.account(email)) stand_.service.addAccount(email, "password1");
        const std::string token = stand_.service.openSession(email);
        account().signIn(token, email);
        return token;
    }
    std::size_t overviewRequests() const { return stand_.requestsTo("user/invite/reward/overview").size(); }
    std::vector<std::string> recordPagesAsked() const {
        std::vector<std::string> pages;
        for (const auto& r : stand_.requestsTo("user/invite/reward/records"))
            pages.push_back(standin::replies::queryOf(r, "current"));
        return pages;
    }
    // The empty listener is there for its Subscription: while recordsWatch_ holds it, the records
    // stay alive. The check for the timeout is an EXPECT, as ASSERT cannot return from a function
    // with a result.
    PlatformInviteRecordsState watchRecords() {
        recordsWatch_ =
            container_->listen(platformInviteRecordsProvider,
                               [](const PlatformInviteRecordsState*, const PlatformInviteRecordsState&) {});
        EXPECT_TRUE(recordsSettled());
        return records().state();
    }

    // Members are destroyed in reverse order, so the watch ends before the container, and the
    // container before the service, database and clock it uses.
    test::FakeClock clock_;
    test::DatabaseFixture db_;
    test::StandInService stand_;
    ServiceScope factory_;
    std::unique_ptr<ProviderContainer> container_;
    Subscription recordsWatch_;
};

TEST_F(PlatformInviteTest, SignedOutThereIsNoRequestAndSigningInLoadsOnceHoweverOftenItIsAsked) {
    open();
    wait(invite().refresh());
    EXPECT_EQ(invite().state(), PlatformInviteState{});
    EXPECT_EQ(overviewRequests(), 0u);

    signIn("friend@orbelle.test");
    clock_.advance(0ms); // the refresh the sign-in scheduled
    // The sign-in's own refresh is already under way, so both calls join it: three askers, one
    // request.
    QCoro::Task<void> first = invite().refresh();
    QCoro::Task<void> second = invite().refresh();
    wait(std::move(first));
    wait(std::move(second));
    EXPECT_EQ(overviewRequests(), 1u);
    const PlatformInviteState loaded = invite().state();
    ASSERT_TRUE(loaded.overview.has_value());
    EXPECT_TRUE(loaded.overview->enabled);
    EXPECT_FALSE(loaded.overview->code.empty());
    EXPECT_EQ(loaded.overview->stats.invited, 45);
    EXPECT_EQ(loaded.error, std::nullopt);

    // A failed refresh keeps what was fetched and records the failure beside it.
    stand_.setAllFaults(standin::OriginFault::unavailable);
    wait(invite().refresh());
    EXPECT_EQ(invite().state().overview, loaded.overview);
    EXPECT_TRUE(invite().state().error.has_value());
    stand_.setAllFaults(standin::OriginFault::none);

    wait(account().logout(false));
    EXPECT_EQ(invite().state(), PlatformInviteState{});
    wait(invite().refresh());
    EXPECT_EQ(invite().state(), PlatformInviteState{});
}

TEST_F(PlatformInviteTest, AnotherSessionWithTheSameEmptyEmailLoadsItsOwnCode) {
    open();
    stand_.service.addAccount("a@orbelle.test", "password1");
    stand_.service.addAccount("b@orbelle.test", "password1");
    // Neither subscription names its e-mail: only the session tells them apart.
    account().signIn(stand_.service.openSession("a@orbelle.test"), "");
    ASSERT_TRUE(settle([this] { return invite().state().overview.has_value(); }));
    const std::string first = invite().state().overview->code;

    // The clock is not advanced between this sign-in and the next check, so the first account's
    // code must go with the state change itself and not with the new reply.
    account().signIn(stand_.service.openSession("b@orbelle.test"), "");
    EXPECT_EQ(invite().state(), PlatformInviteState{}); // emptied at once
    ASSERT_TRUE(settle([this] { return invite().state().overview.has_value(); }));
    EXPECT_NE(invite().state().overview->code, first);
    EXPECT_EQ(overviewRequests(), 2u);
}

TEST_F(PlatformInviteTest, AnEndedSessionSignsOutWithoutAnErrorText) {
    open();
    signIn("friend@orbelle.test");
    // The 401 makes the refresh end the session. The error goes with it: the invitation state
    // falls back to its default instead of keeping the text.
    stand_.service.state().answerWith("user/invite/reward/overview",
                                      standin::replies::refuse(401, "SESSION_INVALID", "Signed out."));
    clock_.advance(0ms);
    wait(invite().refresh());
    EXPECT_FALSE(account().token().has_value());
    EXPECT_EQ(invite().state(), PlatformInviteState{});
}

TEST_F(PlatformInviteTest, ASignOutWhileTheOverviewLoadsLeavesTheEmptyState) {
    auto source = std::make_shared<HeldInviteSource>();
    open({platformInviteRewardSourceProvider.overrideWithValue(source)});
    account().signIn("Bearer held", "held@orbelle.test");
    clock_.advance(0ms);
    ASSERT_EQ(source->overviewCalls, 1);
    wait(account().logout(false));
    // The answer arrives after the session it was asked for has ended, so it has to be dropped.
    // The refresh that follows lets the late answer run its course and, signed out, calls the
    // source no second time.
    source->gate.complete();
    wait(invite().refresh());
    EXPECT_EQ(invite().state(), PlatformInviteState{});
    EXPECT_EQ(source->overviewCalls, 1);
}

TEST_F(PlatformInviteTest, RecordsComeInPagesOfTwentyUntilAllFortyFiveAreHeld) {
    open();
    signIn("friend@orbelle.test");
    EXPECT_EQ(watchRecords().records.size(), 20u);
    EXPECT_EQ(records().state().total, 45);
    // Page 2 brings the count from 20 to 40 and page 3 adds the last 5.
    for (std::size_t held : {40u, 45u}) {
        wait(records().loadMore());
        EXPECT_EQ(records().state().records.size(), held);
    }
    EXPECT_FALSE(records().state().hasMore());
    // With 45 of 45 held this call sends nothing, which is why the pages asked for stop at 3.
    wait(records().loadMore());
    EXPECT_EQ(recordPagesAsked(), (std::vector<std::string>{"1", "2", "3"}));
    EXPECT_EQ(records().state().records.front().email, "friend1@example.test");
    EXPECT_EQ(records().state().records.back().email, "friend45@example.test");

    // The last watcher gone, the records are dropped and the next visit starts from page 1.
    recordsWatch_ = Subscription();
    clock_.advance(0ms);
    EXPECT_EQ(watchRecords().records.size(), 20u);
    EXPECT_EQ(recordPagesAsked().back(), "1");
}

TEST_F(PlatformInviteTest, AnEmptyPageEndsThePagingWhateverTheTotalSays) {
    open();
    signIn("friend@orbelle.test");
    ASSERT_EQ(watchRecords().records.size(), 20u);
    stand_.service.state().answerWith(
        "user/invite/reward/records",
        standin::replies::replyJson(200, {{"data", standin::StandInJson::array()}, {"total", 45}}));
    wait(records().loadMore());
    // The total comes down from the claimed 45 to the 20 records held. Left at 45, it would keep
    // promising more, and each further call would ask for another empty page.
    EXPECT_EQ(records().state().total, 20);
    EXPECT_FALSE(records().state().hasMore());
    wait(records().loadMore());
    EXPECT_EQ(recordPagesAsked().size(), 2u);
}

TEST_F(PlatformInviteTest, AFailedFirstPageWaitsForRefreshAndALaterOneIsAskedForAgain) {
    open();
    signIn("friend@orbelle.test");
    const std::string route = "user/invite/reward/records";
    stand_.service.state().answerWith(route, standin::replies::refuse(422, "BUSY", "Try again later."));
    const PlatformInviteRecordsState failed = watchRecords();
    EXPECT_EQ(failed.error, "Try again later.");
    // A total of 0 against no records leaves nothing due, so loadMore() below does not retry the
    // first page; refresh() does.
    EXPECT_EQ(failed.total, 0);
    stand_.service.state().stopAnswering(route);
    wait(records().loadMore()); // nothing is known to be due
    EXPECT_EQ(recordPagesAsked().size(), 1u);

    wait(records().refresh());
    EXPECT_EQ(records().state().records.size(), 20u);
    EXPECT_EQ(records().state().error, std::nullopt);

    stand_.service.state().answerWith(route, standin::replies::refuse(422, "BUSY", "Try again later."));
    wait(records().loadMore());
    EXPECT_EQ(records().state().error, "Try again later.");
    EXPECT_EQ(records().state().records.size(), 20u);
    stand_.service.state().stopAnswering(route);
    // The failed page was never counted as loaded, so page 2 is asked for again rather than page
    // 3, and 20 records become 40.
    wait(records().loadMore());
    EXPECT_EQ(records().state().records.size(), 40u);
    // The first pair is the failed and the refreshed first page, the second pair the failed and
    // the repeated second page.
    EXPECT_EQ(recordPagesAsked(), (std::vector<std::string>{"1", "1", "2", "2"}));
}

TEST_F(PlatformInviteTest, WithoutASessionTheSourceFailsWithTheRequestFailedText) {
    open();
    const std::shared_ptr<PlatformInviteRewardSource> source =
        container_->read(platformInviteRewardSourceProvider);
    for (bool overview : {true, false}) {
        try {
            if (overview)
                wait(source->overview());
            else
                wait(source->records(1, 20));
            ADD_FAILURE() << "no failure";
        } catch (const PlatformApiException& e) {
            EXPECT_EQ(e.message, "Unable to contact the platform. Please try again.");
            EXPECT_EQ(e.code, std::nullopt);
        }
    }
    // No token means the failure is raised before an overview request goes out.
    EXPECT_EQ(overviewRequests(), 0u);
}

} // namespace
} // namespace orbelle
