// Drives a QCoro task from a test without an event loop: start it, let the fake clock move, then
// take its outcome.
#pragma once

#include <QCoroTask>

#include <exception>
#include <memory>
#include <optional>
#include <stdexcept>
#include <type_traits>
#include <variant>

namespace orbelle::test {

template <class T> struct Outcome {
    using Stored = std::conditional_t<std::is_void_v<T>, std::monostate, T>;
    bool done = false;
    std::optional<Stored> value;
    std::exception_ptr error;

    // The value, or the task's error rethrown; throws when the task has not finished.
    Stored get() const {
        if (!done) throw std::logic_error("task has not finished");
        if (error) std::rethrow_exception(error);
        return *value;
    }
};

template <class T> QCoro::Task<void> captureInto(QCoro::Task<T> task, std::shared_ptr<Outcome<T>> out) {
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
    out->done = true;
}

template <class T> std::shared_ptr<Outcome<T>> start(QCoro::Task<T> task) {
    auto out = std::make_shared<Outcome<T>>();
    captureInto(std::move(task), out);
    return out;
}

// For tasks that finish without waiting for time.
template <class T> auto runTask(QCoro::Task<T> task) {
    return start(std::move(task))->get();
}

} // namespace orbelle::test
