// The invitation programme as the service reports it: the user's code, link, reward rules and totals,
// and pages of the invited friends.
//
// Reading is lenient: apart from a non-text "code", "link" or "email" and a page without a record
// list, a value of the wrong type falls back to its default instead of failing the record.
#pragma once

#include "app/enum/platform_enum.h"
#include "app/models/record.h"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace orbelle {

// The invitation vocabulary's period words ("monthly" ... "three_yearly"); anything else, a non-text
// value included, is none. One-time and traffic-reset purchases have no such word.
std::optional<PlatformPlanPeriod> platformInvitePeriod(const Json& value);

// The free days the user earns when an invited friend buys `period` (at least 1).
struct PlatformInviteRule {
    PlatformPlanPeriod period = PlatformPlanPeriod::month;
    std::int64_t days = 0;
    bool operator==(const PlatformInviteRule&) const = default;
};
ORBELLE_RECORD(PlatformInviteRule, ORBELLE_FIELD(period), ORBELLE_FIELD(days))

struct PlatformInviteStats {
    std::int64_t invited = 0;     // signed up with the code
    std::int64_t paid = 0;        // of them, paid
    std::int64_t grantedDays = 0; // already added to the user's service
    std::int64_t pendingDays = 0; // earned, not yet granted
    bool operator==(const PlatformInviteStats&) const = default;

    // Any JSON value: anything but an object gives all zero.
    static PlatformInviteStats fromJson(const Json& value);
};
ORBELLE_RECORD(PlatformInviteStats, ORBELLE_FIELD(invited), ORBELLE_FIELD(paid),
               ORBELLE_FIELD(grantedDays).key("granted_days"), ORBELLE_FIELD(pendingDays).key("pending_days"))
template <>
struct JsonCodec<PlatformInviteStats> : OwnReaderCodec<PlatformInviteStats, &PlatformInviteStats::fromJson> {
};

struct PlatformInviteOverview {
    bool enabled = false; // the programme is open to this user
    std::string code;
    std::string link;
    std::vector<PlatformInviteRule> rules;
    std::int64_t inviteeBonusDays = 0; // added to an invited friend's first plan once paid
    PlatformInviteStats stats;
    bool operator==(const PlatformInviteOverview&) const = default;

    static PlatformInviteOverview fromJson(const Json& object);
    // The rule with the most days (the first of equal ones): the headline reward.
    std::optional<PlatformInviteRule> topRule() const;
};
ORBELLE_RECORD(PlatformInviteOverview, ORBELLE_FIELD(enabled), ORBELLE_FIELD(code), ORBELLE_FIELD(link),
               ORBELLE_FIELD(rules), ORBELLE_FIELD(inviteeBonusDays).key("invitee_bonus_days"),
               ORBELLE_FIELD(stats))
template <>
struct JsonCodec<PlatformInviteOverview>
    : OwnReaderCodec<PlatformInviteOverview, &PlatformInviteOverview::fromJson> {};

ORBELLE_ENUM_CLASS(PlatformInviteRecordStatus, registered, rewarded, pending, revoked)

struct PlatformInviteRecord {
    std::string email; // as the service shows it
    PlatformInviteRecordStatus status = PlatformInviteRecordStatus::registered;
    std::optional<DateTime> registeredAt;
    std::optional<PlatformPlanPeriod> period;
    std::int64_t days = 0; // reward days of this record
    std::optional<DateTime> rewardedAt;
    bool operator==(const PlatformInviteRecord&) const = default;

    static PlatformInviteRecord fromJson(const Json& object);
};
ORBELLE_RECORD(PlatformInviteRecord, ORBELLE_FIELD(email), ORBELLE_FIELD(status),
               ORBELLE_FIELD(registeredAt).key("registered_at"), ORBELLE_FIELD(period), ORBELLE_FIELD(days),
               ORBELLE_FIELD(rewardedAt).key("rewarded_at"))
template <>
struct JsonCodec<PlatformInviteRecord>
    : OwnReaderCodec<PlatformInviteRecord, &PlatformInviteRecord::fromJson> {};

struct PlatformInviteRecordPage {
    std::vector<PlatformInviteRecord> items;
    std::int64_t total = 0; // records on all pages
    bool operator==(const PlatformInviteRecordPage&) const = default;

    // "data" must be a list of objects: FormatException("Invalid invite records") otherwise.
    static PlatformInviteRecordPage fromJson(const Json& object);
};
ORBELLE_RECORD(PlatformInviteRecordPage, ORBELLE_FIELD(items).key("data"), ORBELLE_FIELD(total))
template <>
struct JsonCodec<PlatformInviteRecordPage>
    : OwnReaderCodec<PlatformInviteRecordPage, &PlatformInviteRecordPage::fromJson> {};

// The invitation link as it stands on a poster: host and path ("orbelle.example/r"), the root path,
// scheme and query left out; a link that does not parse or has no host, unchanged.
std::string inviteShortLink(const std::string& link);
// "orbelle-invite-<code>.png". The code comes from the service, so it keeps only ASCII letters,
// digits, "-" and "_", with "_" for each other character: it cannot name another folder.
std::string invitePosterFileName(const std::string& code);

} // namespace orbelle
