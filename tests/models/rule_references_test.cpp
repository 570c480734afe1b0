#include "models/rule_references.h"

#include "models/rule.h"

#include <gtest/gtest.h>

namespace orbelle {
namespace {

using Names = std::vector<std::string>;

Rule nested(RuleAction action, std::string content) {
    Rule r;
    r.ruleAction = action;
    r.content = std::move(content);
    r.ruleTarget = "PROXY";
    return r;
}

TEST(RuleReferences, RuleSetRuleNamesItsProvider) {
    Rule r = Rule::parse("RULE-SET,ads,REJECT", 1);
    EXPECT_EQ(ruleSets(r), Names{"ads"});
    EXPECT_EQ(renamedRuleSets(r, {{"ads", "ad-block"}}).rawValue(), "RULE-SET,ad-block,REJECT");
    EXPECT_EQ(renamedRuleSets(r, {{"other", "x"}}), r);
    EXPECT_TRUE(ruleSets(Rule::parse("RULE-SET", 1)).empty());
    EXPECT_TRUE(ruleSets(Rule::parse("DOMAIN,(RULE-SET,a),P", 1)).empty());
}

TEST(RuleReferences, NestedElementsAreFoundAndRenamedInPlace) {
    Rule r = nested(RuleAction::AND, "(( rule-set , ads ),(NETWORK,UDP),(RULE-SET,Media Set ,src))");
    EXPECT_EQ(ruleSets(r), (Names{"ads", "Media Set"}));
    Rule renamed = renamedRuleSets(r, {{"ads", "AD"}, {"Media Set", "media"}});
    EXPECT_EQ(*renamed.content, "(( rule-set , AD ),(NETWORK,UDP),(RULE-SET,media ,src))");
    EXPECT_EQ(renamedRuleSets(r, {}), r);
    // Not elements: no opening parenthesis, a name running into a parenthesis, a missing comma.
    EXPECT_TRUE(ruleSets(nested(RuleAction::OR, "RULE-SET,a),(RULE-SET,b(c),(RULE-SET a)")).empty());
    EXPECT_EQ(ruleSets(nested(RuleAction::NOT, "((RULE-SET,x))")), Names{"x"});
    EXPECT_EQ(ruleSets(nested(RuleAction::SUB_RULE, "(RULE-SET,x,y)")), Names{"x"});
    EXPECT_TRUE(ruleSets(nested(RuleAction::AND, "")).empty());
}

TEST(RuleReferences, PrefixedNames) {
    EXPECT_EQ(ruleset::namesIn("rule-set:a,b", true), (Names{"a", "b"}));
    EXPECT_EQ(ruleset::namesIn("rule-set:a:b", true), Names{"a:b"});
    EXPECT_EQ(ruleset::namesIn("rule-set:a,b:c", true), (Names{"a", "b"}));
    EXPECT_EQ(ruleset::namesIn("RULE-SET:Ads:more"), Names{"Ads"});
    EXPECT_EQ(ruleset::namesIn(" rule-set:a"), Names{});
    EXPECT_EQ(ruleset::namesIn("geosite:cn"), Names{});
    EXPECT_EQ(ruleset::renamedIn("Rule-Set:a,b:tail", {{"b", "B"}}), "Rule-Set:a,B:tail");
    EXPECT_EQ(ruleset::renamedIn("rule-set:a:b", {{"a:b", "c"}}, true), "rule-set:c");
    EXPECT_EQ(ruleset::renamedIn("rule-set:a:b", {{"a:b", "c"}}), "rule-set:a:b");
}

TEST(RuleReferences, LeadingElementOfAFilterLine) {
    EXPECT_EQ(ruleset::renamedLeading(" rule-set , ads , DIRECT", {{"ads", "x"}}), " rule-set , x , DIRECT");
    EXPECT_EQ(ruleset::renamedLeading("RULE-SET,a(b)", {{"a(b)", "c"}}), "RULE-SET,c");
    EXPECT_EQ(ruleset::renamedLeading("DOMAIN,RULE-SET,a", {{"a", "c"}}), "DOMAIN,RULE-SET,a");
}

} // namespace
} // namespace orbelle
