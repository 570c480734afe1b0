/*
 * Checks how a platform subscription is read from JSON, refused, and judged against the current
 * time. The cases lay a small JSON patch over one valid, active subscription and read the result
 * through `PlatformSubscription::fromJson`, so a case names just the keys it changes. Refusals are
 * compared as text prefixed with the kind of exception, which pins both the exception type and its
 * message. The status test puts a fake clock in place before it asks for a status, since the
 * answer depends on the time of the call.
 */
#include "app/models/platform_subscription.h"
#include "tests/models/read_failure.h"
#include "tests/support/fake_clock.h"

#include <gtest/gtest.h>

#include <string>

namespace orbelle {
namespace {

// An active subscription with `extra` merged over it (a null member removes the key).
Json subscriptionJson(const char* extra = "{}") {
    Json json = Json::parse(R"({"email": "a@example.com", "plan": {"name": "Pro", "level": 2}, "plan_id": 3,
        "u": 1, "d": 2, "transfer_enable": 10, "subscribe_url": "https://sub.example.com/s/abc"})");
    // The merge goes into nested objects: {"plan": {"name": null}} drops the name and keeps level
    // 2, while {"plan": null} drops the whole plan. A null in a patch therefore tests a missing
    // key, not a stored null.
    json.merge_patch(Json::parse(extra));
    return json;
}

PlatformSubscription readSubscription(const char* extra) {
    return PlatformSubscription::fromJson(subscriptionJson(extra));
}

// The record itself is discarded. A patch that reads without a refusal gives "", which matches
// none of the expected messages, so a lost check shows up as a failed comparison.
std::string subscriptionFailure(const char* extra) {
    return test::readFailure([&] { readSubscription(extra); });
}

TEST(PlatformSubscriptionRecords, ReadsPlanFlagsAndTraffic) {
    const auto plain = readSubscription("{}");
    EXPECT_EQ(plain.email, "a@example.com");
    EXPECT_EQ(plain.planName, "Pro");
    EXPECT_EQ(plain.planId, 3);
    EXPECT_FALSE(plain.isFree);
    EXPECT_FALSE(plain.resetMethod5);
    EXPECT_EQ(plain.expiredAt, std::nullopt);
    EXPECT_EQ(plain.nextResetAt, std::nullopt);

    // Numbers lose their fraction on reading: 1.9 gives 1, and a reset method of 5.7 counts as
    // method 5. Exponent forms are accepted too, so 2e3 reads as 2000.
    const auto full = readSubscription(R"({"is_free": true, "advanced_features_enabled": true,
        "socks5_chain_enabled": 1, "plan": {"reset_traffic_method": 5.7}, "u": 1.9, "d": 2e3,
        "transfer_enable": 1e12, "subscribe_url": "http://sub.example.com:8080/s/abc?flag=1"})");
    EXPECT_TRUE(full.isFree);
    EXPECT_TRUE(full.advancedFeaturesEnabled);
    EXPECT_FALSE(full.socks5ChainEnabled); // only JSON true
    EXPECT_TRUE(full.resetMethod5);
    EXPECT_EQ(full.u, 1);
    EXPECT_EQ(full.d, 2000);
    EXPECT_EQ(full.transferEnable, 1000000000000);
    EXPECT_EQ(full.subscribeUrl, "http://sub.example.com:8080/s/abc?flag=1");

    EXPECT_EQ(readSubscription(R"({"plan": null})").planName, std::nullopt);
    EXPECT_EQ(readSubscription(R"({"plan": {"name": null}})").planName, std::nullopt);
    // The reset flag is lenient where other fields are strict: a string or a negative number
    // leaves it false instead of refusing the record.
    EXPECT_FALSE(readSubscription(R"({"plan": {"reset_traffic_method": "5"}})").resetMethod5);
    EXPECT_FALSE(readSubscription(R"({"plan": {"reset_traffic_method": -5}})").resetMethod5);
    EXPECT_EQ(PlatformSubscription::fromJson(toJson(full)), full);
    // The subscribe address carries the account's token: its text form must not show it.
    EXPECT_EQ(toString(full).find("/s/abc"), std::string::npos) << toString(full);
    // `full` carries no times, so this copy sets both to prove that what `toJson` writes for them
    // reads back as the same seconds.
    PlatformSubscription timed = full;
    timed.expiredAt = 1704067200;
    timed.nextResetAt = 1704153600;
    EXPECT_EQ(PlatformSubscription::fromJson(toJson(timed)), timed);
}

