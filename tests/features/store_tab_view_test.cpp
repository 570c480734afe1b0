// The Store tab against the stand-in service: the plan list, a plan asked for by another screen,
// reloads, and buying with a sign-in on the way.
#include "app/common/preferences.h"
#include "app/common/secure_store.h"
#include "app/features/platform_login_page.h"
#include "app/features/store_orders_page.h"
#include "app/features/store_payment_page.h"
#include "app/features/store_tab_view.h"
#include "app/l10n/app_localizations.h"
#include "app/platform/platform_api.h"
#include "app/platform/platform_config.h"
#include "app/providers/app.h"
#include "app/providers/global_state.h"
#include "app/providers/platform_account.h"
#include "app/providers/platform_store.h"
#include "app/widgets/inline_message.h"
#include "testing/screen_harness.h"
#include "tests/support/database_fixture.h"
#include "tests/support/fake_clock.h"
#include "tests/support/screen_turn.h"
#include "tests/support/test_home.h"
#include "tools/orbelle-platform/platform_service.h"
#include "tools/orbelle-platform/platform_service_state.h"
#include "vessa_ui/controls/button.h"
#include "vessa_ui/controls/press_surface.h"
#include "vessa_ui/editing/text_editing.h"
#include "vessa_ui/overlays/navigator.h"
#include "vessa_ui/overlays/page_routes.h"
#include "vessa_ui/shell/app_bar.h"
#include "vessa_ui/text/text.h"

#include <QApplication>
#include <QCoreApplication>
#include <QElapsedTimer>

#include <gtest/gtest.h>

namespace orbelle {
namespace {

using namespace std::chrono_literals;

// The real account on the stand-in, without the core: nothing to stop, no profile to import.
class StoreTabAccount : public PlatformAccount {
protected:
    QCoro::Task<void> stopConnection() override { co_return; }
    // The answer comes at once without a request, and the address matches the account that the
    // fixture registers with the service.
    QCoro::Task<PlatformSubscription> fetchSubscription(std::string, PlatformCancelToken) override {
        PlatformSubscription plan;
        plan.email = "buyer@orbelle.test";
        co_return plan;
    }
};

// The stand-in service with two origins, and what its plan and order routes were asked.
struct StoreStandIn {
    // Without a service the client knows no origin, as in a program that has none configured.
    std::shared_ptr<PlatformApi> client(bool configured = true) const {
        auto config = std::make_shared<PlatformConfig>();
        config->platformId = platform.platformId();
        if (configured) config->apiOrigins = service.origins();
        PlatformApiOptions options;
        options.config = std::move(config);
        options.http = PlatformHttpOptions{platform.caCertificates(), service.testHosts()};
        return std::make_shared<PlatformApi>(std::move(options));
    }
    // Requests are gathered from both origins because the client may use either. The result is
    // grouped by origin, so it is in order of arrival only within one origin.
    std::vector<standin::StandInRequest> requestsTo(const std::string& route) const {
        std::vector<standin::StandInRequest> found;
        for (std::size_t i = 0; i < service.originCount(); ++i)
            for (const auto& r : service.requests(i))
                if (r.path.substr(0, r.path.find('?')) == "/api/v1/" + route) found.push_back(r);
        return found;
    }
    // All origins fail together, otherwise the client could get its answer from the one that still
    // works.
    void setAllFaults(standin::OriginFault fault) {
        for (std::size_t i = 0; i < service.originCount(); ++i)
            service.setFault(i, fault);
    }
    // The service is built from the platform, so the platform has to be declared first. Members
    // are constructed in this order and destroyed in reverse.
    standin::StandInPlatform platform;
    standin::StandInPlatformService service{platform, 2};
};

class StoreTabFlowTest : public ::testing::Test {
protected:
    // The flag decides only whether the client is given the service's origins; the service itself
    // runs in both cases. The account factory is replaced so that signing in needs no VPN core.
    explicit StoreTabFlowTest(bool configured = true)
        : scope_({preferencesService.overrideWith(prefs_), secureStoreService.overrideWith(db_.secrets),
                  platformAccountFactoryService.overrideWithValue([] {
                      return std::shared_ptr<PlatformAccount>(std::make_shared<StoreTabAccount>());
                  })}) {
        // The tests compare English texts and find the orders button by its English tooltip, so
        // the language is fixed first.
        AppLocalizations::load("en");
        stand_.service.addAccount("buyer@orbelle.test", "password1");
        std::vector<Override> overrides = {platformApiProvider.overrideWithValue(stand_.client(configured)),
                                           platformStorageProvider.overrideWithValue(&db_.secrets)};
        host_ = std::make_unique<::test::ScreenHost>(
            ::test::ScreenHostOptions{.size = QSize(420, 900), .overrides = std::move(overrides)});
        globalState().setPackageInfo({"Orbelle VPN", "orbelle", "1.0.0", "1"});
    }
    ~StoreTabFlowTest() override {
        // Focus is taken away while the widgets still exist, before the tree that holds the
        // focused field is deleted.
        if (QWidget* focused = QApplication::focusWidget()) focused->clearFocus();
        // The navigator goes before the host and the service, whose members outlive this body. The
        // turns after it let work that was already queued finish. In a test that never opened the
        // view the pointer is null and the delete does nothing.
        delete navigator_;
        settle();
        // Pending database work is finished here, while the database fixture is still alive.
        db_.drain();
    }

