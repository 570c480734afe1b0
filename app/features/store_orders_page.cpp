/*
 * Loads the account's orders from the purchase service and shows them as a list or as one order's
 * card, with a running countdown on those still to be paid. Both pages share one load path:
 * reload() starts load(), which hands the page's value and a fetch to loadInto(); that clears the
 * page, waits for the answer and calls rebuild() again. A generation counter in the base page
 * makes an overtaken load drop its answer. rebuild() derives the whole content from the stored
 * error, value and account, so it can run at any moment, also when the account changes.
 */
#include "app/features/store_orders_page.h"

#include "app/common/async_utils.h"
#include "app/common/errors.h"
#include "app/common/string_utils.h"
#include "app/features/store_payment_page.h"
#include "app/features/store_payment_widgets.h"
#include "app/l10n/app_localizations.h"
#include "app/l10n/enum_labels.h"
#include "app/platform/platform_api.h"
#include "app/providers/platform_account.h"
#include "app/providers/platform_store.h"
#include "app/widgets/active_polling.h"
#include "app/widgets/container_scope.h"
#include "app/widgets/inline_message.h"
#include "app/widgets/list_item.h"
#include "app/widgets/named_box.h"
#include "app/widgets/owner_calls.h"
#include "app/widgets/scaffold.h"
#include "vessa_ui/controls/card.h"
#include "vessa_ui/foundation/animation.h"
#include "vessa_ui/foundation/frame_clock.h"
#include "vessa_ui/overlays/page_routes.h"
#include "vessa_ui/overlays/sheets.h"
#include "vessa_ui/shell/activity_indicator.h"
#include "vessa_ui/text/text.h"
#include "vessa_ui/theme/app_text_style.h"
#include "vessa_ui/theme/color_scheme.h"
#include "vessa_ui/theme/theme.h"

#include <QHBoxLayout>
#include <QVBoxLayout>

#include <cstdio>

