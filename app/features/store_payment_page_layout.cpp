// How the payment page draws each stage; the operations the controls run are in
// store_payment_page.cpp.
#include "app/common/string_utils.h"
#include "app/features/store_orders_page.h"
#include "app/features/store_payment_page.h"
#include "app/features/store_payment_widgets.h"
#include "app/l10n/app_localizations.h"
#include "app/l10n/enum_labels.h"
#include "app/platform/platform_api.h"
#include "app/platform/platform_config.h"
#include "app/providers/platform_account.h"
#include "app/widgets/container_scope.h"
#include "app/widgets/enum_rows.h"
#include "app/widgets/inline_message.h"
#include "app/widgets/list_item.h"
#include "app/widgets/named_box.h"
#include "app/widgets/qr_code_view.h"
#include "vessa_ui/controls/button.h"
#include "vessa_ui/controls/card.h"
#include "vessa_ui/controls/divider.h"
#include "vessa_ui/controls/glyph_icon.h"
#include "vessa_ui/controls/press_surface.h"
#include "vessa_ui/foundation/animation.h"
#include "vessa_ui/foundation/view_scope.h"
#include "vessa_ui/shell/activity_indicator.h"
#include "vessa_ui/text/text.h"
#include "vessa_ui/theme/theme.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QUrl>
#include <QVBoxLayout>

