// The store's state against the stand-in service: the plan list and its reloads, the order
// operations with the session they need, the payment-method cache and the order check of creation.
#include "app/common/errors.h"
#include "app/l10n/app_localizations.h"
#include "app/platform/platform_api.h"
#include "app/providers/platform_account.h"
#include "app/providers/platform_store.h"
#include "tests/providers/platform_stand_in_support.h"
#include "tests/support/database_fixture.h"
#include "tests/support/fake_clock.h"
#include "tests/support/run_task.h"
#include "tests/support/wait_task.h"
#include "tools/orbelle-platform/platform_service_replies.h"

#include <QCoreApplication>
#include <QElapsedTimer>

#include <gtest/gtest.h>

namespace orbelle {
namespace {

using namespace std::chrono_literals;

// An account whose session the test sets, as a sign-in would; nothing to stop on sign-out.
class StoreTestAccount : public PlatformAccount {
public:
    // As a sign-in does, the state changes on the way (busy, then done).
    void signInAs(std::optional<std::string> token, std::optional<std::string> email) {
        // The busy state goes out while the old token is still in place, and the final state after
        // the new one is set. A listener reacting to the final state therefore already reads the
        // new token.
        PlatformAccountState busy;
        busy.busy = true;
        setState(std::move(busy));
        token_ = std::move(token);
        PlatformAccountState next;
        // Without an e-mail the final state carries no subscription, so two such accounts publish
        // equal final states and differ in the token alone.
        if (email) {
            next.subscription = PlatformSubscription{};
            next.subscription->email = *email;
        }
        setState(std::move(next));
    }

protected:
    // The base class requires this step; finishing at once keeps a sign-out free of waits.
    QCoro::Task<void> stopConnection() override { co_return; }
};

class PlatformStoreTest : public ::testing::Test {
protected:
    // Both accounts exist on the service from the start, so a test can switch sessions at any
    // point. The factory override makes the account provider hand out a StoreTestAccount.
    PlatformStoreTest() {
        AppLocalizations::load("en");
        stand_.service.addAccount("a@orbelle.test", "password1");
        stand_.service.addAccount("b@orbelle.test", "password1");
        container_ = std::make_unique<ProviderContainer>(std::vector<Override>{
            platformApiProvider.overrideWithValue(api_),
            platformStorageProvider.overrideWithValue(&fx_.secrets),
            platformAccountFactoryService.overrideWithValue(PlatformAccountFactory(
                [] { return std::shared_ptr<PlatformAccount>(std::make_shared<StoreTestAccount>()); })),
        });
    }
    // Queued work is drained while the providers still exist. The container then goes before fx_,
    // whose secrets it holds by address.
    ~PlatformStoreTest() override {
        fx_.drain();
        container_.reset();
    }

    // The cast holds because the factory override in the constructor creates exactly this type;
    // changing that factory means changing this too.
    StoreTestAccount& account() {
        return static_cast<StoreTestAccount&>(container_->notifier(platformAccountProvider));
    }
    PlatformPurchase& purchase() { return container_->notifier(platformPurchaseProvider); }
    PlatformPlans& plans() { return container_->notifier(platformPlansProvider); }
    // Opens the session on the service directly, so the token is one the service knows although no
    // sign-in request was made. The token is returned for tests that compare it later.
    std::string signIn(const std::string& email, bool withEmail = true) {
        std::string token = stand_.service.openSession(email);
        account().signInAs(token, withEmail ? std::optional<std::string>(email) : std::nullopt);
        return token;
    }
    std::size_t requests(const std::string& route) { return stand_.requestsTo(route).size(); }
    template <class T> T wait(QCoro::Task<T> task) { return test::waitTask(std::move(task)); }
    // Runs the task to its end and hands back its exception, or null if it succeeded. A timeout is
    // reported as a test failure but does not stop the test.
    template <class T> std::exception_ptr failure(QCoro::Task<T> task) {
        auto settled = startSettled(std::move(task));
        EXPECT_TRUE(until([&] { return settled->done(); }));
        return settled->error;
    }
    // Measures real time, not the fake clock, and gives up after 10 seconds. The condition is
    // asked once more at the end, so one that becomes true in the last round still counts.
    bool until(const std::function<bool()>& done) {
        QElapsedTimer timer;
        timer.start();
        while (!done() && timer.elapsed() < 10000)
            QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        return done();
    }
    // Gives work nobody waits for a chance to run, for checks that something did or did not happen
    // in the background. There is no condition to end it early, so it always makes 20 rounds.
    void pump() {
        for (int i = 0; i < 20; ++i)
            QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    }
    // An empty result can mean an empty list or no list at all, so compare it with a list known to
    // have entries.
    std::vector<PlatformPlan> shownPlans() {
        const AsyncValue<std::vector<PlatformPlan>> shown = container_->read(platformPlansProvider);
        return shown.valueOrNull() ? *shown.valueOrNull() : std::vector<PlatformPlan>{};
    }