namespace orbelle {
namespace {

QWidget* orderSpinner() {
    auto [holder, row] = layoutBox<QHBoxLayout>(nullptr, QMargins(0, 24, 0, 24));
    row->addWidget(new vessa::ActivityIndicator({}, holder), 0, Qt::AlignCenter);
    holder->setObjectName("store-orders-loading");
    return holder;
}

// The error is shown as it comes, so the caller passes text already meant for the user.
QWidget* orderErrorBlock(const std::string& error, std::function<void()> retry) {
    const AppLocalizations& l10n = currentAppLocalizations();
    auto [holder, column] = layoutBox(nullptr, {}, 12);
    auto* message = new InlineMessage(qs(error), vessa::BannerLevel::error, holder);
    message->setObjectName("store-orders-error");
    column->addWidget(message);
    auto* button = storePaymentButton(qs(l10n.retry()), std::move(retry), false, false, holder);
    button->setObjectName("store-orders-retry");
    column->addWidget(button);
    return holder;
}

// Serves both the session notice and the empty list; the object name tells them apart.
QWidget* orderPlainText(const std::string& text, const char* name) {
    auto* label = storePaymentLabel(qs(text), StorePaymentText::body, nullptr, true);
    label->setTextAlign(vessa::TextAlign::center);
    label->setObjectName(name);
    return label;
}

} // namespace

std::string storeCountdownText(std::int64_t seconds) {
    // Minutes are not carried into hours: 3661 seconds give 61 and 1, printed as 61:01. The casts
    // match %lld wherever int64_t is a different type from long long, and 48 characters hold even
    // the largest values.
    char buffer[48];
    std::snprintf(buffer, sizeof buffer, "%02lld:%02lld", static_cast<long long>(seconds / 60),
                  static_cast<long long>(seconds % 60));
    return buffer;
}

// ---- countdown ---------------------------------------------------------------------------------------

StoreOrderCountdown::StoreOrderCountdown(PlatformOrder order, std::function<void()> onExpired,
                                         QWidget* parent)
    : QWidget(parent), order_(std::move(order)), onExpired_(std::move(onExpired)) {
    setObjectName("store-order-countdown");
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    // A repaint boundary of its own: the once-a-second text repaints nothing around it.
    setAttribute(Qt::WA_OpaquePaintEvent, false);
    label_ = new vessa::Text(QString(), this);
    label_->setStyle(vessa::AppTextStyle::subheadline.of(this));
    label_->setSoftWrap(true);
    layout->addWidget(label_);
    polling_ = new ActivePolling(this, "StoreOrderCountdown", [this] { return tick(); });
    // Needs label_, so it comes after the label is made. It fills in the time at once instead of
    // leaving the label empty until the first tick.
    recompute();
}

bool StoreOrderCountdown::event(QEvent* event) {
    // The style is resolved from the widget's surroundings, which change when it gets a new parent
    // or the theme changes, so the one set in the constructor can be out of date. The event still
    // goes on to QWidget afterwards.
    if (event->type() == QEvent::Show || event->type() == QEvent::ParentChange ||
        event->type() == vessa::Theme::changeEventType())
        label_->setStyle(vessa::AppTextStyle::subheadline.of(this));
    return QWidget::event(event);
}

// Serves setOrder() as the identity of a payment window; the seconds shown come from the order's
// own paymentSecondsRemaining(). A stated expiry wins, else an order created at 1000 has the
// deadline 1900.
std::optional<std::int64_t> StoreOrderCountdown::deadline() const {
    if (order_.expiresAt) return order_.expiresAt;
    if (order_.createdAt && *order_.createdAt > 0) return *order_.createdAt + 900;
    return std::nullopt;
}

void StoreOrderCountdown::setOrder(PlatformOrder order) {
    // The flag is cleared for another order or another deadline, so onExpired can run again for
    // the new window. The same order with an unchanged deadline keeps it and isn't reported twice.
    if (order.tradeNo != order_.tradeNo) expiredNotified_ = false;
    // Must be read before order_ is replaced, as deadline() works on order_.
    const std::optional<std::int64_t> before = deadline();
    order_ = std::move(order);
    if (deadline() != before) expiredNotified_ = false;
    recompute();
    // tick() stops the polling once there is nothing left to count, so a new order would otherwise
    // stand still.
    polling_->restartPolling();
}

QString StoreOrderCountdown::text() const {
    return label_->text();
}

void StoreOrderCountdown::recompute() {
    seconds_ = order_.paymentSecondsRemaining();
    // An order without a remaining time hides the whole widget, so callers can add a countdown for
    // any order without checking its status.
    setVisible(seconds_.has_value());
    if (!seconds_) {
        label_->setText(QString());
        return;
    }
    const AppLocalizations& l10n = currentAppLocalizations();
    QString text = qs(l10n.storePaymentRemaining(storeCountdownText(*seconds_)));
    // Zero is not the same as none: the widget stays visible and adds a second line saying that
    // the time has run out.
    if (*seconds_ == 0) text += "\n" + qs(l10n.storePaymentExpired());
    label_->setText(text);
}

QCoro::Task<void> StoreOrderCountdown::tick() {
    const std::optional<std::int64_t> before = seconds_;
    // The label is rewritten only when the number of seconds differs from the one shown.
    if (order_.paymentSecondsRemaining() != before) recompute();
    if (!seconds_ || *seconds_ == 0) polling_->stopPolling();
    if (seconds_ && *seconds_ == 0 && !expiredNotified_) {
        // Set before the callback is queued, so a further tick can't queue a second one.
        expiredNotified_ = true;
        QPointer<StoreOrderCountdown> self(this);
        vessa::FrameClock::instance().addPostFrameCallback([self] {
            // Checked again because things can change before the frame ends: the widget may be
            // deleted, or setOrder() may have brought a new deadline, in which case seconds_ is no
            // longer 0 and the expiry isn't reported.
            if (self && self->seconds_ == 0 && self->onExpired_) self->onExpired_();
        });
    }
    co_return;
}

// ---- the details card --------------------------------------------------------------------------------

StoreOrderDetails::StoreOrderDetails(const PlatformOrder& order, QWidget* parent) : QWidget(parent) {
    // The card is a snapshot: its rows are built once from the order, and only the countdown
    // changes by itself later. Another state of the order needs a new card.
    setObjectName("store-order-details");
    const AppLocalizations& l10n = currentAppLocalizations();
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    QWidget* card = storeCard(24, 20, 12, this);
    QWidget* content = card;
    // Relies on storeCard() giving its card a QVBoxLayout; the cast isn't checked, so another
    // layout type there would be undefined behaviour here.
    auto* column = static_cast<QVBoxLayout*>(card->layout());

    auto* head = new QHBoxLayout;
    head->setSpacing(12);
    // Stretch 1 gives the plan name the spare width and leaves the badge at its own size.
    head->addWidget(storePaymentLabel(qs(order.plan.name), StorePaymentText::plan, content), 1);
    head->addWidget(storePaymentStatusBadge(qs(storeOperationLabel(l10n, order.quote.operation)), content), 0,
                    Qt::AlignVCenter);
    column->addLayout(head);

    auto* sub = new QHBoxLayout;
    sub->setSpacing(12);
    sub->addWidget(storePaymentLabel(qs(label(order.period)), StorePaymentText::caption, content, true), 1);
    auto* status = storePaymentLabel(qs(storeOrderStatusLabel(l10n, order.status)), StorePaymentText::caption,
                                     content, order.status != platform_order_status::completed);
    status->setObjectName("store-order-status");
    // A completed order's status takes the success colour; the label was made unmuted for this
    // case, and the style set here replaces its own.
    if (order.status == platform_order_status::completed) {
        vessa::TextStyle style = storePaymentTextStyle(StorePaymentText::caption, content);
        style.color = vessa::success(vessa::Theme::of(content).colorScheme());
        status->setStyle(style);
    }
    sub->addWidget(status);
    column->addLayout(sub);

    column->addWidget(storePaymentDetail(qs(l10n.storeOrderNumber()), qs(order.tradeNo), true, content));
    if (order.createdAt)
        column->addWidget(storePaymentDetail(qs(l10n.storeCreatedAt()),
                                             qs(formatStoreOrderDate(*order.createdAt)), false, content));
    // Built without a callback, since the card only shows the time. It hides itself when the order
    // has no time left to count.
    column->addWidget(new StoreOrderCountdown(order, nullptr, content));
    // A paid time of 0 counts as not paid and gets no row, whereas the created row above only
    // needs the value to be present.
    if (order.paidAt && *order.paidAt > 0)
        column->addWidget(storePaymentDetail(qs(l10n.storePaidAt()), qs(formatStoreOrderDate(*order.paidAt)),
                                             false, content));
    // The first match wins: a stored payment name, then a dash when money was due but no name is
    // known, then the balance, then nothing to pay. With no name, a total of 300 and a balance of
    // 500 give the dash; a total of 0 with the same balance gives the balance text.
    const std::string method = order.paymentName               ? *order.paymentName
                               : order.quote.totalAmount > 0   ? std::string("—")
                               : order.quote.balanceAmount > 0 ? l10n.storeBalancePayment()
                                                               : l10n.storeNoExtraPayment();
    column->addWidget(storePaymentDetail(qs(l10n.storePaymentMethod()), qs(method), false, content));
    if (order.quote.expiredAt)
        column->addWidget(storePaymentDetail(qs(l10n.storePaymentValidity()),
                                             qs(formatStoreOrderDate(*order.quote.expiredAt)), false,
                                             content));
    StorePaymentSummaryParams summary;
    summary.plan = order.plan;
    summary.period = order.period;
    summary.quote = order.quote;
    summary.heading = qs(l10n.storeSavedAmounts());
    summary.handlingAmount = order.handlingAmount;
    summary.paymentName = order.paymentName;
    summary.tradeNo = order.tradeNo;
    summary.showBreakdown = true;
    // An activating order is confirmed but not yet activated; a completed one is both.
    summary.confirmed =
        order.status == platform_order_status::activating || order.status == platform_order_status::completed;
    summary.activated = order.status == platform_order_status::completed;
    column->addWidget(new StorePaymentSummary(std::move(summary), content));
    outer->addWidget(card);
}

// ---- a page of records ----------------------------------------------------------------------------------

StoreRecordsPage::StoreRecordsPage(const char* name, QWidget* parent) : StorePage(name, parent) {
    // Only the listening starts here. load() and rebuild() are pure virtual and the derived part
    // doesn't exist yet, so the derived constructors call reload() themselves.
    listenFor(this, subscriptions_, containerOf(this), platformAccountProvider, &StoreRecordsPage::rebuild);
}

StoreRecordsPage::~StoreRecordsPage() = default;

void StoreRecordsPage::reload() {
    // The task is not awaited: reload() returns while the request is running. The old content has
    // gone by then, because loadInto() clears the page before its first wait.
    detachFor(this, load());
}

// fetch is taken by value so that it lives in the coroutine's frame for the whole load. value
// refers to a member of the page, so it may be touched after the wait only once the page is known
// to exist.
template <typename T, typename Fetch>
QCoro::Task<void> StoreRecordsPage::loadInto(std::optional<T>& value, Fetch fetch) {
    QPointer<StoreRecordsPage> self(this);
    // Each load takes the next number. If load 1 is still waiting when a reload starts load 2, the
    // answer to 1 finds generation_ at 2 and is dropped, leaving the newer load's spinner or
    // result alone.
    const int generation = ++generation_;
    value.reset();
    error_.reset();
    // With value and error both empty, this shows the spinner, or the session notice if the
    // account has changed.
    rebuild();
    auto purchase = containerOf(this).notifierPtr(platformPurchaseProvider);
    try {
        QCoro::Task<T> fetching = fetch(*purchase);
        T fetched = co_await fetching;
        // self is tested first because generation_ belongs to the page, which may have been closed
        // during the wait.
        if (!self || generation != generation_) co_return;
        // After an account change the answer is discarded and no error is set; the rebuild below
        // then shows the session notice instead of another account's orders.
        if (sameAccount()) value = std::move(fetched);
    } catch (...) {
        // The same test as on success: a late failure of an overtaken load must not replace what
        // the newer one shows.
        if (!self || generation != generation_) co_return;
        error_ = storeFailureText(std::current_exception());
    }
    rebuild();
}

QWidget* StoreRecordsPage::statusBlock() {
    // Comes before the error, so a changed account shows the notice without a retry button even if
    // the load failed as well. Null tells rebuild() to show its own content.
    if (!sameAccount())
        return orderPlainText(currentAppLocalizations().platformSessionInvalid(), "store-orders-session");
    if (!error_) return nullptr;
    QPointer<StoreRecordsPage> self(this);
    return orderErrorBlock(*error_, [self] {
        if (self) self->reload();
    });
}

void StoreRecordsPage::showContent(std::vector<QWidget*> children, const std::string& title) {
    showPage(new StorePaymentBody(std::move(children)), qs(title));
}

// ---- the order list -----------------------------------------------------------------------------------

StoreOrdersPage::StoreOrdersPage(QWidget* parent) : StoreRecordsPage("store-orders-page", parent) {
    reload();
}

StoreOrdersPage::~StoreOrdersPage() = default;

QCoro::Task<void> StoreOrdersPage::load() {
    return loadInto(orders_, [](PlatformPurchase& purchase) { return purchase.orders(); });
}

void StoreOrdersPage::showOrders(std::vector<PlatformOrder> orders) {
    // showValue() also raises the generation, so the load begun in the constructor can't overwrite
    // this list when its answer arrives.
    showValue(orders_, std::move(orders));
}

void StoreOrdersPage::openOrder(const PlatformOrder& order) {
    detachFor(this, open(order));
}

// The order is taken by value because the coroutine waits for a page to close, and the list or row
// the argument came from can be replaced meanwhile.
QCoro::Task<void> StoreOrdersPage::open(PlatformOrder order) {
    QPointer<StoreOrdersPage> self(this);
    // Orders awaiting payment or being activated continue on the payment page under their existing
    // trade number; the other statuses open the read-only details.
    vessa::RouteFuture closed = order.status == platform_order_status::awaitingPayment ||
                                        order.status == platform_order_status::activating
                                    ? pushStorePaymentPage(this, order.plan, order.period, order.tradeNo)
                                    : pushStoreOrderDetailsPage(this, order.tradeNo);
    co_await closed;
    // The status may have changed on the page just closed, so the list is fetched anew, provided
    // this page still exists.
    if (self) self->reload();
}

void StoreOrdersPage::rebuild() {
    const AppLocalizations& l10n = currentAppLocalizations();
    QPointer<StoreOrdersPage> self(this);
    std::vector<QWidget*> children;
    if (QWidget* status = statusBlock()) {
        // A missing list means no answer yet and shows the spinner; a list that is present but
        // empty means the account has no orders.
        children.push_back(status);
    } else if (!orders_) {
        children.push_back(orderSpinner());
    } else if (orders_->empty()) {
        children.push_back(orderPlainText(l10n.noData(), "store-orders-empty"));
    } else {
        for (const PlatformOrder& order : *orders_) {
            auto* title = storePaymentLabel(qs(storeOrderTitle(l10n, order.plan, order.period)),
                                            StorePaymentText::body, nullptr, false, true);
            auto [subtitle, lines] = layoutBox(nullptr, {}, 2);
            // An order without a creation time shows its trade number in the date's place, so the
            // line still identifies it.
            const std::string when = order.createdAt ? formatStoreOrderDate(*order.createdAt) : order.tradeNo;
            auto* text = storePaymentLabel(qs(storeOperationLabel(l10n, order.quote.operation) + " · " +
                                              when + "\n" + storeOrderStatusLabel(l10n, order.status)),
                                           StorePaymentText::caption, subtitle, true);
            text->setObjectName("store-order-subtitle");
            lines->addWidget(text);
            lines->addWidget(new StoreOrderCountdown(order, nullptr, subtitle));
            // The price is the order's full cost, including what the balance covered: a total of
            // 1000, a balance part of 500 and a handling fee of 30 are shown as the price of 1530.
            auto* price =
                storePaymentLabel(qs(formatStoreOrderPrice(order.quote.totalAmount +
                                                           order.quote.balanceAmount + order.handlingAmount)),
                                  StorePaymentText::body, nullptr, false, true);
            price->setObjectName("store-order-price");
            price->setSoftWrap(false);
            // The row keeps its own copy, as the loop's reference points into orders_, which a
            // reload empties.
            const PlatformOrder tapped = order;
            auto* row = new ListItem({.title = title,
                                      .subtitle = subtitle,
                                      .trailing = price,
                                      .padding = QMarginsF(16, 10, 16, 10),
                                      .onTap = [self, tapped] {
                                          if (self) self->openOrder(tapped);
                                      }});
            QWidget* card = storeCard(16, 0, 0);
            card->layout()->addWidget(row);
            card->setObjectName(qs("store-order-" + order.tradeNo));
            children.push_back(card);
        }
    }
    showContent(std::move(children), l10n.storeOrders());
}

// ---- one order ------------------------------------------------------------------------------------------

StoreOrderDetailsPage::StoreOrderDetailsPage(std::string tradeNo, QWidget* parent)
    : StoreRecordsPage("store-order-details-page", parent), tradeNo_(std::move(tradeNo)) {
    // tradeNo_ is set in the initializer list, before load() reads it here.
    reload();
}

StoreOrderDetailsPage::~StoreOrderDetailsPage() = default;

QCoro::Task<void> StoreOrderDetailsPage::load() {
    // Capturing this is enough: loadInto() calls the lambda before its first wait, while the page
    // certainly exists.
    return loadInto(order_, [this](PlatformPurchase& purchase) { return purchase.detail(tradeNo_); });
}

void StoreOrderDetailsPage::showOrder(PlatformOrder order) {
    showValue(order_, std::move(order));
}

void StoreOrderDetailsPage::rebuild() {
    const AppLocalizations& l10n = currentAppLocalizations();
    std::vector<QWidget*> children;
    if (QWidget* status = statusBlock())
        children.push_back(status);
    else if (order_)
        children.push_back(new StoreOrderDetails(*order_));
    else
        children.push_back(orderSpinner());
    showContent(std::move(children), l10n.storeOrderDetails());
}

vessa::RouteFuture pushStoreOrdersPage(QWidget* context) {
    return vessa::BaseNavigator::push(
        context, [](QWidget* parent) -> QWidget* { return new StoreOrdersPage(parent); });
}

vessa::RouteFuture pushStoreOrderDetailsPage(QWidget* context, std::string tradeNo) {
    // The trade number is captured by value, so the builder doesn't depend on this function's
    // parameter still existing when it runs.
    return vessa::BaseNavigator::push(context, [tradeNo](QWidget* parent) -> QWidget* {
        return new StoreOrderDetailsPage(tradeNo, parent);
    });
}

vessa::RouteFuture showStoreOrderDetailsSheet(QWidget* context, std::string tradeNo) {
    // Builds the same page as the pushed route, so loading, retry and the session notice work
    // alike in the sheet.
    return vessa::showFormSheet(context, [tradeNo](QWidget* parent) -> QWidget* {
        return new StoreOrderDetailsPage(tradeNo, parent);
    });
}

} // namespace orbelle
