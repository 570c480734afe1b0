// The application's one database: "database.sqlite" in the data directory, opened lazily on its
// worker at the first statement (created or upgraded to the current schema, foreign keys on).
//
//   auto profiles = co_await database().profilesDao().query().get();
//   Subscription w = database().rulesDao().queryGlobalRules().watch([](const std::vector<Rule>& r) { ... });
//   co_await database().put(toCompanion(script));
#pragma once

#include "app/common/async_utils.h"
#include "app/common/service.h"
#include "app/common/subscription.h"
#include "app/database/columns.h"
#include "app/database/schema.h"
#include "app/database/statement.h"
#include "app/database/table.h"

#include <QCoroTask>

#include <functional>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

namespace orbelle {
class SecureStore;
struct Profile;
struct Script;
struct Rule;
struct DisabledRule;
struct ProxyGroup;
struct ClashProvider;
} // namespace orbelle

namespace orbelle::db {

// The database's data-access objects (database/daos.h), each with its accessor.
#define ORBELLE_DATABASE_DAOS(DAO)                                                                           \
    DAO(ProfilesDao, profilesDao)                                                                            \
    DAO(ScriptsDao, scriptsDao)                                                                              \
    DAO(RulesDao, rulesDao)                                                                                  \
    DAO(ProxyGroupsDao, proxyGroupsDao)                                                                      \
    DAO(ClashProvidersDao, clashProvidersDao)                                                                \
    DAO(CustomProxiesDao, customProxiesDao)                                                                  \
    DAO(ProxyDialersDao, proxyDialersDao)                                                                    \
    DAO(MitmModulesDao, mitmModulesDao)                                                                      \
    DAO(IconSetsDao, iconSetsDao)

#define ORBELLE_DAO_CLASS(Type, accessor) class Type;
ORBELLE_DATABASE_DAOS(ORBELLE_DAO_CLASS)
#undef ORBELLE_DAO_CLASS

// Statements collected for one go inside the surrounding transaction (the restore's writes).
class Batch {
public:
    void insertAllOnConflictUpdate(std::string table, std::vector<ColumnValues> rows);
    // Each companion after its integrity check (as an insert); a failing one throws before any write.
    template <CompanionRecord Comp> void insertAllOnConflictUpdate(const std::vector<Comp>& companions) {
        using Raw = typename Comp::Row;
        std::vector<ColumnValues> rows;
        rows.reserve(companions.size());
        for (const auto& companion : companions) {
            ColumnValues row = toColumns(companion);
            throwIfInvalid(TableOf<Raw>::name, validateIntegrity<Raw>(row, true));
            rows.push_back(std::move(row));
        }
        insertAllOnConflictUpdate(std::string(TableOf<Raw>::name), std::move(rows));
    }
    void run(Connection& c) const;
    bool empty() const { return writes_.empty(); }

private:
    std::vector<std::pair<std::string, ColumnValues>> writes_;
};

class Database : public StatementRunner {
public:
    // `path` is resolved at the first statement (the app's database path unless a test gives one);
    // `secrets` keeps the profiles' age keys (the process-wide secure store when null).
    explicit Database(std::function<QCoro::Task<std::string>()> path, SecureStore* secrets = nullptr);
    ~Database() override;

    // The worker, after resolving the path once.
    QCoro::Task<DatabaseWorker*> worker();
    SecureStore& secrets() const;

    QCoro::Task<void> run(Statement statement, bool transactional) override;
    // Safe to keep after the database has closed.
    Subscription watchRun(std::set<std::string> tables, WatchRun run) override;

    // Inserts the companion's row or updates the present columns of the row with its key.
    template <CompanionRecord Comp> QCoro::Task<std::int64_t> put(Comp companion);

    // Deletes the profile and its age key; its rules, disabled pairs, groups and dialer rows go with it.
    QCoro::Task<int> deleteProfile(std::int64_t profileId);

    // Writes the legacy migration's payload in one transaction and purges rows that point at
    // nothing. Repeating it with the same payload changes nothing.
    QCoro::Task<void> restore(std::vector<Profile> profiles, std::vector<Script> scripts,
                              std::vector<Rule> rules, std::vector<DisabledRule> disabledRules,
                              std::vector<ProxyGroup> proxyGroups, std::vector<ClashProvider> clashProviders);

