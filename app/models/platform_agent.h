// The agent (reseller) programme as the service describes it: the overview with its status,
// eligibility, application, level, balance, domain and rules; slug checks; pages of commissions,
// invitees and withdrawals; and the money, address and slug rules of the agent screens.
//
// CNY amounts are whole cents, USDT amounts decimal texts or whole hundredths, times seconds since
// the epoch, rates percentages. Each field is read by a named rule (int, int or none, number, text,
// plain text, object, object or none); a value against its rule fails the record, an unknown
// enumeration name never does.
#pragma once

#include "app/models/record.h"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace orbelle {

ORBELLE_ENUM_CLASS(PlatformAgentStatus, none, pending, active, suspended, frozen, rejected, revoked)

ORBELLE_ENUM_CLASS(PlatformAgentDomainStatus, provisioning, active, failed, suspended, unknown)

ORBELLE_ENUM_CLASS(PlatformAgentInviteeStatus, unpaid, paid, confirming, held, unknown)

ORBELLE_ENUM_CLASS(PlatformAgentCommissionStatus, confirming, settled, reversed, held, unknown)

ORBELLE_ENUM_CLASS(PlatformAgentWithdrawalStatus, pending, approved, paid, rejected, unknown)

ORBELLE_ENUM_CLASS(PlatformAgentSlugIssue, invalid, reserved, taken, cooldown, unknown)

// Derived from the status and the eligibility, never read.
ORBELLE_ENUM_CLASS(PlatformAgentStage, ineligible, eligible, pending, rejected, suspended, frozen, revoked,
                   active)

// The withdrawal form's verdict on a typed amount: none, under the minimum, over the balance.
ORBELLE_ENUM_CLASS(PlatformAgentWithdrawIssue, empty, belowMinimum, exceedsBalance)

// Wire names match exactly; anything else (a missing value included) is the enumeration's fallback.
PlatformAgentStatus platformAgentStatusFromWire(const Json& value);
PlatformAgentDomainStatus platformAgentDomainStatusFromWire(const Json& value);
PlatformAgentInviteeStatus platformAgentInviteeStatusFromWire(const Json& value);
PlatformAgentCommissionStatus platformAgentCommissionStatusFromWire(const Json& value);
PlatformAgentWithdrawalStatus platformAgentWithdrawalStatusFromWire(const Json& value);
// None stays none; any other value is its issue or `unknown`.
std::optional<PlatformAgentSlugIssue> platformAgentSlugIssueFromWire(const Json& value);

struct PlatformAgentEligibility {
    std::int64_t paidInvitees = 0;
    std::int64_t required = 0;
    bool eligible = false;
    bool operator==(const PlatformAgentEligibility&) const = default;

    static PlatformAgentEligibility fromJson(const Json& object);
    std::int64_t missing() const; // paying friends still needed, 0 to `required`
    double progress() const;      // 0 to 1
};
ORBELLE_RECORD(PlatformAgentEligibility, ORBELLE_FIELD(paidInvitees).key("paid_invitees"),
               ORBELLE_FIELD(required), ORBELLE_FIELD(eligible))

struct PlatformAgentApplication {
    std::string slug;
    std::optional<std::int64_t> submittedAt;
    std::optional<std::string> reviewNote; // the reason shown for a declined application
    bool operator==(const PlatformAgentApplication&) const = default;

    static PlatformAgentApplication fromJson(const Json& object);
};
ORBELLE_RECORD(PlatformAgentApplication, ORBELLE_FIELD(slug), ORBELLE_FIELD(submittedAt).key("submitted_at"),
               ORBELLE_FIELD(reviewNote).key("review_note"))

struct PlatformAgentLevel {
    std::int64_t level = 0;
    double rate = 0; // percent
    std::optional<double> rateOverride;
    std::int64_t paidInvitees = 0;
    std::optional<std::int64_t> nextLevel;
    std::optional<std::int64_t> nextLevelMin; // paid invitees the next level needs
    std::optional<std::int64_t> remaining;    // paying friends still needed for it
    bool operator==(const PlatformAgentLevel&) const = default;

    static PlatformAgentLevel fromJson(const Json& object);
    double progress() const; // toward the next level, 0 to 1
};
ORBELLE_RECORD(PlatformAgentLevel, ORBELLE_FIELD(level), ORBELLE_FIELD(rate),
               ORBELLE_FIELD(rateOverride).key("rate_override"),
               ORBELLE_FIELD(paidInvitees).key("paid_invitees"), ORBELLE_FIELD(nextLevel).key("next_level"),
               ORBELLE_FIELD(nextLevelMin).key("next_level_min"), ORBELLE_FIELD(remaining))

