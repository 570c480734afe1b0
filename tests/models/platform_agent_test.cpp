/*
 * Checks how the agent programme's JSON is read into records and how values are derived from them.
 * Two builders supply a valid overview and withdrawal rule, and many tests change one key of a
 * fresh copy to see either a fallback or an exact error text. Reading is lenient for unknown
 * enumeration names and absent optional sections, but strict about types and required keys. The
 * later tests cover the arithmetic on amounts, where decimals stay integers with a scale, and the
 * checks on typed input: Tron addresses, yuan amounts and slugs.
 */
#include "app/common/errors.h"
#include "app/models/platform_agent.h"
#include "tests/models/read_failure.h"

#include <gtest/gtest.h>

#include <limits>

namespace orbelle {
namespace {

Json agentJson(const char* text) {
    return Json::parse(text);
}

// The valid withdrawal rule, with amounts in cents and the rate and fees as decimal texts. The
// estimate tests rely on its numbers: a rate of 7.20, a fee of 1 USDT and no fee from 50000 cents.
Json agentWithdrawRule() {
    return agentJson(
        R"({"min_amount": 10000, "cny_per_usdt": "7.20", "free_fee_amount": 50000, "fee_usdt": "1",
                         "inactive_address_fee_usdt": "1.5"})");
}

// A complete overview that reads without error. Its irregular spots are there to be tested: some
// values are null, and the levels are listed as 3, 1, 2. Each call parses a new copy, so a test
// may change its own freely.
Json agentOverviewJson() {
    Json j = agentJson(R"({
        "status": "active",
        "eligibility": {"paid_invitees": 7, "required": 5, "eligible": true},
        "application": {"slug": "shop", "submitted_at": 1700000000, "review_note": null},
        "level": {"level": 2, "rate": 22.5, "rate_override": null, "paid_invitees": 20, "next_level": 3,
                  "next_level_min": 50, "remaining": 30},
        "balance": {"available": 12000, "withdrawing": null, "pending_confirm": 300, "month": 4500,
                    "settled_total": 1, "withdrawn_total": null},
        "domain": {"slug": "shop", "url": "https://shop.agents.example/", "status": "provisioning",
                   "pending_change": {"slug": "shop2", "status": "review"}, "change_available_at": 1800000000},
        "invite_url": "https://shop.agents.example/r/1",
        "first_order_rate": 30,
        "rules": {"first_order_rate": 30, "confirm_days": 7,
                  "levels": [{"level": 3, "min_paid_invitees": 50, "rate": 25},
                             {"level": 1, "min_paid_invitees": 0, "rate": 20},
                             {"level": 2, "min_paid_invitees": 10, "rate": 22.5}]}
    })");
    j["rules"]["withdraw"] = agentWithdrawRule();
    return j;
}

// Names are matched with their case, and a name that is not known never fails. The fallback is
// unknown, except for the agent status, where it is none.
TEST(PlatformAgentRecords, EnumerationsMatchExactNamesWithFallbacks) {
    EXPECT_EQ(platformAgentStatusFromWire("pending"), PlatformAgentStatus::pending);
    EXPECT_EQ(platformAgentStatusFromWire("ACTIVE"), PlatformAgentStatus::none);
    EXPECT_EQ(platformAgentStatusFromWire(Json()), PlatformAgentStatus::none);
    EXPECT_EQ(platformAgentDomainStatusFromWire("failed"), PlatformAgentDomainStatus::failed);
    // A value that is not even a text takes the fallback too, instead of raising a type error.
    EXPECT_EQ(platformAgentDomainStatusFromWire(3), PlatformAgentDomainStatus::unknown);
    EXPECT_EQ(platformAgentInviteeStatusFromWire("confirming"), PlatformAgentInviteeStatus::confirming);
    EXPECT_EQ(platformAgentInviteeStatusFromWire("Paid"), PlatformAgentInviteeStatus::unknown);
    EXPECT_EQ(platformAgentCommissionStatusFromWire("reversed"), PlatformAgentCommissionStatus::reversed);
    EXPECT_EQ(platformAgentCommissionStatusFromWire(Json()), PlatformAgentCommissionStatus::unknown);
    EXPECT_EQ(platformAgentWithdrawalStatusFromWire("approved"), PlatformAgentWithdrawalStatus::approved);
    EXPECT_EQ(platformAgentWithdrawalStatusFromWire("done"), PlatformAgentWithdrawalStatus::unknown);
    // For the slug issue, null means there is no issue, which differs from an issue whose name is
    // not known.
    EXPECT_EQ(platformAgentSlugIssueFromWire(Json()), std::nullopt);
    EXPECT_EQ(platformAgentSlugIssueFromWire("cooldown"), PlatformAgentSlugIssue::cooldown);
    EXPECT_EQ(platformAgentSlugIssueFromWire("gone"), PlatformAgentSlugIssue::unknown);
}

