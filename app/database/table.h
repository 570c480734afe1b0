// Generic single-row writes, deletes and tolerant reads over the schema's tables. All run on the
// database worker (inside DatabaseWorker::read / write).
#pragma once

#include "database/sqlite.h"

#include <functional>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace orbelle::db {

// Column name -> value of one row to write; columns left out keep their default (or, on update,
// their stored value).
using Companion = std::vector<std::pair<std::string, Value>>;

// INSERT ... ON CONFLICT (primary key) DO UPDATE SET every given column; returns the row id.
std::int64_t put(Connection& c, const std::string& table, const Companion& row);
// DELETE with a parameterised predicate ("id = ?"); returns the number of rows deleted.
int remove(Connection& c, const std::string& table, const std::string& where, const Params& params = {});

// Every row of the table (filtered and ordered when given) converted by `convert`; a row that
// cannot be converted is skipped with "Skipped unreadable <table> row: <error>".
template <class T>
std::vector<T> readable(Connection& c, const std::string& table, const std::function<T(const Row&)>& convert,
                        const std::string& where = {}, const Params& params = {}, const std::string& orderBy = {});

void logUnreadable(const std::string& table, const std::exception_ptr& error);
std::vector<Row> selectAll(Connection& c, const std::string& table, const std::string& where, const Params& params,
                           const std::string& orderBy);

template <class T>
std::vector<T> readable(Connection& c, const std::string& table, const std::function<T(const Row&)>& convert,
                        const std::string& where, const Params& params, const std::string& orderBy) {
    std::vector<T> out;
    for (const auto& row : selectAll(c, table, where, params, orderBy)) {
        try {
            out.push_back(convert(row));
        } catch (...) {
            logUnreadable(table, std::current_exception());
        }
    }
    return out;
}

// Date-times are whole seconds since the epoch (milliseconds floored, then truncated to seconds).
std::int64_t toStoredSeconds(std::int64_t epochMilliseconds);

} // namespace orbelle::db
