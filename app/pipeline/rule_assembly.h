// The final rule lines of the core configuration: a custom profile's rules or the profile's own with
// the user's added rules in front, then the direct routes for private and China destinations and a
// closing MATCH rule.
#pragma once

#include <nlohmann/json_fwd.hpp>

#include <optional>
#include <string>
#include <vector>

namespace orbelle {

using Json = nlohmann::ordered_json;
struct Rule;

// The target of the last MATCH line that has one.
std::optional<std::string> lastMatchTarget(const std::vector<std::string>& lines);

// Custom-profile `rules` win; otherwise `addedRules` (their "MATCH" placeholder target replaced)
// go in front of config["rules"]. Throws JsonReadError when config["rules"] is not a list of texts.
std::vector<std::string> assembleRuleLines(const Json& config, const std::vector<Rule>& rules,
                                           const std::vector<Rule>& addedRules,
                                           const std::optional<std::string>& matchTarget);

// Without a fallback target: the geo rules before the first MATCH line and a closing MATCH line
// when none has a target. A configuration without any group gets a "select" group to point it at.
std::vector<std::string> withGeoRouting(Json& config, std::vector<std::string> lines,
                                        const std::optional<std::string>& fallbackTarget,
                                        bool hasProfileGroups);

} // namespace orbelle
