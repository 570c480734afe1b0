#include "app/features/store_orders_page.h"

#include "vessa_ui/overlays/page_routes.h"
#include "vessa_ui/overlays/sheets.h"

#include <QVBoxLayout>

#include <cstdio>

namespace orbelle {

std::string storeCountdownText(std::int64_t seconds) {
    char buffer[32];
    std::snprintf(buffer, sizeof buffer, "%02lld:%02lld", static_cast<long long>(seconds / 60),
                  static_cast<long long>(seconds % 60));
    return buffer;
}

StoreOrderCountdown::StoreOrderCountdown(PlatformOrder order, std::function<void()> onExpired,
                                         QWidget* parent)
    : QWidget(parent), order_(std::move(order)), onExpired_(std::move(onExpired)) {}
void StoreOrderCountdown::setOrder(PlatformOrder order) {
    order_ = std::move(order);
}
QString StoreOrderCountdown::text() const {
    return {};
}

StoreOrderDetails::StoreOrderDetails(const PlatformOrder&, QWidget* parent) : QWidget(parent) {}

StoreOrdersPage::StoreOrdersPage(QWidget* parent) : QWidget(parent) {}
StoreOrdersPage::~StoreOrdersPage() = default;
void StoreOrdersPage::openOrder(const PlatformOrder&) {}
void StoreOrdersPage::reload() {}

StoreOrderDetailsPage::StoreOrderDetailsPage(std::string tradeNo, QWidget* parent)
    : QWidget(parent), tradeNo_(std::move(tradeNo)) {}
StoreOrderDetailsPage::~StoreOrderDetailsPage() = default;
void StoreOrderDetailsPage::reload() {}

vessa::RouteFuture pushStoreOrdersPage(QWidget* context) {
    return vessa::BaseNavigator::push(
        context, [](QWidget* parent) -> QWidget* { return new StoreOrdersPage(parent); });
}
vessa::RouteFuture pushStoreOrderDetailsPage(QWidget* context, std::string tradeNo) {
    return vessa::BaseNavigator::push(context, [tradeNo](QWidget* parent) -> QWidget* {
        return new StoreOrderDetailsPage(tradeNo, parent);
    });
}
vessa::RouteFuture showStoreOrderDetailsSheet(QWidget* context, std::string tradeNo) {
    return vessa::showFormSheet(context, [tradeNo](QWidget* parent) -> QWidget* {
        return new StoreOrderDetailsPage(tradeNo, parent);
    });
}

} // namespace orbelle
