// The account's orders around the payment page: the order list, one order's details, and the time
// left to pay an unpaid order.
//
//   co_await pushStoreOrdersPage(context);               // unfinished orders open the payment page
//   co_await pushStoreOrderDetailsPage(context, tradeNo);
//   auto* countdown = new StoreOrderCountdown(order, [] { /* the window has passed */ }, parent);
#pragma once

#include "app/common/subscription.h"
#include "app/models/platform_store.h"
#include "vessa_ui/overlays/navigator.h"

#include <QPointer>
#include <QWidget>

#include <qcoro/qcorotask.h>

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace vessa {
class Text;
}

namespace orbelle {

class ActivePolling;

// The minutes and seconds of a countdown, each at least two digits: "14:05", "120:00".
std::string storeCountdownText(std::int64_t seconds);

// "Payment time remaining mm:ss" of an unpaid order, polled once a second while shown; nothing for
// other orders. `onExpired` runs once per deadline, after the frame the countdown reached 0 in.
class StoreOrderCountdown : public QWidget {
    Q_OBJECT
public:
    StoreOrderCountdown(PlatformOrder order, std::function<void()> onExpired = nullptr,
                        QWidget* parent = nullptr);
    // The widget given new parameters: the time again and the polling restarted.
    void setOrder(PlatformOrder order);
    const std::optional<std::int64_t>& seconds() const { return seconds_; }
    QString text() const;

protected:
    bool event(QEvent* event) override;

private:
    QCoro::Task<void> tick();
    void recompute();
    std::optional<std::int64_t> deadline() const;

    PlatformOrder order_;
    std::function<void()> onExpired_;
    std::optional<std::int64_t> seconds_;
    bool expiredNotified_ = false;
    ActivePolling* polling_ = nullptr;
    vessa::Text* label_ = nullptr;
};

// The details card of one order.
class StoreOrderDetails : public QWidget {
public:
    explicit StoreOrderDetails(const PlatformOrder& order, QWidget* parent = nullptr);
};

// The account's order list.
class StoreOrdersPage : public QWidget {
    Q_OBJECT
public:
    explicit StoreOrdersPage(QWidget* parent = nullptr);
    ~StoreOrdersPage() override;

    const std::optional<std::vector<PlatformOrder>>& orders() const { return orders_; }
    const std::optional<std::string>& error() const { return error_; }
    // What tapping an order's card does: the payment page for status 0 and 1, else the details.
    void openOrder(const PlatformOrder& order);
    void reload();
    // Shows a list without the service (the screen gallery).
    void showOrders(std::vector<PlatformOrder> orders);

private:
    QCoro::Task<void> load();
    QCoro::Task<void> open(PlatformOrder order);
    bool sameAccount() const;
    void rebuild();

    std::optional<std::vector<PlatformOrder>> orders_;
    std::optional<std::string> error_;
    std::optional<std::string> token_;
    int generation_ = 0;
    QPointer<QWidget> body_;
    QWidget* scaffold_ = nullptr;
    QWidget* holder_ = nullptr;
    SubscriptionBag subscriptions_;
};

// One order's details.
class StoreOrderDetailsPage : public QWidget {
    Q_OBJECT
public:
    explicit StoreOrderDetailsPage(std::string tradeNo, QWidget* parent = nullptr);
    ~StoreOrderDetailsPage() override;

    const std::optional<PlatformOrder>& order() const { return order_; }
    const std::optional<std::string>& error() const { return error_; }
    void reload();
    // Shows an order without the service (the screen gallery).
    void showOrder(PlatformOrder order);

private:
    QCoro::Task<void> load();
    bool sameAccount() const;
    void rebuild();

    std::string tradeNo_;
    std::optional<PlatformOrder> order_;
    std::optional<std::string> error_;
    std::optional<std::string> token_;
    int generation_ = 0;
    QPointer<QWidget> body_;
    QWidget* scaffold_ = nullptr;
    QWidget* holder_ = nullptr;
    SubscriptionBag subscriptions_;
};

vessa::RouteFuture pushStoreOrdersPage(QWidget* context);
vessa::RouteFuture pushStoreOrderDetailsPage(QWidget* context, std::string tradeNo);
// The details in a form sheet (from the payment page).
vessa::RouteFuture showStoreOrderDetailsSheet(QWidget* context, std::string tradeNo);

} // namespace orbelle
