#include "app/common/cidr.h"

#include "tests/support/capture_log.h"

#include <gtest/gtest.h>
#include <qcoro/qcorotask.h>

namespace orbelle {
namespace {

using List = std::vector<std::string>;

TEST(SubtractCidrs, WholeIpv4SpaceMinusTenSlashEight) {
    EXPECT_EQ(subtractCidrs({"0.0.0.0/0"}, {"10.0.0.0/8"}),
              (List{"0.0.0.0/5", "8.0.0.0/7", "11.0.0.0/8", "12.0.0.0/6", "16.0.0.0/4", "32.0.0.0/3",
                    "64.0.0.0/2", "128.0.0.0/1", "::/0"}));
}

TEST(SubtractCidrs, FamilyWithoutRoutesIsItsWholeSpace) {
    EXPECT_EQ(subtractCidrs({"fd00::/8"}, {"128.0.0.0/1", "fd00::/9"}), (List{"0.0.0.0/1", "fd80::/9"}));
    EXPECT_EQ(subtractCidrs({}, {"::/1", "8000::/1"}), (List{"0.0.0.0/0"}));
    EXPECT_EQ(subtractCidrs({}, {}), (List{"0.0.0.0/0", "::/0"}));
}

TEST(SubtractCidrs, ExclusionsRemoveOrShortenRoutes) {
    // One route swallowed whole, one trimmed at both ends, adjacent /25s joined into a /24.
    EXPECT_EQ(subtractCidrs({"10.0.0.0/24", "192.168.0.0/24", "172.16.0.0/25", "172.16.0.128/25", "::/0"},
                            {"10.0.0.0/16", "192.168.0.0/25", "192.168.0.192/26", "::/0"}),
              (List{"172.16.0.0/24", "192.168.0.128/26"}));
}

TEST(SubtractCidrs, ClearsHostBitsAndSkipsBadEntries) {
    EXPECT_EQ(
        subtractCidrs({" 10.1.2.3 / 16 ", "10.1.0.0", "1.2.3.4/33", "1.2.3.4/-1", "x/8", "1.2.3.4/a", "::/0"},
                      {}),
        (List{"10.1.0.0/16", "::/0"}));
}

// One malformed exclusion must never widen into a whole family: a signed prefix or bytes after a
// NUL are skipped (with a warning), not read as "/0" or as the text before the NUL.
TEST(SubtractCidrs, MalformedExclusionsAreSkippedNeverWidened) {
    test::CaptureLog log;
    EXPECT_EQ(subtractCidrs({"0.0.0.0/0"}, {"10.1.0.0/-0", std::string("::\0junk::/0", 11)}),
              (List{"0.0.0.0/0", "::/0"}));
    EXPECT_EQ(test::warnings(log).size(), 2u);
}

TEST(SubtractCidrs, Ipv6MinimalCoverAtTheTopOfTheSpace) {
    EXPECT_EQ(
        subtractCidrs({"0.0.0.0/32", "ffff:ffff:ffff:ffff:ffff:ffff:ffff:fff0/124"},
                      {"ffff:ffff:ffff:ffff:ffff:ffff:ffff:fff0/127"}),
        (List{"0.0.0.0/32", "ffff:ffff:ffff:ffff:ffff:ffff:ffff:fff2/127",
              "ffff:ffff:ffff:ffff:ffff:ffff:ffff:fff4/126", "ffff:ffff:ffff:ffff:ffff:ffff:ffff:fff8/125"}));
    EXPECT_EQ(subtractCidrs({"0.0.0.0/32", "2001:db8::/32"}, {"2001:db8::/33"}),
              (List{"0.0.0.0/32", "2001:db8:8000::/33"}));
    EXPECT_EQ(subtractCidrs({"0.0.0.0/32", "::ffff:0:0/96"}, {}), (List{"0.0.0.0/32", "::ffff:0:0/96"}));
}

TEST(SubtractCidrs, RunsOnWorker) {
    EXPECT_EQ(QCoro::waitFor(subtractCidrsTask({"10.0.0.0/8"}, {"10.0.0.0/9"})),
              (List{"10.128.0.0/9", "::/0"}));
}

} // namespace
} // namespace orbelle
