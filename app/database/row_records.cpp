/*
 * Reads loosely typed column values as integers, text and flags, checks the columns of a write
 * against the schema, and builds companions for inserts. A reader returns a value of the matching
 * type directly and otherwise converts it or throws; the integer reader leans on the text reader.
 * Checking and failing are two steps: one function collects the problems of a row, the other turns
 * a non-empty result into an exception. The companion builders only fill slots and check nothing
 * themselves.
 */
#include "app/database/row_records.h"
#include "app/common/number_text.h"

#include "app/database/schema.h"

#include <charconv>
#include <cmath>

namespace orbelle::db {

// "auto_update" gives "autoUpdate": an underscore is dropped and raises the letter after it.
// Several in a row act as one, and a trailing one just disappears.
std::string lowerCamel(std::string_view column) {
    std::string out;
    bool upper = false;
    for (char c : column) {
        if (c == '_') {
            upper = true;
            continue;
        }
        // toupper is undefined for negative values, which a plain char can hold, hence the cast to
        // unsigned char first.
        out += upper ? static_cast<char>(std::toupper(static_cast<unsigned char>(c))) : c;
        upper = false;
    }
    return out;
}

// Does not return: readText ends with this call and has no value to give after it.
void throwNull(std::string_view column) {
    throw std::invalid_argument("column " + std::string(column) + " is NULL");
}

std::int64_t readInteger(const Value& v, std::string_view column) {
    if (const auto* i = std::get_if<std::int64_t>(&v)) return *i;
    if (std::holds_alternative<std::nullptr_t>(v)) throwNull(column);
    const std::string text = readText(v, column);
    std::int64_t out = 0;
    auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), out);
    // from_chars stops at the first character it cannot use, so "12abc" would pass as 12 without
    // the end check. A number beyond 64 bits arrives as an error code.
    if (ec != std::errc{} || end != text.data() + text.size())
        throw std::invalid_argument("column " + std::string(column) + ": \"" + text + "\" is not an int");
    return out;
}

std::string readText(const Value& v, std::string_view column) {
    if (const auto* s = std::get_if<std::string>(&v)) return *s;
    if (const auto* i = std::get_if<std::int64_t>(&v)) return std::to_string(*i);
    if (const auto* d = std::get_if<double>(&v)) {
        std::string out;
        appendRecordDouble(out, *d);
        return out;
    }
    throwNull(column);
}

// Numbers are true unless they equal zero and NULL throws; any other value is true without its
// content being read.
bool readBool(const Value& v, std::string_view column) {
    if (const auto* i = std::get_if<std::int64_t>(&v)) return *i != 0;
    if (const auto* d = std::get_if<double>(&v)) return *d != 0;
    if (std::holds_alternative<std::nullptr_t>(v)) throwNull(column);
    return true;
}

std::int64_t toStoredSeconds(DateTime t) {
    // Floor to whole milliseconds first, then truncate toward zero, as the stored form is defined.
    const auto ms = std::chrono::floor<std::chrono::milliseconds>(t.time_since_epoch()).count();
    // A time 999.5 ms before the epoch floors to -1000 and gives -1, where truncating in one step
    // would give 0.
    return ms / 1000;
}

