/*
 * Pins the exact form of the generated ids and ordering keys. The id tests share one process-wide
 * generator, so those that expect exact values or a fixed time first install a fake clock and then
 * reset the generator. The key tests need no clock: they check successors, the step to longer keys
 * and the errors for malformed input.
 */
#include "app/common/snowflake.h"
#include "tests/support/fake_clock.h"

#include <gtest/gtest.h>

#include <set>
#include <thread>

namespace orbelle {
namespace {

using namespace std::chrono;

TEST(Snowflake, IdsFromTheClock) {
    test::FakeClock clock(Clock::SystemTime{milliseconds{1704067201000}}); // 2024-01-01T00:00:01Z
    snowflake().resetForTesting();
    // The clock stands 1000 ms after the start of 2024: 1000 << 22 is 4194304000, and the
    // remaining 4096 is bit 12, above the twelve sequence bits. The sequence itself starts at 0.
    EXPECT_EQ(snowflake().id(), 4194308096);
    EXPECT_EQ(snowflake().id(), 4194308097);
    clock.setWall(clock.now() + milliseconds{1});
    EXPECT_EQ(snowflake().id(), 4194308096 + (1 << 22)); // a new millisecond starts at sequence 0
    // A given id comes back unchanged and uses up no sequence number, so the next generated id has
    // sequence 1.
    EXPECT_EQ(Snowflake::buildId(42), 42);
    EXPECT_EQ(Snowflake::buildId(std::nullopt), 4194308096 + (1 << 22) + 1);
}

TEST(Snowflake, ClockSetBackKeepsIdsIncreasing) {
    test::FakeClock clock(Clock::SystemTime{milliseconds{1704067200000}} + hours{24 * 365 * 20});
    snowflake().resetForTesting();
    std::int64_t a = snowflake().id();
    // With the clock 5 ms behind the last id, the ids must still grow, so the generator can't take
    // its time from the clock alone.
    clock.setWall(clock.now() - milliseconds{5});
    std::int64_t b = snowflake().id();
    std::int64_t c = snowflake().id();
    EXPECT_LT(a, b);
    EXPECT_LT(b, c);
}

TEST(Snowflake, SequenceOverflowMovesToTheNextMillisecond) {
    test::FakeClock clock(Clock::SystemTime{milliseconds{1704067200000}} + hours{24 * 365 * 30});
    snowflake().resetForTesting();
    std::int64_t first = snowflake().id();
    std::int64_t last = first;
    // The first id has sequence 0 and the next 4095 ids use up 1 to 4095. The last call finds the
    // millisecond full and, though the fake clock stands still, moves on to the next one at
    // sequence 0.
    for (int i = 0; i < 4096; ++i)
        last = snowflake().id();
    EXPECT_EQ(last & 4095, 0);
    EXPECT_EQ((last >> 22) - (first >> 22), 1);
}

TEST(Snowflake, ThreadsNeverShareAnId) {
    std::vector<std::vector<std::int64_t>> perThread(4);
    std::vector<std::thread> threads;
    // Each thread appends to its own vector, so only the generator is shared. The vectors are read
    // after the joins.
    for (auto& ids : perThread)
        threads.emplace_back([&ids] {
            for (int i = 0; i < 2000; ++i)
                ids.push_back(snowflake().id());
        });
    for (auto& t : threads)
        t.join();
    std::set<std::int64_t> all;
    for (auto& ids : perThread)
        all.insert(ids.begin(), ids.end());
    EXPECT_EQ(all.size(), 8000u);
}

TEST(UniqueId, DigitsThenEightLetters) {
    std::string a = uniqueId(), b = uniqueId();
    ASSERT_GE(a.size(), 9u);
    for (std::size_t i = a.size() - 8; i < a.size(); ++i)
        EXPECT_TRUE(a[i] >= 'a' && a[i] <= 'z');
    EXPECT_NE(a, b);
}

TEST(Indexing, KeysForABatch) {
    EXPECT_TRUE(indexing().generateNKeysBetween(std::nullopt, std::nullopt, 0).empty());
    EXPECT_EQ(indexing().generateNKeysBetween(std::nullopt, std::nullopt, 1), std::vector<std::string>{"a0"});
    EXPECT_EQ(indexing().generateNKeysBetween(std::nullopt, std::nullopt, 5),
              (std::vector<std::string>{"a0", "a1", "a2", "a3", "a4"}));
    // With 62 digits, indexes 0 to 61 give "a0" to "az"; the next key needs a longer integer part,
    // "b00". Plain string comparison must still sort them all.
    auto keys = indexing().generateNKeysBetween(std::nullopt, std::nullopt, 4000);
    EXPECT_EQ(keys[61], "az");
    EXPECT_EQ(keys[62], "b00");
    for (std::size_t i = 1; i < keys.size(); ++i)
        EXPECT_LT(keys[i - 1], keys[i]);
}

TEST(Indexing, SuccessorsAndMalformedKeys) {
    struct Case {
        const char* key;
        const char* next;
    } cases[] = {
        {"a9", "aA"}, {"aZ", "aa"}, {"az", "b00"}, {"Zz", "a0"}, {"zzzzzzzzzzzzzzzzzzzzzzzzzzz", ""}};
    for (auto c : cases) {
        if (*c.next) {
            EXPECT_EQ(indexing().keyAfter(c.key), c.next) << c.key;
        }
    }
    // No successor integer: the fraction grows instead.
    EXPECT_EQ(indexing().keyAfter("zzzzzzzzzzzzzzzzzzzzzzzzzzz"), "zzzzzzzzzzzzzzzzzzzzzzzzzzzV");
    // The head letter fixes the length of the integer part: "b" needs two digits, so "b0" is too
    // short. "a10" is the integer "a1" with a fraction ending in 0.
    struct Bad {
        const char* key;
        const char* error;
    } bad[] = {{"a10", "Invalid order key: a10"},
               {"b0", "Invalid order key: b0"},
               {"1a", "Invalid order key head: 1"},
               {"A00000000000000000000000000", "Invalid order key: A00000000000000000000000000"}};
    for (auto b : bad) {
        try {
            indexing().keyAfter(b.key);
            ADD_FAILURE() << b.key;
        } catch (const std::invalid_argument& e) {
            EXPECT_STREQ(e.what(), b.error);
        }
    }
}

} // namespace
} // namespace orbelle