// CNY cents.
struct PlatformAgentBalance {
    std::int64_t available = 0; // may be withdrawn now
    std::int64_t withdrawing = 0;
    std::int64_t pendingConfirm = 0; // commissions still in their confirmation period
    std::int64_t month = 0;          // earned this month
    bool operator==(const PlatformAgentBalance&) const = default;

    static PlatformAgentBalance fromJson(const Json& object);
};
ORBELLE_RECORD(PlatformAgentBalance, ORBELLE_FIELD(available), ORBELLE_FIELD(withdrawing),
               ORBELLE_FIELD(pendingConfirm).key("pending_confirm"), ORBELLE_FIELD(month))

struct PlatformAgentPendingDomain {
    std::string slug;
    bool operator==(const PlatformAgentPendingDomain&) const = default;

    static PlatformAgentPendingDomain fromJson(const Json& object);
};
ORBELLE_RECORD(PlatformAgentPendingDomain, ORBELLE_FIELD(slug))

struct PlatformAgentDomain {
    std::string slug;
    std::string url; // the agent site's address
    PlatformAgentDomainStatus status = PlatformAgentDomainStatus::unknown;
    std::optional<PlatformAgentPendingDomain> pendingChange;
    std::optional<std::int64_t> changeAvailableAt; // earliest time the slug may change again
    bool operator==(const PlatformAgentDomain&) const = default;

    static PlatformAgentDomain fromJson(const Json& object);
    // The host of `url`; `url` itself when it is no address at all.
    std::string host() const;
};
ORBELLE_RECORD(PlatformAgentDomain, ORBELLE_FIELD(slug), ORBELLE_FIELD(url), ORBELLE_FIELD(status),
               ORBELLE_FIELD(pendingChange).key("pending_change"),
               ORBELLE_FIELD(changeAvailableAt).key("change_available_at"))

struct PlatformAgentLevelRule {
    std::int64_t level = 0;
    std::int64_t minPaidInvitees = 0;
    double rate = 0; // percent
    bool operator==(const PlatformAgentLevelRule&) const = default;

    static PlatformAgentLevelRule fromJson(const Json& object);
};
ORBELLE_RECORD(PlatformAgentLevelRule, ORBELLE_FIELD(level),
               ORBELLE_FIELD(minPaidInvitees).key("min_paid_invitees"), ORBELLE_FIELD(rate))

struct PlatformAgentWithdrawRule {
    std::int64_t minAmount = 0;         // CNY cents
    std::string cnyPerUsdt;             // a decimal above zero
    std::int64_t freeFeeAmount = 0;     // withdrawals of at least this pay no fee
    std::string feeUsdt;                // decimal USDT
    std::string inactiveAddressFeeUsdt; // decimal USDT, for a wallet not yet active on the chain
    bool operator==(const PlatformAgentWithdrawRule&) const = default;

    // FormatException "Invalid decimal" for a text that is no decimal, "Invalid exchange rate" for a
    // rate that is not above zero.
    static PlatformAgentWithdrawRule fromJson(const Json& object);
};
ORBELLE_RECORD(PlatformAgentWithdrawRule, ORBELLE_FIELD(minAmount).key("min_amount"),
               ORBELLE_FIELD(cnyPerUsdt).key("cny_per_usdt"),
               ORBELLE_FIELD(freeFeeAmount).key("free_fee_amount"), ORBELLE_FIELD(feeUsdt).key("fee_usdt"),
               ORBELLE_FIELD(inactiveAddressFeeUsdt).key("inactive_address_fee_usdt"))

struct PlatformAgentRules {
    double firstOrderRate = 0;    // percent of a referred user's first order
    std::int64_t confirmDays = 0; // a payment counts, and its commission settles, after these days
    std::vector<PlatformAgentLevelRule> levels; // by level, lowest first
    PlatformAgentWithdrawRule withdraw;
    bool operator==(const PlatformAgentRules&) const = default;

    static PlatformAgentRules fromJson(const Json& object);
};
ORBELLE_RECORD(PlatformAgentRules, ORBELLE_FIELD(firstOrderRate).key("first_order_rate"),
               ORBELLE_FIELD(confirmDays).key("confirm_days"), ORBELLE_FIELD(levels), ORBELLE_FIELD(withdraw))

