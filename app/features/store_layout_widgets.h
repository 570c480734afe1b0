// The Store tab's building blocks: the billing-period row, the period heading, the tier selector,
// the benefits panel and the checkout, with the store's text roles and its divider colour. They
// draw what they are given; every callback comes from the tab. The period row, the benefits and the
// checkout each have a source file of their own (store_period_choice, store_plan_benefits,
// store_checkout).
#pragma once

#include "app/features/store_tab.h"
#include "app/widgets/simple_account_presentation.h"
#include "vessa_ui/theme/text_style.h"

#include <QColor>
#include <QString>
#include <QWidget>

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <utility>
#include <vector>

class QBoxLayout;

namespace vessa {
class FilledButton;
class IconButton;
class PressSurface;
class Text;
} // namespace vessa

namespace orbelle {

class AppLocalizations;

enum class StoreText {
    section,
    body,
    price,
    metric,
    mobileMetric,
    total,
    mobileTotal,
    caption,
    small,
    periodNote,
    tag
};

struct StoreTextMetrics {
    double size;
    double lineHeight;
};
StoreTextMetrics storeTextMetrics(StoreText role);
// A store text of this size and line height (the payment screens' roles too): 600 when strong else
// 400, onSurfaceVariant when muted else onSurface.
vessa::TextStyle storeTextStyleOf(StoreTextMetrics metrics, const QWidget* context, bool muted, bool strong);
// The role's size and line height, 600 when strong else 400, onSurfaceVariant when muted.
vessa::TextStyle storeTextStyle(StoreText role, const QWidget* context, bool muted = false,
                                bool strong = false);
// onSurface at 12 %: the store's dividers and unselected borders.
QColor storeLineColor(const QWidget* context);

// ---- texts ----

// "Best value" for the best offer, else "Most popular" on a quarter, else none.
std::optional<std::string> storeOfferTag(const AppLocalizations& l10n, bool best, PlatformPlanPeriod period);
// "Pay monthly" for one month, "About ¥10.00/month" for more (always two decimals), none without a
// length.
std::optional<std::string> storeMonthlyNote(const AppLocalizations& l10n, const StoreOffer& offer);

struct StoreMetric {
    std::string value;
    std::string unit; // may be empty
    std::string caption;
    bool operator==(const StoreMetric&) const = default;
};
// Data, devices and speed; none unless the plan states both its data and its devices.
std::vector<StoreMetric> storePlanMetrics(const AppLocalizations& l10n, const PlatformPlan& plan);
std::string storeTrafficCaption(const AppLocalizations& l10n, std::optional<std::int64_t> resetMethod);

// What the checkout needs of the account.
struct StoreCheckoutAccount {
    std::optional<std::int64_t> planId = std::nullopt; // the subscription's plan
    SimpleAccountStatus status = SimpleAccountStatus::guest;
    bool signedIn = false;
    bool operator==(const StoreCheckoutAccount&) const = default;
};
StoreCheckoutAccount storeCheckoutAccountOf(const SimpleAccountPresentation& account);
// The offer's plan is the account's, paid or run out: buying it again renews it.
bool storeCheckoutRenews(const StoreCheckoutAccount& account, const StoreOffer& offer);

// ---- widgets ----

// A filled, rounded box on the raised surface (radius 21) around `child`.
class StorePanel : public QWidget {
    Q_OBJECT
public:
    StorePanel(QMarginsF padding, QWidget* child, QWidget* parent = nullptr);

protected:
    void paintEvent(QPaintEvent* event) override;
};

struct StorePeriodChoiceParams {
    QString key = QString();
    StoreOffer offer = {};
    bool selected = false;
    bool showPlanName = false;
    bool compact = false;
    bool best = false;
    bool restricted = false;
    std::function<void()> onTap = nullptr;
};

// One billing period of a plan: the radio mark, the period with its tag, the price and its monthly
// note. A restricted row takes no tap; its information button explains why.
class StorePeriodChoice : public QWidget {
    Q_OBJECT
public:
    explicit StorePeriodChoice(StorePeriodChoiceParams params, QWidget* parent = nullptr);

    const StorePeriodChoiceParams& params() const { return params_; }
    vessa::PressSurface* surface() const { return surface_; }
    // The tag shown, if any.
    std::optional<QString> tag() const;
    vessa::IconButton* restrictedInfo() const { return info_; }
    // Fill and border as painted.
    QColor fillColor() const;
    QColor borderColor() const;

private:
    StorePeriodChoiceParams params_;
    vessa::PressSurface* surface_ = nullptr;
    vessa::Text* tag_ = nullptr;
    vessa::IconButton* info_ = nullptr;
};

// "Choose a billing period", with "Longer periods, lower monthly cost" when asked.
class StoreCycleHeading : public QWidget {
    Q_OBJECT
public:
    explicit StoreCycleHeading(bool showLongerCheaper, QWidget* parent = nullptr);
};

// A pill of equal segments, one per tier; the selected one filled in primary.
class StoreTierSelector : public QWidget {
    Q_OBJECT
public:
    StoreTierSelector(const std::vector<StoreTier>& tiers, std::optional<std::int64_t> selectedId,
                      std::function<void(std::int64_t)> onSelect, QWidget* parent = nullptr);
    vessa::PressSurface* segment(std::size_t index) const { return segments_.at(index); }
    std::size_t segmentCount() const { return segments_.size(); }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    std::vector<vessa::PressSurface*> segments_;
};

struct StorePlanBenefitsParams {
    PlatformPlan plan = {};
    std::string planName = {};
    bool sameBenefits = false;
    bool compact = false;
    QWidget* tierSelector = nullptr; // taken over
    bool showHeader = true;
};

// The tier's benefits: its three metrics (data, devices, speed) when the plan states them, else its
// benefit texts.
class StorePlanBenefits : public QWidget {
    Q_OBJECT
public:
    explicit StorePlanBenefits(StorePlanBenefitsParams params, QWidget* parent = nullptr);
    // The metrics' box: a column when narrow, else a row of three cells.
    QWidget* metrics() const { return metrics_; }
    bool metricsInColumn() const;

private:
    QWidget* metrics_ = nullptr;
};

struct StoreCheckoutParams {
    StoreOffer offer = {};
    std::string planName = {};
    bool compact = false;
    StoreCheckoutAccount account = {};
    // None disables the button.
    std::function<void()> onBuy = nullptr;
};

// The price of the chosen offer and the buy button: a bar pinned under the list (compact) or a
// panel beside the periods (wide).
class StoreCheckout : public QWidget {
    Q_OBJECT
public:
    explicit StoreCheckout(StoreCheckoutParams params, QWidget* parent = nullptr);
    vessa::FilledButton* button() const { return button_; }
    vessa::Text* total() const { return total_; }
    // The compact bar's price and button stack (narrow) instead of sitting side by side.
    bool stacked() const;
    // What the price block reads out ("Plan total · Yearly ¥120").
    QString priceAnnouncement() const;
    // Tells screen readers that the price block changed (it is a live region).
    void announcePrice();

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    StoreCheckoutParams params_;
    vessa::FilledButton* button_ = nullptr;
    vessa::Text* total_ = nullptr;
    QWidget* priceBlock_ = nullptr;
    QBoxLayout* bar_ = nullptr;
};

} // namespace orbelle
