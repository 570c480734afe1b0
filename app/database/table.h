// Generic single-row writes, deletes and tolerant reads over the schema's tables. All run on the
// database worker (inside Database::read / write). Predicates and orderings are our own SQL text over
// our own column names; every outside value is a bound parameter.
#pragma once

#include "app/database/columns.h"
#include "app/database/sqlite.h"

#include <exception>
#include <functional>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace orbelle::db {

// INSERT ... ON CONFLICT (primary key) DO UPDATE SET every given column; returns the row id.
std::int64_t put(Connection& c, const std::string& table, const ColumnValues& row);
// The companion's present columns, after the integrity check (as an insert) passed.
template <CompanionRecord Comp> std::int64_t put(Connection& c, const Comp& companion) {
    using Raw = typename Comp::Row;
    ColumnValues row = toColumns(companion);
    throwIfInvalid(TableOf<Raw>::name, validateIntegrity<Raw>(row, true));
    return put(c, std::string(TableOf<Raw>::name), row);
}

// UPDATE of the given columns of the row whose primary key the row carries; returns the rows changed.
int update(Connection& c, const std::string& table, const ColumnValues& row);
template <CompanionRecord Comp> int update(Connection& c, const Comp& companion) {
    using Raw = typename Comp::Row;
    ColumnValues row = toColumns(companion);
    throwIfInvalid(TableOf<Raw>::name, validateIntegrity<Raw>(row, false));
    return update(c, std::string(TableOf<Raw>::name), row);
}

// DELETE with a parameterised predicate ("id = ?"); returns the number of rows deleted.
int remove(Connection& c, const std::string& table, const std::string& where, const Params& params = {});

// SELECT of every column as "<table>.<column>", filtered and ordered when given.
std::vector<Row> selectAll(Connection& c, const std::string& table, const std::string& where = {},
                           const Params& params = {}, const std::string& orderBy = {});

// Hands each selected row (and the table name, its column prefix) to `take`; a row `take` throws for
// is skipped with "Skipped unreadable <table> row: <error>".
void forEachReadable(Connection& c, const std::string& table, const std::string& where, const Params& params,
                     const std::string& orderBy,
                     const std::function<void(const Row&, const std::string&)>& take);

// The rows that can be read and converted; any other row is skipped (and logged).
template <RowRecord Raw, class T>
std::vector<T> readable(Connection& c, const std::function<T(const Raw&)>& convert,
                        const std::string& where = {}, const Params& params = {},
                        const std::string& orderBy = {}) {
    std::vector<T> out;
    forEachReadable(
        c, std::string(TableOf<Raw>::name), where, params, orderBy,
        [&](const Row& row, const std::string& table) { out.push_back(convert(mapRow<Raw>(row, table))); });
    return out;
}

// The rows that can be read, as row records; any other row is skipped (and logged).
template <RowRecord Raw>
std::vector<Raw> readableRows(Connection& c, const std::string& where = {}, const Params& params = {},
                              const std::string& orderBy = {}) {
    std::vector<Raw> out;
    forEachReadable(
        c, std::string(TableOf<Raw>::name), where, params, orderBy,
        [&](const Row& row, const std::string& table) { out.push_back(mapRow<Raw>(row, table)); });
    return out;
}

// Every row, failing as a whole when one cannot be read.
template <RowRecord Raw>
std::vector<Raw> selectRows(Connection& c, const std::string& where = {}, const Params& params = {},
                            const std::string& orderBy = {}) {
    const std::string table(TableOf<Raw>::name);
    std::vector<Raw> out;
    for (const auto& row : selectAll(c, table, where, params, orderBy))
        out.push_back(mapRow<Raw>(row, table));
    return out;
}

// Date-times are whole seconds since the epoch (milliseconds floored, then truncated to seconds).
std::int64_t toStoredSeconds(std::int64_t epochMilliseconds);

} // namespace orbelle::db
