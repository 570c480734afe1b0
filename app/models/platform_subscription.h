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
    std::int64_t u = 0;                    // bytes uploaded
    std::int64_t d = 0;                    // bytes downloaded
    std::int64_t transferEnable = 0;       // the allowance
    std::optional<std::int64_t> expiredAt; // seconds since the epoch; none: never expires
    // The plan's traffic resets daily ("plan" -> "reset_traffic_method" is 5).
    bool resetMethod5 = false;
    std::string subscribeUrl;
    bool operator==(const PlatformSubscription&) const = default;

    // "no_subscription", "unavailable", "expired", "exhausted" or "active"; computed on each read,
    // so a record read before its expiry reports "expired" afterwards.
    std::string status() const;
    bool active() const { return status() == "active"; }
};
ORBELLE_RECORD(PlatformSubscription, ORBELLE_FIELD(email).required(),
               ORBELLE_FIELD(isFree).key("is_free").readWith([](const Json& j, bool& v) {
                   v = j.is_boolean() && j.get<bool>();
               }),
               ORBELLE_FIELD(planName)
                   .key("plan")
                   .readWith([](const Json& j, std::optional<std::string>& v) {
                       if (j.is_object() && j.contains("name") && j["name"].is_string())
                           v = j["name"].get<std::string>();
                   })
                   .writeWith([](Json& out, const std::optional<std::string>& v) {
                       out = v ? Json{{"name", *v}} : Json(nullptr);
                   }),
               ORBELLE_FIELD(advancedFeaturesEnabled)
                   .key("advanced_features_enabled")
                   .readWith([](const Json& j, bool& v) { v = j.is_boolean() && j.get<bool>(); }),
               ORBELLE_FIELD(socks5ChainEnabled).key("socks5_chain_enabled"),
               ORBELLE_FIELD(planId).key("plan_id"), ORBELLE_FIELD(u).required(), ORBELLE_FIELD(d).required(),
               ORBELLE_FIELD(transferEnable).key("transfer_enable").required(),
               ORBELLE_FIELD(expiredAt).key("expired_at"),
               ORBELLE_FIELD(resetMethod5)
                   .key("plan")
                   .readWith([](const Json& j, bool& v) {
                       v = j.is_object() && j.contains("reset_traffic_method") &&
                           j["reset_traffic_method"].is_number() &&
                           static_cast<std::int64_t>(j["reset_traffic_method"].get<double>()) == 5;
                   })
                   .writeWith([](Json& out, const bool& v) {
                       if (!v) return;
                       if (!out.is_object()) out = Json::object();
                       out["reset_traffic_method"] = 5;
                   }),
               ORBELLE_FIELD(subscribeUrl).key("subscribe_url").required())

} // namespace orbelle
