// One constexpr table per enumeration gives its names and wire values.
//
//   enum class Mode { rule, global, direct };
//   ORBELLE_ENUM(Mode, {Mode::rule, "rule"}, {Mode::global, "global"}, {Mode::direct, "direct"});
//   ORBELLE_ENUM_WIRE(DnsMode, {DnsMode::normal, "normal"}, {DnsMode::fakeIp, "fakeIp", "fake-ip"}, ...);
//   ORBELLE_ENUM_CLASS(TabAnimation, slide, fade); // the enumeration and its table: each name once
//   ORBELLE_ENUM_CLASS_WIRE(NtpKey, (enable, dialerProxy), "enable", "dialer-proxy"); // and its wires
//
// An entry without a wire value uses its name; an explicit "" is a real (empty) wire value.
//
// enumName(Mode::rule) == "rule"; enumFromName<Mode>("x") == std::nullopt; the JSON codec of the
// records toolkit writes the name (or the wire value for ORBELLE_ENUM_WIRE tables) and reads either.
#pragma once

#include <array>
#include <optional>
#include <string_view>
#include <type_traits>

namespace orbelle {

template <class E> struct EnumEntry {
    E value;
    std::string_view name;
    std::string_view wire{}; // left out (null data): same as name
    constexpr std::string_view wireOrName() const { return wire.data() == nullptr ? name : wire; }
};

// Specialised by ORBELLE_ENUM through ADL: orbelleEnumTable(E{}) returns the table.
template <class E>
concept TabledEnum = std::is_enum_v<E> && requires(E e) {
    {orbelleEnumTable(e)};
};

// The table lives in static storage once per enumeration: lookups read it in place instead of
// building a copy of it at every call.
template <TabledEnum E> inline constexpr auto kEnumTable = orbelleEnumTable(E{});

template <TabledEnum E> constexpr const auto& enumEntries() {
    return kEnumTable<E>.entries;
}

template <TabledEnum E> constexpr std::string_view enumTypeName() {
    return kEnumTable<E>.typeName;
}

// Whether JSON carries the wire value rather than the name.
template <TabledEnum E> constexpr bool enumJsonByWire() {
    return kEnumTable<E>.byWire;
}

template <TabledEnum E> constexpr std::string_view enumName(E value) {
    for (const auto& e : enumEntries<E>())
        if (e.value == value) return e.name;
    return {};
}

template <TabledEnum E> constexpr std::string_view enumWire(E value) {
    for (const auto& e : enumEntries<E>())
        if (e.value == value) return e.wireOrName();
    return {};
}

template <TabledEnum E> constexpr std::optional<E> enumFromName(std::string_view name) {
    for (const auto& e : enumEntries<E>())
        if (e.name == name) return e.value;
    return std::nullopt;
}

template <TabledEnum E> constexpr std::optional<E> enumFromWire(std::string_view wire) {
    for (const auto& e : enumEntries<E>())
        if (e.wireOrName() == wire) return e.value;
    return std::nullopt;
}

// Name first, then wire value: what a tolerant reader accepts.
template <TabledEnum E> constexpr std::optional<E> enumFromText(std::string_view text) {
    if (auto v = enumFromName<E>(text)) return v;
    return enumFromWire<E>(text);
}

template <TabledEnum E> constexpr auto enumValues() {
    constexpr const auto& entries = enumEntries<E>();
    std::array<E, entries.size()> out{};
    for (std::size_t i = 0; i < entries.size(); ++i)
        out[i] = entries[i].value;
    return out;
}

template <TabledEnum E> constexpr auto enumNames() {
    constexpr const auto& entries = enumEntries<E>();
    std::array<std::string_view, entries.size()> out{};
    for (std::size_t i = 0; i < entries.size(); ++i)
        out[i] = entries[i].name;
    return out;
}

template <class E, std::size_t N> struct EnumTable {
    std::string_view typeName;
    bool byWire;
    std::array<EnumEntry<E>, N> entries;
};

template <class E, std::size_t N>
constexpr auto makeEnumTable(std::string_view typeName, bool byWire, const EnumEntry<E> (&entries)[N]) {
    EnumTable<E, N> table{typeName, byWire, {}};
    for (std::size_t i = 0; i < N; ++i)
        table.entries[i] = entries[i];
    return table;
}

// The enumerator names of a list as the preprocessor spells it ("a, b, c"). A list that holds anything
// but plain names (an initialiser, say) is not a constant expression, so it fails to compile.
constexpr std::size_t enumListSize(std::string_view list) {
    std::size_t count = 1;
    for (char c : list)
        if (c == ',') ++count;
    return count;
}

constexpr bool isEnumNameChar(char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_';
}

template <class E, std::size_t N>
constexpr auto makeEnumTableFromList(std::string_view typeName, std::string_view list) {
    EnumTable<E, N> table{typeName, false, {}};
    std::size_t at = 0;
    for (std::size_t i = 0; i < N; ++i) {
        while (at < list.size() && (list[at] == ' ' || list[at] == ','))
            ++at;
        std::size_t end = at;
        while (end < list.size() && isEnumNameChar(list[end]))
            ++end;
        if (end == at || (end < list.size() && list[end] != ',' && list[end] != ' '))
            throw "an enumeration list holds plain names only";
        table.entries[i] = {static_cast<E>(i), list.substr(at, end - at)};
        at = end;
    }
    return table;
}

// The table of a list of plain names whose JSON carries the wire values, one per name in list order.
template <class E, std::size_t N>
constexpr auto makeWireTableFromList(std::string_view typeName, std::string_view list,
                                     const std::string_view (&wires)[N]) {
    EnumTable<E, N> table = makeEnumTableFromList<E, N>(typeName, list);
    table.byWire = true;
    for (std::size_t i = 0; i < N; ++i)
        table.entries[i].wire = wires[i];
    return table;
}

} // namespace orbelle

