// The Store tab's tiers, offers, flags and selection as a table of plan lists and choices.
#include "app/enum/enum_table.h"
#include "app/features/store_tab.h"

#include <gtest/gtest.h>

#include <initializer_list>
#include <string>
#include <vector>

namespace orbelle {
namespace {

using P = PlatformPlanPeriod;

// A period listed twice would keep its last price, since each entry is assigned by key.
PlatformPlan storePlan(std::int64_t id, std::string name,
                       std::initializer_list<std::pair<P, std::int64_t>> prices, bool purchasable = true) {
    PlatformPlan plan;
    plan.id = id;
    plan.name = std::move(name);
    for (const auto& [period, cents] : prices)
        plan.prices[period] = cents;
    plan.purchasable = purchasable;
    return plan;
}

// The plan is taken by value, so restricting basic or pro for one case leaves the shared plan
// unchanged for the others.
PlatformPlan restrictedPlan(PlatformPlan plan, std::initializer_list<P> periods) {
    for (const P period : periods)
        plan.purchaseRestrictions[period] = "upgrade only";
    return plan;
}

// What a case looks at, in the keys of the rows.
struct StoreTabSummary {
    // Ids and row keys are listed in the order the model gives them, so a comparison also checks
    // the order. Keys can repeat, because two plans may share an id and a period.
    std::vector<std::int64_t> tiers;
    std::optional<std::int64_t> currentTier;
    std::vector<std::string> offers;
    std::vector<std::string> named; // rows showing the plan name
    std::vector<std::string> best;
    std::vector<std::string> marked; // rows drawn selected
    // This stays empty when the model selects nothing. It can be set while marked is empty, which
    // is the state of a tier whose offers are all restricted.
    std::string selected;            // the checkout's offer
    bool restricted = false;
    // The default is true because a model without offers reports true. The first table case
    // expects a default summary and relies on it.
    bool longerIsCheaper = true;
    bool note = false;
    // The defaulted comparison covers each field, so a field added here is checked by the whole
    // table at once.
    bool operator==(const StoreTabSummary&) const = default;
};

// GoogleTest finds this function by its name and argument type and uses it to print a readable
// summary when a case fails. A missing current tier prints as -1.
void PrintTo(const StoreTabSummary& s, std::ostream* os) {
    auto list = [os](const char* label, const auto& values) {
        *os << label << "[";
        for (const auto& v : values)
            *os << v << " ";
        *os << "] ";
    };
    list("tiers", s.tiers);
    *os << "current " << s.currentTier.value_or(-1) << " ";
    list("offers", s.offers);
    list("named", s.named);
    list("best", s.best);
    list("marked", s.marked);
    *os << "selected " << s.selected << " restricted " << s.restricted << " cheaper " << s.longerIsCheaper
        << " note " << s.note;
}

StoreTabSummary summarize(const StoreTabModel& model) {
    StoreTabSummary s;
    for (const StoreTier& tier : model.tiers)
        s.tiers.push_back(tier.id);
    s.currentTier = model.currentTierId;
    for (const StoreOfferRow& row : model.offers) {
        // The fixed prefix is cut off, so store-offer-5-month becomes 5-month. The result is the
        // id and period form used in the expected rows.
        const std::string key = row.key.substr(std::string("store-offer-").size());
        s.offers.push_back(key);
        // The plan name is added after the key because the key alone cannot tell apart two plans
        // that share an id and a period.
        if (row.showPlanName) s.named.push_back(key + ":" + row.offer.plan.name);
        if (row.best) s.best.push_back(key);
        if (row.selected) s.marked.push_back(key);
    }
    // The model's selection is an index into its offers. The loop above adds one key per offer in
    // the same order, so the index fits s.offers, and this line has to stay after the loop.
    if (model.selected) s.selected = s.offers[*model.selected];
    s.restricted = model.selectionRestricted;
    s.longerIsCheaper = model.longerIsCheaper;
    s.note = model.showLongerCheaper;
    return s;
}

struct StoreTabCase {
    const char* name;
    std::vector<PlatformPlan> plans;
    StoreChoice choice;
    StoreTabSummary expected;
};

TEST(StoreTabModel, Table) {
    // Per month these prices are 3000, 8100 / 3 = 2700 and 16200 / 6 = 2700. The equal last two
    // let the table check that a tie does not count as dearer.
    const PlatformPlan basic =
        storePlan(1, "Basic", {{P::month, 3000}, {P::quarter, 8100}, {P::halfYear, 16200}});
    // A year at 48000 is 4000 a month against 5000 for the single month, so the longer period is
    // cheaper in this tier.
    const PlatformPlan pro = storePlan(2, "Pro", {{P::month, 5000}, {P::year, 48000}});
    StoreChoice proChosen = chooseStoreTier({}, 2);
    // The best offer is the longest period, not the lowest price: a quarter at 31.00 a month still
    // wins over a month at 30.00, and of two yearly offers the first wins although the second
    // costs less. It needs more than one offer and a period above a month. Offers compare by
    // monthly price in row order: Lite and Plus give 1000, 2000, 1667 and 750, and the rise to
    // 2000 clears longerIsCheaper. The note shows where that flag holds and there is a best offer.
    const std::vector<StoreTabCase> cases = {
        {"unpurchasable plans are hidden and leave no tier",
         {storePlan(1, "Hidden", {{P::month, 100}}, false)},
         {},
         {}},
        {"unpurchasable plans vanish from a tier",
         {storePlan(3, "Gone", {{P::month, 100}}, false), basic},
         {},
         {{1},
          1,
          {"1-month", "1-quarter", "1-halfYear"},
          {},
          {"1-halfYear"},
          {"1-month"},
          "1-month",
          false,
          true,
          true}},
        {"three years, one-time and traffic reset are never offers",
         {storePlan(4, "Odd", {{P::threeYear, 100}, {P::onetime, 100}, {P::resetTraffic, 100}})},
         {},
         {{4}, 4, {}, {}, {}, {}, "", false, true, false}},
        {"a traffic reset alone is no offer either",
         {storePlan(4, "Reset", {{P::resetTraffic, 100}})},
         {},
         {{4}, 4, {}, {}, {}, {}, "", false, true, false}},
        {"two plans with one id interleave by period and name the shared periods",
         {storePlan(5, "Lite", {{P::month, 1000}, {P::year, 9000}}),
          storePlan(5, "Plus", {{P::month, 2000}, {P::quarter, 5000}})},
         {},
         {{5},
          5,
          {"5-month", "5-month", "5-quarter", "5-year"},
          {"5-month:Lite", "5-month:Plus"},
          {"5-year"},
          {"5-month"},
          "5-month",
          false,
          false,
          false}},
        {"equal monthly prices keep longer-is-cheaper (30.00, 27.00, 27.00)",
         {basic},
         {},
         {{1},
          1,
          {"1-month", "1-quarter", "1-halfYear"},
          {},
          {"1-halfYear"},
          {"1-month"},
          "1-month",
          false,
          true,
          true}},
        {"a dearer longer period clears it (30.00, 31.00)",
         {storePlan(1, "Basic", {{P::month, 3000}, {P::quarter, 9300}})},
         {},
         {{1}, 1, {"1-month", "1-quarter"}, {}, {"1-quarter"}, {"1-month"}, "1-month", false, false, false}},
        {"of two years of twelve months the first is the best value",
         {storePlan(6, "A", {{P::year, 10000}}), storePlan(6, "B", {{P::year, 9000}})},
         {},
         {{6},
          6,
          {"6-year", "6-year"},
          {"6-year:A", "6-year:B"},
          {"6-year"},
          {"6-year"},
          "6-year",
          false,
          true,
          true}},
        {"a single offer is never the best value",
         {storePlan(7, "One", {{P::year, 10000}})},
         {},
         {{7}, 7, {"7-year"}, {}, {}, {"7-year"}, "7-year", false, true, false}},
        {"a monthly-only tier has no best offer",
         {storePlan(8, "M1", {{P::month, 1000}}), storePlan(8, "M2", {{P::month, 1200}})},
         {},
         {{8},
          8,
          {"8-month", "8-month"},
          {"8-month:M1", "8-month:M2"},
          {},
          {"8-month"},
          "8-month",
          false,
          false,
          false}},
        {"a chosen tier shows its offers",
         {basic, pro},
         proChosen,
         {{1, 2}, 2, {"2-month", "2-year"}, {}, {"2-year"}, {"2-month"}, "2-month", false, true, true}},
        {"a request for an existing tier wins over the user's earlier tier",
         {basic, pro},
         adoptStoreRequest(selectStoreOffer(proChosen, 2, P::year), 1),
         {{1, 2},
          1,
          {"1-month", "1-quarter", "1-halfYear"},
          {},
          {"1-halfYear"},
          {"1-month"},
          "1-month",
          false,
          true,
          true}},
        {"a request for a missing tier shows the first",
         {basic, pro},
         adoptStoreRequest(proChosen, 99),
         {{1, 2},
          1,
          {"1-month", "1-quarter", "1-halfYear"},
          {},
          {"1-halfYear"},
          {"1-month"},
          "1-month",
          false,
          true,
          true}},
        {"a selection in the tier is kept",
         {basic, pro},
         selectStoreOffer(proChosen, 2, P::year),
         {{1, 2}, 2, {"2-month", "2-year"}, {}, {"2-year"}, {"2-year"}, "2-year", false, true, true}},
        {"a restricted selection falls back to the first selectable offer",
         {restrictedPlan(basic, {P::month, P::halfYear})},
         selectStoreOffer({}, 1, P::halfYear),
         {{1},
          1,
          {"1-month", "1-quarter", "1-halfYear"},
          {},
          {"1-halfYear"},
          {"1-quarter"},
          "1-quarter",
          false,
          true,
          true}},
        {"all offers restricted: the first shows, none is marked",
         {restrictedPlan(pro, {P::month, P::year})},
         {},
         {{2}, 2, {"2-month", "2-year"}, {}, {"2-year"}, {}, "2-month", true, true, true}},
    };
    for (const StoreTabCase& c : cases) {
        // The case name is attached to a failure, since the line number is the same for the whole
        // table.
        SCOPED_TRACE(c.name);
        EXPECT_EQ(summarize(storeTabModel(c.plans, c.choice)), c.expected);
    }
}

TEST(StoreTabModel, TapOnASharedIdRowSelectsThatPlan) {
    // Both plans give a row with the key store-offer-5-month, so id and period together cannot say
    // which one was tapped.
    const std::vector<PlatformPlan> plans = {storePlan(5, "Lite", {{P::month, 1000}}),
                                             storePlan(5, "Plus", {{P::month, 2000}})};
    const StoreTabModel first = storeTabModel(plans, {});
    // The tap is given by row index, here 1 for Plus. The resulting choice is fed to a fresh model
    // to prove that the choice itself carries which plan was meant.
    const StoreChoice choice = first.tapped({}, 1);
    const StoreTabModel second = storeTabModel(plans, choice);
    ASSERT_TRUE(second.selected);
    EXPECT_EQ(*second.selected, 1u);
    EXPECT_EQ(second.planName, "Plus");
    // Matching on id and period alone would mark both rows, so the first row is checked to be
    // unmarked.
    EXPECT_FALSE(second.offers[0].selected);
    EXPECT_TRUE(second.offers[1].selected);
}

TEST(StoreTabModel, BenefitsAndTrafficReset) {
    PlatformPlan a = storePlan(1, "A", {{P::month, 1000}, {P::resetTraffic, 500}});
    a.benefits = {"Fast"};
    a.transferEnable = 100;
    // The copy is made after the benefits and traffic are set, so both plans agree on them.
    // Replacing the prices then takes the traffic reset away from the second plan and leaves it a
    // quarter.
    PlatformPlan b = a;
    b.prices = {{P::quarter, 2700}};
    // Both plans have id 1 and so share one tier. With no choice made, the month of plan A is
    // selected, and the traffic reset follows from that plan.
    StoreTabModel model = storeTabModel({a, b}, {});
    EXPECT_TRUE(model.sameBenefits);
    EXPECT_TRUE(model.hasResetTraffic);
    EXPECT_EQ(model.planName, "A");

    // A different device limit is enough to make the benefits differ, even though the benefit
    // texts are still equal.
    b.deviceLimit = 3;
    // Row 1 is the quarter of plan B, as offers are ordered by period. The tap is resolved against
    // the old model before the new one replaces it.
    model = storeTabModel({a, b}, model.tapped({}, 1));
    EXPECT_FALSE(model.sameBenefits);
    EXPECT_FALSE(model.hasResetTraffic) << "the selected plan B sells no reset";
}

TEST(StoreTabModel, MonthsAndCompactLayout) {
    const std::vector<std::pair<P, std::optional<int>>> months = {
        {P::month, 1},    {P::quarter, 3},    {P::halfYear, 6}, {P::year, 12},
        {P::twoYear, 24}, {P::threeYear, 36}, {P::onetime, {}}, {P::resetTraffic, {}}};
    // One-time and traffic reset have no length in months and must give an empty value rather than
    // 0.
    for (const auto& [period, expected] : months)
        EXPECT_EQ(storeMonthsOf(period), expected) << enumName(period);
    // At scale 1.0 the limit lies between 779 and 780, and 780 itself is already wide. At scale
    // 1.3 even a width of 1000 is compact.
    EXPECT_TRUE(isStoreCompact(779, 1.0));
    EXPECT_FALSE(isStoreCompact(780, 1.0));
    EXPECT_TRUE(isStoreCompact(1000, 1.3));
    // The key is the prefix, the plan id and the period's enum name. The summaries above and the
    // row lookups in the view tests depend on this form.
    EXPECT_EQ(storeOfferKey(7, P::halfYear), "store-offer-7-halfYear");
}

} // namespace
} // namespace orbelle
