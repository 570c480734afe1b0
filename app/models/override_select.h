// Selection of the user's pinned override keys out of a section's full JSON map, and the merge of a
// partial DNS map over a profile's own section.
#pragma once

#include "app/models/key_set.h"

#include <span>
#include <string_view>
#include <vector>

namespace orbelle {

// Walks `allKeys` (key paths, "parent.field" for nested maps) in their order, keeps those in
// `selected`, drops empty texts/lists/maps unless the key is in `keepEmpty`.
Json overrideJson(const Json& json, std::span<const std::string_view> allKeys,
                  const std::vector<std::string_view>& selected,
                  const std::vector<std::string_view>& keepEmpty = {});

// The same over an override-key enumeration whose wire names are the key paths.
template <TabledEnum E>
Json overrideJsonFor(const Json& json, const KeySet<E>& selected, const KeySet<E>& keepEmpty = {}) {
    constexpr auto entries = enumEntries<E>();
    std::vector<std::string_view> all;
    all.reserve(entries.size());
    for (const auto& e : entries)
        all.push_back(e.wireOrName());
    std::vector<std::string_view> sel, keep;
    for (E k : selected)
        sel.push_back(enumWire(k));
    for (E k : keepEmpty)
        keep.push_back(enumWire(k));
    return overrideJson(json, all, sel, keep);
}

// `base` with every entry of `override` laid over it; "fallback-filter" maps merge key by key.
Json mergeDnsOverride(const Json& base, const Json& override);

// Reads a key list of JSON; anything that is not a list gives the empty set.
template <TabledEnum E> KeySet<E> keySetFromJson(const Json& list) {
    KeySet<E> out;
    if (list.is_array()) JsonCodec<KeySet<E>>::read(list, out);
    return out;
}

bool isEmptyJsonValue(const Json& value);

} // namespace orbelle
