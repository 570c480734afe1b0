/*
 * Works out the texts, text styles and account facts the store tab shows, and draws its panel,
 * period heading and tier selector. A text role becomes a size and line height, and these become a
 * style in the colours of the given widget's scheme. The text and fact functions keep no state:
 * they turn a plan, an offer or an account into strings or flags. The widgets get their content in
 * the constructor; the selector reports a tap through its callback and does not move the selection
 * itself, so a new choice needs a new selector.
 */
#include "app/features/store_layout_widgets.h"

#include "app/common/string_utils.h"
#include "app/features/store_layout_parts.h"
#include "app/l10n/app_localizations.h"

#include "vessa_ui/controls/press_surface.h"
#include "vessa_ui/text/text.h"
#include "vessa_ui/theme/app_shape.h"
#include "vessa_ui/theme/app_text_style.h"
#include "vessa_ui/theme/color_scheme.h"
#include "vessa_ui/theme/context.h"
#include "vessa_ui/theme/surface_level.h"

#include <QBoxLayout>
#include <QPainter>
#include <QPainterPath>

#include <array>
#include <cstdio>

namespace orbelle {

// ---- roles and texts ----

StoreTextMetrics storeTextMetrics(StoreText role) {
    // Line heights are 1.5 times the size, except for the two totals at 1.2 (33 gives 39.6) and
    // periodNote, which pairs size 11 with caption's height of 18. The return after the switch
    // repeats body for a value outside the enum.
    switch (role) {
    case StoreText::section:
        return {15, 22.5};
    case StoreText::body:
        return {14, 21};
    case StoreText::price:
        return {16, 24};
    case StoreText::metric:
        return {22, 33};
    case StoreText::mobileMetric:
        return {20, 30};
    case StoreText::total:
        return {33, 39.6};
    case StoreText::mobileTotal:
        return {27, 32.4};
    case StoreText::caption:
        return {12, 18};
    case StoreText::small:
        return {11, 16.5};
    case StoreText::periodNote:
        return {11, 18};
    case StoreText::tag:
        return {10, 15};
    }
    return {14, 21};
}

vessa::TextStyle storeTextStyleOf(StoreTextMetrics m, const QWidget* context, bool muted, bool strong) {
    vessa::TextStyle style = vessa::AppTextStyle::custom(context, m.size, m.lineHeight, strong ? 600 : 400);
    const vessa::ColorScheme& scheme = vessa::colorScheme(context);
    style.color = muted ? scheme.onSurfaceVariant : scheme.onSurface;
    return style;
}

vessa::TextStyle storeTextStyle(StoreText role, const QWidget* context, bool muted, bool strong) {
    return storeTextStyleOf(storeTextMetrics(role), context, muted, strong);
}

QColor storeLineColor(const QWidget* context) {
    return storeAlpha(vessa::colorScheme(context).onSurface, 0.12);
}

std::optional<std::string> storeOfferTag(const AppLocalizations& l10n, bool best, PlatformPlanPeriod period) {
    // Tested first, so a quarter that is also the best offer gets the best-value tag and not the
    // popular one.
    if (best) return l10n.storeBestValue();
    if (period == PlatformPlanPeriod::quarter) return l10n.storeMostPopular();
    return std::nullopt;
}

std::optional<std::string> storeMonthlyNote(const AppLocalizations& l10n, const StoreOffer& offer) {
    const std::optional<int> months = offer.months();
    if (!months) return std::nullopt;
    if (*months == 1) return l10n.storePayMonthly();
    // The price is in hundredths and the division is done in doubles, so the fraction survives
    // until the rounding to two decimals: 10000 over 3 months is 100.0 / 3, shown as 33.33.
    const double monthly = double(offer.price()) / 100.0 / double(*months);
    std::array<char, 64> buffer{};
    std::snprintf(buffer.data(), buffer.size(), "%.2f", monthly);
    return l10n.storeMonthlyEquivalent("¥" + std::string(buffer.data()));
}

std::string storeTrafficCaption(const AppLocalizations& l10n, std::optional<std::int64_t> resetMethod) {
    // A plan without a reset method becomes -1, which lands in the default branch together with
    // numbers the switch doesn't list.
    switch (resetMethod.value_or(-1)) {
    case 0:
        return l10n.storeTrafficFirstDayMonth();
    case 1:
        return l10n.storeTrafficMonthly();
    case 2:
        return l10n.storeTrafficNever();
    case 3:
        return l10n.storeTrafficFirstDayYear();
    case 4:
        return l10n.storeTrafficYearly();
    case 5:
        return l10n.storeTrafficDaily();
    default:
        return l10n.storeTrafficQuota();
    }
}

std::vector<StoreMetric> storePlanMetrics(const AppLocalizations& l10n, const PlatformPlan& plan) {
    // Both values are dereferenced below, so they must be present. The result is therefore either
    // empty or exactly three metrics in the order data, devices, speed.
    if (!plan.transferEnable || !plan.deviceLimit) return {};
    std::vector<StoreMetric> metrics;
    metrics.push_back(
        {std::to_string(*plan.transferEnable), "GB", storeTrafficCaption(l10n, plan.resetTrafficMethod)});
    // A limit of zero or less counts as unlimited. It differs from a missing limit, which has
    // already ended the function with no metrics.
    if (*plan.deviceLimit > 0)
        metrics.push_back(
            {std::to_string(*plan.deviceLimit), l10n.storeDeviceUnit(), l10n.storeDevicesCaption()});
    else
        metrics.push_back({l10n.platformDeviceUnlimited(), "", l10n.storeDevicesCaption()});
    // Here a missing limit and a zero one mean the same: unlimited speed. A missing speed doesn't
    // suppress the metrics.
    if (plan.speedLimit && *plan.speedLimit > 0)
        metrics.push_back({std::to_string(*plan.speedLimit), "Mbps", l10n.storeSpeedCaption()});
    else
        metrics.push_back({l10n.storeUnlimitedSpeed(), "", l10n.storeSpeedCaption()});
    return metrics;
}

StoreCheckoutAccount storeCheckoutAccountOf(const SimpleAccountPresentation& account) {
    StoreCheckoutAccount facts;
    // Without a subscription planId stays empty, while status and signedIn are still filled in.
    if (account.state().subscription) facts.planId = account.state().subscription->planId;
    facts.status = account.status();
    facts.signedIn = account.signedIn();
    return facts;
}

bool storeCheckoutRenews(const StoreCheckoutAccount& account, const StoreOffer& offer) {
    // Matching plans are not enough: with a status other than paid or expired, the same plan does
    // not count as a renewal.
    return account.planId == offer.plan.id &&
           (account.status == SimpleAccountStatus::paid || account.status == SimpleAccountStatus::expired);
}

// ---- panel ----

StorePanel::StorePanel(QMarginsF padding, QWidget* child, QWidget* parent) : QWidget(parent) {
    // What lies on the panel takes the level above it.
    new vessa::SurfaceScope(vessa::raisedSurfaceLevel(parent ? parent : this), this);
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(padding.toMargins());
    // Adding the child to the layout also makes the panel its parent, so the panel deletes it.
    column->addWidget(child);
}

void StorePanel::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    // Level and scheme are looked up at each paint, so a repaint is enough to pick up a changed
    // theme.
    p.setBrush(vessa::colorOf(vessa::SurfaceScope::of(this), vessa::colorScheme(this)));
    p.drawPath(vessa::roundedSuperellipsePath(QRectF(rect()), vessa::AppRadius::all(21)));
}