    SimpleStoreView* open() {
        navigator_ = new vessa::Navigator(host_->host());
        // The route builds the view through this callback, and view_ is set only then. The view is
        // therefore returned after the turns below, not straight after the route is added.
        navigator_->add(std::make_unique<vessa::HomeRoute>([this](QWidget* parent) {
            view_ = new SimpleStoreView(container(), parent);
            return view_;
        }));
        host_->setContent(navigator_);
        host_->show();
        settle();
        return view_;
    }

    ProviderContainer& container() { return *host_->container(); }
    PlatformAccount& account() { return container().notifier(platformAccountProvider); }

    // While waiting for an answer a turn lasts at least the application time it adds: the client's
    // connection time-outs run on the application clock and must never beat a real handshake on a
    // busy machine.
    void step(std::chrono::milliseconds realFloor = {}) {
        test::screenTurn(*host_->clock(), clock_, 10ms, realFloor);
    }
    void settle(int turns = 30) {
        // Thirty turns add 300 ms of application time but may pass almost at once in real time.
        // This suits work inside the program; an answer from the service needs until.
        for (int i = 0; i < turns; ++i)
            step();
    }
    // Bounded by real time: the answers come over real sockets, slower on a busy machine.
    bool until(const std::function<bool()>& done, int seconds = 20) {
        QElapsedTimer timer;
        timer.start();
        // Each turn lasts at least 10 ms of real time here, matching the application time it adds.
        // The condition is checked once more after the loop, so a result from the last turn still
        // counts.
        while (!done() && timer.elapsed() < seconds * 1000)
            step(10ms);
        return done();
    }
    // Only visible widgets count, so a page that exists but is hidden is not found. Without a name
    // the first visible widget of the type is returned, and null means there is none.
    template <class W> W* find(const char* name = nullptr) {
        for (W* w : host_->host()->findChildren<W*>(name ? QString(name) : QString()))
            if (w->isVisible()) return w;
        return nullptr;
    }
    // A failed ASSERT leaves only this function, and the calling test goes on, so a later failure
    // in the same test can be a consequence of this one.
    void press(QWidget* button) {
        ASSERT_NE(button, nullptr);
        auto* styled = qobject_cast<vessa::StyledButton*>(button);
        ASSERT_NE(styled, nullptr);
        ASSERT_TRUE(styled->isActive()) << button->objectName().toStdString() << " is disabled";
        // The surface is activated directly, without mouse events. The check for an active button
        // comes first so that a disabled one fails here with its name.
        styled->surface()->activate();
        step();
    }
    bool listShown() {
        // There is no plan list until plans have arrived, so null is tested before the model is
        // read. The view must already be open.
        return until([&] { return view_->planList() && !view_->planList()->model().offers.empty(); });
    }
    std::size_t fetches() {
        // Plans come from one route for guests and another for signed-in users. Adding both keeps
        // the count valid in either state.
        return stand_.requestsTo("guest/plan/fetch").size() + stand_.requestsTo("user/plan/fetch").size();
    }
    // The plan and period the payment page asked the service to price.
    std::string previewed() {
        const auto previews = stand_.requestsTo("user/order/preview");
        if (previews.empty()) return "";
        // The last preview is read. A body with plan_id 1 and period quarter_price gives
        // 1:quarter_price, and missing fields read as 0 and an empty period.
        const Json body = Json::parse(previews.back().body);
        return std::to_string(body.value("plan_id", 0)) + ":" + body.value("period", std::string());
    }

