/*
 * Runs database work one task at a time on a single pool thread, and repeats watched queries when
 * their tables change. A transactional statement commits, its touched tables are widened by the
 * propagation rules, and the set is posted back to the thread of this object. There, notifyTables
 * queues the affected queries again, and their results return to the same thread for delivery. The
 * connection is used on the pool thread, while the watch list stays on the object's thread, so
 * neither needs a lock.
 */
#include "app/database/database_worker.h"

#include "app/common/async_utils.h"
#include "app/common/errors.h"
#include "app/common/print.h"

#include <QCoroFuture>
#include <QFutureWatcher>
#include <QMetaObject>
#include <QThreadPool>

#include <exception>

namespace orbelle::db {

DatabaseWorker::DatabaseWorker(std::function<std::string()> pathProvider,
                               std::function<void(Connection&)> onOpen)
    : pathProvider_(std::move(pathProvider)), onOpen_(std::move(onOpen)),
      pool_(std::make_unique<QThreadPool>()) {
    // One thread that never expires: the connection stays on it for the life of the process.
    pool_->setMaxThreadCount(1);
    pool_->setExpiryTimeout(-1);
}

// Queued tasks capture this object and use its connection, so they must all finish before any
// member is destroyed.
DatabaseWorker::~DatabaseWorker() {
    pool_->waitForDone();
    // Close on the worker's own thread is not required by SQLite; the pool has stopped by now.
    connection_.reset();
}

void DatabaseWorker::addPropagation(std::string from, std::string to) {
    propagation_.emplace(std::move(from), std::move(to));
}

void DatabaseWorker::waitForIdle() {
    pool_->waitForDone();
}

namespace {
void runInTransaction(Connection& c, const Statement& statement) {
    // Takes the write lock at the start, so a busy database fails here and not halfway through the
    // statement.
    c.exec("BEGIN IMMEDIATE");
    try {
        statement(c);
        c.exec("COMMIT");
    } catch (...) {
        try {
            c.exec("ROLLBACK");
        } catch (...) {
        }
        // The changes were undone, so their tables must not be announced by the next successful
        // commit. A failing rollback is swallowed above so that the caller gets the original
        // error.
        c.takeTouchedTables();
        throw;
    }
}
} // namespace

QFuture<void> DatabaseWorker::submit(Statement statement, bool transactional) {
    return runOnWorker<void>(pool_.get(), [this, statement = std::move(statement), transactional] {
        Connection& c = connection();
        if (transactional) {
            runInTransaction(c, statement);
            // Reached only when the commit succeeded, since an exception skips it. Statements run
            // without a transaction do not notify watches themselves.
            afterCommit(c);
        } else {
            statement(c);
        }
    });
}

QCoro::Task<void> DatabaseWorker::run(Statement statement, bool transactional) {
    co_await submit(std::move(statement), transactional);
}

// Called from pool tasks only, which is why the lazy opening needs no lock.
Connection& DatabaseWorker::connection() {
    if (!connection_) {
        auto c = std::make_unique<Connection>(pathProvider_());
        onOpen_(*c); // throws: the connection is dropped and the next statement tries again
        // Discards the tables touched while opening the schema, or the first commit would report
        // them as its own changes.
        c->takeTouchedTables();
        connection_ = std::move(c);
    }
    return *connection_;
}

void DatabaseWorker::afterCommit(Connection& c) {
    std::set<std::string> tables = c.takeTouchedTables();
    if (tables.empty()) return;
    // Close over the propagation rules (they chain: profiles -> rules -> disabled_rules).
    std::vector<std::string> pending(tables.begin(), tables.end());
    // With only profiles touched, the loop adds rules and then, from rules, disabled_rules. A
    // table is queued only when it is new to the set, so rules that form a cycle still end.
    while (!pending.empty()) {
        std::string t = pending.back();
        pending.pop_back();
        auto [b, e] = propagation_.equal_range(t);
        for (auto it = b; it != e; ++it)
            if (tables.insert(it->second).second) pending.push_back(it->second);
    }
    QMetaObject::invokeMethod(
        this, [this, tables] { notifyTables(tables); }, Qt::QueuedConnection);
}

// The query also runs once straight away, so a watch gets a first result without waiting for a
// change.
Subscription DatabaseWorker::watchRun(std::set<std::string> tables, WatchRun run) {
    int id = nextWatch_++;
    auto query = run.query;
    watches_[id] = Watch{std::move(tables), std::move(run)};
    startWatch(id, std::move(query));
    std::weak_ptr<void> life = life_;
    return Subscription(
        [this, id, life] {
            // A subscription may outlive the worker, and the expired token then keeps cancel from
            // touching a destroyed object.
            if (!life.expired()) removeWatch(id);
        },
        life_);
}

// The worker gets its own copy of the query; the result is delivered only while the watch lives.
void DatabaseWorker::startWatch(int id, std::function<std::shared_ptr<const void>(Connection&)> query) {
    using Result = std::shared_ptr<const void>;
    QFuture<Result> future =
        runOnWorker<Result>(pool_.get(), [this, query = std::move(query)] { return query(connection()); });
    auto* watcher = new QFutureWatcher<Result>(this);
    QObject::connect(watcher, &QFutureWatcher<Result>::finished, this, [this, watcher, id] {
        watcher->deleteLater();
        // The watch may have been removed while its query ran. Looking it up by id drops such a
        // result.
        auto it = watches_.find(id);
        if (it == watches_.end()) return;
        Result value;
        try {
            value = watcher->result();
        } catch (...) {
            // The watch stays registered after a failed query, so the next change to its tables
            // tries again.
            logWatchFailure(errorText(std::current_exception()));
            return;
        }
        try {
            auto deliver = it->second.run.deliver; // the callback may end its own watch
            deliver(value.get());
        } catch (const std::exception& e) {
            logWatchFailure(e.what());
        }
    });
    watcher->setFuture(future);
}

void DatabaseWorker::removeWatch(int id) {
    watches_.erase(id);
}

bool DatabaseWorker::watchAlive(int id) const {
    return watches_.count(id) > 0;
}

void DatabaseWorker::notifyTables(const std::set<std::string>& tables) {
    std::vector<std::pair<int, std::function<std::shared_ptr<const void>(Connection&)>>> due;
    for (const auto& [id, w] : watches_)
        for (const auto& t : w.tables)
            if (tables.count(t)) {
                due.emplace_back(id, w.run.query);
                // One match is enough: a watch on rules and disabled_rules runs its query once
                // when both changed.
                break;
            }
    for (auto& [id, query] : due)
        if (watchAlive(id)) startWatch(id, std::move(query));
}

void DatabaseWorker::logWatchFailure(const std::string& error) {
    commonPrint().log("Watched query failed: " + error, LogLevel::warning);
}

} // namespace orbelle::db
