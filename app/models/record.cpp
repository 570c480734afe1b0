/*
 * Holds the loops that write, read and print a record from its type-erased field list. Each loop
 * finds a member by adding its offset to the record's address, so the description must belong to
 * the record's own type, and then uses the field's own rule or its type's shared functions.
 * Damaged input surfaces as JsonReadError, with each enclosing record putting its key in front of
 * the path. jsonTruncatedInt stands apart and answers nullopt instead of throwing.
 */
#include "app/models/record.h"

#include <cstdio>

namespace orbelle::rec {

// The names match the expected types that the codecs pass to typeError, so both halves of a
// message use the same vocabulary.
const char* jsonTypeName(const Json& j) {
    switch (j.type()) {
    case Json::value_t::null:
        return "Null";
    case Json::value_t::object:
        return "Map";
    case Json::value_t::array:
        return "List";
    case Json::value_t::string:
        return "String";
    case Json::value_t::boolean:
        return "bool";
    case Json::value_t::number_integer:
    case Json::value_t::number_unsigned:
        return "int";
    case Json::value_t::number_float:
        return "double";
    default:
        return "unknown";
    }
}

// Leaves the path empty, because the enclosing readErased or readItem adds the place on the way
// out.
void typeError(const Json& j, const char* expected) {
    throw JsonReadError({}, std::string("type '") + jsonTypeName(j) + "' is not a subtype of type '" +
                                expected + "'");
}

void requireBoundedDepth(const Json& j) {
    if (jsonNestedDeeperThan(j, kJsonMaxDepth))
        throw JsonReadError({}, "nested deeper than " + std::to_string(kJsonMaxDepth) + " levels");
}

void typeError(std::string_view key, const Json& j, const char* expected) {
    throw JsonReadError(std::string(key), std::string("type '") + jsonTypeName(j) +
                                              "' is not a subtype of type '" + expected + "'");
}

} // namespace orbelle::rec

namespace orbelle {

std::optional<std::int64_t> jsonTruncatedInt(const Json& v) {
    // Tested first because is_number_integer() is also true for unsigned values, and one above the
    // int64 maximum must give nullopt rather than turn negative.
    if (v.is_number_unsigned()) {
        const auto u = v.get<std::uint64_t>();
        if (u > static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max())) return std::nullopt;
        return static_cast<std::int64_t>(u);
    }
    if (v.is_number_integer()) return v.get<std::int64_t>();
    if (v.is_number_float()) {
        constexpr double limit = 9223372036854775808.0; // 2^63, exact as a double
        const double d = std::trunc(v.get<double>());
        // The upper bound is exclusive: the int64 maximum has no exact double and would round up
        // to 2^63, whose cast is undefined. -2^63 itself fits.
        if (!std::isfinite(d) || d < -limit || d >= limit) return std::nullopt;
        return static_cast<std::int64_t>(d);
    }
    return std::nullopt;
}

} // namespace orbelle

namespace orbelle::rec {

void writeErased(Json& out, const void* record, const ErasedRecord& desc) {
    const auto base = static_cast<const char*>(record);
    for (const ErasedField& f : desc.fields) {
        const void* member = base + f.offset;
        // Without the flag, an unset optional is still written, as null.
        if ((f.flags & kOmitNull) && f.ops->absent && f.ops->absent(member)) continue;
        // Indexing creates the key, so new keys follow the field order, and a key already in `out`
        // is overwritten in place.
        Json& slot = out[std::string(f.jsonKey)];
        if (f.writeFn)
            f.ops->writeWith(f.writeFn, slot, member);
        else if (f.ops->write)
            f.ops->write(slot, member);
        else
            noJsonForm(desc.name, "written");
    }
}

// Members are assigned as they are read, so a failure leaves the earlier ones already changed.
void readErased(const Json& in, void* record, const ErasedRecord& desc) {
    const auto base = static_cast<char*>(record);
    for (const ErasedField& f : desc.fields) {
        auto it = in.find(f.jsonKey);
        // A null counts as missing: an optional key keeps the member's current value, a required
        // one fails.
        if (it == in.end() || it->is_null()) {
            if (f.flags & kRequired) throw JsonReadError(std::string(f.jsonKey), "required key is missing");
            continue;
        }
        void* member = base + f.offset;
        try {
            if (f.readFn)
                f.ops->readWith(f.readFn, *it, member);
            else if (f.ops->read)
                f.ops->read(*it, member);
            else
                noJsonForm(desc.name, "read");
        } catch (const JsonReadError& e) {
            // A child path that starts with an index joins without a dot: under key "a",
            // "[2].name" becomes "a[2].name" and "name" becomes "a.name".
            std::string path(f.jsonKey);
            if (!e.path().empty()) path += (e.path()[0] == '[' ? "" : ".") + e.path();
            std::string problem = e.what();
            // what() starts with the child's path, which would otherwise appear twice; for
            // "[2].name" the cut is 8 characters plus 2 for the ": " after it.
            if (!e.path().empty()) problem = problem.substr(e.path().size() + 2);
            throw JsonReadError(path, problem);
        }
    }
}

void textErased(std::string& out, const void* record, const ErasedRecord& desc) {
    const auto base = static_cast<const char*>(record);
    out += desc.name;
    out += '(';
    bool first = true;
    for (const ErasedField& f : desc.fields) {
        if (!first) out += ", ";
        first = false;
        out += f.name;
        out += ": ";
        // The text function is skipped for a secret field, so its value does not enter `out`, not
        // even as a length.
        if (f.flags & kSecret)
            out += "***";
        else
            f.ops->text(out, base + f.offset);
    }
    out += ')';
}

void noJsonForm(std::string_view record, const char* direction) {
    // A logic_error passes readErased's catch, which takes only JsonReadError, so a record type
    // without a JSON form is not mistaken for damaged input.
    throw std::logic_error(std::string(record) + " is not " + direction + " as JSON");
}

} // namespace orbelle::rec
