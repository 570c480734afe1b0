// Buying a plan: the payment page in every stage, the order list, one order's details and the
// coupon page, on a narrow window.
#include "tools/orbelle-screens/screen_registry.h"

#include "app/features/store_coupon_page.h"
#include "app/features/store_orders_page.h"
#include "app/features/store_payment_page.h"
#include "app/l10n/app_localizations.h"
#include "app/providers/platform_account.h"
#include "testing/screen_harness.h"
#include "vessa_ui/foundation/frame_clock.h"

#include <QCoreApplication>

#include <chrono>

namespace store_payment_gallery {
namespace {

using namespace orbelle;

// A signed-in account without a service.
class GalleryStoreAccount : public PlatformAccount {
public:
    // The token is replaced before setState, so code that reacts to the new state already finds
    // the new token. The state starts afresh with only syncedAt filled in, and nothing from an
    // earlier session is kept.
    void signInAs(std::optional<std::string> token) {
        token_ = std::move(token);
        PlatformAccountState next;
        next.syncedAt = appClock().now();
        setState(next);
    }
};

// Runs 240 rounds whether or not the page is idle, so an animation that never ends cannot hold it
// up. Released objects are destroyed explicitly because processEvents() leaves them alone outside
// an event loop.
void storeSettle(test::ScreenHost& host) {
    for (int i = 0; i < 240; ++i) {
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QCoreApplication::processEvents();
        host.clock()->pump();
    }
}

// Whole seconds since the epoch by the app's clock. The times in quotes and orders are built from
// it, so they keep their distance from the present whenever the gallery runs.
std::int64_t galleryNow() {
    return std::chrono::duration_cast<std::chrono::seconds>(appClock().now().time_since_epoch()).count();
}

// The monthly price of 3000 belongs together with galleryQuote, where the default total of 2700
// and the discount of 300 add up to it.
PlatformPlan galleryPlan() {
    PlatformPlan plan;
    plan.id = 2;
    plan.name = "Pro";
    plan.prices = {{PlatformPlanPeriod::month, 3000}};
    plan.transferEnable = 500;
    plan.deviceLimit = 3;
    plan.purchasable = true;
    return plan;
}

// `total` is what remains to be paid after discount and balance. The caller has to lower it when
// passing a balance, since nothing is subtracted here.
PlatformOrderQuote galleryQuote(std::int64_t total = 2700, std::int64_t balance = 0) {
    PlatformOrderQuote quote;
    quote.totalAmount = total;
    quote.discountAmount = 300;
    quote.balanceAmount = balance;
    quote.operation = "new";
    // Thirty days of 86400 seconds, the length of the one month being bought.
    quote.expiredAt = galleryNow() + 30 * 86400;
    return quote;
}

// The order of the list matters: storeShot picks methods[1], whose id 2 is the paymentId used in
// the orders.
std::vector<PlatformPaymentMethod> galleryMethods() {
    PlatformPaymentMethod card;
    card.id = 1;
    card.name = "Bank card";
    card.icon = "/assets/payment-icons/bank-card.png";
    PlatformPaymentMethod usdt;
    usdt.id = 2;
    usdt.name = "USDT";
    usdt.icon = "/assets/payment-icons/usdt.svg";
    // On a total of 2700 the fee is 100 + 0.6 % of 2700 = 100 + 16.2, which gives the handling
    // amount of 116 used in the orders.
    usdt.handlingFeeFixed = 100;
    usdt.handlingFeePercent = 0.6;
    return {card, usdt};
}

// Builds an order whose parts agree with each other. By their use in storeShot, status 0 is
// unpaid, 1 processing, 2 cancelled, 3 settled and 4 discounted.
PlatformOrder galleryOrder(std::string tradeNo, std::int64_t status, std::int64_t balance = 0) {
    PlatformOrder order;
    order.tradeNo = std::move(tradeNo);
    order.status = status;
    order.plan = galleryPlan();
    order.period = PlatformPlanPeriod::month;
    // A balance of 500 leaves 2200 to pay, and with the discount of 300 the three amounts still
    // make the price of 3000.
    order.quote = galleryQuote(2700 - balance, balance);
    const std::int64_t now = galleryNow();
    // Created 55 seconds ago with 845 seconds left, so the whole payment window is 900 seconds, or
    // 15 minutes.
    order.createdAt = now - 55;
    order.expiresAt = now + 845;
    order.serverTime = now;
    // The same moment as serverTime, but in milliseconds, so the order shows no difference between
    // server and local time.
    order.receivedAtMs = now * 1000;
    // An unpaid order has no payment method yet. Shots of an unpaid order for which a method was
    // already chosen set paymentId themselves.
    if (status != 0) {
        order.paymentId = 2;
        order.paymentName = "USDT";
        order.handlingAmount = 116;
    }
    // Only a settled order has a payment time: 20 seconds ago, which is 35 seconds after it was
    // created.
    if (status == 3) order.paidAt = now - 20;
    return order;
}

// The values up to accountChanged are drawn by the payment page from a snapshot; the last three
// each have their own page and branch in storeShot.
enum class StoreShot {
    choosing,
    blocked,
    waiting,
    paymentCode,
    processing,
    timedOut,
    settled,
    syncFailed,
    cancelled,
    discounted,
    accountChanged,
    orders,
    details,
    coupon,
};

QImage storeShot(vessa::Brightness brightness, QSize size, StoreShot shot) {
    AppLocalizations::load("en");
    // Kept in a variable here so that the accountChanged shot can sign in again while the page is
    // showing.
    auto account = std::make_shared<GalleryStoreAccount>();
    // The factory hands out the one account made above instead of a new one, so the container and
    // this method work on the same object.
    test::ScreenHost host(
        {.brightness = brightness,
         .size = size,
         .overrides = std::vector<Override>{platformAccountFactoryService.overrideWithValue(
             PlatformAccountFactory([account] { return std::shared_ptr<PlatformAccount>(account); }))}});
    // The cast is valid because the overridden factory returns a GalleryStoreAccount. Signing in
    // comes before any page is built, so pages open with a session already in place.
    static_cast<GalleryStoreAccount&>(host.container()->notifier(platformAccountProvider))
        .signInAs("gallery");
    QWidget* page = nullptr;
    const std::vector<PlatformPaymentMethod> methods = galleryMethods();
    if (shot == StoreShot::orders) {
        auto* orders = new StoreOrdersPage(host.host());
        page = orders;
        host.setContent(page);
        host.show();
        // Settling comes before showOrders, so that what the page does on opening is over and
        // cannot replace the list given here.
        storeSettle(host);
        // One unpaid, one settled and one cancelled order; the unpaid one is partly covered by a
        // balance of 500.
        orders->showOrders({galleryOrder("202612190001", 0, 500), galleryOrder("202612180007", 3),
                            galleryOrder("202612020003", 2)});
    } else if (shot == StoreShot::details) {
        auto* details = new StoreOrderDetailsPage("202612180007", host.host());
        page = details;
        host.setContent(page);
        host.show();
        storeSettle(host);
        // Handed over after settling, as with the order list, and under the trade number the page
        // was opened with.
        details->showOrder(galleryOrder("202612180007", 3));
    } else if (shot == StoreShot::coupon) {
        // The coupon page is given its plan, period and code at construction and gets no data
        // afterwards; the settling at the end is its only one.
        page = new StoreCouponsPage(galleryPlan(), PlatformPlanPeriod::month, std::string("SAVE10"),
                                    host.host());
        host.setContent(page);
        host.show();
    } else {
        // Only choosing and blocked come before an order exists, so they pass no trade number; the
        // other payment shots open the page for an existing order.
        const bool existing = shot != StoreShot::choosing && shot != StoreShot::blocked;
        auto* payment = new StorePaymentPage(
            galleryPlan(), PlatformPlanPeriod::month,
            existing ? std::optional<std::string>("202612190001") : std::nullopt, host.host());
        page = payment;
        host.setContent(page);
        host.show();
        storeSettle(host);
        // Stage, order and checkout keep their defaults unless a case sets them, so each case
        // lists only what sets its picture apart.
        StorePaymentSnapshot snapshot;
        snapshot.methods = methods;
        snapshot.method = methods[1];
        switch (shot) {
        case StoreShot::choosing:
            snapshot.quote = galleryQuote();
            snapshot.coupon = "SAVE10";
            break;
        case StoreShot::blocked:
            snapshot.quote = galleryQuote();
            // The blocking order is a different one, with its own trade number, while the quote
            // describes the purchase it holds up.
            snapshot.blockingOrder = galleryOrder("202612180004", 0);
            break;
        case StoreShot::waiting:
            snapshot.stage = StorePaymentStage::waiting;
            snapshot.order = galleryOrder("202612190001", 0);
            // galleryOrder leaves the payment fields empty for status 0, so the chosen method and
            // its fee of 116 are added here.
            snapshot.order->paymentId = 2;
            snapshot.order->handlingAmount = 116;
            snapshot.checkout = PlatformCheckout{1, "https://pay.orbelle.example/checkout/202612190001"};
            break;
        case StoreShot::paymentCode:
            snapshot.stage = StorePaymentStage::waiting;
            snapshot.order = galleryOrder("202612190001", 0);
            snapshot.order->paymentId = 2;
            // Type 0 carries a payment code as text, whereas the checkouts of type 1 in the other
            // cases carry a web address.
            snapshot.checkout = PlatformCheckout{0, "ORBPAY-7F3A-9C2E-202612190001"};
            break;
        case StoreShot::processing:
            snapshot.stage = StorePaymentStage::processing;
            snapshot.order = galleryOrder("202612190001", 1);
            snapshot.confirmed = true;
            break;
        case StoreShot::timedOut:
            snapshot.stage = StorePaymentStage::timedOut;
            snapshot.order = galleryOrder("202612190001", 0);
            snapshot.order->paymentId = 2;
            snapshot.checkout = PlatformCheckout{1, "https://pay.orbelle.example/checkout/202612190001"};
            break;
        case StoreShot::settled:
            snapshot.stage = StorePaymentStage::settled;
            snapshot.order = galleryOrder("202612190001", 3);
            snapshot.confirmed = true;
            break;
        // The order is the same paid one as in the settled case; only the stage differs, so
        // payment went through but the plan sync did not.
        case StoreShot::syncFailed:
            snapshot.stage = StorePaymentStage::syncFailed;
            snapshot.order = galleryOrder("202612190001", 3);
            snapshot.confirmed = true;
            break;
        case StoreShot::cancelled:
            snapshot.stage = StorePaymentStage::cancelled;
            snapshot.order = galleryOrder("202612190001", 2);
            break;
        case StoreShot::discounted:
            snapshot.stage = StorePaymentStage::discounted;
            snapshot.order = galleryOrder("202612190001", 4);
            break;
        // Begins as an ordinary waiting order; the switch to another session follows once the
        // snapshot is on display.
        case StoreShot::accountChanged:
            snapshot.stage = StorePaymentStage::waiting;
            snapshot.order = galleryOrder("202612190001", 0);
            break;
        // Orders, details and coupon have branches of their own above and never get here.
        default:
            break;
        }
        payment->showSnapshot(snapshot);
        // Must follow showSnapshot: the page then holds an order from the first session while the
        // account already belongs to another, which is the change this picture is about.
        if (shot == StoreShot::accountChanged) account->signInAs("another session");
    }
    // Lets the page take in the snapshot, list or new session before the picture is taken.
    storeSettle(host);
    return host.render();
}

QImage renderStoreScreens(vessa::Brightness brightness) {
    const QSize narrow(390, 844);
    // Turns captions and shots into cells, rendering them in the order given. It captures by
    // reference, which is fine as it is only called inside this method.
    const auto shots = [&](std::vector<std::pair<QString, StoreShot>> list) {
        std::vector<screens::SheetCell> cells;
        for (const auto& [caption, shot] : list)
            cells.push_back({caption, storeShot(brightness, narrow, shot)});
        return cells;
    };
    std::vector<screens::SheetRow> rows;
    rows.push_back({"confirming and paying", shots({{"choosing, with a coupon", StoreShot::choosing},
                                                    {"an unpaid order blocks", StoreShot::blocked},
                                                    {"waiting, checkout page", StoreShot::waiting},
                                                    {"waiting, payment code", StoreShot::paymentCode},
                                                    {"checks paused", StoreShot::timedOut}})});
    rows.push_back({"after payment", shots({{"activating", StoreShot::processing},
                                            {"settled", StoreShot::settled},
                                            {"plan sync failed", StoreShot::syncFailed},
                                            {"cancelled", StoreShot::cancelled},
                                            {"credited", StoreShot::discounted},
                                            {"another account", StoreShot::accountChanged}})});
    rows.push_back({"orders and coupon", shots({{"order list", StoreShot::orders},
                                                {"order details", StoreShot::details},
                                                {"coupon", StoreShot::coupon}})});
    return screens::renderSheet("Buying a plan", brightness, rows);
}

const screens::RegisterScreen kStoreScreens("store-payment", renderStoreScreens);

} // namespace
} // namespace store_payment_gallery
