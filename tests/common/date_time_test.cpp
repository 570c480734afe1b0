#include "app/common/date_time.h"

#include <gtest/gtest.h>

namespace orbelle {
namespace {

// Services write "never expires" as the last day of 9999, far past what a DateTime can hold; such
// dates must read as the far future, never wrap into the past.
TEST(DateTimeRange, DatesPastTheSpanClampInsteadOfWrapping) {
    const DateTime now = std::chrono::system_clock::now();
    const auto never = parseIso8601("9999-12-31T23:59:59Z");
    ASSERT_TRUE(never.has_value());
    EXPECT_GT(*never, now);
    EXPECT_EQ(*never, DateTime{DateTime::duration::max()});
    EXPECT_EQ(fromEpochSeconds(253402300799), DateTime{DateTime::duration::max()});
    EXPECT_EQ(fromEpochMilliseconds(253402300799000), DateTime{DateTime::duration::max()});
    EXPECT_EQ(fromEpochSeconds(-253402300799), DateTime{DateTime::duration::min()});
    EXPECT_LT(*parseIso8601("-9999-01-01T00:00:00Z"), now);
    const auto local = parseIso8601("9999-12-31 12:00");
    ASSERT_TRUE(local.has_value());
    EXPECT_GT(*local, now);
}

TEST(DateTimeRange, DatesInsideTheSpanAreExact) {
    EXPECT_EQ(toIso8601(*parseIso8601("2261-06-01T00:00:00.250Z")), "2261-06-01T00:00:00.250Z");
    EXPECT_EQ(toIso8601(fromEpochSeconds(0)), "1970-01-01T00:00:00.000Z");
    EXPECT_EQ(toIso8601(fromEpochMilliseconds(-1500)), "1969-12-31T23:59:58.500Z");
}

} // namespace
} // namespace orbelle
