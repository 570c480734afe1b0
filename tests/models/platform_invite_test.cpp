/*
 * Checks how invitation JSON becomes overviews, records and pages of records. Numbers, flags,
 * periods, statuses and times that do not fit fall back to a default or to none, while a code,
 * link or email of the wrong type throws JsonReadError. Lists differ as well: an unusable rule is
 * left out of an overview, but one bad record fails its whole page. A page also needs a "data"
 * list and throws FormatException without one.
 */
#include "app/common/errors.h"
#include "app/models/platform_invite.h"

#include <gtest/gtest.h>

namespace orbelle {
namespace {

Json inviteJson(const char* text) {
    return Json::parse(text);
}

// Turns an optional time into optional seconds, so that a missing and a present time can both be
// compared with plain numbers in one EXPECT_EQ.
std::optional<long long> inviteSeconds(const std::optional<DateTime>& t) {
    if (!t) return std::nullopt;
    return toEpochSeconds(*t);
}

TEST(PlatformInviteRecords, PeriodWordsAreTheInvitationVocabulary) {
    // Matching is exact and case-sensitive. Plan-price words such as "month_price" are not
    // accepted here, and a value that is not a string gives no period instead of an error.
    const std::pair<Json, std::optional<PlatformPlanPeriod>> cases[] = {
        {"monthly", PlatformPlanPeriod::month},
        {"quarterly", PlatformPlanPeriod::quarter},
        {"half_yearly", PlatformPlanPeriod::halfYear},
        {"yearly", PlatformPlanPeriod::year},
        {"two_yearly", PlatformPlanPeriod::twoYear},
        {"three_yearly", PlatformPlanPeriod::threeYear},
        {"month_price", std::nullopt},
        {"Monthly", std::nullopt},
        {"onetime", std::nullopt},
        {1, std::nullopt},
        {nullptr, std::nullopt},
    };
    for (const auto& [value, period] : cases)
        EXPECT_EQ(platformInvitePeriod(value), period) << value.dump();
}

TEST(PlatformInviteRecords, OverviewsKeepUsableRulesAndFallBackElsewhere) {
    // Of the ten rules four survive. Days are cut to whole numbers before the check for more than
    // zero, so 0.9 becomes 0 and its rule is dropped, while 30.7 stays as 30. Days given as a
    // string, unknown period words and an entry that is not an object also lose their rule.
    const auto overview = PlatformInviteOverview::fromJson(inviteJson(R"({
        "enabled": true, "code": "ABC", "link": "https://x.example/i/ABC", "invitee_bonus_days": 3.9,
        "rules": [{"period": "monthly", "days": 0}, {"period": "monthly", "days": 0.9},
                  {"period": "weekly", "days": 5}, {"period": "month_price", "days": 5},
                  {"period": "monthly", "days": "5"}, "yearly", {"period": "quarterly", "days": 30.7},
                  {"period": "monthly", "days": 7}, {"period": "yearly", "days": 30}, {"period": "monthly", "days": 7}],
        "stats": {"invited": 5, "paid": "2", "granted_days": 14.5, "pending_days": null}})"));
    EXPECT_TRUE(overview.enabled);
    EXPECT_EQ(overview.code, "ABC");
    EXPECT_EQ(overview.link, "https://x.example/i/ABC");
    EXPECT_EQ(overview.inviteeBonusDays, 3);
    // Survivors keep the order of the input and are not merged, so the monthly rule of 7 days
    // appears twice.
    EXPECT_EQ(overview.rules, (std::vector<PlatformInviteRule>{{PlatformPlanPeriod::quarter, 30},
                                                               {PlatformPlanPeriod::month, 7},
                                                               {PlatformPlanPeriod::year, 30},
                                                               {PlatformPlanPeriod::month, 7}}));
    // Each count falls back alone: the string "2" and the null become 0 while their neighbours, 5
    // and 14.5 cut to 14, are kept.
    EXPECT_EQ(overview.stats, (PlatformInviteStats{5, 0, 14, 0}));
    EXPECT_EQ(overview.topRule(),
              (PlatformInviteRule{PlatformPlanPeriod::quarter, 30})); // first of equal maxima

    // With both rules at 7 days the monthly one wins because it comes first; the length of the
    // period plays no part.
    const auto equal = PlatformInviteOverview::fromJson(
        inviteJson(R"({"rules": [{"period": "monthly", "days": 7}, {"period": "yearly", "days": 7}]})"));
    EXPECT_EQ(equal.topRule(), (PlatformInviteRule{PlatformPlanPeriod::month, 7}));

    // An object whose values are almost all of the wrong type still reads. The number 1 is not
    // true, a null code counts as absent, and rules or stats in the wrong container count as none.
    const auto empty = PlatformInviteOverview::fromJson(
        inviteJson(R"({"enabled": 1, "code": null, "rules": {"period": "monthly"}, "stats": [1, 2],
                       "invitee_bonus_days": "3"})"));
    EXPECT_FALSE(empty.enabled);
    EXPECT_EQ(empty.code, "");
    EXPECT_EQ(empty.link, "");
    EXPECT_TRUE(empty.rules.empty());
    EXPECT_EQ(empty.topRule(), std::nullopt);
    EXPECT_EQ(empty.stats, PlatformInviteStats{});
    EXPECT_EQ(empty.inviteeBonusDays, 0);
    EXPECT_EQ(PlatformInviteStats::fromJson(Json("x")), PlatformInviteStats{});

    // Unlike null, which reads as "", a code or link of another type is an error. The last input
    // is a JSON string where the overview object itself should be.
    for (const char* bad : {R"({"code": 123})", R"({"link": ["x"]})", R"({"code": true})", R"("overview")"}) {
        SCOPED_TRACE(bad);
        EXPECT_THROW(PlatformInviteOverview::fromJson(inviteJson(bad)), JsonReadError);
    }
}

TEST(PlatformInviteRecords, RecordsReadStatusPeriodAndTimesLeniently) {
    struct Case {
        const char* json;
        PlatformInviteRecordStatus status;
        std::optional<long long> registeredAt;
        std::optional<PlatformPlanPeriod> period;
        std::int64_t days;
        std::optional<long long> rewardedAt;
    };
    // A time must be at least one whole second after the epoch: 0, -5 and 0.5 all give none. So
    // does 1e300, which is too large, without failing the record. An unknown, wrongly cased or
    // non-string status reads as registered.
    const Case cases[] = {
        {R"({"email": "a***@x.example", "status": "rewarded", "registered_at": 1700000000, "period": "yearly",
             "days": 30, "rewarded_at": 1700086400.75})",
         PlatformInviteRecordStatus::rewarded, 1700000000, PlatformPlanPeriod::year, 30, 1700086400},
        {R"({"status": "REWARDED", "registered_at": 0, "rewarded_at": -5})",
         PlatformInviteRecordStatus::registered, std::nullopt, std::nullopt, 0, std::nullopt},
        {R"({"status": "pending", "registered_at": "1700000000", "period": "onetime_price", "days": "3"})",
         PlatformInviteRecordStatus::pending, std::nullopt, std::nullopt, 0, std::nullopt},
        {R"({"status": "revoked", "registered_at": 1e300, "days": 2.9, "rewarded_at": true})",
         PlatformInviteRecordStatus::revoked, std::nullopt, std::nullopt, 2, std::nullopt},
        {R"({"status": 1, "registered_at": 0.5})", PlatformInviteRecordStatus::registered, std::nullopt,
         std::nullopt, 0, std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.json);
        const auto record = PlatformInviteRecord::fromJson(inviteJson(c.json));
        EXPECT_EQ(record.status, c.status);
        EXPECT_EQ(inviteSeconds(record.registeredAt), c.registeredAt);
        EXPECT_EQ(record.period, c.period);
        EXPECT_EQ(record.days, c.days);
        EXPECT_EQ(inviteSeconds(record.rewardedAt), c.rewardedAt);
    }
    EXPECT_EQ(PlatformInviteRecord::fromJson(inviteJson(R"({"email": "b@x.example"})")).email, "b@x.example");
    // The email is the strict field of a record: a number throws, although a wrong status or time
    // would not.
    EXPECT_THROW(PlatformInviteRecord::fromJson(inviteJson(R"({"email": 7})")), JsonReadError);
}

