// Buying a plan as a user would, against the stand-in service: the payment page from the quote to
// the settled order, its polling on the fake clock, the blocking order, the checkout addresses, and
// the order list, details and coupon pages.
#include "app/common/preferences.h"
#include "app/common/secure_store.h"
#include "app/features/store_coupon_page.h"
#include "app/features/store_orders_page.h"
#include "app/features/store_payment_page.h"
#include "app/features/store_payment_widgets.h"
#include "app/l10n/app_localizations.h"
#include "app/platform/platform_api.h"
#include "app/platform/platform_config.h"
#include "app/providers/global_state.h"
#include "app/providers/platform_account.h"
#include "app/providers/platform_store.h"
#include "app/services/dialogs.h"
#include "testing/screen_harness.h"
#include "tests/support/database_fixture.h"
#include "tests/support/fake_clock.h"
#include "tests/support/recording_dialogs_host.h"
#include "tests/support/screen_turn.h"
#include "tests/support/test_home.h"
#include "tools/orbelle-platform/platform_service.h"
#include "tools/orbelle-platform/platform_service_replies.h"
#include "tools/orbelle-platform/platform_service_state.h"
#include "vessa_ui/controls/button.h"
#include "vessa_ui/controls/press_surface.h"
#include "vessa_ui/editing/text_editing.h"
#include "vessa_ui/editing/text_field.h"
#include "vessa_ui/foundation/frame_clock.h"
#include "vessa_ui/overlays/navigator.h"
#include "vessa_ui/overlays/page_routes.h"
#include "vessa_ui/text/text.h"

#include <QApplication>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QUrl>

#include <gtest/gtest.h>

namespace orbelle {
namespace {

using namespace std::chrono_literals;

// The same address is registered with the service, used to open the session and written into the
// signed-in state, so token and account agree.
constexpr const char* kBuyerEmail = "buyer@orbelle.test";

// The real account on the stand-in service without the core: signed in by the test, and its
// refresh fetches the subscription as the sync does, without importing a profile.
class StoreFlowAccount : public PlatformAccount {
public:
    // Goes through a busy state before the final one, with the token changed in between, so
    // whoever reacts to the final state already finds the new token. Passing nullopt signs out:
    // the final state then has no subscription. The plan name "Demo" is a local value that lasts
    // until refresh() fetches the real one.
    void signInAs(std::optional<std::string> token) {
        PlatformAccountState busy;
        busy.busy = true;
        setState(std::move(busy));
        token_ = std::move(token);
        PlatformAccountState next;
        if (token_) {
            next.subscription = PlatformSubscription{};
            next.subscription->email = kBuyerEmail;
            next.subscription->planName = "Demo";
        }
        setState(std::move(next));
    }
    // Counts the call even when signed out, then returns without a request. The token is copied
    // because the member may change while the fetch is suspended. state() is read after the await,
    // so changes made to its other fields meanwhile are kept.
    QCoro::Task<void> refresh() override {
        ++refreshes;
        if (!token_) co_return;
        const std::string token = *token_;
        PlatformSubscription subscription = co_await fetchSubscription(token, PlatformCancelToken());
        PlatformAccountState next = state();
        next.subscription = subscription;
        next.message = failSync ? std::optional<std::string>("sync failed") : std::nullopt;
        setState(std::move(next));
    }
    // How the tests see that the page asked for a sync: one call after a settled order, one more
    // after a cancelled one, none after signing out.
    int refreshes = 0;
    bool failSync = false;

protected:
    // There is no core and so no connection to stop; the task finishes at once.
    QCoro::Task<void> stopConnection() override { co_return; }
};

// Each test runs the page against a service over real sockets, while time is fake and pages live
// in a real navigator. Answers therefore need until(), whereas polls and countdowns move only when
// a test advances clock_.
class StorePaymentFlowTest : public ::testing::Test {
protected:
    StorePaymentFlowTest()
        : scope_({preferencesService.overrideWith(prefs_), secureStoreService.overrideWith(db_.secrets),
                  platformAccountFactoryService.overrideWithValue(PlatformAccountFactory([] {
                      return std::shared_ptr<PlatformAccount>(std::make_shared<StoreFlowAccount>());
                  }))}) {
        AppLocalizations::load("en");
        // The tests move orders with setOrderStatus(), and sixty polls in a row must be able to
        // find an order still unpaid.
        state().ordersMoveThemselves = false;
        auto config = std::make_shared<PlatformConfig>();
        config->platformId = platform_.platformId();
        config->apiOrigins = service_.origins();
        config->websiteOrigin = state().websiteOrigin();
        PlatformApiOptions options;
        options.config = config;
        options.http = PlatformHttpOptions{platform_.caCertificates(), service_.testHosts()};
        api_ = std::make_shared<PlatformApi>(std::move(options));
        // The account has to exist before openSession() is called for it at the end of this
        // constructor.
        service_.addAccount(kBuyerEmail, "password1");
        dialogs_.emplace(); // before the host: the container's scope stays the newest
        // Built after api_, because the override hands that very object to the container. The
        // height of 1100 leaves room for the page; the width of 420 gives the narrow layout that
        // the payment code test depends on.
        host_ = std::make_unique<::test::ScreenHost>(::test::ScreenHostOptions{
            .size = QSize(420, 1100),
            .overrides = std::vector<Override>{platformApiProvider.overrideWithValue(api_),
                                               platformStorageProvider.overrideWithValue(&db_.secrets)}});
        globalState().setPackageInfo({"Orbelle VPN", "orbelle", "1.0.0", "1"});
        navigator_ = new vessa::Navigator(host_->host());
        // The home route's builder stores its widget in home_, from which the tests push their
        // pages.
        navigator_->add(std::make_unique<vessa::HomeRoute>([this](QWidget* parent) {
            home_ = new QWidget(parent);
            return home_;
        }));
        host_->setContent(navigator_);
        host_->show();
        // Records the address instead of opening it and returns true, which the page takes as a
        // successful launch.
        dialogs().setUrlLauncher([this](const QUrl& url) {
            launched_.push_back(url.toString());
            return true;
        });
        settle();
        account().signInAs(service_.openSession(kBuyerEmail));
    }
    // The order matters: focus is given up while the focused widget still exists, then the
    // navigator goes with its pages, and settle() lets leftover work finish while the host,
    // service and dialogs are still there.
    ~StorePaymentFlowTest() override {
        if (QWidget* focused = QApplication::focusWidget()) focused->clearFocus();
        delete navigator_;
        settle();
        dialogs_.reset();
    }

