// Checks that hold for every shared enumeration's table.
#include "enum/enum.h"
#include "enum/rule_action.h"

#include <gtest/gtest.h>

#include <set>
#include <string_view>

namespace orbelle {
namespace {

template <class E>
class EveryEnumTable : public ::testing::Test {};

using AllEnums = ::testing::Types<LogLevel, RuleAction>;
TYPED_TEST_SUITE(EveryEnumTable, AllEnums);

// Position in the table is the declaration order, and names and wire values each identify one value.
TYPED_TEST(EveryEnumTable, ListsValuesInOrderWithDistinctNamesAndWires) {
    using E = TypeParam;
    constexpr auto entries = enumEntries<E>();
    std::set<std::string_view> names, wires;
    for (std::size_t i = 0; i < entries.size(); ++i) {
        const auto& e = entries[i];
        EXPECT_EQ(static_cast<std::size_t>(e.value), i) << e.name;
        EXPECT_FALSE(e.name.empty());
        EXPECT_TRUE(names.insert(e.name).second) << "duplicate name " << e.name;
        EXPECT_TRUE(wires.insert(e.wireOrName()).second) << "duplicate wire " << e.wireOrName();
        EXPECT_EQ(enumFromName<E>(e.name), e.value);
        EXPECT_EQ(enumFromWire<E>(e.wireOrName()), e.value);
        EXPECT_EQ(enumWire(e.value), e.wireOrName());
    }
    EXPECT_EQ(enumFromName<E>("no such value"), std::nullopt);
    EXPECT_EQ(enumFromWire<E>("no such value"), std::nullopt);
}

} // namespace
} // namespace orbelle