TEST(PlatformInviteRecords, PagesNeedARecordList) {
    const auto page = PlatformInviteRecordPage::fromJson(
        inviteJson(R"({"data": [{"email": "a"}, {"email": "b", "status": "pending"}], "total": 41.5})"));
    ASSERT_EQ(page.items.size(), 2u);
    EXPECT_EQ(page.items[1].status, PlatformInviteRecordStatus::pending);
    // The total is the number sent by the service, cut from 41.5, and not the count of the two
    // items on this page.
    EXPECT_EQ(page.total, 41);

    const auto empty = PlatformInviteRecordPage::fromJson(inviteJson(R"({"data": []})"));
    EXPECT_TRUE(empty.items.empty());
    EXPECT_EQ(empty.total, 0);
    EXPECT_EQ(PlatformInviteRecordPage::fromJson(inviteJson(R"({"data": [], "total": "9"})")).total, 0);

    for (const char* bad : {R"({"data": null})", R"({})", R"({"data": {"email": "a"}})"}) {
        SCOPED_TRACE(bad);
        // Caught by hand because the message is checked as well as the type; ADD_FAILURE covers
        // the case where nothing is thrown.
        try {
            PlatformInviteRecordPage::fromJson(inviteJson(bad));
            ADD_FAILURE() << "no error";
        } catch (const FormatException& e) {
            EXPECT_STREQ(e.what(), "Invalid invite records");
        }
    }
    // Once the list is there, the failure comes from the record reader, so the error is
    // JsonReadError and not the page's FormatException. The good first record does not save the
    // page.
    EXPECT_THROW(PlatformInviteRecordPage::fromJson(inviteJson(R"({"data": [{"email": "a"}, "b"]})")),
                 JsonReadError);
    EXPECT_THROW(PlatformInviteRecordPage::fromJson(inviteJson(R"({"data": [{"email": 1}]})")),
                 JsonReadError);
}

} // namespace
} // namespace orbelle
