// Our thin layer over the SQLite C interface: one connection owned by one worker thread, prepared
// statements with bound parameters only, transactions, and the set of tables each write touched
// (so watched queries can run again after the commit).
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <set>
#include <stdexcept>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

struct sqlite3;

namespace orbelle::db {

using Value = std::variant<std::nullptr_t, std::int64_t, double, std::string>;
using Params = std::vector<Value>;

inline Value nullValue() {
    return nullptr;
}
inline Value boolValue(bool b) {
    return std::int64_t{b ? 1 : 0};
}
template <class T> Value optionalValue(const std::optional<T>& v) {
    if (!v) return nullptr;
    if constexpr (std::is_same_v<T, bool>)
        return boolValue(*v);
    else if constexpr (std::is_integral_v<T>)
        return std::int64_t{*v};
    else
        return Value(*v);
}

class SqliteError : public std::runtime_error {
public:
    SqliteError(int code, const std::string& message) : std::runtime_error(message), code_(code) {}
    int code() const { return code_; }

private:
    int code_;
};

// One result row, values by column name.
class Row {
public:
    Row() = default;
    Row(std::vector<std::string> columns, std::vector<Value> values);
    bool has(std::string_view column) const;
    const Value& value(std::string_view column) const; // throws when the column is absent
    bool isNull(std::string_view column) const;
    std::int64_t integer(std::string_view column) const; // throws on NULL or non-integer
    std::optional<std::int64_t> optInteger(std::string_view column) const;
    std::string text(std::string_view column) const; // throws on NULL or non-text
    std::optional<std::string> optText(std::string_view column) const;
    bool boolean(std::string_view column) const; // 0 false, any other integer true
    const std::vector<std::string>& columns() const { return columns_; }
    const std::vector<Value>& values() const { return values_; }

private:
    std::vector<std::string> columns_;
    std::vector<Value> values_;
};

// Not thread-safe: used only on the database worker.
class Connection {
public:
    explicit Connection(const std::string& path); // ":memory:" for an in-memory database
    ~Connection();
    Connection(const Connection&) = delete;
    Connection& operator=(const Connection&) = delete;

    // Runs statements that take no parameters (schema, pragmas).
    void exec(std::string_view sql);
    void execute(std::string_view sql, const Params& params = {});
    std::vector<Row> query(std::string_view sql, const Params& params = {});
    std::int64_t lastInsertRowId() const;
    int changes() const;

    std::int64_t userVersion();
    void setUserVersion(std::int64_t version);
    // Column names of a table from PRAGMA table_info; empty when the table is missing.
    std::set<std::string> columnsOf(std::string_view table);
    bool inTransaction() const;

    // Tables written since the last call (row changes seen by SQLite's update hook).
    std::set<std::string> takeTouchedTables();

private:
    sqlite3* db_ = nullptr;
    std::set<std::string> touched_;
    friend void updateHook(void*, int, const char*, const char*, long long);
};

// Quotes an identifier for SQL text ("order" -> "\"order\"").
std::string quoteIdentifier(std::string_view name);

} // namespace orbelle::db
