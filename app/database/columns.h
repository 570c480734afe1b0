// How a row record's fields become column values and back. Each table lists its columns once
// (TableOf<Raw>::columns): name, the row record's field, the companion's slot, the column codec and
// what the declaration adds (primary key, default, reference). From that list come the schema's
// table declarations, the row mapping, the column maps for writes, the integrity check, and the JSON
// and text forms of row records and companions. A row record is the domain record itself wherever
// the two would be equal.
#pragma once

#include "app/database/sqlite.h"
#include "app/models/record.h"

#include <cstdint>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <tuple>
#include <type_traits>
#include <utility>
#include <vector>

namespace orbelle::db {

// Column name -> value of one row to write; columns left out keep their default (or, on update,
// their stored value).
using ColumnValues = std::vector<std::pair<std::string, Value>>;

// A slot of a companion: absent, or present with a value (for a nullable column possibly null).
template <class T> using Slot = std::optional<T>;

// Specialised per row record: table name, companion type and column list.
template <class Raw> struct TableOf;

template <class Raw>
concept RowRecord = requires {
    TableOf<Raw>::columns;
};

template <class C>
concept CompanionRecord = RowRecord<typename C::Row>;

// ---- codecs: a field type <-> one SQL value ------------------------------------------------------

// How a codec's column is declared: its SQL type, whether it takes NULL, and whether it holds only
// 0 and 1 (a CHECK constraint).
struct SqlDeclaration {
    std::string_view type;
    bool nullable = false;
    bool flag = false;
};

// "current_group_name" -> "currentGroupName".
std::string lowerCamel(std::string_view column);

[[noreturn]] void throwNull(std::string_view column);
std::int64_t readInteger(const Value& v, std::string_view column);
std::string readText(const Value& v, std::string_view column);
bool readBool(const Value& v, std::string_view column);
// Whole seconds since the epoch: milliseconds floored, then divided by 1000 toward zero.
std::int64_t toStoredSeconds(DateTime t);

struct IntCol {
    using Type = std::int64_t;
    static constexpr SqlDeclaration sql{"INTEGER"};
    static constexpr bool converter = false;
    static Type read(const Value& v, std::string_view column) { return readInteger(v, column); }
    static Value write(Type v) { return v; }
};

struct TextCol {
    using Type = std::string;
    static constexpr SqlDeclaration sql{"TEXT"};
    static constexpr bool converter = false;
    static Type read(const Value& v, std::string_view column) { return readText(v, column); }
    static Value write(const Type& v) { return v; }
};

struct BoolCol {
    using Type = bool;
    static constexpr SqlDeclaration sql{"INTEGER", false, true};
    static constexpr bool converter = false;
    static Type read(const Value& v, std::string_view column) { return readBool(v, column); }
    static Value write(Type v) { return boolValue(v); }
};

struct DateCol {
    using Type = DateTime;
    static constexpr SqlDeclaration sql{"INTEGER"};
    static constexpr bool converter = false;
    static Type read(const Value& v, std::string_view column) {
        return fromEpochSeconds(readInteger(v, column));
    }
    static Value write(Type v) { return toStoredSeconds(v); }
};

// Enumerations are stored by their value identifier ("DOMAIN_SUFFIX").
template <TabledEnum E> struct EnumCol {
    using Type = E;
    static constexpr SqlDeclaration sql{"TEXT"};
    static constexpr bool converter = true;
    static Type read(const Value& v, std::string_view column) {
        const std::string text = readText(v, column);
        if (auto e = enumFromName<E>(text)) return *e;
        throw std::invalid_argument("\"" + text + "\" is not a value of " + std::string(enumTypeName<E>()));
    }
    static Value write(Type v) { return std::string(enumName(v)); }
};

// A JSON column through its converter (Conv::fromSql / Conv::toSql on text).
template <class Conv, class T> struct JsonCol {
    using Type = T;
    static constexpr SqlDeclaration sql{"TEXT"};
    static constexpr bool converter = true;
    static Type read(const Value& v, std::string_view column) { return Conv::fromSql(readText(v, column)); }
    static Value write(const Type& v) { return Conv::toSql(v); }
};

// A converter that maps absent values to NULL itself (and NULL to absent).
template <class Conv, class T> struct OptionalJsonCol {
    using Type = std::optional<T>;
    static constexpr SqlDeclaration sql{"TEXT", true};
    static constexpr bool converter = true;
    static Type read(const Value& v, std::string_view column) {
        return Conv::fromSql(std::holds_alternative<std::nullptr_t>(v)
                                 ? std::nullopt
                                 : std::optional<std::string>(readText(v, column)));
    }
    static Value write(const Type& v) {
        auto text = Conv::toSql(v);
        return text ? Value(*text) : Value(nullptr);
    }
};

// NULL <-> none around a codec of a NOT NULL value.
template <class C> struct Nullable {
    using Type = std::optional<typename C::Type>;
    static constexpr SqlDeclaration sql{C::sql.type, true, C::sql.flag};
    static constexpr bool converter = C::converter;
    static Type read(const Value& v, std::string_view column) {
        if (std::holds_alternative<std::nullptr_t>(v)) return std::nullopt;
        return C::read(v, column);
    }
    static Value write(const Type& v) { return v ? C::write(*v) : Value(nullptr); }
};

// ---- column descriptors --------------------------------------------------------------------------

struct NoCompanion {};

template <class Raw, class Comp, class Codec> struct Col {
    using Type = typename Codec::Type;
    using CodecType = Codec;
    using CompanionType = Comp;
    std::string_view name;
    Type Raw::*field;
    Slot<Type> Comp::*slot;
    bool secret = false;           // masked in the text forms
    bool keyPart = false;          // one of the primary key's columns (in column order)
    std::string_view defaultSql{}; // an SQL literal; empty: no default
    std::string_view references{}; // the table whose id it points at (rows go when that row goes)
    constexpr Col masked() const {
        Col c = *this;
        c.secret = true;
        return c;
    }
    constexpr Col primaryKey() const {
        Col c = *this;
        c.keyPart = true;
        return c;
    }
    constexpr Col defaults(std::string_view literal) const {
        Col c = *this;
        c.defaultSql = literal;
        return c;
    }
    constexpr Col referencing(std::string_view table) const {
        Col c = *this;
        c.references = table;
        return c;
    }
};

template <class Codec, class Raw, class Comp>
constexpr Col<Raw, Comp, Codec> col(std::string_view name, typename Codec::Type Raw::*field,
                                    Slot<typename Codec::Type> Comp::*slot) {
    return {name, field, slot};
}
template <class Codec, class Raw>
constexpr Col<Raw, NoCompanion, Codec> col(std::string_view name, typename Codec::Type Raw::*field) {
    return {name, field, nullptr};
}

// ---- column lists --------------------------------------------------------------------------------
// A table's columns are one macro that takes a column macro and applies it to each column in schema
// order. A table whose row record is declared from the list writes each entry as
//   COLUMN(Codec, field, "sql_name", initial value, declaration...)
// and a table whose row is a domain record declared elsewhere as
//   COLUMN(Codec, field, "sql_name", declaration...)
// where the declaration is what the column adds (`.primaryKey()`, `.defaults("0")`, ...). The row
// record's fields, the companion's slots and TableOf<Row>::columns are generated from it (a codec
// whose name holds a comma is given an alias first).

struct ColumnsBegin {};
template <class... C> constexpr auto columnList(ColumnsBegin, C... columns) {
    return std::make_tuple(columns...);
}

// Entries with an initial value (the row record is declared from the list).
#define ORBELLE_ROW_FIELD(Codec, field, sqlName, initial, ...) typename Codec::Type field = initial;
#define ORBELLE_ROW_SLOT(Codec, field, sqlName, initial, ...)                                                \
    ::orbelle::db::Slot<typename Codec::Type> field{};
#define ORBELLE_ROW_COLUMN(Codec, field, sqlName, initial, ...)                                              \
    , ::orbelle::db::col<Codec>(sqlName, &R::field, &C::field) __VA_ARGS__
// A table nothing writes through a companion.
#define ORBELLE_ROW_COLUMN_ALONE(Codec, field, sqlName, initial, ...)                                        \
    , ::orbelle::db::col<Codec>(sqlName, &R::field) __VA_ARGS__
// Entries of a domain record that is its own row.
#define ORBELLE_RECORD_SLOT(Codec, field, sqlName, ...) ::orbelle::db::Slot<typename Codec::Type> field{};
#define ORBELLE_RECORD_COLUMN(Codec, field, sqlName, ...)                                                    \
    , ::orbelle::db::col<Codec>(sqlName, &R::field, &C::field) __VA_ARGS__

// TableOf<R>::columns from a list and a column macro (inside the specialisation, with R the row and C
// the companion).
#define ORBELLE_TABLE_COLUMNS(LIST, COLUMN)                                                                  \
    static constexpr auto columns = ::orbelle::db::columnList(::orbelle::db::ColumnsBegin {} LIST(COLUMN))

// A row record declared from its list, and its table (with the companion, when one writes it).
#define ORBELLE_ROW_RECORD(Row, LIST)                                                                        \
    struct Row {                                                                                             \
        LIST(ORBELLE_ROW_FIELD)                                                                              \
        bool operator==(const Row&) const = default;                                                         \
    }
#define ORBELLE_ROW_TABLE(Row, Companion, sqlName, LIST)                                                     \
    template <> struct TableOf<Row> {                                                                        \
        static constexpr std::string_view name = sqlName;                                                    \
        static constexpr std::string_view recordName = #Row;                                                 \
        static constexpr std::string_view companionName = #Companion;                                        \
        using C = Companion;                                                                                 \
        using R = Row;                                                                                       \
        ORBELLE_TABLE_COLUMNS(LIST, ORBELLE_ROW_COLUMN);                                                     \
    }
#define ORBELLE_ROW_TABLE_ALONE(Row, sqlName, LIST)                                                          \
    template <> struct TableOf<Row> {                                                                        \
        static constexpr std::string_view name = sqlName;                                                    \
        static constexpr std::string_view recordName = #Row;                                                 \
        using R = Row;                                                                                       \
        ORBELLE_TABLE_COLUMNS(LIST, ORBELLE_ROW_COLUMN_ALONE);                                               \
    }
// The table of a domain record that is its own row (its text forms are the record's).
#define ORBELLE_RECORD_TABLE(Record, Companion, sqlName, LIST)                                               \
    template <> struct TableOf<Record> {                                                                     \
        static constexpr std::string_view name = sqlName;                                                    \
        static constexpr std::string_view companionName = #Companion;                                        \
        using C = Companion;                                                                                 \
        using R = Record;                                                                                    \
        ORBELLE_TABLE_COLUMNS(LIST, ORBELLE_RECORD_COLUMN);                                                  \
    }
// The opening of a companion: its row, its slots and its equality (the insert forms follow).
#define ORBELLE_COMPANION_SLOTS(Companion, RowType, LIST, SLOT)                                              \
    using Row = RowType;                                                                                     \
    LIST(SLOT)                                                                                               \
    bool operator==(const Companion&) const = default;

template <class Raw, class F> constexpr void forEachColumn(F&& fn) {
    std::apply([&](const auto&... c) { (fn(c), ...); }, TableOf<Raw>::columns);
}

template <RowRecord Raw>
using CompanionOf = typename std::decay_t<decltype(std::get<0>(TableOf<Raw>::columns))>::CompanionType;

// The companion with every column present: it writes the whole row.
template <RowRecord Raw>
requires(!std::is_same_v<CompanionOf<Raw>, NoCompanion>) CompanionOf<Raw> toCompanion(const Raw& row) {
    CompanionOf<Raw> out;
    forEachColumn<Raw>([&](const auto& c) { out.*(c.slot) = row.*(c.field); });
    return out;
}

// ---- row mapping and column maps -----------------------------------------------------------------

// Reads one row; with a prefix the values are taken under "<prefix>.<column>". Throws for a NULL in
// a NOT NULL column, an unknown enumeration identifier or a strict converter's failure.
template <RowRecord Raw> Raw mapRow(const Row& row, std::string_view prefix = {}) {
    Raw out{};
    forEachColumn<Raw>([&](const auto& c) {
        using Codec = typename std::decay_t<decltype(c)>::CodecType;
        const std::string key =
            prefix.empty() ? std::string(c.name) : std::string(prefix) + "." + std::string(c.name);
        out.*(c.field) = Codec::read(row.value(key), c.name);
    });
    return out;
}

// Every non-null field; a null one is left out so the column takes its default or NULL.
template <RowRecord Raw> ColumnValues toColumns(const Raw& raw) {
    ColumnValues out;
    forEachColumn<Raw>([&](const auto& c) {
        using Codec = typename std::decay_t<decltype(c)>::CodecType;
        Value v = Codec::write(raw.*(c.field));
        if (!std::holds_alternative<std::nullptr_t>(v)) out.emplace_back(std::string(c.name), std::move(v));
    });
    return out;
}

// Only the present slots.
template <CompanionRecord Comp> ColumnValues toColumns(const Comp& companion) {
    using Raw = typename Comp::Row;
    ColumnValues out;
    forEachColumn<Raw>([&](const auto& c) {
        using Codec = typename std::decay_t<decltype(c)>::CodecType;
        const auto& slot = companion.*(c.slot);
        if (slot) out.emplace_back(std::string(c.name), Codec::write(*slot));
    });
    if constexpr (requires { companion.rowid; })
        if (companion.rowid) out.emplace_back("rowid", *companion.rowid);
    return out;
}

// ---- integrity check -----------------------------------------------------------------------------

struct VerificationResult {
    std::vector<std::pair<std::string, std::string>> failures; // column, problem
    bool ok() const { return failures.empty(); }
};

class InvalidDataException : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// Columns without a converter must suit their declaration; on insert the required ones must be
// present. Converter columns are not checked here.
VerificationResult validateColumns(std::string_view table, const ColumnValues& row, bool isInserting,
                                   const std::vector<std::string_view>& converterColumns);
void throwIfInvalid(std::string_view table, const VerificationResult& result);

template <RowRecord Raw> std::vector<std::string_view> converterColumns() {
    std::vector<std::string_view> out;
    forEachColumn<Raw>([&](const auto& c) {
        if (std::decay_t<decltype(c)>::CodecType::converter) out.push_back(c.name);
    });
    return out;
}

template <RowRecord Raw> VerificationResult validateIntegrity(const ColumnValues& row, bool isInserting) {
    return validateColumns(TableOf<Raw>::name, row, isInserting, converterColumns<Raw>());
}

// ---- JSON and text forms -------------------------------------------------------------------------

template <class T> Json rowJsonValue(const T& v) {
    if constexpr (requires { v.has_value(); }) {
        return v ? rowJsonValue(*v) : Json(nullptr);
    } else if constexpr (std::is_same_v<T, DateTime>) {
        return std::chrono::duration_cast<std::chrono::milliseconds>(v.time_since_epoch()).count();
    } else if constexpr (TabledEnum<T>) {
        return std::string(enumName(v));
    } else {
        return orbelle::toJson(v);
    }
}

// Every field under its name, in column order; date-times in milliseconds, enumerations by name.
template <RowRecord Raw> Json rowToJson(const Raw& raw) {
    Json out = Json::object();
    forEachColumn<Raw>(
        [&](const auto& c) { out[std::string(lowerCamel(c.name))] = rowJsonValue(raw.*(c.field)); });
    return out;
}

template <class T> void appendValueText(std::string& out, const T& v, bool secret) {
    if (secret)
        out += "***";
    else
        JsonCodec<T>::text(out, v);
}

// "Name(field: value, ...": each column's name and what `value(out, column)` appends.
template <RowRecord Raw, class F> std::string fieldsText(std::string_view name, F&& value) {
    std::string out(name);
    out += '(';
    bool first = true;
    forEachColumn<Raw>([&](const auto& c) {
        if (!first) out += ", ";
        first = false;
        out += lowerCamel(c.name);
        out += ": ";
        value(out, c);
    });
    return out;
}

template <RowRecord Raw> std::string rowText(const Raw& raw) {
    return fieldsText<Raw>(
               TableOf<Raw>::recordName,
               [&](std::string& out, const auto& c) { appendValueText(out, raw.*(c.field), c.secret); }) +
           ")";
}

template <CompanionRecord Comp> std::string companionText(const Comp& companion) {
    using Raw = typename Comp::Row;
    std::string out = fieldsText<Raw>(TableOf<Raw>::companionName, [&](std::string& text, const auto& c) {
        const auto& slot = companion.*(c.slot);
        if (slot)
            appendValueText(text, *slot, c.secret);
        else
            text += "absent";
    });
    if constexpr (requires { companion.rowid; }) {
        out += ", rowid: ";
        out += companion.rowid ? std::to_string(*companion.rowid) : "absent";
    }
    return out + ")";
}

} // namespace orbelle::db

namespace orbelle {

// The records toolkit's toJson / toString work on row records and companions too. A domain record
// that is its own row keeps its own forms (checked first, so its table is never looked at here).
template <class T>
requires(!Record<T> && db::RowRecord<T>) struct JsonCodec<T> {
    static void write(Json& out, const T& v) { out = db::rowToJson(v); }
    static void text(std::string& out, const T& v) { out += db::rowText(v); }
};
template <db::CompanionRecord T> struct JsonCodec<T> {
    static void text(std::string& out, const T& v) { out += db::companionText(v); }
};

} // namespace orbelle
