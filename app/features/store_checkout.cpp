/*
 * Builds the price summary and buy button of an order in one of two forms, fixed at construction:
 * a bar across the bottom, or a panel with the order's details. The price block and the button are
 * made first and then placed by whichever form applies. The bar layout exists only in the compact
 * form, so resizing and painting test it to learn which form they serve. Resizing turns the bar
 * from a row into a stack and back, while the panel is left to its layouts.
 */
#include "app/common/string_utils.h"
#include "app/features/store_layout_parts.h"
#include "app/features/store_layout_widgets.h"

#include "app/l10n/app_localizations.h"
#include "app/l10n/enum_labels.h"
#include "app/widgets/simple_view.h"

#include "vessa_ui/controls/button.h"
#include "vessa_ui/controls/button_style.h"
#include "vessa_ui/text/text.h"
#include "vessa_ui/theme/app_shape.h"
#include "vessa_ui/theme/color_scheme.h"
#include "vessa_ui/theme/context.h"
#include "vessa_ui/theme/surface_level.h"

#include <QAccessible>
#include <QBoxLayout>
#include <QPainter>

namespace orbelle {

// ---- checkout ----

StoreCheckout::StoreCheckout(StoreCheckoutParams params, QWidget* parent)
    : QWidget(parent), params_(std::move(params)) {
    setObjectName("store-checkout");
    const AppLocalizations& l10n = currentAppLocalizations();
    const vessa::ColorScheme& scheme = vessa::colorScheme(this);
    const StoreOffer& offer = params_.offer;
    const bool compact = params_.compact;
    const QString period = qs(label(offer.period));

    // Made without a parent, since the form is not chosen yet; the layout it is added to further
    // down adopts it.
    priceBlock_ = new QWidget();
    auto* price = storeColumn(priceBlock_, compact ? 4 : 6);
    price->addWidget(storeLabel(qs(l10n.storePlanTotal()) + " · " + period,
                                compact ? StoreText::small : StoreText::caption, this, true));
    vessa::TextStyle totalStyle =
        storeTextStyle(compact ? StoreText::mobileTotal : StoreText::total, this, false, true);
    totalStyle.letterSpacing = -1;
    total_ = new vessa::Text(qs(formatPlatformPrice(offer.price())));
    total_->setStyle(totalStyle);
    total_->setObjectName("store-checkout-total");
    price->addWidget(total_);
    // A screen reader hears the total when the choice changes it.
    priceBlock_->setAccessibleName(qs(l10n.storePlanTotal()) + " · " + period + " " + total_->text());
    priceBlock_->setObjectName("store-checkout-price");

    vessa::ButtonStyleValues values;
    values.backgroundColor = scheme.primary;
    values.foregroundColor = scheme.onPrimary;
    values.minimumSize = QSizeF(0, 45);
    values.padding = QMarginsF(18, 12, 18, 12);
    values.shape = vessa::AppShape::all(13);
    values.tapTargetSize = vessa::TapTargetSize::shrinkWrap;
    values.textStyle = storeTextStyle(StoreText::body, this, false, true).withColor(scheme.onPrimary);
    // The wording is decided once, here, from the account and the offer together.
    const QString buttonLabel =
        qs(storeCheckoutRenews(params_.account, offer) ? l10n.simpleStoreRenew() : l10n.storeBuyNow());
    button_ = new vessa::FilledButton(buttonLabel, params_.onBuy, vessa::ButtonStyle::from(values));
    button_->setObjectName("store-buy");

    // The price takes the spare width and the button keeps 136 pixels. Returning here means that
    // the order summary, the period lines and the purchase note are never made for the bar.
    if (compact) {
        bar_ = new QBoxLayout(QBoxLayout::LeftToRight, this);
        // The window's bottom inset is added to the margin: an inset of 34 gives 16 + 34 = 50
        // pixels below the content.
        bar_->setContentsMargins(16, 17, 16, int(16 + vessa::bottomInset(this)));
        bar_->setSpacing(12);
        bar_->addWidget(priceBlock_, 1, Qt::AlignVCenter);
        bar_->addWidget(button_, 0, Qt::AlignVCenter);
        button_->setFixedWidth(136);
        return;
    }
    auto* body = new QWidget();
    auto* column = storeColumn(body, 0);
    column->addWidget(storeLabel(qs(l10n.storeOrderSummary()), StoreText::section, this, false, true));
    column->addSpacing(19);
    // An offer may have no month count. The period's label then stands alone and the line about
    // the months is left out below.
    const std::optional<int> months = offer.months();
    const QString periodText = months ? qs(l10n.storePeriodMonths(label(offer.period), *months)) : period;
    column->addWidget(storeWrap({storeLabel(qs(params_.planName), StoreText::caption, this, true),
                                 storeLabel(periodText, StoreText::caption, this)},
                                10, 4, true));
    column->addSpacing(22);
    column->addWidget(priceBlock_);
    if (months) {
        column->addSpacing(9);
        column->addWidget(
            storeLabel(qs(l10n.storeSubscriptionMonths(*months)), StoreText::caption, this, true));
    }
    column->addSpacing(22);
    button_->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    column->addWidget(button_);
    column->addSpacing(13);
    vessa::Text* note = storeLabel(
        qs(params_.account.signedIn ? l10n.platformPurchaseSyncNotice() : l10n.simpleGuestPurchaseNotice()),
        StoreText::small, this, true);
    note->setTextAlign(vessa::TextAlign::center);
    note->setObjectName("store-checkout-note");
    column->addWidget(note);
    auto* outer = storeColumn(this, 0);
    outer->addWidget(new StorePanel(QMarginsF(23, 23, 23, 23), body, this));
}

QString StoreCheckout::priceAnnouncement() const {
    return priceBlock_->accessibleName();
}

// Only reports that the name changed; the text that gets read out is the one the constructor
// stored on the price block.
void StoreCheckout::announcePrice() {
    QAccessibleEvent changed(priceBlock_, QAccessible::NameChanged);
    QAccessible::updateAccessibility(&changed);
}

// Reads the direction from the layout itself, so there is no separate flag to keep in step. The
// panel form counts as not stacked.
bool StoreCheckout::stacked() const {
    return bar_ && bar_->direction() == QBoxLayout::TopToBottom;
}

void StoreCheckout::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    if (!bar_) return;
    // 32 is the sum of the bar's side margins, and dividing by the text scale makes larger text
    // stack sooner. A width of 360 leaves 328 at scale 1, which stays a row; at scale 1.3 it
    // counts as about 252, below 260, and stacks.
    const bool stack = (width() - 32) / simpleTextScale(this) < 260;
    // Leaves the layout alone unless the form really changes, as most resizes do not cross the
    // limit.
    if (stack == stacked()) return;
    bar_->setDirection(stack ? QBoxLayout::TopToBottom : QBoxLayout::LeftToRight);
    // Centring belongs to the row. In the stack an empty alignment lets both items fill their
    // cells.
    bar_->setAlignment(priceBlock_, stack ? Qt::Alignment() : Qt::AlignVCenter);
    bar_->setAlignment(button_, stack ? Qt::Alignment() : Qt::AlignVCenter);
    if (stack) {
        // The fixed width had set both the minimum and the maximum to 136, so both must be
        // released before the button can fill the stack's width.
        button_->setMinimumWidth(0);
        button_->setMaximumWidth(QWIDGETSIZE_MAX);
    } else {
        button_->setFixedWidth(136);
    }
}

void StoreCheckout::paintEvent(QPaintEvent*) {
    if (!bar_) return;
    QPainter p(this);
    // The background comes first because it covers the whole bar; the one-pixel line along the top
    // edge would vanish under it otherwise.
    p.fillRect(rect(), vessa::colorOf(vessa::SurfaceLevel::page, vessa::colorScheme(this)));
    p.fillRect(QRect(0, 0, width(), 1), storeLineColor(this));
}

} // namespace orbelle
