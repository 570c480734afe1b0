/*
 * Decodes the service's agent answers into records and works out a few values from them. Every
 * fromJson wraps its object in the shared field reader and pulls members by wire name; larger
 * records call the fromJson of their parts, so an error in a part ends the whole decode. Status
 * texts are the lenient exception: an unfamiliar one becomes a fallback value.
 * PlatformAgentOverview is the root for the agent's state, while PlatformAgentPage wraps the lists
 * of commissions, invitees and withdrawals.
 */
#include "app/models/platform_agent.h"

#include "app/common/errors.h"
#include "app/models/platform_fields.h"

#include <QString>
#include <QUrl>

#include <algorithm>

namespace orbelle {

namespace {

// The agent records read by the shared rules of the service's answers.
using AgentFields = PlatformFields;

// Matches the text against enumerator names, so renaming an enumerator changes what is understood
// from the service. Unknown texts and values that are not text give the fallback instead of an
// error.
template <class E> E agentEnum(const Json& value, E fallback) {
    if (!value.is_string()) return fallback;
    return enumFromName<E>(value.get_ref<const std::string&>()).value_or(fallback);
}

// Absence is allowed, but a part that is present must decode fully; its errors are passed on.
template <class T> std::optional<T> agentOptional(const Json* object) {
    if (!object) return std::nullopt;
    return T::fromJson(*object);
}

// A decimal text of the withdrawal rule; the text is kept as the service wrote it.
std::string agentDecimalText(const AgentFields& f, std::string_view key) {
    // The parse that follows serves as a check alone; its result is dropped.
    std::string text = f.text(key);
    (void)PlatformAgentDecimal::parse(text);
    return text;
}

} // namespace

// Falls back to none, unlike the other statuses, which have an unknown value. An unfamiliar agent
// status is thus treated as not being an agent, and stage() then goes by eligibility.
PlatformAgentStatus platformAgentStatusFromWire(const Json& value) {
    return agentEnum(value, PlatformAgentStatus::none);
}
PlatformAgentDomainStatus platformAgentDomainStatusFromWire(const Json& value) {
    return agentEnum(value, PlatformAgentDomainStatus::unknown);
}
PlatformAgentInviteeStatus platformAgentInviteeStatusFromWire(const Json& value) {
    return agentEnum(value, PlatformAgentInviteeStatus::unknown);
}
PlatformAgentCommissionStatus platformAgentCommissionStatusFromWire(const Json& value) {
    return agentEnum(value, PlatformAgentCommissionStatus::unknown);
}
PlatformAgentWithdrawalStatus platformAgentWithdrawalStatusFromWire(const Json& value) {
    return agentEnum(value, PlatformAgentWithdrawalStatus::unknown);
}
// Null means no issue, whereas an unfamiliar reason still counts as an issue, of unknown kind.
std::optional<PlatformAgentSlugIssue> platformAgentSlugIssueFromWire(const Json& value) {
    if (value.is_null()) return std::nullopt;
    return agentEnum(value, PlatformAgentSlugIssue::unknown);
}

PlatformAgentEligibility PlatformAgentEligibility::fromJson(const Json& object) {
    const AgentFields f(object);
    // Values are matched to members by position, so this order must follow the struct's
    // declaration.
    return {f.integer("paid_invitees"), f.integer("required"), f.flag("eligible")};
}

std::int64_t PlatformAgentEligibility::missing() const {
    // Also keeps the clamps below valid, as their upper bound must not be under 0.
    if (required <= 0) return 0;
    // With 10 required, 3 paid invitees leave 7 missing, 12 leave 0, and a negative count leaves
    // 10.
    return std::clamp<std::int64_t>(required - std::clamp<std::int64_t>(paidInvitees, 0, required), 0,
                                    required);
}

double PlatformAgentEligibility::progress() const {
    // No requirement counts as complete, which also avoids dividing by zero. Otherwise 3 of 10
    // gives 0.3, and anything past the goal stays at 1.
    if (required <= 0) return 1;
    return std::clamp(static_cast<double>(paidInvitees) / static_cast<double>(required), 0.0, 1.0);
}

PlatformAgentApplication PlatformAgentApplication::fromJson(const Json& object) {
    const AgentFields f(object);
    return {f.text("slug"), f.integerOrNone("submitted_at"), f.plainText("review_note")};
}

PlatformAgentLevel PlatformAgentLevel::fromJson(const Json& object) {
    const AgentFields f(object);
    PlatformAgentLevel level;
    level.level = f.integer("level");
    level.rate = f.number("rate");
    level.rateOverride = f.numberOrNone("rate_override");
    level.paidInvitees = f.integer("paid_invitees");
    // The three values about the next level may be absent; progress() depends on the minimum
    // alone.
    level.nextLevel = f.integerOrNone("next_level");
    level.nextLevelMin = f.integerOrNone("next_level_min");
    level.remaining = f.integerOrNone("remaining");
    return level;
}

// Measured from zero, not from the start of the current level: 30 paid invitees towards a minimum
// of 40 give 0.75. Without a next minimum the bar is full.
double PlatformAgentLevel::progress() const {
    if (!nextLevelMin || *nextLevelMin <= 0) return 1;
    return std::clamp(static_cast<double>(paidInvitees) / static_cast<double>(*nextLevelMin), 0.0, 1.0);
}

PlatformAgentBalance PlatformAgentBalance::fromJson(const Json& object) {
    const AgentFields f(object);
    PlatformAgentBalance balance;
    // The one amount that has no default here; the three below become 0 when absent.
    balance.available = f.integer("available");
    balance.withdrawing = f.integerOrNone("withdrawing").value_or(0);
    balance.pendingConfirm = f.integerOrNone("pending_confirm").value_or(0);
    balance.month = f.integerOrNone("month").value_or(0);
    // Read and dropped: the values are not stored, so these calls matter just for the checks made
    // while reading.
    for (std::string_view checked : {"settled_total", "withdrawn_total", "today"})
        (void)f.integerOrNone(checked);
    return balance;
}

PlatformAgentPendingDomain PlatformAgentPendingDomain::fromJson(const Json& object) {
    const AgentFields f(object);
    PlatformAgentPendingDomain pending{f.text("slug")};
    (void)f.plainText("status");
    return pending;
}

PlatformAgentDomain PlatformAgentDomain::fromJson(const Json& object) {
    const AgentFields f(object);
    PlatformAgentDomain domain;
    domain.slug = f.text("slug");
    domain.url = f.text("url");
    domain.status = platformAgentDomainStatusFromWire(f.at("status"));
    // A pending change is optional, but once present its slug is read like any other required
    // part.
    domain.pendingChange = agentOptional<PlatformAgentPendingDomain>(f.objectOrNone("pending_change"));
    domain.changeAvailableAt = f.integerOrNone("change_available_at");
    return domain;
}

std::string PlatformAgentDomain::host() const {
    const QUrl parsed(QString::fromStdString(url), QUrl::StrictMode);
    if (!parsed.isValid()) return url;
    return parsed.host(QUrl::FullyDecoded).toStdString();
}

PlatformAgentLevelRule PlatformAgentLevelRule::fromJson(const Json& object) {
    const AgentFields f(object);
    return {f.integer("level"), f.integer("min_paid_invitees"), f.number("rate")};
}

PlatformAgentWithdrawRule PlatformAgentWithdrawRule::fromJson(const Json& object) {
    const AgentFields f(object);
    PlatformAgentWithdrawRule rule;
    rule.minAmount = f.integer("min_amount");
    rule.cnyPerUsdt = f.text("cny_per_usdt");
    // A rate of zero or less rejects the rule. Nothing between here and
    // PlatformAgentOverview::fromJson catches the exception, so the whole overview fails with it.
    if (PlatformAgentDecimal::parse(rule.cnyPerUsdt).value <= 0)
        throw FormatException("Invalid exchange rate");
    rule.freeFeeAmount = f.integer("free_fee_amount");
    // Both fees must parse as decimals but, unlike the rate, have no lower bound here.
    rule.feeUsdt = agentDecimalText(f, "fee_usdt");
    rule.inactiveAddressFeeUsdt = agentDecimalText(f, "inactive_address_fee_usdt");
    return rule;
}

PlatformAgentRules PlatformAgentRules::fromJson(const Json& object) {
    const AgentFields f(object);
    PlatformAgentRules rules;
    rules.firstOrderRate = f.number("first_order_rate");
    rules.confirmDays = f.integer("confirm_days");
    const Json& levels = f.at("levels");
    // An empty list is accepted; anything other than a list ends the decode.
    if (!levels.is_array()) rec::typeError("levels", levels, "List<dynamic>");
    for (const Json& entry : levels)
        rules.levels.push_back(PlatformAgentLevelRule::fromJson(entry));
    // Puts levels in ascending order whatever order the service used. Entries with equal level
    // numbers keep their sent order.
    std::stable_sort(rules.levels.begin(), rules.levels.end(),
                     [](const auto& a, const auto& b) { return a.level < b.level; });
    rules.withdraw = PlatformAgentWithdrawRule::fromJson(f.object("withdraw"));
    return rules;
}

// Eligibility and rules are decoded for everyone, agent or not. The application, level, balance
// and domain may each be absent and then stay unset.
PlatformAgentOverview PlatformAgentOverview::fromJson(const Json& object) {
    const AgentFields f(object);
    PlatformAgentOverview overview;
    overview.status = platformAgentStatusFromWire(f.at("status"));
    overview.eligibility = PlatformAgentEligibility::fromJson(f.object("eligibility"));
    overview.application = agentOptional<PlatformAgentApplication>(f.objectOrNone("application"));
    overview.level = agentOptional<PlatformAgentLevel>(f.objectOrNone("level"));
    overview.balance = agentOptional<PlatformAgentBalance>(f.objectOrNone("balance"));
    overview.domain = agentOptional<PlatformAgentDomain>(f.objectOrNone("domain"));
    overview.inviteUrl = f.textOrNone("invite_url");
    overview.rules = PlatformAgentRules::fromJson(f.object("rules"));
    (void)f.numberOrNone("first_order_rate");
    return overview;
}

// Suspended and frozen agents still count as agents; code that needs a working agent must test the
// status itself.
bool PlatformAgentOverview::isAgent() const {
    return status == PlatformAgentStatus::active || status == PlatformAgentStatus::suspended ||
           status == PlatformAgentStatus::frozen;
}

// A balance alone is not enough: one sent with a status outside isAgent() gives no ledger.
bool PlatformAgentOverview::hasLedger() const {
    return balance.has_value() && isAgent();
}

// The status none splits in two by eligibility. For the rest, the names of both enumerations must
// stay aligned: a status without a stage of the same name ends up as ineligible.
PlatformAgentStage PlatformAgentOverview::stage() const {
    if (status == PlatformAgentStatus::none)
        return eligibility.eligible ? PlatformAgentStage::eligible : PlatformAgentStage::ineligible;
    // Every other status is the stage of the same name.
    return enumFromName<PlatformAgentStage>(enumName(status)).value_or(PlatformAgentStage::ineligible);
}

PlatformAgentSlugCheck PlatformAgentSlugCheck::fromJson(const Json& object) {
    const AgentFields f(object);
    PlatformAgentSlugCheck check;
    check.slug = f.text("slug");
    check.available = f.flag("available");
    (void)f.text("hostname");
    // The reason is read just for a refused slug. A null reason becomes unknown, so a refused slug
    // always carries an issue.
    if (!check.available)
        check.issue =
            platformAgentSlugIssueFromWire(f.at("reason")).value_or(PlatformAgentSlugIssue::unknown);
    return check;
}

PlatformAgentCommission PlatformAgentCommission::fromJson(const Json& object) {
    const AgentFields f(object);
    PlatformAgentCommission commission;
    commission.id = f.integer("id");
    commission.createdAt = f.integer("created_at");
    // Descriptive members become empty text or 0 when absent, so a sparse row still decodes. The
    // id, the creation time and the amount have no such default.
    commission.emailMasked = f.plainText("email_masked").value_or(std::string());
    commission.orderAmount = f.integerOrNone("order_amount").value_or(0);
    commission.rule = f.plainText("rule").value_or(std::string());
    commission.rate = f.numberOrNone("rate").value_or(0);
    commission.amount = f.integer("amount");
    commission.status = platformAgentCommissionStatusFromWire(f.at("status"));
    (void)f.textOrNone("trade_no_tail");
    (void)f.integerOrNone("settled_at");
    return commission;
}

PlatformAgentInvitee PlatformAgentInvitee::fromJson(const Json& object) {
    const AgentFields f(object);
    PlatformAgentInvitee invitee;
    // Text, unlike the integer ids of commissions and withdrawals.
    invitee.key = f.text("key");
    invitee.emailMasked = f.plainText("email_masked").value_or(std::string());
    invitee.registeredAt = f.integer("registered_at");
    invitee.source = f.plainText("source").value_or(std::string());
    invitee.status = platformAgentInviteeStatusFromWire(f.at("status"));
    // An absent total becomes 0, so it cannot be told apart from an invitee who has paid nothing.
    invitee.paidTotal = f.integerOrNone("paid_total").value_or(0);
    invitee.commissionTotal = f.integerOrNone("commission_total").value_or(0);
    (void)f.integerOrNone("first_paid_at");
    return invitee;
}

PlatformAgentWithdrawal PlatformAgentWithdrawal::fromJson(const Json& object) {
    const AgentFields f(object);
    PlatformAgentWithdrawal withdrawal;
    withdrawal.id = f.integer("id");
    withdrawal.createdAt = f.integer("created_at");
    withdrawal.amount = f.integer("amount");
    withdrawal.address = f.text("address");
    withdrawal.status = platformAgentWithdrawalStatusFromWire(f.at("status"));
    // Stays unset when absent, as do the transaction id and the reject reason, so callers can tell
    // "not given" from a value. The payout is kept as text and not parsed here.
    withdrawal.payoutUsdt = f.textOrNone("payout_usdt");
    withdrawal.txid = f.textOrNone("txid");
    withdrawal.rejectReason = f.plainText("reject_reason");
    // The rates and fees are read but not stored; current ones are held in
    // PlatformAgentWithdrawRule.
    for (std::string_view checked : {"cny_per_usdt", "fee_usdt", "inactive_address_fee_usdt"})
        (void)f.textOrNone(checked);
    (void)f.integerOrNone("paid_at");
    return withdrawal;
}

// Reads the list from "data" in the order sent. One entry that fails to decode fails the whole
// page, not just its row.
template <class T> PlatformAgentPage<T> PlatformAgentPage<T>::fromJson(const Json& response) {
    const AgentFields f(response);
    const Json& data = f.at("data");
    if (!data.is_array()) rec::typeError("data", data, "List<dynamic>");
    PlatformAgentPage page;
    page.items.reserve(data.size());
    for (const Json& entry : data)
        page.items.push_back(T::fromJson(entry));
    // Without a total, the page's own count stands in: 20 entries give 20, so callers then see no
    // sign of further pages.
    page.total = f.integerOrNone("total").value_or(static_cast<std::int64_t>(page.items.size()));
    return page;
}

// The template's fromJson is defined in this source, so other units can link against it just for
// the types instantiated here. A new kind of page needs its own line.
template struct PlatformAgentPage<PlatformAgentCommission>;
template struct PlatformAgentPage<PlatformAgentInvitee>;
template struct PlatformAgentPage<PlatformAgentWithdrawal>;

ORBELLE_RECORD_CODEC(PlatformAgentEligibility)
ORBELLE_RECORD_CODEC(PlatformAgentApplication)
ORBELLE_RECORD_CODEC(PlatformAgentLevel)
ORBELLE_RECORD_CODEC(PlatformAgentBalance)
ORBELLE_RECORD_CODEC(PlatformAgentPendingDomain)
ORBELLE_RECORD_CODEC(PlatformAgentDomain)
ORBELLE_RECORD_CODEC(PlatformAgentLevelRule)
ORBELLE_RECORD_CODEC(PlatformAgentWithdrawRule)
ORBELLE_RECORD_CODEC(PlatformAgentRules)
ORBELLE_RECORD_CODEC(PlatformAgentOverview)
ORBELLE_RECORD_CODEC(PlatformAgentSlugCheck)
ORBELLE_RECORD_CODEC(PlatformAgentCommission)
ORBELLE_RECORD_CODEC(PlatformAgentInvitee)
ORBELLE_RECORD_CODEC(PlatformAgentWithdrawal)
ORBELLE_RECORD_CODEC(PlatformAgentDecimal)
ORBELLE_RECORD_CODEC(PlatformAgentWithdrawEstimate)

} // namespace orbelle