// Reads the valid overview once and checks one or more values of each nested record, so a key read
// from the wrong place shows up here.
TEST(PlatformAgentRecords, OverviewsReadTheirNestedRecords) {
    const auto overview = PlatformAgentOverview::fromJson(agentOverviewJson());
    EXPECT_EQ(overview.status, PlatformAgentStatus::active);
    EXPECT_EQ(overview.eligibility, (PlatformAgentEligibility{7, 5, true}));
    EXPECT_EQ(overview.application, (PlatformAgentApplication{"shop", 1700000000, std::nullopt}));
    ASSERT_TRUE(overview.level);
    EXPECT_EQ(overview.level->rate, 22.5);
    EXPECT_EQ(overview.level->nextLevelMin, 50);
    // 20 paid invitees of the 50 needed for the next level give 0.4.
    EXPECT_DOUBLE_EQ(overview.level->progress(), 0.4);
    // The null withdrawing amount reads as 0, not as an error.
    EXPECT_EQ(overview.balance, (PlatformAgentBalance{12000, 0, 300, 4500}));
    ASSERT_TRUE(overview.domain);
    EXPECT_EQ(overview.domain->status, PlatformAgentDomainStatus::provisioning);
    EXPECT_EQ(overview.domain->pendingChange, PlatformAgentPendingDomain{"shop2"});
    EXPECT_EQ(overview.domain->changeAvailableAt, 1800000000);
    EXPECT_EQ(overview.domain->host(), "shop.agents.example");
    EXPECT_EQ(overview.inviteUrl, "https://shop.agents.example/r/1");
    EXPECT_EQ(overview.rules.confirmDays, 7);
    // The levels arrive as 3, 1, 2 and must come out in ascending order.
    std::vector<std::int64_t> levels;
    for (const auto& rule : overview.rules.levels)
        levels.push_back(rule.level);
    EXPECT_EQ(levels, (std::vector<std::int64_t>{1, 2, 3}));
    EXPECT_EQ(overview.rules.withdraw.cnyPerUsdt, "7.20");
    EXPECT_TRUE(overview.isAgent());
    EXPECT_TRUE(overview.hasLedger());
    EXPECT_EQ(overview.stage(), PlatformAgentStage::active);
    // The generic reader and the record's own function must give equal results.
    EXPECT_EQ(fromJson<PlatformAgentOverview>(agentOverviewJson()), overview);
}

