#include "models/record.h"

#include <cstdio>

namespace orbelle::rec {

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
