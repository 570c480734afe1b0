// The account's orders around the payment page: the order list, one order's details, and the time
// left to pay an unpaid order.
//
//   co_await pushStoreOrdersPage(context);               // unfinished orders open the payment page
//   co_await pushStoreOrderDetailsPage(context, tradeNo);
//   auto* countdown = new StoreOrderCountdown(order, [] { /* the window has passed */ }, parent);
#pragma once

#include "app/common/subscription.h"
#include "app/features/store_page_frame.h"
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

// A page of the account's store records: the session notice once the account changed, the failure
// with a retry, a spinner while the service answers, else what the page loaded.
class StoreRecordsPage : public StorePage {
    Q_OBJECT
public:
    ~StoreRecordsPage() override;

    const std::optional<std::string>& error() const { return error_; }
    void reload();

protected:
    StoreRecordsPage(const char* name, QWidget* parent);
    virtual QCoro::Task<void> load() = 0;
    virtual void rebuild() = 0;
    // Empties `value`, then keeps what `fetch` (given the purchase service) answers, unless the
    // account changed or a later load began meanwhile.
    template <typename T, typename Fetch> QCoro::Task<void> loadInto(std::optional<T>& value, Fetch fetch);
    // Shows a value without the service (the screen gallery).
    template <typename T> void showValue(std::optional<T>& value, T shown) {
        ++generation_;
        error_.reset();
        value = std::move(shown);
        rebuild();
    }
    // The session notice or the failure, when one of them is what the page shows.
    QWidget* statusBlock();
    void showContent(std::vector<QWidget*> children, const std::string& title);

private:
    std::optional<std::string> error_;
    int generation_ = 0;
    SubscriptionBag subscriptions_;
};

// The account's order list.
class StoreOrdersPage : public StoreRecordsPage {
    Q_OBJECT
public:
    explicit StoreOrdersPage(QWidget* parent = nullptr);
    ~StoreOrdersPage() override;

    const std::optional<std::vector<PlatformOrder>>& orders() const { return orders_; }
    // What tapping an order's card does: the payment page for status 0 and 1, else the details.
    void openOrder(const PlatformOrder& order);
    // Shows a list without the service (the screen gallery).
    void showOrders(std::vector<PlatformOrder> orders);

private:
    QCoro::Task<void> load() override;
    QCoro::Task<void> open(PlatformOrder order);
    void rebuild() override;

    std::optional<std::vector<PlatformOrder>> orders_;
};

// One order's details.
class StoreOrderDetailsPage : public StoreRecordsPage {
    Q_OBJECT
public:
    explicit StoreOrderDetailsPage(std::string tradeNo, QWidget* parent = nullptr);
    ~StoreOrderDetailsPage() override;

    const std::optional<PlatformOrder>& order() const { return order_; }
    // Shows an order without the service (the screen gallery).
    void showOrder(PlatformOrder order);

private:
    QCoro::Task<void> load() override;
    void rebuild() override;

    std::string tradeNo_;
    std::optional<PlatformOrder> order_;
};

vessa::RouteFuture pushStoreOrdersPage(QWidget* context);
vessa::RouteFuture pushStoreOrderDetailsPage(QWidget* context, std::string tradeNo);
// The details in a form sheet (from the payment page).
vessa::RouteFuture showStoreOrderDetailsSheet(QWidget* context, std::string tradeNo);

} // namespace orbelle
