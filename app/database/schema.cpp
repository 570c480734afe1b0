/*
 * Turns the column lists of the record types into table definitions and brings a SQLite file into
 * line with them. openSchema reads the file's version, then has createSchema fill an empty file or
 * upgradeSchema run the steps an older one still needs, and stores the new version in the same
 * transaction. A step that asks schemaTable for a table gets the current definition, not the one
 * of the version it leads to, so a table made by an early step can already hold columns that a
 * later step adds. Hence the checks for existing columns.
 */
#include "app/database/schema.h"

#include "app/common/json.h"
#include "app/common/snowflake.h"
#include "app/database/row_records.h"
#include "app/database/sqlite.h"
#include "app/models/rule.h"

#include <algorithm>
#include <stdexcept>

namespace orbelle::db {
namespace {

// One column's declaration from its entry in the column list.
ColumnDef declaredColumn(std::string_view name, const SqlDeclaration& sql, std::string_view defaultSql,
                         std::string_view references) {
    // An empty defaultSql means no DEFAULT clause at all. A column that defaults to empty text has
    // to pass the two quote characters '' instead.
    ColumnDef column{std::string(name), std::string(sql.type), sql.nullable, std::nullopt, {}};
    if (!defaultSql.empty()) column.defaultSql = std::string(defaultSql);
    // A flag column named hidden gets CHECK ("hidden" IN (0, 1)), so SQLite refuses other integers
    // in it.
    if (sql.flag) column.constraint = "CHECK (\"" + column.name + "\" IN (0, 1))";
    if (!references.empty()) {
        if (!column.constraint.empty()) column.constraint += ' ';
        column.constraint += "REFERENCES " + std::string(references) + " (id) ON DELETE CASCADE";
    }
    return column;
}

// Columns keep the order of the record's column list, and key parts join the primary key in that
// same order. A record needs at least one key part, since createStatementNamed writes the PRIMARY
// KEY clause in every case.
template <RowRecord Raw> TableDef declaredTable() {
    TableDef table{std::string(TableOf<Raw>::name), {}, {}};
    forEachColumn<Raw>([&](const auto& c) {
        using Codec = typename std::decay_t<decltype(c)>::CodecType;
        table.columns.push_back(declaredColumn(c.name, Codec::sql, c.defaultSql, c.references));
        if (c.keyPart) table.primaryKey.emplace_back(c.name);
    });
    return table;
}

std::vector<TableDef> buildTables() {
    return {declaredTable<RawProfile>(),   declaredTable<Script>(),           declaredTable<Rule>(),
            declaredTable<DisabledRule>(), declaredTable<RawProxyGroup>(),    declaredTable<IconRecord>(),
            declaredTable<IconSet>(),      declaredTable<RawClashProvider>(), declaredTable<RawCustomProxy>(),
            declaredTable<ProxyDialer>(),  declaredTable<IpQualityRecord>(),  declaredTable<RawMitmModule>()};
}

// Also false when the table itself is absent, because columnsOf then returns an empty set.
bool hasColumn(Connection& c, const std::string& table, const std::string& column) {
    return c.columnsOf(table).count(column) > 0;
}

// A table without columns counts as absent. An existing one is left as it is, even if its columns
// are out of date; bringing those up to date is left to addColumnIfMissing and rebuildTable.
bool createTableIfMissing(Connection& c, const TableDef& table) {
    if (!c.columnsOf(table.name).empty()) return false;
    c.exec(table.createStatement());
    return true;
}

// The table must exist, or ALTER TABLE fails and the upgrade rolls back. The column must be
// declared in the current schema, as its definition is used without a null check. SQLite will not
// add a NOT NULL column to a table with rows unless it has a default, so such a column needs one.
void addColumnIfMissing(Connection& c, const std::string& table, const std::string& column) {
    if (hasColumn(c, table, column)) return;
    const ColumnDef* def = schemaTable(table).column(column);
    c.exec("ALTER TABLE " + quoteIdentifier(table) + " ADD COLUMN " + quoteIdentifier(column) + " " +
           def->declaration());
}

// Splits each rule's single text line into separate columns, then replaces the old order values of
// the rule links with generated keys. The columns are spelled out here because
// migrateToCustomProfiles later reads exactly these from the old table.
void migrateV1Rules(Connection& c) {
    if (hasColumn(c, "rules", "value")) {
        for (const char* sql :
             {"ALTER TABLE rules ADD COLUMN rule_action TEXT NOT NULL DEFAULT \"\"",
              "ALTER TABLE rules ADD COLUMN content TEXT", "ALTER TABLE rules ADD COLUMN rule_target TEXT",
              "ALTER TABLE rules ADD COLUMN rule_provider TEXT", "ALTER TABLE rules ADD COLUMN sub_rule TEXT",
              "ALTER TABLE rules ADD COLUMN no_resolve INTEGER NOT NULL DEFAULT 0",
              "ALTER TABLE rules ADD COLUMN src INTEGER NOT NULL DEFAULT 0"})
            c.exec(sql);
        // query returns all rows before the loop starts, so the updates cannot disturb the read.
        for (const auto& row : c.query("SELECT id, value FROM rules")) {
            const std::int64_t id = row.integer("id");
            // A NULL line reads as the empty one: an upgrade never leaves an older file unopenable.
            const Rule rule = Rule::parse(row.optText("value").value_or(""), id);
            c.execute("UPDATE rules SET rule_action = ?, content = ?, rule_target = ?, rule_provider = ?, "
                      "sub_rule = ?, "
                      "no_resolve = ?, src = ? WHERE id = ?",
                      {std::string(enumName(rule.ruleAction)), optionalValue(rule.content),
                       optionalValue(rule.ruleTarget), optionalValue(rule.ruleProvider),
                       optionalValue(rule.subRule), boolValue(rule.noResolve), boolValue(rule.src), id});
        }
        c.exec("ALTER TABLE rules DROP COLUMN value");
    }
    // Older files may lack the mapping table altogether; then there is nothing to order.
    if (c.columnsOf("profile_rule_mapping").empty()) return;
    // Row i takes key i, so within a scene the link with the greatest old order comes first: links
    // with orders 5 and 2 get their keys in that sequence. Equal orders fall back to the higher
    // id. Links with a NULL scene sort ahead of the rest.
    auto rows = c.query("SELECT id FROM profile_rule_mapping ORDER BY scene ASC, \"order\" DESC, id DESC");
    auto keys = indexing().generateNKeysBetween(std::nullopt, std::nullopt, static_cast<int>(rows.size()));
    for (std::size_t i = 0; i < rows.size(); ++i)
        c.execute("UPDATE profile_rule_mapping SET \"order\" = ? WHERE id = ?",
                  {keys[i], rows[i].value("id")});
}

// Removes the custom proxies that belong to a profile and keeps those without one. A missing
// profile_id column, or a missing table, means there is nothing to do.
void dropProfileCustomProxies(Connection& c) {
    auto columns = c.columnsOf("custom_proxies");
    if (!columns.count("profile_id")) return;
    // Runs before the rebuild, while the old profile_id column is still at hand to tell the rows
    // apart.
    c.exec("DELETE FROM custom_proxies WHERE profile_id IS NOT NULL");
    c.exec("DROP INDEX IF EXISTS idx_custom_proxies_profile_order");
    std::vector<std::string> fresh;
    // Named as new so that the rebuild leaves it to its declared default. The later step that adds
    // empty_options then finds it in place.
    if (!columns.count("empty_options")) fresh.push_back("empty_options");
    rebuildTable(c, schemaTable("custom_proxies"), fresh);
}

// Gives profiles a type, resets unknown extend types, and replaces the link table by an owner on
// each rule plus rows in disabled_rules. Rules and links are read into memory first, because their
// tables are dropped before the new ones are filled.
void migrateToCustomProfiles(Connection& c) {
    if (!hasColumn(c, "profiles", "type")) {
        auto old = c.columnsOf("profiles");
        std::vector<std::string> fresh;
        // Each declared column the old table lacks takes its default, except type, which the
        // transformer derives from the url: an empty url gives 'file', anything else 'url'. A NULL
        // url also gives 'url', as NULL = '' is not true.
        for (const auto& column : schemaTable("profiles").columns)
            if (!old.count(column.name) && column.name != "type") fresh.push_back(column.name);
        rebuildTable(c, schemaTable("profiles"), fresh,
                     {{"type", "CASE WHEN url = '' THEN 'file' ELSE 'url' END"}});
    }
    // The ids have to be collected before the update, since afterwards these profiles look like
    // any other standard one. A NULL extend_type matches neither statement, because NOT IN yields
    // NULL for it.
    std::vector<std::int64_t> changed;
    for (const auto& row : c.query("SELECT id FROM profiles WHERE extend_type NOT IN ('standard', 'script')"))
        changed.push_back(row.integer("id"));
    c.exec("UPDATE profiles SET extend_type = 'standard', match_target = NULL WHERE extend_type NOT IN "
           "('standard', "
           "'script')");
    if (c.columnsOf("profile_rule_mapping").empty()) return;

    // Links to profiles that no longer exist are skipped by this set. Foreign keys are not yet
    // switched on here, so an insert with a dangling profile id could go unnoticed.
    std::set<std::int64_t> known;
    for (const auto& row : c.query("SELECT id FROM profiles"))
        known.insert(row.integer("id"));
    std::vector<Row> oldRules;
    if (!c.columnsOf("rules").empty())
        oldRules = c.query(
            "SELECT id, rule_action, content, rule_target, rule_provider, sub_rule, no_resolve, src FROM "
            "rules");

    // The one owner a rule can have in the new layout. No profile means the rule is global; order
    // is carried over unchanged from the link.
    struct Owner {
        std::optional<std::int64_t> profile;
        Value order;
    };
    std::vector<std::pair<std::int64_t, Owner>> owners; // insertion order
    // The pointer is valid until owners grows again. The link loop only tests it for null, and the
    // copy loop uses it once the list is complete.
    auto ownerOf = [&](std::int64_t rule) -> Owner* {
        for (auto& [id, o] : owners)
            if (id == rule) return &o;
        return nullptr;
    };
    std::vector<std::pair<std::int64_t, std::int64_t>> disabled;
    // Keeps each pair once. A changed profile that had already disabled a global rule would
    // otherwise be listed twice, by its own link and by the loop over changed profiles.
    auto addDisabled = [&](std::int64_t p, std::int64_t r) {
        if (std::find(disabled.begin(), disabled.end(), std::make_pair(p, r)) == disabled.end())
            disabled.emplace_back(p, r);
    };
    // profile_id IS NOT NULL is 0 for global links, so they come first and win: a rule linked both
    // globally and to profile 2 becomes global. Among links to profiles, the lowest order decides
    // the owner.
    for (const auto& row :
         c.query("SELECT profile_id, rule_id, scene, \"order\" FROM profile_rule_mapping ORDER BY "
                 "profile_id IS NOT NULL, \"order\"")) {
        auto p = row.optInteger("profile_id");
        // A link without a rule attaches nothing; skipping it keeps the older file openable.
        const auto linked = row.optInteger("rule_id");
        if (!linked) continue;
        const std::int64_t r = *linked;
        auto s = row.optText("scene");
        const bool isChanged = p && std::find(changed.begin(), changed.end(), *p) != changed.end();
        if (p && !known.count(*p)) continue;
        // No profile and no scene marks a global link. Combinations that match none of these
        // branches are dropped, as are the 'added' links of a changed profile.
        if (!p && !s) {
            if (!ownerOf(r)) owners.emplace_back(r, Owner{std::nullopt, row.value("order")});
        } else if (p && s == "added" && !isChanged) {
            if (!ownerOf(r)) owners.emplace_back(r, Owner{p, row.value("order")});
        } else if (p && s == "disabled") {
            addDisabled(*p, r);
        }
    }
    // A changed profile gets every global rule disabled. With changed profile 3 and global rules 5
    // and 8, this adds the pairs (3, 5) and (3, 8).
    for (const auto& [rule, owner] : owners)
        if (!owner.profile)
            for (std::int64_t id : changed)
                addDisabled(id, rule);

    // Only the rules are written back below; rows in proxy_groups and proxy_dialers are not
    // carried over.
    for (const char* table : {"profile_rule_mapping", "rules", "proxy_dialers", "proxy_groups"})
        c.exec(std::string("DROP TABLE IF EXISTS ") + table);
    for (const char* table : {"rules", "disabled_rules", "proxy_groups", "proxy_dialers"})
        c.exec(schemaTable(table).createStatement());
    // Dropping rules and proxy_groups took their indexes along, so these three can be created
    // without a name clash. The fourth belongs to icon_records, which this step leaves alone.
    for (const auto& index : schemaIndexes())
        if (index.name != "last_accessed_url") c.exec(index.statement);

    // Rules without an owner are not copied, and this set keeps disabled_rules from pointing at
    // them. Rules keep their ids, so the collected pairs still match.
    std::set<std::int64_t> inserted;
    for (const auto& row : oldRules) {
        const std::int64_t id = row.integer("id");
        Owner* owner = ownerOf(id);
        if (!owner) continue;
        c.execute(
            "INSERT INTO rules (id, profile_id, rule_action, content, rule_target, rule_provider, sub_rule, "
            "no_resolve, src, \"order\") VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?)",
            {id, optionalValue(owner->profile), row.text("rule_action"), row.value("content"),
             row.value("rule_target"), row.value("rule_provider"), row.value("sub_rule"),
             row.integer("no_resolve"), row.integer("src"), owner->order});
        inserted.insert(id);
    }
    for (const auto& [p, r] : disabled)
        if (inserted.count(r))
            c.execute("INSERT INTO disabled_rules (profile_id, rule_id) VALUES (?, ?)", {p, r});
}

// Packs the separate option columns of a proxy group into one JSON object in definition. If that
// column is already there, as after migrateToCustomProfiles has recreated the table, nothing is
// left to move.
void moveGroupOptionsToDefinition(Connection& c) {
    auto columns = c.columnsOf("proxy_groups");
    if (columns.empty() || columns.count("definition")) return;
    // Read before the rebuild, which copies declared columns only and would lose the old options.
    // The rows are matched again by id afterwards.
    auto rows = c.query("SELECT * FROM proxy_groups");
    rebuildTable(c, schemaTable("proxy_groups"), {"definition"});
    // Each pair gives the old column and its JSON key; max_failed_times becomes max-failed-times,
    // for example.
    static const std::pair<const char*, const char*> values[] = {{"url", "url"},
                                                                 {"interval", "interval"},
                                                                 {"timeout", "timeout"},
                                                                 {"max_failed_times", "max-failed-times"},
                                                                 {"filter", "filter"},
                                                                 {"exclude_filter", "exclude-filter"},
                                                                 {"exclude_type", "exclude-type"},
                                                                 {"expected_status", "expected-status"},
                                                                 {"tolerance", "tolerance"},
                                                                 {"strategy", "strategy"},
                                                                 {"hash_key", "hash-key"},
                                                                 {"default_selected", "default-selected"},
                                                                 {"empty_fallback", "empty-fallback"},
                                                                 {"icon", "icon"}};
    static const std::pair<const char*, const char*> flags[] = {
        {"lazy", "lazy"},
        {"disable_u_d_p", "disable-udp"},
        {"include_all", "include-all"},
        {"include_all_proxies", "include-all-proxies"},
        {"include_all_providers", "include-all-providers"},
        {"hidden", "hidden"}};
    for (const auto& row : rows) {
        nlohmann::ordered_json options = nlohmann::ordered_json::object();
        for (auto [column, key] : values) {
            // Older files may lack some of these columns. Missing and NULL options leave no key in
            // the JSON, while others keep their stored type, so an interval of 300 stays a number.
            if (!row.has(column) || row.isNull(column)) continue;
            std::visit(
                [&](const auto& v) {
                    using V = std::decay_t<decltype(v)>;
                    if constexpr (!std::is_same_v<V, std::nullptr_t>) options[key] = v;
                },
                row.value(column));
        }
        for (auto [column, key] : flags) {
            if (!row.has(column)) continue;
            // Flags are stored as integers and become JSON booleans: 0 gives false, any other
            // integer true. A NULL flag holds no integer and is left out.
            if (const auto* i = std::get_if<std::int64_t>(&row.value(column))) options[key] = *i != 0;
        }
        if (!options.empty())
            c.execute("UPDATE proxy_groups SET definition = ? WHERE id = ?",
                      {options.dump(), row.value("id")});
    }
}

} // namespace

// The default goes in as raw SQL, so text must arrive already quoted. A flag might read INTEGER
// NOT NULL DEFAULT 0 CHECK ("hidden" IN (0, 1)).
std::string ColumnDef::declaration() const {
    std::string out = type + (nullable ? " NULL" : " NOT NULL");
    if (defaultSql) out += " DEFAULT " + *defaultSql;
    if (!constraint.empty()) out += " " + constraint;
    return out;
}

// Takes the name separately so that rebuildTable can create the same layout under a temporary one.
// A lone key column of type INTEGER becomes SQLite's rowid alias even when the key is declared at
// the end like this.
std::string TableDef::createStatementNamed(const std::string& tableName) const {
    std::string sql = "CREATE TABLE IF NOT EXISTS " + quoteIdentifier(tableName) + " (";
    for (std::size_t i = 0; i < columns.size(); ++i) {
        if (i) sql += ", ";
        sql += quoteIdentifier(columns[i].name) + " " + columns[i].declaration();
    }
    sql += ", PRIMARY KEY (";
    for (std::size_t i = 0; i < primaryKey.size(); ++i) {
        if (i) sql += ", ";
        sql += quoteIdentifier(primaryKey[i]);
    }
    sql += "));";
    return sql;
}

std::string TableDef::createStatement() const {
    return createStatementNamed(name);
}

// Null for an undeclared column. The pointer refers into this definition and lives no longer than
// it does.
const ColumnDef* TableDef::column(std::string_view n) const {
    for (const auto& c : columns)
        if (c.name == n) return &c;
    return nullptr;
}

// Built once, on first use, and never changed, so references and pointers into it stay valid while
// the program runs.
const std::vector<TableDef>& schemaTables() {
    static const std::vector<TableDef> tables = buildTables();
    return tables;
}

const TableDef& schemaTable(std::string_view name) {
    for (const auto& t : schemaTables())
        if (t.name == name) return t;
    throw std::out_of_range("no table " + std::string(name));
}

// The statements lack IF NOT EXISTS, so running one against a file that already has the index
// fails.
const std::vector<IndexDef>& schemaIndexes() {
    static const std::vector<IndexDef> indexes{
        {"idx_rule_target", "CREATE INDEX idx_rule_target ON rules (rule_target)"},
        {"idx_rules_profile_order", "CREATE INDEX idx_rules_profile_order ON rules (profile_id, \"order\")"},
        {"idx_proxy_groups_profile_order",
         "CREATE INDEX idx_proxy_groups_profile_order ON proxy_groups (profile_id, \"order\")"},
        {"last_accessed_url", "CREATE INDEX last_accessed_url ON icon_records (last_accessed, url)"}};
    return indexes;
}

const std::vector<std::pair<std::string, std::string>>& schemaPropagation() {
    static const std::vector<std::pair<std::string, std::string>> rules{
        {"profiles", "rules"},        {"profiles", "disabled_rules"}, {"rules", "disabled_rules"},
        {"profiles", "proxy_groups"}, {"profiles", "proxy_dialers"},  {"custom_proxies", "proxy_dialers"}};
    return rules;
}

// Creates the table under a temporary name, copies the rows, drops the old table and renames the
// copy. The table must exist, and foreign keys must be off: with them on, DROP TABLE first deletes
// the rows and would cascade into the tables that refer to it.
void rebuildTable(Connection& c, const TableDef& table, const std::vector<std::string>& newColumns,
                  const std::vector<std::pair<std::string, std::string>>& transformers) {
    const auto old = c.columnsOf(table.name);
    const std::string tmp = "tmp_for_copy_" + table.name;
    c.exec("DROP TABLE IF EXISTS " + quoteIdentifier(tmp));
    c.exec(table.createStatementNamed(tmp));
    std::string targets, sources;
    for (const auto& column : table.columns) {
        std::string expr;
        // The first match decides: a transformer, then newColumns, then an old column of the same
        // name, then the default for a missing one. Columns skipped with continue are left out of
        // the INSERT and so get their declared default or NULL.
        auto transformer = std::find_if(transformers.begin(), transformers.end(),
                                        [&](const auto& t) { return t.first == column.name; });
        if (transformer != transformers.end())
            expr = transformer->second;
        else if (std::find(newColumns.begin(), newColumns.end(), column.name) != newColumns.end())
            continue;
        else if (old.count(column.name)) {
            expr = quoteIdentifier(column.name);
            // An older file may hold NULL where the current declaration forbids it.
            if (!column.nullable) {
                // A required TEXT column without a default is read as COALESCE("name", ''), and an
                // INTEGER one with default 1 as COALESCE("name", 1).
                std::string fallback = column.defaultSql.value_or(column.type == "TEXT" ? "''" : "0");
                expr = "COALESCE(" + expr + ", " + fallback + ")";
            }
        } else if (column.defaultSql || column.nullable) {
            continue; // a column the old table never had: its default or NULL
        } else {
            // Required column the old table lacks: providers were always rule providers.
            expr = table.name == "clash_providers" && column.name == "kind" ? "'rule'"
                   : column.type == "TEXT"                                  ? "''"
                                                                            : "0";
        }
        if (!targets.empty()) {
            targets += ", ";
            sources += ", ";
        }
        // Both lists grow together, since SQLite pairs targets with sources by position.
        targets += quoteIdentifier(column.name);
        sources += expr;
    }
    c.exec("INSERT INTO " + quoteIdentifier(tmp) + " (" + targets + ") SELECT " + sources + " FROM " +
           quoteIdentifier(table.name));
    c.exec("DROP TABLE " + quoteIdentifier(table.name));
    c.exec("ALTER TABLE " + quoteIdentifier(tmp) + " RENAME TO " + quoteIdentifier(table.name));
}

// Tables come first because an index needs its table to exist. Meant for an empty file, as the
// index statements fail on a second run.
void createSchema(Connection& c) {
    for (const auto& table : schemaTables())
        c.exec(table.createStatement());
    for (const auto& index : schemaIndexes())
        c.exec(index.statement);
}

// Runs each step whose bound lies above the starting version, in ascending order. A file at
// version 21 skips everything up to the ip_qualities step, then creates mitm_modules and rebuilds
// it. New steps belong at the end, with kSchemaVersion raised to match.
void upgradeSchema(Connection& c, int from) {
    if (from < 2) {
        createTableIfMissing(c, schemaTable("icon_records"));
        migrateV1Rules(c);
    }
    if (from < 3) addColumnIfMissing(c, "profiles", "match_target");
    if (from < 4) addColumnIfMissing(c, "scripts", "url");
    if (from < 5) addColumnIfMissing(c, "scripts", "order");
    if (from < 6) createTableIfMissing(c, schemaTable("clash_providers"));
    if (from < 8) rebuildTable(c, schemaTable("clash_providers"));
    if (from < 10) createTableIfMissing(c, schemaTable("custom_proxies"));
    if (from < 17) {
        // Has to precede migrateToCustomProfiles, which reads extend_type and would otherwise find
        // no such column to carry over.
        if (hasColumn(c, "profiles", "overwrite_type"))
            c.exec("ALTER TABLE profiles RENAME COLUMN overwrite_type TO extend_type");
        dropProfileCustomProxies(c);
        migrateToCustomProfiles(c);
        createTableIfMissing(c, schemaTable("icon_sets"));
        // Needed for files that already had icon_sets, which the line above leaves untouched.
        addColumnIfMissing(c, "icon_sets", "last_update_time");
        addColumnIfMissing(c, "profiles", "overrides");
    }
    if (from < 18) moveGroupOptionsToDefinition(c);
    if (from < 19) addColumnIfMissing(c, "profiles", "age_secret_key");
    if (from < 20) addColumnIfMissing(c, "custom_proxies", "empty_options");
    if (from < 21) createTableIfMissing(c, schemaTable("ip_qualities"));
    if (from < 22) createTableIfMissing(c, schemaTable("mitm_modules"));
    if (from < 23) rebuildTable(c, schemaTable("mitm_modules"));
}

void openSchema(Connection& c) {
    // A file that SQLite has just created reports version 0. At the current version or a higher
    // one, neither branch runs and the tables stay as they are.
    const auto version = c.userVersion();
    if (version == 0) {
        c.exec("BEGIN IMMEDIATE");
        try {
            createSchema(c);
            c.setUserVersion(kSchemaVersion);
            c.exec("COMMIT");
        } catch (...) {
            c.exec("ROLLBACK");
            throw;
        }
    } else if (version < kSchemaVersion) {
        c.exec("BEGIN IMMEDIATE");
        try {
            upgradeSchema(c, static_cast<int>(version));
            // The version is part of the transaction, so a failed step leaves both the tables and
            // the old number in place and the next open tries again.
            c.setUserVersion(kSchemaVersion);
            c.exec("COMMIT");
        } catch (...) {
            c.exec("ROLLBACK");
            throw;
        }
    }
    c.exec("PRAGMA foreign_keys = ON");
}

} // namespace orbelle::db
