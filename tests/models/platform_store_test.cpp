/*
 * Reads plans, payment methods, quotes, orders and checkouts from JSON and checks the values
 * derived from them: prices, fees, the amount before deductions, and the seconds left to pay. Most
 * tests walk a table of cases and name the running case with SCOPED_TRACE, so a failed check can
 * be traced to its row. Orders are built by storeOrder, which adds fields to a fixed base and sets
 * the local time of receipt. That time matters because the countdown compares it with the
 * service's own time. One test leaves the time out and relies on a fake clock instead.
 */
#include "app/common/errors.h"
#include "app/models/platform_store.h"
#include "tests/models/json_keys.h"
#include "tests/models/read_failure.h"
#include "tests/support/fake_clock.h"

#include <gtest/gtest.h>

#include <functional>

namespace orbelle {
namespace {

Json storeJson(const char* text) {
    return Json::parse(text);
}

// One row of the plan table. A failed ASSERT inside check returns from that lambda only, so the
// remaining rows still run.
struct StorePlanCase {
    const char* name;
    const char* json;
    std::function<void(const PlatformPlan&)> check;
};

TEST(PlatformStoreRecords, PlansReadPricesFlagsAndLimits) {
    const StorePlanCase cases[] = {
        {"prices missing, negative or texts leave none, whatever show and sell say",
         R"({"id": 1, "show": true, "sell": true, "month_price": -1, "year_price": "100", "onetime_price": null,
             "reset_price": [1]})",
         [](const PlatformPlan& p) {
             // Unusable prices are dropped without failing the read, and a plan with no price left
             // cannot be bought even when show and sell are true.
             EXPECT_TRUE(p.prices.empty());
             EXPECT_FALSE(p.purchasable);
         }},
        {"a price of 0 is kept and counts", R"({"id": 2, "show": true, "sell": true, "month_price": 0})",
         [](const PlatformPlan& p) {
             EXPECT_EQ(p.prices,
                       (std::map<PlatformPlanPeriod, std::int64_t>{{PlatformPlanPeriod::month, 0}}));
             EXPECT_TRUE(p.purchasable);
         }},
        {"show and sell as the number 1 do not count",
         R"({"id": 3, "show": 1, "sell": 1, "month_price": 100})",
         [](const PlatformPlan& p) { EXPECT_FALSE(p.purchasable); }},
        {"fractions: prices rounded half away from zero, limits truncated",
         R"({"id": 4.9, "name": "Pro", "quarter_price": 1999.5, "half_year_price": 1999.4, "month_price": 0.5,
             "transfer_enable": 99.9, "speed_limit": -3.7, "device_limit": 0, "reset_traffic_method": 2})",
         [](const PlatformPlan& p) {
             EXPECT_EQ(p.id, 4);
             EXPECT_EQ(p.name, "Pro");
             // Halves go up: 0.5 becomes 1 and 1999.5 becomes 2000, while 1999.4 becomes 1999. The
             // id and the limits are cut instead, so 4.9 gives 4.
             EXPECT_EQ(p.prices,
                       (std::map<PlatformPlanPeriod, std::int64_t>{{PlatformPlanPeriod::month, 1},
                                                                   {PlatformPlanPeriod::quarter, 2000},
                                                                   {PlatformPlanPeriod::halfYear, 1999}}));
             EXPECT_EQ(p.transferEnable, 99);
             // Cut toward zero, not down to -4. A negative limit is kept, unlike a negative price.
             EXPECT_EQ(p.speedLimit, -3);
             EXPECT_EQ(p.deviceLimit, 0);
             EXPECT_EQ(p.resetTrafficMethod, 2);
         }},
        {"every price key, in period order",
         R"({"id": 5, "reset_price": 8, "onetime_price": 7, "three_year_price": 6, "two_year_price": 5,
             "year_price": 4, "half_year_price": 3, "quarter_price": 2, "month_price": 1})",
         [](const PlatformPlan& p) {
             // The JSON lists the keys backwards, but the map sorts by period. Prices run from 1
             // for the month to 8 for the reset, so index i must hold price i + 1. The size is
             // asserted first because the loop indexes enumValues with the same i.
             std::vector<std::pair<PlatformPlanPeriod, std::int64_t>> seen(p.prices.begin(), p.prices.end());
             ASSERT_EQ(seen.size(), 8u);
             for (std::size_t i = 0; i < seen.size(); ++i) {
                 EXPECT_EQ(seen[i].first, enumValues<PlatformPlanPeriod>()[i]);
                 EXPECT_EQ(seen[i].second, static_cast<std::int64_t>(i + 1));
             }
         }},
        {"purchase restrictions keep the texts of known periods",
         R"({"id": 6, "purchase_restrictions": {"year_price": "new users only", "month_price": 3, "month": "x"}})",
         [](const PlatformPlan& p) {
             // The month_price entry is dropped because 3 is no text, and "month" because it is no
             // price key.
             EXPECT_EQ(p.purchaseRestrictions, (std::map<PlatformPlanPeriod, std::string>{
                                                   {PlatformPlanPeriod::year, "new users only"}}));
         }},
        {"purchase restrictions that are no object give none",
         R"({"id": 7, "purchase_restrictions": ["year_price"], "group_id": 3, "group_name": "g", "tags": []})",
         [](const PlatformPlan& p) {
             EXPECT_TRUE(p.purchaseRestrictions.empty());
             EXPECT_EQ(p.benefits, std::vector<std::string>{});
         }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        c.check(PlatformPlan::fromJson(storeJson(c.json)));
    }
}

