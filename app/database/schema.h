// The store's schema at version 23: twelve tables, four indexes, and the upgrade of older files.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace orbelle::db {

class Connection;

inline constexpr int kSchemaVersion = 23;

struct ColumnDef {
    std::string name;
    std::string type; // "INTEGER" or "TEXT"
    bool nullable = false;
    std::optional<std::string> defaultSql; // an SQL literal
    std::string constraint;                // "CHECK (...)" or "REFERENCES ..."
    std::string declaration() const;       // type, NULL/NOT NULL, default, constraint
};

struct TableDef {
    std::string name;
    std::vector<ColumnDef> columns;
    std::vector<std::string> primaryKey;
    std::string createStatement() const; // CREATE TABLE IF NOT EXISTS ...
    std::string createStatementNamed(const std::string& name) const;
    const ColumnDef* column(std::string_view name) const;
};

struct IndexDef {
    std::string name;
    std::string statement;
};

// In schema order: profiles, scripts, rules, disabled_rules, proxy_groups, icon_records, icon_sets,
// clash_providers, custom_proxies, proxy_dialers, ip_qualities, mitm_modules.
const std::vector<TableDef>& schemaTables();
const TableDef& schemaTable(std::string_view name);
const std::vector<IndexDef>& schemaIndexes();
// A delete in the first table also counts as a write of the second.
const std::vector<std::pair<std::string, std::string>>& schemaPropagation();

// New file: every entity in order. Older file: the upgrade steps in one transaction. Then foreign
// keys on and the version recorded. Throws (after rolling back) when an upgrade step fails.
void openSchema(Connection& c);
void createSchema(Connection& c);
void upgradeSchema(Connection& c, int from);

// Rebuilds `table` to its current declaration: same-named old columns are copied, `newColumns`
// take their default, `transformers` give (column, SQL expression over the old row).
void rebuildTable(Connection& c, const TableDef& table, const std::vector<std::string>& newColumns = {},
                  const std::vector<std::pair<std::string, std::string>>& transformers = {});

} // namespace orbelle::db