// Gathers the problems instead of stopping at the first. With isInserting false, absent columns
// are accepted and only the given ones are judged. Converter columns skip the null, type and
// presence checks, but their names must still exist in the table.
VerificationResult validateColumns(std::string_view table, const ColumnValues& row, bool isInserting,
                                   const std::vector<std::string_view>& converterColumns) {
    const TableDef& def = schemaTable(table);
    auto isConverter = [&](std::string_view name) {
        return std::find(converterColumns.begin(), converterColumns.end(), name) != converterColumns.end();
    };
    // SQLite numbers an INTEGER PRIMARY KEY itself, so a lone "id" key may be null or absent. A
    // key of two columns gets no such exemption.
    const bool rowidKey = def.primaryKey.size() == 1 && def.primaryKey[0] == "id";
    VerificationResult result;
    for (const auto& [name, value] : row) {
        // Not a declared column, so the lookup below would report it; some companions have a slot
        // for it.
        if (name == "rowid") continue;
        const ColumnDef* column = def.column(name);
        if (!column) {
            result.failures.emplace_back(name, "is not a column of " + std::string(table));
            continue;
        }
        if (isConverter(name)) continue;
        if (std::holds_alternative<std::nullptr_t>(value)) {
            if (!column->nullable && !column->defaultSql && !(rowidKey && name == "id"))
                result.failures.emplace_back(name, "must not be null");
        } else if (column->type == "INTEGER" && !std::holds_alternative<std::int64_t>(value)) {
            result.failures.emplace_back(name, "must be an integer");
        } else if (column->type == "TEXT" && !std::holds_alternative<std::string>(value)) {
            result.failures.emplace_back(name, "must be text");
        }
    }
    if (isInserting) {
        for (const auto& column : def.columns) {
            const bool required =
                !column.nullable && !column.defaultSql && !(rowidKey && column.name == "id");
            if (!required || isConverter(column.name)) continue;
            bool present = false;
            // Presence goes by name alone; a null given for the column was already judged in the
            // first loop.
            for (const auto& entry : row)
                if (entry.first == column.name) present = true;
            if (!present) result.failures.emplace_back(column.name, "is required");
        }
    }
    return result;
}

// Failures are joined in the order found, for example "Invalid data for scripts: id must be an
// integer, label is required".
void throwIfInvalid(std::string_view table, const VerificationResult& result) {
    if (result.ok()) return;
    std::string message = "Invalid data for " + std::string(table) + ":";
    for (std::size_t i = 0; i < result.failures.size(); ++i)
        message += (i ? ", " : " ") + result.failures[i].first + " " + result.failures[i].second;
    throw InvalidDataException(message);
}

// The insert forms name their slots in declaration order.

ProfilesCompanion ProfilesCompanion::insert(ProfileType type, std::string label, std::string url,
                                            ExtendType extendType, std::int64_t autoUpdateDurationMillis,
                                            bool autoUpdate, StringMap selectedMap, StringSet unfoldSet) {
    return {.type = type,
            .label = std::move(label),
            .url = std::move(url),
            .extendType = extendType,
            .autoUpdateDurationMillis = autoUpdateDurationMillis,
            .autoUpdate = autoUpdate,
            .selectedMap = std::move(selectedMap),
            .unfoldSet = std::move(unfoldSet)};
}

ScriptsCompanion ScriptsCompanion::insert(std::string label, DateTime lastUpdateTime) {
    return {.label = std::move(label), .lastUpdateTime = lastUpdateTime};
}

RulesCompanion RulesCompanion::insert(RuleAction ruleAction) {
    return {.ruleAction = ruleAction};
}

DisabledRulesCompanion DisabledRulesCompanion::insert(std::int64_t profileId, std::int64_t ruleId) {
    return {.profileId = profileId, .ruleId = ruleId};
}

ProxyGroupsCompanion ProxyGroupsCompanion::insert(std::int64_t profileId, std::string name,
                                                  std::string type) {
    return {.profileId = profileId, .name = std::move(name), .type = std::move(type)};
}

IconSetsCompanion IconSetsCompanion::insert(std::string name, std::string url,
                                            std::vector<IconSetIcon> icons) {
    return {.name = std::move(name), .url = std::move(url), .icons = std::move(icons)};
}

ClashProvidersCompanion ClashProvidersCompanion::insert(std::string label, std::string url) {
    return {.kind = ProviderKind::rule, .label = std::move(label), .url = std::move(url)};
}

ProxyDialersCompanion ProxyDialersCompanion::insert(std::int64_t profileId, std::int64_t proxyId,
                                                    std::string target) {
    return {.profileId = profileId, .proxyId = proxyId, .target = std::move(target)};
}

MitmModulesCompanion MitmModulesCompanion::insert(std::string name, DateTime lastUpdateTime) {
    return {.name = std::move(name), .lastUpdateTime = lastUpdateTime};
}

} // namespace orbelle::db
