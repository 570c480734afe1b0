/*
 * Checks that labelled enumeration values read the catalogue text of their keys, in English and
 * again after a switch to Simplified Chinese. enumLabelRows pairs each value with a deferred label
 * call and its expected key, and enumLabelMemberText finds the same key through the member table,
 * so two routes to one text are compared. Both routes read the current localizations, which
 * outlive a single test, so the fixture resets them on both sides. The remaining tests cover
 * locales without a label of their own and reads before a load.
 */
#include "app/enum/enum.h"
#include "app/enum/platform_enum.h"
#include "app/enum/state_enum.h"
#include "app/l10n/app_localization_members.h"
#include "app/l10n/app_localizations.h"
#include "app/l10n/enum_labels.h"
#include "app/l10n/locale.h"
#include "app/l10n/localization_delegate.h"
#include "app/models/platform_invite.h"

#include <gtest/gtest.h>

#include <functional>
#include <stdexcept>

namespace orbelle {
namespace {

struct EnumLabelRow {
    std::string typeName;
    std::string valueName;
    // A call rather than a finished text: the rows are built before any catalogue is loaded, when
    // reading a label throws, and the same row is read again after the locale switch.
    std::function<std::string()> label;
    // Views a string literal, so it stays valid after the key array passed to addEnumLabelRows is
    // gone.
    std::string_view key;
};

// Callers name E and N themselves. With E fixed, the parameter type picks one function out of the
// overloaded label, and N can't be deduced from a braced list.
template <class E, std::size_t N>
void addEnumLabelRows(std::vector<EnumLabelRow>& rows, std::string (*labelOf)(E),
                      const std::array<std::string_view, N>& keys) {
    const auto values = enumValues<E>();
    // A new enumerator stops the build here until it gets a key. Keys pair with values by
    // position, so each list must follow the order that enumValues gives.
    static_assert(values.size() == N, "one key per value");
    // The value is captured by copy because the values array ends with this function while the
    // rows live on.
    for (std::size_t i = 0; i < N; ++i)
        rows.push_back({std::string(enumTypeName<E>()), std::string(enumName(values[i])),
                        [labelOf, v = values[i]] { return labelOf(v); }, keys[i]});
}

// Every value of every labelled enumeration with the key of its label.
std::vector<EnumLabelRow> enumLabelRows() {
    std::vector<EnumLabelRow> rows;
    addEnumLabelRows<PageLabel, 6>(
        rows, label, {"simpleConnection", "simpleLines", "simpleStore", "simpleMe", "dashboard", "proxies"});
    addEnumLabelRows<LaunchStep, 4>(
        rows, label, {"launchStepCore", "launchStepAccount", "launchStepSetup", "launchStepLineTest"});
    addEnumLabelRows<PlatformSyncStep, 5>(rows, label,
                                          {"platformSyncSession", "platformSyncSignIn", "platformSyncAccount",
                                           "platformSyncProfile", "platformSyncLines"});
    addEnumLabelRows<PlatformPlanPeriod, 8>(rows, label,
                                            {"storePeriodMonth", "storePeriodQuarter", "storePeriodHalfYear",
                                             "storePeriodYear", "storePeriodTwoYear", "storePeriodThreeYear",
                                             "storePeriodOnetime", "storePeriodResetTraffic"});
    // The same enumeration goes in twice, once for each label function. The two lists share the
    // keys of their last two values, storePeriodOnetime and storePeriodResetTraffic.
    addEnumLabelRows<PlatformPlanPeriod, 8>(
        rows, inviteLabel,
        {"invitePeriodMonth", "invitePeriodQuarter", "invitePeriodHalfYear", "invitePeriodYear",
         "invitePeriodTwoYear", "invitePeriodThreeYear", "storePeriodOnetime", "storePeriodResetTraffic"});
    addEnumLabelRows<LineRegion, 11>(rows, label,
                                     {"simpleRegionEastAsia", "simpleRegionSoutheastAsia",
                                      "simpleRegionSouthAsia", "simpleRegionCentralAsia",
                                      "simpleRegionMiddleEast", "simpleRegionEurope",
                                      "simpleRegionNorthAmerica", "simpleRegionSouthAmerica",
                                      "simpleRegionOceania", "simpleRegionAfrica", "simpleRegionOther"});
    addEnumLabelRows<PlatformInviteRecordStatus, 4>(
        rows, label,
        {"inviteStatAwaiting", "inviteFilterRewarded", "inviteStatusPending", "inviteStatusRevoked"});
    addEnumLabelRows<Mode, 3>(rows, simpleLabel, {"simpleRule", "simpleGlobal", "simpleDirect"});
    // Chinese needs its region to match the key zhCN; the other languages here are matched without
    // one.
    const std::pair<l10n::Locale, std::string_view> locales[] = {
        {{"en", {}, {}}, "en"}, {{"es", {}, {}}, "es"}, {{"fr", {}, {}}, "fr"},     {{"ja", {}, {}}, "ja"},
        {{"ko", {}, {}}, "ko"}, {{"ru", {}, {}}, "ru"}, {{"zh", {}, "CN"}, "zhCN"},
    };
    for (const auto& [locale, key] : locales)
        rows.push_back({"Locale", locale.toString(), [locale] { return label(locale); }, key});
    return rows;
}

// Calls the member with no arguments, so a key must belong to a message that takes none. An
// unknown key throws, which fails the test instead of comparing against an empty text.
std::string enumLabelMemberText(std::string_view key) {
    for (const auto& member : l10n::appLocalizationMembers()) {
        if (member.key == key) return member.call(currentAppLocalizations(), {});
    }
    throw std::invalid_argument("no member " + std::string(key));
}

class EnumLabels : public ::testing::Test {
protected:
    void SetUp() override { l10n::resetLocalizationStateForTesting(); }
    void TearDown() override { l10n::resetLocalizationStateForTesting(); }
};

TEST_F(EnumLabels, EveryLabelIsTheMemberOfItsKeyAndFollowsALocaleSwitch) {
    const auto rows = enumLabelRows();
    AppLocalizations::load(std::string_view("en"));
    std::vector<std::string> english;
    for (const auto& row : rows) {
        SCOPED_TRACE(row.typeName + "." + row.valueName);
        english.push_back(row.label());
        EXPECT_EQ(english.back(), enumLabelMemberText(row.key));
    }
    // Two literal texts anchor the comparison above, which would also pass if both routes gave the
    // same wrong text.
    EXPECT_EQ(simpleLabel(Mode::rule), "Smart routing");
    EXPECT_EQ(label(LineRegion::other), "Other regions");

    AppLocalizations::load(std::string_view("zh_CN"));
    for (std::size_t i = 0; i < rows.size(); ++i) {
        SCOPED_TRACE(rows[i].typeName + "." + rows[i].valueName);
        const std::string text = rows[i].label();
        EXPECT_EQ(text, enumLabelMemberText(rows[i].key));
        // A language's own name reads the same in every catalogue; everything else is translated.
        if (rows[i].typeName != "Locale") {
            EXPECT_NE(text, english[i]);
        }
    }
}

TEST_F(EnumLabels, OtherLocalesGiveTheirTextForm) {
    AppLocalizations::load(std::string_view("en"));
    EXPECT_EQ(label(l10n::Locale{"pt", {}, "BR"}), "pt_BR");
    // The whole locale has to match: adding the script Hans to zh and CN already gives the text
    // form instead of "Simplified Chinese".
    EXPECT_EQ(label(l10n::Locale{"zh", "Hans", "CN"}), "zh_Hans_CN");
    EXPECT_EQ(label(l10n::Locale{"zh", {}, "TW"}), "zh_TW");
    EXPECT_EQ(label(l10n::Locale{"zh", {}, "CN"}), "Simplified Chinese");
}

TEST_F(EnumLabels, ReadBeforeAnyLoadThrows) {
    EXPECT_THROW(label(PageLabel::dashboard), std::logic_error);
    EXPECT_THROW(label(PlatformPlanPeriod::year), std::logic_error);
    EXPECT_THROW(simpleLabel(Mode::global), std::logic_error);
    // This locale would only give its text form after a load, yet it throws too, so the current
    // localizations are needed even where no catalogue text is used.
    EXPECT_THROW(label(l10n::Locale{"pt", {}, "BR"}), std::logic_error);
}

} // namespace
} // namespace orbelle
