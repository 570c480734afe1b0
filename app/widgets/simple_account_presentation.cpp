/*
 * Turns one snapshot of the account state, plus whether a token is held, into a status and the
 * texts that go with it. status() is the centre: the mascot, badge and action label look its
 * result up in a table, while the summary, name and next-step texts branch on it. The traffic
 * figures come straight from the subscription numbers. Nothing is cached, so each call works its
 * answer out again, and expiry() also reads the application clock. watchSimpleAccount() makes the
 * snapshot inside a provider.
 */
#include "app/widgets/simple_account_presentation.h"

#include "app/common/clock.h"
#include "app/common/string_utils.h"
#include "app/l10n/app_localizations.h"
#include "app/l10n/enum_labels.h"
#include "app/providers/provider.h"
#include "app/widgets/enum_rows.h"

#include <algorithm>
#include <chrono>

namespace orbelle {

// The order of the tests is the rule. A state still being restored reads as loading even while
// signed out, and a signed-out account is a guest even if the state still holds a subscription.
SimpleAccountStatus SimpleAccountPresentation::status() const {
    if (state_.restoring) return SimpleAccountStatus::loading;
    if (!signedIn_) return SimpleAccountStatus::guest;
    // With no subscription to judge, a request under way reads as loading; otherwise the account
    // is unavailable.
    if (!state_.subscription)
        return state_.busy ? SimpleAccountStatus::loading : SimpleAccountStatus::unavailable;
    // Only these four words are told apart. Any other status string falls through to isFree and so
    // counts as an active plan.
    const std::string status = state_.subscription->status();
    if (status == "no_subscription") return SimpleAccountStatus::noPlan;
    if (status == "expired") return SimpleAccountStatus::expired;
    if (status == "exhausted") return SimpleAccountStatus::exhausted;
    if (status == "unavailable") return SimpleAccountStatus::unavailable;
    return state_.subscription->isFree ? SimpleAccountStatus::free : SimpleAccountStatus::paid;
}

bool SimpleAccountPresentation::active() const {
    const SimpleAccountStatus s = status();
    return s == SimpleAccountStatus::free || s == SimpleAccountStatus::paid;
}

// active() is true only after status() has found a subscription, so the pointer access behind the
// && has a value to read.
bool SimpleAccountPresentation::hasAdvancedFeatures() const {
    return active() && state_.subscription->advancedFeaturesEnabled;
}

// Asks for both an id and a name and does not look at status(), so an expired plan still counts as
// one.
bool SimpleAccountPresentation::hasPlan() const {
    return state_.subscription && state_.subscription->planId && state_.subscription->planName;
}

bool SimpleAccountPresentation::freeDaily() const {
    return state_.subscription && state_.subscription->isFree && state_.subscription->resetMethod5;
}

// With transferEnable 10, u 3 and d 4 this gives 3; with u 8 and d 4 the -2 is raised to 0. A
// negative transferEnable makes the upper bound 0, because std::clamp needs a lower bound no
// greater than the upper one.
std::int64_t SimpleAccountPresentation::remaining() const {
    if (!state_.subscription) return 0;
    const PlatformSubscription& s = *state_.subscription;
    const std::int64_t allowance = std::max<std::int64_t>(s.transferEnable, 0);
    return std::clamp<std::int64_t>(s.transferEnable - s.u - s.d, 0, allowance);
}

TrafficShow SimpleAccountPresentation::remainingTraffic() const {
    const std::int64_t left = remaining();
    // The qualifier is needed: inside the class the bare name finds the member traffic(), which
    // takes no argument.
    if (left != 0) return orbelle::traffic(static_cast<double>(left));
    if (state_.subscription && state_.subscription->transferEnable > 0)
        return {"0", orbelle::traffic(static_cast<double>(state_.subscription->transferEnable)).unit};
    return orbelle::traffic(0);
}

std::string SimpleAccountPresentation::traffic() const {
    const TrafficShow shown = remainingTraffic();
    return shown.value + " " + shown.unit;
}

namespace {

using AccountText = std::string (AppLocalizations::*)() const;

// What each status shows, one row per status in the order of the enumeration.
struct StatusLook {
    // The texts are kept as pointers to member functions, so the table can be constexpr and the
    // language is picked by the localisations object passed at the call.
    SimpleAccountStatus status;
    WrenlyMascotExpression expression;
    AccountText badge;
    AccountText action;
};

constexpr StatusLook kStatusLooks[] = {
    {SimpleAccountStatus::guest, WrenlyMascotExpression::guest, &AppLocalizations::simpleSignedOut,
     &AppLocalizations::simpleLoginAccount},
    {SimpleAccountStatus::free, WrenlyMascotExpression::free, &AppLocalizations::platformPermanent,
     &AppLocalizations::platformUpgradePlan},
    {SimpleAccountStatus::paid, WrenlyMascotExpression::paid, &AppLocalizations::platformSubscriptionActive,
     &AppLocalizations::platformRenewPlan},
    {SimpleAccountStatus::noPlan, WrenlyMascotExpression::noPlan, &AppLocalizations::simpleNotSubscribed,
     &AppLocalizations::platformVisitStore},
    {SimpleAccountStatus::expired, WrenlyMascotExpression::expired, &AppLocalizations::simplePlanExpired,
     &AppLocalizations::platformRenewPlan},
    {SimpleAccountStatus::exhausted, WrenlyMascotExpression::exhausted,
     &AppLocalizations::platformTrafficExhausted, &AppLocalizations::platformVisitStore},
    {SimpleAccountStatus::loading, WrenlyMascotExpression::connecting, &AppLocalizations::loading,
     &AppLocalizations::loading},
    {SimpleAccountStatus::unavailable, WrenlyMascotExpression::failed,
     &AppLocalizations::platformRequestFailed, &AppLocalizations::retry},
};

// lookOf() uses the enumeration's number as the row index, so a misplaced row would give one
// status the look of another. This stops the build instead.
static_assert(inEnumOrder(kStatusLooks, &StatusLook::status), "one row per status, in order");

// guest is row 0 and unavailable row 7; a new status needs its row at the same position.
const StatusLook& lookOf(SimpleAccountStatus status) {
    return kStatusLooks[static_cast<std::size_t>(status)];
}

} // namespace

WrenlyMascotExpression SimpleAccountPresentation::mascotExpression() const {
    return lookOf(status()).expression;
}

std::string SimpleAccountPresentation::badge(const AppLocalizations& l10n) const {
    return (l10n.*lookOf(status()).badge)();
}

// The paid text comes from expiry(), so it can read as expired while the badge, which follows
// status(), still shows an active subscription.
std::string SimpleAccountPresentation::summary(const AppLocalizations& l10n) const {
    switch (status()) {
    case SimpleAccountStatus::guest:
        return l10n.simpleLoginSyncNotice();
    case SimpleAccountStatus::free:
        return remainingLabel(l10n) + " " + traffic();
    case SimpleAccountStatus::paid:
        return expiry(l10n);
    case SimpleAccountStatus::noPlan:
        return l10n.simpleChoosePlanNotice();
    case SimpleAccountStatus::expired:
        return l10n.simpleExpiredNotice();
    case SimpleAccountStatus::exhausted:
        return l10n.simpleExhaustedNotice(traffic());
    case SimpleAccountStatus::loading:
        return loadingLabel(l10n);
    case SimpleAccountStatus::unavailable:
        return l10n.platformRequestFailed();
    }
    // Reached only by a value outside the enumeration. The switch has no default, so a compiler
    // can warn when a new status lacks a case.
    return {};
}

std::string SimpleAccountPresentation::actionLabel(const AppLocalizations& l10n) const {
    return (l10n.*lookOf(status()).action)();
}

std::string SimpleAccountPresentation::name(const AppLocalizations& l10n) const {
    switch (status()) {
    case SimpleAccountStatus::guest:
        return l10n.simpleLoginWrenly();
    case SimpleAccountStatus::loading:
        return loadingLabel(l10n);
    default:
        // Both parts are checked because unavailable arrives here with or without a subscription,
        // and a subscription may carry no plan name.
        if (state_.subscription && state_.subscription->planName) return *state_.subscription->planName;
        return l10n.platformNoPlan();
    }
}

namespace {

// The badge, except that a guest and an account without a plan are told what to do.
std::string badgeOrNextStep(const SimpleAccountPresentation& account, const AppLocalizations& l10n,
                            AccountText guest, AccountText noPlan) {
    switch (account.status()) {
    case SimpleAccountStatus::guest:
        return (l10n.*guest)();
    case SimpleAccountStatus::noPlan:
        return (l10n.*noPlan)();
    default:
        return account.badge(l10n);
    }
}

} // namespace

std::string SimpleAccountPresentation::linesTitle(const AppLocalizations& l10n) const {
    return badgeOrNextStep(*this, l10n, &AppLocalizations::simpleLoginToViewLines,
                           &AppLocalizations::simpleNoUsablePlan);
}

std::string SimpleAccountPresentation::connectionLabel(const AppLocalizations& l10n) const {
    return badgeOrNextStep(*this, l10n, &AppLocalizations::platformSignInToConnect,
                           &AppLocalizations::simpleChoosePlanToConnect);
}

std::string SimpleAccountPresentation::loadingLabel(const AppLocalizations& l10n) const {
    return state_.step ? label(*state_.step) : l10n.loading();
}

std::string SimpleAccountPresentation::expiry(const AppLocalizations& l10n) const {
    if (!hasPlan()) return "\u2014";
    const std::optional<std::int64_t>& expiredAt = state_.subscription->expiredAt;
    if (!expiredAt) return l10n.platformPermanent();
    const std::string date = showDate(fromEpochSeconds(*expiredAt));
    const std::string expiredForm = date + " \u00b7 " + l10n.simplePlanExpired();
    // A reported expiry wins over the date, even if the date still lies ahead.
    if (status() == SimpleAccountStatus::expired) return expiredForm;
    using namespace std::chrono;
    const auto secondsLeft = duration_cast<seconds>(fromEpochSeconds(*expiredAt) - appClock().now()).count();
    // Rounds up to whole days: 1 second left gives 1, 86400 seconds give 1 and 86401 give 2.
    // Nothing left gives 0, which the next test turns into the expired form.
    const std::int64_t daysLeft = secondsLeft > 0 ? (secondsLeft + 86399) / 86400 : 0;
    // A screen left open past the end of a plan still holds the "active" snapshot: no "0 days".
    if (daysLeft < 1) return expiredForm;
    return l10n.simplePlanExpiry(date, daysLeft);
}

std::string SimpleAccountPresentation::remainingLabel(const AppLocalizations& l10n) const {
    return freeDaily() ? l10n.simpleTodayFreeTraffic() : l10n.simpleRemainingTraffic();
}

// Only the presence of a token counts as signed in, not its content. The state is held by value
// and moved into the presentation, which therefore stays as it was when built.
SimpleAccountPresentation watchSimpleAccount(Ref& ref) {
    PlatformAccountState state = ref.watch(platformAccountProvider);
    const bool signedIn = ref.notifier(platformAccountProvider).token().has_value();
    return SimpleAccountPresentation(std::move(state), signedIn);
}

} // namespace orbelle
