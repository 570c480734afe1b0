/*
 * Wraps the SQLite C interface in a connection that throws SqliteError on failure. Each execute or
 * query prepares a statement, binds its parameters, steps it to the end and finalizes it, and
 * result rows are copied out so that they outlive the statement. A hook on the connection notes
 * the tables being written until takeTouchedTables collects them. The handle is opened without
 * SQLite's own locking, so two threads must not use one connection at the same time.
 */
#include "app/database/sqlite.h"

#include <sqlite3.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>

namespace orbelle::db {

namespace {

// One prepared statement, finalized on every way out, including exceptions. Copying is barred
// because two owners would finalize the same handle. The connection is only borrowed and must
// outlive it.
class Stmt {
public:
    Stmt(sqlite3* db, std::string_view sql) : db_(db) {
        const char* tail = nullptr;
        // Compiles just the first statement in the text; scripts with several go through
        // Connection::exec. A failed prepare leaves stmt_ null, so throwing from here leaks
        // nothing.
        int rc = sqlite3_prepare_v2(db, sql.data(), static_cast<int>(sql.size()), &stmt_, &tail);
        if (rc != SQLITE_OK)
            throw SqliteError(rc, std::string(sqlite3_errmsg(db)) + " in \"" + std::string(sql) + "\"");
    }
    ~Stmt() { sqlite3_finalize(stmt_); }
    Stmt(const Stmt&) = delete;
    Stmt& operator=(const Stmt&) = delete;

    void bind(const Params& params) {
        for (std::size_t i = 0; i < params.size(); ++i) {
            // SQLite counts parameters from 1, so params[0] fills the first question mark. Too
            // many values raise an error, while placeholders left unbound read as NULL.
            int index = static_cast<int>(i) + 1;
            int rc = std::visit(
                [&](const auto& v) -> int {
                    using V = std::decay_t<decltype(v)>;
                    if constexpr (std::is_same_v<V, std::nullptr_t>)
                        return sqlite3_bind_null(stmt_, index);
                    else if constexpr (std::is_same_v<V, std::int64_t>)
                        return sqlite3_bind_int64(stmt_, index, v);
                    else if constexpr (std::is_same_v<V, double>)
                        return sqlite3_bind_double(stmt_, index, v);
                    else
                        return sqlite3_bind_text(stmt_, index, v.data(), static_cast<int>(v.size()),
                                                 SQLITE_TRANSIENT);
                },
                params[i]);
            if (rc != SQLITE_OK) throw SqliteError(rc, sqlite3_errmsg(db_));
        }
    }

    // True means a row is ready for row(), false that the statement has finished. Any other
    // result, a busy database included, throws.
    bool step() {
        int rc = sqlite3_step(stmt_);
        if (rc == SQLITE_ROW) return true;
        if (rc == SQLITE_DONE) return false;
        throw SqliteError(rc, sqlite3_errmsg(db_));
    }