    standin::StandInPlatformState& state() { return service_.state(); }
    ProviderContainer& container() { return *host_->container(); }
    // The cast is valid because the factory override in the constructor creates a StoreFlowAccount
    // and nothing else.
    StoreFlowAccount& account() {
        return static_cast<StoreFlowAccount&>(container().notifier(platformAccountProvider));
    }
    PlatformPurchase& purchase() { return container().notifier(platformPurchaseProvider); }

    // One turn: events, a frame and the application's zero-delay timers. Application time stands
    // still meanwhile, so the client's connection time-outs never beat a real handshake on a busy
    // machine; the tests move it on themselves (tick(), the countdown).
    void step() { test::screenTurn(*host_->clock(), clock_, 0ms); }
    // A fixed number of turns, enough for drawing and zero-delay work. It does not wait for an
    // answer from the service; use until() for that.
    void settle(int turns = 30) {
        for (int i = 0; i < turns; ++i)
            step();
    }
    // Bounded by real time: the answers come over real sockets, slower on a busy machine.
    bool until(const std::function<bool()>& done, int seconds = 20) {
        QElapsedTimer timer;
        timer.start();
        while (!done() && timer.elapsed() < seconds * 1000)
            step();
        return done();
    }
    // Starts the task, keeps the event loop turning until it has settled, and then takes out its
    // result. The loop has to run here, as the answer arrives through it.
    template <class T> T wait(QCoro::Task<T> task) {
        auto settled = startSettled(std::move(task));
        EXPECT_TRUE(until([&] { return settled->done(); }));
        return settled->take();
    }
    // Returns the first visible match, so pages covered by another one do not answer for it. A
    // null result means missing or hidden, which is how the tests check that something is not
    // shown.
    template <class W = QWidget> W* find(const QString& name) {
        for (W* w : host_->host()->findChildren<W*>(name))
            if (w->isVisible()) return w;
        return nullptr;
    }
    // False for a button that is absent or hidden as well as for a disabled one.
    bool active(const QString& name) {
        auto* button = qobject_cast<vessa::StyledButton*>(find(name));
        return button && button->isActive();
    }
    // Accepts a styled button, which must be active, or a bare press surface. A failed ASSERT here
    // leaves this helper and not the calling test. The few turns at the end start the action;
    // callers wait for its result with until().
    void press(const QString& name) {
        QWidget* widget = find(name);
        ASSERT_NE(widget, nullptr) << name.toStdString();
        if (auto* styled = qobject_cast<vessa::StyledButton*>(widget)) {
            ASSERT_TRUE(styled->isActive()) << name.toStdString() << " is disabled";
            styled->surface()->activate();
        } else if (auto* surface = qobject_cast<vessa::PressSurface*>(widget)) {
            surface->activate();
        } else {
            FAIL() << name.toStdString() << " cannot be pressed";
        }
        settle(3);
    }
    // Counts from the first request the service received, so a test that cares about new ones
    // takes a count beforehand. The query string is cut off before the paths are compared.
    std::size_t requests(const std::string& route) {
        std::size_t n = 0;
        for (const auto& r : service_.requests(0))
            if (r.path.substr(0, r.path.find('?')) == "/api/v1/" + route) ++n;
        return n;
    }
    // Uses at(), so an unknown trade number throws instead of adding an empty order.
    const standin::StandInOrder& order(const std::string& tradeNo) { return state().orders().at(tradeNo); }