// Declares the table in the enumeration's own namespace (found by ADL).
#define ORBELLE_ENUM(E, ...)                                                                                 \
    [[maybe_unused]] constexpr auto orbelleEnumTable(E) {                                                    \
        constexpr ::orbelle::EnumEntry<E> orbelleEntries[] = {__VA_ARGS__};                                  \
        return ::orbelle::makeEnumTable<E>(#E, false, orbelleEntries);                                       \
    }
#define ORBELLE_ENUM_WIRE(E, ...)                                                                            \
    [[maybe_unused]] constexpr auto orbelleEnumTable(E) {                                                    \
        constexpr ::orbelle::EnumEntry<E> orbelleEntries[] = {__VA_ARGS__};                                  \
        return ::orbelle::makeEnumTable<E>(#E, true, orbelleEntries);                                        \
    }
// Declares the enumeration and its table from one list of plain names (values 0, 1, 2, ...).
#define ORBELLE_ENUM_CLASS(E, ...)                                                                           \
    enum class E { __VA_ARGS__ };                                                                            \
    [[maybe_unused]] constexpr auto orbelleEnumTable(E) {                                                    \
        return ::orbelle::makeEnumTableFromList<E, ::orbelle::enumListSize(#__VA_ARGS__)>(#E, #__VA_ARGS__); \
    }
// Declares the enumeration from a parenthesised list of plain names and its table with the wire
// values that follow, one per name in the same order.
#define ORBELLE_ENUM_LIST(...) __VA_ARGS__
#define ORBELLE_ENUM_LIST_TEXT(...) #__VA_ARGS__
#define ORBELLE_ENUM_CLASS_WIRE(E, NAMES, ...)                                                               \
    enum class E { ORBELLE_ENUM_LIST NAMES };                                                                \
    [[maybe_unused]] constexpr auto orbelleEnumTable(E) {                                                    \
        constexpr std::string_view orbelleWires[] = {__VA_ARGS__};                                           \
        constexpr std::string_view orbelleNames = ORBELLE_ENUM_LIST_TEXT NAMES;                              \
        static_assert(std::size(orbelleWires) == ::orbelle::enumListSize(orbelleNames),                      \
                      "one wire value per name");                                                            \
        return ::orbelle::makeWireTableFromList<E>(#E, orbelleNames, orbelleWires);                          \
    }