    // Call only after step() has returned true. Text is copied because SQLite's pointer is no
    // longer valid after the next step.
    Row row() const {
        int n = sqlite3_column_count(stmt_);
        std::vector<std::string> columns;
        std::vector<Value> values;
        columns.reserve(static_cast<std::size_t>(n));
        values.reserve(static_cast<std::size_t>(n));
        for (int i = 0; i < n; ++i) {
            columns.emplace_back(sqlite3_column_name(stmt_, i));
            // The type is that of the stored value, not of the column's declaration, so one column
            // may yield different types in different rows.
            switch (sqlite3_column_type(stmt_, i)) {
            case SQLITE_NULL:
                values.emplace_back(nullptr);
                break;
            case SQLITE_INTEGER:
                values.emplace_back(static_cast<std::int64_t>(sqlite3_column_int64(stmt_, i)));
                break;
            case SQLITE_FLOAT:
                values.emplace_back(sqlite3_column_double(stmt_, i));
                break;
            default: {
                // Text and blobs both end up here as strings. The text is fetched before its
                // length, because fetching may convert the value and change the byte count.
                const auto* text = reinterpret_cast<const char*>(sqlite3_column_text(stmt_, i));
                values.emplace_back(
                    std::string(text ? text : "", static_cast<std::size_t>(sqlite3_column_bytes(stmt_, i))));
            }
            }
        }
        return Row(std::move(columns), std::move(values));
    }

private:
    sqlite3* db_;
    sqlite3_stmt* stmt_ = nullptr;
};

std::string describe(const Value& v) {
    if (std::holds_alternative<std::nullptr_t>(v)) return "null";
    if (std::holds_alternative<std::int64_t>(v)) return "int";
    if (std::holds_alternative<double>(v)) return "double";
    return "String";
}

// The column's value as a T, else a failure that names what it is instead.
template <class T> const T& columnAs(const Value& v, std::string_view column, const char* expected) {
    // Nothing is converted: asking for an integer where the text "12" is stored throws, with a
    // message ending in "String is not an int".
    if (const auto* typed = std::get_if<T>(&v)) return *typed;
    throw std::invalid_argument("column " + std::string(column) + ": " + describe(v) + " is not " + expected);
}

} // namespace

// Runs inside SQLite while a row is being written, so it only records the table name. A later
// rollback does not take the name out again.
void updateHook(void* self, int, const char*, const char* table, long long) {
    static_cast<Connection*>(self)->touched_.insert(table);
}

// The two lists run in parallel: value() finds a name's position in the first and reads the second
// there. Both must have the same length.
Row::Row(std::vector<std::string> columns, std::vector<Value> values)
    : columns_(std::move(columns)), values_(std::move(values)) {}

bool Row::has(std::string_view column) const {
    return std::find(columns_.begin(), columns_.end(), column) != columns_.end();
}

// Throws for an unknown name; callers unsure of a column ask has() first. With duplicate names the
// first one wins. The reference lasts as long as the row.
const Value& Row::value(std::string_view column) const {
    auto it = std::find(columns_.begin(), columns_.end(), column);
    if (it == columns_.end()) throw std::out_of_range("no column " + std::string(column));
    return values_[static_cast<std::size_t>(it - columns_.begin())];
}

bool Row::isNull(std::string_view column) const {
    return std::holds_alternative<std::nullptr_t>(value(column));
}

// NULL throws here too, so nullable columns go through optInteger.
std::int64_t Row::integer(std::string_view column) const {
    return columnAs<std::int64_t>(value(column), column, "an int");
}

std::optional<std::int64_t> Row::optInteger(std::string_view column) const {
    if (isNull(column)) return std::nullopt;
    return integer(column);
}

std::string Row::text(std::string_view column) const {
    return columnAs<std::string>(value(column), column, "a String");
}

std::optional<std::string> Row::optText(std::string_view column) const {
    if (isNull(column)) return std::nullopt;
    return text(column);
}

bool Row::boolean(std::string_view column) const {
    return integer(column) != 0;
}

namespace {

// Makes `file` 0600 when it exists (not through a link). False when it is absent.
bool makePrivate(const std::string& file) {
    // The mode is changed through the open descriptor, so it applies to the very file that was
    // opened. A link, or a file that cannot be opened for reading, also gives false.
    const int fd = ::open(file.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0) return false;
    ::fchmod(fd, 0600);
    ::close(fd);
    return true;
}

// SQLite creates its files 0644 (less the umask), yet the database holds the user's profiles and
// data: it is created 0600 before SQLite opens it, and SQLite gives the journal and WAL files the
// mode of the database. Side files an earlier version left readable are made private as well.
void preparePrivateDatabaseFile(const std::string& path) {
    // These names stand for temporary, in-memory and URI databases, which have no plain path to
    // prepare.
    if (path.empty() || path == ":memory:" || path.starts_with("file:")) return;
    if (!makePrivate(path)) {
        // O_EXCL makes this fail if anything already bears the name, such as a link that
        // makePrivate refused. The empty file it leaves is a valid new database to SQLite.
        const int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
        if (fd >= 0) ::close(fd); // otherwise SQLite reports why it cannot open the file
    }
    for (const char* side : {"-journal", "-wal", "-shm"})
        makePrivate(path + side);
}

} // namespace

Connection::Connection(const std::string& path) {
    preparePrivateDatabaseFile(path);
    int rc = sqlite3_open_v2(path.c_str(), &db_,
                             SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_NOMUTEX, nullptr);
    // SQLite can hand back a handle even when opening fails. It is closed here, after its message
    // is copied, because the destructor does not run when a constructor throws.
    if (rc != SQLITE_OK) {
        std::string message = db_ ? sqlite3_errmsg(db_) : "cannot open database";
        sqlite3_close(db_);
        db_ = nullptr;
        throw SqliteError(rc, message);
    }
    // The hook keeps this address, so the object must stay where it is while the handle is open.
    sqlite3_update_hook(db_, &updateHook, this);
}

Connection::~Connection() {
    // SQLite refuses to close while statements remain. None do, as each Stmt is local to execute
    // or query.
    sqlite3_close(db_);
}

void Connection::exec(std::string_view sql) {
    char* error = nullptr;
    // sqlite3_exec needs a terminated string, which a string_view does not promise.
    std::string text(sql);
    int rc = sqlite3_exec(db_, text.c_str(), nullptr, nullptr, &error);
    if (rc != SQLITE_OK) {
        std::string message = error ? error : sqlite3_errmsg(db_);
        sqlite3_free(error);
        throw SqliteError(rc, message);
    }
}

void Connection::execute(std::string_view sql, const Params& params) {
    Stmt stmt(db_, sql);
    stmt.bind(params);
    // Stepping to the end completes the statement; rows it may return are dropped.
    while (stmt.step()) {
    }
}

// Loads the whole result before returning, so callers can write to the same table while looping
// over the rows.
std::vector<Row> Connection::query(std::string_view sql, const Params& params) {
    Stmt stmt(db_, sql);
    stmt.bind(params);
    std::vector<Row> rows;
    while (stmt.step())
        rows.push_back(stmt.row());
    return rows;
}

std::int64_t Connection::lastInsertRowId() const {
    return sqlite3_last_insert_rowid(db_);
}
int Connection::changes() const {
    return sqlite3_changes(db_);
}

std::int64_t Connection::userVersion() {
    return query("PRAGMA user_version").at(0).integer("user_version");
}

void Connection::setUserVersion(std::int64_t version) {
    exec("PRAGMA user_version = " + std::to_string(version)); // an integer, never outside text
}

std::set<std::string> Connection::columnsOf(std::string_view table) {
    std::set<std::string> out;
    for (const auto& row : query("SELECT name FROM pragma_table_info(?)", {std::string(table)}))
        out.insert(row.text("name"));
    return out;
}

bool Connection::inTransaction() const {
    return sqlite3_get_autocommit(db_) == 0;
}

// The swap empties the record, so each call reports only the tables written since the one before.
std::set<std::string> Connection::takeTouchedTables() {
    std::set<std::string> out;
    out.swap(touched_);
    return out;
}

// Doubles embedded quotes, so a"b becomes "a""b". Quoting also lets keywords such as order serve
// as column names.
std::string quoteIdentifier(std::string_view name) {
    std::string out = "\"";
    for (char c : name) {
        if (c == '"') out += '"';
        out += c;
    }
    out += '"';
    return out;
}

} // namespace orbelle::db
