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

// What the migration reads and writes.
class MigrationStore {
public:
    virtual ~MigrationStore() = default;
    virtual QCoro::Task<std::optional<Json>> getConfigMap() = 0;
    virtual QCoro::Task<std::optional<Json>> getClashConfigMap() = 0;
    virtual QCoro::Task<void> clearClashConfig() = 0;
    virtual QCoro::Task<int> getVersion() = 0;
    virtual QCoro::Task<void> setVersion(int version) = 0;
    virtual QCoro::Task<int> getUpgradeVersion() = 0;
    virtual QCoro::Task<void> setUpgradeVersion(int version) = 0;
    // False (or a throw) when the settings were not saved.
    virtual QCoro::Task<bool> saveConfig(Config config) = 0;
    // The settings with the secrets that the secure store keeps for the document.
    virtual QCoro::Task<Config> joinSecrets(Config config) = 0;
    // Whether the preferences store opened.
    virtual QCoro::Task<bool> isAvailable() = 0;
    // The legacy conversion on a background worker.
    virtual QCoro::Task<MigrationData> convertLegacy(Json map) = 0;
    virtual QCoro::Task<void> restore(MigrationData data) = 0;
    // Takes the restored rows out again, so that a migration repeated at the next start (after the
    // settings could not be saved) does not store them twice under new ids.
    virtual QCoro::Task<void> undoRestore(MigrationData data) = 0;
};

// The preferences store and the database.
class AppMigrationStore : public MigrationStore {
public:
    using Convert = std::function<QCoro::Task<MigrationData>(Json)>;
    // `convert` defaults to oldToNowTask (the application's home directory).
    AppMigrationStore(Preferences& preferences, db::Database& database, Convert convert = {});

    QCoro::Task<std::optional<Json>> getConfigMap() override;
    QCoro::Task<std::optional<Json>> getClashConfigMap() override;
    QCoro::Task<void> clearClashConfig() override;
    QCoro::Task<int> getVersion() override;
    QCoro::Task<void> setVersion(int version) override;
    QCoro::Task<int> getUpgradeVersion() override;
    QCoro::Task<void> setUpgradeVersion(int version) override;
    // Stores the document's secrets in the secure store first.
    QCoro::Task<bool> saveConfig(Config config) override;
    QCoro::Task<Config> joinSecrets(Config config) override;
    QCoro::Task<bool> isAvailable() override;
    QCoro::Task<MigrationData> convertLegacy(Json map) override;
    QCoro::Task<void> restore(MigrationData data) override;
    QCoro::Task<void> undoRestore(MigrationData data) override;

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
