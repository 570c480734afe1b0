// One routing rule of the core's "rules" list, held by its parts; `parse` and `rawValue` convert
// between the record and the rule line.
#pragma once

#include "app/enum/rule_action.h"
#include "app/models/record.h"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace orbelle {

struct Rule {
    std::int64_t id = 0;
    std::optional<std::int64_t> profileId;
    RuleAction ruleAction = RuleAction::DOMAIN;
    std::optional<std::string> content;      // every type but RULE-SET and MATCH
    std::optional<std::string> ruleTarget;   // every type but SUB-RULE
    std::optional<std::string> ruleProvider; // RULE-SET
    std::optional<std::string> subRule;      // SUB-RULE
    bool noResolve = false;
    bool src = false;
    std::optional<std::string> order;

    // Never fails: an unknown keyword reads as DOMAIN, missing pieces stay absent, surplus pieces
    // are dropped. Without an id the rule gets a new snowflake id.
    static Rule parse(std::string_view line, std::optional<std::int64_t> id = std::nullopt);
    std::string rawValue() const;

    bool operator==(const Rule&) const = default;
};
ORBELLE_RECORD(Rule, ORBELLE_FIELD(id), ORBELLE_FIELD(profileId), ORBELLE_FIELD(ruleAction),
               ORBELLE_FIELD(content), ORBELLE_FIELD(ruleTarget), ORBELLE_FIELD(ruleProvider),
               ORBELLE_FIELD(subRule), ORBELLE_FIELD(noResolve), ORBELLE_FIELD(src), ORBELLE_FIELD(order))

// Written without `profileId`; there is no reader (rules come from their table or from lines).
template <> struct JsonCodec<Rule> {
    static void write(Json& out, const Rule& v);
    static void text(std::string& out, const Rule& v) { orbelleRecordText(out, v); }
};

} // namespace orbelle
