/*
 * Covers the two texts of a rule action and the flags derived from it. The value name, with
 * underscores, is what JSON stores, while the keyword has dashes, and neither reader accepts the
 * other's form. The flags are compared over the whole enumeration with sets written out here.
 */
#include "app/enum/rule_action.h"
#include "app/models/record.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <set>
#include <string>

namespace orbelle {
namespace {

TEST(RuleAction, KeywordIsTheNameWithDashes) {
    for (RuleAction a : enumValues<RuleAction>()) {
        // DOMAIN_SUFFIX becomes DOMAIN-SUFFIX and must lead back to the same action. A name
        // without underscores, such as MATCH, is its own keyword.
        std::string expected(enumName(a));
        std::replace(expected.begin(), expected.end(), '_', '-');
        EXPECT_EQ(ruleActionValue(a), expected);
        EXPECT_EQ(ruleActionFromValue(expected), a);
    }
    EXPECT_EQ(enumValues<RuleAction>().size(), 37u);
    EXPECT_EQ(enumName(RuleAction::MATCH), "MATCH");
    EXPECT_EQ(ruleActionFromValue("domain-suffix"), std::nullopt); // exact; callers upper-case first
}

TEST(RuleAction, DerivedFlagsHoldExactlyForTheirTypes) {
    using A = RuleAction;
    // Each set is complete: an action missing from it must have the flag off. The four actions
    // that nest rules are also in the comma set, together with the three regex types.
    const std::set<A> comma{
        A::AND, A::OR, A::NOT, A::SUB_RULE, A::DOMAIN_REGEX, A::PROCESS_NAME_REGEX, A::PROCESS_PATH_REGEX};
    const std::set<A> params{A::GEOIP, A::IP_ASN, A::IP_CIDR, A::IP_CIDR6, A::IP_SUFFIX, A::RULE_SET};
    const std::set<A> nests{A::AND, A::OR, A::NOT, A::SUB_RULE};
    for (A a : enumValues<A>()) {
        SCOPED_TRACE(std::string(enumName(a)));
        EXPECT_EQ(hasCommaPayload(a), comma.count(a) == 1);
        EXPECT_EQ(hasParams(a), params.count(a) == 1);
        EXPECT_EQ(nestsRules(a), nests.count(a) == 1);
    }
}

// The stored form is the value name; the rule keyword is never accepted in its place.
TEST(RuleAction, JsonCarriesTheValueNameNotTheKeyword) {
    // The names tested here contain an underscore, because for a name like MATCH both forms are
    // equal and the test could not tell them apart.
    EXPECT_EQ(toJson(RuleAction::DOMAIN_SUFFIX), Json("DOMAIN_SUFFIX"));
    EXPECT_EQ(fromJson<RuleAction>(Json("IP_CIDR6")), RuleAction::IP_CIDR6);
    EXPECT_THROW(fromJson<RuleAction>(Json("DOMAIN-SUFFIX")), JsonReadError);
    EXPECT_EQ(ruleActionFromValue("DOMAIN_SUFFIX"), std::nullopt);
}

} // namespace
} // namespace orbelle
