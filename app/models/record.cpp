#include "models/record.h"

#include <cstdio>

namespace orbelle::rec {

// Text form of a double as the records print it: shortest round-trip digits, always with a
// decimal point or exponent ("1.0", "0.5", "1e-7").
void appendDouble(std::string& out, double v) {
    if (std::isnan(v)) {
        out += "NaN";
        return;
    }
    if (std::isinf(v)) {
        out += v > 0 ? "Infinity" : "-Infinity";
        return;
    }
    char buf[64];
    auto res = std::to_chars(buf, buf + sizeof buf, v);
    std::string_view s(buf, static_cast<std::size_t>(res.ptr - buf));
    out += s;
    if (s.find_first_of(".eE") == std::string_view::npos) out += ".0";
}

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

void typeError(const Json& j, const char* expected) {
    throw JsonReadError({}, std::string("type '") + jsonTypeName(j) + "' is not a subtype of type '" +
                                expected + "'");
}

void noJsonForm(std::string_view record, const char* direction) {
    throw std::logic_error(std::string(record) + " is not " + direction + " as JSON");
}

} // namespace orbelle::rec
