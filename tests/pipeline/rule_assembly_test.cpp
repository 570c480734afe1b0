/*
 * Checks how the final list of rule lines is built. Assembly puts added rules before the profile's
 * own and resolves their match placeholder, while a custom list replaces both. The geo step then
 * takes a list of lines, inserts a fixed block before the first MATCH line and may add a proxy
 * group to the configuration it is given. Whole lists are compared, since the order of the lines
 * is part of the result.
 */
#include "app/models/record.h"
#include "app/models/rule.h"
#include "app/pipeline/rule_assembly.h"

#include "app/common/json.h"
#include "tests/support/json_literal.h"
#include <gtest/gtest.h>

namespace orbelle {
namespace {

using Lines = std::vector<std::string>;

using test::J;

// Lets the tests write rules as text and compare the assembled lines in that same form.
std::vector<Rule> rulesOf(const Lines& lines) {
    std::vector<Rule> out;
    for (const auto& line : lines)
        out.push_back(Rule::parse(line, 0));
    return out;
}

// The block the geo step is expected to insert, in this order; several tests below share it.
const Lines kGeo = {"GEOSITE,private,DIRECT", "GEOIP,LAN,DIRECT,no-resolve", "GEOSITE,cn,DIRECT",
                    "GEOIP,CN,DIRECT"};

// Joins pieces into one expected list, so kGeo can be placed between ordinary lines.
Lines concat(std::initializer_list<Lines> parts) {
    Lines out;
    for (const auto& p : parts)
        out.insert(out.end(), p.begin(), p.end());
    return out;
}

TEST(LastMatchTarget, SkipsMatchLinesWithoutTarget) {
    // The last line has an empty target, so the search goes on upwards to "Proxy".
    EXPECT_EQ(lastMatchTarget({"MATCH,Proxy", "DOMAIN,a.com,DIRECT", "MATCH,"}), "Proxy");
    // The line nearest the end wins, which here is the one naming "Early".
    EXPECT_EQ(lastMatchTarget({"match,Late", "MATCH,Early"}), "Early");
    // MATCH counts as the rule type, not as the target of another rule.
    EXPECT_EQ(lastMatchTarget({"DOMAIN,a.com,MATCH"}), std::nullopt);
    EXPECT_EQ(lastMatchTarget({}), std::nullopt);
}

TEST(RuleAssembly, AddedRulesGoFirstWithThePlaceholderResolved) {
    const Json config = J(R"({"rules": ["DOMAIN,a.com,DIRECT", "MATCH,Auto"]})");
    // The lower-case "match" in the target position is the placeholder. The second rule has a real
    // target and must come through unchanged, trailing option included.
    const auto added = rulesOf({"DOMAIN-SUFFIX,x.com,match", "IP-CIDR,10.0.0.0/8,REJECT,no-resolve"});
    struct Case {
        std::optional<std::string> matchTarget;
        std::string first;
    } cases[] = {
        {"  Select  ", "DOMAIN-SUFFIX,x.com,Select"}, // trimmed match target
        {std::nullopt, "DOMAIN-SUFFIX,x.com,Auto"},   // the profile's final target
        {"   ", "DOMAIN-SUFFIX,x.com,Auto"},          // blank counts as absent
    };
    for (const auto& c : cases)
        EXPECT_EQ(
            assembleRuleLines(config, {}, added, c.matchTarget),
            Lines({c.first, "IP-CIDR,10.0.0.0/8,REJECT,no-resolve", "DOMAIN,a.com,DIRECT", "MATCH,Auto"}));

    // Nothing to resolve the placeholder with: it stays.
    EXPECT_EQ(
        assembleRuleLines(J(R"({"rules": ["DOMAIN,a.com,DIRECT"]})"), {}, added, std::nullopt),
        Lines({"DOMAIN-SUFFIX,x.com,match", "IP-CIDR,10.0.0.0/8,REJECT,no-resolve", "DOMAIN,a.com,DIRECT"}));
    // The given target serves added rules alone; the profile's own MATCH line is not rewritten
    // with it.
    EXPECT_EQ(assembleRuleLines(config, {}, {}, "Ignored"), Lines({"DOMAIN,a.com,DIRECT", "MATCH,Auto"}));
    // A missing "rules" key means an empty list, whereas a key of the wrong type is an error.
    EXPECT_EQ(assembleRuleLines(J("{}"), {}, {}, std::nullopt), Lines{});
}

// Custom rules are the whole result: neither "MATCH,Old" nor the x.com rule, resolved to "T" or
// not, may show up.
TEST(RuleAssembly, CustomProfileRulesIgnoreAddedRulesAndTheProfileList) {
    EXPECT_EQ(assembleRuleLines(J(R"({"rules": ["MATCH,Old"]})"),
                                rulesOf({"DOMAIN,b.com,Mine", "MATCH,Mine"}), rulesOf({"DOMAIN,x.com,MATCH"}),
                                "T"),
              Lines({"DOMAIN,b.com,Mine", "MATCH,Mine"}));
}

TEST(RuleAssembly, ProfileRulesOfTheWrongShapeFail) {
    EXPECT_THROW(assembleRuleLines(J(R"({"rules": {"a": 1}})"), {}, {}, std::nullopt), JsonReadError);
    // One element that is not a string fails the whole list rather than being skipped.
    EXPECT_THROW(assembleRuleLines(J(R"({"rules": ["MATCH,A", 3]})"), {}, {}, std::nullopt), JsonReadError);
}

TEST(GeoRouting, GeoRulesStandBeforeTheFirstMatch) {
    Json config = J(R"({"proxy-groups": [{"name": "Auto", "type": "url-test"}]})");
    const Json before = config;
    EXPECT_EQ(withGeoRouting(config, {"DOMAIN,a.com,DIRECT", "MATCH,Auto"}, std::nullopt, false),
              concat({{"DOMAIN,a.com,DIRECT"}, kGeo, {"MATCH,Auto"}}));
    // A configuration that already has a group must come back untouched, although the call is free
    // to change it.
    EXPECT_EQ(config, before);
    // No MATCH line: the first group closes the list.
    EXPECT_EQ(withGeoRouting(config, {"DOMAIN,a.com,DIRECT"}, std::nullopt, false),
              concat({{"DOMAIN,a.com,DIRECT"}, kGeo, {"MATCH,Auto"}}));
}

TEST(GeoRouting, MatchLinesAreFoundWhateverTheirSpelling) {
    Json config = J(R"({"proxy-groups": [{"name": "Auto", "type": "url-test"}]})");
    // The keyword is recognised in mixed case and with a tab, carriage return, no-break space or
    // ideographic space around it. The line itself is kept exactly as written, and rules behind it
    // stay behind it.
    for (const char* match : {" match ,Auto", "\tMaTcH,Auto", "\u00a0MATCH\u3000,Auto", "match\r,Auto"})
        EXPECT_EQ(withGeoRouting(config, {"DOMAIN,a.com,DIRECT", match, "DOMAIN,b.com,DIRECT"}, std::nullopt,
                                 false),
                  concat({{"DOMAIN,a.com,DIRECT"}, kGeo, {match, "DOMAIN,b.com,DIRECT"}}))
            << match;
    // Neither is a MATCH line: the geo rules and a closing rule go at the end.
    EXPECT_EQ(withGeoRouting(config, {"MATCHES,x,Auto", "DOMAIN,MATCH,Auto"}, std::nullopt, false),
              concat({{"MATCHES,x,Auto", "DOMAIN,MATCH,Auto"}, kGeo, {"MATCH,Auto"}}));
    EXPECT_EQ(lastMatchTarget({"\u00a0match , Late ", "DOMAIN,a.com,DIRECT"}), "Late");
}

TEST(GeoRouting, ConfigurationWithoutGroupsGetsAFallbackGroup) {
    // Proxy names block group names: "PROXY" and "PROXY 1" are taken, which leaves "PROXY 2". The
    // "junk" entry has no name and must not break the search.
    Json config = J(R"({"proxies": [{"name": "PROXY"}, {"name": "PROXY 1"}, "junk"]})");
    EXPECT_EQ(withGeoRouting(config, {"DOMAIN,a.com,DIRECT"}, std::nullopt, false),
              concat({{"DOMAIN,a.com,DIRECT"}, kGeo, {"MATCH,PROXY 2"}}));
    EXPECT_EQ(config["proxy-groups"], J(R"([{"name": "PROXY 2", "type": "select", "include-all": true}])"));

    // A fallback target names the group but leaves the rules alone; a taken name falls back to the counter.
    Json taken = J(R"({"proxies": [{"name": "Home"}]})");
    EXPECT_EQ(withGeoRouting(taken, {"DOMAIN,a.com,DIRECT"}, "Home", false), Lines({"DOMAIN,a.com,DIRECT"}));
    // The counter starts at 1 here even though plain "PROXY" is free.
    EXPECT_EQ(taken["proxy-groups"][0]["name"], "PROXY 1");
    Json free = J("{}");
    EXPECT_EQ(withGeoRouting(free, {}, "Home", false), Lines{});
    EXPECT_EQ(free["proxy-groups"][0]["name"], "Home");
}

// With the last argument true the groups are taken to exist elsewhere, so none is created even for
// an empty configuration.
TEST(GeoRouting, GroupsOfTheBaseProfileAddNoGroup) {
    Json config = J("{}");
    EXPECT_EQ(withGeoRouting(config, {"MATCH,Base"}, std::nullopt, true), concat({kGeo, {"MATCH,Base"}}));
    // Nothing to point a closing rule at.
    EXPECT_EQ(withGeoRouting(config, {}, std::nullopt, true), kGeo);
    EXPECT_FALSE(config.contains("proxy-groups"));
}

} // namespace
} // namespace orbelle
