// The agent screens' rules without widgets: money, dates and rates, the status badge, the rule
// sections, the level cells, the withdrawal checks and estimate, the slug hint and formatters, and
// the promo QR image with its file name.
#include "app/common/qr_matrix.h"
#include "app/features/agent_apply_page.h"
#include "app/features/agent_format.h"
#include "app/features/agent_records_pages.h"
#include "app/features/agent_rules_page.h"
#include "app/features/agent_withdraw_page.h"
#include "app/l10n/app_localizations.h"
#include "testing/screen_harness.h"
#include "vessa_ui/text/text.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>
#include <memory>

namespace orbelle {
namespace {

// Builds rules whose numbers follow from the level, so expected texts can be worked out by hand.
// Level n needs (n - 1) * 50 paid invites and earns 10 + 5n percent: L1 has 0 and 15 %, L2 50 and
// 20 %, L3 100 and 25 %, L4 150 and 30 %. The levels stay in the order given, which some tests
// rely on.
PlatformAgentRules agentFormatRules(std::vector<std::int64_t> levels) {
    PlatformAgentRules rules;
    rules.firstOrderRate = 30;
    rules.confirmDays = 7;
    for (std::int64_t level : levels)
        rules.levels.push_back({level, (level - 1) * 50, 10.0 + level * 5});
    rules.withdraw = {5000, "7.20", 50000, "1", "1.5"};
    return rules;
}

TEST(AgentFormatTest, MoneyRatesAndDatesReadAsWritten) {
    // Amounts are whole hundredths of a yuan. The minus sign is U+2212, not a hyphen, and stands
    // before the currency mark; the second argument adds a plus to amounts that are not negative,
    // zero included.
    EXPECT_EQ(agentCny(123456789), "¥1,234,567.89");
    EXPECT_EQ(agentCny(-5), "\u2212¥0.05");
    EXPECT_EQ(agentCny(0, true), "+¥0.00");
    EXPECT_EQ(agentCny(7), "¥0.07");
    EXPECT_EQ(agentCny(-300, true), "\u2212¥3.00");
    // The magnitude of INT64_MIN is one more than INT64_MAX, so negating it as a signed number
    // would overflow.
    EXPECT_EQ(agentCny(INT64_MIN), "\u2212¥92,233,720,368,547,758.08"); // no overflow at the edge
    // A negative USDT amount reads as zero, while agentCny keeps the sign.
    EXPECT_EQ(agentUsdt(-1), "0.00");
    EXPECT_EQ(agentUsdt(100000), "1,000.00");
    // Rates are rounded to one decimal and a zero decimal is dropped: 12.04 rounds to 12.0 and
    // reads 12%, and 99.96 rounds up to 100%.
    const std::vector<std::pair<double, std::string>> rates{
        {30, "30%"}, {12.5, "12.5%"}, {12.04, "12%"}, {12.06, "12.1%"}, {0, "0%"}, {99.96, "100%"}};
    for (const auto& [rate, text] : rates)
        EXPECT_EQ(agentRate(rate), text) << rate;

    const char* saved = std::getenv("TZ");
    // Copied now because a later setenv may overwrite or free the text that getenv returned. After
    // this the pointer only tells whether TZ was set at all.
    const std::string keep = saved ? saved : "";
    setenv("TZ", "America/New_York", 1);
    // tzset makes the C library read TZ again, so it follows each change.
    tzset();
    EXPECT_EQ(agentDate(0), "1969-12-31");
    // Times are in seconds and are written in local time. New York is five hours behind UTC at the
    // epoch, so 0 falls on the evening before.
    EXPECT_EQ(agentDateTime(0), "1969-12-31 19:00");
    setenv("TZ", "UTC", 1);
    tzset();
    EXPECT_EQ(agentDate(1767225600), "2026-01-01");
    EXPECT_EQ(agentDate(-62135596800), "1-01-01"); // the year is not padded
    // TZ belongs to the whole process and would affect later tests. If it was unset before, it is
    // removed again, since an empty TZ does not mean the same as none.
    saved ? setenv("TZ", keep.c_str(), 1) : unsetenv("TZ");
    tzset();

    EXPECT_EQ(agentHostOf("lucky"), "lucky." + std::string(agentParentDomain()));
    EXPECT_FALSE(agentParentDomain().empty());
}

TEST(AgentFormatTest, TheBadgeFollowsTheStage) {
    const AppLocalizations l10n = AppLocalizations::load("en");
    PlatformAgentOverview o;
    // The fields are the count reached, the count required and whether the agent is eligible.
    // Until a status is set the badge gives this progress, and the count is not capped, so 12 of
    // 10 reads "12 / 10".
    o.eligibility = {3, 10, false};
    EXPECT_EQ(agentStatusBadge(l10n, o), (AgentStatusBadgeLook{"3 / 10", AgentTone::accent}));
    o.eligibility = {12, 10, true};
    EXPECT_EQ(agentStatusBadge(l10n, o), (AgentStatusBadgeLook{"12 / 10", AgentTone::success}));
    // active has to stay last: the level check after the loop goes on with the same overview and
    // needs that status.
    const std::vector<std::tuple<PlatformAgentStatus, std::string, AgentTone>> cases{
        {PlatformAgentStatus::pending, "In review", AgentTone::accent},
        {PlatformAgentStatus::rejected, "Declined", AgentTone::error},
        {PlatformAgentStatus::suspended, "Paused", AgentTone::warning},
        {PlatformAgentStatus::frozen, "Frozen", AgentTone::error},
        {PlatformAgentStatus::revoked, "Revoked", AgentTone::neutral},
        {PlatformAgentStatus::active, "Active", AgentTone::accent}};
    for (const auto& [status, label, tone] : cases) {
        o.status = status;
        EXPECT_EQ(agentStatusBadge(l10n, o), (AgentStatusBadgeLook{label, tone})) << label;
    }
    o.level = PlatformAgentLevel{};
    o.level->level = 2;
    o.level->rate = 25;
    // The personal rate wins over the level's own 25. With a level present the badge gives level
    // and rate in place of the word Active.
    o.level->rateOverride = 27.5;
    EXPECT_EQ(agentStatusBadge(l10n, o).label, "L2 · 27.5%");
}

TEST(AgentFormatTest, RuleSectionsTakeLevelThreeForTheExampleElseTheLast) {
    const AppLocalizations l10n = AppLocalizations::load("en");
    PlatformAgentOverview o;
    o.eligibility.required = 10;
    // Level 3 is missing here, so the example falls back to the last level listed, L4. The first
    // payment earns 30 % of ¥30.00, which is ¥9.00, and the renewal earns 30 % of ¥100.00, which
    // is ¥30.00.
    o.rules = agentFormatRules({1, 2, 4});
    std::vector<AgentRuleSection> sections = agentRuleSections(l10n, o);
    // ASSERT, because the lines below index into the sections.
    ASSERT_EQ(sections.size(), 4u);
    EXPECT_EQ(sections[0].lines, std::vector<std::string>{l10n.agentRulesBecomeBody(10)});
    // L1 needs nobody; the others name their minimum; first orders earn 30 %, L4 earns 30 %.
    EXPECT_EQ(sections[1].lines[1], "L1: 15% from the start;");
    EXPECT_EQ(sections[1].lines[2], "L2: 20% from 50 paid invites;");
    EXPECT_EQ(
        sections[1].example,
        "Example: friend A first pays ¥30.00 and you earn ¥9.00; A later renews for ¥100.00, and if you are "
        "L4 by then you earn ¥30.00.");
    EXPECT_EQ(sections[2].lines[1], "1 USDT = ¥7.20;");

    // Level 3 now stands in the middle of a descending list, which proves that it is found by
    // number and not by position. Its 25 % of ¥100.00 gives ¥25.00.
    o.rules = agentFormatRules({4, 3, 1});
    EXPECT_NE(agentRuleSections(l10n, o)[1].example->find("L3 by then you earn ¥25.00"), std::string::npos);
    // Without levels there is no rate for an example, so the section has none, and the lines for
    // single levels disappear.
    o.rules = agentFormatRules({});
    sections = agentRuleSections(l10n, o);
    EXPECT_EQ(sections[1].lines.size(), 3u); // first order, recurring, settling
    EXPECT_FALSE(sections[1].example);
}

TEST(AgentFormatTest, ARuleSectionNumbersItsLinesOnlyWhenItHasSeveral) {
    ::test::ScreenHost host;
    // Builds the section's widgets and collects the text of each Text among them, in the order
    // findChildren gives. The unique_ptr deletes the view at the end of the call, so only copied
    // strings leave it.
    const auto texts = [&](const AgentRuleSection& section) {
        std::unique_ptr<QWidget> view(agentRuleSectionView(section, false, host.host()));
        std::vector<QString> out;
        for (vessa::Text* text : view->findChildren<vessa::Text*>())
            out.push_back(text->text());
        return out;
    };
    // The title keeps the number it was given. A single line gets no number, while two lines
    // become "1. a" and "2. b"; the example is never counted as a line.
    EXPECT_EQ(texts({"4. Please note", {"Only one."}, {}}),
              (std::vector<QString>{"4. Please note", "Only one."}));
    EXPECT_EQ(texts({"Rates", {"a", "b"}, "e.g."}), (std::vector<QString>{"Rates", "1. a", "2. b", "e.g."}));
}

TEST(AgentFormatTest, LevelCellsAndCaptionsFollowTheAgentsLevel) {
    const AppLocalizations l10n = AppLocalizations::load("en");
    // L1 to L3 earn 15, 20 and 25 % and need 0, 50 and 100 paid invites. The agent is on L2 with
    // 60 invites and a personal rate of 22.
    const PlatformAgentRules rules = agentFormatRules({1, 2, 3});
    PlatformAgentLevel level;
    level.level = 2;
    level.rate = 20;
    level.rateOverride = 22;
    level.paidInvitees = 60;
    level.nextLevel = 3;
    level.nextLevelMin = 100;
    const std::vector<AgentRateCellLook> cells = agentLevelCells(rules, level);
    ASSERT_EQ(cells.size(), 3u);
    // The tone depends on the place relative to the agent's level: success below it, accent on it,
    // neutral above it.
    EXPECT_EQ(cells[0], (AgentRateCellLook{15, "L1", AgentTone::success}));
    EXPECT_EQ(cells[1], (AgentRateCellLook{22, "L2", AgentTone::accent})); // the override rate
    EXPECT_EQ(cells[2], (AgentRateCellLook{25, "L3", AgentTone::neutral}));
    // While remaining is unset, the gap is worked out as 100 - 60 = 40. The 30% is the first-order
    // rate from the rules, not the 25 % that L3 earns.
    EXPECT_EQ(agentLevelCaption(l10n, rules, level), l10n.agentLevelNext(40, 3, "30%"));
    EXPECT_EQ(agentLevelCount(l10n, level), "60 / " + l10n.agentPeople(100));
    // A given remaining value takes precedence over the computed 40.
    level.remaining = 7;
    EXPECT_EQ(agentLevelCaption(l10n, rules, level), l10n.agentLevelNext(7, 3, "30%"));
    // Without a next level the count drops its target, even though nextLevelMin still holds 100.
    level.nextLevel.reset();
    EXPECT_EQ(agentLevelCaption(l10n, rules, level), l10n.agentLevelMaxed("30%"));
    EXPECT_EQ(agentLevelCount(l10n, level), l10n.agentPeople(60));
    // All three listed levels lie below 9, so each cell takes the tone of a level already passed.
    level.level = 9; // a level the rules do not list: no accent cell
    for (const AgentRateCellLook& cell : agentLevelCells(rules, level))
        EXPECT_EQ(cell.tone, AgentTone::success);
}

TEST(AgentFormatTest, WithdrawalChecksAndTheDomainRule) {
    PlatformAgentOverview o;
    o.status = PlatformAgentStatus::active;
    o.rules.withdraw.minAmount = 5000;
    EXPECT_FALSE(agentCanWithdraw(o)); // no balance
    // A balance equal to the minimum is enough; one hundredth less is not.
    o.balance = PlatformAgentBalance{.available = 5000};
    EXPECT_TRUE(agentCanWithdraw(o));
    o.balance->available = 4999;
    EXPECT_FALSE(agentCanWithdraw(o));

    using Issue = PlatformAgentWithdrawIssue;
    // Checked against a balance of 10000 and a minimum of 5000, in hundredths. "50" parses to 5000
    // and just passes, "49.99" gives 4999, and "100.01" gives 10001, one more than the balance. A
    // typed zero counts as empty, not as too small.
    const std::vector<std::pair<std::string, std::optional<Issue>>> amounts{
        {"", Issue::empty},
        {"0", Issue::empty},
        {"0.00", Issue::empty},
        {"49.99", Issue::belowMinimum},
        {"50", std::nullopt},
        {"10.5", Issue::belowMinimum},
        {"100.01", Issue::exceedsBalance}};
    for (const auto& [text, issue] : amounts)
        EXPECT_EQ(agentWithdrawIssue(parseAgentYuan(text), 10000, 5000), issue) << text;
    EXPECT_EQ(parseAgentYuan("10.5"), 1050);
    // The minimum is 0 here, so only the balance check can object.
    EXPECT_EQ(agentWithdrawIssue(1, 0, 0), Issue::exceedsBalance); // no balance: any amount is too much

    PlatformAgentDomain domain;
    EXPECT_TRUE(agentDomainChangeAllowed(domain, 1000));
    // The change is allowed from this very second on; 999 is still too early.
    domain.changeAvailableAt = 1000;
    EXPECT_TRUE(agentDomainChangeAllowed(domain, 1000));
    EXPECT_FALSE(agentDomainChangeAllowed(domain, 999));
    // The date is cleared so that the pending change alone has to block a new one.
    domain.changeAvailableAt.reset();
    domain.pendingChange = PlatformAgentPendingDomain{"next"};
    EXPECT_FALSE(agentDomainChangeAllowed(domain, 1000));
}

TEST(AgentFormatTest, TheEstimateShowsDashesWhenItCannotBeComputed) {
    PlatformAgentWithdrawRule rule{5000, "7.20", 50000, "1", "1.5"};
    // 720000 hundredths are ¥7,200.00, and divided by 7.20 they give 1,000 USDT. The fee is waived
    // at this amount, so the third text equals the first. The smaller 7200 in the next check is
    // charged the fee of 1.
    EXPECT_EQ(agentEstimateTexts(720000, rule, "Waived"),
              (AgentEstimateTexts{"1,000.00 USDT", "Waived", "1,000.00 USDT", "1.5"}));
    EXPECT_EQ(agentEstimateTexts(7200, rule, "Waived").fee, "\u22121.00 USDT");
    // All four texts become dashes together, so no half-filled estimate appears. This covers a
    // missing amount, an amount of zero, a rate of "0", by which nothing can be divided, and
    // "7,2", which is not read as a number.
    const AgentEstimateTexts none{"—", "—", "—", "—"};
    EXPECT_EQ(agentEstimateTexts(std::nullopt, rule, "Waived"), none);
    EXPECT_EQ(agentEstimateTexts(0, rule, "Waived"), none);
    rule.cnyPerUsdt = "0";
    EXPECT_EQ(agentEstimateTexts(7200, rule, "Waived"), none);
    rule.cnyPerUsdt = "7,2";
    EXPECT_EQ(agentEstimateTexts(7200, rule, "Waived"), none);
}

TEST(AgentFormatTest, InputFormattersKeepOnlyWhatMayBeTyped) {
    // Plays one edit through the formatters in order. Each receives the output of the one before
    // it, but the same old value, and the caret sits at the end of both texts.
    const auto typed = [](const std::vector<vessa::TextInputFormatter>& formatters, const QString& before,
                          const QString& after) {
        vessa::TextEditingValue value{after, vessa::TextSelection::collapsed(int(after.size()))};
        for (const auto& f : formatters)
            value = f({before, vessa::TextSelection::collapsed(int(before.size()))}, value);
        return value.text;
    };
    const auto slug = agentSlugFormatters();
    // Capitals are lowered, while the space is removed rather than replaced.
    EXPECT_EQ(typed(slug, "", "Ab c"), "abc");
    EXPECT_EQ(typed(slug, "a", "aB"), "ab");
    EXPECT_EQ(typed(slug, "ab", "ab."), "ab");
    // The slug is limited to 20 characters, so the 21st does not get in.
    EXPECT_EQ(typed(slug, QString(20, 'a'), QString(21, 'a')), QString(20, 'a'));
    // Takes a single formatter by its position, so reordering the list changes what is tested.
    // Changing the text must leave the selection from 1 to 2 as it was.
    const vessa::TextEditingValue kept =
        slug[2]({"", {}}, {QStringLiteral("ABC"), vessa::TextSelection{1, 2}});
    EXPECT_EQ(kept.selection, (vessa::TextSelection{1, 2}));

    const std::vector<vessa::TextInputFormatter> amount{agentAmountFormatter()};
    // An amount may have two decimals and nine whole digits; a third decimal or a tenth digit is
    // dropped. The last case starts from an empty field, so getting "12.34" shows that the valid
    // beginning of a pasted text is kept instead of the whole edit being refused.
    EXPECT_EQ(typed(amount, "10.5", "10.55"), "10.55");
    EXPECT_EQ(typed(amount, "10.55", "10.555"), "10.55");
    EXPECT_EQ(typed(amount, "123456789", "1234567890"), "123456789");
    EXPECT_EQ(typed(amount, "1", "1a"), "1");
    EXPECT_EQ(typed(amount, "", "12.345x"), "12.34");
}

TEST(AgentFormatTest, TheSlugHintNamesTheFirstConditionThatHolds) {
    const AppLocalizations l10n = AppLocalizations::load("en");
    using Kind = AgentSlugHintKind;
    const auto answer = [](std::string slug, bool available, std::optional<PlatformAgentSlugIssue> issue) {
        return PlatformAgentSlugCheck{std::move(slug), available, issue};
    };
    // A state is the slug, whether a check is running, and the last answer. The form of the slug
    // is judged first, so a malformed one is an error without any answer. A running check comes
    // next, and an answer counts only if it is for the same slug. An empty hint means there is
    // nothing to say yet.
    const std::vector<std::pair<AgentSlugState, AgentSlugHint>> cases{
        {{"", false, {}}, {}},
        {{"ab", false, {}}, {Kind::error, l10n.agentSlugInvalid()}},
        {{"-ab", false, {}}, {Kind::error, l10n.agentSlugInvalid()}},
        {{"a--b", false, {}}, {Kind::error, l10n.agentSlugInvalid()}},
        {{"abc", true, {}}, {Kind::checking, l10n.agentSlugChecking()}},
        {{"abc", false, {}}, {}},
        {{"abc", false, answer("abc", true, {})},
         {Kind::success, l10n.agentSlugAvailable(agentHostOf("abc"))}},
        // An answer for another slug (the service normalised it) is no answer for this one.
        {{"abc", false, answer("abd", true, {})}, {}},
        {{"abc", false, answer("abc", false, PlatformAgentSlugIssue::taken)},
         {Kind::error, l10n.agentSlugTaken()}},
        {{"abc", false, answer("abc", false, PlatformAgentSlugIssue::reserved)},
         {Kind::error, l10n.agentSlugReserved()}},
        {{"abc", false, answer("abc", false, PlatformAgentSlugIssue::cooldown)},
         {Kind::error, l10n.agentSlugCooldown()}},
        {{"abc", false, answer("abc", false, std::nullopt)}, {Kind::error, l10n.agentSlugUnavailable()}}};
    for (const auto& [state, hint] : cases)
        EXPECT_EQ(agentSlugHint(l10n, state), hint) << state.slug;
}

TEST(AgentFormatTest, RowsShortenAddressesAndShowRefunds) {
    const AppLocalizations l10n = AppLocalizations::load("en");
    EXPECT_EQ(agentShortAddress("TABCDEFGHIJK"), "TABCDEFGHIJK");
    // Twelve characters stay whole. From thirteen on, the first six and the last four are kept
    // around an ellipsis.
    EXPECT_EQ(agentShortAddress("TABCDEFGHIJKL"), "TABCDE…IJKL");
    PlatformAgentCommission refund;
    refund.emailMasked = "a***@x.test";
    refund.orderAmount = 1500;
    refund.rule = "agent_level";
    refund.rate = 20;
    // -300 is 20 % of the order's 1500, taken back. The row reads as a reversal although rule and
    // status are those of an ordinary settled commission. No time is set, so its date is that of
    // 0.
    refund.amount = -300;
    refund.status = PlatformAgentCommissionStatus::settled;
    const AgentRecordLook look = agentCommissionLook(l10n, refund);
    EXPECT_EQ(look.subtitle, l10n.agentRuleReversal(agentDate(0)));
    EXPECT_EQ(look.amount, "\u2212¥3.00");
    EXPECT_EQ(look.amountTone, AgentTone::error);
    PlatformAgentWithdrawal payout;
    payout.amount = 10000;
    payout.address = "TABCDEFGHIJKLMNOP";
    payout.txid = "abc";
    // The reason is present but empty, and an empty reason must not take the place of the
    // transaction id.
    payout.rejectReason = "";
    const AgentRecordLook paid = agentWithdrawalLook(l10n, payout);
    EXPECT_EQ(paid.detail, l10n.agentWithdrawalTxid("abc"));
    // The amount of 10000 is set, yet the row has a dash, so this column is not filled from that
    // field.
    EXPECT_EQ(paid.amount, "—");
}

TEST(AgentFormatTest, TheQrImageIsTwelvePixelsAModuleAndItsNameIsCleaned) {
    const std::string url = "https://lucky.agent.orbelle.test";
    const QImage image = agentQrImage(url);
    // The expected side length comes from the encoder, because the number of modules depends on
    // the text. Adding 8 leaves a margin of four modules on each side, and each module is 12
    // pixels wide.
    const int n = QrMatrix::encode(url)->size();
    ASSERT_FALSE(image.isNull());
    EXPECT_EQ(image.size(), QSize((n + 8) * 12, (n + 8) * 12));
    EXPECT_EQ(image.pixelColor(0, 0), QColor(Qt::white));
    // The margin ends at pixel 4 * 12 = 48, where the first module begins; a QR code has a dark
    // finder pattern in that corner.
    EXPECT_EQ(image.pixelColor(4 * 12, 4 * 12), QColor(Qt::black)); // the finder's corner
    // 8000 bytes are more than the largest QR code can hold. The failure comes back as a null
    // image and as empty PNG data, not as an exception.
    EXPECT_TRUE(agentQrImage(std::string(8000, 'x')).isNull());
    EXPECT_TRUE(agentQrPng(std::string(8000, 'x')).isEmpty());
    EXPECT_TRUE(agentQrPng(url).startsWith("\x89PNG"));

    // Slashes, backslashes and spaces become underscores, and leading dots are removed.
    // "../../etc/passwd" first turns into ".._.._etc_passwd" and then loses its two leading dots.
    // When nothing is left, as for "..", the name falls back to qrcode.
    const std::vector<std::pair<std::string, std::string>> names{{"lucky.agent.test", "lucky.agent.test.png"},
                                                                 {"../../etc/passwd", "_.._etc_passwd.png"},
                                                                 {"a/b\\c d", "a_b_c_d.png"},
                                                                 {"..", "qrcode.png"},
                                                                 {"", "qrcode.png"}};
    for (const auto& [host, name] : names)
        EXPECT_EQ(agentQrFileName(host), name) << host;
}

} // namespace
} // namespace orbelle
