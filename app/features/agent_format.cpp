/*
 * Turns the numbers and states of the agent models into finished strings, tones, yes-or-no
 * decisions and images. Money arrives as integer hundredths and passes through magnitude(),
 * hundredths() and grouped(), which agentCny() and agentUsdt() build on; the badge, the rule
 * sections and the withdrawal messages are in turn put together from agentCny() and agentRate().
 * The functions keep no state between calls and can be called in any order, but the dates depend
 * on the time zone of the process. The PNG bytes are made from the QR image, which is drawn from
 * the module matrix.
 */
#include "app/features/agent_format.h"

#include "app/common/qr_matrix.h"
#include "app/l10n/app_localizations.h"

#include <QBuffer>
#include <QPainter>
#include <QString>

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdio>
#include <ctime>

#ifndef ORBELLE_AGENT_PARENT_DOMAIN
#error "ORBELLE_AGENT_PARENT_DOMAIN comes from the build settings"
#endif

namespace orbelle {

namespace {

constexpr const char* kMinus = "\u2212";

// A comma goes in before a digit when the number of digits from it to the end is a multiple of
// three: 1234567 has 7 digits, so commas land before index 1 (6 left) and index 4 (3 left), giving
// 1,234,567. The i > 0 test keeps 123456 from starting with a comma.
std::string grouped(std::uint64_t whole) {
    std::string digits = std::to_string(whole);
    std::string out;
    const std::size_t n = digits.size();
    for (std::size_t i = 0; i < n; ++i) {
        if (i > 0 && (n - i) % 3 == 0) out += ',';
        out += digits[i];
    }
    return out;
}

// Splits the amount by integer division, so nothing is rounded: 123456789 gives 1234567 and 89,
// and 5 gives 0 and 05. The remainder is below 100, so two digits and the terminator fit in the
// four bytes.
std::string hundredths(std::uint64_t amount) {
    char cents[4];
    std::snprintf(cents, sizeof cents, "%02u", unsigned(amount % 100));
    return grouped(amount / 100) + "." + cents;
}

// Negating the smallest int64 value as a signed number would overflow. Subtracting from 0 in
// unsigned arithmetic is defined for it too and gives 9223372036854775808, one more than the
// largest int64.
std::uint64_t magnitude(std::int64_t value) {
    return value < 0 ? std::uint64_t(0) - std::uint64_t(value) : std::uint64_t(value);
}

std::tm localTimeOf(std::int64_t seconds) {
    // POSIX does not require localtime_r to read the time zone setting as localtime does, so tzset
    // is called first.
    tzset();
    const std::time_t time = std::time_t(seconds);
    std::tm local{};
    localtime_r(&time, &local);
    return local;
}

} // namespace

std::string_view agentParentDomain() {
    return ORBELLE_AGENT_PARENT_DOMAIN;
}

std::string agentHostOf(std::string_view slug) {
    return std::string(slug) + "." + std::string(agentParentDomain());
}

std::string agentCny(std::int64_t cents, bool signedAmount) {
    std::string sign;
    if (cents < 0)
        sign = kMinus;
    else if (signedAmount)
        sign = "+";
    // The sign stands before the currency mark and the digits come from the magnitude: -150 reads
    // −¥1.50.
    return sign + "¥" + hundredths(magnitude(cents));
}

std::string agentUsdt(std::int64_t amount) {
    return hundredths(amount < 0 ? 0 : std::uint64_t(amount));
}

std::string agentDate(std::int64_t seconds) {
    const std::tm t = localTimeOf(seconds);
    char text[32];
    std::snprintf(text, sizeof text, "%d-%02d-%02d", t.tm_year + 1900, t.tm_mon + 1, t.tm_mday);
    return text;
}

std::string agentDateTime(std::int64_t seconds) {
    const std::tm t = localTimeOf(seconds);
    char text[16];
    std::snprintf(text, sizeof text, " %02d:%02d", t.tm_hour, t.tm_min);
    return agentDate(seconds) + text;
}

std::string agentRate(double rate) {
    // Infinity and NaN would print as words, so both read 0%.
    if (!std::isfinite(rate)) return "0%";
    char text[64];
    if (rate == std::round(rate)) {
        std::snprintf(text, sizeof text, "%.0f%%", rate);
        return text;
    }
    std::snprintf(text, sizeof text, "%.1f", rate);
    std::string out = text;
    // Rounding to one decimal can land on a whole number after all: 99.96 prints as 100.0 and is
    // cut to 100, while 12.06 prints as 12.1 and stays.
    if (out.size() > 2 && out.compare(out.size() - 2, 2, ".0") == 0) out.resize(out.size() - 2);
    // A small negative rate such as -0.04 prints as -0.0, which the cut above leaves as -0;
    // without this line it would read -0%.
    if (out == "-0") out = "0";
    return out + "%";
}

AgentStatusBadgeLook agentStatusBadge(const AppLocalizations& l10n, const PlatformAgentOverview& overview) {
    // Paid invitees against the required number, such as 3 / 10. The ineligible and eligible
    // stages share this label and differ in tone.
    const auto counts = [&] {
        return std::to_string(overview.eligibility.paidInvitees) + " / " +
               std::to_string(overview.eligibility.required);
    };
    switch (overview.stage()) {
    case PlatformAgentStage::ineligible:
        return {counts(), AgentTone::accent};
    case PlatformAgentStage::eligible:
        return {counts(), AgentTone::success};
    case PlatformAgentStage::pending:
        return {l10n.agentStatusPending(), AgentTone::accent};
    case PlatformAgentStage::rejected:
        return {l10n.agentStatusRejected(), AgentTone::error};
    case PlatformAgentStage::suspended:
        return {l10n.agentStatusSuspended(), AgentTone::warning};
    case PlatformAgentStage::frozen:
        return {l10n.agentStatusFrozen(), AgentTone::error};
    case PlatformAgentStage::revoked:
        return {l10n.agentStatusRevoked(), AgentTone::neutral};
    // Leaves the switch because an active agent's label depends on whether the overview carries a
    // level.
    case PlatformAgentStage::active:
        break;
    }
    if (!overview.level) return {l10n.agentStatusActive(), AgentTone::accent};
    const PlatformAgentLevel& level = *overview.level;
    // The override rate wins over the level's own: level 2 at 12 with an override of 15 reads L2 ·
    // 15%.
    return {"L" + std::to_string(level.level) + " · " + agentRate(level.rateOverride.value_or(level.rate)),
            AgentTone::accent};
}

std::vector<AgentRuleSection> agentRuleSections(const AppLocalizations& l10n,
                                                const PlatformAgentOverview& overview) {
    const PlatformAgentRules& rules = overview.rules;
    std::vector<AgentRuleSection> sections;
    sections.push_back(
        {l10n.agentRulesBecome(), {l10n.agentRulesBecomeBody(overview.eligibility.required)}, {}});

    AgentRuleSection rates{
        l10n.agentRulesRates(), {l10n.agentRulesFirstOrder(agentRate(rules.firstOrderRate))}, {}};
    // A rule with a threshold of 0 or less gets the base wording, which takes no invitee count.
    for (const PlatformAgentLevelRule& rule : rules.levels)
        rates.lines.push_back(
            rule.minPaidInvitees <= 0
                ? l10n.agentRulesLevelBase(rule.level, agentRate(rule.rate))
                : l10n.agentRulesLevel(rule.level, agentRate(rule.rate), rule.minPaidInvitees));
    rates.lines.push_back(l10n.agentRulesRecurring());
    rates.lines.push_back(l10n.agentRulesSettle(rules.confirmDays));
    // The worked example uses the level 3 rule, falls back to the last rule in the list, and is
    // left out when there are no rules. The pointer leads into the overview's own vector, so it
    // must not be kept beyond this call.
    const PlatformAgentLevelRule* example = nullptr;
    for (const PlatformAgentLevelRule& rule : rules.levels)
        if (rule.level == 3) example = &rule;
    if (!example && !rules.levels.empty()) example = &rules.levels.back();
    if (example) {
        // Rounds down to a whole cent: 3000 cents at 10 percent give 300, and 10000 cents at
        // 12.345 percent give 1234, the half cent being dropped.
        const auto share = [](std::int64_t cents, double rate) {
            return std::int64_t(std::floor(double(cents) * rate / 100.0));
        };
        rates.example =
            l10n.agentRulesExample(agentCny(3000), agentCny(share(3000, rules.firstOrderRate)),
                                   agentCny(10000), example->level, agentCny(share(10000, example->rate)));
    }
    sections.push_back(std::move(rates));

    const PlatformAgentWithdrawRule& withdraw = rules.withdraw;
    sections.push_back({l10n.agentRulesWithdraw(),
                        {l10n.agentRulesWithdrawMethod(agentCny(withdraw.minAmount)),
                         l10n.agentRulesWithdrawRate(withdraw.cnyPerUsdt),
                         l10n.agentRulesWithdrawFee(agentCny(withdraw.freeFeeAmount), withdraw.feeUsdt,
                                                    withdraw.inactiveAddressFeeUsdt),
                         l10n.agentRulesWithdrawArrival()},
                        {}});
    sections.push_back({l10n.agentRulesNotice(), {l10n.agentRulesNoticeBody()}, {}});
    return sections;
}

std::vector<AgentRateCellLook> agentLevelCells(const PlatformAgentRules& rules,
                                               const PlatformAgentLevel& level) {
    std::vector<AgentRateCellLook> cells;
    for (const PlatformAgentLevelRule& rule : rules.levels) {
        AgentRateCellLook cell{rule.rate, "L" + std::to_string(rule.level), AgentTone::neutral};
        if (rule.level < level.level) {
            cell.tone = AgentTone::success;
        } else if (rule.level == level.level) {
            // The agent's own cell takes its rate from the level record and not from the rule,
            // because an override may differ from the rule's rate.
            cell.tone = AgentTone::accent;
            cell.rate = level.rateOverride.value_or(level.rate);
        }
        cells.push_back(std::move(cell));
    }
    return cells;
}

std::string agentLevelCaption(const AppLocalizations& l10n, const PlatformAgentRules& rules,
                              const PlatformAgentLevel& level) {
    const std::string first = agentRate(rules.firstOrderRate);
    // Both next-level fields are needed; if either is missing, the agent counts as being at the
    // top.
    if (!level.nextLevel || !level.nextLevelMin) return l10n.agentLevelMaxed(first);
    // The remaining count that comes with the level is used when there is one. Otherwise it is
    // derived: a minimum of 10 with 7 paid invitees leaves 3, and 12 paid invitees give 0, not -2.
    const std::int64_t remaining = level.remaining.value_or(
        std::clamp<std::int64_t>(*level.nextLevelMin - level.paidInvitees, 0, 1073741824));
    return l10n.agentLevelNext(remaining, *level.nextLevel, first);
}

std::string agentLevelCount(const AppLocalizations& l10n, const PlatformAgentLevel& level) {
    // The same condition as in agentLevelCaption(), so the figure and the caption agree on whether
    // there is a next level.
    if (level.nextLevel && level.nextLevelMin)
        return std::to_string(level.paidInvitees) + " / " + l10n.agentPeople(*level.nextLevelMin);
    return l10n.agentPeople(level.paidInvitees);
}

bool agentCanWithdraw(const PlatformAgentOverview& overview) {
    // A missing balance counts as not enough. The minimum itself passes: with a minimum of 10000,
    // an available amount of 10000 can be withdrawn.
    return overview.status == PlatformAgentStatus::active && overview.balance &&
           overview.balance->available >= overview.rules.withdraw.minAmount;
}

bool agentDomainChangeAllowed(const PlatformAgentDomain& domain, std::int64_t nowSeconds) {
    // A pending change blocks whatever the time says. Without a change time the change is open,
    // and it is also open at the exact second given.
    if (domain.pendingChange) return false;
    return !domain.changeAvailableAt || *domain.changeAvailableAt <= nowSeconds;
}

std::optional<PlatformAgentWithdrawIssue> agentWithdrawIssue(std::optional<std::int64_t> cents,
                                                             std::int64_t available, std::int64_t minimum) {
    // The order decides which message is shown: with 500 available and a minimum of 1000, an entry
    // of 800 reports belowMinimum although it exceeds the balance as well. Both limits are
    // inclusive, so an amount equal to either one passes its check.
    if (!cents || *cents <= 0) return PlatformAgentWithdrawIssue::empty;
    if (*cents < minimum) return PlatformAgentWithdrawIssue::belowMinimum;
    if (*cents > available) return PlatformAgentWithdrawIssue::exceedsBalance;
    return std::nullopt;
}

std::string agentWithdrawIssueText(const AppLocalizations& l10n, PlatformAgentWithdrawIssue issue,
                                   std::int64_t minimum) {
    switch (issue) {
    case PlatformAgentWithdrawIssue::empty:
        return l10n.agentWithdrawAmountEmpty();
    case PlatformAgentWithdrawIssue::belowMinimum:
        return l10n.agentWithdrawMinimum(agentCny(minimum));
    case PlatformAgentWithdrawIssue::exceedsBalance:
        break;
    }
    return l10n.agentWithdrawExceeds();
}

std::string agentShortAddress(std::string_view address) {
    // The length is counted in UTF-16 units after decoding, not in bytes. Thirteen is the shortest
    // length that is cut: abcdefghijklm becomes abcdef…jklm.
    const QString text = QString::fromUtf8(address.data(), qsizetype(address.size()));
    if (text.size() <= 12) return std::string(address);
    return (text.left(6) + QStringLiteral("…") + text.right(4)).toStdString();
}

std::string agentQrFileName(std::string_view host) {
    const QString text = QString::fromUtf8(host.data(), qsizetype(host.size()));
    QString name;
    // Walks whole code points, so a character stored as a surrogate pair is kept or replaced as
    // one.
    for (const char32_t c : text.toUcs4()) {
        // std::isalnum is defined just for unsigned char values and EOF, so the range test has to
        // come before it; from 0x80 up Qt decides. The host a/b.example becomes a_b.example.
        const bool keep = (c < 0x80 && (std::isalnum(int(c)) || c == '.' || c == '-' || c == '_')) ||
                          (c >= 0x80 && QChar::isLetterOrNumber(c));
        name += keep ? QString::fromUcs4(&c, 1) : QStringLiteral("_");
    }
    // A leading dot would hide the file, and with a second one name the folder above.
    while (name.startsWith('.'))
        name.remove(0, 1);
    // A host made of dots alone has lost everything by now and is saved as qrcode.png.
    if (name.isEmpty()) name = QStringLiteral("qrcode");
    return name.toStdString() + ".png";
}

QImage agentQrImage(std::string_view url) {
    const std::optional<QrMatrix> matrix = QrMatrix::encode(url);
    if (!matrix) return {};
    constexpr int kModule = 12;
    constexpr int kQuiet = 4;
    const int n = matrix->size();
    // The quiet zone lies on both sides of the code: 21 modules give (21 + 8) × 12 = 348 px.
    const int side = (n + 2 * kQuiet) * kModule;
    QImage image(side, side, QImage::Format_RGB32);
    image.fill(Qt::white);
    QPainter painter(&image);
    // A dark module is a 12 px square moved in by the quiet zone, so module (0, 0) starts at pixel
    // (48, 48). Light modules need no drawing because the image was filled with white.
    for (int y = 0; y < n; ++y)
        for (int x = 0; x < n; ++x)
            if (matrix->isDark(x, y))
                painter.fillRect((x + kQuiet) * kModule, (y + kQuiet) * kModule, kModule, kModule, Qt::black);
    return image;
}

QByteArray agentQrPng(std::string_view url) {
    const QImage image = agentQrImage(url);
    if (image.isNull()) return {};
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    // A failed encoding gives an empty array, as a missing code does, so a partly written file is
    // not handed on.
    if (!image.save(&buffer, "PNG")) return {};
    return bytes;
}

} // namespace orbelle
