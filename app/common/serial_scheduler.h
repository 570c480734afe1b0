// Runs tasks strictly one after another. Each caller gets its own task's result or error; a failing
// task does not hold up the next. No coalescing, cancellation or time-out.
#pragma once

#include "app/common/async_utils.h"

#include <functional>

namespace orbelle {

class SerialTaskScheduler {
public:
    template <class T> QCoro::Task<T> run(std::function<QCoro::Task<T>()> task) {
        SharedFuture<void> previous = tail_;
        Completer<void> done;
        tail_ = done.future();
        co_await previous; // the chain itself never fails
        Settled<T> outcome = co_await settle(std::move(task));
        done.complete();
        co_return outcome.take();
    }

    // Completes when everything queued so far has finished.
    SharedFuture<void> idle() const { return tail_; }

private:
    SharedFuture<void> tail_ = completedFuture();
};

} // namespace orbelle
