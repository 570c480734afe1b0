/*
 * Pins the English catalogue by its keys, argument counts, plural choices and finished texts. The
 * first tests read the catalogue's structure through en(); the later ones format messages, either
 * through AppLocalizations members or straight from the catalogue by key, and compare the results.
 * Loading or setting a locale changes shared state and no fixture resets it here, so each test
 * that formats text selects its locale first. The fixed totals are linked: a new plural key with
 * two arguments changes the key count, the key hash, the argument table and its totals, and the
 * plural set.
 */
#include "app/l10n/app_localization_members.h"
#include "app/l10n/app_localizations.h"
#include "app/l10n/localization_delegate.h"
#include "app/l10n/message_lookup.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <map>
#include <numeric>
#include <set>

namespace orbelle::l10n {
namespace {

// Turns a null catalogue into an exception, so a test that needs English fails with a clear
// message instead of dereferencing null. The callers keep references into the result, such as the
// key list, and copy nothing.
const MessageLookup& en() {
    const MessageLookup* catalog = catalogFor("en");
    if (!catalog) throw std::runtime_error("English catalogue not compiled in");
    return *catalog;
}

TEST(EnglishCatalog, KeysInCodeUnitOrder) {
    const auto& keys = en().keys();
    // An assertion rather than an expectation, since the lines below index the list and call
    // back(), which need it to be non-empty.
    ASSERT_EQ(keys.size(), 1301u);
    EXPECT_EQ(keys[0], "about");
    EXPECT_EQ(keys[1], "aboutBuildVersion");
    EXPECT_EQ(keys.back(), "zhCN");
    // Strictly ascending order also rules out duplicates, because two equal neighbours would fail
    // the comparison. The loop starts at 1 so that i - 1 is valid.
    for (std::size_t i = 1; i < keys.size(); ++i)
        EXPECT_LT(keys[i - 1], keys[i]) << i;
    // Gives a key's index, or keys.size() when it is absent. A missing left-hand key therefore
    // fails the comparisons below, as 1301 is not less than any index.
    const auto pos = [&](std::string_view k) {
        return std::find(keys.begin(), keys.end(), k) - keys.begin();
    };
    // These pairs tell code unit order from alphabetical order that ignores case. In "addRule" and
    // "addedRules" the first difference is 'R' (0x52) against 'e' (0x65), so the capital comes
    // first; "ipVersion" precedes "ipv6Desc" in the same way, with 'V' (0x56) before 'v' (0x76).
    EXPECT_LT(pos("addRule"), pos("addedRules"));
    EXPECT_LT(pos("ipVersion"), pos("ipv6Desc"));
    for (const auto& key : keys)
        EXPECT_FALSE(en().rawTemplate(key)->empty()) << key;
    EXPECT_EQ(en().localeName(), "en");
}

TEST(EnglishCatalog, ArgumentsOfTheMessageFunctions) {
    std::vector<std::string> withArgs;
    // Maps a number of arguments to how many keys take that many. Keys without arguments are
    // skipped before counting, so the map has no entry for 0.
    std::map<int, int> byCount;
    for (const auto& key : en().keys()) {
        const int n = en().argumentCount(key);
        if (n == 0) continue;
        withArgs.push_back(key);
        ++byCount[n];
        // Every argument is used, so the count is the number of distinct arguments.
        std::vector<int> all(n);
        // Arguments are numbered from 1, so a count of 3 expects {1, 2, 3}. A message that
        // declares three but uses only the first and third would yield {1, 3} and fail.
        std::iota(all.begin(), all.end(), 1);
        EXPECT_EQ(en().argumentsUsed(key), all) << key;
    }
    // The total has to match the histogram below: 105 + 25 + 5 + 1 = 136. A key that gains its
    // first argument changes both, while one going from one argument to two only moves between the
    // histogram's entries.
    ASSERT_EQ(withArgs.size(), 136u);
    EXPECT_EQ(withArgs.front(), "aboutBuildVersion");
    EXPECT_EQ(withArgs[1], "accessControlSelectedCount");
    EXPECT_EQ(withArgs.back(), "yearsAgoShort");
    EXPECT_EQ(byCount, (std::map<int, int>{{1, 105}, {2, 25}, {3, 5}, {5, 1}}));
    // Names the five keys behind the {3, 5} entry above; the key checked after the loop is the
    // single one with five arguments.
    for (const char* key : {"agentCommissionLine", "agentLevelNext", "agentRulesLevel",
                            "agentRulesWithdrawFee", "inviteShareText"}) {
        EXPECT_EQ(en().argumentCount(key), 3) << key;
    }
    EXPECT_EQ(en().argumentCount("agentRulesExample"), 5);
    // Zero and -1 mean different things: "account" exists and takes no arguments, while an unknown
    // key gives -1. Code that tests only for zero would take a missing key for one with arguments.
    EXPECT_EQ(en().argumentCount("account"), 0);
    EXPECT_EQ(en().argumentCount("noSuchKey"), -1);
}

// The whole key list, pinned: FNV-1a (64 bits) of the 1,301 keys joined by "\n" in catalogue order.
TEST(EnglishCatalog, KeyListIsPinned) {
    // The start value is the standard 64-bit FNV offset basis. The unsigned type matters, because
    // the multiplication below is meant to wrap modulo 2^64, which is well defined only for
    // unsigned integers.
    std::uint64_t hash = 0xcbf29ce484222325u;
    const auto& keys = en().keys();
    for (std::size_t i = 0; i < keys.size(); ++i) {
        // The separator goes before every key but the first, so none leads or trails. It also
        // keeps key boundaries in the hash: "ab" then "c" would otherwise give the same bytes as
        // "a" then "bc".
        const std::string piece = (i ? "\n" : "") + keys[i];
        // Reading the bytes as unsigned char keeps a value of 0x80 or more from being
        // sign-extended, which would flip the upper bits of the hash on platforms where char is
        // signed.
        for (unsigned char c : piece) {
            // XOR before multiply is what makes this the 1a variant; swapping the two steps gives
            // a different hash.
            hash ^= c;
            hash *= 0x100000001b3u;
        }
    }
    // The hash depends on order as well as spelling, so renaming, adding, removing or moving a key
    // changes it. It can't tell which key differs; the tests around it help to narrow that down.
    EXPECT_EQ(hash, 0x6dc4ef51bd366198u);
}

TEST(EnglishCatalog, EveryArgumentKeyTakesItsArguments) {
    // The rows stand in catalogue order, because the vectors are compared element by element and a
    // correct row in the wrong place fails too. A new row belongs where its key sorts by code
    // unit, not at the end.
    const std::vector<std::pair<std::string, int>> expected = {{"aboutBuildVersion", 1},
                                                               {"accessControlSelectedCount", 1},
                                                               {"addedToLocalProxies", 1},
                                                               {"agentBackupLink", 1},
                                                               {"agentCommissionLine", 3},
                                                               {"agentDomainChangeAvailable", 1},
                                                               {"agentDomainChangePending", 1},
                                                               {"agentEligibilityHint", 2},
                                                               {"agentInviteeLine", 2},
                                                               {"agentInviteePaidTotal", 2},
                                                               {"agentLevelMaxed", 1},
                                                               {"agentLevelNext", 3},
                                                               {"agentPaidInviteesCount", 2},
                                                               {"agentPeople", 1},
                                                               {"agentRejectedReason", 1},
                                                               {"agentRuleFirst", 1},
                                                               {"agentRuleLevel", 1},
                                                               {"agentRuleReversal", 1},
                                                               {"agentRulesBecomeBody", 1},
                                                               {"agentRulesExample", 5},
                                                               {"agentRulesFirstOrder", 1},
                                                               {"agentRulesLevel", 3},
                                                               {"agentRulesLevelBase", 2},
                                                               {"agentRulesSettle", 1},
                                                               {"agentRulesWithdrawFee", 3},
                                                               {"agentRulesWithdrawMethod", 1},
                                                               {"agentRulesWithdrawRate", 1},
                                                               {"agentSlugAvailable", 1},
                                                               {"agentSubmittedAt", 1},
                                                               {"agentWithdrawAmountHint", 2},
                                                               {"agentWithdrawConversion", 1},
                                                               {"agentWithdrawInactiveNote", 1},
                                                               {"agentWithdrawMinimum", 1},
                                                               {"agentWithdrawalLine", 2},
                                                               {"agentWithdrawalRejectReason", 1},
                                                               {"agentWithdrawalTxid", 1},
                                                               {"agentWithdrawingAmount", 1},
                                                               {"alreadyInLocalProxies", 1},
                                                               {"clearDataFailed", 1},
                                                               {"coreBlockedByPolicyTip", 1},
                                                               {"crashDetectedTip", 1},
                                                               {"customIssueCoreRejected", 1},
                                                               {"customIssueDialerLoop", 2},
                                                               {"customIssueDuplicateName", 1},
                                                               {"customIssueGroupLoop", 1},
                                                               {"customIssueInvalidEmptyFallback", 1},
                                                               {"customIssueInvalidFilter", 2},
                                                               {"customIssueMissingDialer", 1},
                                                               {"customIssueMissingProviders", 1},
                                                               {"customIssueMissingProxies", 1},
                                                               {"customIssueReservedName", 1},
                                                               {"daysAgo", 1},
                                                               {"daysAgoShort", 1},
                                                               {"deleteMultipTip", 1},
                                                               {"details", 1},
                                                               {"dialerProxyLoopStopped", 1},
                                                               {"emptyTip", 1},
                                                               {"existsTip", 1},
                                                               {"failedCount", 1},
                                                               {"failedItem", 2},
                                                               {"geoSkipped", 1},
                                                               {"geoUpdated", 1},
                                                               {"hoursAgo", 1},
                                                               {"hoursAgoShort", 1},
                                                               {"invalidPolicy", 1},
                                                               {"invalidRuleSet", 1},
                                                               {"invalidSubRule", 1},
                                                               {"inviteBannerSubtitle", 2},
                                                               {"inviteDays", 1},
                                                               {"inviteDaysUnit", 1},
                                                               {"inviteFriendBuys", 1},
                                                               {"inviteInviteeGift", 1},
                                                               {"inviteMonths", 1},
                                                               {"inviteMonthsUnit", 1},
                                                               {"invitePendingNote", 1},
                                                               {"invitePosterHeadline", 1},
                                                               {"inviteRecordBought", 2},
                                                               {"inviteRecordRegistered", 1},
                                                               {"inviteRemind", 2},
                                                               {"inviteRuleBonus", 1},
                                                               {"inviteRulesIntro", 1},
                                                               {"inviteShareText", 3},
                                                               {"inviteShareTextPlain", 2},
                                                               {"itemsCount", 1},
                                                               {"lineIssueTip", 2},
                                                               {"maxLengthTip", 2},
                                                               {"minutesAgo", 1},
                                                               {"minutesAgoShort", 1},
                                                               {"mitmCertutilMissing", 1},
                                                               {"mitmFileTooLarge", 1},
                                                               {"mitmModuleScriptsChanged", 1},
                                                               {"monthsAgo", 1},
                                                               {"monthsAgoShort", 1},
                                                               {"networkAccessDeniedError", 1},
                                                               {"networkBadResponseError", 1},
                                                               {"networkNotFoundError", 1},
                                                               {"networkRequestFailed", 1},
                                                               {"networkServerError", 1},
                                                               {"platformDeviceLastActive", 1},
                                                               {"platformDeviceQuotaShort", 2},
                                                               {"platformDeviceQuotaUsage", 2},
                                                               {"platformDeviceRemoved", 1},
                                                               {"platformGoogleVerifyEmail", 1},
                                                               {"platformLimitHint", 2},
                                                               {"platformLimitThisDevice", 1},
                                                               {"platformQrExpiresIn", 1},
                                                               {"portTip", 1},
                                                               {"safeModeAppTitle", 1},
                                                               {"secondsCount", 1},
                                                               {"simpleAutoSelectCurrent", 1},
                                                               {"simpleExhaustedNotice", 1},
                                                               {"simpleLineRenewMessage", 2},
                                                               {"simpleLineUpgradeMessage", 2},
                                                               {"simplePlanExpiry", 2},
                                                               {"simpleRemainingPercent", 1},
                                                               {"simpleTodayAt", 1},
                                                               {"simpleUpdatedAt", 1},
                                                               {"singleValueTip", 1},
                                                               {"storeBenefitsTitle", 1},
                                                               {"storeConfirmedHandlingFee", 1},
                                                               {"storeCurrentPlan", 1},
                                                               {"storeGroupTabLabel", 1},
                                                               {"storeHandlingFeeDetails", 2},
                                                               {"storeMonthlyEquivalent", 1},
                                                               {"storePaymentDevices", 1},
                                                               {"storePaymentReadyNotice", 1},
                                                               {"storePaymentRemaining", 1},
                                                               {"storePeriodMonths", 2},
                                                               {"storeReplaceOrderConfirm", 2},
                                                               {"storeSubscriptionMonths", 1},
                                                               {"trafficPeak", 1},
                                                               {"trafficTotal", 1},
                                                               {"urlTip", 1},
                                                               {"validUntil", 1},
                                                               {"yearsAgo", 1},
                                                               {"yearsAgoShort", 1}};
    // Built from the catalogue's side, so the comparison works both ways: a key that gains
    // arguments without a row here fails just as a row whose key has lost them does.
    std::vector<std::pair<std::string, int>> actual;
    for (const auto& key : en().keys())
        if (const int n = en().argumentCount(key); n > 0) actual.emplace_back(key, n);
    EXPECT_EQ(actual, expected);
}

TEST(EnglishCatalog, PluralKeys) {
    // Only the keys matter here, not their order, as both sides are sets. The same keys also
    // appear in the plural table of the catalogue conformance test, which checks that table
    // against English, so a change to one needs the other.
    const std::set<std::string> expected = {"accessControlSelectedCount",
                                            "daysAgo",
                                            "daysAgoShort",
                                            "hoursAgo",
                                            "hoursAgoShort",
                                            "inviteDays",
                                            "inviteDaysUnit",
                                            "inviteMonths",
                                            "inviteMonthsUnit",
                                            "inviteRemind",
                                            "itemsCount",
                                            "minutesAgo",
                                            "minutesAgoShort",
                                            "monthsAgo",
                                            "monthsAgoShort",
                                            "secondsCount",
                                            "simplePlanExpiry",
                                            "storePeriodMonths",
                                            "storeSubscriptionMonths",
                                            "yearsAgo",
                                            "yearsAgoShort"};
    std::set<std::string> plural;
    int withOne = 0;
    for (const auto& key : en().keys()) {
        if (!en().isPlural(key)) continue;
        plural.insert(key);
        // The raw template is searched because formatted output no longer shows which branches a
        // message offers. The pointer can be dereferenced since the key comes from the catalogue's
        // own list.
        const std::string& raw = *en().rawTemplate(key);
        if (raw.find("one{") != std::string::npos) ++withOne;
        // English has only the "one" and "other" plural categories for counts, so a "few" or
        // "many" branch could never be chosen by its plural rule.
        EXPECT_EQ(raw.find("few{"), std::string::npos) << key;
        EXPECT_EQ(raw.find("many{"), std::string::npos) << key;
    }
    EXPECT_EQ(plural, expected);
    // Of the 21 plural keys, 15 contain a "one" branch and 6 do not. Adding or dropping such a
    // branch changes this number even though the key set above stays the same.
    EXPECT_EQ(withOne, 15);
}

// Arguments for a member call: texts "A", "B", ...; every number argument is `count`.
std::vector<MessageArg> sampleArgs(std::string_view kinds, std::int64_t count) {
    std::vector<MessageArg> args;
    for (std::size_t i = 0; i < kinds.size(); ++i) {
        if (kinds[i] == 'n')
            args.emplace_back(count);
        else
            args.emplace_back(std::string(1, char('A' + i)));
    }
    return args;
}

TEST(EnglishCatalog, MembersCarryTheCatalogueTexts) {
    const auto members = appLocalizationMembers();
    // Fewer members than the 1301 keys means that some catalogue texts have no member and can be
    // reached only by key. The loops below run over members, so they say nothing about those keys.
    ASSERT_EQ(members.size(), 798u);
    for (std::size_t i = 1; i < members.size(); ++i)
        EXPECT_LT(members[i - 1].key, members[i].key);

    // Without a catalogue every member falls back to the English text it carries; with the English
    // catalogue the text comes from the catalogue. Both must agree for every member and count.
    const auto fallback = AppLocalizations::load("de_DE");
    std::vector<std::vector<std::string>> fallbackTexts;
    for (const auto& m : members) {
        // Both assertions guard the calls that follow: the key has to exist, and `argumentKinds`
        // has to hold one character per argument, or sampleArgs would build a list of the wrong
        // length.
        ASSERT_TRUE(en().contains(m.key)) << m.key;
        ASSERT_EQ(static_cast<int>(m.argumentKinds.size()), en().argumentCount(m.key)) << m.key;
        auto& texts = fallbackTexts.emplace_back();
        // The counts cover zero, the singular, small plurals and 21, which ends in 1 but is still
        // plural in English. A rule that looked only at the last digit would pass the first four
        // and fail on 21.
        for (std::int64_t count : {0, 1, 2, 5, 21})
            texts.push_back(m.call(fallback, sampleArgs(m.argumentKinds, count)));
    }
    const auto english = AppLocalizations::load("en");
    for (std::size_t i = 0; i < members.size(); ++i) {
        const auto& m = members[i];
        // Index into the texts stored for this member. It works only while this loop lists the
        // same counts in the same order as the one that filled fallbackTexts.
        int c = 0;
        for (std::int64_t count : {0, 1, 2, 5, 21}) {
            const auto args = sampleArgs(m.argumentKinds, count);
            // The stored fallback is compared with two other routes: the member while English is
            // loaded, and the catalogue formatted directly by key. When only the first differs,
            // the fault lies in how the member passes its key or arguments on, not in the
            // template.
            EXPECT_EQ(m.call(english, args), fallbackTexts[i][c]) << m.key << " count " << count;
            EXPECT_EQ(en().format(m.key, args), fallbackTexts[i][c]) << m.key << " count " << count;
            ++c;
        }
    }
}

TEST(EnglishCatalog, ExactTexts) {
    for (const char* locale : {"en", "de_DE"}) { // from the catalogue, then from the members' defaults
        // Both passes share the same expectations, so the trace adds the locale to a failure
        // message and shows which source gave the wrong text.
        SCOPED_TRACE(locale);
        const auto l = AppLocalizations::load(locale);
        EXPECT_EQ(l.secondsCount(1), "1 second");
        // Zero takes the plural form in English, so only a count of exactly 1 gives "second".
        EXPECT_EQ(l.secondsCount(0), "0 seconds");
        EXPECT_EQ(l.secondsCount(2), "2 seconds");
        EXPECT_EQ(l.daysAgoShort(1), "1d ago");
        EXPECT_EQ(l.inviteDaysUnit(1), "day");
        EXPECT_EQ(l.inviteDaysUnit(5), "days");
        EXPECT_EQ(l.storeSubscriptionMonths(1), "Pay once for 1 month");
        EXPECT_EQ(l.storeSubscriptionMonths(12), "Pay once for 12 months");
        // The count is the second argument here, and the first is plain text. The choice therefore
        // has to look at the 1, not at "Pro", to give "1 day left".
        EXPECT_EQ(l.simplePlanExpiry("Pro", 1), "Pro · 1 day left");
        EXPECT_EQ(l.simplePlanExpiry("Pro", 0), "Pro · 0 days left");
        // The plural choice covers the verb as well as the noun: 1 gives "friend hasn’t" and 3
        // gives "friends haven’t". The "7 days" is ready-made text and plays no part in the
        // choice.
        EXPECT_EQ(l.inviteRemind(1, "7 days"), "1 friend hasn’t ordered yet. Their first order gets 7 days.");
        EXPECT_EQ(l.inviteRemind(3, "7 days"),
                  "3 friends haven’t ordered yet. Their first order gets 7 days.");
        EXPECT_EQ(l.storePeriodMonths("Pro", 12), "Pro · 12 months");
        // The first argument appears twice in this sentence, yet the key counts as having three
        // arguments, because the count is of distinct ones.
        EXPECT_EQ(
            l.agentRulesWithdrawFee("50", "1", "2"),
            "Below 50 a 1 USDT fee applies, waived from 50; an address that never held USDT costs another 2 "
            "USDT;");
        EXPECT_EQ(
            l.agentRulesExample("$10", "$3", "$20", 2, "$4"),
            "Example: friend A first pays $10 and you earn $3; A later renews for $20, and if you are L2 by "
            "then you earn $4.");
        EXPECT_EQ(l.inviteHeroTitle(), "Invite friends,\nrenew for free");
        // The trailing space is part of the text, so trimming templates while editing or loading
        // them would break this.
        EXPECT_EQ(l.inviteInviteeGiftLabel().back(), ' ');
        EXPECT_EQ(l.autoText(), "Auto");
        // Numbers in plain digits, no grouping; text arguments are never read as placeholders.
        EXPECT_EQ(l.platformDeviceQuotaShort(1000, 25000), "1000 / 25000");
        EXPECT_EQ(l.networkServerError(503), "The server ran into a problem (HTTP 503). Try again later");
        // An inserted value is not scanned again. If it were, "{p1}" would be taken for a
        // placeholder, and the plural syntax passed as a plan name below would be evaluated
        // instead of shown.
        EXPECT_EQ(l.emptyTip("{p1}"), "{p1} cannot be empty");
        EXPECT_EQ(l.simplePlanExpiry("{p2, plural, other{x}}", 2), "{p2, plural, other{x}} · 2 days left");
    }
}

TEST(EnglishCatalog, CatalogueOnlyTexts) {
    setCurrentLocale("en");
    EXPECT_EQ(en().format("customIssueDialerLoop", {std::string("a"), std::string("b")}),
              "a dials through b, which leads back to a, so the dial loops");
    // Leaving the arguments out and passing an empty list are equivalent for a message that takes
    // none. The leading space belongs to the text.
    EXPECT_EQ(en().format("entries"), " entries");
    EXPECT_EQ(en().format("entries", {}), " entries");
    EXPECT_EQ(en().format("ruleTextInvalid"),
              "The rule must start with a supported type, such as DOMAIN,example.com,DIRECT");
    // An unknown key is reported by an empty optional, not by an exception. Wrong or missing
    // arguments for a known key throw instead, as the last two checks show.
    EXPECT_EQ(en().format("missingKey"), std::nullopt);
    // A whole-valued double counts as its integer; other doubles keep their fraction.
    const MessageArg one[] = {1.0}, half[] = {2.5}, zero[] = {std::int64_t{0}};
    // 1.0 has to pick the singular and also print without a fraction, giving "1 item". 2.5 keeps
    // its fraction and takes the plural.
    EXPECT_EQ(en().format("itemsCount", one), "1 item");
    EXPECT_EQ(en().format("itemsCount", half), "2.5 items");
    EXPECT_EQ(en().format("itemsCount", zero), "0 items");
    // A text is rejected as a count even when it looks like a number; "1" is not converted.
    // Callers have to pass the count as a numeric argument.
    const MessageArg text[] = {std::string("1")};
    EXPECT_THROW(en().format("itemsCount", text), std::invalid_argument);
    EXPECT_THROW(en().format("itemsCount"), std::invalid_argument);
}

} // namespace
} // namespace orbelle::l10n
