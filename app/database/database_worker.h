// The one connection of the process, on its own worker thread. Callers co_await results; writes run
// in a transaction and, after the commit, every watched query over a touched table runs again.
//
//   DatabaseWorker db(pathProvider, openHook);
//   auto rows = co_await db.read([](db::Connection& c) { return c.query("SELECT ..."); });
//   co_await db.write([](db::Connection& c) { c.execute("INSERT ...", {...}); });
//   auto w = db.watch<std::vector<Rule>>({"rules"}, queryFn, [](const auto& rules) { ... });
//   // w is a Subscription: the watch ends with it.
#pragma once

#include "app/database/statement.h"

#include <QObject>

#include <functional>
#include <map>
#include <memory>
#include <set>
#include <string>

class QThreadPool;
template <typename T> class QFuture;

namespace orbelle::db {

class DatabaseWorker : public QObject, public StatementRunner {
public:
    // Opens the file on the worker at the first statement: pathProvider gives the path and
    // onOpen(connection) creates or upgrades the schema (it may throw; the next statement retries).
    DatabaseWorker(std::function<std::string()> pathProvider, std::function<void(Connection&)> onOpen);
    ~DatabaseWorker() override;

    // A delete in `from` also counts as a write of `to` (cascades SQLite performs itself).
    void addPropagation(std::string from, std::string to);

    QCoro::Task<void> run(Statement statement, bool transactional) override;
    Subscription watchRun(std::set<std::string> tables, WatchRun run) override;

    // Blocks until every queued statement has run (tests and shutdown).
    void waitForIdle();

private:
    // The statement's own exception comes back through the future.
    QFuture<void> submit(Statement statement, bool transactional);
    void startWatch(int id, std::function<std::shared_ptr<const void>(Connection&)> query);
    Connection& connection(); // worker thread only; opens lazily
    void afterCommit(Connection& c);
    void removeWatch(int id);
    bool watchAlive(int id) const;
    void notifyTables(const std::set<std::string>& tables); // UI thread
    static void logWatchFailure(const std::string& error);

    std::function<std::string()> pathProvider_;
    std::function<void(Connection&)> onOpen_;
    std::unique_ptr<QThreadPool> pool_;
    std::unique_ptr<Connection> connection_;
    std::multimap<std::string, std::string> propagation_;
    struct Watch {
        std::set<std::string> tables;
        WatchRun run;
    };
    std::map<int, Watch> watches_;
    int nextWatch_ = 1;
    std::shared_ptr<void> life_ = std::make_shared<int>(0); // handles outliving the worker see it expire
};

} // namespace orbelle::db
