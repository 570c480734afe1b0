// What callers hand the database worker: statements and watched queries. Callers hand over any callable; it
// travels as one std::function to the worker's single non-template entry (`run`), so the thread and future
// machinery is compiled once, in database_worker.cpp.
#pragma once

#include "app/common/subscription.h"
#include "app/database/sqlite.h"

#include <QCoroTask>

#include <functional>
#include <memory>
#include <optional>
#include <type_traits>
#include <utility>

namespace orbelle::db {

// Runs on the worker thread with the connection.
using Statement = std::function<void(Connection&)>;

class DatabaseWorker;

namespace detail {
template <class R>
QCoro::Task<R> resultAfter(QCoro::Task<void> done, std::shared_ptr<std::optional<R>> slot) {
    co_await std::move(done);
    co_return std::move(**slot);
}
} // namespace detail

// `runner.run(Statement, transactional)` does the work; this wraps fn and carries its result back.
template <class Runner, class F>
auto submitStatement(Runner& runner, F fn, bool transactional)
    -> QCoro::Task<std::invoke_result_t<F, Connection&>> {
    using R = std::invoke_result_t<F, Connection&>;
    auto shared = std::make_shared<F>(std::move(fn)); // a move-only callable still fits std::function
    if constexpr (std::is_void_v<R>) {
        return runner.run([shared](Connection& c) { (*shared)(c); }, transactional);
    } else {
        auto slot = std::make_shared<std::optional<R>>();
        return detail::resultAfter<R>(
            runner.run([shared, slot](Connection& c) { slot->emplace((*shared)(c)); }, transactional), slot);
    }
}

// A watched query: `query` runs on the worker, `deliver` gets its result on the UI thread.
struct WatchRun {
    std::function<std::shared_ptr<const void>(Connection&)> query;
    std::function<void(const void*)> deliver;
};

template <class T>
WatchRun makeWatchRun(std::function<T(Connection&)> query, std::function<void(const T&)> onResult) {
    WatchRun run;
    run.query = [query = std::move(query)](Connection& c) -> std::shared_ptr<const void> {
        return std::make_shared<const T>(query(c));
    };
    run.deliver = [onResult = std::move(onResult)](const void* value) {
        onResult(*static_cast<const T*>(value));
    };
    return run;
}

} // namespace orbelle::db
