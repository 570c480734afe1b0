#include "app/l10n/enum_labels.h"

#include "app/enum/enum.h"
#include "app/enum/platform_enum.h"
#include "app/enum/state_enum.h"
#include "app/l10n/app_localizations.h"
#include "app/l10n/locale.h"
#include "app/models/changelog.h"

namespace orbelle {

std::string label(PageLabel value) {
    const AppLocalizations& l = currentAppLocalizations();
    switch (value) {
    case PageLabel::simpleConnection:
        return l.simpleConnection();
    case PageLabel::simpleLines:
        return l.simpleLines();
    case PageLabel::simpleStore:
        return l.simpleStore();
    case PageLabel::simpleMe:
        return l.simpleMe();
    case PageLabel::dashboard:
        return l.dashboard();
    case PageLabel::proxies:
        return l.proxies();
    }
    return {};
}

std::string label(LaunchStep value) {
    const AppLocalizations& l = currentAppLocalizations();
    switch (value) {
    case LaunchStep::core:
        return l.launchStepCore();
    case LaunchStep::account:
        return l.launchStepAccount();
    case LaunchStep::setup:
        return l.launchStepSetup();
    case LaunchStep::lineTest:
        return l.launchStepLineTest();
    }
    return {};
}

std::string label(PlatformSyncStep value) {
    const AppLocalizations& l = currentAppLocalizations();
    switch (value) {
    case PlatformSyncStep::session:
        return l.platformSyncSession();
    case PlatformSyncStep::signIn:
        return l.platformSyncSignIn();
    case PlatformSyncStep::account:
        return l.platformSyncAccount();
    case PlatformSyncStep::profile:
        return l.platformSyncProfile();
    case PlatformSyncStep::lines:
        return l.platformSyncLines();
    }
    return {};
}

std::string label(PlatformPlanPeriod value) {
    const AppLocalizations& l = currentAppLocalizations();
    switch (value) {
    case PlatformPlanPeriod::month:
        return l.storePeriodMonth();
    case PlatformPlanPeriod::quarter:
        return l.storePeriodQuarter();
    case PlatformPlanPeriod::halfYear:
        return l.storePeriodHalfYear();
    case PlatformPlanPeriod::year:
        return l.storePeriodYear();
    case PlatformPlanPeriod::twoYear:
        return l.storePeriodTwoYear();
    case PlatformPlanPeriod::threeYear:
        return l.storePeriodThreeYear();
    case PlatformPlanPeriod::onetime:
        return l.storePeriodOnetime();
    case PlatformPlanPeriod::resetTraffic:
        return l.storePeriodResetTraffic();
    }
    return {};
}

std::string inviteLabel(PlatformPlanPeriod value) {
    const AppLocalizations& l = currentAppLocalizations();
    switch (value) {
    case PlatformPlanPeriod::month:
        return l.invitePeriodMonth();
    case PlatformPlanPeriod::quarter:
        return l.invitePeriodQuarter();
    case PlatformPlanPeriod::halfYear:
        return l.invitePeriodHalfYear();
    case PlatformPlanPeriod::year:
        return l.invitePeriodYear();
    case PlatformPlanPeriod::twoYear:
        return l.invitePeriodTwoYear();
    case PlatformPlanPeriod::threeYear:
        return l.invitePeriodThreeYear();
    case PlatformPlanPeriod::onetime:
    case PlatformPlanPeriod::resetTraffic:
        return label(value); // the invitation screens have no words of their own for these
    }
    return {};
}

std::string label(LineRegion value) {
    const AppLocalizations& l = currentAppLocalizations();
    switch (value) {
    case LineRegion::eastAsia:
        return l.simpleRegionEastAsia();
    case LineRegion::southeastAsia:
        return l.simpleRegionSoutheastAsia();
    case LineRegion::southAsia:
        return l.simpleRegionSouthAsia();
    case LineRegion::centralAsia:
        return l.simpleRegionCentralAsia();
    case LineRegion::middleEast:
        return l.simpleRegionMiddleEast();
    case LineRegion::europe:
        return l.simpleRegionEurope();
    case LineRegion::northAmerica:
        return l.simpleRegionNorthAmerica();
    case LineRegion::southAmerica:
        return l.simpleRegionSouthAmerica();
    case LineRegion::oceania:
        return l.simpleRegionOceania();
    case LineRegion::africa:
        return l.simpleRegionAfrica();
    case LineRegion::other:
        return l.simpleRegionOther();
    }
    return {};
}

std::string label(ChangelogType value) {
    const AppLocalizations& l10n = currentAppLocalizations();
    switch (value) {
    case ChangelogType::breaking:
        return l10n.changelogBreaking();
    case ChangelogType::feat:
        return l10n.changelogFeatures();
    case ChangelogType::fix:
        return l10n.changelogFixes();
    case ChangelogType::perf:
        return l10n.changelogPerformance();
    case ChangelogType::revert:
        return l10n.changelogReverts();
    case ChangelogType::unknown:
        break;
    }
    return {};
}

std::string simpleLabel(Mode value) {
    const AppLocalizations& l = currentAppLocalizations();
    switch (value) {
    case Mode::rule:
        return l.simpleRule();
    case Mode::global:
        return l.simpleGlobal();
    case Mode::direct:
        return l.simpleDirect();
    }
    return {};
}

std::string label(const l10n::Locale& locale) {
    const AppLocalizations& l = currentAppLocalizations();
    std::string name = locale.toString();
    if (name == "en") return l.en();
    if (name == "es") return l.es();
    if (name == "fr") return l.fr();
    if (name == "ja") return l.ja();
    if (name == "ko") return l.ko();
    if (name == "ru") return l.ru();
    if (name == "zh_CN") return l.zhCN();
    return name;
}

} // namespace orbelle
