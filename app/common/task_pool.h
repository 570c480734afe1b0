// Runs at most a fixed number of tasks at once; the rest wait in arrival order. A finishing task
// hands its slot straight to the oldest waiter, so a newcomer never overtakes a waiting caller.
#pragma once

#include "app/common/async_utils.h"

#include <deque>
#include <functional>
#include <memory>

namespace orbelle {

class TaskPool {
public:
    explicit TaskPool(int maxConcurrent = 32);

    int maxConcurrent() const { return state_->maxConcurrent; }
    // Free slots; 0 while anybody waits.
    int idleSlots() const;
    int active() const { return state_->active; }
    int waiting() const { return static_cast<int>(state_->waiters.size()); }

    template <class T> QCoro::Task<T> run(std::function<QCoro::Task<T>()> task) {
        auto state = state_; // the pool may go before its tasks end
        co_await acquire(*state);
        Settled<T> outcome = co_await settle(std::move(task));
        release(*state);
        co_return outcome.take();
    }

private:
    struct State {
        int maxConcurrent = 32;
        int active = 0;
        std::deque<Completer<void>> waiters;
    };
    static SharedFuture<void> acquire(State& state);
    static void release(State& state);

    std::shared_ptr<State> state_;
};

} // namespace orbelle
