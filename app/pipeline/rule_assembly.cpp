/*
 * Builds the ordered rule list for the core and, where needed, a group for its closing rule to
 * name. assembleRuleLines() picks the source lines and puts added rules in front; withGeoRouting()
 * inserts direct routes ahead of the first MATCH line and may append a MATCH line of its own. Both
 * use lastMatchTarget() to learn where unmatched traffic goes. Order carries meaning throughout,
 * because the first rule that hits decides and MATCH hits everything. withGeoRouting() also
 * changes the config it is given, while assembleRuleLines() just reads it.
 */
#include "app/pipeline/rule_assembly.h"

#include "app/common/json.h"
#include "app/common/string_utils.h"
#include "app/models/rule.h"
#include "app/pipeline/core_config_support.h"

#include <QString>

#include <cctype>
#include <set>
#include <string_view>

namespace orbelle {
namespace {

// The order is kept on insertion. The LAN line carries no-resolve so that testing it does not
// force a DNS lookup of a domain; the closing CN line lacks it, so a domain that reaches it may be
// resolved.
constexpr const char* kGeoRules[] = {"GEOSITE,private,DIRECT", "GEOIP,LAN,DIRECT,no-resolve",
                                     "GEOSITE,cn,DIRECT", "GEOIP,CN,DIRECT"};

// Parsing for the action and target only: no id is drawn.
Rule parsed(const std::string& line) {
    return Rule::parse(line, 0);
}

// A line's action is MATCH exactly when its keyword (up to the first comma), trimmed and
// upper-cased, reads "MATCH". Plain ASCII keywords are checked here, since most lines of a large
// profile are not MATCH lines; others go through the parser.
bool isMatchLine(const std::string& line) {
    std::string_view keyword = std::string_view(line).substr(0, line.find(','));
    for (char c : keyword)
        if (static_cast<unsigned char>(c) >= 0x80) return parsed(line).ruleAction == RuleAction::MATCH;
    // The same blanks std::isspace knows in the C locale: space and the range from tab to carriage
    // return. " match ,DIRECT" is thus cut to "match" and accepted below.
    auto space = [](char c) { return c == ' ' || (c >= '\t' && c <= '\r'); };
    while (!keyword.empty() && space(keyword.front()))
        keyword.remove_prefix(1);
    while (!keyword.empty() && space(keyword.back()))
        keyword.remove_suffix(1);
    constexpr std::string_view kMatch = "MATCH";
    if (keyword.size() != kMatch.size()) return false;
    for (std::size_t i = 0; i < kMatch.size(); ++i)
        if (std::toupper(static_cast<unsigned char>(keyword[i])) != kMatch[i]) return false;
    return true;
}

// Case is ignored but blanks are not: "match" is a placeholder, " MATCH" is not.
bool isPlaceholder(const std::optional<std::string>& target) {
    return target && QString::fromStdString(*target).toUpper() == QStringLiteral("MATCH");
}

std::vector<std::string> profileRuleLines(const Json& config) {
    std::vector<std::string> lines;
    auto it = config.find("rules");
    if (it == config.end() || it->is_null()) return lines;
    if (!it->is_array()) configShapeError("rules", *it, "List");
    lines.reserve(it->size());
    std::size_t i = 0;
    for (const auto& line : *it) {
        // The index goes into the error so that the bad entry can be found, for example "rules[2]"
        // for the third one.
        if (!line.is_string()) configShapeError("rules[" + std::to_string(i) + "]", line, "String");
        lines.push_back(line.get<std::string>());
        ++i;
    }
    return lines;
}

} // namespace

std::optional<std::string> lastMatchTarget(const std::vector<std::string>& lines) {
    for (auto it = lines.rbegin(); it != lines.rend(); ++it) {
        if (!isMatchLine(*it)) continue;
        Rule rule = parsed(*it);
        // A MATCH line without a target is passed over and the search goes on upwards, so an
        // earlier complete line can still supply the answer.
        if (rule.ruleAction == RuleAction::MATCH && rule.ruleTarget && !rule.ruleTarget->empty())
            return rule.ruleTarget;
    }
    return std::nullopt;
}

std::vector<std::string> assembleRuleLines(const Json& config, const std::vector<Rule>& rules,
                                           const std::vector<Rule>& addedRules,
                                           const std::optional<std::string>& matchTarget) {
    std::vector<std::string> lines;
    // Custom rules end the work here, before config["rules"] is read, so a malformed list there
    // raises no error in this case.
    if (!rules.empty()) {
        lines.reserve(rules.size());
        for (const auto& rule : rules)
            lines.push_back(rule.rawValue());
        return lines;
    }
    std::vector<std::string> base = profileRuleLines(config);
    if (addedRules.empty()) return base;

    bool placeholder = false;
    for (const auto& rule : addedRules)
        placeholder = placeholder || isPlaceholder(rule.ruleTarget);
    std::optional<std::string> target;
    if (matchTarget) {
        std::string trimmed = trim(*matchTarget);
        if (!trimmed.empty()) target = std::move(trimmed);
    }
    // A blank matchTarget counts as missing. The profile is searched just when a placeholder needs
    // it; with added target MATCH and a profile ending in "MATCH,Proxies", the added rule goes to
    // Proxies.
    if (!target && placeholder) target = lastMatchTarget(base);

    lines.reserve(addedRules.size() + base.size());
    for (const auto& rule : addedRules) {
        // With no target found, the rule keeps its placeholder. The copy leaves the caller's rule
        // unchanged.
        if (target && !target->empty() && isPlaceholder(rule.ruleTarget)) {
            Rule retargeted = rule;
            retargeted.ruleTarget = *target;
            lines.push_back(retargeted.rawValue());
        } else {
            lines.push_back(rule.rawValue());
        }
    }
    lines.insert(lines.end(), std::make_move_iterator(base.begin()), std::make_move_iterator(base.end()));
    return lines;
}

std::vector<std::string> withGeoRouting(Json& config, std::vector<std::string> lines,
                                        const std::optional<std::string>& fallbackTarget,
                                        bool hasProfileGroups) {
    const Json* groups = nullptr;
    if (auto it = config.find("proxy-groups"); it != config.end() && !it->is_null()) {
        if (!it->is_array()) configShapeError("proxy-groups", *it, "List");
        groups = &*it;
    }
    std::optional<std::string> target = fallbackTarget;
    if (!hasProfileGroups && (!groups || groups->empty())) {
        std::set<std::string> names;
        if (auto it = config.find("proxies"); it != config.end() && it->is_array())
            for (const auto& proxy : *it)
                if (proxy.is_object())
                    if (auto n = proxy.find("name"); n != proxy.end() && n->is_string())
                        names.insert(n->get<std::string>());
        std::string name = fallbackTarget.value_or("PROXY");
        // A group must not share its name with a proxy. If "PROXY" and "PROXY 1" are both taken,
        // the loop stops at "PROXY 2".
        for (int counter = 1; names.count(name); ++counter)
            name = "PROXY " + std::to_string(counter);
        Json group = Json::object();
        group["name"] = name;
        group["type"] = "select";
        group["include-all"] = true;
        config["proxy-groups"] = Json::array({std::move(group)});
        // The assignment above may have moved or replaced the array this pointed to, so the
        // pointer is dropped.
        groups = nullptr;
        target = name;
    }
    if (!target && groups && !groups->empty()) {
        const Json& first = groups->front();
        if (first.is_object())
            if (auto n = first.find("name"); n != first.end() && n->is_string())
                target = n->get<std::string>();
    }
    if (fallbackTarget) return lines;

    std::size_t at = 0;
    while (at < lines.size() && !isMatchLine(lines[at]))
        ++at;
    // Read before the insertion, though the geo rules hold no MATCH line that could change the
    // result. If the list has no MATCH line, the insertion point is its end and the closing rule
    // lands behind the geo rules.
    const bool hasMatchTarget = lastMatchTarget(lines).has_value();
    lines.insert(lines.begin() + static_cast<std::ptrdiff_t>(at), std::begin(kGeoRules), std::end(kGeoRules));
    // Without any group name there is nothing a closing rule could point at.
    if (!hasMatchTarget && target) lines.push_back("MATCH," + *target);
    return lines;
}

} // namespace orbelle
