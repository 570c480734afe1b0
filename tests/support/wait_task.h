// Runs the event loop until a task finishes (bounded), then returns its value or rethrows its
// error. For tasks that need the event loop (worker threads, sockets, child processes).
#pragma once

#include <QCoreApplication>
#include <QCoroTask>
#include <QElapsedTimer>

#include <exception>
#include <memory>
#include <optional>
#include <stdexcept>
#include <type_traits>
#include <variant>

namespace orbelle::test {

template <class T> struct TaskResult {
    bool done = false;
    std::optional<std::conditional_t<std::is_void_v<T>, std::monostate, T>> value;
    std::exception_ptr error;
};

template <class T> QCoro::Task<void> recordInto(QCoro::Task<T> task, std::shared_ptr<TaskResult<T>> out) {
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

template <class T> T waitTask(QCoro::Task<T> task, int timeoutMs = 10000) {
    auto out = std::make_shared<TaskResult<T>>();
    auto runner = recordInto(std::move(task), out);
    QElapsedTimer timer;
    timer.start();
    while (!out->done && timer.elapsed() < timeoutMs)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    if (!out->done) throw std::runtime_error("task did not finish in time");
    if (out->error) std::rethrow_exception(out->error);
    if constexpr (!std::is_void_v<T>) return std::move(*out->value);
}

} // namespace orbelle::test
