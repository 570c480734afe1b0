/*
 * Takes a store purchase from quote to checkout and reports its outcome in a status dialog.
 * prepare() either loads a known order or looks for an unfinished one and lets preview() and
 * loadMethods() fetch the quote and payment methods; start() creates the order if needed, resumes
 * its payment and passes the link to openPaymentLink(). These steps are coroutines that can
 * outlive the page, so after waiting they test a QPointer to it, and check that the account is
 * unchanged before storing results. The flags loading_, starting_, opening_ and submitted_ stop a
 * step from starting while another would conflict with it.
 */
#include "app/features/store_payment_page.h"

#include "app/common/async_utils.h"
#include "app/common/clock.h"
#include "app/common/errors.h"
#include "app/common/string_utils.h"
#include "app/common/utf8.h"
#include "app/features/store_coupon_page.h"
#include "app/features/store_orders_page.h"
#include "app/features/store_payment_widgets.h"
#include "app/l10n/app_localizations.h"
#include "app/l10n/enum_labels.h"
#include "app/platform/platform_api.h"
#include "app/platform/platform_config.h"
#include "app/providers/platform_account.h"
#include "app/providers/platform_store.h"
#include "app/services/dialogs.h"
#include "app/widgets/container_scope.h"
#include "app/widgets/inline_message.h"
#include "app/widgets/list_item.h"
#include "app/widgets/owner_calls.h"
#include "app/widgets/qr_code_view.h"
#include "app/widgets/scaffold.h"
#include "app/widgets/simple_view.h"
#include "app/widgets/wrenly_mascot.h"
#include "vessa_ui/controls/button.h"
#include "vessa_ui/controls/card.h"
#include "vessa_ui/controls/glyph_icon.h"
#include "vessa_ui/controls/press_surface.h"
#include "vessa_ui/foundation/animation.h"
#include "vessa_ui/foundation/view_scope.h"
#include "vessa_ui/overlays/alert_dialog.h"
#include "vessa_ui/overlays/page_routes.h"
#include "vessa_ui/overlays/sheets.h"
#include "vessa_ui/shell/activity_indicator.h"
#include "vessa_ui/text/text.h"
#include "vessa_ui/theme/theme.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QUrl>
#include <QVBoxLayout>

#include <algorithm>

