/*
 * Joins the typed data layer to one worker that owns the SQLite connection. Statements and watches
 * both depend on worker(), which resolves the path and builds the worker on first use. A watch
 * requested before that is bound once the worker exists, and its subscription holds the state that
 * covers both cases. Writes that also involve an age key finish the rows first and touch the
 * secure store afterwards, since the two cannot share a transaction. The worker and path members
 * are used without a lock, so calls must come from one thread.
 */
#include "app/database/database.h"
#include "app/database/database_worker.h"

#include "app/common/app_path.h"
#include "app/common/secure_store.h"
#include "app/database/daos.h"
#include "app/database/row_records.h"
#include "app/database/table.h"

#include <QCoroTask>

namespace orbelle::db {

namespace {
// One watch of the typed layer; its subscription owns it.
struct DatabaseWatchState {
    // Set by the subscription's cancel, so that a watch still waiting for the path does not bind
    // afterwards.
    bool cancelled = false;
    Subscription handle;
    std::shared_ptr<void> keep;
};
} // namespace

// Rows keep the order of the calls, and run() replays them in that order. Nothing reaches the
// database until then.
void Batch::insertAllOnConflictUpdate(std::string table, std::vector<ColumnValues> rows) {
    for (auto& row : rows)
        writes_.emplace_back(table, std::move(row));
}

void Batch::run(Connection& c) const {
    for (const auto& [table, row] : writes_)
        db::put(c, table, row);
}

struct Database::Daos {
    Database& db;
#define ORBELLE_DAO_MEMBER(Type, accessor) Type accessor{db};
    ORBELLE_DATABASE_DAOS(ORBELLE_DAO_MEMBER)
#undef ORBELLE_DAO_MEMBER
};

Database::Database(std::function<QCoro::Task<std::string>()> path, SecureStore* secrets)
    : pathSource_(std::move(path)), secrets_(secrets), daos_(new Daos{*this}) {}

Database::~Database() {
    close();
}

SecureStore& Database::secrets() const {
    return secrets_ ? *secrets_ : secureStore();
}

QCoro::Task<DatabaseWorker*> Database::worker() {
    if (!worker_) {
        if (!path_) path_ = co_await pathSource_();
        // Checked again because two first callers can both be suspended on the path. The one that
        // resumes second must reuse the existing worker, or it would replace one that already has
        // statements and watches.
        if (!worker_) {
            const std::string p = *path_;
            worker_ =
                std::make_unique<DatabaseWorker>([p] { return p; }, [](Connection& c) { openSchema(c); });
            // Registered before the worker is handed out, because its thread reads these rules
            // after each commit.
            for (const auto& [from, to] : schemaPropagation())
                worker_->addPropagation(from, to);
        }
    }
    co_return worker_.get();
}

QCoro::Task<void> Database::run(Statement statement, bool transactional) {
    DatabaseWorker* w = co_await worker();
    co_await w->run(std::move(statement), transactional);
}

Subscription Database::watchRun(std::set<std::string> tables, WatchRun run) {
    return bindWatch(std::move(tables), std::move(run), nullptr);
}

Subscription Database::bindWatch(std::set<std::string> tables, WatchRun run, std::shared_ptr<void> keep) {
    auto state = std::make_shared<DatabaseWatchState>();
    state->keep = std::move(keep);
    if (worker_) {
        state->handle = worker_->watchRun(std::move(tables), std::move(run));
    } else {
        // The path is resolved asynchronously the first time; bind once it is known, unless cancelled.
        auto later = [](Database* self, std::weak_ptr<DatabaseWatchState> weak, std::set<std::string> watched,
                        WatchRun bound) -> QCoro::Task<void> {
            // The lambda captures nothing: its closure is gone by the time the coroutine resumes,
            // while parameters live on in the coroutine frame. The weak pointer lets a dropped
            // subscription end the pending bind.
            DatabaseWorker* w = co_await self->worker();
            auto s = weak.lock();
            if (s && !s->cancelled) s->handle = w->watchRun(std::move(watched), std::move(bound));
        };
        detachFor(std::weak_ptr<DatabaseWatchState>(state),
                  later(this, state, std::move(tables), std::move(run)));
    }
    return Subscription([state] {
        state->cancelled = true;
        state->handle.cancel();
        // For a query with a finishing step this drops its generation counter, so a result still
        // being finished finds the counter expired and is not delivered.
        state->keep.reset();
    });
}

// The row goes first: if the delete throws, the key stays with the profile that still needs it.
// The key entry is removed even when no row matched and the result is 0.
QCoro::Task<int> Database::deleteProfile(std::int64_t profileId) {
    auto deleteRow = [profileId](Connection& c) { return remove(c, "profiles", "id = ?", {profileId}); };
    const int deleted =
        co_await write(std::move(deleteRow)); // named first: GCC 12 mishandles lambdas inside co_await
    co_await secrets().remove(ageSecretKeyEntry(profileId));
    co_return deleted;
}

// Rules go before disabled_rules, because the second delete looks for rules that no longer exist.
// If profile 7 is missing, its rule 12 is deleted first, and then a pair naming rule 12 goes too.
// Rules with a null profile_id belong to no profile and are kept.
void Database::purgeOrphans(Connection& c) {
    c.exec("DELETE FROM rules WHERE profile_id IS NOT NULL AND profile_id NOT IN (SELECT id FROM profiles)");
    c.exec("DELETE FROM disabled_rules WHERE profile_id NOT IN (SELECT id FROM profiles) OR rule_id NOT IN "
           "(SELECT id "
           "FROM rules)");
    c.exec("DELETE FROM proxy_groups WHERE profile_id NOT IN (SELECT id FROM profiles)");
    c.exec("DELETE FROM proxy_dialers WHERE profile_id NOT IN (SELECT id FROM profiles) OR proxy_id NOT IN "
           "(SELECT id "
           "FROM custom_proxies)");
}

QCoro::Task<void> Database::restore(std::vector<Profile> profiles, std::vector<Script> scripts,
                                    std::vector<Rule> rules, std::vector<DisabledRule> disabledRules,
                                    std::vector<ProxyGroup> proxyGroups,
                                    std::vector<ClashProvider> clashProviders) {
    if (profiles.empty() && scripts.empty() && rules.empty() && disabledRules.empty() &&
        proxyGroups.empty() && clashProviders.empty())
        co_return;
    // Conversions first: a record that cannot be stored fails the restore before any statement.
    Batch batch;
    std::vector<ProfilesCompanion> profileRows;
    for (const auto& p : profiles)
        profileRows.push_back(toCompanion(p));
    profilesDao().putAllWithBatch(batch, profileRows);
    scriptsDao().putAllWithBatch(batch, scripts);
    rulesDao().putAllWithBatch(batch, rules, disabledRules);
    proxyGroupsDao().putAllWithBatch(batch, proxyGroups);
    clashProvidersDao().putAllWithBatch(batch, clashProviders);
    // Upserts by key: running the same payload again leaves the tables as they are.
    auto run = [batch = std::move(batch)](Connection& c) {
        // Puts foreign key checks off until the commit, so rows may arrive before their parents
        // and orphans can be purged before they would fail it. SQLite resets this setting at the
        // end of each transaction.
        c.exec("PRAGMA defer_foreign_keys = ON");
        batch.run(c);
        purgeOrphans(c);
    };
    co_await write(std::move(run));
    // Keys are stored only after the rows are written, so a failed restore leaves the secure store
    // untouched. An empty key writes nothing and leaves an existing entry in place.
    for (const auto& p : profiles)
        if (!p.ageSecretKey.empty()) co_await secrets().write(ageSecretKeyEntry(p.id), p.ageSecretKey);
}

// The resolved path is kept, so a later statement builds a new worker on the same path without
// asking the source again.
void Database::close() {
    if (worker_) worker_->waitForIdle();
    worker_.reset();
}

#define ORBELLE_DAO_ACCESSOR(Type, accessor)                                                                 \
    Type& Database::accessor() {                                                                             \
        return daos_->accessor;                                                                              \
    }
ORBELLE_DATABASE_DAOS(ORBELLE_DAO_ACCESSOR)
#undef ORBELLE_DAO_ACCESSOR

namespace {}

const Service<Database> databaseService{
    "database", [] {
        return std::make_shared<Database>(
            []() -> QCoro::Task<std::string> { co_return co_await appPath().databasePath(); });
    }};

Database& database() {
    return databaseService.get();
}

} // namespace orbelle::db