    // The order of the members matters: the scope's overrides use the preferences and the
    // database, and the host's overrides use the service and the database, so each is declared
    // after what it uses.
    test::FakeClock clock_;
    test::TestHome testHome_;
    Preferences prefs_;
    test::DatabaseFixture db_;
    ServiceScope scope_;
    StoreStandIn stand_;
    std::unique_ptr<::test::ScreenHost> host_;
    vessa::Navigator* navigator_ = nullptr;
    SimpleStoreView* view_ = nullptr;
};

TEST_F(StoreTabFlowTest, SignedOutBuyingSignsInThenOpensThePaymentPage) {
    open();
    ASSERT_TRUE(listShown());
    // The stand-in sells Demo (month, quarter, year) and Pro (month, year).
    EXPECT_EQ(view_->planList()->model().tiers.size(), 2u);
    StorePeriodChoice* quarter = view_->planList()->offerRow("store-offer-1-quarter");
    ASSERT_NE(quarter, nullptr);
    // The quarter is chosen because it is not the first offer. A selection lost during the sign-in
    // would show up as another period at the end.
    quarter->surface()->activate();
    settle();
    // The checkout total leaves out empty decimals, unlike formatStoreOrderPrice, which would
    // write ¥40.00.
    EXPECT_EQ(find<vessa::Text>("store-checkout-total")->text(), "¥40");

    press(find<QWidget>("store-buy"));
    PlatformLoginPage* login = nullptr;
    // The condition also stores the page it finds, so login is set once the wait succeeds.
    ASSERT_TRUE(until([&] { return (login = find<PlatformLoginPage>()) != nullptr; }));
    // The submit button is awaited separately, as the page can be visible before its form is.
    ASSERT_TRUE(until([&] { return find<QWidget>("platform-login-submit") != nullptr; }));
    login->emailController()->setText("buyer@orbelle.test");
    login->passwordController()->setText("password1");
    press(find<QWidget>("platform-login-submit"));
    ASSERT_TRUE(until([&] { return find<StorePaymentPage>() != nullptr; }));
    EXPECT_TRUE(account().token().has_value());
    // The payment page appears before its price request reaches the service, so the request has
    // its own wait.
    ASSERT_TRUE(until([&] { return !previewed().empty(); }));
    // Plan 1 with the quarter shows that the choice made while signed out survived the sign-in.
    EXPECT_EQ(previewed(), "1:quarter_price");
}

TEST_F(StoreTabFlowTest, AbandonedSignInOpensNothing) {
    open();
    ASSERT_TRUE(listShown());
    press(find<QWidget>("store-buy"));
    ASSERT_TRUE(until([&] { return find<PlatformLoginPage>() != nullptr; }));
    ASSERT_TRUE(navigator_->canPop());
    navigator_->pop();
    // Popping takes some turns to complete. Only when nothing is left to pop is the store alone on
    // the navigator again.
    ASSERT_TRUE(until([&] { return !navigator_->canPop(); }));
    // A hundred turns, one second of application time, give a wrongly opened payment page the
    // chance to appear before its absence is checked.
    settle(100);
    EXPECT_EQ(find<StorePaymentPage>(), nullptr);
    EXPECT_TRUE(stand_.requestsTo("user/order/preview").empty());
}

TEST_F(StoreTabFlowTest, TheOrdersActionOpensTheOrdersAfterASignIn) {
    open();
    vessa::AppBarActionButton* orders = nullptr;
    // The button is recognised by its tooltip among all app bar actions, and the pointer stays
    // null if none matches.
    for (auto* button : host_->host()->findChildren<vessa::AppBarActionButton*>())
        if (button->data().tooltip == "Orders") orders = button;
    ASSERT_NE(orders, nullptr);
    orders->surface()->activate();
    PlatformLoginPage* login = nullptr;
    ASSERT_TRUE(until([&] { return (login = find<PlatformLoginPage>()) != nullptr; }));
    // The orders page must not be there yet, since the sign-in comes first.
    EXPECT_EQ(find<StoreOrdersPage>(), nullptr);
    ASSERT_TRUE(until([&] { return find<QWidget>("platform-login-submit") != nullptr; }));
    login->emailController()->setText("buyer@orbelle.test");
    login->passwordController()->setText("password1");
    press(find<QWidget>("platform-login-submit"));
    ASSERT_TRUE(until([&] { return find<StoreOrdersPage>() != nullptr; }));
    navigator_->pop(); // the action waits for the orders page to close
    EXPECT_TRUE(until([&] { return !navigator_->canPop(); }));
}

TEST_F(StoreTabFlowTest, APlanRequestOpensItsTierOnceWithItsFirstSelectableOffer) {
    open();
    ASSERT_TRUE(listShown());
    StorePlanList* list = view_->planList();
    // The year of the first tier is selected beforehand. The month expected later then proves that
    // the request replaced the earlier selection and did not carry its period over.
    list->offerRow("store-offer-1-year")->surface()->activate();
    settle();
    // What the Locations screen does for a locked line.
    container().notifier(storePlanRequestProvider).setState(2);
    // The view clears the request when it takes it up, so an empty provider is the sign that it
    // was handled.
    ASSERT_TRUE(until([&] { return !container().read(storePlanRequestProvider).has_value(); }));
    settle();
    ASSERT_EQ(view_->planList(), list) << "the list keeps its state";
    EXPECT_EQ(list->model().currentTierId, 2);
    ASSERT_NE(list->model().selectedOffer(), nullptr);
    EXPECT_EQ(list->model().selectedOffer()->plan.id, 2);
    EXPECT_EQ(list->model().selectedOffer()->period, PlatformPlanPeriod::month);

    // The request is used once: a later choice of the user stands.
    list->findChild<StoreTierSelector*>()->segment(0)->activate();
    settle();
    EXPECT_EQ(list->model().currentTierId, 1);
}

TEST_F(StoreTabFlowTest, ReturningToTheTabReloadsAndAFailedReloadKeepsTheList) {
    open();
    ASSERT_TRUE(listShown());
    // The count is taken after the first load, so a later increase can come only from a reload.
    const std::size_t before = fetches();
    container().notifier(currentPageLabelProvider).toPage(PageLabel::simpleLines);
    settle();
    // Leaving the tab must not fetch anything; the reload belongs to the return.
    EXPECT_EQ(fetches(), before);

    // The fault is set before the return so that the reload meets it.
    stand_.setAllFaults(standin::OriginFault::unavailable);
    container().notifier(currentPageLabelProvider).toPage(PageLabel::simpleStore);
    // Waiting for a new request proves that a reload was really tried. Without it the checks below
    // would also pass if nothing had happened.
    ASSERT_TRUE(until([&] { return fetches() > before; }));
    // The request is counted when it reaches the service, before the client has dealt with the
    // failure, so more turns follow.
    settle(200);
    ASSERT_NE(view_->planList(), nullptr);
    EXPECT_EQ(view_->planList()->model().tiers.size(), 2u);
    // With a list already on screen the failure stays silent; the error message is for a first
    // load that has nothing to show.
    EXPECT_EQ(find<InlineMessage>("store-load-error"), nullptr);
}

TEST_F(StoreTabFlowTest, AFailedFirstLoadOffersRetry) {
    // The service has to fail before the view opens, because opening starts the first load.
    stand_.setAllFaults(standin::OriginFault::unavailable);
    open();
    InlineMessage* error = nullptr;
    ASSERT_TRUE(until([&] { return (error = find<InlineMessage>("store-load-error")) != nullptr; }));
    EXPECT_FALSE(error->message().isEmpty());
    stand_.setAllFaults(standin::OriginFault::none);
    // The client avoids an origin that failed for a while, measured on the application clock.
    // Moving that clock forward makes the retry reach the service without a real wait.
    clock_.advance(61s); // the failed origins' cool-down
    press(find<QWidget>("store-retry"));
    EXPECT_TRUE(listShown());
}

class StoreTabUnconfiguredTest : public StoreTabFlowTest {
protected:
    // Only the client's origins are left out. The service still runs and records, which gives the
    // zero request count in the test its meaning.
    StoreTabUnconfiguredTest() : StoreTabFlowTest(false) {}
};

TEST_F(StoreTabUnconfiguredTest, ShowsThatNoServiceIsConfigured) {
    open();
    // There is no answer to wait for, so a fixed number of turns is run before the message is
    // looked up.
    settle(100);
    auto* message = find<InlineMessage>("store-not-configured");
    ASSERT_NE(message, nullptr);
    EXPECT_EQ(message->message(), "The platform service address has not been configured.");
    EXPECT_EQ(fetches(), 0u);
    // The message takes the place of the list, so no plan list may have been built.
    EXPECT_EQ(view_->planList(), nullptr);
}

} // namespace
} // namespace orbelle