    // Waits for queued work and closes the connection (clearing app data, exit).
    void close();

#define ORBELLE_DAO_ACCESSOR(Type, accessor) Type& accessor();
    ORBELLE_DATABASE_DAOS(ORBELLE_DAO_ACCESSOR)
#undef ORBELLE_DAO_ACCESSOR

private:
    template <class> friend class Query;
    // `keep` lives as long as the watch.
    Subscription bindWatch(std::set<std::string> tables, WatchRun run, std::shared_ptr<void> keep);
    static void purgeOrphans(Connection& c);

    std::function<QCoro::Task<std::string>()> pathSource_;
    std::optional<std::string> path_;
    SecureStore* secrets_;
    std::unique_ptr<DatabaseWorker> worker_;
    struct Daos;
    std::unique_ptr<Daos> daos_;
};

template <CompanionRecord Comp> QCoro::Task<std::int64_t> Database::put(Comp companion) {
    auto write1 = [companion = std::move(companion)](Connection& c) { return db::put(c, companion); };
    co_return co_await write(std::move(write1));
}

// A query of the typed layer: run it once (get) or watch it. `complete`, when given, finishes each
// result on the UI thread (the profiles' age keys come from the secure store).
template <class T> class Query {
public:
    using Fetch = std::function<std::vector<T>(Connection&)>;
    using Complete = std::function<QCoro::Task<std::vector<T>>(std::vector<T>)>;
    using OnResult = std::function<void(const std::vector<T>&)>;

    Query(Database& db, std::set<std::string> tables, Fetch fetch, Complete complete = {})
        : db_(&db), tables_(std::move(tables)), fetch_(std::move(fetch)), complete_(std::move(complete)) {}

    QCoro::Task<std::vector<T>> get() const { return runGet(db_, fetch_, complete_); }
    QCoro::Task<std::optional<T>> getSingleOrNull() const { return runSingle(db_, fetch_, complete_); }
    // Only the latest result is delivered when finishing takes longer than the next change.
    Subscription watch(OnResult onResult) const;
    // Inside a statement already running on the worker (no finishing step).
    std::vector<T> fetch(Connection& c) const { return fetch_(c); }
    const std::set<std::string>& tables() const { return tables_; }

private:
    static QCoro::Task<std::vector<T>> runGet(Database* db, Fetch fetch, Complete complete) {
        std::vector<T> rows = co_await db->read(std::move(fetch));
        if (complete) rows = co_await complete(std::move(rows));
        co_return rows;
    }
    static QCoro::Task<std::optional<T>> runSingle(Database* db, Fetch fetch, Complete complete) {
        std::vector<T> rows = co_await runGet(db, std::move(fetch), std::move(complete));
        if (rows.empty()) co_return std::nullopt;
        if (rows.size() > 1) throw std::logic_error("expected one row, got " + std::to_string(rows.size()));
        co_return std::optional<T>(std::move(rows.front()));
    }
    struct Latest {
        std::uint64_t generation = 0;
    };
    static QCoro::Task<void> finish(std::weak_ptr<Latest> latest, std::uint64_t generation, Complete complete,
                                    std::vector<T> rows, OnResult onResult) {
        std::vector<T> done = co_await complete(std::move(rows));
        auto alive = latest.lock();
        if (alive && alive->generation == generation) onResult(done);
    }

    Database* db_;
    std::set<std::string> tables_;
    Fetch fetch_;
    Complete complete_;
};

template <class T> Subscription Query<T>::watch(OnResult onResult) const {
    if (!complete_) return db_->watch<std::vector<T>>(tables_, fetch_, std::move(onResult));
    auto latest = std::make_shared<Latest>();
    std::weak_ptr<Latest> weak = latest;
    auto complete = complete_;
    std::function<void(const std::vector<T>&)> deliver = [weak, complete,
                                                          onResult](const std::vector<T>& rows) {
        auto alive = weak.lock();
        if (!alive) return;
        detachFor(weak, finish(weak, ++alive->generation, complete, rows, onResult));
    };
    return db_->bindWatch(tables_, makeWatchRun<std::vector<T>>(fetch_, std::move(deliver)),
                          std::move(latest));
}

// The database at the app's path; a test overrides databaseService with its own.
extern const Service<Database> databaseService;
Database& database();

} // namespace orbelle::db
