/*
 * Reads plans, payment methods, checkouts, quotes and orders from the service's JSON, and works
 * out benefit lines, fees, totals, the time left to pay and price texts from them. The small
 * helpers hold the shared rules: null counts as missing, numbers become 64-bit integers, and a
 * wrong type throws unless the reader chooses to skip the value. An order is read through the
 * plan's and the quote's own readers, the quote from the order's own object. Money is counted in
 * integer cents; sums are formed in 128 bits and clamped to 64.
 */
#include "app/models/platform_store.h"

#include "app/common/clock.h"
#include "app/common/errors.h"
#include "app/common/utf8.h"

#include <QRegularExpression>
#include <QString>

#include <cmath>
#include <cstdlib>
#include <limits>
#include <locale.h>

namespace orbelle {

namespace {

// The value under `key`, or null when the key is missing or holds JSON null (the two are the same).
const Json* storeValue(const Json& object, std::string_view key) {
    // The result points into `object` and must not outlive it.
    auto it = object.find(key);
    if (it == object.end() || it->is_null()) return nullptr;
    return &*it;
}

// A double's 64-bit integer value, or none outside that range.
std::optional<std::int64_t> storeFits(double whole) {
    // 2^63 is exact as a double; every double below it converts without overflow.
    constexpr double limit = 9223372036854775808.0;
    // The lower bound is included and the upper one is not, since -2^63 is a valid value and 2^63
    // is one too many. NaN would slip through both comparisons, hence the finiteness test; casting
    // such values would be undefined.
    if (!std::isfinite(whole) || whole < -limit || whole >= limit) return std::nullopt;
    return static_cast<std::int64_t>(whole);
}

std::int64_t storeIntOf(std::string_view key, const Json& v) {
    if (!v.is_number()) rec::typeError(key, v, "num");
    // A number can still fail here, when truncation yields no integer; the error then names "int"
    // instead of "num".
    auto whole = jsonTruncatedInt(v);
    if (!whole) rec::typeError(key, v, "int");
    return *whole;
}

std::int64_t storeRequiredInt(const Json& object, std::string_view key) {
    const Json* v = storeValue(object, key);
    if (!v) rec::typeError(key, Json(nullptr), "num");
    return storeIntOf(key, *v);
}

std::int64_t storeInt(const Json& object, std::string_view key, std::int64_t fallback) {
    const Json* v = storeValue(object, key);
    return v ? storeIntOf(key, *v) : fallback;
}

std::optional<std::int64_t> storeOptionalInt(const Json& object, std::string_view key) {
    const Json* v = storeValue(object, key);
    if (!v) return std::nullopt;
    return storeIntOf(key, *v);
}

std::optional<std::string> storeOptionalText(const Json& object, std::string_view key) {
    const Json* v = storeValue(object, key);
    if (!v) return std::nullopt;
    if (!v->is_string()) rec::typeError(key, *v, "String");
    return v->get<std::string>();
}

// Missing and null become an empty text, but a value of another type still throws.
std::string storeText(const Json& object, std::string_view key) {
    return storeOptionalText(object, key).value_or(std::string());
}

void storeRequireObject(const Json& object) {
    if (!object.is_object()) rec::typeError({}, object, "Map<String, dynamic>");
}

// A wrong type is false rather than an error, so the number 1 or the text "true" does not set a
// flag.
bool storeIsTrue(const Json& object, std::string_view key) {
    const Json* v = storeValue(object, key);
    return v && v->is_boolean() && v->get<bool>();
}

// A decimal number in text as the service may send a fee: an optional sign, digits with an optional
// point and exponent, or NaN and Infinity; blanks around it are ignored.
double storeParseDouble(const std::string& raw) {
    const std::string text = trim(raw);
    std::string_view body = text;
    if (!body.empty() && (body[0] == '+' || body[0] == '-')) body.remove_prefix(1);
    // These words are accepted as numbers here, and storeFee then refuses them with its own fee
    // message.
    if (body == "NaN") return std::numeric_limits<double>::quiet_NaN();
    // `body` has lost its sign by now, so the sign is taken from `text`.
    if (body == "Infinity") return text[0] == '-' ? -HUGE_VAL : HUGE_VAL;
    std::size_t i = 0;
    std::size_t digits = 0;
    while (i < body.size() && body[i] >= '0' && body[i] <= '9')
        ++i, ++digits;
    if (i < body.size() && body[i] == '.') {
        ++i;
        while (i < body.size() && body[i] >= '0' && body[i] <= '9')
            ++i, ++digits;
    }
    // Digits count on both sides of the point together, so ".5" and "5." pass while "." and "-"
    // fail. An exponent needs digits of its own: "1e" fails.
    bool valid = digits > 0;
    if (valid && i < body.size() && (body[i] == 'e' || body[i] == 'E')) {
        ++i;
        if (i < body.size() && (body[i] == '+' || body[i] == '-')) ++i;
        const std::size_t start = i;
        while (i < body.size() && body[i] >= '0' && body[i] <= '9')
            ++i;
        valid = i > start;
    }
    // The whole body must be used up: "1.5x" stops after 3 of 4 characters and throws. strtod
    // alone would return 1.5 and ignore the rest, and it would also take hexadecimal forms.
    if (!valid || i != body.size()) throw FormatException("Invalid double", raw);
    // strtod in the C locale: the process locale may write its decimal point differently.
    static const locale_t cLocale = newlocale(LC_ALL_MASK, "C", nullptr);
    return strtod_l(text.c_str(), nullptr, cLocale);
}

// Payment fees come as numbers or as decimal texts.
std::optional<double> storeFee(const Json& object, std::string_view key) {
    const Json* v = storeValue(object, key);
    if (!v) return std::nullopt;
    double fee = 0;
    if (v->is_number())
        fee = v->get<double>();
    else if (v->is_string())
        fee = storeParseDouble(v->get<std::string>());
    else
        rec::typeError(key, *v, "num");
    // Also stops a text such as "1e999", which is well formed but overflows to infinity in strtod.
    if (!std::isfinite(fee)) throw FormatException("Invalid payment fee");
    return fee;
}

// Callers add in 128 bits, where a few 64-bit values cannot overflow, and clamp here: the largest
// 64-bit value plus 5 stays the largest.
std::int64_t storeSaturated(__int128 v) {
    constexpr auto lo = std::numeric_limits<std::int64_t>::min();
    constexpr auto hi = std::numeric_limits<std::int64_t>::max();
    return v < lo ? lo : v > hi ? hi : static_cast<std::int64_t>(v);
}

QString storePlainText(QString text) {
    static const QRegularExpression breaks("<(br|/p|/div|/li|/ul)[^>]*>",
                                           QRegularExpression::CaseInsensitiveOption);
    static const QRegularExpression tags("<[^>]+>");
    // Must run before the tags are removed, or "a<br>b" would end as "ab" instead of two lines.
    text.replace(breaks, QStringLiteral("\n"));
    text.remove(tags);
    // Entities are decoded after the tags are gone, so an escaped "&lt;b&gt;" survives as the
    // visible text "<b>" instead of being removed as a tag.
    text.replace(QStringLiteral("&nbsp;"), QStringLiteral(" "));
    text.replace(QStringLiteral("&amp;"), QStringLiteral("&"));
    text.replace(QStringLiteral("&lt;"), QStringLiteral("<"));
    text.replace(QStringLiteral("&gt;"), QStringLiteral(">"));
    text.replace(QStringLiteral("&quot;"), QStringLiteral("\""));
    text.replace(QStringLiteral("&#39;"), QStringLiteral("'"));
    return text;
}

std::string storeTrimmed(const QString& text) {
    return trim(text.toStdString());
}

} // namespace

// Filled list items are preferred. Without one, the whole text is stripped and split at its line
// breaks: "<p>Fast</p><p>Cheap</p>" becomes "Fast" and "Cheap". No text gives an empty list.
std::vector<std::string> parsePlanBenefits(const std::optional<std::string>& html) {
    const QString content = QString::fromStdString(html.value_or(std::string()));
    // The lazy group ends each item at its own closing tag; a greedy one would run from the first
    // item to the last. The dot must match line breaks because an item may span several lines.
    static const QRegularExpression items("<li[^>]*>(.*?)</li>",
                                          QRegularExpression::CaseInsensitiveOption |
                                              QRegularExpression::DotMatchesEverythingOption);
    std::vector<std::string> lines;
    for (auto it = items.globalMatch(content); it.hasNext();) {
        std::string line = storeTrimmed(storePlainText(it.next().captured(1)));
        if (!line.empty()) lines.push_back(std::move(line));
    }
    // As soon as one item has text, anything outside the list is left out.
    if (!lines.empty()) return lines;
    const std::string text = storeTrimmed(storePlainText(content));
    std::size_t start = 0;
    // Each round moves past the break it found, and the last one moves past the end: for "a\nb",
    // of size 3, start goes 0, 2, 4. The equality admits an empty rest, where substr is still
    // valid.
    while (start <= text.size()) {
        std::size_t end = text.find('\n', start);
        if (end == std::string::npos) end = text.size();
        std::string line = trim(std::string_view(text).substr(start, end - start));
        if (!line.empty()) lines.push_back(std::move(line));
        start = end + 1;
    }
    return lines;
}

namespace {

// The value under each period's key, where there is one.
template <class F> void forEachPeriodValue(const Json& object, F&& f) {
    // The value's type is not checked here; both callers skip a wrong one.
    for (PlatformPlanPeriod period : enumValues<PlatformPlanPeriod>())
        if (const Json* value = storeValue(object, priceKey(period))) f(period, *value);
}

} // namespace

PlatformPlan PlatformPlan::fromJson(const Json& object) {
    storeRequireObject(object);
    PlatformPlan plan;
    plan.id = storeRequiredInt(object, "id");
    plan.name = storeText(object, "name");
    plan.benefits = parsePlanBenefits(storeOptionalText(object, "content"));
    forEachPeriodValue(object, [&plan](PlatformPlanPeriod period, const Json& price) {
        // An unusable price costs the plan only that period: a wrong type, a negative number or
        // one beyond 64 bits is left out, and the plan still reads. Zero is kept.
        if (!price.is_number()) return;
        const double cents = price.get<double>();
        if (cents < 0) return;
        // An integer price is taken exactly; a fraction is rounded half away from zero.
        auto kept = price.is_number_float() ? storeFits(std::round(cents)) : jsonTruncatedInt(price);
        if (kept) plan.prices.emplace(period, *kept);
    });
    plan.transferEnable = storeOptionalInt(object, "transfer_enable");
    plan.speedLimit = storeOptionalInt(object, "speed_limit");
    plan.deviceLimit = storeOptionalInt(object, "device_limit");
    plan.resetTrafficMethod = storeOptionalInt(object, "reset_traffic_method");
    // Must follow the prices, because a plan that is shown and sold but has no usable price cannot
    // be bought.
    plan.purchasable = storeIsTrue(object, "show") && storeIsTrue(object, "sell") && !plan.prices.empty();
    // Restrictions of a wrong type are ignored, unlike `tags` below, which fail the plan.
    if (const Json* restrictions = storeValue(object, "purchase_restrictions");
        restrictions && restrictions->is_object()) {
        forEachPeriodValue(*restrictions, [&plan](PlatformPlanPeriod period, const Json& text) {
            if (text.is_string()) plan.purchaseRestrictions.emplace(period, text.get<std::string>());
        });
    }
    // Checked for their type, not kept.
    (void)storeOptionalInt(object, "group_id");
    (void)storeOptionalText(object, "group_name");
    if (const Json* tags = storeValue(object, "tags"); tags && !tags->is_array())
        rec::typeError("tags", *tags, "List<dynamic>");
    return plan;
}

PlatformPaymentMethod PlatformPaymentMethod::fromJson(const Json& object) {
    storeRequireObject(object);
    PlatformPaymentMethod method;
    method.id = storeRequiredInt(object, "id");
    method.name = storeText(object, "name");
    method.icon = storeText(object, "icon");
    // The fixed fee is rounded to whole cents, "12.5" to 13, and one out of range fails the
    // method. The percentage keeps its fraction until it is applied to an amount.
    if (auto fixed = storeFee(object, "handling_fee_fixed")) {
        auto cents = storeFits(std::round(*fixed));
        if (!cents) throw FormatException("Invalid payment fee");
        method.handlingFeeFixed = *cents;
    }
    method.handlingFeePercent = storeFee(object, "handling_fee_percent");
    return method;
}

std::int64_t PlatformPaymentMethod::handlingFeeInCents(std::int64_t amount) const {
    // For an amount of 1999 at 2.5 percent the share is 49.975, rounded to 50; a fixed fee of 30
    // makes the result 80. A missing percentage or fixed fee counts as 0.
    const double share = std::round(static_cast<double>(amount) * handlingFeePercent.value_or(0) / 100);
    // Absurd amounts or rates saturate rather than wrap.
    const __int128 percentPart = storeFits(share).value_or(
        share < 0 ? std::numeric_limits<std::int64_t>::min() : std::numeric_limits<std::int64_t>::max());
    return storeSaturated(percentPart + handlingFeeFixed.value_or(0));
}

std::int64_t PlatformPaymentMethod::totalInCents(std::int64_t amount) const {
    // The fee is already clamped to 64 bits, so this sum fits in 128. With the amount 1999 and the
    // fee 80 the total is 2079.
    return storeSaturated(static_cast<__int128>(amount) + handlingFeeInCents(amount));
}

PlatformCheckout PlatformCheckout::fromJson(const Json& object) {
    storeRequireObject(object);
    PlatformCheckout checkout;
    checkout.type = storeRequiredInt(object, "type");
    // Looks the key up directly instead of through storeValue, so an explicit null is copied as it
    // stands and only a missing key leaves the default.
    if (auto it = object.find("data"); it != object.end()) checkout.data = *it;
    return checkout;
}

PlatformOrderQuote PlatformOrderQuote::fromJson(const Json& object) {
    storeRequireObject(object);
    PlatformOrderQuote quote;
    quote.totalAmount = storeRequiredInt(object, "total_amount");
    quote.discountAmount = storeInt(object, "discount_amount", 0);
    quote.balanceAmount = storeInt(object, "balance_amount", 0);
    quote.surplusAmount = storeInt(object, "surplus_amount", 0);
    quote.surplusCredit = storeInt(object, "surplus_credit", 0);
    if (auto operation = storeOptionalText(object, "operation")) {
        quote.operation = *operation;
    } else {
        const Json* type = storeValue(object, "type");
        const auto code = type ? jsonTruncatedInt(*type) : std::nullopt;
        // Reached only when no operation is named. An empty `code` equals no number, so a missing
        // type ends as "new", as does any other than 2, 3 and 4.
        quote.operation = code == 2 ? "renewal" : code == 3 ? "change" : code == 4 ? "reset" : "new";
    }
    quote.currentExpiredAt = storeOptionalInt(object, "current_expired_at");
    quote.expiredAt = storeOptionalInt(object, "expired_at");
    return quote;
}

std::int64_t PlatformOrderQuote::original() const {
    // Only the surplus beyond the credit is added back to the total. With total 500, balance 300,
    // discount 200, surplus 400 and credit 100, 300 is carried and the result is 1300. A credit
    // above the surplus would make this negative, so it then counts as 0.
    const __int128 carried = static_cast<__int128>(surplusAmount) - surplusCredit;
    return storeSaturated(static_cast<__int128>(totalAmount) + balanceAmount + discountAmount +
                          (carried > 0 ? carried : 0));
}

// sameAmounts compares these entries, so an amount added here also takes part in that comparison.
OrderedMap<std::int64_t> PlatformOrderQuote::expected() const {
    return {{"total_amount", totalAmount},
            {"discount_amount", discountAmount},
            {"balance_amount", balanceAmount},
            {"surplus_amount", surplusAmount},
            {"surplus_credit", surplusCredit}};
}

// expiredAt is not compared: quotes that differ only in it count as the same.
bool PlatformOrderQuote::sameAmounts(const PlatformOrderQuote& other) const {
    return expected() == other.expected() && operation == other.operation &&
           currentExpiredAt == other.currentExpiredAt;
}

PlatformOrder PlatformOrder::fromJson(const Json& object) {
    // Takes the present as the moment of receipt, so call it as soon as the answer arrives;
    // paymentSecondsRemaining counts local time from that moment.
    return fromJson(object, appClock().now());
}

PlatformOrder PlatformOrder::fromJson(const Json& object, DateTime receivedAt) {
    storeRequireObject(object);
    PlatformOrder order;
    const Json* tradeNo = storeValue(object, "trade_no");
    if (!tradeNo || !tradeNo->is_string()) rec::typeError("trade_no", tradeNo ? *tradeNo : Json(), "String");
    order.tradeNo = tradeNo->get<std::string>();
    order.status = storeRequiredInt(object, "status");
    const Json* plan = storeValue(object, "plan");
    if (!plan || !plan->is_object()) rec::typeError("plan", plan ? *plan : Json(), "Map<String, dynamic>");
    order.plan = PlatformPlan::fromJson(*plan);
    const Json* period = storeValue(object, "period");
    // A missing, non-text or unknown period ends up as none alike and fails the order, whereas a
    // plan passes over period keys it does not know.
    const auto known = period && period->is_string()
                           ? platformPlanPeriodOfPriceKey(period->get_ref<const std::string&>())
                           : std::nullopt;
    if (!known) throw JsonReadError("period", "No element");
    order.period = *known;
    // The quote's members lie on the order itself, so total_amount is required here too, and the
    // order's type decides the operation when none is named.
    order.quote = PlatformOrderQuote::fromJson(object);
    order.handlingAmount = storeInt(object, "handling_amount", 0);
    order.paymentId = storeOptionalInt(object, "payment_id");
    if (const Json* payment = storeValue(object, "payment")) {
        if (!payment->is_object()) rec::typeError("payment", *payment, "Map<String, dynamic>");
        order.paymentName = storeOptionalText(*payment, "name");
    }
    order.createdAt = storeOptionalInt(object, "created_at");
    order.expiresAt = storeOptionalInt(object, "expires_at");
    order.serverTime = storeOptionalInt(object, "server_time");
    order.receivedAtMs =
        std::chrono::duration_cast<std::chrono::milliseconds>(receivedAt.time_since_epoch()).count();
    order.paidAt = storeOptionalInt(object, "paid_at");
    return order;
}

// None means there is nothing to count down: the order is not awaiting payment or has no usable
// deadline. Zero means the deadline has passed.
std::optional<std::int64_t> PlatformOrder::paymentSecondsRemaining(std::optional<DateTime> now) const {
    if (status != platform_order_status::awaitingPayment) return std::nullopt;
    // createdAt matters only as the fallback, and must then be positive; expiresAt is taken as it
    // is.
    if (!expiresAt && (!createdAt || *createdAt <= 0)) return std::nullopt;
    const DateTime local = now.value_or(appClock().now());
    const __int128 localMs =
        std::chrono::duration_cast<std::chrono::milliseconds>(local.time_since_epoch()).count();
    // The service's clock at reading, moved on by the local time passed since.
    const __int128 serviceMs =
        serverTime ? static_cast<__int128>(*serverTime) * 1000 + (localMs - receivedAtMs) : localMs;
    // Without an expiry, the deadline is 900 seconds after creation.
    const __int128 deadline =
        expiresAt ? static_cast<__int128>(*expiresAt) : static_cast<__int128>(*createdAt) + 900;
    // With serverTime 1000, receivedAtMs 5000 and a local time of 7500 ms, the service's clock
    // stands at 1002500 ms; an expiry of 1010 leaves 7500 ms. A constant offset of the local clock
    // cancels out.
    const __int128 leftMs = deadline * 1000 - serviceMs;
    if (leftMs <= 0) return 0;
    // Rounds up, 7500 ms to 8 seconds, so the last millisecond still counts as 1 and 0 appears
    // only at the deadline.
    return storeSaturated((leftMs + 999) / 1000);
}

std::string formatPlatformPrice(std::int64_t cents) {
    // In integers, so large amounts keep every digit.
    const bool negative = cents < 0;
    // Negated as unsigned, because the lowest 64-bit value has no positive counterpart in the
    // signed type.
    const std::uint64_t magnitude =
        negative ? std::uint64_t(0) - static_cast<std::uint64_t>(cents) : static_cast<std::uint64_t>(cents);
    std::string out = "\xC2\xA5"; // ¥
    if (negative) out += '-';
    out += std::to_string(magnitude / 100);
    // Whole amounts show no fraction and others show two digits: 1200 gives ¥12, 1205 gives ¥12.05
    // and -50 gives ¥-0.50.
    if (const auto rest = magnitude % 100; rest != 0) {
        out += '.';
        out += static_cast<char>('0' + rest / 10);
        out += static_cast<char>('0' + rest % 10);
    }
    return out;
}

ORBELLE_RECORD_CODEC(PlatformPlan)
ORBELLE_RECORD_CODEC(PlatformPaymentMethod)
ORBELLE_RECORD_CODEC(PlatformCheckout)
ORBELLE_RECORD_CODEC(PlatformOrderQuote)
ORBELLE_RECORD_CODEC(PlatformOrder)

} // namespace orbelle
