// What the Store tab shows, as one pure function of the plans and the user's choices: the tiers
// (plans sharing an id), the offers of the current tier (one plan at one billing period), their
// flags, and the offer the checkout takes.
//
//   StoreChoice choice = adoptStoreRequest(previous, requestedId);
//   StoreTabModel model = storeTabModel(plans, choice);
//   if (model.offers.empty()) ...  // "No plans are available right now."
#pragma once

#include "app/models/platform_store.h"

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace orbelle {

// One plan at one billing period.
struct StoreOffer {
    PlatformPlan plan;
    PlatformPlanPeriod period = PlatformPlanPeriod::month;
    bool operator==(const StoreOffer&) const = default;

    // 1, 3, 6, 12, 24 or 36; none for a one-time price and a traffic reset.
    std::optional<int> months() const;
    // The plan's price for the period, in cents (0 when it has none).
    std::int64_t price() const;
    // The account may not buy this period of the plan.
    bool restricted() const;
};

std::optional<int> storeMonthsOf(PlatformPlanPeriod period);
// The periods the tab offers as rows, in order.
bool isStoreOfferedPeriod(PlatformPlanPeriod period);

// What the user chose on the page; kept across plan reloads and checked against the plans at every
// build.
struct StoreChoice {
    std::optional<std::int64_t> chosenTierId;
    bool tierChosen = false;
    std::optional<std::int64_t> selectedPlanId;
    std::optional<PlatformPlanPeriod> selectedPeriod;
    // Which of the tier's plans carrying that id: plans may share an id, and a period row of the
    // second must not select the first's.
    std::size_t selectedPlanIndex = 0;
    bool operator==(const StoreChoice&) const = default;
};

// A tap on the tier selector, or a plan request another screen made: that tier, with its first
// selectable offer (the period of an earlier choice is kept, but no longer names the tier's plan).
StoreChoice chooseStoreTier(StoreChoice choice, std::int64_t tierId);
StoreChoice adoptStoreRequest(StoreChoice choice, std::optional<std::int64_t> requestedId);
// A tap on a period row: the `planIndex`th plan of the tier with that id, at that period.
StoreChoice selectStoreOffer(StoreChoice choice, std::int64_t planId, PlatformPlanPeriod period,
                             std::size_t planIndex = 0);

struct StoreOfferRow {
    StoreOffer offer;
    // Position of the offer's plan among the tier's plans.
    std::size_t planIndex = 0;
    std::string key; // "store-offer-<plan id>-<period name>"
    bool selected = false;
    bool showPlanName = false;
    bool best = false;
    bool restricted = false;
    bool operator==(const StoreOfferRow&) const = default;
};

struct StoreTier {
    std::int64_t id = 0;
    std::string name; // of its first plan
    bool operator==(const StoreTier&) const = default;
};

struct StoreTabModel {
    std::vector<StoreTier> tiers;
    std::optional<std::int64_t> currentTierId;
    std::vector<StoreOfferRow> offers;
    // Every later offer costs no more a month than the one before it.
    bool longerIsCheaper = true;
    // The heading's note: longer is cheaper, and more than one offer has a length.
    bool showLongerCheaper = false;
    std::optional<std::size_t> longest;
    // Index into `offers` of what the checkout shows; none only without offers.
    std::optional<std::size_t> selected;
    bool selectionRestricted = false;
    std::string planName;
    bool sameBenefits = false;
    // The selected plan sells a traffic reset.
    bool hasResetTraffic = false;
    bool operator==(const StoreTabModel&) const = default;

    const StoreOffer* selectedOffer() const { return selected ? &offers[*selected].offer : nullptr; }
    // The choice a tap on row `index` makes.
    StoreChoice tapped(const StoreChoice& choice, std::size_t index) const;
};

// The plans as the service lists them; only purchasable ones are sold.
StoreTabModel storeTabModel(const std::vector<PlatformPlan>& plans, const StoreChoice& choice);

// "store-offer-7-quarter".
std::string storeOfferKey(std::int64_t planId, PlatformPlanPeriod period);

// Compact below 780 logical pixels once the text scale is taken out.
bool isStoreCompact(double width, double textScale);

} // namespace orbelle
