// The Store tab's rows, benefits and checkout as the user sees them, and the list's layout by width.
#include "app/features/store_layout_widgets.h"
#include "app/features/store_tab_view.h"
#include "app/l10n/app_localizations.h"
#include "testing/screen_harness.h"
#include "tests/support/recording_dialogs_host.h"
#include "vessa_ui/controls/button.h"
#include "vessa_ui/controls/press_surface.h"
#include "vessa_ui/scrolling/scroll_position.h"
#include "vessa_ui/scrolling/scroll_view.h"
#include "vessa_ui/text/text.h"
#include "vessa_ui/theme/media_query.h"
#include "vessa_ui/theme/surface_level.h"

#include <QCoreApplication>
#include <QTest>

#include <gtest/gtest.h>

namespace orbelle {
namespace {

using namespace std::chrono_literals;
using P = PlatformPlanPeriod;

// Sets only what an offer needs: id, name, prices and the purchasable flag. Prices are in cents,
// so 3000 is expected on screen as ¥30. A test that needs benefits, traffic or limits sets them on
// the returned plan.
PlatformPlan widgetPlan(std::int64_t id, std::map<P, std::int64_t> prices) {
    PlatformPlan plan;
    plan.id = id;
    plan.name = "Plan " + std::to_string(id);
    plan.prices = std::move(prices);
    plan.purchasable = true;
    return plan;
}

// Leaves out a text that is itself hidden. A text under a hidden parent can still be listed,
// because its own flag is enough to pass the second half of the condition.
QStringList textsIn(const QWidget* root) {
    QStringList texts;
    for (const vessa::Text* text : root->findChildren<vessa::Text*>())
        if (text->isVisibleTo(root->window()) || !text->isHidden()) texts << text->text();
    return texts;
}

// One ScreenHost at a time holds the widget under test. Putting up another replaces screen_, so a
// test finishes with one widget before it hosts the next.
class StoreWidgetsTest : public ::testing::Test {
protected:
    // The expectations are literal English strings, so the language is fixed before any widget is
    // built.
    StoreWidgetsTest() { AppLocalizations::load("en"); }

    // Takes a widget made without a parent and hands it to the new host. The size matters to the
    // widgets that change their layout by width, so tests of narrow layouts pass their own.
    void host(QWidget* widget, QSize size = QSize(390, 400)) {
        screen_ = std::make_unique<::test::ScreenHost>(::test::ScreenHostOptions{.size = size});
        widget->setParent(screen_->host());
        screen_->setContent(widget);
        screen_->show();
        settle();
    }
    // Handles queued events first, then moves the screen's clock by 400 ms, then handles whatever
    // that step posted. The time is the test clock's, so nothing sleeps.
    void settle() {
        QCoreApplication::processEvents();
        screen_->clock()->advance(400ms);
        QCoreApplication::processEvents();
    }
    // Builds the row with the host as its parent from the start, unlike host(), which takes over a
    // finished widget. Use the returned row before the next call, which replaces screen_.
    StorePeriodChoice* row(StorePeriodChoiceParams params) {
        screen_ = std::make_unique<::test::ScreenHost>(::test::ScreenHostOptions{.size = QSize(390, 120)});
        auto* choice = new StorePeriodChoice(std::move(params), screen_->host());
        screen_->setContent(choice);
        screen_->show();
        settle();
        return choice;
    }
    QString textOf(const QWidget* root, const char* name) {
        const auto* text = root->findChild<vessa::Text*>(name);
        return text ? text->text() : QString("<none>");
    }

