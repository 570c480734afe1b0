/*
 * Builds the invitation records from JSON and derives the two texts shown or saved with an
 * invitation. Each record reader first insists on an object, except the stats, then takes members
 * through small helpers that turn a missing or mistyped value into 0, none or a default. The
 * overview reads its rules and stats in the same pass, while a page hands its list to
 * platformObjectList, which calls the record reader per entry. Only the text helper and the object
 * and list checks make a read fail.
 */
#include "app/models/platform_invite.h"

#include "app/common/errors.h"
#include "app/models/platform_fields.h"

#include <string_view>
#include <utility>

#include <QString>
#include <QUrl>

namespace orbelle {

namespace {

// The invitation vocabulary is its own: these words are not the plans' price keys.
constexpr std::pair<std::string_view, PlatformPlanPeriod> kInvitePeriodWords[] = {
    {"monthly", PlatformPlanPeriod::month},        {"quarterly", PlatformPlanPeriod::quarter},
    {"half_yearly", PlatformPlanPeriod::halfYear}, {"yearly", PlatformPlanPeriod::year},
    {"two_yearly", PlatformPlanPeriod::twoYear},   {"three_yearly", PlatformPlanPeriod::threeYear},
};

// A value that is no object gives null as well, so callers need no test before looking up a
// member.
const Json& inviteMember(const Json& object, std::string_view key) {
    static const Json absent;
    if (!object.is_object()) return absent;
    auto it = object.find(key);
    return it == object.end() ? absent : *it;
}

// The number rule: any non-number is 0.
std::int64_t inviteCount(const Json& v) {
    return jsonTruncatedInt(v).value_or(0);
}

// The time rule: positive whole seconds, else none.
std::optional<DateTime> inviteTime(const Json& v) {
    const auto seconds = jsonTruncatedInt(v);
    // The fraction is already cut here, so 0.9 has become 0 and counts as no time.
    if (!seconds || *seconds <= 0) return std::nullopt;
    return fromEpochSeconds(*seconds);
}

// "code", "link" and "email" may be missing but never of another type.
std::string inviteText(const Json& object, std::string_view key) {
    const Json& v = inviteMember(object, key);
    if (v.is_null()) return {};
    if (!v.is_string()) rec::typeError(key, v, "String?");
    return v.get<std::string>();
}

void inviteRequireObject(const Json& object) {
    if (!object.is_object()) rec::typeError({}, object, "Map<String, dynamic>");
}

} // namespace

// The match is exact, case included: "yearly" is a year, "Yearly" is none.
std::optional<PlatformPlanPeriod> platformInvitePeriod(const Json& value) {
    if (!value.is_string()) return std::nullopt;
    const auto& word = value.get_ref<const std::string&>();
    for (const auto& [text, period] : kInvitePeriodWords)
        if (text == word) return period;
    return std::nullopt;
}

PlatformInviteStats PlatformInviteStats::fromJson(const Json& value) {
    if (!value.is_object()) return {};
    // Values meet the struct's fields by position, so this order must follow the declaration. The
    // fields share one type, and a swap would still compile.
    return {inviteCount(inviteMember(value, "invited")), inviteCount(inviteMember(value, "paid")),
            inviteCount(inviteMember(value, "granted_days")),
            inviteCount(inviteMember(value, "pending_days"))};
}

PlatformInviteOverview PlatformInviteOverview::fromJson(const Json& object) {
    inviteRequireObject(object);
    PlatformInviteOverview overview;
    const Json& enabled = inviteMember(object, "enabled");
    overview.enabled = enabled.is_boolean() && enabled.get<bool>();
    overview.code = inviteText(object, "code");
    overview.link = inviteText(object, "link");
    if (const Json& rules = inviteMember(object, "rules"); rules.is_array()) {
        for (const Json& entry : rules) {
            if (!entry.is_object()) continue;
            const auto period = platformInvitePeriod(inviteMember(entry, "period"));
            const auto days = jsonTruncatedInt(inviteMember(entry, "days"));
            // Entries without a known period or a whole day are dropped without failing the
            // overview: 0.5 days truncate to 0 and drop the rule, 7.9 give 7.
            if (period && days && *days >= 1) overview.rules.push_back({*period, *days});
        }
    }
    overview.inviteeBonusDays = inviteCount(inviteMember(object, "invitee_bonus_days"));
    overview.stats = PlatformInviteStats::fromJson(inviteMember(object, "stats"));
    return overview;
}

std::optional<PlatformInviteRule> PlatformInviteOverview::topRule() const {
    // Stays empty when there are no rules. The strict comparison keeps the earlier of equals: with
    // 7, 30 and 30 days the second rule wins.
    std::optional<PlatformInviteRule> best;
    for (const auto& rule : rules)
        if (!best || rule.days > best->days) best = rule;
    return best;
}

PlatformInviteRecord PlatformInviteRecord::fromJson(const Json& object) {
    inviteRequireObject(object);
    PlatformInviteRecord record;
    record.email = inviteText(object, "email");
    // An unknown word reads as registered instead of failing the record; a status that is no text
    // leaves the field's default.
    if (const Json& status = inviteMember(object, "status"); status.is_string())
        record.status = enumFromName<PlatformInviteRecordStatus>(status.get_ref<const std::string&>())
                            .value_or(PlatformInviteRecordStatus::registered);
    record.registeredAt = inviteTime(inviteMember(object, "registered_at"));
    record.period = platformInvitePeriod(inviteMember(object, "period"));
    record.days = inviteCount(inviteMember(object, "days"));
    record.rewardedAt = inviteTime(inviteMember(object, "rewarded_at"));
    return record;
}

PlatformInviteRecordPage PlatformInviteRecordPage::fromJson(const Json& object) {
    inviteRequireObject(object);
    PlatformInviteRecordPage page;
    // A missing "data" arrives as null and is refused like any other non-list. One entry with a
    // non-text email fails the whole page.
    page.items = platformObjectList<PlatformInviteRecord>(inviteMember(object, "data"), "data",
                                                          "Invalid invite records");
    page.total = inviteCount(inviteMember(object, "total"));
    return page;
}

std::string inviteShortLink(const std::string& link) {
    const QUrl url(QString::fromStdString(link), QUrl::StrictMode);
    if (!url.isValid() || url.host().isEmpty()) return link;
    const QString path = url.path(QUrl::FullyEncoded);
    // A bare "/" would only add a trailing slash, so it is dropped; a path such as "/r" stays,
    // with its percent escapes kept.
    return (path == "/" ? url.host() : url.host() + path).toStdString();
}

std::string invitePosterFileName(const std::string& code) {
    QString cleaned;
    // Walks whole code points, not UTF-16 units, so a character outside the basic plane becomes
    // one "_" instead of two. The code "A1/b" gives "A1_b".
    for (const char32_t c : QString::fromStdString(code).toUcs4()) {
        const bool kept = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
                          c == '-' || c == '_';
        cleaned += kept ? QChar(char16_t(c)) : QChar('_');
    }
    return "orbelle-invite-" + cleaned.toStdString() + ".png";
}

ORBELLE_RECORD_CODEC(PlatformInviteRule)
ORBELLE_RECORD_CODEC(PlatformInviteStats)
ORBELLE_RECORD_CODEC(PlatformInviteOverview)
ORBELLE_RECORD_CODEC(PlatformInviteRecord)
ORBELLE_RECORD_CODEC(PlatformInviteRecordPage)

} // namespace orbelle