// Covers the values that are computed from the fields read, including counts at or below zero.
TEST(PlatformAgentRecords, DerivedStatusStageProgressAndMissing) {
    struct Case {
        const char* status;
        bool eligible;
        PlatformAgentStage stage;
        bool isAgent;
    };
    // The eligible flag matters only while the status is none: "ACTIVE" is not a known name, reads
    // as none and so gives the eligible stage. With a status set the flag is ignored, as for
    // active with eligible false. Suspended and frozen still count as agents.
    const Case cases[] = {
        {"none", false, PlatformAgentStage::ineligible, false},
        {"none", true, PlatformAgentStage::eligible, false},
        {"ACTIVE", true, PlatformAgentStage::eligible, false},
        {"pending", true, PlatformAgentStage::pending, false},
        {"active", false, PlatformAgentStage::active, true},
        {"suspended", false, PlatformAgentStage::suspended, true},
        {"frozen", false, PlatformAgentStage::frozen, true},
        {"rejected", true, PlatformAgentStage::rejected, false},
        {"revoked", true, PlatformAgentStage::revoked, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.status);
        Json j = agentOverviewJson();
        j["status"] = c.status;
        j["eligibility"]["eligible"] = c.eligible;
        const auto overview = PlatformAgentOverview::fromJson(j);
        EXPECT_EQ(overview.stage(), c.stage);
        EXPECT_EQ(overview.isAgent(), c.isAgent);
        // The base document has a balance, so here the ledger depends on the agent status alone.
        EXPECT_EQ(overview.hasLedger(), c.isAgent);
    }
    // An optional section of the wrong type counts as absent. The status is still active, but
    // without a balance there is no ledger.
    Json listBalance = agentOverviewJson();
    listBalance["balance"] = Json::array({1});
    for (const char* key : {"application", "level", "domain"})
        listBalance[key] = "none";
    const auto noLedger = PlatformAgentOverview::fromJson(listBalance);
    EXPECT_FALSE(noLedger.balance);
    EXPECT_FALSE(noLedger.hasLedger());
    EXPECT_FALSE(noLedger.application || noLedger.level || noLedger.domain);

    const std::tuple<std::int64_t, std::int64_t, std::int64_t, double> eligibility[] = {
        // required, paid, missing, progress
        {5, 7, 0, 1.0},
        {0, 0, 0, 1.0},
        {5, 2, 3, 0.4},
        {4, -1, 4, 0.0},
        {-2, 1, 0, 1.0}};
    // The record takes the paid count first, while the table lists the required count first. A
    // negative paid count is treated as 0, so 4 required and -1 paid leave 4 missing, not 5. A
    // requirement of zero or less is already met.
    for (const auto& [required, paid, missing, progress] : eligibility) {
        const PlatformAgentEligibility e{paid, required, false};
        EXPECT_EQ(e.missing(), missing) << required << "/" << paid;
        EXPECT_DOUBLE_EQ(e.progress(), progress) << required << "/" << paid;
    }
    const std::pair<std::optional<std::int64_t>, double> levels[] = {
        {std::nullopt, 1.0}, {0, 1.0}, {-5, 1.0}, {50, 0.4}, {10, 1.0}};
    // With 20 paid invitees, a next level at 50 gives 0.4 and one at 10 is capped at 1. No next
    // level, or one at zero or below, counts as full progress.
    for (const auto& [nextLevelMin, progress] : levels) {
        PlatformAgentLevel level;
        level.paidInvitees = 20;
        level.nextLevelMin = nextLevelMin;
        EXPECT_DOUBLE_EQ(level.progress(), progress);
    }
    PlatformAgentLevel ahead;
    ahead.paidInvitees = 80;
    ahead.nextLevelMin = 50;
    EXPECT_DOUBLE_EQ(ahead.progress(), 1.0);
}

