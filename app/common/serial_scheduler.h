// Runs tasks strictly one after another. Each caller gets its own task's result or error; a failing
// task does not hold up the next. No coalescing, cancellation or time-out.
#pragma once

#include "common/async_utils.h"

#include <exception>
#include <functional>
#include <optional>
#include <variant>

namespace orbelle {

class SerialTaskScheduler {
public:
    template <class T>
    QCoro::Task<T> run(std::function<QCoro::Task<T>()> task) {
        SharedFuture<void> previous = tail_;
        Completer<void> done;
        tail_ = done.future();
        co_await previous; // the chain itself never fails
        std::exception_ptr error;
        std::optional<std::conditional_t<std::is_void_v<T>, std::monostate, T>> result;
        try {
            if constexpr (std::is_void_v<T>) {
                co_await task();
                result.emplace();
            } else {
                result.emplace(co_await task());
            }
        } catch (...) {
            error = std::current_exception();
        }
        done.complete();
        if (error) std::rethrow_exception(error);
        if constexpr (!std::is_void_v<T>) co_return std::move(*result);
    }

    // Completes when everything queued so far has finished.
    SharedFuture<void> idle() const { return tail_; }

private:
    SharedFuture<void> tail_ = completedFuture();
};

} // namespace orbelle
