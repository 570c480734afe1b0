/*
 * Sorts country codes into regions with a table built on the first call, and words the age of a
 * time by trying units from years down to minutes. The two functions share no state; the second
 * takes its wording from the catalogue passed in and the present from appClock().
 */
#include "app/l10n/region_utils.h"

#include "app/common/clock.h"
#include "app/l10n/app_localizations.h"

#include <ctime>
#include <map>

namespace orbelle {

LineRegion lineRegionOf(std::string_view countryCode) {
    // std::less<> lets find() take the string_view as it is, without building a std::string for
    // each lookup.
    static const std::map<std::string, LineRegion, std::less<>> regions = [] {
        std::map<std::string, LineRegion, std::less<>> m;
        auto add = [&](LineRegion region, const char* codes) {
            std::string_view s(codes);
            // Steps over two letters and a space: "CN HK" has size 5, so i is 0, then 3, and 6
            // ends the loop. A list split over several literals needs the space at the end of each
            // piece, or later codes shift.
            for (std::size_t i = 0; i + 1 < s.size(); i += 3)
                m.emplace(std::string(s.substr(i, 2)), region);
        };
        add(LineRegion::eastAsia, "CN HK JP KP KR MN MO TW");
        add(LineRegion::southeastAsia, "BN ID KH LA MM MY PH SG TH TL VN");
        add(LineRegion::southAsia, "AF BD BT IN LK MV NP PK");
        add(LineRegion::centralAsia, "KG KZ TJ TM UZ");
        add(LineRegion::middleEast, "AE AM AZ BH GE IL IQ IR JO KW LB OM PS QA SA SY TR YE");
        add(LineRegion::europe,
            "AD AL AT AX BA BE BG BY CH CY CZ DE DK EE ES FI FO FR GB GG GI GR HR HU IE IM IS IT "
            "JE LI LT LU LV MC MD ME MK MT NL NO PL PT RO RS RU SE SI SJ SK SM UA VA XK");
        add(LineRegion::northAmerica,
            "AG AI AW BB BL BM BQ BS BZ CA CR CU CW DM DO GD GL GP GT HN HT JM KN KY LC MF "
            "MQ MS MX NI PA PM PR SV SX TC TT US VC VG VI");
        add(LineRegion::southAmerica, "AR BO BR CL CO EC FK GF GY PE PY SR UY VE");
        add(LineRegion::oceania,
            "AS AU CK FJ FM GU KI MH MP NC NF NR NU NZ PF PG PN PW SB TK TO TV UM VU WF WS");
        add(LineRegion::africa,
            "AO BF BI BJ BW CD CF CG CI CM CV DJ DZ EG EH ER ET GA GH GM GN GQ GW KE KM LR LS LY "
            "MA MG ML MR MU MW MZ NA NE NG RE RW SC SD SH SL SN SO SS ST SZ TD TG TN TZ UG YT ZA "
            "ZM ZW");
        return m;
    }();
    auto it = regions.find(countryCode);
    return it == regions.end() ? LineRegion::other : it->second;
}

std::string getLastUpdateTimeDesc(DateTime t, const AppLocalizations& l10n) {
    using namespace std::chrono;
    std::time_t tt = system_clock::to_time_t(t);
    std::tm local{};
    localtime_r(&tt, &local);
    if (local.tm_year + 1900 <= 1970) return l10n.unknown();
    const auto d = appClock().now() - t;
    // Whole days, rounded down: 47 hours give 1. Months count as 30 days and years as 365, so 364
    // days read as 12 months.
    const auto days = duration_cast<hours>(d).count() / 24;
    if (days >= 365) return l10n.yearsAgoShort(days / 365);
    if (days >= 30) return l10n.monthsAgoShort(days / 30);
    if (days >= 1) return l10n.daysAgoShort(days);
    const auto h = duration_cast<hours>(d).count();
    if (h >= 1) return l10n.hoursAgoShort(h);
    const auto m = duration_cast<minutes>(d).count();
    if (m >= 1) return l10n.minutesAgoShort(m);
    // Reached below one minute, and also for a time in the future, whose negative counts fail
    // every test above.
    return l10n.justNow();
}

} // namespace orbelle