namespace orbelle {
namespace {

// The content of the status dialog, updated in place while it is open.
class StoreStatusContent : public QWidget {
public:
    explicit StoreStatusContent(QWidget* parent = nullptr) : QWidget(parent) {
        column_ = new QVBoxLayout(this);
        column_->setContentsMargins(0, 0, 0, 0);
        column_->setSpacing(12);
        text_ = storePaymentLabel(QString(), StorePaymentText::body, this);
        text_->setTextAlign(vessa::TextAlign::center);
        text_->setObjectName("store-status-text");
        column_->addWidget(text_);
    }
    // Can be called repeatedly while the dialog is open. The icon is replaced only when its
    // expression changes, so repeated updates with the same state leave it in place; after an
    // account change it is removed and the text reports the invalid session.
    void show(const StorePaymentStatus& status, bool sameAccount) {
        const AppLocalizations& l10n = currentAppLocalizations();
        const WrenlyMascotExpression expression =
            status.paid ? WrenlyMascotExpression::connected : WrenlyMascotExpression::connecting;
        if (!sameAccount) {
            // icon_ is a QPointer and becomes null on deletion, so calling this again deletes
            // nothing and a later valid status builds a new icon.
            delete icon_;
        } else if (!icon_ || icon_->expression() != expression) {
            delete icon_;
            icon_ = new WrenlyExpressionIcon(expression, this);
            icon_->setFixedSize(112, 112);
            column_->insertWidget(0, icon_, 0, Qt::AlignHCenter);
        }
        // The account check outranks the status, and a failed sync outranks activation: paid with
        // both syncFailed and activated set shows the sync message.
        std::string text;
        if (!sameAccount)
            text = l10n.platformSessionInvalid();
        else if (status.paid)
            text = status.syncFailed  ? l10n.storePaymentSyncFailed()
                   : status.activated ? l10n.storePaymentSuccessHint()
                                      : l10n.storeActivationComplete();
        else
            text = l10n.storePaymentProcessing();
        text_->setText(qs(text));
    }
    QString text() const { return text_->text(); }

private:
    QVBoxLayout* column_;
    QPointer<WrenlyExpressionIcon> icon_;
    vessa::Text* text_;
};

} // namespace

// ---- the page --------------------------------------------------------------------------------------

StorePaymentPage::StorePaymentPage(PlatformPlan plan, PlatformPlanPeriod period,
                                   std::optional<std::string> tradeNo, QWidget* parent)
    : StorePage("store-payment-page", parent), plan_(std::move(plan)), period_(period),
      openedTradeNo_(std::move(tradeNo)) {
    // Signing in or out changes what stage() returns without touching stage_, so the page has to
    // be rebuilt when the account changes.
    listenFor(this, subscriptions_, container(), platformAccountProvider, &StorePaymentPage::rebuild);
    // Leaving the application is exactly what paying in the browser takes, so polling goes on
    // meanwhile; coming back checks at once.
    connect(qApp, &QGuiApplication::applicationStateChanged, this,
            [this](Qt::ApplicationState state) { applicationActive(state == Qt::ApplicationActive); });
    // Without an order number the page begins at the choice of method and coupon; otherwise
    // prepare() sets the stage from the loaded order's status.
    if (!openedTradeNo_) stage_ = StorePaymentStage::choosing;
    rebuildNow();
    detachFor(this, prepare());
}

StorePaymentPage::~StorePaymentPage() {
    *alive_ = false;
    cancelAppTimer(timer_);
    if (cancelToken_) cancelToken_->cancel();
}

ProviderContainer& StorePaymentPage::container() const {
    return containerOf(this);
}

bool StorePaymentPage::valid() const {
    return sameAccount();
}

// An account change is laid over the stored stage and not written to it, so readers should use
// this method where the account matters.
StorePaymentStage StorePaymentPage::stage() const {
    return sameAccount() ? stage_ : StorePaymentStage::accountChanged;
}

// The method the order must be paid with. The service's own record wins when it is above 0;
// otherwise it is the method start() last sent. An order with paymentId 0 and a boundMethodId_ of
// 7 gives 7.
std::optional<std::int64_t> StorePaymentPage::boundId() const {
    if (order_ && order_->paymentId && *order_->paymentId > 0) return order_->paymentId;
    return boundMethodId_;
}

bool StorePaymentPage::bound() const {
    return boundId().has_value();
}

// An order without a remaining time does not expire, and neither does a page that has no order
// yet; only a remaining time of exactly 0 counts.
bool StorePaymentPage::paymentExpired() const {
    if (!order_) return false;
    const std::optional<std::int64_t> left = order_->paymentSecondsRemaining();
    return left && *left == 0;
}

// A timed-out stage still allows the link to be opened again, while a confirmed payment rules it
// out whatever the stage, so that nobody is sent to pay twice.
bool StorePaymentPage::canOpenPayment() const {
    const StorePaymentStage now = stage();
    return sameAccount() && !paymentExpired() && !confirmed_ &&
           (now == StorePaymentStage::waiting || now == StorePaymentStage::timedOut);
}

// Once loaded, the order's own plan replaces the one the page was opened with, and period()
// follows the same rule.
const PlatformPlan& StorePaymentPage::plan() const {
    return order_ ? order_->plan : plan_;
}

PlatformPlanPeriod StorePaymentPage::period() const {
    return order_ ? order_->period : period_;
}

// ---- preparing and previewing ------------------------------------------------------------------

QCoro::Task<void> StorePaymentPage::prepare() {
    QPointer<StorePaymentPage> self(this);
    auto purchase = container().notifierPtr(platformPurchaseProvider);
    loading_ = true;
    error_.reset();
    rebuild();
    // After start() has created an order, tradeNo_ sends a later prepare() to that order instead
    // of to the search for a blocking one.
    const std::optional<std::string> tradeNo = openedTradeNo_ ? openedTradeNo_ : tradeNo_;
    std::exception_ptr failure;
    try {
        if (tradeNo) {
            QCoro::Task<PlatformOrder> fetching = purchase->detail(*tradeNo);
            PlatformOrder order = co_await fetching;
            if (!self || !valid()) co_return;
            tradeNo_ = tradeNo;
            order_ = order;
            quote_ = order.quote;
            // Both statuses come after payment, so the checkout link must stay closed for them;
            // see canOpenPayment().
            confirmed_ = order.status == platform_order_status::activating ||
                         order.status == platform_order_status::completed;
            loading_ = false;
            stage_ = storeOrderStage(order.status);
            rebuild();
            // Payment methods matter only while the order is unpaid, but polling is also needed
            // while it is activating.
            if (order.status == platform_order_status::awaitingPayment) {
                QCoro::Task<void> methods = loadMethods();
                co_await methods;
                if (!self) co_return;
            }
            if (order.status == platform_order_status::awaitingPayment ||
                order.status == platform_order_status::activating)
                startPolling();
        } else {
            QCoro::Task<std::vector<PlatformOrder>> listing = purchase->orders();
            const std::vector<PlatformOrder> orders = co_await listing;
            if (!self || !valid()) co_return;
            blockingOrder_.reset();
            // The first unfinished order in the list blocks a new purchase. Any others come up one
            // at a time, as prepare() runs again after each is dealt with.
            for (const PlatformOrder& order : orders)
                if (order.status == platform_order_status::awaitingPayment ||
                    order.status == platform_order_status::activating) {
                    blockingOrder_ = order;
                    break;
                }
            // Cleared only after the orders have been listed. If create() failed without a reply,
            // the order may still exist: it then shows up above as the blocking order, and if it
            // does not, a new attempt may be made.
            submitted_ = false;
            QCoro::Task<void> previewing = preview();
            co_await previewing;
        }
    } catch (...) {
        failure = std::current_exception();
    }
    if (!self) co_return;
    // preview() and loadMethods() handle the failures of their own requests, so what arrives here
    // comes from detail() or orders(), and loading_ must be cleared for them.
    if (failure && valid()) {
        error_ = storeFailureText(failure);
        loading_ = false;
    }
    rebuild();
}

QCoro::Task<void> StorePaymentPage::preview() {
    QPointer<StorePaymentPage> self(this);
    auto purchase = container().notifierPtr(platformPurchaseProvider);
    // Numbers the request so that only the newest one counts. If a coupon change starts request 5
    // while 4 is waiting, the reply to 4 finds previewSeq_ at 5 and is dropped, and loading_ stays
    // set until 5 ends.
    const int seq = ++previewSeq_;
    loading_ = true;
    quote_.reset();
    error_.reset();
    rebuild();
    std::exception_ptr failure;
    try {
        QCoro::Task<PlatformOrderQuote> asking = purchase->preview(plan_.id, period_, coupon_);
        PlatformOrderQuote quote = co_await asking;
        if (self && valid() && seq == previewSeq_) {
            quote_ = quote;
            // A total of 0 needs no payment method, so the list is not fetched and start() can go
            // ahead without one.
            if (quote.totalAmount > 0) {
                QCoro::Task<void> methods = loadMethods();
                co_await methods;
            }
        }
    } catch (...) {
        failure = std::current_exception();
    }
    if (!self) co_return;
    if (failure && valid() && seq == previewSeq_) error_ = storeFailureText(failure);
    if (seq == previewSeq_) loading_ = false;
    rebuild();
}

QCoro::Task<void> StorePaymentPage::loadMethods() {
    QPointer<StorePaymentPage> self(this);
    auto purchase = container().notifierPtr(platformPurchaseProvider);
    const AppLocalizations& l10n = currentAppLocalizations();
    std::exception_ptr failure;
    try {
        QCoro::Task<std::vector<PlatformPaymentMethod>> asking = purchase->paymentMethods();
        std::vector<PlatformPaymentMethod> methods = co_await asking;
        if (!self || !valid()) co_return;
        methods_ = methods;
        pickMethod();
        // An empty list and a bound method missing from the list are separate errors. In the
        // second case pickMethod() has left method_ empty, because the order cannot move to
        // another method.
        if (methods.empty())
            error_ = l10n.storeNoPaymentMethods();
        else if (bound() && !method_)
            error_ = l10n.storeBoundPaymentUnavailable();
        else
            error_.reset();
    } catch (...) {
        failure = std::current_exception();
    }
    if (!self) co_return;
    if (failure && valid()) {
        // methods_ becomes null and not empty: null means there is no list to choose from, and
        // selectMethod() and runChooseMethod() return at once on it.
        method_.reset();
        methods_.reset();
        error_ = storeFailureText(failure);
    }
    rebuild();
}

// Finds the wanted method again by id so that method_ holds the entry from the current list. With
// methods 3 and 5 on offer, a selected but unbound 8 falls back to 3, while a bound 8 leaves
// method_ empty.
void StorePaymentPage::pickMethod() {
    const std::optional<std::int64_t> preferred = bound()   ? boundId()
                                                  : method_ ? std::optional<std::int64_t>(method_->id)
                                                            : std::nullopt;
    method_.reset();
    if (!methods_) return;
    if (preferred)
        for (const PlatformPaymentMethod& m : *methods_)
            if (m.id == *preferred) method_ = m;
    if (!method_ && !bound() && !methods_->empty()) method_ = methods_->front();
}

// ---- starting a payment ----------------------------------------------------------------------------

void StorePaymentPage::confirm() {
    detachFor(this, start(method_));
}

// Creates the order unless tradeNo_ already names one, then resumes its payment. Before creating,
// it fetches the methods and the quote again; a difference stops the attempt, shows the new values
// and leaves it to the user to confirm once more.
QCoro::Task<void> StorePaymentPage::start(std::optional<PlatformPaymentMethod> method) {
    const AppLocalizations& l10n = currentAppLocalizations();
    if (starting_ || opening_ || blockingOrder_ || loading_ || submitted_ || paymentExpired() ||
        !sameAccount() || !quote_)
        co_return;
    // An order that already has a payment method accepts only that one, and a missing method
    // counts as a different one here.
    if (bound() && (!method || method->id != *boundId())) {
        error_ = l10n.storePaymentMethodLocked();
        rebuild();
        co_return;
    }
    QPointer<StorePaymentPage> self(this);
    auto purchase = container().notifierPtr(platformPurchaseProvider);
    starting_ = true;
    method_ = method;
    error_.reset();
    rebuild();
    bool openAfter = false;
    std::exception_ptr failure;
    try {
        bool stop = false;
        if (!tradeNo_) {
            if (quote_->totalAmount > 0 && method) {
                QCoro::Task<std::vector<PlatformPaymentMethod>> fresh = purchase->reloadPaymentMethods();
                std::vector<PlatformPaymentMethod> methods = co_await fresh;
                if (!self) co_return;
                // The throw only leaves the try block. Because valid() is false below as well, the
                // text is not stored, and the method goes on to clear starting_.
                if (!valid()) throw PlatformApiException(l10n.platformSessionInvalid());
                auto found = std::find_if(methods.begin(), methods.end(),
                                          [&](const PlatformPaymentMethod& m) { return m.id == method->id; });
                // The chosen method is no longer offered. The selection is emptied and not
                // replaced, so the user has to pick again.
                if (found == methods.end()) {
                    methods_ = methods;
                    method_.reset();
                    error_ = l10n.storeNoPaymentMethods();
                    stop = true;
                } else if (found->totalInCents(quote_->totalAmount) !=
                           method->totalInCents(quote_->totalAmount)) {
                    methods_ = methods;
                    method_ = *found;
                    error_ = l10n.storeQuoteChanged();
                    stop = true;
                }
            }
            if (!stop) {
                QCoro::Task<PlatformOrderQuote> again = purchase->preview(plan_.id, period_, coupon_);
                PlatformOrderQuote fresh = co_await again;
                if (!self) co_return;
                if (!valid()) throw PlatformApiException(l10n.platformSessionInvalid());
                if (!fresh.sameAmounts(*quote_)) {
                    quote_ = fresh;
                    error_ = l10n.storeQuoteChanged();
                    stop = true;
                } else {
                    // Set before the request leaves. If create() throws, the flag stays set while
                    // tradeNo_ is empty, and start() refuses further attempts until prepare() has
                    // looked for the order; otherwise a lost reply could lead to a second order.
                    submitted_ = true;
                    QCoro::Task<std::string> creating = purchase->create(plan_.id, period_, coupon_, fresh);
                    std::string created = co_await creating;
                    if (!self) co_return;
                    if (!valid()) throw PlatformApiException(l10n.platformSessionInvalid());
                    // From here on another call to start() skips creation and goes straight to
                    // resume().
                    tradeNo_ = created;
                    stage_ = StorePaymentStage::waiting;
                    submitted_ = false;
                }
            }
        }
        if (!stop) {
            // Recorded before the request, so the method stays locked even if resume() fails. A
            // paymentId above 0 on the reloaded order takes over in boundId().
            if (quote_->totalAmount > 0 && method) boundMethodId_ = method->id;
            QCoro::Task<PlatformCheckout> paying = purchase->resume(*tradeNo_, method ? method->id : 0);
            PlatformCheckout checkout = co_await paying;
            if (!self) co_return;
            if (!valid()) throw PlatformApiException(l10n.platformSessionInvalid());
            // Checked before checkout_ is assigned, so an unusable reply does not replace the
            // checkout held so far.
            if (!storeCheckoutUsable(checkout)) throw MessageException(l10n.storePaymentInvalid());
            checkout_ = checkout;
            confirmed_ = checkout.settled();
            stage_ = confirmed_ ? StorePaymentStage::processing : StorePaymentStage::waiting;
            startPolling();
            // A checkout that is already settled has no page to visit: the processing dialog opens
            // and the status is polled at once. Otherwise the link is opened at the end of this
            // method.
            if (confirmed_) {
                showStatus(false);
                QCoro::Task<void> once = poll();
                co_await once;
                if (!self) co_return;
            } else {
                openAfter = storeCheckoutUri(checkout_).has_value();
            }
        }
    } catch (...) {
        failure = std::current_exception();
    }
    // The failure is handled outside the catch because C++ does not allow co_await inside a
    // handler, and recovery has to wait for preview().
    if (!self) co_return;
    if (failure && valid()) {
        error_ = storeFailureText(failure);
        if (!tradeNo_ && !submitted_) {
            QCoro::Task<void> again = preview();
            co_await again;
            if (!self) co_return;
        }
    }
    // Runs after failures too, since the service may have recorded the payment method or changed
    // the order by then. An error here is swallowed and the page keeps the order and quote it had.
    if (tradeNo_ && valid()) {
        try {
            QCoro::Task<PlatformOrder> fetching = purchase->detail(*tradeNo_);
            PlatformOrder order = co_await fetching;
            if (self && valid()) {
                order_ = order;
                quote_ = order.quote;
                pickMethod();
            }
        } catch (...) {
        }
        if (!self) co_return;
    }
    starting_ = false;
    rebuild();
    // Left until last because openPaymentLink() returns at once while starting_ is set.
    if (openAfter && valid()) {
        QCoro::Task<void> opening = openPaymentLink();
        co_await opening;
    }
}

// ---- opening the checkout -------------------------------------------------------------------------

void StorePaymentPage::openPayment() {
    detachFor(this, openPaymentLink());
}

QCoro::Task<void> StorePaymentPage::openPaymentLink() {
    const AppLocalizations& l10n = currentAppLocalizations();
    const std::optional<QUrl> url = storeCheckoutUri(checkout_);
    if (!url || !tradeNo_ || opening_ || starting_ || !canOpenPayment()) co_return;
    QPointer<StorePaymentPage> self(this);
    auto purchase = container().notifierPtr(platformPurchaseProvider);
    opening_ = true;
    error_.reset();
    rebuild();
    // Tells the two halves of the try block apart: a failure while true comes from the status
    // request and is shown as a timeout, and one after it is cleared comes from launching the
    // link.
    bool asking = true;
    try {
        // Asks for the status just before opening, as the order may have been paid or cancelled
        // elsewhere since the last poll.
        QCoro::Task<std::int64_t> checking = purchase->status(*tradeNo_, PlatformCancelToken());
        const std::int64_t status = co_await checking;
        if (!self) co_return;
        // Tested again after the wait, during which the payment may have expired or been
        // confirmed, or the account changed.
        if (canOpenPayment()) {
            if (status != platform_order_status::awaitingPayment) {
                // A paid, cancelled or credited order is never sent to the payment page again.
                QCoro::Task<void> applying = applyStatus(status);
                co_await applying;
                if (!self) co_return;
            } else {
                asking = false;
                const bool opened =
                    dialogs().launchWebUrl(url->toString(QUrl::FullyEncoded), /*paymentApps=*/true);
                if (!opened && valid()) error_ = l10n.storePaymentInvalid();
            }
        }
    } catch (...) {
        if (!self) co_return;
        if (valid()) error_ = asking ? l10n.storePaymentTimeout() : l10n.storePaymentInvalid();
    }
    opening_ = false;
    rebuild();
}

// ---- the status dialog ----------------------------------------------------------------------------

void StorePaymentPage::publishStatus(StorePaymentStatus status) {
    status_ = status;
    // StoreStatusContent has no Q_OBJECT macro, so it is found by object name. The static_cast
    // relies on that name being given to no other kind of widget inside the dialog.
    if (auto* content = qobject_cast<QWidget*>(statusDialog_.data()))
        if (auto* shown = content->findChild<QWidget*>("store-status-content"))
            static_cast<StoreStatusContent*>(shown)->show(status_, sameAccount());
}

// Announces each of the two states, processing and paid, at most once per page. The flags are
// separate, so a dialog opened for processing can still change to paid.
void StorePaymentPage::showStatus(bool paid) {
    if (!sameAccount()) return;
    if (paid) {
        if (paidShown_) return;
        paidShown_ = true;
    } else {
        if (processingShown_) return;
        processingShown_ = true;
    }
    // The third value, activation, needs all three conditions: paid, nothing being collected any
    // more, and a settled stage.
    publishStatus({paid, stage_ == StorePaymentStage::syncFailed,
                   paid && !collecting_ && stage_ == StorePaymentStage::settled});
    // publishStatus() has already updated the open dialog, so a second one is not stacked on top.
    if (dialogOpen_) return;
    dialogOpen_ = true;
    const AppLocalizations& l10n = currentAppLocalizations();
    // Balance counts as payment too: a total of 0 with 500 taken from the balance gets the payment
    // title, and only an order with both at 0 is merely called confirmed.
    const bool paidSomething = quote_ && (quote_->totalAmount > 0 || quote_->balanceAmount > 0);
    const std::string title = paid            ? l10n.storePaymentSuccessTitle()
                              : paidSomething ? l10n.storePaymentConfirmedTitle()
                                              : l10n.storeOrderConfirmed();
    auto* content = new StoreStatusContent;
    content->setObjectName("store-status-content");
    content->show(status_, true);
    auto* done = new vessa::TextButton(qs(l10n.done()), nullptr);
    done->setObjectName("store-status-done");
    auto* dialog =
        new vessa::AlertDialog({.title = qs(title), .content = content, .message = {}, .actions = {done}});
    dialog->setObjectName("store-status-dialog");
    QPointer<QWidget> dialogGuard(dialog);
    // The navigator is looked up when the button is pressed, through a guarded pointer, because
    // the dialog may already be gone.
    done->setOnPressed([dialogGuard] {
        if (!dialogGuard) return;
        vessa::Navigator* navigator = vessa::Navigator::maybeOf(dialogGuard);
        if (navigator) navigator->pop();
    });
    statusDialog_ = dialog;
    QPointer<StorePaymentPage> self(this);
    // Takes its values as parameters and not as captures: parameters are copied into the
    // coroutine's frame, while captures would die with the local lambda when showStatus() returns,
    // with the dialog still open.
    auto shown = [](QPointer<StorePaymentPage> self, QWidget* dialog) -> QCoro::Task<void> {
        QCoro::Task<QVariant> showing = dialogs().showCommonDialogValue(dialog, self.data());
        co_await showing;
        if (self) self->dialogOpen_ = false;
    };
    detachFor(this, shown(self, dialog));
}

QCoro::Task<void> StorePaymentPage::viewBlockingOrder() {
    if (!blockingOrder_) co_return;
    QPointer<StorePaymentPage> self(this);
    const PlatformOrder order = *blockingOrder_;
    // The blocking order gets a payment page of its own in a sheet. It may be paid or cancelled
    // there, so prepare() runs again after closing to see whether it still blocks.
    vessa::RouteFuture closed = vessa::showFormSheet(this, [order](QWidget* parent) -> QWidget* {
        return new StorePaymentPage(order.plan, order.period, order.tradeNo, parent);
    });
    co_await closed;
    if (!self || !valid()) co_return;
    QCoro::Task<void> again = prepare();
    co_await again;
}

void StorePaymentPage::showOrderDetails() {
    if (tradeNo_) showStoreOrderDetailsSheet(this, *tradeNo_);
}

// ---- method and coupon ----------------------------------------------------------------------------

void StorePaymentPage::selectMethod(const PlatformPaymentMethod& method) {
    if (!methods_ || starting_ || bound()) return;
    method_ = method;
    rebuild();
}

void StorePaymentPage::chooseMethod() {
    detachFor(this, runChooseMethod());
}

QCoro::Task<void> StorePaymentPage::runChooseMethod() {
    if (!methods_ || starting_ || bound()) co_return;
    QPointer<StorePaymentPage> self(this);
    // The sheet returns an index into this copy, so the choice stays correct even if methods_ is
    // reloaded while the sheet is open.
    const std::vector<PlatformPaymentMethod> methods = *methods_;
    const std::optional<std::int64_t> selected =
        method_ ? std::optional<std::int64_t>(method_->id) : std::nullopt;
    const std::optional<std::int64_t> total =
        quote_ ? std::optional<std::int64_t>(quote_->totalAmount) : std::nullopt;
    std::shared_ptr<const PlatformApi> api = container().read(platformApiProvider);
    vessa::RouteFuture chosen =
        vessa::showFormSheet(this, [methods, selected, total, api](QWidget* parent) -> QWidget* {
            const AppLocalizations& l10n = currentAppLocalizations();
            std::vector<QWidget*> rows;
            for (std::size_t i = 0; i < methods.size(); ++i) {
                const PlatformPaymentMethod& m = methods[i];
                ListItemParams params = methodRowParams(m, api.get(), total, nullptr);
                params.trailing = selected == m.id ? storeSelectionCheck(nullptr) : nullptr;
                // The row's title serves as the widget from which the navigator is found when the
                // row is tapped.
                params.onTap = [i, title = params.title] {
                    if (auto* navigator = vessa::Navigator::maybeOf(title))
                        navigator->pop(QVariant(qulonglong(i)));
                };
                auto* row = new ListItem(std::move(params));
                row->setObjectName(QString("store-method-%1").arg(m.id));
                rows.push_back(row);
            }
            auto* body = new StorePaymentBody({simpleSection(rows)});
            return new Scaffold({.body = body, .title = qs(l10n.storePaymentMethod())}, parent);
        });
    const QVariant value = co_await chosen;
    // Closing the sheet without a choice yields an invalid value, and the earlier selection stays.
    if (!self || !valid() || !value.isValid()) co_return;
    const auto index = value.toULongLong();
    if (index < methods.size()) {
        method_ = methods[index];
        rebuild();
    }
}

void StorePaymentPage::setCoupon(std::optional<std::string> code) {
    coupon_ = std::move(code);
    // The new request number makes any preview still waiting for the previous coupon obsolete.
    detachFor(this, preview());
}

void StorePaymentPage::chooseCoupon() {
    detachFor(this, runChooseCoupon());
}

QCoro::Task<void> StorePaymentPage::runChooseCoupon() {
    if (starting_) co_return;
    QPointer<StorePaymentPage> self(this);
    vessa::RouteFuture chosen = showStoreCouponsPage(this, plan_, period_, coupon_);
    const QVariant value = co_await chosen;
    // Only a StoreCouponChoice changes the coupon; leaving the coupon page in any other way keeps
    // the current one and its quote.
    if (!self || !valid() || !value.canConvert<StoreCouponChoice>()) co_return;
    coupon_ = value.value<StoreCouponChoice>().code;
    QCoro::Task<void> again = preview();
    co_await again;
}

void StorePaymentPage::showSnapshot(StorePaymentSnapshot snapshot) {
    // Makes a preview still in flight drop its reply, which would otherwise overwrite the
    // snapshot's quote.
    ++previewSeq_;
    stopPolling();
    stage_ = snapshot.stage;
    order_ = std::move(snapshot.order);
    // The order number comes from the snapshot's order alone, so it cannot point to a previous
    // one; the quote falls back to the order's when the snapshot has none.
    tradeNo_ = order_ ? std::optional<std::string>(order_->tradeNo) : std::nullopt;
    quote_ = snapshot.quote ? snapshot.quote
             : order_       ? std::optional<PlatformOrderQuote>(order_->quote)
                            : std::nullopt;
    methods_ = std::move(snapshot.methods);
    method_ = std::move(snapshot.method);
    checkout_ = std::move(snapshot.checkout);
    blockingOrder_ = std::move(snapshot.blockingOrder);
    error_ = std::move(snapshot.error);
    coupon_ = std::move(snapshot.coupon);
    confirmed_ = snapshot.confirmed;
    loading_ = starting_ = opening_ = checking_ = polling_ = collecting_ = submitted_ = false;
    rebuildNow();
}

// ---- closing ----------------------------------------------------------------------------------------

void StorePaymentPage::close() {
    vessa::ModalRoute* route = vessa::ModalRoute::of(this);
    vessa::Navigator* navigator = vessa::Navigator::maybeOf(this);
    // Pops only when this page is on top, since otherwise the call would close whatever sheet or
    // dialog lies above it.
    if (route && navigator && navigator->currentRoute() == route) navigator->pop();
}

bool StorePaymentPage::event(QEvent* event) {
    if (event->type() == vessa::Theme::changeEventType()) rebuild();
    return QWidget::event(event);
}

vessa::RouteFuture pushStorePaymentPage(QWidget* context, PlatformPlan plan, PlatformPlanPeriod period,
                                        std::optional<std::string> tradeNo) {
    // The builder keeps its own copies of the arguments, because the references passed to this
    // function may be gone by the time the page is built.
    return vessa::BaseNavigator::push(context,
                                      [plan = std::move(plan), period, tradeNo](QWidget* parent) -> QWidget* {
                                          return new StorePaymentPage(plan, period, tradeNo, parent);
                                      });
}

} // namespace orbelle