    // Loads the plans through the provider, pushes the page for a monthly purchase and returns
    // once its first loading is over. planId must be in the fetched list, since the search result
    // is dereferenced directly. With a trade number the page continues that order instead of
    // starting a new one.
    StorePaymentPage* open(std::int64_t planId = 2, std::optional<std::string> tradeNo = std::nullopt) {
        const std::vector<PlatformPlan> plans = wait(container().notifier(platformPlansProvider).future());
        const PlatformPlan plan =
            *std::find_if(plans.begin(), plans.end(), [&](auto& p) { return p.id == planId; });
        pushStorePaymentPage(home_, plan, PlatformPlanPeriod::month, tradeNo);
        settle();
        auto* page = host_->host()->findChild<StorePaymentPage*>();
        EXPECT_NE(page, nullptr);
        EXPECT_TRUE(until([&] { return !page->busy(); }));
        settle(3);
        return page;
    }
    // One poll tick: the timer fires, then the status answer arrives.
    void tick(StorePaymentPage* page) {
        // The count is taken before the clock moves, so a rise proves that this interval caused a
        // poll. Waiting until no poll is in flight keeps the next tick from overlapping this
        // answer.
        const int before = page->attempts();
        clock_.advance(StorePaymentPage::kPollInterval);
        EXPECT_TRUE(
            until([&] { return page->attempts() > before && !page->pollInFlight() && !page->busy(); }));
        settle(2);
    }

