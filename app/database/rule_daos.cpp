// Rules, disabled rules and proxy groups: conversions, queries and the two renames.
#include "app/database/daos.h"

#include "app/common/snowflake.h"
#include "app/database/converters.h"
#include "app/database/row_records.h"
#include "app/database/table.h"
#include "app/models/rule_references.h"
#include "app/models/tolerant_decode.h"

#include <QCoroTask>

#include <algorithm>

namespace orbelle::db {
namespace {

// SQLite sorts NULL before everything else in ascending order; NULLS LAST puts rules without a key
// at the end instead.
constexpr const char* kRulesByOrder = R"("rules"."order" ASC NULLS LAST)";

// "?, ?, ?" for the ids, appended to `params`.
std::string placeholders(const std::vector<std::int64_t>& ids, Params& params) {
    // Ids are appended behind whatever `params` already holds, so call this at the point where the
    // list stands in the SQL. Empty ids give empty text, which is why the callers return early.
    std::string out;
    for (std::int64_t id : ids) {
        out += out.empty() ? "?" : ", ?";
        // Built in place: a temporary value moved in makes GCC warn of an uninitialised read.
        params.emplace_back(id);
    }
    return out;
}

// A LIKE pattern that matches `text` literally anywhere (with ESCAPE '\').
std::string containsPattern(const std::string& text) {
    // "a_b" becomes "%a\_b%"; unescaped, the underscore would match any character and "axb" would
    // be found too.
    std::string out = "%";
    for (char ch : text) {
        if (ch == '%' || ch == '_' || ch == '\\') out += '\\';
        out += ch;
    }
    return out + "%";
}

// The group's fields that have columns of their own: every column but the options.
const std::vector<std::string>& groupColumnKeys() {
    // Built once, on the first call, and shared afterwards. The names are put in lower camel case
    // to match the keys of the group's JSON form.
    static const std::vector<std::string> keys = [] {
        std::vector<std::string> out;
        forEachColumn<RawProxyGroup>([&](const auto& c) {
            if (c.name != "definition") out.push_back(lowerCamel(c.name));
        });
        return out;
    }();
    return keys;
}

} // namespace

// ---- conversions ---------------------------------------------------------------------------------

ProxyGroupsCompanion toCompanion(const ProxyGroup& g, const std::optional<std::string>& order) {
    if (!g.profileId) throw std::invalid_argument("A proxy group without a profile cannot be stored");
    ProxyGroupsCompanion c =
        ProxyGroupsCompanion::insert(*g.profileId, g.name, std::string(groupTypeValue(g.type)));
    c.id = g.id;
    c.proxies = g.proxies;
    c.use = g.use;
    // The options: the JSON form without the column values and without nulls, in its own order.
    const std::vector<std::string>& columnKeys = groupColumnKeys();
    Json options = Json::object();
    // Held in a variable because items() only refers to the object: a temporary would be gone
    // before the loop body runs.
    const Json form = g.toJson();
    for (const auto& [key, value] : form.items()) {
        if (value.is_null()) continue;
        if (std::find(columnKeys.begin(), columnKeys.end(), key) != columnKeys.end()) continue;
        options[key] = value;
    }
    // With `replace`, invalid UTF-8 in an option becomes a replacement character; the default
    // handler would throw and the group could not be stored.
    c.definition = options.dump(-1, ' ', false, Json::error_handler_t::replace);
    // A given order wins over the group's own, which lets putAllWithBatch renumber a whole list.
    c.order = order ? order : g.order;
    return c;
}

// The reverse of toCompanion: parses the options, lays the column values over them and decodes the
// result as one JSON object. On a shared key the column wins. The overlay happens inside `decode`,
// so whichever options it is called with, the columns are complete.
ProxyGroup toProxyGroup(const RawProxyGroup& r) {
    Json options = decodeOrRestoreDefault(
        "proxy group options", [&] { return JsonMapConverter::fromSql(r.definition); },
        [] { return Json::object(); });
    auto decode = [&r](const Json& given) {
        Json map = given;
        const Json columns = rowToJson(r);
        for (const std::string& key : groupColumnKeys())
            map[key] = columns.at(key);
        return ProxyGroup::fromJson(map);
    };
    return decodeSalvaging<ProxyGroup>("proxy group options", options, decode);
}

// ---- RulesDao ------------------------------------------------------------------------------------

Query<Rule> RulesDao::queryProfileRules(std::int64_t profileId) const {
    return Query<Rule>(db_, {"rules"}, [profileId](Connection& c) {
        return selectRows<Rule>(c, R"("rules"."profile_id" = ?)", {profileId}, kRulesByOrder);
    });
}

Query<Rule> RulesDao::queryGlobalRules() const {
    return Query<Rule>(db_, {"rules"}, [](Connection& c) {
        // "= ?" with a NULL parameter would match no row, so the global rules need IS NULL and a
        // query of their own.
        return selectRows<Rule>(c, R"("rules"."profile_id" IS NULL)", {}, kRulesByOrder);
    });
}

Query<Rule> RulesDao::queryAddedRules(std::int64_t profileId) const {
    // Both tables are watched, so switching a rule on or off refreshes the result although the
    // rules table is untouched.
    return Query<Rule>(db_, {"rules", "disabled_rules"}, [profileId](Connection& c) {
        // The first sort term is 0 for the profile's own rules and 1 for global ones, so its own
        // come first. NOT IN relies on rule_id never being NULL: one NULL in the subquery would
        // exclude every rule.
        return selectRows<Rule>(
            c,
            R"(("rules"."profile_id" IS NULL OR "rules"."profile_id" = ?) AND "rules"."id" NOT IN )"
            R"((SELECT "rule_id" FROM "disabled_rules" WHERE "profile_id" = ?))",
            {profileId, profileId}, R"("rules"."profile_id" IS NULL, "rules"."order" ASC NULLS LAST)");
    });
}

// Renames in two passes and returns the number of updated rules. Plain RULE_SET rules keep the
// name in a column, so one UPDATE covers them; logical rules and sub-rules have it inside their
// content and are rewritten one by one. It takes a connection so that it can run within a caller's
// transaction.
int RulesDao::renameRuleProviderIn(Connection& c, const std::vector<std::int64_t>& profileIds,
                                   const std::string& newName, const std::string& oldName) {
    if (profileIds.empty()) return 0;
    // Values follow the placeholders: for profiles 4 and 9 they are the new name, 4, 9, the old
    // name.
    Params params{newName};
    std::string in = placeholders(profileIds, params);
    params.push_back(oldName);
    c.execute("UPDATE rules SET rule_provider = ? WHERE profile_id IN (" + in +
                  ") AND rule_action = 'RULE_SET' AND rule_provider = ?",
              params);
    // Must be read before the next write, since SQLite reports only the latest statement's
    // changes.
    int count = c.changes();

    Params candidatesParams;
    in = placeholders(profileIds, candidatesParams);
    candidatesParams.emplace_back(containsPattern(oldName));
    const RenameMap renames{{oldName, newName}};
    for (const Rule& rule :
         selectRows<Rule>(c,
                          R"("rules"."profile_id" IN ()" + in +
                              R"() AND "rules"."rule_action" IN ('AND', 'OR', 'NOT', 'SUB_RULE'))"
                              R"( AND "rules"."content" LIKE ? ESCAPE '\')",
                          candidatesParams)) {
        auto names = ruleSets(rule);
        // LIKE is only a coarse filter: searching "ads" also finds "ads-extra". The parsed names
        // decide by exact comparison.
        if (std::find(names.begin(), names.end(), oldName) == names.end()) continue;
        const Rule renamed = renamedRuleSets(rule, renames);
        c.execute("UPDATE rules SET content = ? WHERE id = ?", {optionalValue(renamed.content), rule.id});
        ++count;
    }
    return count;
}

QCoro::Task<int> RulesDao::renameRuleProvider(std::vector<std::int64_t> profileIds, std::string newName,
                                              std::string oldName) const {
    if (profileIds.empty()) co_return 0;
    // The names and ids move into the lambda, which runs later on the worker thread and so must
    // own them.
    auto rename = [profileIds = std::move(profileIds), newName = std::move(newName),
                   oldName = std::move(oldName)](Connection& c) {
        return renameRuleProviderIn(c, profileIds, newName, oldName);
    };
    co_return co_await db_.write(std::move(rename));
}

// Adds the rules and the disabled pairs to the batch under fresh order keys. The rules are copied
// first, so the caller's list keeps its own keys.
void RulesDao::putAllWithBatch(Batch& batch, const std::vector<Rule>& rules,
                               const std::vector<DisabledRule>& disabledRules) const {
    // The stored order follows the payload's list order, whatever keys the rules had.
    const auto keys =
        indexing().generateNKeysBetween(std::nullopt, std::nullopt, static_cast<int>(rules.size()));
    std::vector<RulesCompanion> companions;
    for (std::size_t i = 0; i < rules.size(); ++i) {
        Rule rule = rules[i];
        rule.order = keys[i];
        companions.push_back(toCompanion(rule));
    }
    std::vector<DisabledRulesCompanion> pairs;
    for (const auto& d : disabledRules)
        pairs.push_back(toCompanion(d));
    // Rules go in before the pairs, because disabled_rules references them.
    if (!companions.empty()) batch.insertAllOnConflictUpdate(companions);
    if (!pairs.empty()) batch.insertAllOnConflictUpdate(pairs);
}

// ---- ProxyGroupsDao ------------------------------------------------------------------------------

Query<ProxyGroup> ProxyGroupsDao::query(std::int64_t profileId) const {
    return Query<ProxyGroup>(db_, {"proxy_groups"}, [profileId](Connection& c) {
        std::vector<ProxyGroup> out;
        for (const auto& raw : selectRows<RawProxyGroup>(c, R"("proxy_groups"."profile_id" = ?)", {profileId},
                                                         R"("proxy_groups"."order" ASC NULLS LAST)"))
            out.push_back(toProxyGroup(raw));
        return out;
    });
}

// A provider name occurs in the "use" list and, if positions are stored, as a key of
// "use-position" in the options. Both are written in one UPDATE so that the positions keep
// matching the list.
void ProxyGroupsDao::renameUseIn(Connection& c, const std::vector<std::int64_t>& profileIds,
                                 const std::string& newName, const std::string& oldName) {
    if (profileIds.empty()) return;
    Params params;
    const std::string in = placeholders(profileIds, params);
    for (const auto& raw : selectRows<RawProxyGroup>(
             c, R"("proxy_groups"."profile_id" IN ()" + in + R"() AND "proxy_groups"."use" IS NOT NULL)",
             params)) {
        if (!raw.use || std::find(raw.use->begin(), raw.use->end(), oldName) == raw.use->end()) continue;
        const ProxyGroup group = toProxyGroup(raw);
        std::vector<std::string> use = *raw.use;
        std::replace(use.begin(), use.end(), oldName, newName);
        std::optional<std::string> definition;
        if (group.usePosition) {
            const auto& positions = *group.usePosition;
            const bool named = std::any_of(positions.begin(), positions.end(),
                                           [&](const auto& entry) { return entry.first == oldName; });
            if (named) {
                // Edits the stored JSON rather than encoding the decoded group again, so the other
                // options stay as they were stored.
                Json map = JsonMapConverter::fromSql(raw.definition);
                // Renaming "a" to "c" turns {"a": 0, "b": 2} into {"c": 0, "b": 2}: the key
                // changes and the position stays.
                Json renamed = Json::object();
                for (const auto& [key, position] : positions)
                    renamed[key == oldName ? newName : key] = position;
                map["use-position"] = renamed;
                definition = map.dump(-1, ' ', false, Json::error_handler_t::replace);
            }
        }
        const std::string useText = StringListConverter::toSql(use);
        if (definition)
            c.execute(R"(UPDATE proxy_groups SET "use" = ?, definition = ? WHERE id = ?)",
                      {useText, *definition, raw.id});
        else
            c.execute(R"(UPDATE proxy_groups SET "use" = ? WHERE id = ?)", {useText, raw.id});
    }
}

QCoro::Task<void> ProxyGroupsDao::renameUse(std::vector<std::int64_t> profileIds, std::string newName,
                                            std::string oldName) const {
    // Returns before a write is queued, as an empty id list has nothing to rename.
    if (profileIds.empty()) co_return;
    auto rename = [profileIds = std::move(profileIds), newName = std::move(newName),
                   oldName = std::move(oldName)](Connection& c) {
        renameUseIn(c, profileIds, newName, oldName);
    };
    co_await db_.write(std::move(rename));
}

// A group without a profile makes toCompanion throw inside the loop, before the batch has received
// any group of this call.
void ProxyGroupsDao::putAllWithBatch(Batch& batch, const std::vector<ProxyGroup>& groups) const {
    const auto keys =
        indexing().generateNKeysBetween(std::nullopt, std::nullopt, static_cast<int>(groups.size()));
    std::vector<ProxyGroupsCompanion> companions;
    for (std::size_t i = 0; i < groups.size(); ++i)
        companions.push_back(toCompanion(groups[i], keys[i]));
    if (!companions.empty()) batch.insertAllOnConflictUpdate(companions);
}

} // namespace orbelle::db