// Pins the exact error text for one broken key at a time. The prefix tells a wrong type from a
// text that is present but malformed.
TEST(PlatformAgentRecords, ReadingRulesFailWithTheirErrors) {
    struct Case {
        const char* name;
        // Applied to a fresh valid overview, so the one change is the sole cause of the failure.
        std::function<void(Json&)> change;
        std::string failure;
    };
    // The text that is missing or of a wrong type gives a format error, while numbers, lists and
    // objects give a type error that names the key. The "checked key" cases fail although the
    // value is a single number, and "today" is not even in the valid document: such keys are
    // optional but still type-checked. The exchange rate is also parsed while reading, so zero, a
    // sign or too many digits are refused before any estimate is made.
    const Case cases[] = {
        {"no rules", [](Json& j) { j.erase("rules"); },
         "type: rules: type 'Null' is not a subtype of type 'Map<String, dynamic>'"},
        {"no eligibility", [](Json& j) { j["eligibility"] = Json::array(); },
         "type: eligibility: type 'List' is not a subtype of type 'Map<String, dynamic>'"},
        {"an int as a text", [](Json& j) { j["eligibility"]["required"] = "5"; },
         "type: required: type 'String' is not a subtype of type 'num'"},
        {"an int missing", [](Json& j) { j["eligibility"].erase("paid_invitees"); },
         "type: paid_invitees: type 'Null' is not a subtype of type 'num'"},
        {"int or none of another type", [](Json& j) { j["level"]["next_level"] = true; },
         "type: next_level: type 'bool' is not a subtype of type 'num'"},
        {"a number as a text", [](Json& j) { j["level"]["rate"] = "22.5"; },
         "type: rate: type 'String' is not a subtype of type 'num'"},
        {"a text missing", [](Json& j) { j["domain"].erase("url"); }, "format: Expected a string"},
        {"a text of another type", [](Json& j) { j["application"]["slug"] = Json::array(); },
         "format: Expected a string"},
        {"a plain text of another type", [](Json& j) { j["application"]["review_note"] = 3; },
         "type: review_note: type 'int' is not a subtype of type 'String?'"},
        {"a checked key of another type", [](Json& j) { j["balance"]["today"] = "1"; },
         "type: today: type 'String' is not a subtype of type 'num'"},
        {"a checked key of the overview", [](Json& j) { j["first_order_rate"] = "30"; },
         "type: first_order_rate: type 'String' is not a subtype of type 'num'"},
        {"levels that are no list", [](Json& j) { j["rules"]["levels"] = Json::object(); },
         "type: levels: type 'Map' is not a subtype of type 'List<dynamic>'"},
        {"a level that is no object", [](Json& j) { j["rules"]["levels"].push_back(1); },
         "type: type 'int' is not a subtype of type 'Map<String, dynamic>'"},
        {"a zero exchange rate", [](Json& j) { j["rules"]["withdraw"]["cny_per_usdt"] = "0.00"; },
         "format: Invalid exchange rate"},
        {"an exchange rate that is no decimal",
         [](Json& j) { j["rules"]["withdraw"]["cny_per_usdt"] = "-7"; }, "format: Invalid decimal"},
        {"an exchange rate past 64 bits",
         [](Json& j) { j["rules"]["withdraw"]["cny_per_usdt"] = "7.20000000000000000000"; },
         "format: Invalid decimal"},
        {"a fee that is no decimal", [](Json& j) { j["rules"]["withdraw"]["fee_usdt"] = "1e2"; },
         "format: Invalid decimal"},
        {"an inactive-address fee that is no decimal",
         [](Json& j) { j["rules"]["withdraw"]["inactive_address_fee_usdt"] = ""; },
         "format: Invalid decimal"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Json j = agentOverviewJson();
        c.change(j);
        EXPECT_EQ(test::readFailure([&] { PlatformAgentOverview::fromJson(j); }), c.failure);
    }
    // None of the five keys has a default. An empty failure text would mean that the rule was read
    // without an error.
    for (const char* key :
         {"min_amount", "cny_per_usdt", "free_fee_amount", "fee_usdt", "inactive_address_fee_usdt"}) {
        SCOPED_TRACE(key);
        Json rule = agentWithdrawRule();
        rule.erase(key);
        EXPECT_NE(test::readFailure([&] { PlatformAgentWithdrawRule::fromJson(rule); }), "");
    }
    // The rate and the fee may also arrive as JSON numbers, and are then kept as their text.
    Json numeric = agentWithdrawRule();
    numeric["cny_per_usdt"] = 7.2;
    numeric["fee_usdt"] = 1;
    const auto rule = PlatformAgentWithdrawRule::fromJson(numeric);
    EXPECT_EQ(rule.cnyPerUsdt, "7.2");
    EXPECT_EQ(rule.feeUsdt, "1");
}

// Covers the availability answer for a slug and the page type shared by commissions, invitees and
// withdrawals.
TEST(PlatformAgentRecords, SlugChecksListsAndPages) {
    // Only the JSON value true means available, so 1 reads as not available. The reason is ignored
    // for an available slug. For any other, a missing reason or an unknown one, such as "Reserved"
    // with a capital, becomes unknown.
    const std::tuple<const char*, bool, std::optional<PlatformAgentSlugIssue>> checks[] = {
        {R"({"slug": "shop", "available": true, "hostname": "shop.agents.example", "reason": "taken"})", true,
         std::nullopt},
        {R"({"slug": "shop", "available": 1, "hostname": 5, "reason": "taken"})", false,
         PlatformAgentSlugIssue::taken},
        {R"({"slug": "shop", "available": false, "hostname": "h"})", false, PlatformAgentSlugIssue::unknown},
        {R"({"slug": "shop", "available": false, "hostname": "h", "reason": "Reserved"})", false,
         PlatformAgentSlugIssue::unknown},
    };
    for (const auto& [json, available, issue] : checks) {
        SCOPED_TRACE(json);
        const auto check = PlatformAgentSlugCheck::fromJson(agentJson(json));
        EXPECT_EQ(check.available, available);
        EXPECT_EQ(check.issue, issue);
    }
    // A number is accepted as the hostname above, but a missing hostname is an error.
    EXPECT_EQ(test::readFailure(
                  [] { PlatformAgentSlugCheck::fromJson(agentJson(R"({"slug": "a", "available": true})")); }),
              "format: Expected a string");

    const auto commissions = PlatformAgentPage<PlatformAgentCommission>::fromJson(agentJson(R"({"data": [
        {"id": 1, "created_at": 1700000000, "amount": 300, "rule": "agent_first", "rate": 30, "order_amount": 1000,
         "status": "settled", "email_masked": "a***@x", "trade_no_tail": 1234, "settled_at": null},
        {"id": 2, "created_at": 1700000001, "amount": 50, "status": "later"}]})"));
    ASSERT_EQ(commissions.items.size(), 2u);
    EXPECT_EQ(commissions.total, 2); // no total: the items on the page
    // The rule name agent_first marks the first order; the second item has no rule and so is not
    // one.
    EXPECT_TRUE(commissions.items[0].firstOrder());
    EXPECT_EQ(commissions.items[0].status, PlatformAgentCommissionStatus::settled);
    // Keys left out of the second item become empty texts or zeros, and its status "later" reads
    // as unknown.
    EXPECT_EQ(commissions.items[1], (PlatformAgentCommission{2, 1700000001, "", 0, "", 0, 50,
                                                             PlatformAgentCommissionStatus::unknown}));
    EXPECT_FALSE(commissions.items[1].firstOrder());

    const auto invitees =
        PlatformAgentPage<PlatformAgentInvitee>::fromJson(agentJson(R"({"total": 41.9, "data": [
        {"key": 77, "registered_at": 1700000000, "status": "held", "paid_total": 990, "first_paid_at": null}]})"));
    // A total with a fraction is cut, not rounded: 41.9 gives 41.
    EXPECT_EQ(invitees.total, 41);
    // The numeric key becomes the text "77", and the null payment time becomes 0.
    EXPECT_EQ(invitees.items.at(0),
              (PlatformAgentInvitee{"77", "", 1700000000, "", PlatformAgentInviteeStatus::held, 990, 0}));

    const auto withdrawals =
        PlatformAgentPage<PlatformAgentWithdrawal>::fromJson(agentJson(R"({"total": null, "data": [
        {"id": 9, "created_at": 1700000000, "amount": 10000, "address": "TR7NHqjeKQxGTCi8q8ZY4pL8otSzgjLj6t",
         "status": "paid", "payout_usdt": 13.88, "txid": "ab12", "cny_per_usdt": "7.2", "paid_at": 1700000100}]})"));
    // A null total is treated like a missing one: the number of items on the page is used.
    EXPECT_EQ(withdrawals.total, 1);
    EXPECT_EQ(withdrawals.items.at(0).payoutUsdt, "13.88");
    EXPECT_EQ(withdrawals.items.at(0).rejectReason, std::nullopt);
    EXPECT_EQ(withdrawals.items.at(0).status, PlatformAgentWithdrawalStatus::paid);

    // One bad item fails the whole page; it is not skipped. A total given as a text fails too,
    // even on an empty page.
    for (const char* bad : {R"({"data": [], "total": "3"})", R"({"data": {}})", R"({"data": [1]})",
                            R"({"data": [{"id": 1, "created_at": 1, "amount": "1", "address": "T"}]})"}) {
        SCOPED_TRACE(bad);
        EXPECT_THROW(PlatformAgentPage<PlatformAgentWithdrawal>::fromJson(agentJson(bad)), JsonReadError);
    }
}

