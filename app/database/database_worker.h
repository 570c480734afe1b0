// The one connection of the process, on its own worker thread. Callers co_await results; writes run
// in a transaction and, after the commit, every watched query over a touched table runs again.
//
//   DatabaseWorker db(pathProvider, openHook);
//   auto rows = co_await db.read([](db::Connection& c) { return c.query("SELECT ..."); });
//   co_await db.write([](db::Connection& c) { c.execute("INSERT ...", {...}); });
//   auto w = db.watch<std::vector<Rule>>({"rules"}, queryFn, [](const auto& rules) { ... });
//   // w is an RAII handle: the watch ends with it.
#pragma once

#include "database/sqlite.h"

#include <QCoroFuture>
#include <QFutureWatcher>
#include <QCoroTask>
#include <QFuture>
#include <QObject>
#include <QThreadPool>
#include <QtConcurrent/QtConcurrentRun>

#include <functional>
#include <exception>
#include <map>
#include <optional>
#include <variant>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <vector>

namespace orbelle::db {

class DatabaseWorker;

// Ends its watch when destroyed (a no-op once the worker itself is gone).
class WatchHandle {
public:
    WatchHandle() = default;
    WatchHandle(DatabaseWorker* db, int id, std::weak_ptr<void> life) : db_(db), id_(id), life_(std::move(life)) {}
    WatchHandle(WatchHandle&& o) noexcept : db_(o.db_), id_(o.id_), life_(std::move(o.life_)) { o.db_ = nullptr; }
    WatchHandle& operator=(WatchHandle&& o) noexcept;
    WatchHandle(const WatchHandle&) = delete;
    WatchHandle& operator=(const WatchHandle&) = delete;
    ~WatchHandle();

private:
    void release();
    DatabaseWorker* db_ = nullptr;
    int id_ = 0;
    std::weak_ptr<void> life_;
};

class DatabaseWorker : public QObject {
public:
    // Opens the file on the worker at the first statement: pathProvider gives the path and
    // onOpen(connection) creates or upgrades the schema (it may throw; the next statement retries).
    DatabaseWorker(std::function<std::string()> pathProvider, std::function<void(Connection&)> onOpen);
    ~DatabaseWorker() override;

    // A delete in `from` also counts as a write of `to` (cascades SQLite performs itself).
    void addPropagation(std::string from, std::string to);

    template <class F>
    auto read(F fn) -> QCoro::Task<std::invoke_result_t<F, Connection&>> {
        auto outcome = co_await submit(std::move(fn), false);
        co_return outcome.take();
    }

    // Runs fn inside one transaction; watchers of the touched tables run again after the commit.
    template <class F>
    auto write(F fn) -> QCoro::Task<std::invoke_result_t<F, Connection&>> {
        auto outcome = co_await submit(std::move(fn), true);
        co_return outcome.take();
    }

    // Emits query's result now (asynchronously) and again after every commit touching `tables`.
    template <class T>
    WatchHandle watch(std::set<std::string> tables, std::function<T(Connection&)> query,
                      std::function<void(const T&)> onResult) {
        auto run = [this, query, onResult](int id) { runWatch<T>(id, query, onResult); };
        int id = addWatch(std::move(tables), std::move(run));
        return WatchHandle(this, id, life_);
    }

    // Blocks until every queued statement has run (tests and shutdown).
    void waitForIdle();

private:
    friend class WatchHandle;

    // A worker result or the worker's exception, carried back unchanged (QtConcurrent would wrap
    // a standard exception into QUnhandledException).
    template <class R>
    struct Outcome {
        std::optional<std::conditional_t<std::is_void_v<R>, std::monostate, R>> value;
        std::exception_ptr error;
        R take() {
            if (error) std::rethrow_exception(error);
            if constexpr (!std::is_void_v<R>) return std::move(*value);
        }
    };

    template <class F>
    QFuture<Outcome<std::invoke_result_t<F, Connection&>>> submit(F fn, bool transactional) {
        using R = std::invoke_result_t<F, Connection&>;
        return QtConcurrent::run(&pool_, [this, fn = std::move(fn), transactional]() mutable {
            Outcome<R> out;
            try {
                Connection& c = connection();
                if constexpr (std::is_void_v<R>) {
                    if (transactional) inTransaction<R>(c, fn);
                    else fn(c);
                    out.value.emplace();
                } else {
                    out.value.emplace(transactional ? inTransaction<R>(c, fn) : fn(c));
                }
            } catch (...) {
                out.error = std::current_exception();
            }
            return out;
        });
    }

    template <class R, class F>
    R inTransaction(Connection& c, F& fn) {
        c.exec("BEGIN IMMEDIATE");
        try {
            if constexpr (std::is_void_v<R>) {
                fn(c);
                c.exec("COMMIT");
                afterCommit(c);
            } else {
                R result = fn(c);
                c.exec("COMMIT");
                afterCommit(c);
                return result;
            }
        } catch (...) {
            try {
                c.exec("ROLLBACK");
            } catch (...) {
            }
            c.takeTouchedTables();
            throw;
        }
    }

    template <class T>
    void runWatch(int id, const std::function<T(Connection&)>& query, const std::function<void(const T&)>& onResult) {
        auto future = QtConcurrent::run(&pool_, [this, query] {
            Outcome<T> out;
            try {
                out.value.emplace(query(connection()));
            } catch (...) {
                out.error = std::current_exception();
            }
            return out;
        });
        auto* watcher = new QFutureWatcher<Outcome<T>>(this);
        QObject::connect(watcher, &QFutureWatcher<Outcome<T>>::finished, this, [this, watcher, id, onResult] {
            watcher->deleteLater();
            if (!watchAlive(id)) return;
            try {
                onResult(watcher->result().take());
            } catch (const std::exception& e) {
                logWatchFailure(e.what());
            }
        });
        watcher->setFuture(future);
    }

    Connection& connection(); // worker thread only; opens lazily
    void afterCommit(Connection& c);
    int addWatch(std::set<std::string> tables, std::function<void(int)> run);
    void removeWatch(int id);
    bool watchAlive(int id) const;
    void notifyTables(const std::set<std::string>& tables); // UI thread
    static void logWatchFailure(const std::string& error);

    std::function<std::string()> pathProvider_;
    std::function<void(Connection&)> onOpen_;
    QThreadPool pool_;
    std::unique_ptr<Connection> connection_;
    std::multimap<std::string, std::string> propagation_;
    struct Watch {
        std::set<std::string> tables;
        std::function<void(int)> run;
    };
    std::map<int, Watch> watches_;
    int nextWatch_ = 1;
    std::shared_ptr<void> life_ = std::make_shared<int>(0); // handles outliving the worker see it expire
};

} // namespace orbelle::db
