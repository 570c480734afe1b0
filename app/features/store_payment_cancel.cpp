// The payment page cancelling its own order, or the unfinished one that blocks a new order.
#include "app/features/store_payment_page.h"

#include "app/common/async_utils.h"
#include "app/features/store_payment_widgets.h"
#include "app/l10n/app_localizations.h"
#include "app/providers/platform_account.h"
#include "app/providers/platform_store.h"
#include "app/services/dialogs.h"

namespace orbelle {

// Resolves to true on an explicit yes alone: a dialog that ends without an answer gives an empty
// optional, which compares unequal to true and counts as a refusal.
QCoro::Task<bool> StorePaymentPage::confirmCancel(QString text) {
    const AppLocalizations& l10n = currentAppLocalizations();
    MessageOptions options;
    options.title = QString::fromStdString(l10n.storeCancelOrder());
    options.confirmText = QString::fromStdString(l10n.confirm());
    options.cancelText = QString::fromStdString(l10n.cancel());
    QCoro::Task<std::optional<bool>> asking = dialogs().showMessage(std::move(text), std::move(options));
    const std::optional<bool> answer = co_await asking;
    co_return answer == true;
}

// Cancels the order, reads it back and lets `next` judge the status the service now reports. A
// `next` that returns true leaves the clearing of starting_ and the final rebuild to this method;
// false means the page is gone or the step has done both itself. A failure in any of the three
// calls ends in the catch, which also falls through to the clearing.
QCoro::Task<void> StorePaymentPage::cancelThen(std::shared_ptr<PlatformPurchase> purchase,
                                               std::string tradeNo, std::shared_ptr<PlatformAccount> account,
                                               CancelledStep next) {
    QPointer<StorePaymentPage> self(this);
    try {
        QCoro::Task<void> cancelling = purchase->cancel(tradeNo);
        co_await cancelling;
        if (!self) co_return;
        QCoro::Task<PlatformOrder> fetching = purchase->detail(tradeNo);
        PlatformOrder order = co_await fetching;
        if (!self) co_return;
        QCoro::Task<bool> settling = (this->*next)(std::move(order), std::move(account));
        const bool settled = co_await settling;
        if (!settled) co_return;
    } catch (...) {
        if (!self) co_return;
        if (valid()) error_ = storeFailureText(std::current_exception());
    }
    starting_ = false;
    rebuild();
}

void StorePaymentPage::cancelOrder() {
    detachFor(this, runCancelOrder());
}

QCoro::Task<void> StorePaymentPage::runCancelOrder() {
    if (!tradeNo_ || starting_ || opening_ || !sameAccount()) co_return;
    const AppLocalizations& l10n = currentAppLocalizations();
    QPointer<StorePaymentPage> self(this);
    auto purchase = container().notifierPtr(platformPurchaseProvider);
    auto account = container().notifierPtr(platformAccountProvider);
    // starting_ is set only after the answer, so a refused dialog has nothing to undo.
    QCoro::Task<bool> asking = confirmCancel(QString::fromStdString(l10n.storeCancelRefund()));
    const bool confirmed = co_await asking;
    if (!self || !confirmed) co_return;
    starting_ = true;
    rebuild();
    QCoro::Task<void> cancelling =
        cancelThen(purchase, *tradeNo_, account, &StorePaymentPage::ownOrderCancelled);
    co_await cancelling;
}

QCoro::Task<bool> StorePaymentPage::ownOrderCancelled(PlatformOrder order,
                                                      std::shared_ptr<PlatformAccount> account) {
    QPointer<StorePaymentPage> self(this);
    // Another account is signed in, so the order is left alone, but true still lets cancelThen()
    // clear starting_.
    if (!valid()) co_return true;
    if (order.status != platform_order_status::cancelled) {
        // The false returned below makes cancelThen() skip its own reset, so it happens here,
        // before the order's real status is checked.
        starting_ = false;
        QCoro::Task<void> checking = runCheckNow();
        co_await checking;
        co_return false;
    }
    stopPolling();
    order_ = order;
    stage_ = StorePaymentStage::cancelled;
    // Shows the cancelled stage while the account is still reloading. If refresh() throws,
    // cancelThen() adds the error and the stage stays cancelled.
    rebuild();
    QCoro::Task<void> refreshing = account->refresh();
    co_await refreshing;
    co_return bool(self);
}

void StorePaymentPage::replaceBlockingOrder() {
    detachFor(this, runReplaceBlockingOrder());
}

QCoro::Task<void> StorePaymentPage::runReplaceBlockingOrder() {
    if (!blockingOrder_ || starting_ || !sameAccount()) co_return;
    const AppLocalizations& l10n = currentAppLocalizations();
    QPointer<StorePaymentPage> self(this);
    auto purchase = container().notifierPtr(platformPurchaseProvider);
    auto account = container().notifierPtr(platformAccountProvider);
    // Set before the dialog, so a second call returns at the guard while the question is open; the
    // refusal branch has to clear it again.
    starting_ = true;
    rebuild();
    // A copy, because blockingOrder_ can change while the dialog is open and the order cancelled
    // must be the one named in the question.
    const PlatformOrder old = *blockingOrder_;
    const QString text =
        QString::fromStdString(l10n.storeReplaceOrderConfirm(storeOrderTitle(l10n, old.plan, old.period),
                                                             storeOrderTitle(l10n, plan_, period_)) +
                               "\n\n" + l10n.storeCancelRefund());
    QCoro::Task<bool> asking = confirmCancel(text);
    const bool confirmed = co_await asking;
    if (!self) co_return;
    if (!confirmed) {
        starting_ = false;
        rebuild();
        co_return;
    }
    QCoro::Task<void> cancelling =
        cancelThen(purchase, old.tradeNo, account, &StorePaymentPage::blockingOrderCancelled);
    co_await cancelling;
}

QCoro::Task<bool> StorePaymentPage::blockingOrderCancelled(PlatformOrder order,
                                                           std::shared_ptr<PlatformAccount> account) {
    QPointer<StorePaymentPage> self(this);
    // The order survived the cancel, for example because it is already activating. It stays the
    // blocking order with its new status, and start() keeps refusing.
    if (order.status != platform_order_status::cancelled) {
        if (valid()) {
            blockingOrder_ = order;
            error_ = currentAppLocalizations().storeUnfinishedOrder();
        }
        co_return true;
    }
    QCoro::Task<void> refreshing = account->refresh();
    co_await refreshing;
    if (!self) co_return false;
    if (valid()) {
        starting_ = false;
        // With no order of its own, the page lists the orders again here, which either lifts the
        // block or finds the next unfinished order, and then asks for a new quote.
        QCoro::Task<void> again = prepare();
        co_await again;
        if (!self) co_return false;
    }
    co_return true;
}

} // namespace orbelle