    // Assigning a new host builds it first and destroys the previous one afterwards.
    std::unique_ptr<::test::ScreenHost> screen_;
};

TEST_F(StoreWidgetsTest, PeriodRowsShowPriceNoteAndTag) {
    struct RowCase {
        P period;
        std::int64_t cents;
        bool best;
        QString price;
        QString note;
        QString tag;
    };
    // The note divides the price by the months of the period: 3000 / 3 gives ¥10.00 and 10000 / 12
    // gives ¥8.33. The price drops its decimals for whole amounts (¥30) and keeps them otherwise
    // (¥29.90), while the monthly figure has two decimals either way. The first two cases differ
    // only in best, which replaces the quarter's own tag.
    const std::vector<RowCase> cases = {
        {P::quarter, 3000, false, "¥30", "About ¥10.00/month", "Most popular"},
        {P::quarter, 3000, true, "¥30", "About ¥10.00/month", "Best value"},
        {P::month, 2990, false, "¥29.90", "Pay monthly", "<none>"},
        {P::year, 10000, false, "¥100", "About ¥8.33/month", "<none>"},
    };
    for (const RowCase& c : cases) {
        SCOPED_TRACE(c.price.toStdString() + " " + std::string(enumName(c.period)));
        StorePeriodChoice* choice = row({.key = "store-offer-1-x",
                                         .offer = {widgetPlan(1, {{c.period, c.cents}}), c.period},
                                         .best = c.best});
        EXPECT_EQ(textOf(choice, "store-offer-price"), c.price);
        EXPECT_EQ(textOf(choice, "store-offer-note"), c.note);
        EXPECT_EQ(choice->tag().value_or("<none>"), c.tag);
        EXPECT_EQ(choice->objectName(), "store-offer-1-x");
    }
}

TEST_F(StoreWidgetsTest, SelectedRowIsTintedAndTapsRun) {
    int taps = 0;
    StorePeriodChoice* choice = row({.key = "k",
                                     .offer = {widgetPlan(1, {{P::month, 100}}), P::month},
                                     .selected = true,
                                     .onTap = [&taps] { ++taps; }});
    const vessa::ColorScheme& scheme = screen_->colorScheme();
    EXPECT_EQ(choice->borderColor(), scheme.primary);
    // Compares the fill with the colour of the surface level the row reports. Only a difference is
    // required, so the exact tint can change without breaking this test.
    EXPECT_NE(choice->fillColor(), vessa::colorOf(vessa::raisedSurfaceLevel(choice), scheme));
    QTest::mouseClick(choice->surface(), Qt::LeftButton, {}, choice->surface()->rect().center());
    settle();
    EXPECT_EQ(taps, 1);
    // The info control belongs to restricted rows; an ordinary one must return null here, which
    // the next test relies on to tell the two apart.
    EXPECT_EQ(choice->restrictedInfo(), nullptr);
}

// The row is restricted and selected at once, and it has a working onTap, so an unchanged count
// shows that the restriction wins over the callback.
TEST_F(StoreWidgetsTest, RestrictedRowIgnoresTapsAndExplainsWhy) {
    // Created before the row so that it is in place when the explanation is asked for; it keeps
    // the message for the checks below.
    test::RecordingDialogsHost dialogsHost;
    int taps = 0;
    StorePeriodChoice* choice = row({.key = "k",
                                     .offer = {widgetPlan(1, {{P::month, 100}}), P::month},
                                     .selected = true,
                                     .restricted = true,
                                     .onTap = [&taps] { ++taps; }});
    // Aims near the left edge at half height rather than at the centre, to press the row itself
    // and not its info control.
    QTest::mouseClick(choice->surface(), Qt::LeftButton, {}, QPoint(30, choice->surface()->height() / 2));
    settle();
    EXPECT_EQ(taps, 0);
    EXPECT_FALSE(choice->surface()->isActive());
    // Although the row was passed as selected, its radio mark must carry no accessible name while
    // it is restricted.
    EXPECT_EQ(choice->findChild<QWidget*>("store-radio-mark")->accessibleName(), QString());

    ASSERT_NE(choice->restrictedInfo(), nullptr);
    QTest::mouseClick(choice->restrictedInfo()->surface(), Qt::LeftButton);
    settle();
    // ASSERT rather than EXPECT, because the next lines index messages[0].
    ASSERT_EQ(dialogsHost.messages.size(), 1u);
    EXPECT_EQ(dialogsHost.messages[0].title, "Billing period");
    EXPECT_EQ(dialogsHost.messages[0].message,
              "This option is unavailable for your current plan. Choose another option or contact support.");
}

// The device limit decides which form the panel takes: without it the benefit texts, with it the
// three metrics, even when the limit is 0.
TEST_F(StoreWidgetsTest, MetricsOrBenefitTexts) {
    const AppLocalizations& l10n = currentAppLocalizations();
    PlatformPlan plan = widgetPlan(1, {{P::month, 100}});
    plan.benefits = {"Streaming", "No logs"};
    plan.transferEnable = 100;
    // Without the device limit: the benefit texts.
    EXPECT_TRUE(storePlanMetrics(l10n, plan).empty());
    auto* texts = new StorePlanBenefits({.plan = plan, .planName = "Pro"});
    host(texts);
    EXPECT_EQ(texts->metrics(), nullptr);
    EXPECT_TRUE(textsIn(texts).contains("Streaming"));
    EXPECT_TRUE(textsIn(texts).contains("Pro benefits"));

    // A limit of 0 and a speed limit that was never set both read as "Unlimited" with an empty
    // unit. Reset method 9 has no wording of its own here, so the traffic gets the plain label
    // "Data allowance".
    plan.deviceLimit = 0;
    plan.resetTrafficMethod = 9;
    EXPECT_EQ(storePlanMetrics(l10n, plan),
              (std::vector<StoreMetric>{{"100", "GB", "Data allowance"},
                                        {"Unlimited", "", "Available devices"},
                                        {"Unlimited", "", "Connection speed"}}));
    // Real limits bring their units, and reset method 1 turns the traffic label into "Data resets
    // monthly".
    plan.deviceLimit = 3;
    plan.speedLimit = 200;
    plan.resetTrafficMethod = 1;
    EXPECT_EQ(storePlanMetrics(l10n, plan), (std::vector<StoreMetric>{{"100", "GB", "Data resets monthly"},
                                                                      {"3", "devices", "Available devices"},
                                                                      {"200", "Mbps", "Connection speed"}}));

    // With the device limit still 3, the "Unlimited" looked for below can come only from the
    // speed.
    plan.speedLimit.reset();
    auto* metrics = new StorePlanBenefits({.plan = plan, .planName = "Pro", .compact = true});
    host(metrics);
    ASSERT_NE(metrics->metrics(), nullptr);
    EXPECT_FALSE(textsIn(metrics).contains("Streaming"));
    EXPECT_TRUE(textsIn(metrics).contains("Unlimited"));
    EXPECT_FALSE(metrics->metricsInColumn());
    // Replaces the host of the wide panel before the narrow one is created.
    host(new QWidget(), QSize(200, 400));
    auto* narrow = new StorePlanBenefits({.plan = plan, .planName = "Pro", .compact = true});
    host(narrow, QSize(250, 600)); // 250 less the panel's padding is under 240
    EXPECT_TRUE(narrow->metricsInColumn());
}

TEST_F(StoreWidgetsTest, CheckoutRenewsTheAccountsOwnPlan) {
    const StoreOffer offer{widgetPlan(7, {{P::year, 12000}}), P::year};
    struct RenewCase {
        std::optional<std::int64_t> planId;
        SimpleAccountStatus status;
        QString label;
    };
    // "Renew" needs both the offer's own plan id (7) and a paid or expired account. An exhausted
    // account on the same plan, another plan's id and a guest all get "Buy now".
    const std::vector<RenewCase> cases = {
        {7, SimpleAccountStatus::paid, "Renew"},
        {7, SimpleAccountStatus::expired, "Renew"},
        {7, SimpleAccountStatus::exhausted, "Buy now"},
        {8, SimpleAccountStatus::paid, "Buy now"},
        {std::nullopt, SimpleAccountStatus::guest, "Buy now"},
    };
    for (const RenewCase& c : cases) {
        SCOPED_TRACE(c.label.toStdString());
        auto* checkout = new StoreCheckout({.offer = offer,
                                            .planName = "Plan 7",
                                            .account = {c.planId, c.status, c.planId.has_value()},
                                            .onBuy = [] {}});
        host(checkout, QSize(500, 600));
        EXPECT_EQ(checkout->button()->findChild<vessa::Text*>()->text(), c.label);
        EXPECT_EQ(checkout->total()->text(), "¥120");
        // The note depends on whether there is a plan id, not on the button's label: the account
        // on plan 8 still gets the sync text.
        EXPECT_EQ(textOf(checkout, "store-checkout-note"),
                  c.planId ? "Your plan and routes sync to this account automatically after purchase."
                           : "Sign in to buy. Your plan syncs to your account");
    }
}

// The two halves also cover the layout: at the default 390 wide the compact checkout keeps price
// and button side by side, at 250 it stacks them.
TEST_F(StoreWidgetsTest, CheckoutWithoutBuyIsDisabled) {
    int bought = 0;
    auto* enabled = new StoreCheckout({.offer = {widgetPlan(1, {{P::month, 100}}), P::month},
                                       .planName = "P",
                                       .compact = true,
                                       .onBuy = [&bought] { ++bought; }});
    host(enabled);
    QTest::mouseClick(enabled->button()->surface(), Qt::LeftButton);
    settle();
    EXPECT_EQ(bought, 1);
    EXPECT_FALSE(enabled->stacked());

    // No onBuy is passed, and that alone must leave the button inactive.
    auto* disabled =
        new StoreCheckout({.offer = {widgetPlan(1, {{P::month, 100}}), P::month}, .compact = true});
    host(disabled, QSize(250, 300));
    EXPECT_FALSE(disabled->button()->isActive());
    EXPECT_TRUE(disabled->stacked()) << "under 260 the price and button stack";
}

TEST_F(StoreWidgetsTest, ListLayoutFollowsWidthAndTextScale) {
    const std::vector<PlatformPlan> plans = {widgetPlan(1, {{P::month, 3000}, {P::quarter, 8100}}),
                                             widgetPlan(2, {{P::month, 5000}})};
    struct LayoutCase {
        int width;
        double scale;
        bool compact;
    };
    // The limit lies at 780 for normal text: 779 is compact and 780 is not. The 1000 wide pair
    // shows that larger text (1.3) makes even a wide list compact.
    for (const LayoutCase& c : {LayoutCase{779, 1.0, true}, LayoutCase{780, 1.0, false},
                                LayoutCase{1000, 1.3, true}, LayoutCase{1000, 1.0, false}}) {
        SCOPED_TRACE(std::to_string(c.width) + " at " + std::to_string(c.scale));
        screen_ =
            std::make_unique<::test::ScreenHost>(::test::ScreenHostOptions{.size = QSize(c.width, 800)});
        // Copies the current data and changes the text scale alone, before the list exists, so its
        // first layout already uses the scale.
        vessa::MediaQueryData media = screen_->mediaQuery()->data();
        media.textScaleFactor = c.scale;
        screen_->setMediaQuery(media);
        auto* list = new StorePlanList({.plans = plans}, screen_->host());
        screen_->setContent(list);
        screen_->show();
        settle();
        EXPECT_EQ(list->compact(), c.compact);
        ASSERT_NE(list->checkout(), nullptr);
        // Compact: the checkout bar is pinned below the scroll view; wide: it scrolls with the rows.
        EXPECT_EQ(list->scrollView()->isAncestorOf(list->checkout()), !c.compact);
        // One tier selector must exist in both layouts, so switching the form neither drops nor
        // doubles it.
        EXPECT_EQ(list->findChildren<StoreTierSelector*>().size(), 1u);
        EXPECT_EQ(list->findChild<QWidget*>("store-cycle-heading") != nullptr, !c.compact);
    }
}

TEST_F(StoreWidgetsTest, ListSelectsTiersAndOffersAndBuys) {
    std::vector<std::pair<std::int64_t, P>> bought;
    int handled = 0;
    const std::vector<PlatformPlan> plans = {widgetPlan(1, {{P::month, 3000}, {P::quarter, 8100}}),
                                             widgetPlan(2, {{P::month, 5000}, {P::year, 40000}})};
    screen_ = std::make_unique<::test::ScreenHost>(::test::ScreenHostOptions{.size = QSize(390, 800)});
    // Asks for plan 2, which is not the first in the list, so the current tier checked below must
    // come from the request.
    auto* list = new StorePlanList({.plans = plans,
                                    .requestedPlanId = 2,
                                    .onRequestHandled = [&handled] { ++handled; },
                                    .onBuy =
                                        [&bought](const PlatformPlan& plan, P period) {
                                            bought.push_back({plan.id, period});
                                        }},
                                   screen_->host());
    screen_->setContent(list);
    screen_->show();
    settle();
    EXPECT_EQ(handled, 1) << "the request is cleared after its frame";
    EXPECT_EQ(list->model().currentTierId, 2);

    // Rows are found by a key made of plan id and period, here plan 2 and its yearly price.
    StorePeriodChoice* year = list->offerRow("store-offer-2-year");
    ASSERT_NE(year, nullptr);
    QTest::mouseClick(year->surface(), Qt::LeftButton, {}, QPoint(40, year->surface()->height() / 2));
    settle();
    EXPECT_EQ(list->model().selectedOffer()->period, P::year);
    // Looks the row up again instead of using year, since a selection can rebuild the rows.
    ASSERT_TRUE(list->offerRow("store-offer-2-year")->params().selected);
    EXPECT_EQ(list->checkout()->priceAnnouncement(), "Plan total · Yearly ¥400");

    QTest::mouseClick(list->checkout()->button()->surface(), Qt::LeftButton);
    settle();
    EXPECT_EQ(bought, (std::vector<std::pair<std::int64_t, P>>{{2, P::year}}));

    // The same plans again (a reload) leave the page alone; new ones keep the choice while it exists.
    StorePeriodChoice* shown = list->offerRow("store-offer-2-year");
    // These parameters carry no requested plan and no callbacks. Getting the same row pointer back
    // afterwards shows that equal plans do not cause a rebuild.
    list->setParams({.plans = plans});
    settle();
    EXPECT_EQ(list->offerRow("store-offer-2-year"), shown);
    // Only the yearly price changes, from 40000 to 30000. The yearly choice must survive while the
    // total moves from ¥400 to ¥300.
    std::vector<PlatformPlan> cheaper = plans;
    cheaper[1].prices[P::year] = 30000;
    list->setParams({.plans = cheaper});
    settle();
    EXPECT_EQ(list->model().selectedOffer()->period, P::year);
    EXPECT_EQ(list->checkout()->total()->text(), "¥300");
    EXPECT_EQ(handled, 1);
}

// Five rows in a window 420 high give the list enough content to scroll by 120; with fewer rows
// the jump could be cut short and the final check would mean nothing.
TEST_F(StoreWidgetsTest, ATapKeepsTheScrollOffset) {
    std::map<P, std::int64_t> prices = {
        {P::month, 1000}, {P::quarter, 2700}, {P::halfYear, 5000}, {P::year, 9000}, {P::twoYear, 16000}};
    screen_ = std::make_unique<::test::ScreenHost>(::test::ScreenHostOptions{.size = QSize(390, 420)});
    auto* list = new StorePlanList({.plans = {widgetPlan(1, prices)}}, screen_->host());
    screen_->setContent(list);
    screen_->show();
    settle();
    list->scrollView()->position()->jumpTo(120);
    settle();
    StorePeriodChoice* year = list->offerRow("store-offer-1-year");
    // Activates the surface directly, so it does not matter where the jump has left the row.
    year->surface()->activate();
    settle();
    // The old pointer is only compared here, never followed. Without a rebuild the offset check
    // below would prove nothing, hence the ASSERT.
    ASSERT_NE(list->offerRow("store-offer-1-year"), year) << "the rows were built again";
    EXPECT_TRUE(list->offerRow("store-offer-1-year")->params().selected);
    EXPECT_DOUBLE_EQ(list->scrollView()->position()->pixels(), 120);
}

} // namespace
} // namespace orbelle