    // Declaration order is part of the setup: scope_ is built from prefs_ and db_, and service_
    // from platform_. Members are destroyed in reverse, so each outlives what was built on it.
    test::FakeClock clock_;
    test::TestHome testHome_;
    Preferences prefs_;
    test::DatabaseFixture db_;
    ServiceScope scope_;
    standin::StandInPlatform platform_;
    standin::StandInPlatformService service_{platform_, 1};
    std::shared_ptr<PlatformApi> api_;
    std::unique_ptr<::test::ScreenHost> host_;
    std::optional<test::RecordingDialogsHost> dialogs_;
    // Deleted by hand in the destructor, ahead of the host it is a child of.
    vessa::Navigator* navigator_ = nullptr;
    QWidget* home_ = nullptr;
    std::vector<QString> launched_;
};

TEST_F(StorePaymentFlowTest, APurchaseOpensTheCheckoutOnceThenFollowsTheOrderToTheImportedPlan) {
    // No trade number is passed, so the page starts with a quote and a choice of method. The price
    // of 3000 cents appears in the footer as ¥30.00.
    StorePaymentPage* page = open();
    ASSERT_TRUE(page->quote().has_value());
    EXPECT_EQ(page->quote()->totalAmount, 3000);
    EXPECT_EQ(page->stage(), StorePaymentStage::choosing);
    ASSERT_TRUE(page->method().has_value());
    EXPECT_EQ(find<vessa::Text>("store-footer-amount")->text(), "¥30.00");

    // Taken before the purchase, so the later comparison shows that the plans were fetched again
    // once the order settled.
    const std::size_t plansBefore = requests("user/plan/fetch");
    press("store-confirm-order");
    ASSERT_TRUE(until([&] { return !page->busy() && !launched_.empty(); }));
    ASSERT_TRUE(page->tradeNo().has_value());
    const std::string tradeNo = *page->tradeNo();
    EXPECT_EQ(launched_,
              std::vector<QString>{QString::fromStdString("https://pay.orbelle.test/checkout/" + tradeNo)});
    EXPECT_EQ(requests("user/order/check"), 1u) << "the status is asked before the address opens";
    EXPECT_EQ(page->stage(), StorePaymentStage::waiting);
    EXPECT_EQ(order(tradeNo).paymentId, 1);

    // Status 1 is paid but not finished: the page shows processing and one floating dialog. Status
    // 3 below ends the flow with the second dialog.
    state().setOrderStatus(tradeNo, 1);
    tick(page);
    EXPECT_EQ(page->stage(), StorePaymentStage::processing);
    EXPECT_EQ(dialogs_->floatingDialogs, 1);

    state().setOrderStatus(tradeNo, 3);
    tick(page);
    ASSERT_TRUE(until([&] { return page->stage() == StorePaymentStage::settled; }));
    EXPECT_EQ(account().refreshes, 1);
    ASSERT_TRUE(account().state().subscription.has_value());
    // The account was signed in with the plan name "Demo", so "Pro" can only have come from the
    // service through refresh().
    EXPECT_EQ(account().state().subscription->planName, "Pro");
    EXPECT_TRUE(until([&] { return requests("user/plan/fetch") > plansBefore; }));
    EXPECT_EQ(dialogs_->floatingDialogs, 2) << "one dialog for each kind";
    EXPECT_FALSE(page->polling());
    EXPECT_EQ(launched_.size(), 1u);
    EXPECT_NE(find("store-payment-done"), nullptr);
}

TEST_F(StorePaymentFlowTest, AZeroTotalSettlesWithoutAMethodAndOpensNothing) {
    // A balance of 100000 cents covers the price of 3000 completely, which brings the total to 0.
    // The footer then shows the ¥30.00 taken from the balance instead of the zero.
    state().balanceCents = 100000;
    StorePaymentPage* page = open();
    ASSERT_TRUE(page->quote().has_value());
    EXPECT_EQ(page->quote()->totalAmount, 0);
    EXPECT_EQ(find<vessa::Text>("store-footer-label")->text(), "Balance payment");
    EXPECT_EQ(find<vessa::Text>("store-footer-amount")->text(), "¥30.00");
    EXPECT_EQ(find("store-payment-method"), nullptr);
    press("store-confirm-order");
    // No status is set and no time passes here: the checkout itself must carry the order to
    // settled.
    ASSERT_TRUE(until([&] { return page->stage() == StorePaymentStage::settled; }));
    const auto checkouts = service_.requests(0);
    const auto checkout = std::find_if(checkouts.begin(), checkouts.end(),
                                       [](auto& r) { return r.path == "/api/v1/user/order/checkout"; });
    ASSERT_NE(checkout, checkouts.end());
    // The default of -1 keeps a missing method apart from the 0 that is expected for a purchase
    // without one.
    EXPECT_EQ(Json::parse(checkout->body).value("method", -1), 0);
    EXPECT_TRUE(launched_.empty());
}

TEST_F(StorePaymentFlowTest, AChangedPriceOrAWithdrawnMethodStopsBeforeTheOrder) {
    // The page now holds a quote of 3000. Confirming asks for a new preview, which the lines below
    // set to 3500, and the difference must stop the purchase before an order is saved.
    StorePaymentPage* page = open();
    // The service's price moves between the preview and the confirmation.
    state().answerWith("user/order/preview", standin::replies::ok({{"total_amount", 3500},
                                                                   {"discount_amount", 0},
                                                                   {"balance_amount", 0},
                                                                   {"surplus_amount", 0},
                                                                   {"surplus_credit", 0},
                                                                   {"operation", "new"}}));
    press("store-confirm-order");
    ASSERT_TRUE(until([&] { return !page->busy(); }));
    EXPECT_EQ(page->error(), "The amount or deductions changed. Review and confirm again.");
    // The page has taken over the new amount, so the user reviews the price that a second
    // confirmation would use.
    EXPECT_EQ(page->quote()->totalAmount, 3500);
    EXPECT_EQ(requests("user/order/save"), 0u);
    state().stopAnswering("user/order/preview");

    // Method 1 is withdrawn meanwhile.
    state().answerWith("user/order/getPaymentMethod",
                       standin::replies::ok(standin::StandInJson::array({{{"id", 2},
                                                                          {"name", "USDT"},
                                                                          {"icon", "usdt"},
                                                                          {"handling_fee_fixed", 100},
                                                                          {"handling_fee_percent", 1.5}}})));
    // The list now contains method 2 alone. The page must drop its earlier choice and stop, not
    // move on to another method without asking.
    page->confirm();
    ASSERT_TRUE(until([&] { return !page->busy() && page->error(); }));
    EXPECT_EQ(page->error(), "No payment method is available right now.");
    EXPECT_FALSE(page->method().has_value());
    EXPECT_EQ(requests("user/order/save"), 0u);
}

TEST_F(StorePaymentFlowTest, AnUnpaidOrderBlocksANewOneUntilItIsReplaced) {
    // The old order is made directly through the purchase notifier and for plan 1, while the page
    // opens for plan 2: an unpaid order blocks the purchase of a different plan too.
    const PlatformOrderQuote quote = wait(purchase().preview(1, PlatformPlanPeriod::month, std::nullopt));
    const std::string old = wait(purchase().create(1, PlatformPlanPeriod::month, std::nullopt, quote));
    StorePaymentPage* page = open();
    ASSERT_TRUE(page->blockingOrder().has_value());
    EXPECT_EQ(page->blockingOrder()->tradeNo, old);
    EXPECT_NE(find("store-blocking-order"), nullptr);
    EXPECT_FALSE(active("store-confirm-order"));

    // The answer is queued before the press, because the confirmation dialog takes it as soon as
    // it is asked.
    dialogs_->answers.push_back(true);
    press("store-replace-order");
    ASSERT_TRUE(until([&] { return !page->busy() && !page->blockingOrder(); }));
    ASSERT_EQ(dialogs_->messages.size(), 1u);
    // The question must name the order about to be replaced, plan 1 by the month, and not the plan
    // being bought.
    EXPECT_NE(dialogs_->messages[0].message.indexOf("“Demo · Monthly”"), -1);
    // Status 2 means cancelled, checked at the service and not merely on the page.
    EXPECT_EQ(order(old).status, 2);
    // The fresh preview after the replacement may still be on its way.
    EXPECT_TRUE(until([&] { return active("store-confirm-order"); }));
}

TEST_F(StorePaymentFlowTest, CancellingTheOpenOrderAsksFirstThenStopsFollowingIt) {
    StorePaymentPage* page = open();
    press("store-confirm-order");
    // The page redraws on the next turn: the button is usable once the opening is drawn as done.
    ASSERT_TRUE(until([&] { return !page->busy() && active("store-payment-cancel"); }));
    const std::string tradeNo = *page->tradeNo();

    // First a refusal, then a consent. After the refusal the order must still have status 0 and
    // the page must still be waiting.
    dialogs_->answers.push_back(false);
    press("store-payment-cancel");
    ASSERT_TRUE(until([&] { return dialogs_->messages.size() == 1u && active("store-payment-cancel"); }));
    EXPECT_EQ(order(tradeNo).status, 0) << "declining keeps the order";
    EXPECT_EQ(page->stage(), StorePaymentStage::waiting);

    // Counted after the refusal, so the single extra refresh below belongs to the real
    // cancellation.
    const int refreshes = account().refreshes;
    dialogs_->answers.push_back(true);
    press("store-payment-cancel");
    ASSERT_TRUE(until([&] { return page->stage() == StorePaymentStage::cancelled && !page->busy(); }));
    EXPECT_EQ(order(tradeNo).status, 2);
    EXPECT_FALSE(page->polling());
    EXPECT_EQ(account().refreshes, refreshes + 1);
    EXPECT_FALSE(page->error().has_value());
}

TEST_F(StorePaymentFlowTest, PaymentAppAddressesReachTheLauncherOnlyFromThisPage) {
    // Type 0 delivers a payment code rather than a web address, and this one is a link into a
    // payment app.
    state().answerWith(
        "user/order/checkout",
        standin::replies::replyJson(200, {{"type", 0}, {"data", "alipays://platformapi/startapp?x=1"}}));
    StorePaymentPage* page = open();
    press("store-confirm-order");
    ASSERT_TRUE(until([&] { return !page->busy() && !launched_.empty(); }));
    EXPECT_EQ(launched_, std::vector<QString>{"alipays://platformapi/startapp?x=1"});
    // In this narrow (mobile) layout an openable payment code is a button, not a QR code.
    EXPECT_EQ(find("store-payment-qr"), nullptr);
    EXPECT_NE(find("store-payment-open"), nullptr);
    // The general launcher refuses both app schemes. The list staying at one entry shows that the
    // payment page's own launch was the only one to get through.
    EXPECT_FALSE(dialogs().launchWebUrl("alipays://platformapi/startapp?x=1"));
    EXPECT_FALSE(dialogs().launchWebUrl("weixin://wxpay/bizpayurl?pr=1"));
    EXPECT_EQ(launched_.size(), 1u);
}

TEST_F(StorePaymentFlowTest, AnUnusableCheckoutIsNeverOpened) {
    // The space makes the address invalid. The order has been saved by then, so the page reports
    // the error and keeps the trade number instead of going back to choosing.
    state().answerWith(
        "user/order/checkout",
        standin::replies::replyJson(200, {{"type", 1}, {"data", "https://pay.orbelle.test/a b"}}));
    StorePaymentPage* page = open();
    press("store-confirm-order");
    ASSERT_TRUE(until([&] { return !page->busy() && page->tradeNo(); }));
    settle();
    EXPECT_EQ(page->error(), "Invalid payment information. Retry or check this order.");
    EXPECT_TRUE(launched_.empty());
    EXPECT_EQ(page->stage(), StorePaymentStage::waiting) << "the order stays unpaid and can be continued";
}

TEST_F(StorePaymentFlowTest, SixtyUnansweredPollsPauseAndACheckPollsAtOnceWhileFocusComesAndGoes) {
    StorePaymentPage* page = open();
    press("store-confirm-order");
    ASSERT_TRUE(until([&] { return !page->busy() && !launched_.empty(); }));
    page->applicationActive(false); // the user switched to the browser
    EXPECT_TRUE(page->polling());
    // The order never changes, so all sixty polls find it unpaid. Polling has to go on although
    // the application is inactive.
    for (int i = 0; i < StorePaymentPage::kMaxPolls; ++i)
        tick(page);
    EXPECT_EQ(page->attempts(), 60);
    // After the sixtieth poll the page is still within its limit; one more interval turns it into
    // timedOut and ends the polling.
    clock_.advance(StorePaymentPage::kPollInterval);
    settle();
    EXPECT_EQ(page->stage(), StorePaymentStage::timedOut);
    EXPECT_FALSE(page->polling());
    EXPECT_EQ(
        find<vessa::Text>("store-payment-notice-text")->text(),
        "Automatic checks are paused. You can reopen the payment page or check the order status; this does "
        "not mean the order has expired.");

    // No clock is advanced after this point, so the one new request must come from the press
    // itself. The attempts start over and count it as the first, which is why 1 is expected and
    // not 61.
    const std::size_t before = requests("user/order/check");
    press("store-payment-check");
    ASSERT_TRUE(until([&] { return requests("user/order/check") == before + 1 && !page->busy(); }));
    EXPECT_EQ(page->attempts(), 1);
    EXPECT_EQ(page->stage(), StorePaymentStage::waiting);
    EXPECT_TRUE(page->polling());
}

TEST_F(StorePaymentFlowTest, SigningOutTurnsThePageIntoAccountChangedForGood) {
    StorePaymentPage* page = open();
    press("store-confirm-order");
    ASSERT_TRUE(until([&] { return !page->busy() && !launched_.empty(); }));
    // Copied before signing out, as the order is still needed after the page has let go of the
    // account.
    const std::string tradeNo = *page->tradeNo();
    account().signInAs(std::nullopt);
    settle();
    EXPECT_EQ(page->stage(), StorePaymentStage::accountChanged);
    EXPECT_NE(find("store-payment-done"), nullptr);
    // The order settles at the service only after the sign-out. Three intervals later the page
    // must not have noticed: the state is final, nothing is polled and no sync is started.
    state().setOrderStatus(tradeNo, 3);
    clock_.advance(StorePaymentPage::kPollInterval * 3);
    settle();
    EXPECT_EQ(page->stage(), StorePaymentStage::accountChanged);
    EXPECT_EQ(account().refreshes, 0);
    EXPECT_FALSE(page->polling());
}

TEST_F(StorePaymentFlowTest, TheOrderListSumsTheAmountsAndSendsEachOrderWhereItBelongs) {
    // The 500 cents of balance are deducted from the price of 1500, which leaves 1000 to pay
    // outside. That split is what the price on the card has to add up again.
    state().balanceCents = 500;
    const PlatformOrderQuote quote = wait(purchase().preview(1, PlatformPlanPeriod::month, std::nullopt));
    const std::string cancelled = wait(purchase().create(1, PlatformPlanPeriod::month, std::nullopt, quote));
    // Leaves one cancelled and one unpaid order in the list, so that both destinations can be
    // checked.
    wait(purchase().cancel(cancelled));
    const std::string unpaid = wait(purchase().create(1, PlatformPlanPeriod::month, std::nullopt, quote));
    pushStoreOrdersPage(home_);
    ASSERT_TRUE(until([&] { return find(QString::fromStdString("store-order-" + unpaid)) != nullptr; }));
    auto* page = host_->host()->findChild<StoreOrdersPage*>();
    ASSERT_EQ(page->orders()->size(), 2u);
    QWidget* card = find(QString::fromStdString("store-order-" + unpaid));
    // The price counts the balance deducted: 10.00 paid outside plus 5.00 of balance.
    EXPECT_EQ(card->findChild<vessa::Text*>("store-order-price")->text(), "¥15.00");
    EXPECT_TRUE(card->findChild<vessa::Text*>("store-order-subtitle")->text().endsWith("\nUnpaid"));
    // The unpaid card carries a countdown of its own.
    EXPECT_NE(card->findChild<StoreOrderCountdown*>(), nullptr);

    // Picks the order by its status, so the test does not depend on how the list is sorted. A
    // cancelled order leads to the details and must not open a payment page.
    page->openOrder(page->orders()->at(0).status == 2 ? page->orders()->at(0) : page->orders()->at(1));
    ASSERT_TRUE(until([&] { return find("store-order-details") != nullptr; }));
    EXPECT_EQ(host_->host()->findChild<StorePaymentPage*>(), nullptr);
    EXPECT_EQ(find<vessa::Text>("store-order-status")->text(), "Order cancelled");
    navigator_->pop();
    settle();
    const std::size_t listed = requests("user/order/fetch");
    ASSERT_TRUE(until([&] { return requests("user/order/fetch") > listed - 1 && page->orders(); }));

    // Picks the unpaid order by its trade number. It leads to the payment page, which continues
    // that order and starts at waiting instead of choosing.
    page->openOrder(page->orders()->at(0).tradeNo == unpaid ? page->orders()->at(0) : page->orders()->at(1));
    ASSERT_TRUE(until([&] {
        auto* payment = host_->host()->findChild<StorePaymentPage*>();
        return payment && payment->tradeNo();
    }));
    EXPECT_EQ(host_->host()->findChild<StorePaymentPage*>()->tradeNo(), unpaid);
    EXPECT_EQ(host_->host()->findChild<StorePaymentPage*>()->stage(), StorePaymentStage::waiting);
    navigator_->pop(); // the list's wait for the page ends with it
    settle();
}

TEST_F(StorePaymentFlowTest, TheCouponPageValidatesByAPreviewAndNoCouponClosesWithNone) {
    const std::vector<PlatformPlan> plans = wait(container().notifier(platformPlansProvider).future());
    vessa::RouteFuture chosen =
        showStoreCouponsPage(home_, plans.at(0), PlatformPlanPeriod::month, std::nullopt);
    settle();
    auto* field = find<vessa::TextField>("store-coupon-field");
    ASSERT_NE(field, nullptr);
    // Spaces alone count as empty, so neither text can be applied.
    for (const char* blank : {"", "   "}) {
        field->controller()->setText(blank);
        settle(2);
        EXPECT_FALSE(active("store-coupon-apply")) << "'" << blank << "'";
    }
    // A rejected code keeps the page open and the future unfinished, and leaves the text as typed,
    // with its spaces, for the user to correct.
    field->controller()->setText(" WRONG ");
    settle(2);
    press("store-coupon-apply");
    auto* page = host_->host()->findChild<StoreCouponsPage*>();
    ASSERT_TRUE(until([&] { return !page->busy() && page->error(); }));
    EXPECT_FALSE(chosen.isDone());
    EXPECT_EQ(find<vessa::TextField>("store-coupon-field")->controller()->text(), " WRONG ");

    find<vessa::TextField>("store-coupon-field")->controller()->setText("SAVE10");
    settle(2);
    press("store-coupon-apply");
    ASSERT_TRUE(until([&] { return chosen.isDone(); }));
    EXPECT_EQ(chosen.value().value<StoreCouponChoice>().code, "SAVE10");
    // The first page must be gone before the second opens, or the lookups by name could still find
    // it.
    ASSERT_TRUE(until([&] { return host_->host()->findChildren<StoreCouponsPage*>().isEmpty(); }));

    vessa::RouteFuture none = showStoreCouponsPage(home_, plans.at(0), PlatformPlanPeriod::month, "SAVE10");
    settle();
    press("store-coupon-none");
    ASSERT_TRUE(until([&] { return none.isDone(); }));
    // Choosing no coupon still returns a StoreCouponChoice, with an empty code. The conversion
    // check tells that answer apart from a page closed without any choice.
    ASSERT_TRUE(none.value().canConvert<StoreCouponChoice>());
    EXPECT_EQ(none.value().value<StoreCouponChoice>().code, std::nullopt);
}

TEST_F(StorePaymentFlowTest, TheCountdownShowsMinutesUncappedAndReportsTheExpiryOnce) {
    PlatformOrder order;
    order.tradeNo = "1";
    order.status = 0;
    // Dividing by one second turns the fake clock's time into whole seconds. Using it as server
    // time and as time of receipt leaves no offset between the two clocks.
    const std::int64_t now = clock_.now().time_since_epoch() / 1s;
    order.serverTime = now;
    order.receivedAtMs = now * 1000;
    // 14 * 60 + 5 is 845 seconds, shown as 14:05.
    order.expiresAt = now + 14 * 60 + 5;
    int expired = 0;
    auto* countdown = new StoreOrderCountdown(
        order, [&] { ++expired; }, home_);
    countdown->show();
    EXPECT_EQ(countdown->text(), "Payment time remaining 14:05");
    // 7200 seconds are 120 minutes. The minutes simply go on past 59, with no field for hours.
    order.expiresAt = now + 7200;
    countdown->setOrder(order);
    EXPECT_EQ(countdown->text(), "Payment time remaining 120:00");
    // One second is left and three are let pass, so the display has to stop at 00:00 and the
    // callback must run once, not on each later second.
    order.expiresAt = now + 1;
    countdown->setOrder(order);
    for (int i = 0; i < 3; ++i) {
        clock_.advance(1s);
        settle(5);
    }
    EXPECT_EQ(countdown->text(),
              "Payment time remaining 00:00\nPayment window expired. Please place a new order.");
    EXPECT_EQ(expired, 1);
    // An order that is no longer unpaid has nothing to count down, so the widget hides itself.
    order.status = 3;
    countdown->setOrder(order);
    EXPECT_FALSE(countdown->isVisible());
    // Deleted here because its callback refers to the local variable expired.
    delete countdown;
}

} // namespace
} // namespace orbelle