    test::FakeClock clock_;
    test::DatabaseFixture fx_;
    test::StandInService stand_;
    std::shared_ptr<PlatformApi> api_ = stand_.client();
    std::unique_ptr<ProviderContainer> container_;
};

// Needs a non-null error, because rethrowing a null pointer is undefined. An exception not derived
// from std::exception passes through to the caller.
std::string messageOf(const std::exception_ptr& error) {
    try {
        std::rethrow_exception(error);
    } catch (const std::exception& e) {
        return e.what();
    }
}

TEST_F(PlatformStoreTest, ReloadsShareOneCallAndAFailedOneKeepsTheList) {
    const std::vector<PlatformPlan> first = wait(plans().future());
    ASSERT_EQ(first.size(), 2u);
    // A baseline instead of a fixed number, so the check below counts just what the two reloads
    // add.
    const std::size_t before = requests("guest/plan/fetch");

    auto a = startSettled(plans().reload());
    auto b = startSettled(plans().reload());
    ASSERT_TRUE(until([&] { return a->done() && b->done(); }));
    EXPECT_EQ(requests("guest/plan/fetch"), before + 1);

    stand_.setAllFaults(standin::OriginFault::unavailable);
    // Unlike a first load, a reload that fails with a list on screen completes without an
    // exception; otherwise this wait would end the test.
    wait(plans().reload());
    EXPECT_FALSE(container_->read(platformPlansProvider).hasError());
    EXPECT_EQ(shownPlans(), first);
}

TEST_F(PlatformStoreTest, TheFirstFailureIsTheStateAndNothingRetries) {
    stand_.setAllFaults(standin::OriginFault::unavailable);
    EXPECT_NE(failure(plans().future()), nullptr);
    EXPECT_TRUE(container_->read(platformPlansProvider).hasError());
    const std::size_t asked = requests("guest/plan/fetch");
    // Makes any retry timer set on the application clock within ten minutes due, and pump() then
    // lets it run. An unchanged count shows that no such retry exists.
    clock_.advance(10min);
    pump();
    EXPECT_EQ(requests("guest/plan/fetch"), asked);
}

TEST_F(PlatformStoreTest, PlansFollowTheSessionEvenWithoutAnEmail) {
    // Signed out, the list comes from the guest route, so the count for the user route starts at
    // zero.
    wait(plans().future());
    EXPECT_EQ(requests("user/plan/fetch"), 0u);
    signIn("a@orbelle.test", /*withEmail=*/false);
    wait(plans().future());
    // The sign-in published no subscription, so the reload must have been caused by the session
    // itself.
    EXPECT_EQ(requests("user/plan/fetch"), 1u);
    // Another account without an e-mail is still another account.
    signIn("b@orbelle.test", /*withEmail=*/false);
    wait(plans().future());
    EXPECT_EQ(requests("user/plan/fetch"), 2u);
}

TEST_F(PlatformStoreTest, SignedOutEveryOperationFailsBeforeAnyCall) {
    // Sums every request on both origins, whatever the route, so a call to an unexpected address
    // would show as well.
    const std::size_t before = stand_.service.requests(0).size() + stand_.service.requests(1).size();
    std::vector<std::exception_ptr> failures = {
        failure(purchase().preview(1, PlatformPlanPeriod::month, std::nullopt)),
        failure(purchase().orders()),
        failure(purchase().detail("1")),
        failure(purchase().status("1", std::nullopt)),
        failure(purchase().cancel("1")),
        failure(purchase().resume("1", 1)),
        failure(purchase().create(1, PlatformPlanPeriod::month, std::nullopt, {})),
        failure(purchase().paymentMethods()),
    };
    // All eight operations must fail with the same sign-in message, whichever arguments they were
    // given.
    for (const auto& error : failures) {
        EXPECT_EQ(messageOf(error), "Sign in to sync your plan.");
        // Not a session failure: a holder meeting it must not sign anybody out.
        EXPECT_FALSE(errorIs<PlatformApiException>(error, [](const auto& e) { return e.sessionInvalid; }));
    }
    EXPECT_EQ(stand_.service.requests(0).size() + stand_.service.requests(1).size(), before);
}

// Follows one request count through the life of the cache. The first call makes it 1, expiry 2, an
// explicit reload 3 and another session 4. Two empty answers then bring it to 6.
TEST_F(PlatformStoreTest, MethodsAreCachedForFiveMinutesPerSessionAndAnEmptyListIsNot) {
    signIn("a@orbelle.test");
    EXPECT_EQ(wait(purchase().paymentMethods()).size(), 2u);
    wait(purchase().paymentMethods());
    EXPECT_EQ(requests("user/order/getPaymentMethod"), 1u);
    clock_.advance(4min + 59s);
    wait(purchase().paymentMethods());
    EXPECT_EQ(requests("user/order/getPaymentMethod"), 1u);
    // Brings the age to exactly five minutes, which already counts as expired: the entry is valid
    // for less than 5:00, not up to and including it.
    clock_.advance(1s);
    wait(purchase().paymentMethods());
    EXPECT_EQ(requests("user/order/getPaymentMethod"), 2u);
    // An explicit reload asks the service although the entry fetched a moment ago is still fresh.
    wait(purchase().reloadPaymentMethods());
    EXPECT_EQ(requests("user/order/getPaymentMethod"), 3u);
    signIn("b@orbelle.test");
    wait(purchase().paymentMethods());
    EXPECT_EQ(requests("user/order/getPaymentMethod"), 4u);

    // From here on the service answers with an empty list. Both calls below must reach it, because
    // an empty list is not kept.
    stand_.service.state().answerWith("user/order/getPaymentMethod",
                                      standin::replies::ok(standin::StandInJson::array()));
    signIn("a@orbelle.test");
    EXPECT_TRUE(wait(purchase().paymentMethods()).empty());
    EXPECT_TRUE(wait(purchase().paymentMethods()).empty());
    EXPECT_EQ(requests("user/order/getPaymentMethod"), 6u);
}

TEST_F(PlatformStoreTest, AnOpenOrderBlocksCreationAndCancellingTheLastOneForgetsIt) {
    signIn("a@orbelle.test");
    // The quote from the preview is handed on to creation, as the purchase flow needs both steps
    // in this order.
    const PlatformOrderQuote quote = wait(purchase().preview(1, PlatformPlanPeriod::month, std::nullopt));
    const std::string tradeNo = wait(purchase().create(1, PlatformPlanPeriod::month, std::nullopt, quote));
    EXPECT_EQ(purchase().lastCreatedTradeNo(), tradeNo);

    // The first order is still unpaid, so the check of existing orders stops the second creation.
    // The count of 1 for the save route proves it stopped before saving.
    const std::exception_ptr blocked =
        failure(purchase().create(1, PlatformPlanPeriod::month, std::nullopt, quote));
    EXPECT_TRUE(errorIs<MessageException>(blocked, [](const auto& e) {
        return e.message() == "Continue or cancel your unfinished order before choosing again.";
    }));
    EXPECT_EQ(requests("user/order/save"), 1u);

    // The cancelled order is the one remembered as last created, so its number is dropped. The
    // order itself stays readable and reports its new status.
    wait(purchase().cancel(tradeNo));
    EXPECT_EQ(purchase().lastCreatedTradeNo(), std::nullopt);
    EXPECT_EQ(wait(purchase().detail(tradeNo)).status, platform_order_status::cancelled);
}

TEST_F(PlatformStoreTest, AnAccountChangeDuringTheOrderCheckFailsWithoutSigningOut) {
    signIn("a@orbelle.test");
    const PlatformOrderQuote quote = wait(purchase().preview(1, PlatformPlanPeriod::month, std::nullopt));
    // Creation first asks for the existing orders and is suspended there. The session changes
    // before the event loop runs again, so the answer arrives under another account than the one
    // that asked.
    auto created = startSettled(purchase().create(1, PlatformPlanPeriod::month, std::nullopt, quote));
    const std::string second = signIn("b@orbelle.test"); // while the order list is on its way
    ASSERT_TRUE(until([&] { return created->done(); }));
    EXPECT_EQ(messageOf(created->error), "Your sign-in has expired. Verify your account and continue.");
    // No order may be saved, neither for the account that left nor for the one that took its
    // place.
    EXPECT_EQ(requests("user/order/save"), 0u);
    // A sign-out triggered by the failure would run later, so the loop is turned before the token
    // is compared.
    pump();
    EXPECT_EQ(account().token(), second); // the new account stays signed in
}

TEST_F(PlatformStoreTest, AServiceFailureThatEndsTheSessionSignsOut) {
    signIn("a@orbelle.test");
    // Suspended after the session was opened: the client still holds a token and learns from the
    // service's answer that it no longer counts.
    stand_.service.account("a@orbelle.test")->suspended = true;
    const std::exception_ptr error = failure(purchase().orders());
    EXPECT_TRUE(errorIs<PlatformApiException>(error, [](const auto& e) { return e.sessionInvalid; }));
    // The caller gets the error before the sign-out has necessarily run, so the token is checked
    // after some turns of the loop.
    pump();
    EXPECT_EQ(account().token(), std::nullopt);
}

} // namespace
} // namespace orbelle
