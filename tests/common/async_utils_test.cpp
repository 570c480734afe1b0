/*
 * Exercises the coroutine helpers: completers, delays, retries, timeouts, shared loads, worker
 * calls, guarded detached tasks and the serial scheduler. The common pattern is a gated task that
 * waits on a Completer while store writes its value or error into locals; the test then opens the
 * gate and looks at those locals at once. That works because a QCoro task starts running when it
 * is called and goes on inside complete(), without an event loop. Where time matters, FakeClock is
 * advanced by hand; the worker tests really wait through waitTask.
 */
#include "app/common/async_utils.h"
#include "app/common/errors.h"
#include "app/common/serial_scheduler.h"
#include "tests/support/capture_log.h"
#include "tests/support/fake_clock.h"
#include "tests/support/wait_task.h"

#include <QThreadPool>
#include <qcoro/qcorofuture.h>

#include <gtest/gtest.h>

#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

using namespace std::chrono_literals;

namespace orbelle {
namespace {

// A task that finishes when the test completes its gate.
QCoro::Task<int> gated(SharedFuture<int> gate) {
    co_return co_await gate;
}
QCoro::Task<int> ready(int v) {
    co_return v;
}
// The co_return after the throw is never reached but makes this a coroutine, so the exception is
// stored in the task and surfaces where it is awaited.
QCoro::Task<int> failing(std::string message) {
    throw std::runtime_error(message);
    co_return 0;
}

// Callers drop the returned task, and it still runs on, so out and error must outlive the task
// they watch. Neither is cleared first: on failure out keeps its old value, and on success error
// does.
template <class T> QCoro::Task<void> store(QCoro::Task<T> task, std::optional<T>& out, std::string& error) {
    try {
        out = co_await task;
    } catch (const std::exception& e) {
        error = e.what();
    }
}

TEST(AsyncUtils, CompleterResumesEveryWaiterWithTheSameValue) {
    Completer<int> c;
    std::optional<int> a, b;
    std::string err;
    store(gated(c.future()), a, err);
    store(gated(c.future()), b, err);
    EXPECT_FALSE(a);
    EXPECT_TRUE(c.complete(7));
    EXPECT_FALSE(c.complete(8));
    EXPECT_EQ(a, 7);
    EXPECT_EQ(b, 7);
}

TEST(AsyncUtils, DelayWaitsOnTheFakeClock) {
    test::FakeClock clock;
    bool done = false;
    // The flag is a parameter, not a capture: the lambda object dies at the end of this statement,
    // while the coroutine still has to write the flag 200 ms later.
    [](bool& flag) -> QCoro::Task<void> {
        co_await delay(200ms);
        flag = true;
    }(done);
    clock.advance(199ms);
    EXPECT_FALSE(done);
    clock.advance(1ms);
    EXPECT_TRUE(done);
}

TEST(AsyncUtils, RetryRunsThreeTimes200msApartWhilePredicateHolds) {
    test::FakeClock clock;
    std::vector<std::chrono::steady_clock::time_point> runs;
    int counter = 0;
    std::optional<int> result;
    std::string err;
    auto task = [&]() -> QCoro::Task<int> {
        runs.push_back(clock.steadyNow());
        return ready(++counter);
    };
    store(retry<int>([](const int&) { return true; }, task), result, err);
    clock.advance(1000ms);
    // The predicate asks for another run each time, so the limit ends it: runs at 0, 200 and 400
    // ms, and the last value, 3, is returned although the predicate still holds.
    ASSERT_EQ(runs.size(), 3u);
    EXPECT_EQ(runs[1] - runs[0], 200ms);
    EXPECT_EQ(runs[2] - runs[1], 200ms);
    EXPECT_EQ(result, 3);

    // Stops as soon as the predicate is false.
    counter = 0;
    runs.clear();
    // The first run gives 1, which is below 2, so a second follows; it gives 2 and ends the
    // retries one short of the limit.
    store(retry<int>([](const int& v) { return v < 2; }, task), result, err);
    clock.advance(1000ms);
    EXPECT_EQ(runs.size(), 2u);
    EXPECT_EQ(result, 2);
}

TEST(AsyncUtils, WithTimeoutTakesTheFallbackOnlyWhenTheTaskIsLate) {
    test::FakeClock clock;
    Completer<int> slow;
    std::optional<int> result;
    std::string err;
    store(withTimeout<int>(
              gated(slow.future()), [] { return -1; }, 500ms),
          result, err);
    clock.advance(499ms);
    EXPECT_FALSE(result);
    clock.advance(1ms);
    EXPECT_EQ(result, -1);
    slow.complete(5); // late result is dropped
    EXPECT_EQ(result, -1);

    Completer<int> fast;
    result.reset();
    store(withTimeout<int>(
              gated(fast.future()), [] { return -1; }, 500ms),
          result, err);
    fast.complete(5);
    EXPECT_EQ(result, 5);
    // An early finish has to remove the timeout timer too, or it would stay pending on the clock.
    EXPECT_EQ(clock.pendingTimers(), 0u);

    // A failure within the time passes through.
    result.reset();
    store(withTimeout<int>(failing("boom"), [] { return -1; }), result, err);
    EXPECT_EQ(err, "boom");
    EXPECT_EQ(clock.pendingTimers(), 0u);
}

TEST(AsyncUtils, ResolveOnceSharesOneResolutionAndKeepsAFailure) {
    int resolutions = 0;
    Completer<int> gate;
    ResolveOnce<int> once([&]() -> QCoro::Task<int> {
        ++resolutions;
        return gated(gate.future());
    });
    std::optional<int> a, b, c;
    std::string err;
    store(once.value(), a, err);
    store(once.value(), b, err);
    gate.complete(11);
    store(once.value(), c, err);
    EXPECT_EQ(resolutions, 1);
    EXPECT_EQ(a, 11);
    EXPECT_EQ(b, 11);
    EXPECT_EQ(c, 11);

    int failures = 0;
    ResolveOnce<int> broken([&]() -> QCoro::Task<int> {
        ++failures;
        return failing("no directory");
    });
    std::string e1, e2;
    store(broken.value(), a, e1);
    store(broken.value(), a, e2);
    // The failure is remembered like a value: the second caller gets the same text without another
    // attempt.
    EXPECT_EQ(failures, 1);
    EXPECT_EQ(e1, "no directory");
    EXPECT_EQ(e2, "no directory");
}

TEST(AsyncUtils, JoinedLoadJoinsTheRunningLoadUntilItEndsOrIsForgotten) {
    int starts = 0;
    Completer<int> gate;
    JoinedLoad<int> load;
    auto gatedStart = [&]() -> std::optional<QCoro::Task<int>> {
        ++starts;
        return gated(gate.future());
    };
    std::optional<int> a, b, c;
    std::string err;
    store(load.joinOrStart(gatedStart), a, err);
    store(load.joinOrStart(gatedStart), b, err);
    EXPECT_EQ(starts, 1);
    gate.complete(4);
    EXPECT_EQ(a, 4);
    EXPECT_EQ(b, 4);

    // An ended load is joined until forgotten; a load that ends at once is never kept.
    store(load.joinOrStart(gatedStart), c, err);
    EXPECT_EQ(starts, 1);
    EXPECT_EQ(c, 4);
    load.forget();
    auto readyStart = [&]() -> std::optional<QCoro::Task<int>> {
        ++starts;
        return ready(9);
    };
    store(load.joinOrStart(readyStart), c, err);
    store(load.joinOrStart(readyStart), c, err);
    EXPECT_EQ(starts, 3);
    EXPECT_EQ(c, 9);

    // Nothing to start: the default value, and nothing kept.
    store(load.joinOrStart([] { return std::optional<QCoro::Task<int>>(); }), c, err);
    // c held 9 before, so 0 shows that the default value was really delivered.
    EXPECT_EQ(c, 0);
    store(load.joinOrStart(readyStart), c, err);
    EXPECT_EQ(starts, 4);
    EXPECT_TRUE(err.empty());

    // A failed load reaches the callers that joined it, and the next call starts a new one.
    load.forget();
    Completer<int> refused;
    auto failingStart = [&]() -> std::optional<QCoro::Task<int>> {
        ++starts;
        return gated(refused.future());
    };
    std::optional<int> d, e;
    std::string errD, errE;
    store(load.joinOrStart(failingStart), d, errD);
    store(load.joinOrStart(failingStart), e, errE);
    refused.completeError(std::make_exception_ptr(std::runtime_error("no answer")));
    EXPECT_EQ(starts, 5);
    EXPECT_FALSE(d);
    EXPECT_FALSE(e);
    EXPECT_FALSE(errD.empty());
    EXPECT_FALSE(errE.empty());
    // No forget() comes before this call: the failed load is no longer kept, so a sixth start
    // happens.
    store(load.joinOrStart(readyStart), c, err);
    EXPECT_EQ(starts, 6);
    EXPECT_EQ(c, 9);
}

QFuture<int> asyncUtilsFailOnWorker() {
    return runOnWorker<int>([]() -> int { throw FormatException("bad shape"); });
}
QCoro::Task<int> asyncUtilsAwaitFailure() {
    co_return co_await asyncUtilsFailOnWorker();
}
QFuture<void> asyncUtilsStoreOnPool(QThreadPool* pool, int& out) {
    // The pool thread writes through the reference, so out must live until the future ends; the
    // test waits for that before it reads out.
    return runOnWorker<void>(pool, [&out] { out = 5; });
}
QCoro::Task<void> asyncUtilsAwaitStore(QThreadPool* pool, int& out) {
    co_await asyncUtilsStoreOnPool(pool, out);
}

TEST(AsyncUtils, RunOnWorkerHandsBackTheWorksOwnException) {
    EXPECT_THROW(test::waitTask(asyncUtilsAwaitFailure()), FormatException);
    QThreadPool pool;
    int out = 0;
    test::waitTask(asyncUtilsAwaitStore(&pool, out));
    EXPECT_EQ(out, 5);
}

QCoro::Task<int> gatedFailure(SharedFuture<int> gate, std::string message) {
    co_await gate;
    throw std::runtime_error(message);
    co_return 0;
}

TEST(DetachFor, TheContinuationRunsOnlyWhileItsGuardIsAlive) {
    Completer<int> gate;
    std::vector<std::string> seen;
    auto widget = std::make_unique<QObject>();
    auto anchored = std::make_unique<LifetimeAnchor>();
    auto shared = std::make_shared<int>(0);
    auto tracked = std::make_shared<int>(0);
    bool mounted = true;
    auto record = [&](std::string name) {
        return [&seen, name](int v) { seen.push_back(name + std::to_string(v)); };
    };
    detachFor(TaskGuard::process(), gated(gate.future()), record("process"));
    detachFor(widget.get(), gated(gate.future()), record("widget"));
    detachFor(*anchored, gated(gate.future()), record("anchor"));
    detachFor(shared, gated(gate.future()), record("shared"));
    detachFor(std::weak_ptr<int>(tracked), gated(gate.future()), record("weak"));
    // The shared owner stays alive here; the onlyWhile condition alone silences this one once
    // mounted turns false.
    detachFor(TaskGuard(shared).onlyWhile([&] { return mounted; }), gated(gate.future()),
              record("unmounted"));
    detachFor(static_cast<QObject*>(nullptr), gated(gate.future()), record("null"));
    // The guards end while the tasks are still waiting, so liveness must be checked when the gate
    // opens and not just when detachFor is called. Of seven tasks, two still report.
    widget.reset();
    anchored.reset();
    tracked.reset();
    mounted = false;
    gate.complete(1);
    EXPECT_EQ(seen, (std::vector<std::string>{"process1", "shared1"}));
}

TEST(DetachFor, ASharedOwnerIsHeldUntilItsTaskEnds) {
    Completer<int> gate;
    auto owner = std::make_shared<int>(0);
    std::weak_ptr<int> watch = owner;
    // std::exchange empties owner, so what detachFor keeps is the last strong reference and watch
    // shows exactly when it is let go.
    detachFor(std::exchange(owner, nullptr), gated(gate.future()));
    EXPECT_FALSE(watch.expired()); // the task still runs for it
    gate.complete(1);
    EXPECT_TRUE(watch.expired());
}

TEST(DetachFor, AFailureEndsAtTheGuardNeverThrown) {
    test::CaptureLog log;
    Completer<int> gate;
    std::vector<std::string> reported;
    auto collect = [&](const std::exception_ptr& e) { reported.push_back(compactError(e)); };
    detachFor(TaskGuard::process().reportingTo(collect), gatedFailure(gate.future(), "task lost"));
    detachFor(TaskGuard::process().reportingTo(collect), gated(gate.future()),
              [](int) { throw std::runtime_error("continuation lost"); });
    detachFor(TaskGuard::process(), gatedFailure(gate.future(), "logged"));
    // complete() resumes the waiting tasks on its own stack, so an escaping exception would come
    // out here. The two guards with a reporter send theirs to collect, a failed continuation
    // included; the third goes to the log.
    EXPECT_NO_THROW(gate.complete(1));
    EXPECT_EQ(reported, (std::vector<std::string>{"task lost", "continuation lost"}));
    EXPECT_TRUE(log.containsSubstring("Unhandled task failure: logged"));
}

TEST(SerialTaskScheduler, RunsOneAfterAnotherAndSurvivesAFailure) {
    SerialTaskScheduler serial;
    Completer<int> first;
    std::vector<std::string> events;
    std::optional<int> r1, r2, r3;
    std::string e1, e2, e3;
    // run takes a function, not a task: a QCoro task begins as soon as it is created and could not
    // be held back in the queue. The start markers show when each function is called.
    store(serial.run<int>([&] {
        events.push_back("start1");
        return gated(first.future());
    }),
          r1, e1);
    store(serial.run<int>([&] {
        events.push_back("start2");
        return failing("second failed");
    }),
          r2, e2);
    store(serial.run<int>([&] {
        events.push_back("start3");
        return ready(3);
    }),
          r3, e3);
    EXPECT_EQ(events, std::vector<std::string>{"start1"});
    first.complete(1);
    // Opening the first gate lets the rest of the queue run through at once: the second fails, and
    // its error reaches its own caller without stopping the third.
    EXPECT_EQ(events, (std::vector<std::string>{"start1", "start2", "start3"}));
    EXPECT_EQ(r1, 1);
    EXPECT_EQ(e2, "second failed");
    EXPECT_EQ(r3, 3);
    EXPECT_TRUE(serial.idle().isCompleted());
}

} // namespace
} // namespace orbelle
