#include "app/models/platform_subscription.h"

#include "app/common/errors.h"
#include "app/models/platform_fields.h"

namespace orbelle {

namespace {

// Seconds up to the last second of the year 9999; past it, milliseconds up to the same moment.
std::optional<std::int64_t> subscriptionExpiry(const Json& v) {
    constexpr std::int64_t kLastSecond = 253'402'300'799;
    constexpr std::int64_t kLastMillisecond = 253'402'300'799'999;
    if (v.is_null()) return std::nullopt;
    // A number past 64 bits either way names no moment either.
    const auto whole = v.is_number() ? jsonTruncatedInt(v) : std::nullopt;
    if (!whole || *whole > kLastMillisecond) throw FormatException("Invalid subscription expiry");
    return *whole > kLastSecond ? *whole / 1000 : *whole;
}

} // namespace

PlatformSubscription PlatformSubscription::fromJson(const Json& object) {
    const PlatformFields f(object);
    PlatformSubscription s;
    s.email = f.requiredText("email");
    s.isFree = f.flag("is_free");
    if (!f.at("plan").is_null()) {
        const PlatformFields plan(f.object("plan"));
        s.planName = plan.plainText("name");
        plan.requireNumber("level");
        const Json& method = plan.at("reset_traffic_method");
        s.resetMethod5 = method.is_number() && jsonTruncatedInt(method) == 5;
    }
    s.advancedFeaturesEnabled = f.flag("advanced_features_enabled");
    s.socks5ChainEnabled = f.flag("socks5_chain_enabled");
    s.planId = f.integerOrNone("plan_id");
    s.u = f.integer("u");
    s.d = f.integer("d");
    s.transferEnable = f.integer("transfer_enable");
    s.expiredAt = subscriptionExpiry(f.at("expired_at"));
    s.nextResetAt = subscriptionExpiry(f.at("next_reset_at"));
    s.subscribeUrl = f.requiredText("subscribe_url");
    if (s.email.empty() || !isPlatformWebUrl(s.subscribeUrl, false))
        throw FormatException("Invalid platform subscription");
    return s;
}

std::string PlatformSubscription::status() const {
    if (!planId || !planName) return "no_subscription";
    if (transferEnable < 0 || u < 0 || d < 0) return "unavailable";
    if (expiredAt && *expiredAt <= platformNowSeconds()) return "expired";
    // Both parts are at least 0 here: a sum past 64 bits is past any allowance.
    std::int64_t used = 0;
    if (__builtin_add_overflow(u, d, &used) || transferEnable <= used) return "exhausted";
    return "active";
}

ORBELLE_RECORD_CODEC(PlatformSubscription)

} // namespace orbelle