TEST(PlatformStoreRecords, PlansOfTheWrongShapeFail) {
    // Here a wrong type fails the read, even for group_id, group_name and tags, in contrast to the
    // prices and purchase restrictions above, which are just left out.
    const char* bad[] = {
        R"({"name": "no id"})",
        R"({"id": "1"})",
        R"({"id": 1, "name": 2})",
        R"({"id": 1, "content": ["<li>a</li>"]})",
        R"({"id": 1, "transfer_enable": "100"})",
        R"({"id": 1, "group_id": "3"})",
        R"({"id": 1, "group_name": 3})",
        R"({"id": 1, "tags": "fast"})",
        R"([1])",
    };
    for (const char* json : bad) {
        SCOPED_TRACE(json);
        EXPECT_THROW(PlatformPlan::fromJson(storeJson(json)), JsonReadError);
    }
}

TEST(PlatformStoreRecords, BenefitLinesFromListItemsOrText) {
    // With list items, each item is one benefit: tags match in any case, an item holding only a
    // space entity is dropped, and line breaks inside an item stay. Without items, the text is
    // split at closing paragraphs, br tags and newlines, then trimmed, and blank lines go. An
    // opening tag alone does not split, so "A<p>B" gives "AB".
    const std::pair<std::optional<std::string>, std::vector<std::string>> cases[] = {
        {"<li>A</li><li>&nbsp;</li><LI class=\"x\">B &amp; C</li>", {"A", "B & C"}},
        {"<p>Fast</p><p>Stable<br/>Quick</p>", {"Fast", "Stable", "Quick"}},
        {"A<p>B", {"AB"}},
        {std::nullopt, {}},
        {"<ul>\n<li>multi\nline</li>\n<li><b>&lt;bold&gt;</b> &quot;q&quot; &#39;s&#39;</li></ul>",
         {"multi\nline", "<bold> \"q\" 's'"}},
        {"  one  \n\n two <DIV>three</Div>", {"one", "two three"}},
    };
    for (const auto& [html, lines] : cases) {
        SCOPED_TRACE(html.value_or("(none)"));
        EXPECT_EQ(parsePlanBenefits(html), lines);
    }
    EXPECT_EQ(PlatformPlan::fromJson(storeJson(R"({"id": 1, "content": "<li>x</li>"})")).benefits,
              std::vector<std::string>{"x"});
}