// ---- heading ----

StoreCycleHeading::StoreCycleHeading(bool showLongerCheaper, QWidget* parent) : QWidget(parent) {
    setObjectName("store-cycle-heading");
    const AppLocalizations& l10n = currentAppLocalizations();
    std::vector<QWidget*> items{
        storeLabel(qs(l10n.storeChooseCycle()), StoreText::section, this, false, true)};
    // The note is created only when asked for; otherwise no child named store-longer-cheaper
    // exists.
    if (showLongerCheaper) {
        vessa::Text* note = storeLabel(qs(l10n.storeLongerCheaper()), StoreText::caption, this, true);
        note->setObjectName("store-longer-cheaper");
        items.push_back(note);
    }
    auto* column = storeColumn(this, 0);
    column->addWidget(storeWrap(items, 8, 4, true));
}

// ---- tier selector ----

StoreTierSelector::StoreTierSelector(const std::vector<StoreTier>& tiers,
                                     std::optional<std::int64_t> selectedId,
                                     std::function<void(std::int64_t)> onSelect, QWidget* parent)
    : QWidget(parent) {
    setObjectName("store-tier-selector");
    const vessa::ColorScheme& scheme = vessa::colorScheme(this);
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(4, 4, 4, 4);
    row->setSpacing(4);
    const StoreTextMetrics m = storeTextMetrics(StoreText::body);
    for (const StoreTier& tier : tiers) {
        // An empty selectedId equals no tier id, so no segment is filled then.
        const bool selected = selectedId == tier.id;
        auto* text = new vessa::Text(qs(tier.name));
        vessa::TextStyle style = vessa::AppTextStyle::custom(this, m.size, m.lineHeight, 400);
        style.color = selected ? scheme.onPrimary : scheme.onSurfaceVariant;
        text->setStyle(style);
        text->setTextAlign(vessa::TextAlign::center);
        text->setMaxLines(1);
        text->setOverflow(vessa::TextOverflow::ellipsis);
        vessa::PressSurfaceParams params;
        // An unselected segment is transparent and lets the pill painted by the selector show
        // through.
        params.fill = selected ? scheme.primary : QColor(Qt::transparent);
        params.shape = vessa::AppShape::all(12);
        params.look = vessa::PressLook::ink;
        params.padding = QMarginsF(8, 8, 8, 8);
        params.minimum = {0, vessa::BoxConstraints::infinity, 42, vessa::BoxConstraints::infinity};
        params.selected = selected;
        params.childFills = true;
        // The id is copied because tier refers into the caller's vector, which may be gone when
        // the segment is pressed.
        const std::int64_t id = tier.id;
        params.onPressed = [onSelect, id] {
            // Calling an empty std::function throws, so a selector without a callback ignores the
            // press.
            if (onSelect) onSelect(id);
        };
        auto* segment = new vessa::PressSurface(params);
        segment->setChild(text);
        segment->setObjectName("store-tier-" + QString::number(tier.id));
        segment->setAccessibleName(text->text());
        // Ignoring the width hint and giving each segment stretch 1 makes them equally wide
        // however long the names are. With three tiers in 316 pixels, margins and gaps take 16 and
        // each segment gets 100.
        segment->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
        row->addWidget(segment, 1);
        // Kept in the order of tiers, so segment(i) belongs to tiers[i]. The pointers don't own;
        // the segments are children of the selector.
        segments_.push_back(segment);
    }
}

void StoreTierSelector::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    p.setBrush(storeRaisedColor(this));
    p.drawPath(vessa::roundedSuperellipsePath(QRectF(rect()), vessa::AppRadius::all(16)));
}

} // namespace orbelle