// The host is lower-cased and loses its port and path. An address that can't be parsed, such as
// one with an unclosed bracket, is returned as it stands.
TEST(PlatformAgentRecords, DomainHostsComeFromTheirAddress) {
    const std::pair<const char*, const char*> cases[] = {
        {"https://Shop.Agents.example:8443/path", "shop.agents.example"},
        {"shop.agents.example", ""}, // a relative reference has no host
        {"http://[::1", "http://[::1"},
    };
    for (const auto& [url, host] : cases) {
        PlatformAgentDomain domain;
        domain.url = url;
        EXPECT_EQ(domain.host(), host) << url;
    }
}

// A decimal is an integer value with a count of decimal places, so no binary fraction takes part.
TEST(PlatformAgentRecords, DecimalsAreExactAndChecked) {
    // "7.20" is 720 with scale 2 and "7.2" is 72 with scale 1: different records, both 720 cents.
    // Further places are cut when cents are taken, so 0.009 gives 0. Leading zeros don't use up
    // the range, which is why the long text ending in 12.5 still fits.
    const std::tuple<const char*, std::int64_t, int, std::int64_t> good[] = {
        // text, value, scale, cents
        {"7.20", 720, 2, 720},
        {"7.2", 72, 1, 720},
        {" 1 ", 1, 0, 100},
        {"0.05", 5, 2, 5},
        {"0.009", 9, 3, 0},
        {"0000000000000000000000012.5", 125, 1, 1250},
        {"92233720368547758.07", std::numeric_limits<std::int64_t>::max(), 2,
         std::numeric_limits<std::int64_t>::max()},
        {"0.000000000000000000000000000001", 1, 30, 0},
    };
    for (const auto& [text, value, scale, cents] : good) {
        SCOPED_TRACE(text);
        const auto decimal = PlatformAgentDecimal::parse(text);
        EXPECT_EQ(decimal, (PlatformAgentDecimal{value, scale}));
        EXPECT_EQ(decimal.cents(), cents);
    }
    // Digits are needed on both sides of a point, and only ASCII digits count.
    // 92233720368547758.08 is one hundredth above the largest value that fits 64 bits. Trailing
    // zeros do count as digits, so 7.2 written with enough of them no longer fits.
    for (const char* bad : {"", " ", "-1", "+1", "1.", ".5", "1e2", "1,000", "1.2.3", "0x10", "７",
                            "7.20000000000000000000", "92233720368547758.08", "99999999999999999999"}) {
        SCOPED_TRACE(bad);
        // Caught by hand because the message and the rejected text are both checked; the explicit
        // failure covers the case where nothing is thrown.
        try {
            PlatformAgentDecimal::parse(bad);
            ADD_FAILURE() << "no error";
        } catch (const FormatException& e) {
            EXPECT_STREQ(e.what(), "Invalid decimal");
            EXPECT_EQ(e.source(), bad);
        }
    }
    // Cents past 64 bits fail instead of wrapping.
    EXPECT_EQ(test::readFailure([] { (void)PlatformAgentDecimal::parse("922337203685477580").cents(); }),
              "format: Invalid decimal");
}

