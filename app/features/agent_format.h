// What the agent screens write and decide without a widget: money in cents and USDT hundredths,
// dates, rates, agent hosts, the status badge, the rule sections, the level cells, the domain
// change rule, the withdrawal form's checks and the promo QR image with its file name.
//
//   agentCny(123456789);           // "¥1,234,567.89"
//   agentCny(0, /*signedAmount=*/true); // "+¥0.00"
//   agentRate(12.06);              // "12.1%"
//   agentHostOf("lucky");          // "lucky.<agent parent domain>"
#pragma once

#include "app/models/platform_agent.h"

#include <QImage>

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace orbelle {

class AppLocalizations;

enum class AgentTone { neutral, accent, success, warning, error };

// The parent domain under which the service creates agent sub-domains (a build setting).
std::string_view agentParentDomain();
std::string agentHostOf(std::string_view slug);

// "¥" and the absolute yuan grouped by thousands with two decimals; "−" (U+2212) before a negative
// amount, "+" before one of 0 or more when `signedAmount`.
std::string agentCny(std::int64_t cents, bool signedAmount = false);
// Hundredths of a USDT as grouped digits with two decimals; a negative amount reads 0.00.
std::string agentUsdt(std::int64_t hundredths);
// The local date "Y-MM-DD" (the year unpadded), and with " HH:MM".
std::string agentDate(std::int64_t seconds);
std::string agentDateTime(std::int64_t seconds);
// A percentage: whole when the rate is whole, else one decimal unless that decimal is 0.
std::string agentRate(double rate);

struct AgentStatusBadgeLook {
    std::string label;
    AgentTone tone = AgentTone::neutral;
    bool operator==(const AgentStatusBadgeLook&) const = default;
};
AgentStatusBadgeLook agentStatusBadge(const AppLocalizations& l10n, const PlatformAgentOverview& overview);

struct AgentRuleSection {
    std::string title;
    std::vector<std::string> lines;
    std::optional<std::string> example;
    bool operator==(const AgentRuleSection&) const = default;
};
// The rules page's four sections with the figures of the overview's rules.
std::vector<AgentRuleSection> agentRuleSections(const AppLocalizations& l10n,
                                                const PlatformAgentOverview& overview);

struct AgentRateCellLook {
    double rate = 0;
    std::string label;
    AgentTone tone = AgentTone::neutral;
    bool operator==(const AgentRateCellLook&) const = default;
};
// One cell per level rule: levels below the agent's in success, the agent's own (at its override
// rate when there is one) in accent, the ones above in neutral.
std::vector<AgentRateCellLook> agentLevelCells(const PlatformAgentRules& rules,
                                               const PlatformAgentLevel& level);
// The level card's caption ("3 more paying friends to reach L2 · ...", or the top-level text).
std::string agentLevelCaption(const AppLocalizations& l10n, const PlatformAgentRules& rules,
                              const PlatformAgentLevel& level);
// The level card's header figure: "paid / N invitees" toward the next level, else "N invitees".
std::string agentLevelCount(const AppLocalizations& l10n, const PlatformAgentLevel& level);

// The withdraw button of the centre: an active agent with a balance of at least the minimum.
bool agentCanWithdraw(const PlatformAgentOverview& overview);
// Whether the sub-domain may be changed now: no change pending and no later change time.
bool agentDomainChangeAllowed(const PlatformAgentDomain& domain, std::int64_t nowSeconds);

// The withdrawal amount's issue, in order: none or not above 0, below the minimum, above the
// available amount.
std::optional<PlatformAgentWithdrawIssue> agentWithdrawIssue(std::optional<std::int64_t> cents,
                                                             std::int64_t available, std::int64_t minimum);
std::string agentWithdrawIssueText(const AppLocalizations& l10n, PlatformAgentWithdrawIssue issue,
                                   std::int64_t minimum);

// An address of at most 12 characters whole, else its first 6, "…" and its last 4.
std::string agentShortAddress(std::string_view address);

// The file name the promo QR image is saved under: the host with anything but letters, digits,
// ".", "-" and "_" replaced by "_", without leading dots (never empty), and ".png".
std::string agentQrFileName(std::string_view host);
// The promo QR code of `url`: (n + 8) × 12 px for n modules, black modules on white with a quiet
// zone of 4 modules; a null image when the text fits no code.
QImage agentQrImage(std::string_view url);
// The image as PNG bytes; empty when there is none.
QByteArray agentQrPng(std::string_view url);

} // namespace orbelle
