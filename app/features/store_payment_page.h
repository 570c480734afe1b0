// The payment page: the user confirms an order for a plan and period (with a coupon and a payment
// method), pays it on the service's checkout page or with a payment code, and the page follows the
// order's status every 2 seconds until the account has imported the plan.
//
//   co_await pushStorePaymentPage(context, plan, PlatformPlanPeriod::month);       // a new order
//   co_await pushStorePaymentPage(context, order.plan, order.period, order.tradeNo); // an existing one
//
// The page belongs to the session it opened with: after a sign-out or another sign-in it shows only
// that the sign-in has expired, and answers for the old session change nothing.
#pragma once

#include "app/common/subscription.h"
#include "app/features/store_page_frame.h"
#include "app/features/store_payment_widgets.h"
#include "app/models/platform_store.h"
#include "app/platform/platform_http.h"
#include "app/widgets/next_turn_call.h"
#include "vessa_ui/overlays/navigator.h"

#include <QPointer>
#include <QWidget>

#include <qcoro/qcorotask.h>

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

class QVBoxLayout;

namespace orbelle {

class PlatformAccount;
class PlatformApi;
class PlatformPurchase;
class ProviderContainer;
struct ListItemParams;

// The record the status dialog shows.
struct StorePaymentStatus {
    bool paid = false;
    bool syncFailed = false;
    bool activated = false;
    bool operator==(const StorePaymentStatus&) const = default;
};

// What the screen gallery shows the page with, as if the service had answered so.
struct StorePaymentSnapshot {
    StorePaymentStage stage = StorePaymentStage::choosing;
    std::optional<PlatformOrder> order;
    std::optional<PlatformOrderQuote> quote;
    std::optional<std::vector<PlatformPaymentMethod>> methods;
    std::optional<PlatformPaymentMethod> method;
    std::optional<PlatformCheckout> checkout;
    std::optional<PlatformOrder> blockingOrder;
    std::optional<std::string> error;
    std::optional<std::string> coupon;
    bool confirmed = false;
};

class StorePaymentPage : public StorePage {
    Q_OBJECT
public:
    static constexpr std::chrono::milliseconds kPollInterval{2000};
    static constexpr int kMaxPolls = 60;

    StorePaymentPage(PlatformPlan plan, PlatformPlanPeriod period,
                     std::optional<std::string> tradeNo = std::nullopt, QWidget* parent = nullptr);
    ~StorePaymentPage() override;

    // The stage drawn: accountChanged whenever the session is no longer the page's.
    StorePaymentStage stage() const;
    const std::optional<std::string>& tradeNo() const { return tradeNo_; }
    const std::optional<std::string>& error() const { return error_; }
    const std::optional<PlatformOrderQuote>& quote() const { return quote_; }
    const std::optional<PlatformPaymentMethod>& method() const { return method_; }
    const std::optional<PlatformOrder>& blockingOrder() const { return blockingOrder_; }
    const std::optional<std::string>& coupon() const { return coupon_; }
    int attempts() const { return attempts_; }
    bool polling() const { return timer_.has_value(); }
    bool pollInFlight() const { return polling_; }
    bool busy() const { return loading_ || starting_ || opening_ || checking_ || collecting_; }

    // The controls' operations, as their buttons run them.
    void confirm();
    void openPayment();
    void checkNow();
    void retrySync();
    void cancelOrder();
    void replaceBlockingOrder();
    void chooseCoupon();
    void chooseMethod();
    void selectMethod(const PlatformPaymentMethod& method);
    void setCoupon(std::optional<std::string> code);
    // The application came back to the foreground (true) or left it (false).
    void applicationActive(bool active);
    // Shows a stage without the service (the screen gallery).
    void showSnapshot(StorePaymentSnapshot snapshot);

protected:
    bool event(QEvent* event) override;

private:
    ProviderContainer& container() const;
    bool valid() const; // shown and the same account
    bool bound() const;
    std::optional<std::int64_t> boundId() const;
    bool paymentExpired() const;
    bool canOpenPayment() const;
    const PlatformPlan& plan() const;
    PlatformPlanPeriod period() const;