struct PlatformAgentOverview {
    PlatformAgentStatus status = PlatformAgentStatus::none;
    PlatformAgentEligibility eligibility;
    std::optional<PlatformAgentApplication> application;
    std::optional<PlatformAgentLevel> level;
    std::optional<PlatformAgentBalance> balance;
    std::optional<PlatformAgentDomain> domain;
    std::optional<std::string> inviteUrl;
    PlatformAgentRules rules;
    bool operator==(const PlatformAgentOverview&) const = default;

    static PlatformAgentOverview fromJson(const Json& object);
    bool isAgent() const;   // active, suspended or frozen
    bool hasLedger() const; // an agent with a balance
    PlatformAgentStage stage() const;
};
ORBELLE_RECORD(PlatformAgentOverview, ORBELLE_FIELD(status), ORBELLE_FIELD(eligibility),
               ORBELLE_FIELD(application), ORBELLE_FIELD(level), ORBELLE_FIELD(balance),
               ORBELLE_FIELD(domain), ORBELLE_FIELD(inviteUrl).key("invite_url"), ORBELLE_FIELD(rules))

struct PlatformAgentSlugCheck {
    std::string slug;
    bool available = false;
    std::optional<PlatformAgentSlugIssue> issue; // none when available
    bool operator==(const PlatformAgentSlugCheck&) const = default;

    static PlatformAgentSlugCheck fromJson(const Json& object);
};
ORBELLE_RECORD(PlatformAgentSlugCheck, ORBELLE_FIELD(slug), ORBELLE_FIELD(available), ORBELLE_FIELD(issue))

struct PlatformAgentCommission {
    std::int64_t id = 0;
    std::int64_t createdAt = 0;
    std::string emailMasked;
    std::int64_t orderAmount = 0; // CNY cents
    std::string rule;             // "agent_first" for a first order
    double rate = 0;              // percent
    std::int64_t amount = 0;      // the commission, CNY cents
    PlatformAgentCommissionStatus status = PlatformAgentCommissionStatus::unknown;
    bool operator==(const PlatformAgentCommission&) const = default;

    static PlatformAgentCommission fromJson(const Json& object);
    bool firstOrder() const { return rule == "agent_first"; }
};
ORBELLE_RECORD(PlatformAgentCommission, ORBELLE_FIELD(id), ORBELLE_FIELD(createdAt).key("created_at"),
               ORBELLE_FIELD(emailMasked).key("email_masked"), ORBELLE_FIELD(orderAmount).key("order_amount"),
               ORBELLE_FIELD(rule), ORBELLE_FIELD(rate), ORBELLE_FIELD(amount), ORBELLE_FIELD(status))

struct PlatformAgentInvitee {
    std::string key; // identifies the invitee in the list
    std::string emailMasked;
    std::int64_t registeredAt = 0;
    std::string source;
    PlatformAgentInviteeStatus status = PlatformAgentInviteeStatus::unknown;
    std::int64_t paidTotal = 0;       // CNY cents
    std::int64_t commissionTotal = 0; // CNY cents
    bool operator==(const PlatformAgentInvitee&) const = default;

    static PlatformAgentInvitee fromJson(const Json& object);
};
ORBELLE_RECORD(PlatformAgentInvitee, ORBELLE_FIELD(key), ORBELLE_FIELD(emailMasked).key("email_masked"),
               ORBELLE_FIELD(registeredAt).key("registered_at"), ORBELLE_FIELD(source), ORBELLE_FIELD(status),
               ORBELLE_FIELD(paidTotal).key("paid_total"),
               ORBELLE_FIELD(commissionTotal).key("commission_total"))

struct PlatformAgentWithdrawal {
    std::int64_t id = 0;
    std::int64_t createdAt = 0;
    std::int64_t amount = 0; // CNY cents
    std::string address;     // the TRON address paid to
    PlatformAgentWithdrawalStatus status = PlatformAgentWithdrawalStatus::unknown;
    std::optional<std::string> payoutUsdt; // what was actually sent
    std::optional<std::string> txid;
    std::optional<std::string> rejectReason;
    bool operator==(const PlatformAgentWithdrawal&) const = default;

    static PlatformAgentWithdrawal fromJson(const Json& object);
};
ORBELLE_RECORD(PlatformAgentWithdrawal, ORBELLE_FIELD(id), ORBELLE_FIELD(createdAt).key("created_at"),
               ORBELLE_FIELD(amount), ORBELLE_FIELD(address), ORBELLE_FIELD(status),
               ORBELLE_FIELD(payoutUsdt).key("payout_usdt"), ORBELLE_FIELD(txid),
               ORBELLE_FIELD(rejectReason).key("reject_reason"))