namespace orbelle {
namespace {

// The button of one of the page's actions: without the action while `blocked`, the spinner while
// `busy`.
QWidget* actionButton(const QString& label, const QPointer<StorePaymentPage>& self,
                      void (StorePaymentPage::*action)(), const char* name, bool primary, bool busy,
                      bool blocked) {
    // A blocked button gets an empty function. The action holds the page through a QPointer, so a
    // press delivered after the page is destroyed does nothing.
    auto* button = storePaymentButton(label,
                                      blocked ? std::function<void()>() : [self, action] {
                                          if (self) (self.data()->*action)();
                                      },
                                      primary, busy);
    button->setObjectName(name);
    return button;
}

QWidget* centredSpinner(QWidget* parent) {
    auto [holder, row] = namedBox<QHBoxLayout>(parent, "store-payment-loading", QMargins(0, 12, 0, 12));
    row->addWidget(new vessa::ActivityIndicator({}, holder), 0, Qt::AlignCenter);
    return holder;
}

// Items are laid out in the order given. They come without a parent, and adding them to the card's
// layout hands them over to the card.
QWidget* paddedCard(std::vector<QWidget*> items, int spacing, const char* name, QWidget* parent) {
    QWidget* card = storeCard(16, 20, spacing, parent);
    card->setObjectName(name);
    // A null item is skipped, so callers may pass an optional widget without testing it first.
    for (QWidget* item : items)
        if (item) card->layout()->addWidget(item);
    return card;
}

vessa::GlyphPtr chevronGlyph() {
    return listItemForwardChevron();
}

using StageText = std::string (AppLocalizations::*)() const;

// What each stage shows, one row per stage in the order of the enumeration: the step of the progress
// strip, the notice (none without one) and the summary's status. A timed-out payment that was
// confirmed is a step further and says so; the settled notice names the plan.
struct StageLook {
    StorePaymentStage stage;
    int step;
    // May be null: noticeOf tests it and then shows no notice.
    StageText notice;
    // Must be set in each row, because statusLabelOf calls it without a null test.
    StageText status;
};

// Two rows don't tell the whole story. The settled row has no notice because its text needs the
// plan's name, and the timedOut row holds the unconfirmed case only. noticeOf and progressStep
// handle both before they look here.
constexpr StageLook kStageLooks[] = {
    {StorePaymentStage::choosing, 0, nullptr, &AppLocalizations::storePaymentStatusConfirm},
    {StorePaymentStage::waiting, 1, &AppLocalizations::storePaymentWaitingNotice,
     &AppLocalizations::storePaymentStatusPending},
    {StorePaymentStage::processing, 2, &AppLocalizations::storePaymentProcessing,
     &AppLocalizations::storePaymentStatusProcessing},
    {StorePaymentStage::settled, 3, nullptr, &AppLocalizations::storePaymentStatusCompleted},
    {StorePaymentStage::cancelled, 1, &AppLocalizations::storePaymentCancelled,
     &AppLocalizations::storePaymentCancelledTitle},
    {StorePaymentStage::timedOut, 1, &AppLocalizations::storePaymentPollingPaused,
     &AppLocalizations::storePaymentStatusConfirm},
    {StorePaymentStage::discounted, 3, &AppLocalizations::storePaymentDiscounted,
     &AppLocalizations::storePaymentStatusCompleted},
    {StorePaymentStage::syncFailed, 2, &AppLocalizations::storePaymentSyncFailed,
     &AppLocalizations::storePaymentStatusSync},
    {StorePaymentStage::accountChanged, 0, &AppLocalizations::platformSessionInvalid,
     &AppLocalizations::storePaymentStatusConfirm},
};
// A row placed out of the enumeration's order stops the build instead of giving a stage another
// stage's texts.
static_assert(inEnumOrder(kStageLooks, &StageLook::stage), "one row per stage, in order");

// Shared by progressStep and noticeOf so that the strip and the notice agree on a confirmed
// timeout. The summary's status label doesn't use it and stays the same either way.
bool confirmedTimeout(StorePaymentStage stage, bool confirmed) {
    return stage == StorePaymentStage::timedOut && confirmed;
}

// For timedOut the strip stands at 2 once the payment is confirmed and at 1 before that. A stage
// without a row falls back to step 0.
int progressStep(StorePaymentStage stage, bool confirmed) {
    if (confirmedTimeout(stage, confirmed)) return 2;
    const StageLook* look = enumRow(kStageLooks, stage);
    return look ? look->step : 0;
}

// The special cases come first because the table would answer them differently: null for settled,
// and the polling-paused text for a confirmed timeout.
std::optional<std::string> noticeOf(const AppLocalizations& l10n, StorePaymentStage stage, bool confirmed,
                                    const PlatformPlan& plan) {
    if (stage == StorePaymentStage::settled) return l10n.storePaymentReadyNotice(plan.name);
    if (confirmedTimeout(stage, confirmed)) return l10n.storeActivationTimeout();
    const StageLook* look = enumRow(kStageLooks, stage);
    if (!look || !look->notice) return std::nullopt;
    return (l10n.*look->notice)();
}

std::string statusLabelOf(const AppLocalizations& l10n, StorePaymentStage stage) {
    const StageLook* look = enumRow(kStageLooks, stage);
    return look ? (l10n.*look->status)() : std::string();
}

} // namespace

void StorePaymentPage::rebuild() {
    // Later: a control's own press may be what changed the state, and the rebuild replaces it.
    rebuildSoon_.schedule();
}

// Builds the whole body afresh from the current fields, so no widget has to be updated in place.
// From top to bottom it adds progress, summary, countdown, spinner, blocking order, error, notice
// and the stage's own controls. The parts are made without a parent and handed to
// StorePaymentBody.
void StorePaymentPage::rebuildNow() {
    const AppLocalizations& l10n = currentAppLocalizations();
    // Read through stage(), not stage_, so that a changed session draws as accountChanged. It is
    // read once, so every decision below rests on the same stage.
    const StorePaymentStage shown = stage();
    const bool same = sameAccount();
    QPointer<StorePaymentPage> self(this);
    std::vector<QWidget*> children;
    children.push_back(storePaymentProgress(progressStep(shown, confirmed_)));

    // The summary needs a quote, and the account test keeps the old session's order off the screen
    // after a sign-out or another sign-in.
    if (same && quote_) {
        StorePaymentSummaryParams summary;
        summary.plan = plan();
        summary.period = period();
        summary.statusLabel = qs(statusLabelOf(l10n, shown));
        summary.confirmed = confirmed_;
        summary.method = method_;
        summary.tradeNo = tradeNo_;
        summary.quote = quote_;
        // Without an order, as before a new one is created, these summary fields keep their
        // defaults.
        if (order_) {
            summary.handlingAmount = order_->handlingAmount;
            summary.paymentName = order_->paymentName;
            summary.createdAt = order_->createdAt;
            summary.paidAt = order_->paidAt;
        }
        // The coupon row exists only while choosing. In the other stages the summary gets no entry
        // for it.
        if (shown == StorePaymentStage::choosing) summary.couponEntry = buildCouponEntry(nullptr);
        // The breakdown is left out while a payment is still under way: waiting, processing,
        // timedOut and syncFailed.
        summary.showBreakdown = shown == StorePaymentStage::choosing || shown == StorePaymentStage::settled ||
                                shown == StorePaymentStage::discounted ||
                                shown == StorePaymentStage::cancelled;
        // processingShown_ counts whatever the stage, so a timeout that follows a shown processing
        // state still passes true here.
        summary.activated =
            processingShown_ || shown == StorePaymentStage::settled || shown == StorePaymentStage::syncFailed;
        children.push_back(new StorePaymentSummary(std::move(summary)));
    }
    // A confirmed payment has no deadline left to show, so the countdown needs an unconfirmed
    // order that is waiting or timed out.
    if (same && !confirmed_ &&
        (shown == StorePaymentStage::waiting || shown == StorePaymentStage::timedOut) && order_) {
        // The countdown's callback goes through checkNow and sets no stage here by itself.
        children.push_back(new StoreOrderCountdown(*order_, [self] {
            if (self) self->checkNow();
        }));
    }
    if (loading_) children.push_back(centredSpinner(nullptr));
    // Held back while loading, so the notice and its buttons don't appear beside the spinner for
    // an order that is being looked up again.
    if (same && !loading_ && blockingOrder_) children.push_back(buildBlockingNotice(nullptr));
    // While choosing, buildChooser shows the error itself, next to the matching retry. Without
    // this exclusion the message would appear twice.
    if (error_ && shown != StorePaymentStage::choosing) {
        auto* message = new InlineMessage(qs(*error_), vessa::BannerLevel::error);
        message->setObjectName("store-payment-error");
        children.push_back(message);
    }
    if (std::optional<std::string> notice = noticeOf(l10n, shown, confirmed_, plan()))
        children.push_back(storePaymentNotice(qs(*notice), shown == StorePaymentStage::settled));
    switch (shown) {
    case StorePaymentStage::choosing:
        // buildChooser draws a spinner of its own while loading_, so calling it then would put a
        // second one below the spinner added above.
        if (!loading_) children.push_back(buildChooser(nullptr));
        break;
    case StorePaymentStage::waiting:
    case StorePaymentStage::processing:
    case StorePaymentStage::timedOut:
        // One card serves all three stages. It picks its controls from confirmed_, the checkout
        // and the expiry, not from the stage.
        children.push_back(buildPaymentCard(nullptr));
        break;
    case StorePaymentStage::syncFailed: {
        // collecting_ is passed as both busy and blocked: the button shows the spinner and loses
        // its action, so a second press can't start another retry.
        children.push_back(actionButton(qs(l10n.storePaymentSyncRetry()), self, &StorePaymentPage::retrySync,
                                        "store-sync-retry", true, collecting_, collecting_));
        break;
    }
    case StorePaymentStage::settled:
    case StorePaymentStage::discounted:
    case StorePaymentStage::cancelled:
    case StorePaymentStage::accountChanged: {
        // Nothing is left to do on the page in these stages, so the only control offered is the
        // one that closes it.
        children.push_back(actionButton(qs(l10n.done()), self, &StorePaymentPage::close, "store-payment-done",
                                        true, false, false));
        break;
    }
    }
    // The confirm bar belongs to choosing alone. Later stages carry their buttons in the body and
    // pass a null footer.
    QWidget* footer = shown == StorePaymentStage::choosing && same ? buildFooter(nullptr) : nullptr;
    auto* body = new StorePaymentBody(std::move(children), footer);
    // The title follows the order number: without one the page is still confirming, and with one
    // it is titled as one of the user's orders.
    const QString title = qs(tradeNo_ ? l10n.storeOrders() : l10n.storeConfirmOrder());
    showPage(body, title);
}

// Shows the chosen code, or the prompt when there is none. The text is read once here, so a
// changed coupon_ appears only after a rebuild.
QWidget* StorePaymentPage::buildCouponEntry(QWidget* parent) {
    const AppLocalizations& l10n = currentAppLocalizations();
    QPointer<StorePaymentPage> self(this);
    auto [holder, column] = layoutBox(parent, {}, 0);
    column->addWidget(new vessa::Divider(1, 1, holder));
    auto* surface = new vessa::PressSurface(holder);
    surface->setObjectName("store-coupon-entry");
    surface->setMinimumHeight(48);
    auto* row = new QHBoxLayout(surface);
    row->setContentsMargins(0, 10, 0, 10);
    row->setSpacing(8);
    // The stretch of 1 gives the label all spare width, which pushes the value and the chevron to
    // the far edge.
    row->addWidget(storePaymentLabel(qs(l10n.storeCoupon()), StorePaymentText::caption, surface), 1);
    auto* value = storePaymentLabel(qs(coupon_ ? *coupon_ : l10n.storeCouponInput()),
                                    StorePaymentText::caption, surface, true);
    value->setObjectName("store-coupon-value");
    row->addWidget(value);
    auto* chevron = new vessa::GlyphIcon(chevronGlyph(), surface);
    chevron->setIconSize(14);
    row->addWidget(chevron);
    // While an order is being started the row stays visible but gets no handler, so the coupon
    // can't change under the running request. The next rebuild after starting_ clears attaches it
    // again.
    if (!starting_)
        surface->setOnPressed([self] {
            if (self) self->chooseCoupon();
        });
    column->addWidget(surface);
    column->addWidget(new vessa::Divider(1, 1, holder));
    return holder;
}

// Static and fed by arguments, so it reads no page state. The widgets it returns have no parent,
// and the caller must pass them on to a ListItem that takes them.
ListItemParams StorePaymentPage::methodRowParams(const PlatformPaymentMethod& method, const PlatformApi* api,
                                                 std::optional<std::int64_t> total,
                                                 const PlatformOrder* order) {
    const AppLocalizations& l10n = currentAppLocalizations();
    // A null api or a configuration that isn't there gives empty strings here, so the row can be
    // built before either is available.
    const std::string website = api && api->config() ? api->config()->websiteOrigin.value_or("") : "";
    const std::string origin = api ? api->apiOrigin().value_or("") : "";
    // Designated initialisers must follow the declaration order of ListItemParams, so keep that
    // order when adding a field.
    return {.leading = storePaymentMethodIcon(method, website, origin),
            .title = storePaymentLabel(qs(method.name), StorePaymentText::body, nullptr),
            .subtitle = storePaymentLabel(qs(storeMethodFeeText(l10n, method, total, order)),
                                          StorePaymentText::caption, nullptr, true),
            .padding = QMarginsF(16, 0, 16, 0)};
}

// `tappable` decides whether the row looks like a choice, with a chevron. Whether a tap works also
// depends on the page's state, so a tappable row can be inert for a while.
QWidget* StorePaymentPage::buildMethodRow(const PlatformPaymentMethod& method, bool tappable,
                                          QWidget* parent) {
    QPointer<StorePaymentPage> self(this);
    // The shared pointer is held until the function returns, because methodRowParams receives only
    // the raw pointer.
    std::shared_ptr<PlatformApi> api = container().read(platformApiProvider);
    const std::optional<std::int64_t> total =
        quote_ ? std::optional<std::int64_t>(quote_->totalAmount) : std::nullopt;
    ListItemParams params = methodRowParams(method, api.get(), total, order_ ? &*order_ : nullptr);
    params.subtitle->setObjectName("store-method-fee");
    // Compared by id, because method_ is a copy and need not be the same object as the entry in
    // methods_.
    const bool selected = method_ && method_->id == method.id;
    // Stays null when the row is neither selected nor tappable, so no empty box takes up space at
    // its end.
    QWidget* trailing = nullptr;
    if (selected || tappable) {
        trailing = new QWidget;
        auto* row = new QHBoxLayout(trailing);
        row->setContentsMargins(0, 0, 0, 0);
        row->setSpacing(6);
        if (selected) row->addWidget(storeSelectionCheck(trailing));
        if (tappable) {
            auto* chevron = new vessa::GlyphIcon(chevronGlyph(), trailing);
            chevron->setIconSize(16);
            row->addWidget(chevron);
        }
    }
    // No switching while an order is being started or a payment opened, nor once the order is
    // bound to a method. The chevron stays, only the tap goes.
    const bool canTap = tappable && !starting_ && !opening_ && !bound();
    params.trailing = trailing;
    if (canTap)
        params.onTap = [self] {
            if (self) self->chooseMethod();
        };
    auto* item = new ListItem(std::move(params), parent);
    // A method with id 7 gets the name store-method-7. buildChooser replaces this name on its
    // single row.
    item->setObjectName(QString("store-method-%1").arg(method.id));
    // The selection check is only a picture, so the state is also put into words for screen
    // readers.
    item->setAccessibleDescription(selected ? "selected" : "");
    return item;
}

// A ladder of early returns, where the order matters: work in progress, a failure without a usable
// quote, no quote, then methods not loaded or not available. Only below these is the normal
// chooser built, so code further down may rely on quote_ and, when paying, on a non-empty
// methods_.
QWidget* StorePaymentPage::buildChooser(QWidget* parent) {
    const AppLocalizations& l10n = currentAppLocalizations();
    QPointer<StorePaymentPage> self(this);
    auto [holder, column] = namedBox(parent, "store-payment-chooser", {}, 12);
    const auto errorLine = [&](const std::string& text) {
        auto* message = new InlineMessage(qs(text), vessa::BannerLevel::error, holder);
        message->setObjectName("store-payment-error");
        column->addWidget(message);
    };
    const auto retryButton = [&](std::function<void()> run) {
        auto* retry =
            new vessa::FilledButton(qs(l10n.retry()), std::move(run), std::nullopt, nullptr, holder);
        retry->setObjectName("store-payment-retry");
        column->addWidget(retry, 0, Qt::AlignHCenter);
    };
    if (starting_ || loading_) {
        column->addWidget(centredSpinner(holder));
        return holder;
    }
    // Before submission, an error that came with a quote falls through and is shown above the
    // method instead, so the user can still change the choice. After submission the quote no
    // longer helps, and the error takes over the chooser.
    if (error_ && (!quote_ || submitted_)) {
        errorLine(*error_);
        // Copied at build time so that the retry fits the message on screen, even if submitted_
        // changes before the press. A submitted order goes through prepare, otherwise only the
        // quote is fetched again with preview.
        const bool again = submitted_;
        retryButton([self, again] {
            if (!self) return;
            detachFor(self.data(), again ? self->prepare() : self->preview());
        });
        return holder;
    }
    // No quote and no error leaves an empty box, and the dereferences below depend on this return.
    if (!quote_) return holder;
    // A total of 0, for example when the balance covers the price, needs no payment method, so the
    // method steps below are skipped.
    const bool paying = quote_->totalAmount > 0;
    const auto reloadMethods = [self] {
        if (self) detachFor(self.data(), self->loadMethods());
    };
    // An unset methods_ means the list hasn't arrived, while an empty one means the service
    // offered none. The first shows a spinner unless loading failed, the second an error.
    if (paying && !methods_) {
        if (!error_) {
            column->addWidget(centredSpinner(holder));
        } else {
            errorLine(*error_);
            retryButton(reloadMethods);
        }
        return holder;
    }
    // An error matters here only without a chosen method. With one, it is shown further down and
    // the method stays changeable. Reading methods_ is valid because the unset case has returned
    // above.
    if (paying && ((error_ && !method_) || methods_->empty())) {
        errorLine(error_ ? *error_ : l10n.storeNoPaymentMethods());
        retryButton(reloadMethods);
        return holder;
    }
    if (error_) errorLine(*error_);
    if (paying && method_) {
        column->addWidget(
            storePaymentLabel(qs(l10n.storePaymentMethod()), StorePaymentText::caption, holder, true));
        auto* row = buildMethodRow(*method_, true, nullptr);
        // Replaces the id-based name from buildMethodRow, so the row is found by the same name
        // whichever method is chosen.
        row->setObjectName("store-payment-method");
        QWidget* card = storeCard(16, 0, 0, holder);
        card->layout()->addWidget(row);
        column->addWidget(card);
    }
    auto* hint = storePaymentLabel(qs(l10n.storePreviewHint()), StorePaymentText::small, holder, true);
    hint->setTextAlign(vessa::TextAlign::center);
    column->addWidget(hint);
    return holder;
}

// Until a quote arrives, the bar shows the general label, a dash for the amount and a button
// without an action.
QWidget* StorePaymentPage::buildFooter(QWidget* parent) {
    const AppLocalizations& l10n = currentAppLocalizations();
    QPointer<StorePaymentPage> self(this);
    std::string label = l10n.storeConfirmOrder();
    std::string amount = "—";
    std::string button = l10n.storeConfirmOrder();
    if (quote_) {
        const std::int64_t total = quote_->totalAmount;
        // With a total of 1200 the label says what is still to pay. With a total of 0 and 500 from
        // the balance it names the balance payment, and with 0 for both it says nothing extra is
        // due.
        label = total > 0                   ? l10n.storeStillPay()
                : quote_->balanceAmount > 0 ? l10n.storeBalancePayment()
                                            : l10n.storeNoExtraPayment();
        // A chosen method may change the total, so its own totalInCents is shown, and the plain
        // total only when no method is picked. With nothing to pay, the amount is what the balance
        // covers.
        amount = formatStoreOrderPrice(total > 0 ? (method_ ? method_->totalInCents(total) : total)
                                                 : quote_->balanceAmount);
        // Any operation other than renewal or change is labelled as a purchase.
        button = quote_->operation == "renewal"  ? l10n.storeConfirmRenewal()
                 : quote_->operation == "change" ? l10n.storeConfirmChange()
                                                 : l10n.storeConfirmPurchase();
    }
    // submitted_ keeps a second order from being confirmed, and a blocking order has to be dealt
    // with first. A total of 0 passes without a method, any other total needs one.
    const bool enabled = quote_ && !loading_ && !submitted_ && !blockingOrder_ && !starting_ &&
                         (quote_->totalAmount == 0 || method_);
    auto* confirmButton = storePaymentButton(qs(button),
                                             enabled ? std::function<void()>([self] {
                                                 if (self) self->confirm();
                                             })
                                                     : nullptr,
                                             true, starting_);
    confirmButton->setObjectName("store-confirm-order");
    return new StorePaymentFooter(qs(label), qs(amount), confirmButton, parent);
}

// Once confirmed_ is set, everything about paying or cancelling drops out and only the status
// check and the order details remain.
QWidget* StorePaymentPage::buildPaymentCard(QWidget* parent) {
    const AppLocalizations& l10n = currentAppLocalizations();
    QPointer<StorePaymentPage> self(this);
    std::vector<QWidget*> items;
    const bool expired = paymentExpired();
    const std::optional<QUrl> address = storeCheckoutUri(checkout_);
    // The link can be opened only before confirmation and expiry, and only when the checkout
    // yields an address. The QR code, the copy button and the weight of the check button below all
    // depend on this.
    const bool openable = !confirmed_ && !expired && address.has_value();
    const bool paying = quote_ && quote_->totalAmount > 0;
    std::optional<QString> code;
    // The type and is_string tests come before the read, because reading a JSON value of another
    // kind as a string throws.
    if (!confirmed_ && !expired && checkout_ && checkout_->type == 0 && checkout_->data.is_string())
        code = qs(checkout_->data.get<std::string>());
    // On a mobile view an openable link replaces the QR code, since a phone can't scan its own
    // screen. A wide view shows both, and a code that can't be opened is shown everywhere.
    if (code && (!vessa::isMobileView(this) || !openable)) {
        auto* qr = new QrCodeView(*code, 176);
        qr->setObjectName("store-payment-qr");
        auto [qrRow, centre] = layoutBox<QHBoxLayout>(nullptr);
        centre->addWidget(qr, 0, Qt::AlignHCenter);
        items.push_back(qrRow);
        auto* tip = storePaymentLabel(qs(l10n.storePaymentQrTip()), StorePaymentText::body, nullptr);
        tip->setTextAlign(vessa::TextAlign::center);
        items.push_back(tip);
    }
    if (!confirmed_ && !loading_ && paying && methods_) {
        // The order's own method first, then the bound one, then the one picked.
        std::int64_t preferred = 0;
        // Kept apart from the value, so the initial 0 in preferred is never taken for a method's
        // id.
        bool hasPreferred = true;
        // A payment id of 0 or less on the order counts as no method, and the choice moves on to
        // the next source.
        if (order_ && order_->paymentId && *order_->paymentId > 0)
            preferred = *order_->paymentId;
        else if (boundMethodId_)
            preferred = *boundMethodId_;
        else if (method_)
            preferred = method_->id;
        else
            hasPreferred = false;
        // Only the preferred method gets a row. If the service no longer lists it, no row is
        // shown. It can be tapped only while the order isn't bound to a method.
        for (const PlatformPaymentMethod& m : *methods_)
            if (hasPreferred && m.id == preferred) items.push_back(buildMethodRow(m, !bound(), nullptr));
    }
    // The order exists but has no checkout yet, as when an existing order is opened again, so the
    // user needs a way to start paying it.
    if (!confirmed_ && !checkout_ && !loading_) {
        if (paying && (!methods_ || !method_)) {
            auto* retry = storePaymentButton(qs(l10n.retry()),
                                             starting_ ? std::function<void()>() : [self] {
                                                 if (self) detachFor(self.data(), self->loadMethods());
                                             },
                                             false, false);
            retry->setObjectName("store-payment-retry");
            items.push_back(retry);
        }
        // The same rule as in the footer: a method is needed only when there is something to pay.
        // The button also stays inert after expiry and while a start is running.
        const bool canContinue = !expired && !starting_ && (!paying || method_);
        items.push_back(actionButton(qs(l10n.storePaymentContinueExisting()), self,
                                     &StorePaymentPage::confirm, "store-payment-continue", false, starting_,
                                     !canContinue));
    }
    if (openable) {
        items.push_back(actionButton(qs(l10n.storePaymentOpen()), self, &StorePaymentPage::openPayment,
                                     "store-payment-open", true, opening_, opening_));
        auto* hint =
            storePaymentLabel(qs(l10n.storePaymentPendingHint()), StorePaymentText::caption, nullptr, true);
        hint->setTextAlign(vessa::TextAlign::center);
        items.push_back(hint);
    }
    // Copying is offered only where the code can't be opened as a link. The text is captured by
    // value, so the handler needs nothing from the page.
    if (!confirmed_ && !openable && code) {
        const QString copied = *code;
        auto* copy = new vessa::TextButton(qs(l10n.copy()),
                                           [copied] { QGuiApplication::clipboard()->setText(copied); });
        copy->setObjectName("store-payment-copy");
        items.push_back(copy);
    }
    // Primary exactly when the open button is missing, so the card has one primary button at a
    // time. It is blocked during a check and also while the plan is being collected.
    items.push_back(
        actionButton(qs(confirmed_ ? l10n.storePaymentActivationCheck() : l10n.storePaymentRefresh()), self,
                     &StorePaymentPage::checkNow, "store-payment-check", confirmed_ || !openable,
                     checking_ || collecting_, checking_ || collecting_));
    if (!confirmed_) {
        // No cancelling while a start or an opening is running, since either still works on this
        // order.
        auto* cancel = new vessa::TextButton(
            qs(l10n.storeCancelAction()), (starting_ || opening_) ? std::function<void()>() : [self] {
                if (self) self->cancelOrder();
            });
        cancel->setObjectName("store-payment-cancel");
        items.push_back(cancel);
    }
    auto* details = new vessa::TextButton(qs(l10n.storeOrderDetails()), [self] {
        if (self) self->showOrderDetails();
    });
    details->setObjectName("store-payment-details");
    items.push_back(details);
    return paddedCard(std::move(items), 16, "store-payment-card", parent);
}

// The caller must have checked blockingOrder_, which is dereferenced here without a test. The
// handlers capture only the page and not this reference, so they stay valid when the blocking
// order is replaced or cleared.
QWidget* StorePaymentPage::buildBlockingNotice(QWidget* parent) {
    const AppLocalizations& l10n = currentAppLocalizations();
    QPointer<StorePaymentPage> self(this);
    const PlatformOrder& order = *blockingOrder_;
    std::vector<QWidget*> items;
    items.push_back(storePaymentLabel(qs(l10n.storeUnfinishedOrder()), StorePaymentText::body, nullptr));
    items.push_back(storePaymentLabel(qs(storeOrderTitle(l10n, order.plan, order.period)),
                                      StorePaymentText::body, nullptr));
    items.push_back(storePaymentLabel(qs(order.tradeNo), StorePaymentText::caption, nullptr, true));
    // The handling amount is kept apart from the quote's total, so both are added: 1000 and 50
    // show as the price of 1050.
    items.push_back(
        storePaymentLabel(qs(formatStoreOrderPrice(order.quote.totalAmount + order.handlingAmount)),
                          StorePaymentText::body, nullptr));
    if (order.status == platform_order_status::activating)
        items.push_back(
            storePaymentLabel(qs(l10n.storePaymentProcessing()), StorePaymentText::body, nullptr));
    auto* view = new vessa::TextButton(
        qs(l10n.storeViewExistingOrder()), starting_ ? std::function<void()>() : [self] {
            if (self) detachFor(self.data(), self->viewBlockingOrder());
        });
    view->setObjectName("store-view-existing");
    items.push_back(view);
    // Replacing is offered only for an unpaid order. One that is already activating can be viewed
    // or refreshed, but not replaced from here.
    if (order.status == platform_order_status::awaitingPayment) {
        items.push_back(actionButton(qs(l10n.storeReplaceUnpaidOrder()), self,
                                     &StorePaymentPage::replaceBlockingOrder, "store-replace-order", false,
                                     starting_, starting_));
    }
    // Runs prepare again, the same step the chooser's retry uses after a submission.
    auto* refresh = new vessa::TextButton(
        qs(l10n.storePaymentRefresh()), starting_ ? std::function<void()>() : [self] {
            if (self) detachFor(self.data(), self->prepare());
        });
    refresh->setObjectName("store-blocking-refresh");
    items.push_back(refresh);
    return paddedCard(std::move(items), 12, "store-blocking-order", parent);
}

} // namespace orbelle
