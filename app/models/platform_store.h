// The store's records as the service sends them: plans with their prices, payment methods, the priced
// preview of an order, orders and the answer of a checkout, with the money helpers of the store
// screens. Money is whole CNY cents; times are seconds since the epoch.
//
// Reading is strict: a value of the wrong JSON type fails the whole record (JsonReadError), and
// nothing is converted between texts and numbers except the payment fees. Prices are the exception
// the service relies on: a negative or non-numeric price is left out, not an error.
#pragma once

#include "app/enum/platform_enum.h"
#include "app/models/record.h"

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace orbelle {

// The period's price key: the JSON key of its price in a plan, of its purchase restriction, and the
// "period" of an order (the enumeration's wire text).
constexpr std::string_view priceKey(PlatformPlanPeriod period) {
    return enumWire(period);
}
constexpr std::optional<PlatformPlanPeriod> platformPlanPeriodOfPriceKey(std::string_view key) {
    return enumFromWire<PlatformPlanPeriod>(key);
}

struct PlatformPlan {
    std::int64_t id = 0;
    std::string name;
    std::vector<std::string> benefits; // from the HTML "content"
    // Cents per period, in period order; a period without a usable price is left out.
    std::map<PlatformPlanPeriod, std::int64_t> prices;
    std::optional<std::int64_t> transferEnable;     // GB
    std::optional<std::int64_t> speedLimit;         // Mbps; none, 0 or less: no limit
    std::optional<std::int64_t> deviceLimit;        // 0 or less: no limit
    std::optional<std::int64_t> resetTrafficMethod; // the service's own code
    bool purchasable = false;
    std::map<PlatformPlanPeriod, std::string> purchaseRestrictions;
    bool operator==(const PlatformPlan&) const = default;

    static PlatformPlan fromJson(const Json& object);
};
ORBELLE_RECORD(PlatformPlan, ORBELLE_FIELD(id), ORBELLE_FIELD(name), ORBELLE_FIELD(benefits).key("content"),
               ORBELLE_FIELD(prices), ORBELLE_FIELD(transferEnable).key("transfer_enable"),
               ORBELLE_FIELD(speedLimit).key("speed_limit"), ORBELLE_FIELD(deviceLimit).key("device_limit"),
               ORBELLE_FIELD(resetTrafficMethod).key("reset_traffic_method"), ORBELLE_FIELD(purchasable),
               ORBELLE_FIELD(purchaseRestrictions).key("purchase_restrictions"))
template <> struct JsonCodec<PlatformPlan> : OwnReaderCodec<PlatformPlan, &PlatformPlan::fromJson> {};

// A plan's benefit lines from its HTML description: its list items, or else its lines of text.
std::vector<std::string> parsePlanBenefits(const std::optional<std::string>& html);

struct PlatformPaymentMethod {
    std::int64_t id = 0;
    std::string name;
    std::string icon; // an address, a path on the service's origin, or a name the payment screen knows
    std::optional<std::int64_t> handlingFeeFixed; // cents
    std::optional<double> handlingFeePercent;     // may be a fraction
    bool operator==(const PlatformPaymentMethod&) const = default;

    // Fails with FormatException: a fee text that is not a number, or "Invalid payment fee" for a fee
    // that is not finite.
    static PlatformPaymentMethod fromJson(const Json& object);
    // The percentage of `amount` rounded half away from zero, plus the fixed fee; no bounds.
    std::int64_t handlingFeeInCents(std::int64_t amount) const;
    std::int64_t totalInCents(std::int64_t amount) const;
};
ORBELLE_RECORD(PlatformPaymentMethod, ORBELLE_FIELD(id), ORBELLE_FIELD(name), ORBELLE_FIELD(icon),
               ORBELLE_FIELD(handlingFeeFixed).key("handling_fee_fixed"),
               ORBELLE_FIELD(handlingFeePercent).key("handling_fee_percent"))
template <>
struct JsonCodec<PlatformPaymentMethod>
    : OwnReaderCodec<PlatformPaymentMethod, &PlatformPaymentMethod::fromJson> {};

// The answer of a checkout: JSON true in `data` when nothing is left to pay outside, else the payment
// address to open or show as a QR code.
struct PlatformCheckout {
    std::int64_t type = 0;
    Json data;
    bool operator==(const PlatformCheckout&) const = default;

    static PlatformCheckout fromJson(const Json& object);
    bool settled() const { return type == -1 && data.is_boolean() && data.get<bool>(); }
};
ORBELLE_RECORD(PlatformCheckout, ORBELLE_FIELD(type), ORBELLE_FIELD(data))
template <>
struct JsonCodec<PlatformCheckout> : OwnReaderCodec<PlatformCheckout, &PlatformCheckout::fromJson> {};

// A priced order, previewed or created (cents).
struct PlatformOrderQuote {
    std::int64_t totalAmount = 0; // still to pay
    std::int64_t discountAmount = 0;
    std::int64_t balanceAmount = 0;
    std::int64_t surplusAmount = 0; // carried over from the current plan
    std::int64_t surplusCredit = 0; // the carried-over part not used as a deduction
    std::string operation = "new";  // "new", "renewal", "change", "reset" or the service's own word
    std::optional<std::int64_t> currentExpiredAt;
    std::optional<std::int64_t> expiredAt;
    bool operator==(const PlatformOrderQuote&) const = default;

    static PlatformOrderQuote fromJson(const Json& object);
    // The price before the balance, the coupon and the carried-over value were taken off.
    std::int64_t original() const;
    // The five amounts under their keys: what order creation sends back as "expected_quote".
    OrderedMap<std::int64_t> expected() const;
    // Whether the service's order still matches the preview the user confirmed.
    bool sameAmounts(const PlatformOrderQuote& other) const;
};
ORBELLE_RECORD(PlatformOrderQuote, ORBELLE_FIELD(totalAmount).key("total_amount"),
               ORBELLE_FIELD(discountAmount).key("discount_amount"),
               ORBELLE_FIELD(balanceAmount).key("balance_amount"),
               ORBELLE_FIELD(surplusAmount).key("surplus_amount"),
               ORBELLE_FIELD(surplusCredit).key("surplus_credit"), ORBELLE_FIELD(operation),
               ORBELLE_FIELD(currentExpiredAt).key("current_expired_at"),
               ORBELLE_FIELD(expiredAt).key("expired_at"))
template <>
struct JsonCodec<PlatformOrderQuote> : OwnReaderCodec<PlatformOrderQuote, &PlatformOrderQuote::fromJson> {};

// Order status codes; the service may send others, which are kept as they are.
namespace platform_order_status {
constexpr std::int64_t awaitingPayment = 0;
constexpr std::int64_t activating = 1;
constexpr std::int64_t cancelled = 2;
constexpr std::int64_t completed = 3;
constexpr std::int64_t credited = 4;
} // namespace platform_order_status

struct PlatformOrder {
    std::string tradeNo;
    std::int64_t status = 0;
    PlatformPlan plan;
    PlatformPlanPeriod period = PlatformPlanPeriod::month;
    PlatformOrderQuote quote; // read from the order object itself
    std::int64_t handlingAmount = 0;
    std::optional<std::int64_t> paymentId;
    std::optional<std::string> paymentName;
    std::optional<std::int64_t> createdAt;
    std::optional<std::int64_t> expiresAt;  // the payment deadline
    std::optional<std::int64_t> serverTime; // the service's clock when it answered
    std::int64_t receivedAtMs = 0;          // local clock when the order was read
    std::optional<std::int64_t> paidAt;
    bool operator==(const PlatformOrder&) const = default;

    // Read now, by appClock().
    static PlatformOrder fromJson(const Json& object);
    static PlatformOrder fromJson(const Json& object, DateTime receivedAt);

    // Whole seconds left to pay, rounded up and never negative, on the service's clock (15 minutes
    // after creation without a deadline); none unless the order awaits payment and has a time.
    std::optional<std::int64_t> paymentSecondsRemaining(std::optional<DateTime> now = std::nullopt) const;
};
ORBELLE_RECORD(PlatformOrder, ORBELLE_FIELD(tradeNo).key("trade_no"), ORBELLE_FIELD(status),
               ORBELLE_FIELD(plan), ORBELLE_FIELD(period), ORBELLE_FIELD(quote),
               ORBELLE_FIELD(handlingAmount).key("handling_amount"),
               ORBELLE_FIELD(paymentId).key("payment_id"), ORBELLE_FIELD(paymentName).key("payment_name"),
               ORBELLE_FIELD(createdAt).key("created_at"), ORBELLE_FIELD(expiresAt).key("expires_at"),
               ORBELLE_FIELD(serverTime).key("server_time"), ORBELLE_FIELD(receivedAtMs),
               ORBELLE_FIELD(paidAt).key("paid_at"))
template <> struct JsonCodec<PlatformOrder> : OwnReaderCodec<PlatformOrder, &PlatformOrder::fromJson> {};

// "¥30", "¥19.90", "¥0.05", "¥-2.50": whole yuan without decimals, anything else with two.
std::string formatPlatformPrice(std::int64_t cents);

} // namespace orbelle