// The amount is in yuan cents and the three results are in USDT cents: gross, fee and net.
TEST(PlatformAgentRecords, WithdrawalEstimatesInExactIntegers) {
    const auto rule = PlatformAgentWithdrawRule::fromJson(agentWithdrawRule());
    // 10000 / 7.20 is 1388.88, cut to 1388. The fee of 1 USDT is 100 cents, which leaves 1288.
    EXPECT_EQ(estimateAgentWithdrawal(10000, rule), (PlatformAgentWithdrawEstimate{1388, 100, 1288}));
    // The free-fee limit is inclusive: 50000 pays nothing, and one cent less pays the full 100.
    EXPECT_EQ(estimateAgentWithdrawal(50000, rule), (PlatformAgentWithdrawEstimate{6944, 0, 6944}));
    EXPECT_EQ(estimateAgentWithdrawal(49999, rule), (PlatformAgentWithdrawEstimate{6944, 100, 6844}));
    // 500 / 7.20 gives 69, less than the fee. The net amount stops at 0 and does not go negative.
    EXPECT_EQ(estimateAgentWithdrawal(500, rule), (PlatformAgentWithdrawEstimate{69, 100, 0}));
    EXPECT_EQ(estimateAgentWithdrawal(0, rule), (PlatformAgentWithdrawEstimate{0, 100, 0}));

    auto precise = rule;
    precise.cnyPerUsdt = "7.123456789012345678"; // scale 18: amount x 10^18 needs more than 64 bits
    precise.freeFeeAmount = 0;
    // The exact quotient is about 140381282.5, so the last digit shows that the result is cut and
    // that no precision was lost on the way.
    EXPECT_EQ(estimateAgentWithdrawal(1000000000, precise).grossUsdtCents, 140381282);

    struct Case {
        const char* name;
        std::int64_t amount;
        const char* rate;
        const char* fee;
        std::string failure;
    };
    // Each stage of the calculation has its own limit: the rate must fit 64 bits, the amount
    // scaled up by the rate's decimal places must fit 128 bits, and the quotient must fit 64 bits
    // again. The fee is parsed and turned into cents as well, so 922337203685477580 fails there,
    // because a hundred times that is too large.
    const Case failing[] = {
        {"a zero rate", 10000, "0", "1", "format: Invalid exchange rate"},
        {"a zero rate with decimals", 10000, "0.00", "1", "format: Invalid exchange rate"},
        {"a rate with too many digits", 10000, "7.20000000000000000000", "1", "format: Invalid decimal"},
        {"a rate too fine for 128 bits", 10000, "0.00000000000000000000000000000000000000001", "1",
         "format: Invalid decimal"},
        {"a gross amount past 64 bits", std::numeric_limits<std::int64_t>::max(), "0.000000000000000001", "0",
         "format: Invalid decimal"},
        {"a fee past 64 bits", 1, "7.2", "922337203685477580", "format: Invalid decimal"},
        {"a fee that is no decimal", 1, "7.2", "one", "format: Invalid decimal"},
    };
    for (const auto& c : failing) {
        SCOPED_TRACE(c.name);
        // Works on a copy, so each case differs from the valid rule in its rate and fee only.
        auto changed = rule;
        changed.cnyPerUsdt = c.rate;
        changed.feeUsdt = c.fee;
        EXPECT_EQ(test::readFailure([&] { estimateAgentWithdrawal(c.amount, changed); }), c.failure);
    }
}

