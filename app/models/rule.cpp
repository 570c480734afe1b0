/*
 * Converts routing rules between their comma-separated line and the Rule record, and writes the
 * record as JSON. Rule::parse cuts the line into trimmed pieces and assigns them by position, with
 * the layout chosen by the rule's action. Rule::rawValue makes the same choices in reverse, so a
 * change to the layout in one must be matched in the other.
 */
#include "app/models/rule.h"

#include "app/common/snowflake.h"
#include "app/common/utf8.h"

#include <QString>

#include <string_view>
#include <vector>

namespace orbelle {
namespace {

// Plain ASCII is converted byte by byte; a single byte of 0x80 or above sends the whole string
// through QString, since UTF-8 letters cannot be upper-cased one byte at a time.
std::string upperCased(std::string_view s) {
    for (char c : s)
        if (static_cast<unsigned char>(c) >= 0x80)
            return QString::fromUtf8(s.data(), qsizetype(s.size())).toUpper().toStdString();
    std::string out(s);
    for (auto& c : out)
        if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    return out;
}

// Turns an empty piece into an absent field, so parsed records never hold an empty string in these
// optionals.
std::optional<std::string> present(std::string_view s) {
    if (s.empty()) return std::nullopt;
    return std::string(s);
}

} // namespace

Rule Rule::parse(std::string_view line, std::optional<std::int64_t> id) {
    // The views point into line, so they are copied into strings before the rule is returned.
    // Empty pieces are kept: "A,,B" gives three, which holds B in the third position.
    std::vector<std::string_view> pieces;
    for (std::size_t start = 0;;) {
        const auto comma = line.find(',', start);
        pieces.push_back(
            trimmedView(line.substr(start, comma == std::string_view::npos ? line.npos : comma - start)));
        if (comma == std::string_view::npos) break;
        start = comma + 1;
    }
    Rule rule;
    rule.id = Snowflake::buildId(id);
    const std::string keyword = upperCased(pieces.front());
    // The loop pushes at least one piece, so front() is valid even for an empty line. Such a line
    // yields the default action with target DIRECT and no content.
    if (keyword.empty()) {
        rule.ruleTarget = "DIRECT";
        return rule;
    }
    rule.ruleAction = ruleActionFromValue(keyword).value_or(RuleAction::DOMAIN);
    const std::size_t rest = pieces.size() - 1; // pieces[1..]
    std::string payload;
    std::string_view target;
    std::vector<std::string_view> params;
    if (rule.ruleAction == RuleAction::MATCH) {
        if (rest >= 1) target = pieces[1];
    } else if (hasCommaPayload(rule.ruleAction)) {
        // The payload may itself contain commas, so the target is taken from the end and the
        // pieces between are joined again. With pieces K, (a, b) and T, the payload becomes
        // "(a,b)" and the target T; with only K and T there is no payload. Spaces around inner
        // commas are lost to the trimming.
        if (rest >= 1) target = pieces.back();
        for (std::size_t i = 1; rest > 1 && i + 1 < pieces.size(); ++i) {
            if (i > 1) payload += ',';
            payload += pieces[i];
        }
    } else {
        if (rest >= 1) payload = pieces[1];
        if (rest >= 2) target = pieces[2];
        // The min keeps the start iterator within the vector when there are fewer than three
        // pieces; params is then empty.
        params.assign(pieces.begin() + std::min<std::size_t>(3, pieces.size()), pieces.end());
    }
    if (rule.ruleAction == RuleAction::RULE_SET)
        rule.ruleProvider = present(payload);
    else
        rule.content = present(payload);
    if (rule.ruleAction == RuleAction::SUB_RULE)
        rule.subRule = present(target);
    else
        rule.ruleTarget = present(target);
    // Flags match in exact lower case and in any order; other words are ignored. rawValue writes
    // src first, so "no-resolve,src" comes back as "src,no-resolve".
    for (auto p : params) {
        if (p == "src")
            rule.src = true;
        else if (p == "no-resolve")
            rule.noResolve = true;
    }
    return rule;
}

std::string Rule::rawValue() const {
    const std::optional<std::string>& payload = ruleAction == RuleAction::RULE_SET ? ruleProvider : content;
    const std::optional<std::string>& target = ruleAction == RuleAction::SUB_RULE ? subRule : ruleTarget;
    std::string out(ruleActionValue(ruleAction));
    const auto append = [&out](std::string_view piece) {
        out += ',';
        out += piece;
    };
    const std::string_view payloadText = payload ? std::string_view(*payload) : "";
    const std::string_view targetText = target ? std::string_view(*target) : "";
    // The text is read back by position, so an empty piece keeps its place wherever a later one
    // is written: no field may slide into the slot before it.
    if (hasCommaPayload(ruleAction)) {
        // The target is the last piece, whatever the payload holds: after a payload it is written
        // even when empty.
        if (!payloadText.empty()) append(payloadText);
        // With payload "(a,b)" and no target the text ends in a comma; without it, parse would
        // take "b)" as the target.
        if (!payloadText.empty() || !targetText.empty()) append(targetText);
        return out;
    }
    std::vector<std::string_view> slots;
    if (ruleAction != RuleAction::MATCH) slots.push_back(payloadText);
    slots.push_back(targetText);
    if (hasParams(ruleAction)) {
        if (src) slots.push_back("src");
        if (noResolve) slots.push_back("no-resolve");
    }
    // Only trailing empties go: an empty payload before target T still gives ",,T", while a rule
    // with neither payload, target nor flags is just its keyword.
    while (!slots.empty() && slots.back().empty())
        slots.pop_back();
    for (std::string_view piece : slots)
        append(piece);
    return out;
}

// Starts from a fresh object, so anything out held before is dropped.
void JsonCodec<Rule>::write(Json& out, const Rule& v) {
    out = Json::object();
    JsonCodec<std::int64_t>::write(out["id"], v.id);
    JsonCodec<RuleAction>::write(out["ruleAction"], v.ruleAction);
    JsonCodec<std::optional<std::string>>::write(out["content"], v.content);
    JsonCodec<std::optional<std::string>>::write(out["ruleTarget"], v.ruleTarget);
    JsonCodec<std::optional<std::string>>::write(out["ruleProvider"], v.ruleProvider);
    JsonCodec<std::optional<std::string>>::write(out["subRule"], v.subRule);
    out["noResolve"] = v.noResolve;
    out["src"] = v.src;
    JsonCodec<std::optional<std::string>>::write(out["order"], v.order);
}

} // namespace orbelle

namespace orbelle {
ORBELLE_RECORD_CODEC(Rule)
} // namespace orbelle
