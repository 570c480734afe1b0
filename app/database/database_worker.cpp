#include "database/database_worker.h"

#include "common/print.h"

#include <QMetaObject>

namespace orbelle::db {

void WatchHandle::release() {
    if (db_ && !life_.expired()) db_->removeWatch(id_);
    db_ = nullptr;
}

WatchHandle& WatchHandle::operator=(WatchHandle&& o) noexcept {
    if (this != &o) {
        release();
        db_ = o.db_;
        id_ = o.id_;
        life_ = std::move(o.life_);
        o.db_ = nullptr;
    }
    return *this;
}

WatchHandle::~WatchHandle() { release(); }

DatabaseWorker::DatabaseWorker(std::function<std::string()> pathProvider, std::function<void(Connection&)> onOpen)
    : pathProvider_(std::move(pathProvider)), onOpen_(std::move(onOpen)) {
    // One thread that never expires: the connection stays on it for the life of the process.
    pool_.setMaxThreadCount(1);
    pool_.setExpiryTimeout(-1);
}

DatabaseWorker::~DatabaseWorker() {
    pool_.waitForDone();
    // Close on the worker's own thread is not required by SQLite; the pool has stopped by now.
    connection_.reset();
}

void DatabaseWorker::addPropagation(std::string from, std::string to) {
    propagation_.emplace(std::move(from), std::move(to));
}

void DatabaseWorker::waitForIdle() { pool_.waitForDone(); }

Connection& DatabaseWorker::connection() {
    if (!connection_) {
        auto c = std::make_unique<Connection>(pathProvider_());
        onOpen_(*c); // throws: the connection is dropped and the next statement tries again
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
    while (!pending.empty()) {
        std::string t = pending.back();
        pending.pop_back();
        auto [b, e] = propagation_.equal_range(t);
        for (auto it = b; it != e; ++it)
            if (tables.insert(it->second).second) pending.push_back(it->second);
    }
    QMetaObject::invokeMethod(this, [this, tables] { notifyTables(tables); }, Qt::QueuedConnection);
}

int DatabaseWorker::addWatch(std::set<std::string> tables, std::function<void(int)> run) {
    int id = nextWatch_++;
    watches_[id] = Watch{std::move(tables), run};
    run(id);
    return id;
}

void DatabaseWorker::removeWatch(int id) { watches_.erase(id); }

bool DatabaseWorker::watchAlive(int id) const { return watches_.count(id) > 0; }

void DatabaseWorker::notifyTables(const std::set<std::string>& tables) {
    std::vector<std::pair<int, std::function<void(int)>>> due;
    for (const auto& [id, w] : watches_)
        for (const auto& t : w.tables)
            if (tables.count(t)) {
                due.emplace_back(id, w.run);
                break;
            }
    for (auto& [id, run] : due)
        if (watchAlive(id)) run(id);
}

void DatabaseWorker::logWatchFailure(const std::string& error) {
    commonPrint().log("Watched query failed: " + error, LogLevel::warning);
}

} // namespace orbelle::db