// An address is Base58 text over a prefix byte of hex 41, twenty bytes and a checksum, which is
// why it starts with T.
TEST(PlatformAgentRecords, TronAddressesNeedTheirPrefixAndChecksum) {
    const std::string valid[] = {
        "TR7NHqjeKQxGTCi8q8ZY4pL8otSzgjLj6t", // 41 a614f803b6fd780986a42c78ec9c7f77e6ded13c
        "T9yD14Nj9j7xAB4dbGeiX9h8unkKHxuWwb", // 41 and twenty zero bytes
        "TZJozAg1ruapycCicgz31GxvYJ1FraLjZa", // 41 and twenty 0xff bytes
    };
    const std::string alphabet = "123456789ABCDEFGHJKLMNPQRSTUVWXYZabcdefghijkmnopqrstuvwxyz0OIl";
    for (const auto& address : valid) {
        EXPECT_TRUE(isTronAddress(address)) << address;
        // Tries every character of the alphabet at every position. A replacement from Base58 still
        // decodes to something, so the prefix or the checksum has to reject it; the last four must
        // fail as characters.
        for (std::size_t i = 0; i < address.size(); ++i) {
            for (char c : alphabet) {
                // Putting the same character back would leave the address valid.
                if (c == address[i]) continue;
                std::string changed = address;
                changed[i] = c;
                EXPECT_FALSE(isTronAddress(changed)) << changed;
            }
        }
        // One character too few, one too many, and a leading space in place of the T.
        EXPECT_FALSE(isTronAddress(address.substr(0, 33)));
        EXPECT_FALSE(isTronAddress(address + "1"));
        EXPECT_FALSE(isTronAddress(" " + address.substr(1)));
    }
    // The list includes a small t at the start, each of the left-out characters at the end, ones,
    // which Base58 reads as zero bytes, and a two-byte UTF-8 letter.
    for (const char* bad :
         {"", "T", "t9yD14Nj9j7xAB4dbGeiX9h8unkKHxuWwb", "TR7NHqjeKQxGTCi8q8ZY4pL8otSzgjLj60",
          "TR7NHqjeKQxGTCi8q8ZY4pL8otSzgjLjOt", "TR7NHqjeKQxGTCi8q8ZY4pL8otSzgjLjIt",
          "TR7NHqjeKQxGTCi8q8ZY4pL8otSzgjLjlt", "1111111111111111111111111111111111",
          "TR7NHqjeKQxGTCi8q8ZY4pL8otSzgjLj6\xC3\xA9"})
        EXPECT_FALSE(isTronAddress(bad)) << bad;
}

