/*
 * Brings stored settings to the current layout and applies numbered setting upgrades.
 * `Migration::run` reads the stored map, lets `migrateLayout` convert older data, restore its rows
 * and save the config, and passes the result to `upgradeSettings`. Both stages record their
 * version number last, so a stage that stops early is tried again. Storage is reached through
 * `MigrationStore`; `AppMigrationStore` maps it onto the preferences, the database and the secure
 * store, and the registered service builds a fresh one for each call.
 */
#include "app/database/data_migration.h"

#include "app/common/async_utils.h"
#include "app/common/preferences.h"
#include "app/common/secure_store.h"
#include "app/database/daos.h"
#include "app/database/database.h"
#include "app/models/config_secrets.h"

#include <QCoroTask>

#include <algorithm>

namespace orbelle {
namespace {

// The earlier layout kept its proxies-page section under "proxiesStyle".
bool hasOldShape(const std::optional<Json>& map) {
    if (!map || !map->is_object()) return false;
    auto it = map->find("proxiesStyle");
    return it != map->end() && !it->is_null();
}

// The WebDAV password of the stored map, as it stands there.
std::string storedDavPassword(const Json& map) {
    // Falls back to `dav` only when the `davProps` key is missing, so a null `davProps` ends the
    // search. Missing or wrongly typed parts give an empty string, which `migrateLayout` takes as
    // nothing to protect.
    if (!map.is_object()) return {};
    auto dav = map.find("davProps");
    if (dav == map.end()) dav = map.find("dav");
    if (dav == map.end() || !dav->is_object()) return {};
    auto password = dav->find("password");
    if (password == dav->end() || !password->is_string()) return {};
    return password->get<std::string>();
}

QCoro::Task<bool> saved(MigrationStore& store, Config config) {
    // Capturing by reference works because `config` lives in this coroutine's frame until the
    // awaited call is done.
    std::function<QCoro::Task<bool>()> save = [&store, &config] {
        return store.saveConfig(std::move(config));
    };
    Settled<bool> outcome = co_await settle(std::move(save));
    // A thrown error and a returned false both count as not saved; `value` is read just when there
    // is no error.
    co_return !outcome.error && *outcome.value;
}

// Compares the whole 64-bit value, so a colour held as a negative, sign-extended number passes
// through unchanged.
std::int64_t replacedColor(std::int64_t color) {
    switch (color) {
    case 0xFFAF52DE:
        return 0xFFCB30E0;
    case 0xFFFF3B30:
        return 0xFFFF383C;
    case 0xFFFF9500:
        return 0xFFFF8D28;
    default:
        return color;
    }
}

QCoro::Task<Config> migrateLayout(MigrationStore& store, std::optional<Json> storedMap) {
    const int version = co_await store.getVersion();
    if (version > kLocalDataVersion)
        throw StateError("Local data version " + std::to_string(version) + " is newer than " +
                         std::to_string(kLocalDataVersion) + ".");
    if (version == kLocalDataVersion) {
        std::optional<Config> config;
        // The version number alone does not settle the layout. An old-shape map under the current
        // number is decoded strictly, and if that throws, `config` stays empty and control falls
        // through to the conversion below.
        if (hasOldShape(storedMap)) {
            try {
                config = Config::strictFromJson(*storedMap);
            } catch (...) {
                // Not readable as the current layout after all: migrate it as the earlier one.
            }
        } else {
            config = Config::realFromJson(storedMap ? *storedMap : Json(nullptr));
        }
        if (config) {
            config = co_await store.joinSecrets(std::move(*config));
            // By now `joinSecrets` has run, so the password in use is compared with the raw text
            // in the map. Equality means the map still holds it in readable form, and the config
            // is saved once more; an empty password needs no rewrite.
            const std::string legacy = storedMap ? storedDavPassword(*storedMap) : std::string{};
            // Still the plain form: saving writes the protected one.
            if (!legacy.empty() && config->davProps && config->davProps->password == legacy &&
                !co_await saved(store, *config))
                throw StateError("Failed to obfuscate the legacy WebDAV password");
            co_return std::move(*config);
        }
    }

    MigrationData payload;
    // With neither an old-shape map nor a separate clash map, the payload carries just the stored
    // map, and `restore` gets empty lists.
    payload.configMap = storedMap;
    const std::optional<Json> clash = co_await store.getClashConfigMap();
    bool removeLegacyClash = false;
    if (hasOldShape(storedMap)) {
        Json copy = *storedMap;
        if (clash) {
            // Here the separate clash map replaces a `patchClashConfig` already in the copy; in
            // the branch below it is used only when the map has none.
            copy["patchClashConfig"] = *clash;
            removeLegacyClash = true;
        }
        payload = co_await store.convertLegacy(std::move(copy));
    } else if (clash) {
        Json copy = storedMap && storedMap->is_object() ? *storedMap : Json::object();
        if (!copy.contains("patchClashConfig")) copy["patchClashConfig"] = *clash;
        payload = MigrationData{};
        payload.configMap = std::move(copy);
        removeLegacyClash = true;
    }
    // Named first: GCC 12 destroys temporaries inside a co_await expression twice.
    Config decoded = Config::realFromJson(payload.configMap ? *payload.configMap : Json(nullptr));
    Config config = co_await store.joinSecrets(std::move(decoded));
    // Order matters from here: the rows, then the config, then removal of the old clash map, and
    // the version number last. Until the save succeeds, the old settings are still there to
    // migrate again. If it fails while the store is available, the restored rows are taken back,
    // since another attempt would add a second set under fresh ids.
    co_await store.restore(payload);
    // Awaited before the test: GCC 12 leaks the frame of a task awaited inside a condition.
    const bool stored = co_await saved(store, config);
    if (!stored) {
        const bool available = co_await store.isAvailable();
        if (!available) co_return config; // the start-up handles the unopened store
        co_await store.undoRestore(payload);
        throw StateError("Failed to save migrated preferences");
    }
    if (removeLegacyClash) co_await store.clearClashConfig();
    co_await store.setVersion(kLocalDataVersion);
    co_return config;
}

QCoro::Task<Config> upgradeSettings(MigrationStore& store, Config config, bool existed) {
    const int step = co_await store.getUpgradeVersion();
    if (step >= kSettingsUpgradeVersion) co_return config;
    Config result = config;
    // Steps count from 1: a stored 0 or negative number runs them all, a stored 4 starts at step
    // 5. When no settings existed, no step runs but the number is still recorded, so a later start
    // does not apply old steps over the user's choices.
    if (existed)
        for (int s = std::max(step, 0) + 1; s <= kSettingsUpgradeVersion; ++s)
            result = Migration::applyUpgradeStep(s, std::move(result));
    // A failed save leaves the step where it was, so the upgrades run again at the next start.
    if (!(result == config)) {
        const bool stored = co_await saved(store, result);
        // The caller gets the config without the upgrades, matching what is stored.
        if (!stored) co_return config;
    }
    co_await store.setUpgradeVersion(kSettingsUpgradeVersion);
    co_return result;
}

} // namespace

// Changes its own copy of the config and returns it; an unknown step number changes nothing.
// Several steps overwrite values outright, so repeating one would undo what the user chose since;
// the number kept by `upgradeSettings` prevents that.
Config Migration::applyUpgradeStep(int step, Config config) {
    ThemeProps& theme = config.themeProps;
    PatchClashConfig& clash = config.patchClashConfig;
    switch (step) {
    case 1:
        theme.primaryColor = 0xFFF47735;
        theme.primaryColors = {0xFFF47735, 0xFF007AFF, 0xFFCB30E0, 0xFFFF2D55, 0xFFFF383C,
                               0xFFFF8D28, 0xFFFFCC00, 0xFF34C759, 0xFF8E8E93};
        theme.colorStyle = ColorStyle::vivid;
        break;
    case 2:
        if (theme.liquidGlass == LiquidGlassMode::standard) theme.liquidGlass = LiquidGlassMode::ultra;
        break;
    case 3: {
        if (theme.primaryColor) theme.primaryColor = replacedColor(*theme.primaryColor);
        // The list may already hold a replacement colour, so repeats are dropped and the first
        // position kept: 0xFFFF3B30 followed by 0xFFFF383C becomes a single 0xFFFF383C.
        std::vector<std::int64_t> colors;
        for (std::int64_t color : theme.primaryColors) {
            const std::int64_t now = replacedColor(color);
            if (std::find(colors.begin(), colors.end(), now) == colors.end()) colors.push_back(now);
        }
        theme.primaryColors = std::move(colors);
        break;
    }
    case 4:
        theme.sidebarBlur = false;
        break;
    case 5:
        clash.geoAutoUpdate = true;
        break;
    case 6:
        clash.unifiedDelay = true;
        clash.generalOverrideKeys.insert(GeneralOverrideKey::unifiedDelay);
        break;
    default:
        break;
    }
    return config;
}

QCoro::Task<Config> Migration::run(MigrationStore& store) const {
    std::optional<Json> storedMap = co_await store.getConfigMap();
    // `storedMap` is copied here, not moved, because its presence is needed on the next line to
    // tell whether settings existed before this run.
    Config config = co_await migrateLayout(store, storedMap);
    co_return co_await upgradeSettings(store, std::move(config), storedMap.has_value());
}

AppMigrationStore::AppMigrationStore(Preferences& preferences, db::Database& database, Convert convert)
    : preferences_(preferences), database_(database), convert_(std::move(convert)) {}

QCoro::Task<std::optional<Json>> AppMigrationStore::getConfigMap() {
    return preferences_.getConfigMap();
}
QCoro::Task<std::optional<Json>> AppMigrationStore::getClashConfigMap() {
    return preferences_.getClashConfigMap();
}
QCoro::Task<void> AppMigrationStore::clearClashConfig() {
    return preferences_.clearClashConfig();
}
QCoro::Task<int> AppMigrationStore::getVersion() {
    return preferences_.getVersion();
}
QCoro::Task<void> AppMigrationStore::setVersion(int version) {
    return preferences_.setVersion(version);
}
QCoro::Task<int> AppMigrationStore::getUpgradeVersion() {
    return preferences_.getUpgradeVersion();
}
QCoro::Task<void> AppMigrationStore::setUpgradeVersion(int version) {
    return preferences_.setUpgradeVersion(version);
}
QCoro::Task<bool> AppMigrationStore::saveConfig(Config config) {
    // Secrets are stored before the preferences, so an error thrown here leaves the saved
    // preferences as they were.
    co_await storeConfigSecrets(config, database_.secrets());
    co_return co_await preferences_.saveConfig(config.toJson());
}
QCoro::Task<Config> AppMigrationStore::joinSecrets(Config config) {
    return joinConfigSecrets(std::move(config), database_.secrets());
}
QCoro::Task<bool> AppMigrationStore::isAvailable() {
    return preferences_.isInit();
}

QCoro::Task<MigrationData> AppMigrationStore::convertLegacy(Json map) {
    // A converter given at construction takes precedence; an empty one falls back to
    // `oldToNowTask`.
    if (convert_) return convert_(std::move(map));
    return oldToNowTask(std::move(map));
}

QCoro::Task<void> AppMigrationStore::restore(MigrationData data) {
    return database_.restore(std::move(data.profiles), std::move(data.scripts), std::move(data.rules),
                             std::move(data.disabledRules), std::move(data.proxyGroups),
                             std::move(data.clashProviders));
}

QCoro::Task<void> AppMigrationStore::undoRestore(MigrationData data) {
    // The payload's ids are fresh: they name exactly the rows the restore wrote. Profiles take their
    // rules, pairs and groups with them.
    auto forget = [data](db::Connection& c) {
        // The table name is pasted into the statement, so it must be a literal; the id is bound.
        auto each = [&c](const char* table, std::int64_t id) {
            c.execute(std::string("DELETE FROM ") + table + " WHERE id = ?", {id});
        };
        for (const auto& p : data.profiles)
            each("profiles", p.id);
        for (const auto& s : data.scripts)
            each("scripts", s.id);
        for (const auto& r : data.rules)
            each("rules", r.id);
        for (const auto& g : data.proxyGroups)
            each("proxy_groups", g.id);
        for (const auto& p : data.clashProviders)
            each("clash_providers", p.id);
    };
    // The closure holds its own copy of `data`, as the profile ids are needed again below. Age
    // keys live outside the database, so the deletes cannot cover them; they are removed one by
    // one once the rows are gone.
    co_await database_.write(std::move(forget));
    for (const auto& p : data.profiles)
        co_await database_.secrets().remove(db::ageSecretKeyEntry(p.id));
}

const Service<Migration> migrationService{"migration"};

Migration& migration() {
    return migrationService.get();
}

namespace {

// Follows the preferences and the database that answer at each call, which a test's scope may give.
class FollowingMigrationStore final : public MigrationStore {
public:
// Writes one override per operation. The local `store` keeps the shared pointer in the coroutine
// frame until the forwarded task ends; without it the fresh store could be destroyed while that
// task is suspended.
#define ORBELLE_MIGRATION_STORE_FORWARD(Result, name, parameters, arguments)                                 \
    QCoro::Task<Result> name parameters override {                                                           \
        auto store = current();                                                                              \
        co_return co_await store->name arguments;                                                            \
    }
    ORBELLE_MIGRATION_STORE_OPERATIONS(ORBELLE_MIGRATION_STORE_FORWARD)
#undef ORBELLE_MIGRATION_STORE_FORWARD

private:
    static std::shared_ptr<AppMigrationStore> current() {
        return std::make_shared<AppMigrationStore>(preferences(), db::database());
    }
};

} // namespace

const Service<MigrationStore> appMigrationStoreService{
    "appMigrationStore",
    []() -> std::shared_ptr<MigrationStore> { return std::make_shared<FollowingMigrationStore>(); }};

MigrationStore& appMigrationStore() {
    return appMigrationStoreService.get();
}

} // namespace orbelle
