/*
 * Turns the plan list and the user's choice into everything the Store tab draws, without touching
 * a widget. Purchasable plans are grouped into tiers by id, the current tier is expanded into rows
 * by period and plan, the rows are measured for price and length, and one is picked for the
 * checkout. The choice functions return changed copies, and a choice that no longer fits is no
 * error: the build falls back to the first tier or the first buyable row. The row flags need the
 * finished counts and the picked row, so they are set last.
 */
#include "app/features/store_tab.h"

#include "app/enum/enum_table.h"
#include "app/widgets/enum_rows.h"

#include <algorithm>
#include <map>

namespace orbelle {

namespace {

// How many months each period runs (none: not a run of months) and whether the tab offers it, one
// row per period in the order of the enumeration.
struct PeriodLook {
    PlatformPlanPeriod period;
    std::optional<int> months;
    bool offered;
};

constexpr PeriodLook kPeriodLooks[] = {
    {PlatformPlanPeriod::month, 1, true},
    {PlatformPlanPeriod::quarter, 3, true},
    {PlatformPlanPeriod::halfYear, 6, true},
    {PlatformPlanPeriod::year, 12, true},
    {PlatformPlanPeriod::twoYear, 24, true},
    {PlatformPlanPeriod::threeYear, 36, false},
    {PlatformPlanPeriod::onetime, std::nullopt, false},
    {PlatformPlanPeriod::resetTraffic, std::nullopt, false},
};
static_assert(inEnumOrder(kPeriodLooks, &PeriodLook::period), "one row per period, in order");

} // namespace

// Empty both for a period without a row and for a row without a month count; callers can't tell
// the two apart.
std::optional<int> storeMonthsOf(PlatformPlanPeriod period) {
    const PeriodLook* look = enumRow(kPeriodLooks, period);
    return look ? look->months : std::nullopt;
}

// Having a length is not enough to be offered: threeYear runs 36 months, yet its row says false.
bool isStoreOfferedPeriod(PlatformPlanPeriod period) {
    const PeriodLook* look = enumRow(kPeriodLooks, period);
    return look && look->offered;
}

std::optional<int> StoreOffer::months() const {
    return storeMonthsOf(period);
}

// A result of 0 may mean a missing price. Rows built by storeTabModel have an entry for their
// period, because it checks for one first.
std::int64_t StoreOffer::price() const {
    const auto it = plan.prices.find(period);
    return it == plan.prices.end() ? 0 : it->second;
}

bool StoreOffer::restricted() const {
    return plan.purchaseRestrictions.contains(period);
}

StoreChoice chooseStoreTier(StoreChoice choice, std::int64_t tierId) {
    choice.chosenTierId = tierId;
    choice.tierChosen = true;
    // Emptying the id is enough to drop the selection: no row's id equals an empty optional, so
    // the kept period can't match alone.
    choice.selectedPlanId.reset();
    choice.selectedPlanIndex = 0;
    return choice;
}

StoreChoice adoptStoreRequest(StoreChoice choice, std::optional<std::int64_t> requestedId) {
    if (!requestedId) return choice;
    return chooseStoreTier(std::move(choice), *requestedId);
}

StoreChoice selectStoreOffer(StoreChoice choice, std::int64_t planId, PlatformPlanPeriod period,
                             std::size_t planIndex) {
    choice.selectedPlanId = planId;
    choice.selectedPeriod = period;
    choice.selectedPlanIndex = planIndex;
    return choice;
}

StoreChoice StoreTabModel::tapped(const StoreChoice& choice, std::size_t index) const {
    // `index` must come from this model; at() throws when it is out of range. The row's planIndex
    // goes along so that plans sharing an id stay distinct.
    const StoreOfferRow& row = offers.at(index);
    return selectStoreOffer(choice, row.offer.plan.id, row.offer.period, row.planIndex);
}

std::string storeOfferKey(std::int64_t planId, PlatformPlanPeriod period) {
    return "store-offer-" + std::to_string(planId) + "-" + std::string(enumName(period));
}

bool isStoreCompact(double width, double textScale) {
    // A width of 900 at text scale 1.25 counts as 720 and is compact; at scale 1 it is not. A
    // scale of zero or less is read as 1.
    return width / (textScale > 0 ? textScale : 1.0) < 780;
}

namespace {

bool sameBenefitsOf(const std::vector<const PlatformPlan*>& tier) {
    // The tier must not be empty. Comparing with the first plan covers all pairs; names and prices
    // play no part.
    const PlatformPlan& first = *tier.front();
    return std::all_of(tier.begin(), tier.end(), [&first](const PlatformPlan* plan) {
        return plan->benefits == first.benefits && plan->transferEnable == first.transferEnable &&
               plan->deviceLimit == first.deviceLimit && plan->speedLimit == first.speedLimit &&
               plan->resetTrafficMethod == first.resetTrafficMethod;
    });
}

// The counts per period, the longer-is-cheaper flag and the longest offer, in one pass.
void measureOffers(StoreTabModel& model, std::map<PlatformPlanPeriod, int>& perPeriod, int& withMonths) {
    std::optional<double> previousMonthly;
    std::optional<int> longestMonths;
    for (std::size_t i = 0; i < model.offers.size(); ++i) {
        const StoreOffer& offer = model.offers[i].offer;
        ++perPeriod[offer.period];
        const std::optional<int> months = offer.months();
        // An offer without a length still counts for its period, but has no monthly price to
        // compare.
        if (!months) continue;
        ++withMonths;
        // Divided as doubles so that fractions of a cent count. Prices of 1000 for one month and
        // 2700 for three give 1000 and 900, which keeps the flag; 6000 for six is 1000 again and
        // clears it.
        const double monthly = double(offer.price()) / double(*months);
        // Equal is not dearer.
        if (previousMonthly && monthly > *previousMonthly) model.longerIsCheaper = false;
        previousMonthly = monthly;
        // Strictly greater, so the first of several equally long offers stays the longest.
        if (!longestMonths || *months > *longestMonths) {
            longestMonths = months;
            model.longest = i;
        }
    }
}

} // namespace

StoreTabModel storeTabModel(const std::vector<PlatformPlan>& plans, const StoreChoice& choice) {
    StoreTabModel model;
    // Tiers by plan id, in the order the ids first appear.
    std::vector<std::vector<const PlatformPlan*>> tierPlans;
    for (const PlatformPlan& plan : plans) {
        if (!plan.purchasable) continue;
        auto it = std::find_if(model.tiers.begin(), model.tiers.end(),
                               [&plan](const StoreTier& tier) { return tier.id == plan.id; });
        if (it == model.tiers.end()) {
            // Both vectors grow together: a tier's index in model.tiers is also its index in
            // tierPlans.
            model.tiers.push_back({plan.id, plan.name});
            tierPlans.emplace_back();
            // push_back may have moved the elements, so the iterator is taken anew.
            it = model.tiers.end() - 1;
        }
        tierPlans[std::size_t(it - model.tiers.begin())].push_back(&plan);
    }
    if (model.tiers.empty()) return model;

    std::size_t current = 0;
    if (choice.tierChosen && choice.chosenTierId) {
        for (std::size_t i = 0; i < model.tiers.size(); ++i)
            if (model.tiers[i].id == *choice.chosenTierId) current = i;
    }
    model.currentTierId = model.tiers[current].id;
    const std::vector<const PlatformPlan*>& tier = tierPlans[current];

    // By period first, then by plan.
    for (const PlatformPlanPeriod period : enumValues<PlatformPlanPeriod>()) {
        if (!isStoreOfferedPeriod(period)) continue;
        for (std::size_t p = 0; p < tier.size(); ++p) {
            if (!tier[p]->prices.contains(period)) continue;
            StoreOfferRow row;
            row.offer = StoreOffer{*tier[p], period};
            row.planIndex = p;
            row.key = storeOfferKey(tier[p]->id, period);
            row.restricted = row.offer.restricted();
            model.offers.push_back(std::move(row));
        }
    }
    // From here on at least one row exists, which the pool and the selection below rely on.
    if (model.offers.empty()) return model;

    std::map<PlatformPlanPeriod, int> perPeriod;
    int withMonths = 0;
    measureOffers(model, perPeriod, withMonths);
    model.showLongerCheaper = model.longerIsCheaper && withMonths > 1;

    // The pool: what may be bought, or everything when nothing may.
    std::vector<std::size_t> pool;
    for (std::size_t i = 0; i < model.offers.size(); ++i)
        if (!model.offers[i].restricted) pool.push_back(i);
    if (pool.empty())
        for (std::size_t i = 0; i < model.offers.size(); ++i)
            pool.push_back(i);
    std::size_t selected = pool.front();
    for (const std::size_t i : pool) {
        const StoreOfferRow& row = model.offers[i];
        if (row.offer.plan.id == choice.selectedPlanId && row.offer.period == choice.selectedPeriod &&
            row.planIndex == choice.selectedPlanIndex) {
            selected = i;
            break;
        }
    }
    model.selected = selected;
    const StoreOfferRow& chosen = model.offers[selected];
    // The pool is either all buyable or all restricted, so this is true only when the whole tier
    // is restricted.
    model.selectionRestricted = chosen.restricted;
    model.planName = chosen.offer.plan.name;
    model.hasResetTraffic = chosen.offer.plan.prices.contains(PlatformPlanPeriod::resetTraffic);
    model.sameBenefits = sameBenefitsOf(tier);

    for (std::size_t i = 0; i < model.offers.size(); ++i) {
        StoreOfferRow& row = model.offers[i];
        row.selected = i == selected && !model.selectionRestricted;
        row.showPlanName = perPeriod[row.offer.period] > 1;
        // Two plans sold only by the month have a longest row too, but 1 > 1 fails and neither is
        // marked best.
        row.best = model.offers.size() > 1 && model.longest == i && row.offer.months().value_or(0) > 1;
    }
    return model;
}

} // namespace orbelle