// Both functions judge text typed by a user and report a bad one through their result, not through
// an error.
TEST(PlatformAgentRecords, YuanAmountsAndSlugs) {
    // Results are in cents. At most nine digits may stand before the point and two after it, so
    // 999999999.99 passes and the ten-digit 1234567890 does not. Spaces around the number are
    // ignored. Unlike the decimal parser above, this one accepts a trailing point, so "12." is
    // 1200.
    const std::pair<const char*, std::optional<std::int64_t>> yuan[] = {
        {"12", 1200},
        {"12.5", 1250},
        {"12.", 1200},
        {"0.05", 5},
        {" 3.1 ", 310},
        {"999999999.99", 99999999999},
        {"0", 0},
        {"-1", std::nullopt},
        {"1.234", std::nullopt},
        {"1,000", std::nullopt},
        {"1234567890", std::nullopt},
        {"", std::nullopt},
        {".5", std::nullopt},
        {"1.2.", std::nullopt},
        {"１", std::nullopt},
        {"+1", std::nullopt},
    };
    for (const auto& [text, cents] : yuan)
        EXPECT_EQ(parseAgentYuan(text), cents) << text;

    // The accepted length is 3 to 20: the text ending in t has 20 letters and the one ending in u
    // has 21. Small ASCII letters, digits and single hyphens inside the slug are allowed; a hyphen
    // at either end or two in a row are not.
    const std::pair<const char*, bool> slugs[] = {
        {"ab", false},
        {"-abc", false},
        {"abc-", false},
        {"ab--c", false},
        {"aBc", false},
        {"abc", true},
        {"a-b", true},
        {"abcdefghijklmnopqrst", true},
        {"abcdefghijklmnopqrstu", false},
        {"a1-2b", true},
        {"a_b", false},
        {"ab c", false},
        {"", false},
        {"é-ab", false},
    };
    for (const auto& [slug, wellFormed] : slugs)
        EXPECT_EQ(isAgentSlugWellFormed(slug), wellFormed) << slug;
}

} // namespace
} // namespace orbelle