TEST(PlatformStoreRecords, PaymentFeesFollowTheFeeRule) {
    // The fee of -1 marks a failing read, so a real fee of -1 cannot be expected here. Other
    // negative fees can, such as -100.
    struct Case {
        const char* json;
        std::int64_t amount;
        std::int64_t fee; // or -1 when the method fails
        std::string failure;
    };
    // The fee is a percentage of the amount plus a fixed part, rounded to whole cents: 2.5 % of
    // 1990 is 49.75, giving 50, and with 100 fixed 149.75 gives 150. Numbers may come as texts,
    // even with spaces around them. Text that is no number fails as an invalid double, while NaN,
    // infinities and values too large, such as 1e300, fail as an invalid fee.
    const Case cases[] = {
        {R"({"id": 1, "handling_fee_fixed": "12.5"})", 1000, 13, ""},
        {R"({"id": 1, "handling_fee_fixed": 12.4})", 1000, 12, ""},
        {R"({"id": 1, "handling_fee_percent": 2.5})", 1990, 50, ""},
        {R"({"id": 1, "handling_fee_percent": " 2.5 ", "handling_fee_fixed": 100})", 1990, 150, ""},
        {R"({"id": 1, "handling_fee_percent": "1e1"})", 1000, 100, ""},
        {R"({"id": 1})", 1990, 0, ""},
        {R"({"id": 1, "handling_fee_percent": null, "handling_fee_fixed": null})", 1990, 0, ""},
        {R"({"id": 1, "handling_fee_percent": -10})", 1000, -100, ""},
        {R"({"id": 1, "handling_fee_percent": "NaN"})", 0, -1, "format: Invalid payment fee"},
        {R"({"id": 1, "handling_fee_fixed": "-Infinity"})", 0, -1, "format: Invalid payment fee"},
        {R"({"id": 1, "handling_fee_fixed": "1e400"})", 0, -1, "format: Invalid payment fee"},
        {R"({"id": 1, "handling_fee_fixed": 1e300})", 0, -1, "format: Invalid payment fee"},
        {R"({"id": 1, "handling_fee_percent": "abc"})", 0, -1, "format: Invalid double"},
        {R"({"id": 1, "handling_fee_percent": "1.2.3"})", 0, -1, "format: Invalid double"},
        {R"({"id": 1, "handling_fee_percent": ""})", 0, -1, "format: Invalid double"},
        {R"({"id": 1, "handling_fee_percent": true})", 0, -1,
         "type: handling_fee_percent: type 'bool' is not a subtype of type 'num'"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.json);
        // Only fromJson runs for these rows, so a bad fee has to be refused while reading, before
        // an amount is known.
        if (c.fee == -1) {
            EXPECT_EQ(test::readFailure([&] { PlatformPaymentMethod::fromJson(storeJson(c.json)); }),
                      c.failure);
            continue;
        }
        const auto method = PlatformPaymentMethod::fromJson(storeJson(c.json));
        EXPECT_EQ(method.handlingFeeInCents(c.amount), c.fee);
        EXPECT_EQ(method.totalInCents(c.amount), c.amount + c.fee);
    }
    const auto method =
        PlatformPaymentMethod::fromJson(storeJson(R"({"id": 9, "name": "Card", "icon": "/img/card.png"})"));
    EXPECT_EQ(method.name, "Card");
    EXPECT_EQ(method.icon, "/img/card.png");
    // Caught by hand because the failure text compared above holds only the message, not the
    // offending source.
    try {
        PlatformPaymentMethod::fromJson(storeJson(R"({"id": 1, "handling_fee_fixed": "twelve"})"));
        ADD_FAILURE() << "no error";
    } catch (const FormatException& e) {
        EXPECT_EQ(e.source(), "twelve");
    }
}

