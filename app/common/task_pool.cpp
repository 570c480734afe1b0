/*
 * Hands out the pool's slots: a caller either takes a free one at once or queues a completer that
 * release fulfils when a running task ends.
 */
#include "app/common/task_pool.h"

#include <algorithm>

namespace orbelle {

TaskPool::TaskPool(int maxConcurrent) : state_(std::make_shared<State>()) {
    state_->maxConcurrent = std::max(1, maxConcurrent);
}

int TaskPool::idleSlots() const {
    if (!state_->waiters.empty()) return 0;
    return state_->maxConcurrent - state_->active;
}

SharedFuture<void> TaskPool::acquire(State& state) {
    if (state.active < state.maxConcurrent && state.waiters.empty()) {
        ++state.active;
        return completedFuture();
    }
    state.waiters.emplace_back();
    return state.waiters.back().future();
}

void TaskPool::release(State& state) {
    if (state.waiters.empty()) {
        --state.active;
        return;
    }
    // The slot passes to the oldest waiter; `active` stays as it is.
    Completer<void> next = std::move(state.waiters.front());
    // Off the queue before it is completed, so code that runs on completion sees the queue without
    // it.
    state.waiters.pop_front();
    next.complete();
}

} // namespace orbelle
