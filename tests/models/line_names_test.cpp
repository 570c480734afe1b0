// The texts a line's proxy name and catalogue line give.
#include "app/models/line_names.h"
#include "app/models/platform_line.h"

#include <gtest/gtest.h>

namespace orbelle {
namespace {

// A flag is a pair of regional indicator symbols, here J and P, and the country code is read from
// those two letters.
const std::string kLnJp = "\U0001F1EF\U0001F1F5";
const std::string kLnHk = "\U0001F1ED\U0001F1F0";
const std::string kLnSg = "\U0001F1F8\U0001F1EC";
// Expected texts are built with the separator constant itself, so the tests don't depend on which
// characters it holds.
const std::string kLnSep(kSimpleLineSeparator);

// One proxy name with the result of each function that derives something from it; an empty
// optional means the name gives no such value.
struct LineNameCase {
    std::string name;
    std::optional<std::string> country;
    std::string title;
    std::optional<std::string> detail;
    std::string shortName;
    std::optional<bool> relay;
    std::optional<std::string> routeLabel;
};

TEST(SimpleLineNamesTest, DerivesCountryTitleNameAndRouteFromTheProxyName) {
    // Take the flagged "SG-03-relay HK-vmess": the flag gives the country and is removed, the
    // protocol ending is cut, and the remaining hyphens become separators. The third part is the
    // detail, the short name falls back to SG, and "relay HK" gives a relay through HK. An ending
    // that is not recognised, such as ss2022, leaves the name whole, and so does a cut that would
    // leave nothing, as in "-vless-HK".
    const std::vector<LineNameCase> cases = {
        {kLnJp + " Tokyo-01-vless", "JP", "Tokyo" + kLnSep + "01", std::nullopt, "Tokyo" + kLnSep + "01",
         std::nullopt, std::nullopt},
        {kLnHk + "HK-02-\u4E2D\u8F6C-trojan", "HK", "HK" + kLnSep + "02" + kLnSep + "\u4E2D\u8F6C",
         "\u4E2D\u8F6C", "HK", true, std::nullopt},
        {kLnSg + " SG-03-relay HK-vmess", "SG", "SG" + kLnSep + "03" + kLnSep + "relay HK", "relay HK", "SG",
         true, "HK"},
        {"US-01-direct-ss", std::nullopt, "US" + kLnSep + "01" + kLnSep + "direct", "direct", "US", false,
         std::nullopt},
        {"HK-01-TROJAN", std::nullopt, "HK" + kLnSep + "01", std::nullopt, "HK" + kLnSep + "01", std::nullopt,
         std::nullopt},
        {"HK-01-ss2022", std::nullopt, "HK-01-ss2022", std::nullopt, "HK-01-ss2022", std::nullopt,
         std::nullopt},
        {"JP-01-hysteria2", std::nullopt, "JP" + kLnSep + "01", std::nullopt, "JP" + kLnSep + "01",
         std::nullopt, std::nullopt},
        {"JP-01-hysteria", std::nullopt, "JP" + kLnSep + "01", std::nullopt, "JP" + kLnSep + "01",
         std::nullopt, std::nullopt},
        {"-vless-HK", std::nullopt, "-vless-HK", std::nullopt, "-vless-HK", std::nullopt, std::nullopt},
        {"A-vless-B-trojan", std::nullopt, "A", std::nullopt, "A", std::nullopt, std::nullopt},
        {kLnJp + "Tokyo", "JP", "Tokyo", std::nullopt, "Tokyo", std::nullopt, std::nullopt},
        // One regional indicator is no flag: nothing is removed.
        {"\U0001F1EF Osaka", std::nullopt, "\U0001F1EF Osaka", std::nullopt, "\U0001F1EF Osaka", std::nullopt,
         std::nullopt},
        {"DE_05_Direct_vless", std::nullopt, "DE" + kLnSep + "05" + kLnSep + "Direct", "Direct", "DE", false,
         std::nullopt},
    };
    for (const LineNameCase& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(simpleLineCountry(c.name), c.country);
        EXPECT_EQ(simpleLineTitle(c.name), c.title);
        EXPECT_EQ(simpleLineName(c.name), (SimpleLineName{c.detail, c.shortName}));
        // A null catalogue line means the name is the only source.
        EXPECT_EQ(simpleLineLabel(c.name, nullptr), c.shortName);
        EXPECT_EQ(simpleLineRoute(c.name, nullptr), (SimpleLineRoute{c.routeLabel, c.relay}));
    }
}

// The first line contradicts its name on purpose: the name says relay HK, the line says no relay,
// and the line decides.
TEST(SimpleLineNamesTest, TheCatalogueLineWinsOverTheName) {
    PlatformLine direct;
    direct.name = "SG-03-relay HK-vmess";
    direct.relay = false;
    EXPECT_EQ(simpleLineRoute(direct.name, &direct), (SimpleLineRoute{std::nullopt, false}));
    // No display name is set here, so the label still comes from the proxy name.
    EXPECT_EQ(simpleLineLabel(direct.name, &direct), "SG");

    PlatformLine relay;
    relay.relay = true;
    relay.relayLabel = "TW";
    relay.displayName = "";
    relay.countryCode = "TW";
    EXPECT_EQ(simpleLineRoute("US-01-direct-ss", &relay), (SimpleLineRoute{"TW", true}));
    EXPECT_EQ(simpleLineLabel("US-01-direct-ss", &relay), "") << "an empty display name is used as it is";
    // The flag in the name says JP, yet the country code of the line is used; without a line the
    // flag counts again.
    EXPECT_EQ(simpleLineCountryOf(kLnJp + " Tokyo-01", &relay), "TW");
    EXPECT_EQ(simpleLineCountryOf(kLnJp + " Tokyo-01", nullptr), "JP");

    relay.relayLabel = "";
    EXPECT_EQ(simpleLineRoute("x", &relay), (SimpleLineRoute{std::nullopt, true})) << "empty label is none";
}

TEST(SimpleLineNamesTest, RateTextRoundsToHundredthsAndShowsOnlyAboveOne) {
    EXPECT_EQ(simpleLineRate(nullptr), std::nullopt);
    const std::vector<std::pair<double, std::optional<std::string>>> cases = {
        {1.0, std::nullopt}, {0.5, std::nullopt}, {1.004, std::nullopt}, {1.5, "1.5x"}, {2, "2x"},
        {10, "10x"},         {1.25, "1.25x"},     {1.006, "1.01x"},      {3.1, "3.1x"},
    };
    for (const auto& [rate, text] : cases) {
        PlatformLine line;
        line.rate = rate;
        EXPECT_EQ(simpleLineRate(&line), text) << rate;
    }
}

} // namespace
} // namespace orbelle
