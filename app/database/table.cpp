/*
 * Builds the SQL text for single-table upserts, updates, deletes and selects from the schema's
 * table definitions and runs it on the given connection. Table and column names are spliced in
 * quoted, while row values travel as bound parameters whose order must match the placeholders.
 * Reads go through selectAll, and forEachReadable adds per-row error handling on top of it. No
 * function here opens a transaction, so grouping several writes is up to the caller.
 */
#include "app/database/table.h"

#include "app/common/errors.h"
#include "app/common/print.h"
#include "app/database/schema.h"

namespace orbelle::db {

std::int64_t put(Connection& c, const std::string& table, const ColumnValues& row) {
    const TableDef& def = schemaTable(table); // only known tables: names never come from outside text
    std::string columns, placeholders, updates;
    Params params;
    for (const auto& [name, value] : row) {
        if (!def.column(name) && name != "rowid")
            throw std::invalid_argument("no column " + name + " in " + table);
        if (!columns.empty()) {
            columns += ", ";
            placeholders += ", ";
        }
        columns += quoteIdentifier(name);
        placeholders += "?";
        params.push_back(value);
        // Key columns stay out of the update list because they are what identifies the conflicting
        // row. With primary key id, a row of id and name yields UPDATE SET "name" =
        // excluded."name", while a row of id alone yields DO NOTHING.
        bool isKey = name == "rowid" ||
                     std::find(def.primaryKey.begin(), def.primaryKey.end(), name) != def.primaryKey.end();
        if (!isKey) {
            if (!updates.empty()) updates += ", ";
            updates += quoteIdentifier(name) + " = excluded." + quoteIdentifier(name);
        }
    }
    std::string conflict;
    for (std::size_t i = 0; i < def.primaryKey.size(); ++i)
        conflict += (i ? ", " : "") + quoteIdentifier(def.primaryKey[i]);
    std::string sql = "INSERT INTO " + quoteIdentifier(table) + " (" + columns + ") VALUES (" + placeholders +
                      ") ON CONFLICT (" + conflict + ") DO " +
                      (updates.empty() ? "NOTHING" : "UPDATE SET " + updates);
    c.execute(sql, params);
    // An upsert that ends as an update leaves SQLite's last insert rowid unchanged, so an integer
    // id supplied in the row is returned directly.
    if (def.primaryKey.size() == 1 && def.primaryKey[0] == "id") {
        for (const auto& [name, value] : row)
            if (name == "id" && std::holds_alternative<std::int64_t>(value))
                return std::get<std::int64_t>(value);
    }
    return c.lastInsertRowId();
}

int update(Connection& c, const std::string& table, const ColumnValues& row) {
    const TableDef& def = schemaTable(table);
    std::string sets, where;
    Params setParams, keyParams;
    // Every primary key column must be present in the row; a missing one throws before any SQL
    // runs, so a partial key can't widen the update to several rows.
    for (const auto& key : def.primaryKey) {
        auto it = std::find_if(row.begin(), row.end(), [&](const auto& e) { return e.first == key; });
        if (it == row.end()) throw std::invalid_argument("an update of " + table + " needs " + key);
        where += (where.empty() ? "" : " AND ") + quoteIdentifier(key) + " = ?";
        keyParams.push_back(it->second);
    }
    for (const auto& [name, value] : row) {
        if (!def.column(name)) throw std::invalid_argument("no column " + name + " in " + table);
        if (std::find(def.primaryKey.begin(), def.primaryKey.end(), name) != def.primaryKey.end()) continue;
        sets += (sets.empty() ? "" : ", ") + quoteIdentifier(name) + " = ?";
        setParams.push_back(value);
    }
    // A row holding only key columns has nothing to set, so no statement runs.
    if (sets.empty()) return 0;
    // The SET placeholders come before those in WHERE, so the key values must be bound last.
    setParams.insert(setParams.end(), keyParams.begin(), keyParams.end());
    c.execute("UPDATE " + quoteIdentifier(table) + " SET " + sets + " WHERE " + where, setParams);
    return c.changes();
}

int remove(Connection& c, const std::string& table, const std::string& where, const Params& params) {
    schemaTable(table);
    // An empty predicate deletes every row of the table.
    c.execute("DELETE FROM " + quoteIdentifier(table) + (where.empty() ? "" : " WHERE " + where), params);
    return c.changes();
}

std::vector<Row> selectAll(Connection& c, const std::string& table, const std::string& where,
                           const Params& params, const std::string& orderBy) {
    const TableDef& def = schemaTable(table);
    std::string columns;
    // The alias carries the table prefix, so column id of table t comes back under the single name
    // "t.id".
    for (const auto& column : def.columns)
        columns += (columns.empty() ? "" : ", ") + quoteIdentifier(table) + "." +
                   quoteIdentifier(column.name) + " AS " + quoteIdentifier(table + "." + column.name);
    std::string sql = "SELECT " + columns + " FROM " + quoteIdentifier(table);
    if (!where.empty()) sql += " WHERE " + where;
    if (!orderBy.empty()) sql += " ORDER BY " + orderBy;
    return c.query(sql, params);
}

void forEachReadable(Connection& c, const std::string& table, const std::string& where, const Params& params,
                     const std::string& orderBy,
                     const std::function<void(const Row&, const std::string&)>& take) {
    // The query runs outside the try, so its failure reaches the caller, while a throwing take
    // costs just its own row. All rows are fetched before the first take.
    for (const auto& row : selectAll(c, table, where, params, orderBy)) {
        try {
            take(row, table);
        } catch (...) {
            commonPrint().log("Skipped unreadable " + table +
                                  " row: " + compactError(std::current_exception()),
                              LogLevel::warning);
        }
    }
}

// Sub-second precision is lost: 1999 ms becomes 1.
std::int64_t toStoredSeconds(std::int64_t ms) {
    const std::int64_t floored = ms; // already whole milliseconds
    return floored / 1000;           // truncation toward zero
}

} // namespace orbelle::db
