/*
 * Checks how country codes map to line regions and how a timestamp's age becomes localized
 * wording.
 */
#include "app/l10n/app_localizations.h"
#include "app/l10n/region_utils.h"
#include "tests/support/fake_clock.h"

#include <gtest/gtest.h>

namespace orbelle {
namespace {

TEST(RegionAndTimeUtils, RegionsAndRelativeTimes) {
    EXPECT_EQ(lineRegionOf("JP"), LineRegion::eastAsia);
    EXPECT_EQ(lineRegionOf("DE"), LineRegion::europe);
    EXPECT_EQ(lineRegionOf("ZW"), LineRegion::africa);
    // Codes are matched case-sensitively, so "jp" ends up with the unknown "ZZ".
    EXPECT_EQ(lineRegionOf("jp"), LineRegion::other);
    EXPECT_EQ(lineRegionOf("ZZ"), LineRegion::other);

    test::FakeClock clock(Clock::SystemTime{std::chrono::milliseconds{1704067200000}});
    AppLocalizations::load("en");
    const auto& l10n = currentAppLocalizations();
    using namespace std::chrono;
    auto now = clock.now();
    EXPECT_EQ(getLastUpdateTimeDesc(now + minutes{5}, l10n), l10n.justNow()); // the future reads as just now
    EXPECT_EQ(getLastUpdateTimeDesc(now - minutes{3}, l10n), l10n.minutesAgoShort(3));
    // Ages round down to whole units: 49 hours is 2 days, and 400 days is 1 year.
    EXPECT_EQ(getLastUpdateTimeDesc(now - hours{49}, l10n), l10n.daysAgoShort(2));
    EXPECT_EQ(getLastUpdateTimeDesc(now - hours{24 * 400}, l10n), l10n.yearsAgoShort(1));
    // A default-constructed time, the epoch, counts as no time at all rather than as decades ago.
    EXPECT_EQ(getLastUpdateTimeDesc(Clock::SystemTime{}, l10n), "Unknown");
}

} // namespace
} // namespace orbelle
