/*
 * Cuts a section's JSON down to selected key paths and lays a partial DNS map over a base one.
 * Selection builds a new object and leaves its input alone; a path with a dot is read from, and
 * written back into, a nested map. The merge replaces whole values, with one key treated more
 * finely.
 */
#include "app/models/override_select.h"

#include <algorithm>

namespace orbelle {

// Numbers, booleans and null never count as empty, so a selected false or 0 is kept.
bool isEmptyJsonValue(const Json& value) {
    if (value.is_string()) return value.get_ref<const std::string&>().empty();
    if (value.is_array() || value.is_object()) return value.empty();
    return false;
}

Json overrideJson(const Json& json, std::span<const std::string_view> allKeys,
                  const std::vector<std::string_view>& selected,
                  const std::vector<std::string_view>& keepEmpty) {
    auto has = [](const std::vector<std::string_view>& list, std::string_view key) {
        return std::find(list.begin(), list.end(), key) != list.end();
    };
    Json result = Json::object();
    for (std::string_view key : allKeys) {
        if (!has(selected, key)) continue;
        auto dot = key.find('.');
        // Splits at the first dot: "a.b" has parent "a" and field "b".
        std::string parent = dot == std::string_view::npos ? std::string() : std::string(key.substr(0, dot));
        std::string field = std::string(dot == std::string_view::npos ? key : key.substr(dot + 1));
        const Json* source = &json;
        if (!parent.empty()) {
            auto it = json.find(parent);
            // Without a parent map the key is skipped, unlike a missing field, which is written as
            // null.
            if (it == json.end() || !it->is_object()) continue;
            source = &*it;
        }
        auto valueIt = source->find(field);
        Json value = valueIt == source->end() ? Json(nullptr) : *valueIt;
        if (isEmptyJsonValue(value) && !has(keepEmpty, key)) continue;
        if (parent.empty()) {
            result[field] = std::move(value);
        } else {
            // The first field of a parent creates the nested map; later ones add to it.
            Json& nested = result[parent];
            if (!nested.is_object()) nested = Json::object();
            nested[field] = std::move(value);
        }
    }
    return result;
}

Json mergeDnsOverride(const Json& base, const Json& override) {
    Json result = base.is_object() ? base : Json::object();
    if (!override.is_object()) return result;
    for (const auto& [key, value] : override.items()) {
        auto current = result.find(key);
        if (key == "fallback-filter" && current != result.end() && current->is_object() &&
            value.is_object()) {
            // Base entries the override does not name survive: {x:1, y:2} under {y:3} gives {x:1,
            // y:3}.
            Json merged = *current;
            for (const auto& [k, v] : value.items())
                merged[k] = v;
            result[key] = std::move(merged);
        } else {
            result[key] = value;
        }
    }
    return result;
}

} // namespace orbelle
