// The signed-in account's subscription as the service reports it (the answer of user/getSubscribe):
// the plan, the traffic figures, the expiry and the subscription URL.
#pragma once

#include "app/models/record.h"

#include <cstdint>
#include <optional>
#include <string>

namespace orbelle {

struct PlatformSubscription {
    std::string email;
    bool isFree = false;
    std::optional<std::string> planName; // "plan" -> "name"
    bool advancedFeaturesEnabled = false;
    bool socks5ChainEnabled = false;
    std::optional<std::int64_t> planId;
    std::int64_t u = 0;                      // bytes uploaded
    std::int64_t d = 0;                      // bytes downloaded
    std::int64_t transferEnable = 0;         // the allowance
    std::optional<std::int64_t> expiredAt;   // seconds since the epoch; none: never expires
    std::optional<std::int64_t> nextResetAt; // seconds since the epoch: the traffic's next reset
    // The plan's traffic resets daily ("plan" -> "reset_traffic_method" is 5).
    bool resetMethod5 = false;
    std::string subscribeUrl;
    bool operator==(const PlatformSubscription&) const = default;

    // The service's answer. A time past the last second of the year 9999 is taken as milliseconds;
    // one that is no number, or past that year in milliseconds too, is
    // FormatException("Invalid subscription expiry"). An empty e-mail, or a subscription URL that is
    // no http(s) address with a host, or has user information or a fragment, is
    // FormatException("Invalid platform subscription").
    static PlatformSubscription fromJson(const Json& object);

    // "no_subscription", "unavailable", "expired", "exhausted" or "active"; computed on each read,
    // so a record read before its expiry reports "expired" afterwards.
    std::string status() const;
    bool active() const { return status() == "active"; }
};
// Written in the service's shape, so a subscription reads back unchanged.
ORBELLE_RECORD(PlatformSubscription, ORBELLE_FIELD(email), ORBELLE_FIELD(isFree).key("is_free"),
               ORBELLE_FIELD(planName).key("plan").writeWith([](Json& out,
                                                                const std::optional<std::string>& v) {
                   out = v ? Json{{"name", *v}} : Json(nullptr);
               }),
               ORBELLE_FIELD(advancedFeaturesEnabled).key("advanced_features_enabled"),
               ORBELLE_FIELD(socks5ChainEnabled).key("socks5_chain_enabled"),
               ORBELLE_FIELD(planId).key("plan_id"), ORBELLE_FIELD(u), ORBELLE_FIELD(d),
               ORBELLE_FIELD(transferEnable).key("transfer_enable"),
               ORBELLE_FIELD(expiredAt).key("expired_at"), ORBELLE_FIELD(nextResetAt).key("next_reset_at"),
               ORBELLE_FIELD(resetMethod5).key("plan").writeWith([](Json& out, const bool& v) {
                   if (!v) return;
                   if (!out.is_object()) out = Json::object();
                   out["reset_traffic_method"] = 5;
               }),
               ORBELLE_FIELD(subscribeUrl).key("subscribe_url").secret())
template <>
struct JsonCodec<PlatformSubscription>
    : OwnReaderCodec<PlatformSubscription, &PlatformSubscription::fromJson> {};

} // namespace orbelle
