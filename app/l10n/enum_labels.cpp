/*
 * Turns enumeration values and locales into catalogue texts through tables of pointers to
 * AppLocalizations getters. The label functions hand their table to textOf(), which uses the value
 * as an index and calls the getter found there on the current catalogue. Because the tables hold
 * getters and not strings, a label is looked up anew at each call and follows a change of locale.
 * The overload for a locale searches by name instead, since a locale has no index.
 */
#include "app/l10n/enum_labels.h"

#include "app/enum/enum.h"
#include "app/enum/platform_enum.h"
#include "app/enum/state_enum.h"
#include "app/l10n/app_localizations.h"
#include "app/l10n/locale.h"
#include "app/models/changelog.h"
#include "app/models/platform_invite.h"

#include <utility>

namespace orbelle {
namespace {

using Text = std::string (AppLocalizations::*)() const;

// The texts of an enumeration's values in the order of its values, `pick` taking a value's text out
// of its row; a null text is none. The catalogue is read first, so a read before the first load
// throws for every value alike.
template <TabledEnum E, class Row, std::size_t N, class Pick>
std::string textOf(const Row (&rows)[N], E value, Pick pick) {
    // Catches a value added without a row, or a row without a value. It can't see the order: two
    // swapped rows still compile and show each other's text.
    static_assert(N == enumEntries<E>().size(), "one row per value");
    const AppLocalizations& l = currentAppLocalizations();
    const auto at = static_cast<std::size_t>(value);
    // The conversion to std::size_t turns a negative value into a huge one, so this one test
    // covers both ends. With four rows, 4 and -1 both give an empty text.
    if (at >= N) return {};
    const Text text = pick(rows[at]);
    // Calling through a null member pointer is undefined, so a row without a text has to be caught
    // here.
    return text ? (l.*text)() : std::string();
}

// For tables whose row is the text itself: the pick hands the row back unchanged.
template <TabledEnum E, std::size_t N> std::string textOf(const Text (&texts)[N], E value) {
    return textOf(texts, value, [](Text text) { return text; });
}

// A period's name in the store and in the invitation screens ("monthly plan" where the store says
// "Monthly"), which have no words of their own for a one-time price or a traffic reset.
struct PeriodTexts {
    Text store;
    Text invite;
};
// Rows follow the order of PlatformPlanPeriod. The last two repeat the store's getter in the
// invite column, so inviteLabel() has a text for them too instead of an empty string.
constexpr PeriodTexts kPeriodTexts[] = {
    {&AppLocalizations::storePeriodMonth, &AppLocalizations::invitePeriodMonth},
    {&AppLocalizations::storePeriodQuarter, &AppLocalizations::invitePeriodQuarter},
    {&AppLocalizations::storePeriodHalfYear, &AppLocalizations::invitePeriodHalfYear},
    {&AppLocalizations::storePeriodYear, &AppLocalizations::invitePeriodYear},
    {&AppLocalizations::storePeriodTwoYear, &AppLocalizations::invitePeriodTwoYear},
    {&AppLocalizations::storePeriodThreeYear, &AppLocalizations::invitePeriodThreeYear},
    {&AppLocalizations::storePeriodOnetime, &AppLocalizations::storePeriodOnetime},
    {&AppLocalizations::storePeriodResetTraffic, &AppLocalizations::storePeriodResetTraffic},
};

} // namespace

std::string label(PageLabel value) {
    static constexpr Text texts[] = {&AppLocalizations::simpleConnection, &AppLocalizations::simpleLines,
                                     &AppLocalizations::simpleStore,      &AppLocalizations::simpleMe,
                                     &AppLocalizations::dashboard,        &AppLocalizations::proxies};
    return textOf(texts, value);
}

std::string label(LaunchStep value) {
    static constexpr Text texts[] = {&AppLocalizations::launchStepCore, &AppLocalizations::launchStepAccount,
                                     &AppLocalizations::launchStepSetup,
                                     &AppLocalizations::launchStepLineTest};
    return textOf(texts, value);
}

std::string label(PlatformSyncStep value) {
    static constexpr Text texts[] = {
        &AppLocalizations::platformSyncSession, &AppLocalizations::platformSyncSignIn,
        &AppLocalizations::platformSyncAccount, &AppLocalizations::platformSyncProfile,
        &AppLocalizations::platformSyncLines};
    return textOf(texts, value);
}

std::string label(PlatformPlanPeriod value) {
    return textOf(kPeriodTexts, value, [](const PeriodTexts& row) { return row.store; });
}

// Shares its table with label() and differs just in the column picked, so a new period needs one
// row for both.
std::string inviteLabel(PlatformPlanPeriod value) {
    return textOf(kPeriodTexts, value, [](const PeriodTexts& row) { return row.invite; });
}

std::string label(LineRegion value) {
    static constexpr Text texts[] = {
        &AppLocalizations::simpleRegionEastAsia,     &AppLocalizations::simpleRegionSoutheastAsia,
        &AppLocalizations::simpleRegionSouthAsia,    &AppLocalizations::simpleRegionCentralAsia,
        &AppLocalizations::simpleRegionMiddleEast,   &AppLocalizations::simpleRegionEurope,
        &AppLocalizations::simpleRegionNorthAmerica, &AppLocalizations::simpleRegionSouthAmerica,
        &AppLocalizations::simpleRegionOceania,      &AppLocalizations::simpleRegionAfrica,
        &AppLocalizations::simpleRegionOther};
    return textOf(texts, value);
}

std::string label(PlatformInviteRecordStatus value) {
    // The first two rows use getters outside the inviteStatus group, so rewording either of those
    // catalogue texts also changes the status shown here.
    static constexpr Text texts[] = {
        &AppLocalizations::inviteStatAwaiting, &AppLocalizations::inviteFilterRewarded,
        &AppLocalizations::inviteStatusPending, &AppLocalizations::inviteStatusRevoked};
    return textOf(texts, value);
}

std::string label(ChangelogType value) {
    // The closing nullptr keeps the row count equal to the number of values, as textOf() asserts,
    // and makes the last value's label an empty string.
    static constexpr Text texts[] = {
        &AppLocalizations::changelogBreaking, &AppLocalizations::changelogFeatures,
        &AppLocalizations::changelogFixes,    &AppLocalizations::changelogPerformance,
        &AppLocalizations::changelogReverts,  nullptr};
    return textOf(texts, value);
}

std::string simpleLabel(Mode value) {
    static constexpr Text texts[] = {&AppLocalizations::simpleRule, &AppLocalizations::simpleGlobal,
                                     &AppLocalizations::simpleDirect};
    return textOf(texts, value);
}

std::string label(const l10n::Locale& locale) {
    static constexpr std::pair<std::string_view, Text> names[] = {
        {"en", &AppLocalizations::en},      {"es", &AppLocalizations::es}, {"fr", &AppLocalizations::fr},
        {"ja", &AppLocalizations::ja},      {"ko", &AppLocalizations::ko}, {"ru", &AppLocalizations::ru},
        {"zh_CN", &AppLocalizations::zhCN},
    };
    // Read before the search, so that a locale missing from the table also throws before the first
    // load, as the other labels do.
    const AppLocalizations& l = currentAppLocalizations();
    // toString() replaces deprecated language codes and drops empty parts, so the keys above must
    // be in that form. Language "zh" with country "CN" gives "zh_CN" and is found; with script
    // "Hans" added it gives "zh_Hans_CN", matches no key and is returned as it is.
    std::string name = locale.toString();
    for (const auto& [key, text] : names)
        if (name == key) return (l.*text)();
    return name;
}

} // namespace orbelle
