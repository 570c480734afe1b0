// An insertion-ordered set of enumeration values, stored in JSON as a list of wire names.
// Reading keeps the first appearance of each known name and drops anything else silently (unknown
// names, non-text elements), which is how override-key selections survive older and newer builds.
// Equality ignores order, as a set's should.
#pragma once

#include "app/models/record.h"

#include <algorithm>
#include <initializer_list>
#include <vector>

namespace orbelle {

template <TabledEnum E> class KeySet {
public:
    KeySet() = default;
    KeySet(std::initializer_list<E> values) {
        for (E v : values)
            insert(v);
    }

    bool contains(E v) const { return std::find(items_.begin(), items_.end(), v) != items_.end(); }
    bool insert(E v) {
        if (contains(v)) return false;
        items_.push_back(v);
        return true;
    }
    void erase(E v) { items_.erase(std::remove(items_.begin(), items_.end(), v), items_.end()); }
    std::size_t size() const { return items_.size(); }
    bool empty() const { return items_.empty(); }
    auto begin() const { return items_.begin(); }
    auto end() const { return items_.end(); }
    const std::vector<E>& values() const { return items_; }

    bool operator==(const KeySet& other) const {
        if (items_.size() != other.items_.size()) return false;
        for (E v : items_)
            if (!other.contains(v)) return false;
        return true;
    }

private:
    std::vector<E> items_;
};

template <TabledEnum E> struct JsonCodec<KeySet<E>> {
    static void write(Json& out, const KeySet<E>& v) {
        out = Json::array();
        for (E e : v)
            out.push_back(std::string(enumWire(e)));
    }
    static void read(const Json& in, KeySet<E>& v) {
        if (!in.is_array()) rec::typeError(in, "List");
        v = KeySet<E>{};
        for (const auto& item : in) {
            if (!item.is_string()) continue;
            if (auto e = enumFromWire<E>(item.get_ref<const std::string&>())) v.insert(*e);
        }
    }
    static void text(std::string& out, const KeySet<E>& v) {
        out += '{';
        bool first = true;
        for (E e : v) {
            if (!first) out += ", ";
            first = false;
            JsonCodec<E>::text(out, e);
        }
        out += '}';
    }
};

} // namespace orbelle