// Every record above reads by its own rules through fromJson<T> too (pages, nested records).
#define ORBELLE_AGENT_OWN_READER(T)                                                                          \
    template <> struct JsonCodec<T> : OwnReaderCodec<T, &T::fromJson> {};
ORBELLE_AGENT_OWN_READER(PlatformAgentEligibility)
ORBELLE_AGENT_OWN_READER(PlatformAgentApplication)
ORBELLE_AGENT_OWN_READER(PlatformAgentLevel)
ORBELLE_AGENT_OWN_READER(PlatformAgentBalance)
ORBELLE_AGENT_OWN_READER(PlatformAgentPendingDomain)
ORBELLE_AGENT_OWN_READER(PlatformAgentDomain)
ORBELLE_AGENT_OWN_READER(PlatformAgentLevelRule)
ORBELLE_AGENT_OWN_READER(PlatformAgentWithdrawRule)
ORBELLE_AGENT_OWN_READER(PlatformAgentRules)
ORBELLE_AGENT_OWN_READER(PlatformAgentOverview)
ORBELLE_AGENT_OWN_READER(PlatformAgentSlugCheck)
ORBELLE_AGENT_OWN_READER(PlatformAgentCommission)
ORBELLE_AGENT_OWN_READER(PlatformAgentInvitee)
ORBELLE_AGENT_OWN_READER(PlatformAgentWithdrawal)
#undef ORBELLE_AGENT_OWN_READER

// One page of commissions, invitees or withdrawals. Read from the answer's "data" (a list of
// objects, each read by its record's rules) and "total" (a number; missing: the items on this page).
template <class T> struct PlatformAgentPage {
    std::vector<T> items;
    std::int64_t total = 0;
    bool operator==(const PlatformAgentPage&) const = default;

    static PlatformAgentPage fromJson(const Json& response);
};
extern template struct PlatformAgentPage<PlatformAgentCommission>;
extern template struct PlatformAgentPage<PlatformAgentInvitee>;
extern template struct PlatformAgentPage<PlatformAgentWithdrawal>;

// An exact non-negative decimal: value / 10^scale ("7.20" is 720 at scale 2).
struct PlatformAgentDecimal {
    std::int64_t value = 0;
    int scale = 0;
    bool operator==(const PlatformAgentDecimal&) const = default;

    // Digits with an optional point and more digits, blanks around; no sign or exponent. Throws
    // FormatException("Invalid decimal") for anything else and for a value past 64 bits.
    static PlatformAgentDecimal parse(std::string_view text);
    // Hundredths of the unit, truncated; "Invalid decimal" when they do not fit 64 bits.
    std::int64_t cents() const;
};
ORBELLE_RECORD(PlatformAgentDecimal, ORBELLE_FIELD(value), ORBELLE_FIELD(scale))

// Hundredths of a USDT.
struct PlatformAgentWithdrawEstimate {
    std::int64_t grossUsdtCents = 0;
    std::int64_t feeUsdtCents = 0;
    std::int64_t netUsdtCents = 0;
    bool operator==(const PlatformAgentWithdrawEstimate&) const = default;
};
ORBELLE_RECORD(PlatformAgentWithdrawEstimate, ORBELLE_FIELD(grossUsdtCents), ORBELLE_FIELD(feeUsdtCents),
               ORBELLE_FIELD(netUsdtCents))

// What withdrawing `amount` CNY cents pays out at the rule's rate, in exact integer arithmetic.
// FormatException "Invalid decimal" for a rule text that is no decimal or a result past 64 bits,
// "Invalid exchange rate" for a rate that is not above zero: the form then shows no figure.
PlatformAgentWithdrawEstimate estimateAgentWithdrawal(std::int64_t amount,
                                                      const PlatformAgentWithdrawRule& rule);

// A TRON wallet address: "T" and 33 more Base58 characters encoding 0x41, 20 address bytes and the
// first 4 bytes of the double SHA-256 of those 21.
bool isTronAddress(std::string_view text);

// A typed yuan amount ("12", "12.5", "12.", "0.05"; blanks around) in cents, or none.
std::optional<std::int64_t> parseAgentYuan(std::string_view text);

// 3 to 20 lower-case letters, digits and single hyphens, starting and ending with a letter or digit.
bool isAgentSlugWellFormed(std::string_view text);

} // namespace orbelle
