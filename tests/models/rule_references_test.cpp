/*
 * Tests how rule-set names are found and replaced in single rules, in prefixed text entries and
 * across the overrides of a profile. ruleSets() lists the names in order of appearance, and
 * renamedRuleSets() returns a copy in which the text around a name stays as it was. The helpers in
 * the ruleset namespace handle the text forms that the override tests then combine. Finding
 * follows the override keys, but renaming does not: it also rewrites fields that are not
 * overridden.
 */
#include "app/models/rule_references.h"

#include "app/models/profile_overrides.h"
#include "app/models/rule.h"

#include <gtest/gtest.h>

namespace orbelle {
namespace {

using Names = std::vector<std::string>;

// Sets the fields directly because Rule::parse drops blanks inside nested content, turning
// (DOMAIN, a.com) into (DOMAIN,a.com), and the tests need such blanks to survive.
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
    // A RULE-SET line without a name yields an empty list, not a blank name.
    EXPECT_TRUE(ruleSets(Rule::parse("RULE-SET", 1)).empty());
    // The content of a DOMAIN rule is not searched, even where it looks like a nested element.
    EXPECT_TRUE(ruleSets(Rule::parse("DOMAIN,(RULE-SET,a),P", 1)).empty());
}

TEST(RuleReferences, NestedElementsAreFoundAndRenamedInPlace) {
    Rule r = nested(RuleAction::AND, "(( rule-set , ads ),(NETWORK,UDP),(RULE-SET,Media Set ,src))");
    // The keyword matches in either case and the blanks around a name are not part of it, but the
    // blank inside Media Set is.
    EXPECT_EQ(ruleSets(r), (Names{"ads", "Media Set"}));
    Rule renamed = renamedRuleSets(r, {{"ads", "AD"}, {"Media Set", "media"}});
    // Only the characters of the name are replaced, so the lower-case keyword, the blanks and the
    // trailing src keep their form.
    EXPECT_EQ(*renamed.content, "(( rule-set , AD ),(NETWORK,UDP),(RULE-SET,media ,src))");
    EXPECT_EQ(renamedRuleSets(r, {}), r);
    // Not elements: no opening parenthesis, a name running into a parenthesis, a missing comma.
    EXPECT_TRUE(ruleSets(nested(RuleAction::OR, "RULE-SET,a),(RULE-SET,b(c),(RULE-SET a)")).empty());
    EXPECT_EQ(ruleSets(nested(RuleAction::NOT, "((RULE-SET,x))")), Names{"x"});
    // The name is the piece right after the keyword; y is not a second name.
    EXPECT_EQ(ruleSets(nested(RuleAction::SUB_RULE, "(RULE-SET,x,y)")), Names{"x"});
    EXPECT_TRUE(ruleSets(nested(RuleAction::AND, "")).empty());
}

TEST(RuleReferences, PrefixedNames) {
    // With the flag set, text without a comma keeps its colon, so a:b is one name. Once there is a
    // comma, the part from the colon on is dropped, so a,b:c gives a and b.
    EXPECT_EQ(ruleset::namesIn("rule-set:a,b", true), (Names{"a", "b"}));
    EXPECT_EQ(ruleset::namesIn("rule-set:a:b", true), Names{"a:b"});
    EXPECT_EQ(ruleset::namesIn("rule-set:a,b:c", true), (Names{"a", "b"}));
    // Without the flag the first colon ends the name.
    EXPECT_EQ(ruleset::namesIn("RULE-SET:Ads:more"), Names{"Ads"});
    // A leading blank defeats the prefix, although blanks before a nested keyword are tolerated.
    EXPECT_EQ(ruleset::namesIn(" rule-set:a"), Names{});
    EXPECT_EQ(ruleset::namesIn("geosite:cn"), Names{});
    EXPECT_EQ(ruleset::renamedIn("Rule-Set:a,b:tail", {{"b", "B"}}), "Rule-Set:a,B:tail");
    EXPECT_EQ(ruleset::renamedIn("rule-set:a:b", {{"a:b", "c"}}, true), "rule-set:c");
    // Read without the flag the name is just a, so a mapping for a:b finds nothing to replace.
    EXPECT_EQ(ruleset::renamedIn("rule-set:a:b", {{"a:b", "c"}}), "rule-set:a:b");
}

TEST(RuleReferences, LeadingElementOfAFilterLine) {
    EXPECT_EQ(ruleset::renamedLeading(" rule-set , ads , DIRECT", {{"ads", "x"}}), " rule-set , x , DIRECT");
    // A name at the start of a line may contain parentheses, which a nested element refuses.
    EXPECT_EQ(ruleset::renamedLeading("RULE-SET,a(b)", {{"a(b)", "c"}}), "RULE-SET,c");
    EXPECT_EQ(ruleset::renamedLeading("DOMAIN,RULE-SET,a", {{"a", "c"}}), "DOMAIN,RULE-SET,a");
}

} // namespace
} // namespace orbelle