TEST(PlatformStoreRecords, QuotesDeriveTheirOperationAndCompareAmounts) {
    // An explicit operation wins over type. Otherwise 2, 3 and 4 have their own names, and
    // anything else, including the text "3", falls back to "new".
    const std::pair<const char*, const char*> operations[] = {
        {R"({"total_amount": 1, "type": 3})", "change"},
        {R"({"total_amount": 1, "type": 2.0})", "renewal"},
        {R"({"total_amount": 1, "type": 4})", "reset"},
        {R"({"total_amount": 1, "type": 1})", "new"},
        {R"({"total_amount": 1})", "new"},
        {R"({"total_amount": 1, "type": "3"})", "new"},
        {R"({"total_amount": 1, "operation": "upgrade", "type": 3})", "upgrade"},
    };
    for (const auto& [json, operation] : operations) {
        SCOPED_TRACE(json);
        EXPECT_EQ(PlatformOrderQuote::fromJson(storeJson(json)).operation, operation);
    }
    EXPECT_THROW(PlatformOrderQuote::fromJson(storeJson(R"({"total_amount": 1, "operation": 3})")),
                 JsonReadError);
    EXPECT_THROW(PlatformOrderQuote::fromJson(storeJson(R"({"discount_amount": 1})")), JsonReadError);

    const auto quote = PlatformOrderQuote::fromJson(storeJson(
        R"({"total_amount": 1000, "balance_amount": 200, "discount_amount": 300, "surplus_amount": 100,
            "surplus_credit": 400, "current_expired_at": 1700000000, "expired_at": 1800000000.5})"));
    // The sum is 1000 + 200 + 300. The surplus adds only what exceeds the credit, never less than
    // 0, so 100 against a credit of 400 adds nothing. With the credit at 40 below, it adds 60 and
    // gives 1560.
    EXPECT_EQ(quote.original(), 1500);
    EXPECT_EQ(quote.expiredAt, 1800000000);
    EXPECT_EQ(test::keysOf(toJson(quote.expected())),
              (std::vector<std::string>{"total_amount", "discount_amount", "balance_amount", "surplus_amount",
                                        "surplus_credit"}));
    // The credit is passed on in full, not capped at the surplus of 100.
    EXPECT_EQ(toJson(quote.expected())["surplus_credit"], 400);
    auto carried = quote;
    carried.surplusCredit = 40;
    EXPECT_EQ(carried.original(), 1560);

    auto later = quote;
    later.expiredAt = 1900000000;
    EXPECT_TRUE(quote.sameAmounts(later)); // the new expiry is not compared
    // Each change is made to a fresh copy, so one difference cannot hide another. A current expiry
    // missing on one side counts as a difference, but missing on both sides it does not.
    for (auto change : std::initializer_list<std::function<void(PlatformOrderQuote&)>>{
             [](auto& q) { q.totalAmount += 1; }, [](auto& q) { q.surplusCredit = 0; },
             [](auto& q) { q.operation = "renewal"; }, [](auto& q) { q.currentExpiredAt.reset(); }}) {
        auto other = quote;
        change(other);
        EXPECT_FALSE(quote.sameAmounts(other));
    }
    auto none = quote, alsoNone = quote;
    none.currentExpiredAt.reset();
    alsoNone.currentExpiredAt.reset();
    EXPECT_TRUE(none.sameAmounts(alsoNone));
}

// An order read at `receivedAtSeconds` on the local clock.
PlatformOrder storeOrder(const std::string& extra, double receivedAtSeconds) {
    // The extra text must start with a comma, or be empty, since it is pasted in before the
    // closing brace. It may repeat a base key: the later value wins, and the cases with another
    // status or period depend on that.
    const Json json =
        storeJson((R"({"trade_no": "T1", "status": 0, "period": "month_price", "total_amount": 990,
        "plan": {"id": 1, "month_price": 990})" +
                   extra + "}")
                      .c_str());
    return PlatformOrder::fromJson(
        json, DateTime(std::chrono::milliseconds(static_cast<std::int64_t>(receivedAtSeconds * 1000))));
}

DateTime storeAt(double seconds) {
    return DateTime(std::chrono::milliseconds(static_cast<std::int64_t>(seconds * 1000)));
}

