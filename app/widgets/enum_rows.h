// Tables with one row per value of an enumeration, in the enumeration's order, so that what a value
// shows is read from its row instead of from a switch written again for each field.
//
//   constexpr Look kLooks[] = {{Stage::a, ...}, {Stage::b, ...}};
//   static_assert(inEnumOrder(kLooks, &Look::stage));
//   const Look* look = enumRow(kLooks, stage); // none for a value outside the enumeration
#pragma once

#include <cstddef>

namespace orbelle {

template <class Row, std::size_t N> constexpr bool inEnumOrder(const Row (&rows)[N], auto Row::*key) {
    for (std::size_t i = 0; i < N; ++i)
        if (static_cast<std::size_t>(rows[i].*key) != i) return false;
    return true;
}

template <class Row, std::size_t N, class E> constexpr const Row* enumRow(const Row (&rows)[N], E value) {
    const auto index = static_cast<std::size_t>(value);
    return index < N ? &rows[index] : nullptr;
}

} // namespace orbelle
