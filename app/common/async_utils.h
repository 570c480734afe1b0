// Awaitable building blocks on QCoro tasks. Every wait here runs on appClock(), so a test's fake
// clock drives it and no test waits for real time.
//
//   Completer<int> c;                  // a one-shot result any number of coroutines can await
//   int v = co_await c.future();        // elsewhere: c.complete(42)
//   co_await delay(200ms);
//   detachFor(this, doWork());           // runs to its end for its owner; a failure is logged
//   detachFor(widget, load(), show);     // show is called only while widget exists
//
// Two traps of this toolchain (GCC 12, QCoro 0.8):
//   - `co_return member_;` (any lvalue that is not a local) moves from it: write `co_return T(member_);`.
//   - a capturing lambda written inside a co_await expression is destroyed twice:
//     name it first (`auto f = [x] {...}; co_await run(std::move(f));`).
#pragma once

#include "app/common/clock.h"
#include "app/common/task_guard.h"

#include <QCoroTask>
#include <QFuture>
#include <QPromise>
#include <QtConcurrent/QtConcurrentRun>

#include <chrono>
#include <coroutine>
#include <exception>
#include <functional>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <type_traits>
#include <utility>
#include <variant>
#include <vector>

namespace orbelle {

// A task's outcome held rather than thrown, so cleanup can run before it is passed on: the one
// value-or-error holder of the application and its tests.
template <class T> struct Settled {
    using Stored = std::conditional_t<std::is_void_v<T>, std::monostate, T>;
    std::optional<Stored> value;
    std::exception_ptr error;

    bool done() const { return value.has_value() || error != nullptr; }
    // The value, or the error rethrown; throws std::logic_error while the task has not finished.
    T take() {
        if (error) std::rethrow_exception(error);
        if (!value) throw std::logic_error("task has not finished");
        if constexpr (!std::is_void_v<T>) return std::move(*value);
    }
    // As take, leaving the value in place.
    Stored get() const {
        if (error) std::rethrow_exception(error);
        if (!value) throw std::logic_error("task has not finished");
        return *value;
    }
};

namespace detail {

template <class T> struct SharedState : Settled<T> {
    // Resumed once the outcome is in, in the order they started waiting.
    std::vector<std::coroutine_handle<>> waiters;
};

template <class T> void resumeWaiters(const std::shared_ptr<SharedState<T>>& state) {
    auto waiters = std::move(state->waiters);
    state->waiters.clear();
    for (auto h : waiters)
        h.resume();
}

} // namespace detail

// A result that can be awaited any number of times; each await yields a copy of the value or
// rethrows the error.
template <class T> class SharedFuture {
public:
    explicit SharedFuture(std::shared_ptr<detail::SharedState<T>> state) : state_(std::move(state)) {}

    bool isCompleted() const { return state_->done(); }
    bool hasFailed() const { return state_->done() && state_->error != nullptr; }

    bool await_ready() const noexcept { return state_->done(); }
    void await_suspend(std::coroutine_handle<> h) const { state_->waiters.push_back(h); }
    T await_resume() const {
        if (state_->error) std::rethrow_exception(state_->error);
        if constexpr (!std::is_void_v<T>) return *state_->value;
    }

private:
    std::shared_ptr<detail::SharedState<T>> state_;
};

// The writing side of a SharedFuture. Completing resumes the waiters at once, in await order.
// A second completion is ignored (returns false).
template <class T> class Completer {
public:
    Completer() : state_(std::make_shared<detail::SharedState<T>>()) {}

    SharedFuture<T> future() const { return SharedFuture<T>(state_); }
    bool isCompleted() const { return state_->done(); }

    template <class U = T>
    requires(!std::is_void_v<U>) bool complete(U value) {
        if (state_->done()) return false;
        state_->value.emplace(std::move(value));
        detail::resumeWaiters(state_);
        return true;
    }
    template <class U = T>
    requires std::is_void_v<U>
    bool complete() {
        if (state_->done()) return false;
        state_->value.emplace();
        detail::resumeWaiters(state_);
        return true;
    }
    bool completeError(std::exception_ptr error) {
        if (state_->done()) return false;
        state_->error = std::move(error);
        detail::resumeWaiters(state_);
        return true;
    }

private:
    std::shared_ptr<detail::SharedState<T>> state_;
};

// A future that is already complete.
inline SharedFuture<void> completedFuture() {
    Completer<void> c;
    c.complete();
    return c.future();
}

// Suspends for `duration` on the application clock (0: until the next turn of the event loop).
class DelayAwaiter {
public:
    explicit DelayAwaiter(std::chrono::milliseconds duration) : duration_(duration) {}
    bool await_ready() const noexcept { return false; }
    void await_suspend(std::coroutine_handle<> h) const {
        appClock().startTimer(duration_, [h] { h.resume(); });
    }
    void await_resume() const noexcept {}

private:
    std::chrono::milliseconds duration_;
};

inline DelayAwaiter delay(std::chrono::milliseconds duration) {
    return DelayAwaiter(duration);
}

namespace detail {

template <class T> QCoro::Task<void> completeFrom(QCoro::Task<T> task, Completer<T> completer) {
    std::exception_ptr error;
    try {
        if constexpr (std::is_void_v<T>) {
            co_await task;
            completer.complete();
        } else {
            completer.complete(co_await task);
        }
    } catch (...) {
        error = std::current_exception();
    }
    if (error) completer.completeError(error);
}

} // namespace detail

// Awaits the task into `out`: its value, or the exception it ended with.
template <class T> QCoro::Task<void> settleInto(QCoro::Task<T> task, std::shared_ptr<Settled<T>> out) {
    try {
        if constexpr (std::is_void_v<T>) {
            co_await task;
            out->value.emplace();
        } else {
            out->value.emplace(co_await task);
        }
    } catch (...) {
        out->error = std::current_exception();
    }
}

// Starts the task now; the returned outcome fills in when it ends.
template <class T> std::shared_ptr<Settled<T>> startSettled(QCoro::Task<T> task) {
    auto out = std::make_shared<Settled<T>>();
    settleInto(std::move(task), out);
    return out;
}

template <class T> QCoro::Task<Settled<T>> settle(std::function<QCoro::Task<T>()> task) {
    auto out = std::make_shared<Settled<T>>();
    try {
        co_await settleInto(task(), out);
    } catch (...) {
        out->error = std::current_exception(); // task() threw before it became a task
    }
    co_return Settled<T>(std::move(*out));
}

namespace detail {
template <class T, class Then>
QCoro::Task<void> driveGuarded(TaskGuard guard, QCoro::Task<T> task, Then then) {
    std::exception_ptr error;
    try {
        if constexpr (std::is_void_v<T>) {
            co_await task;
            if (guard.alive()) then();
        } else {
            T value = co_await task;
            if (guard.alive()) then(std::move(value));
        }
    } catch (...) {
        error = std::current_exception(); // the guard is this task's edge
    }
    if (error) guard.report(error);
}
} // namespace detail

// The one way to start a task nobody awaits: it runs to its end for `guard` (see TaskGuard), and
// `then` gets its value only while the guard is alive, so a task that ends after its owner has gone
// never calls into it. A failure of the task or of `then` is reported at the guard, never thrown.
//
//   detachFor(this, loadProfiles(), [this](std::vector<Profile> profiles) { show(profiles); });
//   detachFor(weakFrom(this), refresh());
//   detachFor(TaskGuard::process().reportingTo(logIt), flush());
template <class T, class Then> void detachFor(TaskGuard guard, QCoro::Task<T> task, Then then) {
    detail::driveGuarded(std::move(guard), std::move(task), std::move(then));
}
template <class T> void detachFor(TaskGuard guard, QCoro::Task<T> task) {
    if constexpr (std::is_void_v<T>)
        detachFor(std::move(guard), std::move(task), [] {});
    else
        detachFor(std::move(guard), std::move(task), [](T) {});
}

// Starts the task now and returns a future that any number of callers may await.
template <class T> SharedFuture<T> share(QCoro::Task<T> task) {
    Completer<T> completer;
    detail::completeFrom(std::move(task), completer);
    return completer.future();
}

// The awaited result of `function`; nothing more.
template <class F> auto handleWatch(F function) -> decltype(function()) {
    co_return co_await function();
}

// Runs `task` up to three times, 200 ms apart, while `shouldRetry` holds for its result; the third
// result is returned whatever the predicate says.
template <class T>
QCoro::Task<T> retry(std::function<bool(const T&)> shouldRetry, std::function<QCoro::Task<T>()> task) {
    T result = co_await task();
    for (int run = 1; run < 3 && shouldRetry(result); ++run) {
        co_await delay(std::chrono::milliseconds(200));
        result = co_await task();
    }
    co_return result;
}

// The task's result, or onTimeout()'s when the task has not finished within `timeout`. The task
// itself keeps running; its late result is dropped.
template <class T>
QCoro::Task<T> withTimeout(QCoro::Task<T> task, std::function<T()> onTimeout,
                           std::chrono::milliseconds timeout = std::chrono::minutes(3)) {
    Completer<T> completer;
    const Clock::TimerId timer = appClock().startTimer(timeout, [completer, onTimeout]() mutable {
        if (completer.isCompleted()) return;
        try {
            if constexpr (std::is_void_v<T>) {
                onTimeout();
                completer.complete();
            } else {
                completer.complete(onTimeout());
            }
        } catch (...) {
            completer.completeError(std::current_exception());
        }
    });
    detail::completeFrom(std::move(task), completer);
    auto future = completer.future();
    if (future.isCompleted()) appClock().cancelTimer(timer);
    if constexpr (std::is_void_v<T>) {
        co_await future;
        appClock().cancelTimer(timer);
    } else {
        T value = co_await future;
        appClock().cancelTimer(timer);
        co_return value;
    }
}

// Runs `callback` after the next drawn frame; widgets here draw on the event loop's next turn.
void runAfterFrame(std::function<void()> callback);

// Computes a value (or runs a task) once and shares it with every caller. A failed resolution stays
// failed.
template <class T> class ResolveOnce {
public:
    explicit ResolveOnce(std::function<QCoro::Task<T>()> resolver) : resolver_(std::move(resolver)) {}

    QCoro::Task<T> value() {
        if (!pending_) pending_ = share(resolver_());
        SharedFuture<T> future = *pending_;
        co_return co_await future;
    }
    bool isResolved() const { return pending_ && pending_->isCompleted(); }
    bool isStarted() const { return pending_.has_value(); }

private:
    std::function<QCoro::Task<T>()> resolver_;
    std::optional<SharedFuture<T>> pending_;
};

// One load at a time: a caller that comes while a load runs waits for that one instead of
// starting another. The owner forgets the load once later callers should start their own.
template <class T = void> class JoinedLoad {
public:
    using Start = std::function<std::optional<QCoro::Task<T>>()>;

    // The outcome of the load in flight, or of the one `start` gives, kept for later callers (none:
    // nothing to load, and a default value).
    QCoro::Task<T> joinOrStart(Start start) {
        // A failed load is not handed on to later callers, so the next call tries again.
        if (running_ && running_->hasFailed()) running_.reset();
        if (running_) {
            const SharedFuture<T> running = *running_;
            co_return co_await running;
        }
        std::optional<QCoro::Task<T>> load = start();
        if (!load) {
            if constexpr (std::is_void_v<T>)
                co_return;
            else
                co_return T{};
        }
        const SharedFuture<T> started = share(std::move(*load));
        // A load that ended at once has nothing left to join.
        if (!started.isCompleted()) running_ = started;
        co_return co_await started;
    }
    void forget() { running_.reset(); }

private:
    std::optional<SharedFuture<T>> running_;
};

// QtConcurrent::run wraps a foreign exception in QUnhandledException; this keeps the original, so a
// caller awaiting the future catches the very error the work raised (the one place that unwrapping
// is written). `pool` null: the global pool. Keep calls to it out of coroutine bodies'
// init-captures (GCC 12 mishandles those).
template <class R, class F> QFuture<R> runOnWorker(QThreadPool* pool, F work) {
    auto body = [work = std::move(work)](QPromise<R>& promise) mutable {
        try {
            if constexpr (std::is_void_v<R>)
                work();
            else
                promise.addResult(work());
        } catch (...) {
            promise.setException(std::current_exception());
        }
    };
    return pool ? QtConcurrent::run(pool, std::move(body)) : QtConcurrent::run(std::move(body));
}
template <class R, class F> QFuture<R> runOnWorker(F work) {
    return runOnWorker<R>(nullptr, std::move(work));
}

} // namespace orbelle