// The difference between server_time and the time of receipt corrects the local clock. Received at
// t + 100 with server_time t + 160, the service is 60 s ahead, so local t + 600 is t + 660 there
// and 240 of 900 s remain. A service 60 s behind leaves 360.
TEST(PlatformStoreRecords, OrdersCountDownOnTheServiceClock) {
    constexpr double t = 1700000000;
    struct Case {
        const char* name;
        std::string extra;
        double receivedAt;
        double now;
        std::optional<std::int64_t> left;
    };
    // Without expires_at the deadline is created_at plus 900 s; a given one wins, as 100 - 30 = 70
    // shows. Part seconds round up, so 0.8 s left reads as 1. No value means there is no
    // countdown, while 0 means the time has run out.
    const Case cases[] = {
        {"15 minutes after creation, 600 s in", R"(, "created_at": 1700000000)", t, t + 600, 300},
        {"rounded up", R"(, "created_at": 1700000000)", t, t + 899.2, 1},
        {"never negative", R"(, "created_at": 1700000000)", t, t + 1000, 0},
        {"exactly at the deadline", R"(, "created_at": 1700000000)", t, t + 900, 0},
        {"a service clock 60 s ahead", R"(, "created_at": 1700000000, "server_time": 1700000160)", t + 100,
         t + 600, 240},
        {"a service clock 60 s behind", R"(, "created_at": 1700000000, "server_time": 1700000040)", t + 100,
         t + 600, 360},
        {"the deadline when given", R"(, "created_at": 1700000000, "expires_at": 1700000100)", t, t + 30, 70},
        {"a deadline without a creation time", R"(, "expires_at": 1700000100)", t, t + 30, 70},
        {"no times", "", t, t, std::nullopt},
        {"a creation time of 0", R"(, "created_at": 0)", t, t, std::nullopt},
        {"completed", R"(, "status": 3, "created_at": 1700000000, "expires_at": 1700000100)", t, t,
         std::nullopt},
        {"an unknown status", R"(, "status": 7, "created_at": 1700000000)", t, t, std::nullopt},
        {"times far past 64-bit milliseconds", R"(, "expires_at": 9000000000000000000)", t, t,
         8999999998300000000},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto order = storeOrder(c.extra, c.receivedAt);
        // In the last row the deadline times 1000 would overflow 64 bits, yet the result must be
        // exact: 9000000000000000000 - 1700000000.
        EXPECT_EQ(order.paymentSecondsRemaining(storeAt(c.now)), c.left);
    }
}

TEST(PlatformStoreRecords, OrdersReadTheirPlanPeriodQuoteAndPayment) {
    const auto order =
        storeOrder(R"(, "handling_amount": 25.9, "payment_id": 3, "payment": {"name": "Alipay"},
        "discount_amount": 10, "type": 2, "paid_at": 1700000500, "status": 1)",
                   1700000000.25);
    EXPECT_EQ(order.tradeNo, "T1");
    // The status of 1 from the extra text has replaced the 0 of the base.
    EXPECT_EQ(order.status, platform_order_status::activating);
    EXPECT_EQ(order.plan.prices.at(PlatformPlanPeriod::month), 990);
    EXPECT_EQ(order.period, PlatformPlanPeriod::month);
    EXPECT_EQ(order.quote.totalAmount, 990);
    EXPECT_EQ(order.quote.discountAmount, 10);
    EXPECT_EQ(order.quote.operation, "renewal");
    EXPECT_EQ(order.handlingAmount, 25);
    EXPECT_EQ(order.paymentId, 3);
    EXPECT_EQ(order.paymentName, "Alipay");
    EXPECT_EQ(order.paidAt, 1700000500);
    EXPECT_EQ(order.receivedAtMs, 1700000000250);
    EXPECT_EQ(storeOrder(R"(, "payment": {})", 0).paymentName, std::nullopt);

    // The period must be a known price key, and a wrong text, number or null gives the same
    // failure. Errors in nested records name the inner key only, such as id rather than plan.
    const std::pair<const char*, std::string> bad[] = {
        {R"(, "period": "month")", "type: period: No element"},
        {R"(, "period": 1)", "type: period: No element"},
        {R"(, "period": null)", "type: period: No element"},
        {R"(, "plan": "pro")", "type: plan: type 'String' is not a subtype of type 'Map<String, dynamic>'"},
        {R"(, "plan": {"name": "no id"})", "type: id: type 'Null' is not a subtype of type 'num'"},
        {R"(, "trade_no": 5)", "type: trade_no: type 'int' is not a subtype of type 'String'"},
        {R"(, "status": null)", "type: status: type 'Null' is not a subtype of type 'num'"},
        {R"(, "payment": "Alipay")",
         "type: payment: type 'String' is not a subtype of type 'Map<String, dynamic>'"},
        {R"(, "payment": {"name": 1})", "type: name: type 'int' is not a subtype of type 'String'"},
        {R"(, "total_amount": "990")", "type: total_amount: type 'String' is not a subtype of type 'num'"},
    };
    for (const auto& [extra, failure] : bad) {
        SCOPED_TRACE(extra);
        EXPECT_EQ(test::readFailure([&] { storeOrder(extra, 0); }), failure);
    }
}