    QCoro::Task<void> prepare();
    QCoro::Task<void> preview();
    QCoro::Task<void> loadMethods();
    void pickMethod();
    QCoro::Task<void> start(std::optional<PlatformPaymentMethod> method);
    QCoro::Task<void> openPaymentLink();
    void startPolling();
    void armPoll();
    void stopPolling();
    QCoro::Task<void> poll();
    QCoro::Task<void> runCheckNow();
    QCoro::Task<void> applyStatus(std::int64_t status);
    QCoro::Task<void> collect();
    void showStatus(bool paid);
    QCoro::Task<void> runCancelOrder();
    QCoro::Task<void> runReplaceBlockingOrder();
    QCoro::Task<void> viewBlockingOrder();
    QCoro::Task<void> runChooseCoupon();
    QCoro::Task<void> runChooseMethod();
    QCoro::Task<bool> confirmCancel(QString text);
    using CancelledStep = QCoro::Task<bool> (StorePaymentPage::*)(PlatformOrder,
                                                                  std::shared_ptr<PlatformAccount>);
    // Cancels the order and reads it back, then `next` with what the service says now; the busy state
    // ends after, unless `next` answers that the page went or another step took over. Any failure is
    // the page's error.
    QCoro::Task<void> cancelThen(std::shared_ptr<PlatformPurchase> purchase, std::string tradeNo,
                                 std::shared_ptr<PlatformAccount> account, CancelledStep next);
    QCoro::Task<bool> ownOrderCancelled(PlatformOrder order, std::shared_ptr<PlatformAccount> account);
    QCoro::Task<bool> blockingOrderCancelled(PlatformOrder order, std::shared_ptr<PlatformAccount> account);
    void publishStatus(StorePaymentStatus status);
    void showOrderDetails();
    void close();

    // Rebuilds on the next turn: a control's own press may be what changed the state.
    void rebuild();
    void rebuildNow();
    QWidget* buildChooser(QWidget* parent);
    QWidget* buildPaymentCard(QWidget* parent);
    QWidget* buildBlockingNotice(QWidget* parent);
    QWidget* buildFooter(QWidget* parent);
    QWidget* buildMethodRow(const PlatformPaymentMethod& method, bool tappable, QWidget* parent);
    // A payment method's row on the page and in the chooser: its picture, its name and its fee line
    // (`order`: the order it paid, whose confirmed fee shows). What it ends with and what a tap does
    // are the caller's.
    static ListItemParams methodRowParams(const PlatformPaymentMethod& method, const PlatformApi* api,
                                          std::optional<std::int64_t> total, const PlatformOrder* order);
    QWidget* buildCouponEntry(QWidget* parent);

    PlatformPlan plan_;
    PlatformPlanPeriod period_;
    std::optional<std::string> openedTradeNo_;

    StorePaymentStage stage_ = StorePaymentStage::choosing;
    std::optional<std::string> tradeNo_;
    std::optional<PlatformOrder> order_;
    std::optional<PlatformOrderQuote> quote_;
    std::optional<PlatformCheckout> checkout_;
    std::optional<std::vector<PlatformPaymentMethod>> methods_;
    std::optional<PlatformPaymentMethod> method_;
    std::optional<std::int64_t> boundMethodId_;
    std::optional<std::string> coupon_;
    std::optional<PlatformOrder> blockingOrder_;
    std::optional<std::string> error_;
    bool loading_ = true;
    bool starting_ = false;
    bool opening_ = false;
    bool checking_ = false;
    bool polling_ = false;
    bool collecting_ = false;
    bool submitted_ = false;
    bool confirmed_ = false;
    int attempts_ = 0;
    int previewSeq_ = 0;
    std::optional<std::uint64_t> timer_;
    std::optional<PlatformCancelToken> cancelToken_;
    bool dialogOpen_ = false;
    bool processingShown_ = false;
    bool paidShown_ = false;
    StorePaymentStatus status_;
    QPointer<QWidget> statusDialog_;

    NextTurnCall rebuildSoon_{this, [this] { rebuildNow(); }};
    SubscriptionBag subscriptions_;
    std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

// Pushes the page on the navigator of `context`; the future ends when it closes.
vessa::RouteFuture pushStorePaymentPage(QWidget* context, PlatformPlan plan, PlatformPlanPeriod period,
                                        std::optional<std::string> tradeNo = std::nullopt);

} // namespace orbelle
