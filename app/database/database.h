// The application's one database: "database.sqlite" in the data directory, opened lazily on its
// worker at the first statement (created or upgraded to the current schema, foreign keys on).
#pragma once

#include "database/database_worker.h"
#include "database/schema.h"

#include <QCoroTask>

#include <functional>
#include <memory>
#include <optional>
#include <string>

namespace orbelle::db {

class Database {
public:
    // `path` is resolved at the first statement (the app's database path unless a test gives one).
    explicit Database(std::function<QCoro::Task<std::string>()> path);
    ~Database();

    // The worker, after resolving the path once.
    QCoro::Task<DatabaseWorker*> worker();

    template <class F>
    auto read(F fn) -> QCoro::Task<std::invoke_result_t<F, Connection&>> {
        DatabaseWorker* w = co_await worker();
        co_return co_await w->read(std::move(fn));
    }
    template <class F>
    auto write(F fn) -> QCoro::Task<std::invoke_result_t<F, Connection&>> {
        DatabaseWorker* w = co_await worker();
        co_return co_await w->write(std::move(fn));
    }

    // Deletes the profile; its rules, disabled pairs, groups and dialer rows go with it.
    QCoro::Task<int> deleteProfile(std::int64_t profileId);
    // Waits for queued work and closes the connection (clearing app data, exit).
    void close();

private:
    std::function<QCoro::Task<std::string>()> pathSource_;
    std::optional<std::string> path_;
    std::unique_ptr<DatabaseWorker> worker_;
};

// The process-wide database at the app's path; a test may install its own.
Database& database();
void setDatabase(Database* db);

} // namespace orbelle::db