TEST(PlatformStoreRecords, OrdersReadNowAndCountDownNowByTheApplicationClock) {
    // Must be set before the order is read, because fromJson without a time of receipt takes it
    // from this clock.
    test::FakeClock clock(storeAt(1700000000));
    const auto order = PlatformOrder::fromJson(storeJson(
        R"({"trade_no": "T", "status": 0, "period": "onetime_price", "total_amount": 0, "plan": {"id": 1},
            "created_at": 1700000000})"));
    EXPECT_EQ(order.receivedAtMs, 1700000000000);
    clock.advance(std::chrono::seconds(600));
    EXPECT_EQ(order.paymentSecondsRemaining(), 300);
}

TEST(PlatformStoreRecords, CheckoutsAreSettledOnlyWithoutAnOutsidePayment) {
    // Settled needs both a type of -1 and data that is true. The type is cut to a whole number, so
    // -1.5 counts as well. Missing data is no failure, but a missing type is.
    const std::pair<const char*, bool> cases[] = {
        {R"({"type": -1, "data": true})", true},
        {R"({"type": -1.5, "data": true})", true},
        {R"({"type": -1, "data": "https://pay.example/1"})", false},
        {R"({"type": 0, "data": true})", false},
        {R"({"type": -1})", false},
    };
    for (const auto& [json, settled] : cases) {
        SCOPED_TRACE(json);
        EXPECT_EQ(PlatformCheckout::fromJson(storeJson(json)).settled(), settled);
    }
    EXPECT_EQ(PlatformCheckout::fromJson(storeJson(R"({"type": 1, "data": "weixin://x"})")).data,
              "weixin://x");
    EXPECT_THROW(PlatformCheckout::fromJson(storeJson(R"({"data": true})")), JsonReadError);
    EXPECT_THROW(PlatformCheckout::fromJson(storeJson(R"({"type": "-1", "data": true})")), JsonReadError);
}

TEST(PlatformStoreRecords, PricesShowWholeYuanOrTwoDecimals) {
    // Decimals are left out only when the cents are zero. The sign stands after the ¥ and must
    // survive when the whole part is 0, as for -5. The smallest 64-bit value is included because
    // its positive counterpart does not fit the type.
    const std::pair<std::int64_t, const char*> cases[] = {
        {3000, "¥30"},
        {1990, "¥19.90"},
        {5, "¥0.05"},
        {-250, "¥-2.50"},
        {0, "¥0"},
        {-200, "¥-2"},
        {-5, "¥-0.05"},
        {101, "¥1.01"},
        {std::numeric_limits<std::int64_t>::min(), "¥-92233720368547758.08"},
    };
    for (const auto& [cents, text] : cases)
        EXPECT_EQ(formatPlatformPrice(cents), text) << cents;
}

TEST(PlatformStoreRecords, PeriodsNameTheirPriceKeys) {
    EXPECT_EQ(priceKey(PlatformPlanPeriod::halfYear), "half_year_price");
    EXPECT_EQ(priceKey(PlatformPlanPeriod::resetTraffic), "reset_price");
    // The way there and back must agree for the listed periods, so two periods sharing a key would
    // fail here.
    for (auto period : enumValues<PlatformPlanPeriod>())
        EXPECT_EQ(platformPlanPeriodOfPriceKey(priceKey(period)), period);
    EXPECT_EQ(platformPlanPeriodOfPriceKey("month"), std::nullopt);
    // Nested records print in their text form.
    EXPECT_EQ(toString(storeOrder("", 0).quote),
              "PlatformOrderQuote(totalAmount: 990, discountAmount: 0, balanceAmount: 0, surplusAmount: 0, "
              "surplusCredit: 0, operation: new, currentExpiredAt: null, expiredAt: null)");
}

} // namespace
} // namespace orbelle
