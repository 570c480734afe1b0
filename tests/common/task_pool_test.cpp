/*
 * Checks that a pool of 32 slots limits the running tasks, queues the rest and frees a slot
 * however a task ends. Each submitted task waits on its own gate, so a test decides when it
 * finishes by completing that gate. Starts and ends are counted in the fixture, which the tasks
 * reach through `this`.
 */
#include "app/common/task_pool.h"

#include <gtest/gtest.h>

#include <stdexcept>
#include <vector>

namespace orbelle {
namespace {

// Takes in the failure of a task nobody awaits and counts it. `failures` is a reference, so it
// must outlive the task.
QCoro::Task<void> runQuietly(QCoro::Task<void> task, int& failures) {
    try {
        co_await task;
    } catch (const std::exception&) {
        ++failures;
    }
}

struct PoolFixture : ::testing::Test {
    TaskPool pool{32};
    std::vector<Completer<void>> gates;
    std::vector<int> started;
    int running = 0;
    int maxRunning = 0;
    int failures = 0;

    void submit(int index, bool fail = false) {
        gates.emplace_back();
        SharedFuture<void> gate = gates.back().future();
        // The lambda is a plain function that hands its values to `body`, whose frame keeps its
        // own copies. The task therefore needs neither the closure nor a reference into `gates`,
        // which may move as it grows.
        runQuietly(pool.run<void>([this, index, gate, fail]() -> QCoro::Task<void> {
            started.push_back(index);
            maxRunning = std::max(maxRunning, ++running);
            return body(gate, fail);
        }),
                   failures);
    }
    QCoro::Task<void> body(SharedFuture<void> gate, bool fail) {
        co_await gate;
        --running;
        if (fail) throw std::runtime_error("test failed");
    }
};

TEST_F(PoolFixture, NeverRunsMoreThanItsLimitAndStartsWaitersInArrivalOrder) {
    for (int i = 0; i < 40; ++i)
        submit(i);
    EXPECT_EQ(started.size(), 32u);
    EXPECT_EQ(pool.idleSlots(), 0);
    EXPECT_EQ(pool.waiting(), 8);

    // Finishing tasks out of order still starts the waiters first in, first out.
    gates[17].complete();
    gates[3].complete();
    gates[30].complete();
    ASSERT_EQ(started.size(), 35u);
    EXPECT_EQ(started[32], 32);
    EXPECT_EQ(started[33], 33);
    EXPECT_EQ(started[34], 34);

    // Gates 3, 17 and 30 are completed a second time here, which must do no harm.
    for (auto& g : gates)
        g.complete();
    EXPECT_EQ(started.size(), 40u);
    EXPECT_EQ(maxRunning, 32);
    EXPECT_EQ(pool.active(), 0);
    EXPECT_EQ(pool.idleSlots(), 32);
}

TEST_F(PoolFixture, IdleSlotsCountsFreeSlotsOnlyWhileNobodyWaits) {
    for (int i = 0; i < 5; ++i)
        submit(i);
    EXPECT_EQ(pool.idleSlots(), 27);
    for (auto& g : gates)
        g.complete();
}

TEST_F(PoolFixture, AFailingTaskReleasesItsSlot) {
    for (int i = 0; i < 33; ++i)
        submit(i, /*fail=*/i == 0);
    EXPECT_EQ(started.size(), 32u);
    // Task 0 throws, and its slot must still pass to task 32, the only one waiting.
    gates[0].complete();
    EXPECT_EQ(failures, 1);
    ASSERT_EQ(started.size(), 33u);
    EXPECT_EQ(started.back(), 32);
    for (auto& g : gates)
        g.complete();
    EXPECT_EQ(pool.active(), 0);
}

} // namespace
} // namespace orbelle