namespace orbelle {
namespace {

// Gives each place its own rule-set name, so a result list shows which field a name came from. No
// override key is set; tests add the keys they need.
ProfileOverrides sampleOverrides() {
    ProfileOverrides o;
    o.dns.nameserverPolicy = {
        {"rule-set:cn,media", "223.5.5.5"}, {"RULE-SET:corp:lan", "10.0.0.1"}, {"geosite:cn", "1.1.1.1"}};
    o.dns.proxyServerNameserverPolicy = {{"rule-set:proxy-dns", "8.8.8.8"}};
    o.dns.fakeIpFilter = {"rule-set:filter:extra", "RULE-SET,leading,DIRECT", "+.lan"};
    o.sniffer.forceDomain = {"rule-set:force"};
    o.sniffer.skipDomain = {"rule-set:skip"};
    return o;
}

TEST(ProfileOverridesReferences, OnlyOverriddenFieldsCount) {
    ProfileOverrides o = sampleOverrides();
    EXPECT_TRUE(ruleSets(o).empty());
    o.dnsOverrideKeys = {DnsOverrideKey::nameserverPolicy, DnsOverrideKey::proxyServerNameserverPolicy,
                         DnsOverrideKey::fakeIpFilter};
    o.snifferOverrideKeys = {SnifferOverrideKey::forceDomain};
    // As a policy key corp:lan keeps its colon, while the filter entry stops at filter. leading is
    // absent because its entry is a rule line, and skip because skipDomain is not overridden.
    EXPECT_EQ(ruleSets(o), (Names{"cn", "media", "corp:lan", "proxy-dns", "filter", "force"}));
    // In rule mode the filter entries are rule lines.
    o.dnsOverrideKeys.insert(DnsOverrideKey::fakeIpFilterMode);
    o.dns.fakeIpFilterMode = FakeIpFilterMode::rule;
    EXPECT_EQ(ruleSets(o), (Names{"cn", "media", "corp:lan", "proxy-dns", "leading", "force"}));
    // Without the mode overridden, the entries are read as prefixed names again.
    o.dnsOverrideKeys.erase(DnsOverrideKey::fakeIpFilterMode);
    EXPECT_EQ(ruleSets(o)[4], "filter");
}

TEST(ProfileOverridesReferences, RenamingRewritesEveryPlace) {
    ProfileOverrides o = sampleOverrides();
    o.dns.fakeIpFilter.push_back("AND,((RULE-SET, media),(NETWORK,UDP)),DIRECT");
    EXPECT_EQ(renamedRuleSets(o, {}), o);
    // One pass turns rule-set:cn,media into rule-set:media2,video. geosite:cn stays although cn is
    // in the map, since it lacks the rule-set prefix.
    ProfileOverrides r = renamedRuleSets(o, {{"media", "video"},
                                             {"corp:lan", "corp"},
                                             {"filter", "f2"},
                                             {"leading", "lead"},
                                             {"skip", "skip2"},
                                             {"cn", "media2"}});
    EXPECT_EQ(r.dns.nameserverPolicy, (OrderedTextMap{{"rule-set:media2,video", "223.5.5.5"},
                                                      {"RULE-SET:corp", "10.0.0.1"},
                                                      {"geosite:cn", "1.1.1.1"}}));
    EXPECT_EQ(r.dns.fakeIpFilter,
              (std::vector<std::string>{"rule-set:f2:extra", "RULE-SET,lead,DIRECT", "+.lan",
                                        "AND,((RULE-SET, video),(NETWORK,UDP)),DIRECT"}));
    EXPECT_EQ(r.sniffer.skipDomain,
              std::vector<std::string>{"rule-set:skip2"}); // not overridden, still renamed
    EXPECT_EQ(r.sniffer.forceDomain, std::vector<std::string>{"rule-set:force"});
    EXPECT_EQ(r.ntp, o.ntp);
    EXPECT_EQ(r.tun, o.tun);
}

TEST(ProfileOverridesReferences, RenamedKeysThatCollideKeepTheLaterValue) {
    ProfileOverrides o;
    o.dns.nameserverPolicy = {{"rule-set:a", "1"}, {"rule-set:b", "2"}, {"x", "3"}};
    // Renaming a to b produces a key that already exists, so one entry remains and the value 1
    // gives way to 2.
    EXPECT_EQ(renamedRuleSets(o, {{"a", "b"}}).dns.nameserverPolicy,
              (OrderedTextMap{{"rule-set:b", "2"}, {"x", "3"}}));
    o.proxyProviders = {{"p1", ProxyProviderOptions{}}, {"p2", ProxyProviderOptions{}}};
    // A renamed provider keeps its position: main stands where p1 stood.
    auto renamed = renamedProxyProviders(o, {{"p1", "main"}});
    ASSERT_EQ(renamed.proxyProviders.size(), 2u);
    EXPECT_EQ(renamed.proxyProviders[0].first, "main");
    EXPECT_EQ(renamed.proxyProviders[1].first, "p2");
    EXPECT_EQ(renamedProxyProviders(o, {}), o);
}

} // namespace
} // namespace orbelle
