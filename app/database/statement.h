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
#include <set>
#include <string>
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

namespace orbelle::db {

// What the database and its worker both offer, declared once: each defines the two entries (`run` and
// `watchRun`), and reads, writes and typed watches are built on them here.
class StatementRunner {
public:
    virtual ~StatementRunner() = default;

    // Runs the statement on the worker (in one transaction when asked) and rethrows its exception.
    virtual QCoro::Task<void> run(Statement statement, bool transactional) = 0;
    // Runs `run.query` now and again after every commit touching `tables`, handing each result to
    // `run.deliver`; the subscription ends the watch (a no-op once the runner is gone).
    virtual Subscription watchRun(std::set<std::string> tables, WatchRun run) = 0;

    template <class F> auto read(F fn) -> QCoro::Task<std::invoke_result_t<F, Connection&>> {
        return submitStatement(*this, std::move(fn), false);
    }
    // Runs fn inside one transaction; watchers of the touched tables run again after the commit.
    template <class F> auto write(F fn) -> QCoro::Task<std::invoke_result_t<F, Connection&>> {
        return submitStatement(*this, std::move(fn), true);
    }
    // `query` runs now and again after every commit touching `tables`; onResult gets each result on
    // the UI thread until the subscription ends.
    template <class T>
    Subscription watch(std::set<std::string> tables, std::function<T(Connection&)> query,
                       std::function<void(const T&)> onResult) {
        return watchRun(std::move(tables), makeWatchRun<T>(std::move(query), std::move(onResult)));
    }
};

} // namespace orbelle::db
