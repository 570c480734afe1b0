// The payment page watching its order: the poll every two seconds, the status it answers, and
// collecting the paid plan into the account.
#include "app/features/store_payment_page.h"

#include "app/common/async_utils.h"
#include "app/common/clock.h"
#include "app/l10n/app_localizations.h"
#include "app/providers/platform_account.h"
#include "app/providers/platform_store.h"
#include "app/widgets/owner_calls.h"

namespace orbelle {
namespace {

// Timed out, account changed and sync failed are left out on purpose of this test: from those
// stages a later status may still move the page on.
bool isFinal(StorePaymentStage stage) {
    return stage == StorePaymentStage::settled || stage == StorePaymentStage::discounted ||
           stage == StorePaymentStage::cancelled;
}

} // namespace

// Cancelling the old token before replacing it ends a request left over from the previous round.
// The token outlives stopPolling, which clears just the timer.
void StorePaymentPage::startPolling() {
    stopPolling();
    if (cancelToken_) cancelToken_->cancel();
    cancelToken_ = PlatformCancelToken();
    armPoll();
}

void StorePaymentPage::armPoll() {
    startTimerFor(this, &StorePaymentPage::timer_, kPollInterval, [](StorePaymentPage& page) {
        // Arming comes before polling because poll may call stopPolling, and that has to cancel
        // the tick armed here. In the other order a finished page would keep ticking.
        page.armPoll(); // the next tick is due 2 s after this one, however long this one takes
        detachFor(&page, page.poll());
    });
}

void StorePaymentPage::stopPolling() {
    cancelAppTimer(timer_);
}

QCoro::Task<void> StorePaymentPage::poll() {
    if (!sameAccount()) {
        stopPolling();
        stage_ = StorePaymentStage::accountChanged;
        rebuild();
        co_return;
    }
    // A tick that lands while a request is still running is skipped and does not count as an
    // attempt.
    if (!tradeNo_ || !cancelToken_ || polling_) co_return;
    if (attempts_ >= kMaxPolls) {
        stopPolling();
        stage_ = StorePaymentStage::timedOut;
        rebuild();
        co_return;
    }
    const AppLocalizations& l10n = currentAppLocalizations();
    QPointer<StorePaymentPage> self(this);
    auto purchase = container().notifierPtr(platformPurchaseProvider);
    ++attempts_;
    polling_ = true;
    try {
        QCoro::Task<std::int64_t> asking = purchase->status(*tradeNo_, cancelToken_);
        const std::int64_t status = co_await asking;
        // The page may have been destroyed during the wait, so no member is touched until self has
        // been checked.
        if (!self) co_return;
        if (!valid()) {
            polling_ = false;
            rebuild();
            co_return;
        }
        // Only the message this method sets itself is cleared; an error from elsewhere stays on
        // the page.
        if (error_ == l10n.storePaymentTimeout()) error_.reset();
        QCoro::Task<void> applying = applyStatus(status);
        co_await applying;
        if (!self) co_return;
    } catch (...) {
        if (!self) co_return;
        // One failed request does not stop the timer, so the next tick tries again. An error
        // already shown is not overwritten.
        if (valid() && !error_) error_ = l10n.storePaymentTimeout();
    }
    // The flag stays set while applyStatus runs, including its account refresh, so checkNow is
    // refused for that whole time.
    polling_ = false;
    rebuild();
}

void StorePaymentPage::checkNow() {
    detachFor(this, runCheckNow());
}

QCoro::Task<void> StorePaymentPage::runCheckNow() {
    if (checking_ || polling_ || collecting_ || !sameAccount()) co_return;
    QPointer<StorePaymentPage> self(this);
    checking_ = true;
    if (stage_ == StorePaymentStage::timedOut)
        stage_ = confirmed_ ? StorePaymentStage::processing : StorePaymentStage::waiting;
    // A manual check gives the page a full new allowance of kMaxPolls.
    attempts_ = 0;
    startPolling();
    rebuild();
    // The timer's first tick is a whole interval away, so one poll is made at once.
    QCoro::Task<void> once = poll();
    co_await once;
    if (!self) co_return;
    checking_ = false;
    rebuild();
}

void StorePaymentPage::applicationActive(bool active) {
    if (!active) return; // polling goes on while the user pays elsewhere
    if (tradeNo_ && (stage_ == StorePaymentStage::waiting || stage_ == StorePaymentStage::processing ||
                     stage_ == StorePaymentStage::timedOut))
        checkNow();
}

QCoro::Task<void> StorePaymentPage::applyStatus(std::int64_t status) {
    // An answer that arrives after a final stage must not reopen the order.
    if (isFinal(stage_)) co_return;
    switch (status) {
    case platform_order_status::completed: {
        showStatus(true);
        QCoro::Task<void> collecting = collect();
        co_await collecting;
        co_return;
    }
    case platform_order_status::credited:
        stopPolling();
        stage_ = StorePaymentStage::discounted;
        break;
    // Polling goes on here, since completion is still to come.
    case platform_order_status::activating:
        confirmed_ = true;
        stage_ = StorePaymentStage::processing;
        showStatus(false);
        break;
    case platform_order_status::cancelled:
        stopPolling();
        stage_ = StorePaymentStage::cancelled;
        break;
    // Awaiting payment and unlisted values leave the stage as it is.
    default:
        break;
    }
    rebuild();
}

// Repeats just the account refresh, without asking for the order status again.
void StorePaymentPage::retrySync() {
    detachFor(this, collect());
}

QCoro::Task<void> StorePaymentPage::collect() {
    stopPolling();
    if (!sameAccount() || collecting_) co_return;
    QPointer<StorePaymentPage> self(this);
    auto account = container().notifierPtr(platformAccountProvider);
    auto plans = container().notifierPtr(platformPlansProvider);
    collecting_ = true;
    confirmed_ = true;
    stage_ = StorePaymentStage::processing;
    rebuild();
    try {
        QCoro::Task<void> refreshing = account->refresh();
        co_await refreshing;
        if (!self) co_return;
        if (valid()) {
            // A refresh can fail without throwing and leave its error in the account state, so
            // both routes lead to syncFailed.
            stage_ = account->state().error() ? StorePaymentStage::syncFailed : StorePaymentStage::settled;
            // Runs under the process guard and is not awaited, so closing the page does not end it
            // and its outcome does not affect the stage.
            detachFor(TaskGuard::process(), plans->reload());
        }
    } catch (...) {
        if (!self) co_return;
        if (valid()) stage_ = StorePaymentStage::syncFailed;
    }
    collecting_ = false;
    publishStatus({true, stage_ == StorePaymentStage::syncFailed, stage_ == StorePaymentStage::settled});
    rebuild();
}

} // namespace orbelle
