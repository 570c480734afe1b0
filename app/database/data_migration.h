// The start-up step that turns what an earlier installation left in the preferences store into this
// run's settings: the data-layout migration (data version "version", current 1; the oldest layout
// moves its content into the database) and the one-time settings corrections ("upgradeVersion",
// current 6).
//
//   Config config = co_await migration().run(appMigrationStore());
#pragma once

#include "app/common/service.h"
#include "app/models/config.h"
#include "app/models/legacy_migration.h"

#include <qcoro/qcorofwd.h>

#include <functional>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>

namespace orbelle {

class Preferences;
namespace db {
class Database;
}

// A state the migration cannot go on from ("Local data version 2 is newer than 1.").
class StateError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

inline constexpr int kLocalDataVersion = 1;
inline constexpr int kSettingsUpgradeVersion = 6;

// What the migration reads and writes. Its operations are listed once, as entries X(result, name,
// parameters, arguments), for the interface, the application's store and the store that follows the
// test scopes:
//   saveConfig     false (or a throw) when the settings were not saved; the application's store
//                  keeps the document's secrets in the secure store first
//   joinSecrets    the settings with the secrets that the secure store keeps for the document
//   isAvailable    whether the preferences store opened
//   convertLegacy  the legacy conversion on a background worker
//   undoRestore    takes the restored rows out again, so that a migration repeated at the next start
//                  (after the settings could not be saved) does not store them twice under new ids
#define ORBELLE_MIGRATION_STORE_OPERATIONS(X)                                                                \
    X(std::optional<Json>, getConfigMap, (), ())                                                             \
    X(std::optional<Json>, getClashConfigMap, (), ())                                                        \
    X(void, clearClashConfig, (), ())                                                                        \
    X(int, getVersion, (), ())                                                                               \
    X(void, setVersion, (int version), (version))                                                            \
    X(int, getUpgradeVersion, (), ())                                                                        \
    X(void, setUpgradeVersion, (int version), (version))                                                     \
    X(bool, saveConfig, (Config config), (std::move(config)))                                                \
    X(Config, joinSecrets, (Config config), (std::move(config)))                                             \
    X(bool, isAvailable, (), ())                                                                             \
    X(MigrationData, convertLegacy, (Json map), (std::move(map)))                                            \
    X(void, restore, (MigrationData data), (std::move(data)))                                                \
    X(void, undoRestore, (MigrationData data), (std::move(data)))

class MigrationStore {
public:
    virtual ~MigrationStore() = default;
#define ORBELLE_MIGRATION_STORE_PURE(Result, name, parameters, arguments)                                    \
    virtual QCoro::Task<Result> name parameters = 0;
    ORBELLE_MIGRATION_STORE_OPERATIONS(ORBELLE_MIGRATION_STORE_PURE)
#undef ORBELLE_MIGRATION_STORE_PURE
};

// The preferences store and the database.
class AppMigrationStore : public MigrationStore {
public:
    using Convert = std::function<QCoro::Task<MigrationData>(Json)>;
    // `convert` defaults to oldToNowTask (the application's home directory).
    AppMigrationStore(Preferences& preferences, db::Database& database, Convert convert = {});

#define ORBELLE_MIGRATION_STORE_OVERRIDE(Result, name, parameters, arguments)                                \
    QCoro::Task<Result> name parameters override;
    ORBELLE_MIGRATION_STORE_OPERATIONS(ORBELLE_MIGRATION_STORE_OVERRIDE)
#undef ORBELLE_MIGRATION_STORE_OVERRIDE

private:
    Preferences& preferences_;
    db::Database& database_;
    Convert convert_;
};

class Migration {
public:
    // This run's settings; throws StateError as described above, and passes on failures of the
    // legacy conversion and of the database restore.
    QCoro::Task<Config> run(MigrationStore& store) const;

    // The settings corrections of upgrade step `step` (1 to 6).
    static Config applyUpgradeStep(int step, Config config);
};

extern const Service<Migration> migrationService;
Migration& migration();
// The store over the preferences and the database that answer at each call.
extern const Service<MigrationStore> appMigrationStoreService;
MigrationStore& appMigrationStore();

} // namespace orbelle
