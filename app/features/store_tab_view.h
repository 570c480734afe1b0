// The Store tab: the plans for sale by tier and billing period, their benefits and the checkout,
// which hands the chosen plan and period to the payment page (after a sign-in when needed).
//
//   QWidget* page = createSimpleStoreView(container, parent);   // app/pages/tab_pages.h
//   container.notifier(storePlanRequestProvider).setState(planId);  // another screen preselects a plan
#pragma once

#include "app/common/subscription.h"
#include "app/features/store_layout_widgets.h"
#include "app/features/store_tab.h"
#include "app/widgets/next_turn_call.h"

#include <QPointer>
#include <QWidget>

#include <cstdint>
#include <functional>
#include <optional>
#include <vector>

namespace vessa {
class ScrollView;
}

namespace orbelle {

class ProviderContainer;
class Scaffold;

// The account facts the checkout shows (its plan and status, whether signed in).
extern const Provider<StoreCheckoutAccount> storeCheckoutAccountProvider;

// The page layout of the tab's message states: the child at the top, inset from the sides, in a
// scroll view under the bar.
class StorePlaceholder : public QWidget {
    Q_OBJECT
public:
    explicit StorePlaceholder(QWidget* child, QWidget* parent = nullptr);
    QWidget* child() const { return child_; }

protected:
    bool event(QEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void place();
    QWidget* child_;
    QWidget* column_;
    vessa::ScrollView* scroll_;
};

struct StorePlanListParams {
    // The plans as listed by the service; the unpurchasable ones are left out here.
    std::vector<PlatformPlan> plans = {};
    std::optional<std::int64_t> requestedPlanId = std::nullopt;
    // Runs after the frame in which a request was adopted.
    std::function<void()> onRequestHandled = nullptr;
    std::function<void(const PlatformPlan&, PlatformPlanPeriod)> onBuy = nullptr;
    StoreCheckoutAccount account = {};
};

// The tiers, the period rows, the benefits and the checkout of the current plan list. The user's
// choice survives new plan lists and is checked against them at every build.
class StorePlanList : public QWidget {
    Q_OBJECT
public:
    explicit StorePlanList(StorePlanListParams params, QWidget* parent = nullptr);
    ~StorePlanList() override;

    // New plans, request or account (the choice is kept).
    void setParams(StorePlanListParams params);
    const StoreTabModel& model() const { return model_; }
    const StoreChoice& choice() const { return choice_; }
    bool compact() const { return compact_; }
    StoreCheckout* checkout() const { return checkout_; }
    vessa::ScrollView* scrollView() const { return scroll_; }
    // The period row of `key` ("store-offer-7-quarter"), or null.
    StorePeriodChoice* offerRow(const QString& key) const;

protected:
    bool event(QEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void takeRequest();
    void select(StoreChoice choice);
    // Unless forced, only when what the page shows changed.
    void rebuild(bool force = true);
    void buy(PlatformPlanPeriod period);
    QWidget* buildScrolled(bool compact);
    void placeScrolled();

    StorePlanListParams params_;
    StoreChoice choice_;
    StoreTabModel model_;
    StoreCheckoutAccount builtAccount_;
    QString announced_;
    bool compact_ = false;
    bool built_ = false;
    NextTurnCall rebuildSoon_{this, [this] { rebuild(false); }};
    QWidget* content_ = nullptr;
    vessa::ScrollView* scroll_ = nullptr;
    QWidget* scrolled_ = nullptr;
    StoreCheckout* checkout_ = nullptr;
    std::vector<StorePeriodChoice*> rows_;
};

// The Store tab's page: the scaffold with the orders action and the body for the plan state.
class SimpleStoreView : public QWidget {
    Q_OBJECT
public:
    SimpleStoreView(ProviderContainer& container, QWidget* parent = nullptr);
    ~SimpleStoreView() override;

    Scaffold* scaffold() const { return scaffold_; }
    // The plan list while plans are shown, else null.
    StorePlanList* planList() const { return list_; }
    QWidget* body() const { return body_; }

private:
    void refresh();
    void show();
    void buy(const PlatformPlan& plan, PlatformPlanPeriod period);
    void openOrders();

    ProviderContainer& container_;
    Scaffold* scaffold_ = nullptr;
    QWidget* body_ = nullptr;
    QPointer<StorePlanList> list_;
    QWidget* shown_ = nullptr;
    int shownKind_ = -1;
    NextTurnCall showSoon_{this, [this] { show(); }};
    SubscriptionBag subscriptions_;
};

} // namespace orbelle
