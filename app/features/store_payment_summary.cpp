// The payment layout's amount summary: the head row, the sub line, the breakdown of the quote, the
// information rows and the amount row.
#include "app/common/string_utils.h"
#include "app/features/store_payment_widgets.h"

#include "app/features/store_layout_parts.h"
#include "app/l10n/app_localizations.h"
#include "app/l10n/enum_labels.h"
#include "vessa_ui/text/text.h"

#include <QBoxLayout>

#include <algorithm>

namespace orbelle {
// Builds the whole column once from the parameters; later only the direction and spacing of the
// amount row change. The heading, when given, replaces the plan name and also drops the badge, the
// sub line, the payment method and the order number.
StorePaymentSummary::StorePaymentSummary(StorePaymentSummaryParams p, QWidget* parent) : QWidget(parent) {
    setObjectName("store-payment-summary");
    const AppLocalizations& l10n = currentAppLocalizations();
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(12);

    // The quote's total wins over the plan's list price for the period. With neither, the total
    // stays 0 and the amount row falls back to the balance.
    std::int64_t total = 0;
    if (p.quote)
        total = p.quote->totalAmount;
    else if (auto price = p.plan.prices.find(p.period); price != p.plan.prices.end())
        total = price->second;
    // A given handling amount is used as it stands, even when it is 0. Otherwise the fee is worked
    // out from the method, and only when there is something to pay.
    const std::int64_t handling = p.handlingAmount          ? *p.handlingAmount
                                  : (total > 0 && p.method) ? p.method->handlingFeeInCents(total)
                                                            : 0;
    const std::int64_t balance = p.quote ? p.quote->balanceAmount : 0;

    // Head row.
    auto* head = new QHBoxLayout;
    head->setSpacing(12);
    auto* name = storePaymentLabel(p.heading ? *p.heading : qs(p.plan.name), StorePaymentText::plan, this,
                                   false, true);
    name->setObjectName("store-summary-heading");
    head->addWidget(name, 1);
    if (!p.heading) {
        auto* badge = storePaymentStatusBadge(
            p.quote ? qs(storeOperationLabel(l10n, p.quote->operation)) : p.statusLabel, this);
        // The cap leaves the rest of the row to the plan name, which wraps while the badge cuts
        // its text with an ellipsis.
        badge->setMaximumWidth(110);
        head->addWidget(badge, 0, Qt::AlignVCenter);
    }
    column->addLayout(head);

    // Sub line.
    if (!p.heading) {
        std::vector<std::string> parts{label(p.period)};
        // Traffic and device limits describe a plan that has no quote yet. A device limit that is
        // missing or 0 gives no entry.
        if (!p.quote) {
            if (p.plan.transferEnable) parts.push_back(std::to_string(*p.plan.transferEnable) + " GB");
            if (p.plan.deviceLimit && *p.plan.deviceLimit > 0)
                parts.push_back(l10n.storePaymentDevices(*p.plan.deviceLimit));
        }
        std::string joined;
        // The separator goes in front of each part but the first, so a lone period label has no
        // stray dot.
        for (const std::string& part : parts)
            joined += (joined.empty() ? "" : " · ") + part;
        auto* sub = storePaymentLabel(qs(joined), StorePaymentText::caption, this, true);
        sub->setObjectName("store-summary-sub");
        column->addWidget(sub);
    }

    // Breakdown.
    if (p.quote && p.showBreakdown) {
        const PlatformOrderQuote& q = *p.quote;
        auto* rows = new QVBoxLayout;
        rows->setSpacing(9);
        const bool renewal = q.operation == "renewal";
        // Only a renewal shows the old expiry, so that it can be compared with the new one in the
        // next row.
        if (renewal && q.currentExpiredAt)
            rows->addWidget(storePaymentDetail(qs(l10n.storeOriginalExpiry()),
                                               qs(formatStoreOrderDate(*q.currentExpiredAt)), false, this));
        if (q.expiredAt)
            rows->addWidget(storePaymentDetail(qs(renewal                   ? l10n.storeRenewalExpiry()
                                                  : q.operation == "change" ? l10n.storeChangeExpiry()
                                                                            : l10n.storeExpectedExpiry()),
                                               qs(formatStoreOrderDate(*q.expiredAt)), false, this));
        if (p.couponEntry) {
            p.couponEntry->setParent(this);
            rows->addWidget(p.couponEntry);
            // Clearing the pointer keeps the block after the breakdown from adding the same widget
            // a second time.
            p.couponEntry = nullptr;
        }
        rows->addWidget(storePaymentDetail(qs(l10n.storeOriginalPrice()),
                                           qs(formatStoreOrderPrice(q.original())), false, this));
        if (q.discountAmount > 0)
            rows->addWidget(storePaymentDetail(
                qs(l10n.storeDiscount()), qs("-" + formatStoreOrderPrice(q.discountAmount)), false, this));
        // The part of the surplus that went into this order. With a surplus of 5000 cents and 1200
        // left over as credit, 3800 was used and the row reads -¥38.00. The clamp hides the row if
        // the remainder is the larger.
        const std::int64_t creditUsed = std::max<std::int64_t>(0, q.surplusAmount - q.surplusCredit);
        if (creditUsed > 0) {
            rows->addWidget(storePaymentDetail(qs(l10n.storeCredit()),
                                               qs("-" + formatStoreOrderPrice(creditUsed)), false, this));
            // The price after credit but before the balance is taken: a total of 1000 and a
            // balance part of 500 show ¥15.00.
            rows->addWidget(storePaymentDetail(qs(l10n.storeAfterCredit()),
                                               qs(formatStoreOrderPrice(q.totalAmount + q.balanceAmount)),
                                               false, this));
        }
        if (q.balanceAmount > 0) {
            // Before an order exists the balance is a planned deduction and carries a minus sign.
            // With a trade number the sign goes, and the label depends on whether payment is
            // confirmed.
            const std::string labelText = !p.tradeNo    ? l10n.storeBalanceDeduction()
                                          : p.confirmed ? l10n.storeBalancePayment()
                                                        : l10n.storeBalanceDeducted();
            rows->addWidget(storePaymentDetail(
                qs(labelText), qs((p.tradeNo ? "" : "-") + formatStoreOrderPrice(q.balanceAmount)), false,
                this));
        }
        if (q.surplusCredit > 0) {
            rows->addWidget(storePaymentDetail(qs(l10n.storeCreditRemainder()),
                                               qs(formatStoreOrderPrice(q.surplusCredit)), false, this));
            rows->addWidget(storePaymentLabel(
                qs(p.activated ? l10n.storeCreditRemainderDone() : l10n.storeCreditRemainderHint()),
                StorePaymentText::small, this, true));
        }
        column->addLayout(rows);
    } else if (p.quote && p.quote->balanceAmount > 0) {
        // With the breakdown switched off, the balance part still gets a row, because the amount
        // row shows it only when the total is 0.
        column->addWidget(storePaymentDetail(qs(l10n.storeBalanceDeducted()),
                                             qs(formatStoreOrderPrice(p.quote->balanceAmount)), false, this));
    }
    if (p.couponEntry) { // outside a breakdown the coupon row still shows
        p.couponEntry->setParent(this);
        column->addWidget(p.couponEntry);
    }

    // Information rows.
    if ((!p.heading && p.tradeNo) || handling > 0) {
        auto* info = new QVBoxLayout;
        info->setSpacing(9);
        if (!p.heading && p.tradeNo) {
            // The payment name passed in takes precedence over the selected method's name; with
            // neither the row is left out.
            const std::optional<std::string> methodName = p.paymentName ? p.paymentName
                                                          : p.method
                                                              ? std::optional<std::string>(p.method->name)
                                                              : std::nullopt;
            if (methodName)
                info->addWidget(
                    storePaymentDetail(qs(l10n.storePaymentMethod()), qs(*methodName), false, this));
            // The order number is the one selectable value here, so it can be copied.
            info->addWidget(storePaymentDetail(qs(l10n.storeOrderNumber()), qs(*p.tradeNo), true, this));
        }
        // The dates do not depend on the heading: a summary with a heading shows them too once a
        // handling fee has opened this block.
        if (p.createdAt)
            info->addWidget(storePaymentDetail(qs(l10n.storeCreatedAt()),
                                               qs(formatStoreOrderDate(*p.createdAt)), false, this));
        if (p.paidAt && *p.paidAt > 0)
            info->addWidget(
                storePaymentDetail(qs(l10n.storePaidAt()), qs(formatStoreOrderDate(*p.paidAt)), false, this));
        if (handling > 0)
            info->addWidget(storePaymentDetail(qs(l10n.storeHandlingFee()),
                                               qs(formatStoreOrderPrice(handling)), false, this));
        column->addLayout(info);
    }

    // Amount row.
    std::string amountLabel;
    if (p.quote) {
        // Tested in order: money through the channel, paid or still due, comes first, then an
        // order covered by balance alone, then one that costs nothing more.
        amountLabel = total > 0 && p.confirmed ? l10n.storeChannelPaid()
                      : total > 0              ? l10n.storeStillPay()
                      : balance > 0            ? l10n.storeBalancePayment()
                                               : l10n.storeNoExtraPayment();
    } else {
        amountLabel = p.confirmed ? l10n.storePaymentPaidAmount() : l10n.storePaymentOrderAmount();
    }
    amountRow_ = new QWidget(this);
    amountLabel_ = storePaymentLabel(qs(amountLabel), StorePaymentText::caption, amountRow_, true);
    amountLabel_->setObjectName("store-summary-amount-label");
    // The fee is added only to a positive total: 1000 plus a fee of 30 gives ¥10.30. When the
    // total is 0 the balance part is shown instead, so an order paid with 500 of balance reads
    // ¥5.00 and not ¥0.00.
    amount_ = storePaymentLabel(qs(formatStoreOrderPrice(total > 0 ? total + handling : balance)),
                                StorePaymentText::price, amountRow_, false, true);
    amount_->setObjectName("store-summary-amount");
    // A price broken over two lines could be misread, so the label beside it does the wrapping.
    amount_->setSoftWrap(false);
    auto* amountLayout = new QBoxLayout(QBoxLayout::LeftToRight, amountRow_);
    amountLayout->setContentsMargins(0, 0, 0, 0);
    amountLayout->addWidget(amountLabel_, 1, Qt::AlignVCenter);
    amountLayout->addWidget(amount_, 0, Qt::AlignVCenter | Qt::AlignRight);
    column->addWidget(amountRow_);
}

// Reads back the text on the label itself, so it matches what is displayed.
QString StorePaymentSummary::amountLabel() const {
    return amountLabel_->text();
}
QString StorePaymentSummary::amountText() const {
    return amount_->text();
}

void StorePaymentSummary::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    // The cast holds because the constructor gives this row a QBoxLayout, and nothing here
    // replaces it.
    auto* layout = static_cast<QBoxLayout*>(amountRow_->layout());
    // Below 240 pixels the price, which cannot wrap, would squeeze its label, so the two are
    // stacked.
    const bool narrow = width() < 240;
    layout->setDirection(narrow ? QBoxLayout::TopToBottom : QBoxLayout::LeftToRight);
    layout->setSpacing(narrow ? 8 : 12);
}

} // namespace orbelle
