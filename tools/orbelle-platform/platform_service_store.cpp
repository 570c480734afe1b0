// Plans, quotes and orders, the invitation programme, the agent programme, the support chat and the
// console sign-in links of the stand-in's stateful service.
#include "tools/orbelle-platform/platform_keys.h"
#include "tools/orbelle-platform/platform_service.h"
#include "tools/orbelle-platform/platform_service_replies.h"
#include "tools/orbelle-platform/platform_service_state.h"

#include <QByteArray>
#include <QRegularExpression>

#include <algorithm>
#include <cstdio>

namespace orbelle::standin {

using namespace replies;

namespace {

// Answers plan, order, invitation, agent and support chat requests from a fixed plan table and the
// maps the state object keeps in memory. An order starts as a price from quote, which storeRoute
// first shows as a preview and then saves if the caller sends the same amounts back; checkout and
// status checks move it on through setOrderStatus, which gives the account its plan on completion.
// On the agent side a stored slug is what makes an account an agent, and agentOverview works out
// the balance from the withdrawals that agentRoute records. The support chat has its own entry
// point, which checks devices_ for signed-in callers and visitorKeys_ for guests. Prices and order
// amounts are integer cents.
struct StandInPlan {
    std::int64_t id;
    const char* name;
    std::vector<std::pair<const char*, std::int64_t>> prices; // price key -> cents
    std::int64_t transferGb;
};

// The table is built once and never changes, so the pointers planById hands out stay valid. Pro
// has no quarter_price, so quoting plan 2 for that period is refused while the same period works
// for plan 1.
const std::vector<StandInPlan>& standInPlans() {
    static const std::vector<StandInPlan> plans = {
        {1, "Demo", {{"month_price", 1500}, {"quarter_price", 4000}, {"year_price", 15000}}, 100},
        {2, "Pro", {{"month_price", 3000}, {"year_price", 30000}}, 500},
    };
    return plans;
}

// Gives nullptr for an unknown id. quote turns that into a field error; orderJson and
// setOrderStatus use the result directly, relying on storeRoute to save an order only after quote
// has found its plan. Dropping a plan that a stored order still names would break both.
const StandInPlan* planById(std::int64_t id) {
    for (const auto& plan : standInPlans())
        if (plan.id == id) return &plan;
    return nullptr;
}

StandInJson planJson(const StandInPlan& plan) {
    StandInJson json = {{"id", plan.id},
                        {"name", plan.name},
                        {"content", "<ul><li>" + std::to_string(plan.transferGb) + " GB a month</li></ul>"},
                        {"transfer_enable", plan.transferGb},
                        {"speed_limit", nullptr},
                        {"device_limit", 3},
                        {"reset_traffic_method", 0},
                        {"show", true},
                        {"sell", true}};
    // Each price becomes a top-level key of the plan, and a period the plan does not sell is left
    // out, not null: Pro answers month_price 3000 and year_price 30000 with no quarter_price key.
    for (const auto& [key, cents] : plan.prices)
        json[key] = cents;
    return json;
}

// The ids must stay 1 and 2, in step with the range checkout accepts; a third method needs that
// check widened too. orderJson finds a method's name here by id. The handling fees are only
// listed: an order's handling_amount stays 0.
StandInJson paymentMethods() {
    return StandInJson::array({{{"id", 1},
                                {"name", "Card"},
                                {"icon", "/assets/payment-icons/bank-card.png"},
                                {"handling_fee_fixed", nullptr},
                                {"handling_fee_percent", nullptr}},
                               {{"id", 2},
                                {"name", "USDT"},
                                {"icon", "/assets/payment-icons/usdt.png"},
                                {"handling_fee_fixed", 100},
                                {"handling_fee_percent", 1.5}}});
}

// Hex turns each byte into two digits from 0-9 and a-f, so the result can sit in a URL or a JSON
// string without escaping.
std::string hexOf(std::size_t bytes) {
    return QByteArray::fromStdString(randomBytes(bytes)).toHex().toStdString();
}

bool slugWellFormed(const std::string& slug) {
    // One leading character, 1 to 18 in the middle and one trailing make 3 to 20 characters in
    // total, with no hyphen at either end. The pattern alone would let "a--b" through, hence the
    // separate search for a double hyphen.
    static const QRegularExpression pattern("^[a-z0-9](?:[a-z0-9-]{1,18}[a-z0-9])$");
    return pattern.match(QString::fromStdString(slug)).hasMatch() && slug.find("--") == std::string::npos;
}

constexpr std::int64_t kAgentEarnings = 120000; // CNY cents credited to a new agent
// Rows per page for the agent lists, which take no size from the request; the invitation records
// read their own page_size instead.
constexpr std::int64_t kPageSize = 20;

// One page of `items` as the paged lists answer it: "data" and "total".
StandInRoute pageOf(const std::vector<StandInJson>& items, const StandInRequest& request) {
    // atoll gives 0 for a missing or non-numeric page, and the lower bound turns that, like a
    // negative number, into page 1.
    const std::int64_t page = std::max<std::int64_t>(1, std::atoll(queryOf(request, "page").c_str()));
    StandInJson data = StandInJson::array();
    // With 25 items, page 2 starts at index 20 and holds 5 rows. A page past the end gives an
    // empty list, not an error.
    for (std::size_t i = static_cast<std::size_t>((page - 1) * kPageSize);
         i < items.size() && data.size() < static_cast<std::size_t>(kPageSize); ++i)
        data.push_back(items[i]);
    // The total counts the whole list handed in, not the rows of this page, so a caller can work
    // out how many pages there are.
    StandInJson body = {{"data", std::move(data)}, {"total", items.size()}};
    return replyJson(200, body);
}

} // namespace

// Prices one plan for one period without changing any state. On failure it returns nothing and
// puts the name of the offending request field in `error`, which storeRoute passes straight to
// invalidField; the checks run plan, period, coupon, and the first failure wins. On success
// `error` is left untouched.
std::optional<StandInJson> StandInPlatformState::quote(std::int64_t planId, const std::string& period,
                                                       const std::string& coupon, std::string& error) const {
    const StandInPlan* plan = planById(planId);
    if (!plan) {
        error = "plan_id";
        return std::nullopt;
    }
    // The period is the price key itself, such as "month_price"; any other spelling is refused.
    auto price = std::find_if(plan->prices.begin(), plan->prices.end(),
                              [&](const auto& entry) { return period == entry.first; });
    if (price == plan->prices.end()) {
        error = "period";
        return std::nullopt;
    }
    // An empty coupon means none was given and passes; any other text has to equal couponCode
    // exactly, including case.
    if (!coupon.empty() && coupon != couponCode) {
        error = "coupon_code";
        return std::nullopt;
    }
    // A tenth of the price, rounded down to a whole cent. Demo by the month costs 1500, so the
    // coupon takes off 150 and leaves 1350.
    const std::int64_t discount = coupon.empty() ? 0 : price->second / 10;
    // The balance is capped at what is left after the discount, so the total cannot fall below
    // zero. From 1350, a balance of 500 leaves 850 to pay; a balance of 2000 pays 1350 and leaves
    // 0, the case checkout completes without a payment page. balanceCents itself is not reduced,
    // so the next quote sees it in full.
    const std::int64_t balance = std::min(balanceCents, price->second - discount);
    return StandInJson{{"total_amount", price->second - discount - balance},
                       {"discount_amount", discount},
                       {"balance_amount", balance},
                       {"surplus_amount", 0},
                       {"surplus_credit", 0},
                       {"operation", "new"},
                       {"current_expired_at", nullptr},
                       {"expired_at", nowSeconds() + 30 * 86400}};
}

StandInJson StandInPlatformState::orderJson(const StandInOrder& order) const {
    StandInJson json = {{"trade_no", order.tradeNo},
                        {"status", order.status},
                        {"plan", planJson(*planById(order.planId))},
                        {"period", order.period},
                        {"total_amount", order.totalAmount},
                        {"discount_amount", order.discountAmount},
                        {"balance_amount", order.balanceAmount},
                        {"surplus_amount", 0},
                        {"surplus_credit", 0},
                        {"type", 1},
                        {"handling_amount", 0},
                        {"payment_id", order.paymentId ? StandInJson(*order.paymentId) : StandInJson()},
                        {"created_at", order.createdAt},
                        {"expires_at", order.createdAt + 900},
                        {"server_time", nowSeconds()}};
    // "payment" appears only once checkout has stored a method; until then the key is absent and
    // payment_id is null. An order checked out with method 0 stays that way.
    if (order.paymentId)
        for (const auto& method : paymentMethods())
            if (method["id"] == *order.paymentId) json["payment"] = {{"name", method["name"]}};
    return json;
}

// Routes that need no order are answered first. Whatever is left goes through the order lookup,
// and a name that is not detail, check or cancel is handled as checkout, so the caller must pass
// only routes meant for this method. A new route without a trade_no has to go above the lookup.
std::optional<StandInRoute> StandInPlatformState::storeRoute(const std::string& route,
                                                             const StandInJson& body,
                                                             const std::string& email,
                                                             const StandInRequest& request) {
    if (route == "guest/plan/fetch" || route == "user/plan/fetch") {
        StandInJson plans = StandInJson::array();
        for (const auto& plan : standInPlans())
            plans.push_back(planJson(plan));
        return ok(std::move(plans));
    }
    if (route == "user/order/getPaymentMethod") return ok(paymentMethods());
    if (route == "user/order/preview" || route == "user/order/save") {
        const auto planId = body.find("plan_id");
        // A plan id sent as text ("1") or as a fraction is refused here, before it is read as an
        // integer below.
        if (planId == body.end() || !planId->is_number_integer()) return invalidField("plan_id");
        std::string error;
        auto priced =
            quote(planId->get<std::int64_t>(), textOf(body, "period"), textOf(body, "coupon_code"), error);
        if (!priced) return invalidField(error);
        if (route == "user/order/preview") return ok(*priced);
        // Only the five amounts are compared. expired_at follows the clock, so including it would
        // refuse a save made a second after its preview.
        StandInJson expected = StandInJson::object();
        for (const char* key :
             {"total_amount", "discount_amount", "balance_amount", "surplus_amount", "surplus_credit"})
            expected[key] = (*priced)[key];
        // The caller must send back both the total and the five amounts it was shown. A missing
        // field reads as null and so never matches. If balanceCents goes from 0 to 500 after a
        // preview of 1500, the new total is 1000 and the save gets 409 instead of an order at a
        // price the user did not see.
        if (body.value("expected_total_amount", StandInJson()) != (*priced)["total_amount"] ||
            body.value("expected_quote", StandInJson()) != expected)
            return refuse(409, "QUOTE_CHANGED", "The price has changed. Please review the order again.");
        StandInOrder order;
        char tradeNo[32];
        // The first order is "202600000001". Zero padding to eight digits makes the text order of
        // orders_ the order of creation, so the fetch route lists the oldest first.
        std::snprintf(tradeNo, sizeof tradeNo, "2026%08lld", static_cast<long long>(nextOrder_++));
        order.tradeNo = tradeNo;
        order.email = email;
        order.planId = planId->get<std::int64_t>();
        order.period = textOf(body, "period");
        order.totalAmount = (*priced)["total_amount"].get<std::int64_t>();
        order.discountAmount = (*priced)["discount_amount"].get<std::int64_t>();
        order.balanceAmount = (*priced)["balance_amount"].get<std::int64_t>();
        order.createdAt = nowSeconds();
        orders_[order.tradeNo] = order;
        return ok(order.tradeNo);
    }
    if (route == "user/order/fetch") {
        StandInJson list = StandInJson::array();
        for (const auto& [tradeNo, order] : orders_)
            if (order.email == email) list.push_back(orderJson(order));
        return ok(std::move(list));
    }
    if (route == "user/invite/reward/overview") {
        // The code is derived from the e-mail, so an account gets the same one on every call in a
        // run without it being stored. std::hash may differ between runs, so the code should not
        // be written into a test as a constant.
        const std::string code = "ORB" + std::to_string(std::hash<std::string>{}(email) % 100000);
        return ok(
            {{"enabled", true},
             {"code", code},
             {"link", websiteOrigin() + "/#/register?code=" + code},
             {"rules", {{{"period", "monthly"}, {"days", 3}}, {{"period", "yearly"}, {"days", 30}}}},
             {"invitee_bonus_days", 3},
             {"stats",
              {{"invited", inviteRecordCount}, {"paid", 12}, {"granted_days", 36}, {"pending_days", 3}}}});
    }
    if (route == "user/invite/reward/records") {
        std::vector<StandInJson> records;
        // Every third record, starting with the first, is rewarded: 15 of the default 45. For i =
        // 3 this gives friend4, registered three days after friend1 and rewarded one hour after
        // registering.
        for (std::int64_t i = 0; i < inviteRecordCount; ++i)
            records.push_back(
                {{"email", "friend" + std::to_string(i + 1) + "@example.test"},
                 {"status", i % 3 == 0 ? "rewarded" : "registered"},
                 {"registered_at", 1767225600 + i * 86400},
                 {"period", i % 3 == 0 ? StandInJson("monthly") : StandInJson()},
                 {"days", i % 3 == 0 ? 3 : 0},
                 {"rewarded_at", i % 3 == 0 ? StandInJson(1767225600 + i * 86400 + 3600) : StandInJson()}});
        const std::int64_t current =
            std::max<std::int64_t>(1, std::atoll(queryOf(request, "current").c_str()));
        // Without page_size the lower bound gives one row per page, not a default size.
        const std::int64_t size =
            std::max<std::int64_t>(1, std::atoll(queryOf(request, "page_size").c_str()));
        StandInJson data = StandInJson::array();
        // Page 3 of size 20 covers indexes 40 to 59, and the record count stops it at 44, so 5
        // rows come back.
        for (auto i = (current - 1) * size; i < inviteRecordCount && i < current * size; ++i)
            data.push_back(records[static_cast<std::size_t>(i)]);
        return replyJson(200, StandInJson{{"data", std::move(data)}, {"total", inviteRecordCount}});
    }
    if (route == "user/getQuickLoginUrl") {
        // The name goes into the URL below as it stands, so it is held to a lower-case letter
        // followed by letters, digits, hyphens and underscores. A missing redirect reads as empty
        // text and is refused.
        static const QRegularExpression routeName("^[a-z][a-z0-9_-]*$");
        const std::string redirect = textOf(body, "redirect");
        if (!routeName.match(QString::fromStdString(redirect)).hasMatch()) return invalidField("redirect");
        return ok(consoleOrigin_ + "/#/login?verify=" + hexOf(16) + "&redirect=" + redirect);
    }

    // Check and detail carry the trade number in the query, cancel and checkout in the body. A
    // missing number becomes empty text, which matches no order.
    auto found = orders_.find(route == "user/order/check" || route == "user/order/detail"
                                  ? queryOf(request, "trade_no")
                                  : textOf(body, "trade_no"));
    // Another account's order gets the same 404 as an unknown number, so the answer does not
    // reveal that it exists.
    if (found == orders_.end() || found->second.email != email)
        return refuse(404, "ORDER_NOT_FOUND", "This order does not exist.");
    StandInOrder& order = found->second;
    if (route == "user/order/detail") return ok(orderJson(order));
    if (route == "user/order/check") {
        // The status is copied before the order moves, so the caller sees 1 on the first check
        // after checkout and 3 on the next. Answering order.status instead would skip the
        // activating step.
        const int status = order.status;
        if (order.status == 1 && ordersMoveThemselves)
            setOrderStatus(order.tradeNo, 3); // activation finishes after it was seen once
        return ok(status);
    }
    // Cancel and checkout work only on an order awaiting payment, so a second checkout of a paid
    // order or a cancel after completion gets 409.
    if (order.status != 0)
        return refuse(409, "ORDER_NOT_PENDING", "This order is no longer awaiting payment.");
    if (route == "user/order/cancel") {
        order.status = 2;
        return ok(true);
    }
    // user/order/checkout
    const auto method = body.find("method");
    // Nothing left to pay takes no method (0).
    const std::int64_t lowest = order.totalAmount == 0 ? 0 : 1;
    // An order with something to pay takes 1 or 2; one with a total of 0 also takes 0. The type
    // check comes before the number is read, because reading one from text would throw.
    if (method == body.end() || !method->is_number_integer() || method->get<std::int64_t>() < lowest ||
        method->get<std::int64_t>() > 2)
        return invalidField("method");
    if (method->get<std::int64_t>() > 0) order.paymentId = method->get<std::int64_t>();
    // Nothing is left to pay, so the order completes at once, whatever ordersMoveThemselves says,
    // and type -1 comes with no payment URL.
    if (order.totalAmount == 0) {
        setOrderStatus(order.tradeNo, 3);
        return replyJson(200, StandInJson{{"type", -1}, {"data", true}});
    }
    // With the switch off the order stays at 0, so checkout can be repeated until setOrderStatus
    // moves it.
    if (ordersMoveThemselves) order.status = 1;
    // "type" sits beside "data" in the answer, which is why this does not go through ok().
    return replyJson(
        200, StandInJson{{"type", 1}, {"data", "https://pay.orbelle.test/checkout/" + order.tradeNo}});
}

// Sets the status without checking the step, so a test can put an order in any state; an unknown
// trade number is ignored. Moving an order away from 3 later does not take the plan back from the
// account.
void StandInPlatformState::setOrderStatus(const std::string& tradeNo, int status) {
    auto found = orders_.find(tradeNo);
    if (found == orders_.end()) return;
    StandInOrder& order = found->second;
    order.status = status;
    if (status != 3) return;
    // The order may belong to an e-mail with no account, in which case only the status changes.
    if (StandInAccount* account = service_.account(order.email)) {
        account->planId = order.planId;
        account->planName = planById(order.planId)->name;
    }
}

// Starts from the answer for someone who never applied and fills in the agent parts only if a slug
// is stored for the account. Apart from the slug and the balance, the figures are fixed.
StandInJson StandInPlatformState::agentOverview(const std::string& email) const {
    StandInJson overview = {{"status", "none"},
                            {"eligibility", {{"paid_invitees", 12}, {"required", 10}, {"eligible", true}}},
                            {"application", nullptr},
                            {"level", nullptr},
                            {"balance", nullptr},
                            {"domain", nullptr},
                            {"invite_url", nullptr},
                            {"rules",
                             {{"first_order_rate", 30},
                              {"confirm_days", 7},
                              {"levels",
                               {{{"level", 2}, {"min_paid_invitees", 50}, {"rate", 30}},
                                {{"level", 1}, {"min_paid_invitees", 0}, {"rate", 20}}}},
                              {"withdraw",
                               {{"min_amount", 10000},
                                {"cny_per_usdt", "7.20"},
                                {"free_fee_amount", 50000},
                                {"fee_usdt", "1"},
                                {"inactive_address_fee_usdt", "1.5"}}}}}};
    // Runs last on both ways out, so a patch can override any field, even for an account that
    // never applied. In a merge patch a null removes the key. The withdraw route reads its limit
    // from the patched result, so a patch for an agent must leave balance.available an integer.
    const auto patched = [&](StandInJson value) {
        if (auto patch = agentOverviewPatches.find(email); patch != agentOverviewPatches.end())
            value.merge_patch(patch->second);
        return value;
    };
    auto slug = agentSlugs_.find(email);
    if (slug == agentSlugs_.end()) return patched(std::move(overview));
    // Every recorded withdrawal counts, whatever its status. After requests of 10000 and 25000,
    // withdrawing is 35000 and available is 120000 - 35000 = 85000.
    std::int64_t withdrawing = 0;
    if (auto list = withdrawals_.find(email); list != withdrawals_.end())
        for (const auto& entry : list->second)
            withdrawing += entry["amount"].get<std::int64_t>();
    // The stand-in approves an application at once.
    overview["status"] = "active";
    overview["application"] = {
        {"slug", slug->second}, {"submitted_at", 1767225600}, {"review_note", nullptr}};
    // These figures have to agree with the rules above: level 2 needs 50 paid invitees, the
    // account has 12, so 38 remain.
    overview["level"] = {{"level", 1},          {"rate", 20},      {"rate_override", nullptr},
                         {"paid_invitees", 12}, {"next_level", 2}, {"next_level_min", 50},
                         {"remaining", 38}};
    overview["balance"] = {{"available", kAgentEarnings - withdrawing},
                           {"withdrawing", withdrawing},
                           {"pending_confirm", 3000},
                           {"month", 4500}};
    overview["domain"] = {{"slug", slug->second},
                          {"url", "https://" + slug->second + ".agent.orbelle.test"},
                          {"status", "active"},
                          {"pending_change", nullptr},
                          {"change_available_at", nullptr}};
    overview["invite_url"] = "https://" + slug->second + ".agent.orbelle.test/";
    return patched(std::move(overview));
}

// Ends in the withdraw route, which handles any name not matched before it, so the caller must
// pass only agent routes. Reading the overview or the lists does not require being an agent.
std::optional<StandInRoute> StandInPlatformState::agentRoute(const std::string& route,
                                                             const StandInJson& body,
                                                             const std::string& email,
                                                             const StandInRequest& request) {
    if (route == "user/agent/overview") return ok(agentOverview(email));
    // Gives the first reason a slug cannot be used, or nothing if it is free. The caller's own
    // slug does not count as taken. Check, apply and change all go through here, so a slug
    // reported as available is also accepted, unless another account takes it in between.
    const auto slugIssue = [&](const std::string& slug) -> std::optional<std::string> {
        if (!slugWellFormed(slug)) return "invalid";
        if (slug == "orbelle" || slug == "admin") return "reserved";
        for (const auto& [owner, taken] : agentSlugs_)
            if (taken == slug && owner != email) return "taken";
        return std::nullopt;
    };
    if (route == "user/agent/slug/check") {
        const std::string slug = queryOf(request, "slug");
        const auto issue = slugIssue(slug);
        StandInJson data = {
            {"slug", slug}, {"available", !issue}, {"hostname", slug + ".agent.orbelle.test"}};
        if (issue) data["reason"] = *issue;
        return ok(std::move(data));
    }
    if (route == "user/agent/apply" || route == "user/agent/domain/change") {
        const std::string slug = textOf(body, "slug");
        if (slugIssue(slug)) return invalidField("slug");
        const bool applying = route == "user/agent/apply";
        // Applying needs an account without a slug and changing needs one with a slug, so the
        // request is wrong exactly when the two sides are equal. The slug is checked first: a bad
        // one gets 422 even from an account that would get 409.
        if (applying == (agentSlugs_.count(email) > 0))
            return refuse(409, applying ? "AGENT_EXISTS" : "AGENT_NOT_ACTIVE",
                          applying ? "You have already applied." : "You are not an agent.");
        if (applying && textOf(body, "contact").empty()) return invalidField("contact");
        // Overwrites any earlier slug, which frees the old one for other accounts at once.
        agentSlugs_[email] = slug;
        return ok(agentOverview(email));
    }
    if (route == "user/agent/commissions" || route == "user/agent/invitees") {
        const bool commissions = route == "user/agent/commissions";
        const std::string status = queryOf(request, "status");
        std::vector<StandInJson> items;
        // The status alternates with the index: of the default 25 records, 13 are confirming or
        // unpaid and 12 are settled or paid.
        for (std::int64_t i = 0; i < agentRecordCount; ++i) {
            const std::string itemStatus =
                commissions ? (i % 2 ? "settled" : "confirming") : (i % 2 ? "paid" : "unpaid");
            // Filtering comes before paging, so the total counts only matching records: status
            // "settled" gives 12, all on one page.
            if (!status.empty() && status != itemStatus) continue;
            if (commissions)
                items.push_back({{"id", i + 1},
                                 {"created_at", 1767225600 + i * 3600},
                                 {"email_masked", "f***" + std::to_string(i) + "@example.test"},
                                 {"order_amount", 1500},
                                 {"rule", i == 0 ? "agent_first" : "agent_level"},
                                 {"rate", 20},
                                 {"amount", 300},
                                 {"status", itemStatus}});
            else
                items.push_back({{"key", "invitee-" + std::to_string(i + 1)},
                                 {"email_masked", "f***" + std::to_string(i) + "@example.test"},
                                 {"registered_at", 1767225600 + i * 3600},
                                 {"source", "link"},
                                 {"status", itemStatus},
                                 {"paid_total", i % 2 ? 1500 : 0},
                                 {"commission_total", i % 2 ? 300 : 0}});
        }
        return pageOf(items, request);
    }
    if (route == "user/agent/withdrawals") {
        auto list = withdrawals_.find(email);
        return pageOf(list == withdrawals_.end() ? std::vector<StandInJson>{} : list->second, request);
    }
    // user/agent/withdraw
    if (!agentSlugs_.count(email)) return refuse(409, "AGENT_NOT_ACTIVE", "You are not an agent.");
    const auto amount = body.find("amount");
    const std::string address = textOf(body, "address");
    // Needs the agent check above: without a slug the balance is normally null, and reading a
    // number from it would throw.
    const std::int64_t available = agentOverview(email)["balance"]["available"].get<std::int64_t>();
    // 10000 repeats min_amount from the overview's rules, so change the two together. Both limits
    // are inclusive. Once less than 10000 is available, no amount passes.
    if (amount == body.end() || !amount->is_number_integer() || amount->get<std::int64_t>() < 10000 ||
        amount->get<std::int64_t>() > available)
        return invalidField("amount");
    // Only the length and first letter are looked at, with no checksum, so a test can make up an
    // address.
    if (address.size() != 34 || address[0] != 'T') return invalidField("address");
    StandInJson withdrawal = {
        {"id", nextWithdrawal_++}, {"created_at", nowSeconds()}, {"amount", amount->get<std::int64_t>()},
        {"address", address},      {"status", "pending"},        {"payout_usdt", nullptr},
        {"txid", nullptr},         {"reject_reason", nullptr}};
    // Newest first, so page 1 of the withdrawals shows the latest request. The stored entry is
    // also what lowers the available balance in the next overview.
    withdrawals_[email].insert(withdrawals_[email].begin(), withdrawal);
    return ok(std::move(withdrawal));
}

StandInRoute StandInPlatformState::supportAnswer(const StandInRequest& request) {
    const std::string path = request.path.substr(0, request.path.find('?'));
    // Cuts the 8 characters of "/api/v1/" to get the route name answerWith uses; the minimum keeps
    // substr from throwing on a shorter path. A set reply wins over the path, method and session
    // checks below.
    if (auto reply = replies_.find(path.substr(std::min<std::size_t>(path.size(), 8)));
        reply != replies_.end())
        return reply->second;
    const bool guest = path == "/api/v1/guest/support/session";
    if (!guest && path != "/api/v1/user/support/session") return refuse(404, "NOT_FOUND", "Not found.");
    if (request.method != "POST") return refuse(405, "METHOD_NOT_ALLOWED", "Method not allowed.");
    syncDevices();
    const StandInJson body = bodyOf(request);
    StandInJson data = {{"html", "<!doctype html><html><body><h1>Support</h1></body></html>"}};
    if (!guest) {
        // The whole header value is the key into devices_, so a value that differs in any
        // character counts as no session.
        auto header = request.headers.find("authorization");
        if (header == request.headers.end() || !devices_.count(header->second))
            return refuse(401, "SESSION_INVALID", "Your session has expired. Please sign in again.");
        return ok(std::move(data));
    }
    std::string key = textOf(body, "visitor_key");
    // An unknown, missing or empty key is replaced with a new one, not refused, while an issued
    // key comes back unchanged, so a returning visitor keeps it. A body that is not a JSON object
    // also ends up here with an empty key.
    if (!visitorKeys_.count(key)) {
        key = "vk_" + hexOf(16);
        visitorKeys_.insert(key);
    }
    data["visitor_key"] = key;
    return ok(std::move(data));
}

} // namespace orbelle::standin