TEST(PlatformSubscriptionRecords, ExpiriesInSecondsOrMillisecondsUpToTheYear9999) {
    // A value above 253402300799 is taken as milliseconds and divided by 1000, dropping the rest.
    // One more than that limit, 253402300800, therefore becomes 253402300 instead of an error.
    const std::pair<const char*, std::optional<std::int64_t>> read[] = {
        {R"({"expired_at": 1704067200})", 1704067200},
        {R"({"expired_at": 1704067200123})", 1704067200}, // thirteen digits: milliseconds
        {R"({"expired_at": 1704067200.99})", 1704067200},
        {R"({"expired_at": 253402300799})", 253402300799}, // the last second of 9999
        {R"({"expired_at": 253402300800})", 253402300},
        {R"({"expired_at": 253402300799999})", 253402300799},
        {R"({"expired_at": 253402300799999.9})", 253402300799},
        {R"({"expired_at": -5})", -5},
        {R"({"expired_at": null})", std::nullopt},
    };
    for (const auto& [extra, expiredAt] : read)
        EXPECT_EQ(readSubscription(extra).expiredAt, expiredAt) << extra;
    EXPECT_EQ(readSubscription(R"({"next_reset_at": 1704153600000})").nextResetAt, 1704153600);

    // Read as milliseconds, 253402300800000 still gives 253402300800, one second past the limit,
    // so it is refused. 18446744073709551615 is the largest unsigned 64-bit value; converted to a
    // signed type it would turn into -1, and negative times are accepted.
    for (const char* extra :
         {R"({"expired_at": 253402300800000})", R"({"expired_at": 1e300})", R"({"expired_at": -1e300})",
          R"({"expired_at": "1704067200"})", R"({"expired_at": true})",
          R"({"next_reset_at": 18446744073709551615})", R"({"next_reset_at": {}})"})
        EXPECT_EQ(subscriptionFailure(extra), "format: Invalid subscription expiry") << extra;
}

TEST(PlatformSubscriptionRecords, RefusesBadAddressesEmptyMailAndWrongTypes) {
    // The address needs an http or https scheme and a host, and may not hold credentials, a
    // fragment or a space. A null here removes the key, which is why a missing `email` or `u` is
    // reported as type 'Null'.
    const std::pair<const char*, const char*> bad[] = {
        {R"({"subscribe_url": "ftp://sub.example.com/s/abc"})", "format: Invalid platform subscription"},
        {R"({"subscribe_url": "https://user:pw@sub.example.com/s/abc"})",
         "format: Invalid platform subscription"},
        {R"({"subscribe_url": "https://sub.example.com/s/abc#x"})", "format: Invalid platform subscription"},
        {R"({"subscribe_url": "https:///s/abc"})", "format: Invalid platform subscription"},
        {R"({"subscribe_url": "sub.example.com/s/abc"})", "format: Invalid platform subscription"},
        {R"({"subscribe_url": "https://sub.example.com/s/a bc"})", "format: Invalid platform subscription"},
        {R"({"email": ""})", "format: Invalid platform subscription"},
        {R"({"email": null})", "type: email: type 'Null' is not a subtype of type 'String'"},
        {R"({"subscribe_url": 5})", "type: subscribe_url: type 'int' is not a subtype of type 'String'"},
        {R"({"plan": "Pro"})", "type: plan: type 'String' is not a subtype of type 'Map<String, dynamic>'"},
        {R"({"plan": {"name": 1}})", "type: name: type 'int' is not a subtype of type 'String?'"},
        {R"({"plan": {"level": "2"}})", "type: level: type 'String' is not a subtype of type 'num?'"},
        {R"({"plan_id": "3"})", "type: plan_id: type 'String' is not a subtype of type 'num'"},
        {R"({"u": null})", "type: u: type 'Null' is not a subtype of type 'num'"},
        {R"({"transfer_enable": "10"})",
         "type: transfer_enable: type 'String' is not a subtype of type 'num'"},
    };
    for (const auto& [extra, failure] : bad)
        EXPECT_EQ(subscriptionFailure(extra), failure) << extra;
}

TEST(PlatformSubscriptionRecords, StatusIsComputedAtEachRead) {
    test::FakeClock clock; // 2024-01-01Z = 1704067200
    // Several conditions can hold at once, so the rows pin which one wins: no_subscription over
    // exhausted, unavailable over expired, expired over exhausted. Traffic is used up as soon as u
    // + d reaches the allowance, as with 1 + 2 against 3. Two maximum values must also count as
    // exhausted, although their plain signed sum would overflow.
    const std::pair<const char*, const char*> cases[] = {
        {"{}", "active"},
        {R"({"plan_id": null, "u": 99})", "no_subscription"},
        {R"({"plan": null})", "no_subscription"},
        {R"({"u": -1})", "unavailable"},
        {R"({"transfer_enable": -1, "expired_at": 1})", "unavailable"},
        {R"({"transfer_enable": 3})", "exhausted"}, // exactly u + d
        {R"({"transfer_enable": 0, "u": 0, "d": 0})", "exhausted"},
        {R"({"u": 9223372036854775807, "d": 9223372036854775807, "transfer_enable": 9223372036854775807})",
         "exhausted"},
        {R"({"expired_at": 1704067200})", "expired"},
        {R"({"expired_at": 1704067200000, "transfer_enable": 0})", "expired"},
        {R"({"expired_at": 1704067201})", "active"},
    };
    for (const auto& [extra, status] : cases) {
        const auto s = readSubscription(extra);
        EXPECT_EQ(s.status(), status) << extra;
        EXPECT_EQ(s.active(), std::string(status) == "active") << extra;
    }

    // The record is read once and the clock then moves 60 seconds, exactly onto the expiry, which
    // already counts as expired. A status stored at reading time would still say active.
    const auto later = readSubscription(R"({"expired_at": 1704067260})");
    EXPECT_EQ(later.status(), "active");
    clock.advance(std::chrono::minutes(1));
    EXPECT_EQ(later.status(), "expired");
}

} // namespace
} // namespace orbelle
