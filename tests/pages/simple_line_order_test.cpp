// The order of a section of the Locations list.
#include "app/pages/simple_line_order.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

namespace orbelle {
namespace {

// A minimal line for the ordering function, which does not know this type and reads it through the
// accessors passed in orderedIds. The id plays no part in the ordering and serves to recognise
// items in the result.
struct OrderItem {
    std::string id;
    std::string key;
    // Three meanings: a positive value is an answer in milliseconds, zero or less is a failed
    // test, and empty means untested.
    std::optional<int> delay;
    bool locked = false;
};

std::vector<std::string> orderedIds(const std::vector<OrderItem>& items) {
    const auto out = orderSimpleLines<OrderItem>(
        items, [](const OrderItem& i) { return i.key; }, [](const OrderItem& i) { return i.delay; },
        [](const OrderItem& i) { return i.locked; });
    std::vector<std::string> ids;
    for (const OrderItem& i : out)
        ids.push_back(i.id);
    return ids;
}

struct OrderCase {
    const char* what;
    std::vector<OrderItem> items;
    std::vector<std::string> expected;
};

// Worked example: A has 300 and an untested line, B has 100. B's best is lower, so its group comes
// first, and inside A the answered line precedes the untested one. Locked lines show that their
// delay is ignored: with 10 and 5 in one group they keep input order.
TEST(SimpleLineOrderTest, OrdersGroupsByBestLineAndLinesByBucket) {
    const std::vector<OrderCase> cases = {
        {"no items", {}, {}},
        {"A, B, A with 300, 100, none",
         {{"a300", "A", 300}, {"b100", "B", 100}, {"a-", "A", std::nullopt}},
         {"b100", "a300", "a-"}},
        {"equal fastest delays keep first appearance",
         {{"x", "X", 120}, {"y", "Y", 120}, {"x2", "X", 130}},
         {"x", "x2", "y"}},
        {"failed and untested groups share a rank, after answered ones",
         {{"f0", "F", 0}, {"u", "U", std::nullopt}, {"f1", "F", -1}, {"a", "A", 900}},
         {"a", "f0", "f1", "u"}},
        {"untested before failed inside a group; failed group keeps its place before an untested one",
         {{"u1", "U", std::nullopt}, {"f", "F", -1}, {"u2", "F", std::nullopt}},
         {"u1", "u2", "f"}},
        {"every line locked: grouped by key in input order",
         {{"l1", "A", 10, true}, {"l2", "B", std::nullopt, true}, {"l3", "A", 5, true}},
         {"l1", "l3", "l2"}},
        {"a locked line at 50 ms sorts after an untested one; a locked group ranks last",
         {{"lk", "A", 50, true}, {"un", "A", std::nullopt}, {"z", "Z", std::nullopt, true}, {"q", "Q", -1}},
         {"un", "lk", "q", "z"}},
        {"untested before answered moves after it; untested keep their order",
         {{"u1", "A", std::nullopt}, {"u2", "A", std::nullopt}, {"s", "A", 40}, {"f", "A", 20}},
         {"f", "s", "u1", "u2"}},
        {"the empty key is a group like any other",
         {{"e1", "", std::nullopt}, {"j", "JP", 80}, {"e2", "", 30}},
         {"e2", "e1", "j"}},
    };
    for (const OrderCase& c : cases)
        EXPECT_EQ(orderedIds(c.items), c.expected) << c.what;
}

TEST(SimpleLineOrderTest, ReadsTheItemsOnceAndKeepsEveryItem) {
    std::vector<OrderItem> items;
    // Mixes 7 keys, delays from 0 to 10 with gaps, and locked items, so that all the buckets
    // occur; the remainder 0 yields a failed test.
    for (int i = 0; i < 200; ++i)
        items.push_back({std::to_string(i), std::string(1, char('A' + i % 7)),
                         i % 3 == 0 ? std::optional<int>(i % 11) : std::nullopt, i % 13 == 0});
    auto ids = orderedIds(items);
    ASSERT_EQ(ids.size(), items.size());
    // std::unique drops only adjacent repeats, so sorting must come first. Equal size and no
    // repeats together mean that each of the 200 distinct ids came back exactly once.
    std::sort(ids.begin(), ids.end());
    EXPECT_EQ(std::unique(ids.begin(), ids.end()), ids.end());
}

} // namespace
} // namespace orbelle
