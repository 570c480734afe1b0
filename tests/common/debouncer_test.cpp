/*
 * Tests delaying and dropping repeated calls per key on a fake clock, so that the waits pass
 * without real time. The debouncer keeps the latest call and runs it once its key has been quiet;
 * the throttler runs the first call and drops the next ones. The fixture records which calls ran,
 * and failures are read back from a captured log.
 */
#include "app/common/debouncer.h"
#include "app/common/throttler.h"
#include "tests/support/capture_log.h"
#include "tests/support/fake_clock.h"

#include <gtest/gtest.h>

#include <stdexcept>
#include <string>
#include <vector>

using namespace std::chrono_literals;

namespace orbelle {
namespace {

enum class TestTag { save, changeProxy };
ORBELLE_ENUM(TestTag, {TestTag::save, "save"}, {TestTag::changeProxy, "changeProxy"})

QCoro::Task<void> failLater(SharedFuture<void> gate) {
    co_await gate;
    throw std::runtime_error("disk full");
}

struct DebouncerTest : ::testing::Test {
    test::FakeClock clock; // before the debouncer: its timers live on this clock
    Debouncer debouncer;
    std::vector<std::string> calls;
};

TEST_F(DebouncerTest, RunsOnlyTheLastCallOnceAfterTheQuietPeriod) {
    for (int i = 1; i <= 3; ++i) {
        debouncer.call(TestTag::save, [this, i] { calls.push_back("call " + std::to_string(i)); });
        clock.advance(200ms);
    }
    // 400 ms after the third call: still quiet.
    clock.advance(399ms);
    EXPECT_TRUE(calls.empty());
    // The calls came at 0, 200 and 400 ms, each restarting the 600 ms wait; the clock now stands
    // at 999 ms, and this step reaches 400 + 600 = 1000.
    clock.advance(1ms);
    EXPECT_EQ(calls, std::vector<std::string>{"call 3"});
    clock.advance(5000ms);
    EXPECT_EQ(calls.size(), 1u);
    EXPECT_FALSE(debouncer.isPending(TestTag::save));
}

TEST_F(DebouncerTest, KeysAreIndependentAndCancelDropsTheCall) {
    debouncer.call(TaskKey(TestTag::changeProxy, "A"), [this] { calls.push_back("A"); });
    debouncer.call(
        TaskKey(TestTag::changeProxy, "B"), [this] { calls.push_back("B"); }, 100ms);
    debouncer.call(TestTag::save, [this] { calls.push_back("save"); });
    debouncer.cancel(TestTag::save);
    clock.advance(100ms);
    EXPECT_EQ(calls, std::vector<std::string>{"B"});
    // Brings the clock to 600 ms, when A's default wait ends; B was given 100 ms of its own.
    clock.advance(500ms);
    EXPECT_EQ(calls, (std::vector<std::string>{"B", "A"}));
}

TEST_F(DebouncerTest, FailuresAreLoggedUnderTheKeyAndNotPassedOn) {
    test::CaptureLog log;
    debouncer.call(TaskKey(TestTag::changeProxy, "Proxy"), []() { throw std::runtime_error("bad group"); });
    Completer<void> gate;
    debouncer.call(TestTag::save, [f = gate.future()] { return failLater(f); });
    clock.advance(600ms);
    EXPECT_TRUE(log.contains("[APP] Scheduled task (TestTag.changeProxy, Proxy) failed: bad group"));
    // The task has started but waits at its gate, so its failure can be logged only after this,
    // long after the scheduled call returned.
    gate.complete();
    EXPECT_TRUE(log.contains("[APP] Scheduled task TestTag.save failed: disk full"));
}

TEST(Throttler, RunsTheFirstCallAndDropsOthersForThreeSeconds) {
    test::FakeClock clock;
    Throttler throttler;
    int runs = 0;
    // false means the call ran, true that it was dropped.
    EXPECT_FALSE(throttler.call(TestTag::save, [&] { ++runs; }));
    clock.advance(2999ms);
    EXPECT_TRUE(throttler.call(TestTag::save, [&] { ++runs; }));
    EXPECT_FALSE(throttler.call(TestTag::changeProxy, [&] { ++runs; }));
    EXPECT_EQ(runs, 2);
    // The dropped call at 2999 ms did not extend the window, which ends 3000 ms after the first
    // run.
    clock.advance(1ms);
    EXPECT_FALSE(throttler.call(TestTag::save, [&] { ++runs; }));
    EXPECT_EQ(runs, 3);
}

} // namespace
} // namespace orbelle
