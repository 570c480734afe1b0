/*
 * Checks how byte counts become a value and a unit in steps of 1024. The long form keeps at most
 * one decimal and the short form none, with halves rounded up: 1.25 MB gives 1.3, 2.5 KB gives 3.
 * TB is the largest unit, so 2048 TB stays as it is.
 */
#include "app/models/traffic_show.h"

#include <gtest/gtest.h>

namespace orbelle {
namespace {

TEST(NumberUtils, TrafficAndRounding) {
    struct Case {
        double bytes;
        const char* value;
        const char* unit;
        const char* shortValue;
    } cases[] = {
        {1536, "1.5", "KB", "2"},
        {1024, "1", "KB", "1"},
        {512, "512", "B", "512"},
        {1024.0 * 1024 * 1.25, "1.3", "MB", "1"},
        {0, "0", "B", "0"},
        {1024.0 * 1024 * 1024 * 1024 * 2048, "2048", "TB", "2048"},
        {1024 * 2.5, "2.5", "KB", "3"},
        {1024 * 0.15 * 10, "1.5", "KB", "2"},
    };
    for (auto c : cases) {
        EXPECT_EQ(traffic(c.bytes), (TrafficShow{c.value, c.unit})) << c.bytes;
        // The short form carries the separating space inside its unit.
        EXPECT_EQ(shortTraffic(c.bytes), (TrafficShow{c.shortValue, std::string(" ") + c.unit})) << c.bytes;
    }
    EXPECT_EQ(shortTraffic(1536).show(), "2 KB");
}

} // namespace
} // namespace orbelle
