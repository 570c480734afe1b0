// Shared by the configuration pipeline's pieces: shape errors that name the key.
#pragma once

#include "app/models/record.h"

#include <exception>
#include <string>
#include <utility>

namespace orbelle {

// "hosts: type 'List' is not a subtype of type 'Map'".
[[noreturn]] inline void configShapeError(const std::string& path, const Json& value, const char* expected) {
    throw JsonReadError(path, std::string("type '") + rec::jsonTypeName(value) +
                                  "' is not a subtype of type '" + expected + "'");
}

// The value under `key` when it is present and not null, else nullptr; the wrong kind is an error.
inline const Json* optionalMapAt(const Json& parent, const char* key, const std::string& path) {
    auto it = parent.find(key);
    if (it == parent.end() || it->is_null()) return nullptr;
    if (!it->is_object()) configShapeError(path, *it, "Map");
    return &*it;
}

} // namespace orbelle
