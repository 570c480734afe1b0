#include "database/database.h"

#include "common/app_path.h"
#include "database/table.h"

#include <QCoroTask>

namespace orbelle::db {

Database::Database(std::function<QCoro::Task<std::string>()> path) : pathSource_(std::move(path)) {}

Database::~Database() { close(); }

QCoro::Task<DatabaseWorker*> Database::worker() {
    if (!worker_) {
        if (!path_) path_ = co_await pathSource_();
        if (!worker_) {
            const std::string p = *path_;
            worker_ = std::make_unique<DatabaseWorker>([p] { return p; }, [](Connection& c) { openSchema(c); });
            for (const auto& [from, to] : schemaPropagation()) worker_->addPropagation(from, to);
        }
    }
    co_return worker_.get();
}

QCoro::Task<int> Database::deleteProfile(std::int64_t profileId) {
    auto deleteRow = [profileId](Connection& c) { return remove(c, "profiles", "id = ?", {profileId}); };
    co_return co_await write(std::move(deleteRow)); // named first: GCC 12 mishandles lambdas inside co_await
}

void Database::close() {
    if (worker_) worker_->waitForIdle();
    worker_.reset();
}

namespace {
Database* installed = nullptr;
}

Database& database() {
    if (installed) return *installed;
    static Database db([]() -> QCoro::Task<std::string> { co_return co_await appPath().databasePath(); });
    return db;
}

void setDatabase(Database* db) { installed = db; }

} // namespace orbelle::db
