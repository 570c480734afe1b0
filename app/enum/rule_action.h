// Clash rule types. JSON and the store carry the value name ("DOMAIN_SUFFIX"); rule lines carry the
// keyword ("DOMAIN-SUFFIX"), which is never read as a wire name.
#pragma once

#include "app/enum/enum_table.h"

#include <array>
#include <initializer_list>
#include <optional>
#include <string_view>

namespace orbelle {

// clang-format off
ORBELLE_ENUM_CLASS(RuleAction,
    DOMAIN, DOMAIN_SUFFIX, DOMAIN_KEYWORD, DOMAIN_REGEX, DOMAIN_WILDCARD, GEOSITE,
    IP_CIDR, IP_CIDR6, IP_SUFFIX, IP_ASN, GEOIP,
    SRC_GEOIP, SRC_IP_ASN, SRC_IP_CIDR, SRC_IP_SUFFIX, DST_PORT, SRC_PORT,
    IN_PORT, IN_TYPE, IN_USER, IN_NAME, REMATCH_NAME,
    PROCESS_PATH, PROCESS_PATH_REGEX, PROCESS_PATH_WILDCARD,
    PROCESS_NAME, PROCESS_NAME_REGEX, PROCESS_NAME_WILDCARD,
    UID, NETWORK, DSCP, RULE_SET, AND, OR, NOT, SUB_RULE, MATCH)

namespace detail {
// Indexed by the value's position.
inline constexpr std::array<std::string_view, 37> kRuleKeywords = {
    "DOMAIN", "DOMAIN-SUFFIX", "DOMAIN-KEYWORD", "DOMAIN-REGEX", "DOMAIN-WILDCARD", "GEOSITE",
    "IP-CIDR", "IP-CIDR6", "IP-SUFFIX", "IP-ASN", "GEOIP",
    "SRC-GEOIP", "SRC-IP-ASN", "SRC-IP-CIDR", "SRC-IP-SUFFIX", "DST-PORT", "SRC-PORT",
    "IN-PORT", "IN-TYPE", "IN-USER", "IN-NAME", "REMATCH-NAME",
    "PROCESS-PATH", "PROCESS-PATH-REGEX", "PROCESS-PATH-WILDCARD",
    "PROCESS-NAME", "PROCESS-NAME-REGEX", "PROCESS-NAME-WILDCARD",
    "UID", "NETWORK", "DSCP", "RULE-SET", "AND", "OR", "NOT", "SUB-RULE", "MATCH",
};
} // namespace detail
// clang-format on

static_assert(detail::kRuleKeywords.size() == enumEntries<RuleAction>().size());

// The Clash rule keyword.
constexpr std::string_view ruleActionValue(RuleAction action) {
    return detail::kRuleKeywords[static_cast<std::size_t>(action)];
}

// The value whose keyword is exactly `keyword`, trying values in declaration order.
constexpr std::optional<RuleAction> ruleActionFromValue(std::string_view keyword) {
    for (std::size_t i = 0; i < detail::kRuleKeywords.size(); ++i)
        if (detail::kRuleKeywords[i] == keyword) return static_cast<RuleAction>(i);
    return std::nullopt;
}

namespace detail {
constexpr bool isRuleOf(RuleAction action, std::initializer_list<RuleAction> set) {
    for (RuleAction member : set)
        if (member == action) return true;
    return false;
}
} // namespace detail

// Rules whose payload nests further rules.
constexpr bool nestsRules(RuleAction action) {
    return detail::isRuleOf(action, {RuleAction::AND, RuleAction::OR, RuleAction::NOT, RuleAction::SUB_RULE});
}

// Rules whose payload may itself hold commas: a parser keeps everything up to the target.
constexpr bool hasCommaPayload(RuleAction action) {
    return detail::isRuleOf(action, {RuleAction::DOMAIN_REGEX, RuleAction::PROCESS_NAME_REGEX,
                                     RuleAction::PROCESS_PATH_REGEX}) ||
           nestsRules(action);
}

// Rules that take the trailing "src" / "no-resolve" parameters.
constexpr bool hasParams(RuleAction action) {
    return detail::isRuleOf(action, {RuleAction::GEOIP, RuleAction::IP_CIDR, RuleAction::IP_CIDR6,
                                     RuleAction::IP_SUFFIX, RuleAction::IP_ASN, RuleAction::RULE_SET});
}

} // namespace orbelle
