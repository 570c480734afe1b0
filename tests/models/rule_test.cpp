/*
 * Checks how a rule line is split into fields and how rawValue() joins them again. A table of
 * LineCase rows drives one parameterised test, so a new form of line needs only a row with its
 * expected fields and its written text, which may differ from the input. Two plain tests cover the
 * ids minted when the caller passes none, and the JSON and readable forms of a rule.
 */
#include "app/models/rule.h"

#include <gtest/gtest.h>

namespace orbelle {
namespace {

// Rows fill these members by position. The four optionals share one type, so swapping two of them
// would still compile and silently shift the expectations.
struct LineCase {
    std::string line;
    RuleAction action;
    std::optional<std::string> content, target, provider, subRule;
    bool noResolve, src;
    std::string rawValue;
};

// GoogleTest finds this overload by argument-dependent lookup, so it must stay in the namespace of
// LineCase; failures then show the line instead of raw bytes.
void PrintTo(const LineCase& c, std::ostream* os) {
    *os << c.line;
}

class RuleParseTest : public ::testing::TestWithParam<LineCase> {};

TEST_P(RuleParseTest, ParsesAndWritesBack) {
    const auto& c = GetParam();
    Rule r = Rule::parse(c.line, 7);
    EXPECT_EQ(r.id, 7);
    EXPECT_EQ(r.ruleAction, c.action);
    EXPECT_EQ(r.content, c.content);
    EXPECT_EQ(r.ruleTarget, c.target);
    EXPECT_EQ(r.ruleProvider, c.provider);
    EXPECT_EQ(r.subRule, c.subRule);
    EXPECT_EQ(r.noResolve, c.noResolve);
    EXPECT_EQ(r.src, c.src);
    // A rule line carries neither a profile id nor an order, so parsing must leave both empty.
    EXPECT_FALSE(r.profileId);
    EXPECT_FALSE(r.order);
    EXPECT_EQ(r.rawValue(), c.rawValue);
    // The text reads back as itself, so saving and loading changes nothing.
    EXPECT_EQ(Rule::parse(r.rawValue()).rawValue(), c.rawValue);
}

using A = RuleAction;
const auto none = std::nullopt;

// The last piece before the flags is the target and the pieces between are rejoined as content, so
// ^a{1,3}$ keeps its comma. A lone piece after the action is the target, as in NOT,PROXY. An
// unknown action such as DOMAIN_SUFFIX reads as DOMAIN but keeps its content and target, whereas
// an empty action discards the line and gives DOMAIN,,DIRECT. Flags are case-sensitive, so
// NO-RESOLVE is ignored. DOMAIN records no-resolve but does not write it, and RULE-SET writes src
// before no-resolve whatever the input order.
INSTANTIATE_TEST_SUITE_P(
    Lines, RuleParseTest,
    ::testing::Values(
        LineCase{"MATCH,PROXY", A::MATCH, none, "PROXY", none, none, false, false, "MATCH,PROXY"},
        LineCase{"MATCH", A::MATCH, none, none, none, none, false, false, "MATCH"},
        LineCase{"MATCH,PROXY,extra", A::MATCH, none, "PROXY", none, none, false, false, "MATCH,PROXY"},
        LineCase{" domain-suffix , example.com , Proxy ", A::DOMAIN_SUFFIX, "example.com", "Proxy", none,
                 none, false, false, "DOMAIN-SUFFIX,example.com,Proxy"},
        LineCase{"DOMAIN_SUFFIX,example.com,Proxy", A::DOMAIN, "example.com", "Proxy", none, none, false,
                 false, "DOMAIN,example.com,Proxy"},
        LineCase{"AND,((DOMAIN, a.com), (NETWORK,UDP)),REJECT", A::AND, "((DOMAIN,a.com),(NETWORK,UDP))",
                 "REJECT", none, none, false, false, "AND,((DOMAIN,a.com),(NETWORK,UDP)),REJECT"},
        LineCase{"DOMAIN-REGEX,^a{1,3}$,DIRECT", A::DOMAIN_REGEX, "^a{1,3}$", "DIRECT", none, none, false,
                 false, "DOMAIN-REGEX,^a{1,3}$,DIRECT"},
        LineCase{"NOT,PROXY", A::NOT, none, "PROXY", none, none, false, false, "NOT,PROXY"},
        LineCase{"SUB-RULE,(NETWORK,TCP),sub1", A::SUB_RULE, "(NETWORK,TCP)", none, none, "sub1", false,
                 false, "SUB-RULE,(NETWORK,TCP),sub1"},
        LineCase{"IP-CIDR,10.0.0.0/8,DIRECT,no-resolve", A::IP_CIDR, "10.0.0.0/8", "DIRECT", none, none, true,
                 false, "IP-CIDR,10.0.0.0/8,DIRECT,no-resolve"},
        LineCase{"DOMAIN,a.com,DIRECT,no-resolve", A::DOMAIN, "a.com", "DIRECT", none, none, true, false,
                 "DOMAIN,a.com,DIRECT"},
        LineCase{"RULE-SET,ads,REJECT,no-resolve,src", A::RULE_SET, none, "REJECT", "ads", none, true, true,
                 "RULE-SET,ads,REJECT,src,no-resolve"},
        LineCase{"GEOIP,CN,DIRECT,foo,NO-RESOLVE", A::GEOIP, "CN", "DIRECT", none, none, false, false,
                 "GEOIP,CN,DIRECT"},
        LineCase{"GEOSITE", A::GEOSITE, none, none, none, none, false, false, "GEOSITE"},
        LineCase{"DST-PORT,,PROXY", A::DST_PORT, none, "PROXY", none, none, false, false, "DST-PORT,,PROXY"},
        LineCase{"", A::DOMAIN, none, "DIRECT", none, none, false, false, "DOMAIN,,DIRECT"},
        LineCase{" \t", A::DOMAIN, none, "DIRECT", none, none, false, false, "DOMAIN,,DIRECT"},
        LineCase{",a.com,PROXY", A::DOMAIN, none, "DIRECT", none, none, false, false, "DOMAIN,,DIRECT"},
        // Empty pieces keep their place up to the last filled one.
        LineCase{"AND,a,,", A::AND, "a,", none, none, none, false, false, "AND,a,,"},
        LineCase{"NOT,((DOMAIN,a.com)),-,,", A::NOT, "((DOMAIN,a.com)),-,", none, none, none, false, false,
                 "NOT,((DOMAIN,a.com)),-,,"},
        LineCase{"IP-CIDR,10.0.0.0/8,,no-resolve", A::IP_CIDR, "10.0.0.0/8", none, none, none, true, false,
                 "IP-CIDR,10.0.0.0/8,,no-resolve"},
        LineCase{"GEOIP,, ,src", A::GEOIP, none, none, none, none, false, true, "GEOIP,,,src"},
        LineCase{"\u3000DOMAIN,\u00a0a.com\u2003,P", A::DOMAIN, "a.com", "P", none, none, false, false,
                 "DOMAIN,a.com,P"}));

TEST(Rule, ParseWithoutIdMintsIncreasingIds) {
    // Equal lines still get different ids. Only sign and order are compared, so the test does not
    // depend on how many ids were minted earlier.
    Rule a = Rule::parse("MATCH,DIRECT");
    Rule b = Rule::parse("MATCH,DIRECT");
    EXPECT_GT(a.id, 0);
    EXPECT_GT(b.id, a.id);
}

TEST(Rule, JsonLeavesOutProfileIdAndTextFormShowsEveryField) {
    Rule r = Rule::parse("DOMAIN-SUFFIX,example.com,Proxy", 5);
    // profileId and order are both set so that the two forms can be told apart: the JSON drops the
    // first and keeps the second, and the readable form shows both.
    r.profileId = 9;
    r.order = "a0";
    // The action is stored under its enumerator name, DOMAIN_SUFFIX, not the hyphenated spelling
    // of the rule line. Empty optionals are written as null.
    EXPECT_EQ(toJson(r).dump(),
              R"({"id":5,"ruleAction":"DOMAIN_SUFFIX","content":"example.com","ruleTarget":"Proxy",)"
              R"("ruleProvider":null,"subRule":null,"noResolve":false,"src":false,"order":"a0"})");
    EXPECT_EQ(toString(r),
              "Rule(id: 5, profileId: 9, ruleAction: RuleAction.DOMAIN_SUFFIX, content: example.com, "
              "ruleTarget: Proxy, ruleProvider: null, subRule: null, noResolve: false, src: false, "
              "order: a0)");
}

} // namespace
} // namespace orbelle
