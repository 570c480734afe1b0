/*
 * Runs the start-up migration over real files in a temporary directory and checks three results:
 * the returned settings, the preferences file and the database rows. A test writes the preferences
 * JSON, then run() drives the migration through the store to its end. reopen() drops the objects
 * and builds new ones over the same files, so a second run() shows what the next start would find.
 * Where a test writes preferences after an earlier run, it calls reopen() before running again.
 */
#include "app/common/preferences.h"
#include "app/common/secure_store.h"
#include "app/database/daos.h"
#include "app/database/data_migration.h"
#include "app/models/config_secrets.h"
#include "tests/support/temp_dir.h"
#include "tests/support/wait_task.h"

#include "tests/support/path_task.h"
#include <QCoroTask>
#include <gtest/gtest.h>

namespace orbelle {
namespace {

using test::pathTask;

// The earlier layout: everything inside the settings document, under text ids.
const char* kLegacyDocument = R"({
  "proxiesStyle": {},
  "appSetting": {"recoveryStrategy": "compatible"},
  "scripts": [{"id": "s1", "label": "Script", "content": "function main(c) { return c }"}],
  "rules": [{"id": "r1", "value": "DOMAIN,global.com,DIRECT"}],
  "profiles": [{
    "id": "p1", "label": "Home", "url": "https://sub.example/t", "autoUpdateDuration": 86400000000, "scriptId": null,
    "overwrite": {"type": "script", "scriptOverwrite": {"scriptId": "s1"},
                  "standardOverwrite": {"addedRules": [{"id": "r2", "value": "DOMAIN-SUFFIX,own.com,PROXY"}],
                                        "disabledRuleIds": ["r1"]}}
  }],
  "currentProfileId": "p1"
})";

// The store of the application, with a save that can be made to fail.
class FlakyStore : public AppMigrationStore {
public:
    using AppMigrationStore::AppMigrationStore;
    // Belongs to one store object: reopen() builds a new store, so the flag is false again
    // afterwards. A test has to set it after reopen(), not before.
    bool failSave = false;
    QCoro::Task<bool> saveConfig(Config config) override {
        // Returns before the base class is reached, so the preferences file stays untouched and
        // the caller learns of the failure only through the false.
        if (failSave) co_return false;
        co_return co_await AppMigrationStore::saveConfig(std::move(config));
    }
};

// The directory and the secure store live as long as the test, while preferences, database and
// store are replaced by reopen(). What survives a reopen is therefore in the files or in the
// secure store. The members are declared so that the store is destroyed before the database and
// preferences it was built on, and the database before the secure store it points to.
class DataMigrationTest : public ::testing::Test {
protected:
    test::TempDir dir;
    MemorySecureStore secrets;
    std::unique_ptr<Preferences> prefs;
    std::unique_ptr<db::Database> db;
    std::unique_ptr<FlakyStore> store;

    void SetUp() override { reopen(); }
    // A fresh process over the same files.
    void reopen() {
        // Users go before what they use: the store was built on *prefs and *db. The old database
        // is also gone before a new one is created for the same file.
        store.reset();
        db.reset();
        prefs.reset();
        const std::string prefsFile = dir.file("shared_preferences.json").string();
        const std::string dbFile = dir.file("database.sqlite").string();
        // The path is captured by value because prefsFile ends with this function, while the
        // callback may be called later.
        prefs = std::make_unique<Preferences>([prefsFile] { return pathTask(prefsFile); });
        db = std::make_unique<db::Database>([dbFile] { return pathTask(dbFile); }, &secrets);
        const std::filesystem::path home = dir.path();
        // The document arrives by value and so lives in the coroutine frame. The captured path
        // does not: it stays in the closure, which must outlive the task it returns.
        store = std::make_unique<FlakyStore>(*prefs, *db, [home](Json map) -> QCoro::Task<MigrationData> {
            co_return migrateLegacyConfig(std::move(map), home, home);
        });
    }
    void writePrefs(const Json& values) {
        test::writeFile(dir.file("shared_preferences.json"), values.dump());
    }
    // Reads the file itself rather than asking the Preferences object, so the tests see what was
    // really written to disk.
    Json prefsFile() { return Json::parse(test::readFile(dir.file("shared_preferences.json"))); }
    // Blocks until the migration is done; an error inside the task comes out here as an exception,
    // which the tests below catch.
    Config run() { return test::waitTask(migration().run(*store)); }
    template <class T> std::vector<T> get(const db::Query<T>& q) { return test::waitTask(q.get()); }
    // A table name cannot be bound as a statement parameter, so it is joined into the SQL text.
    // Pass fixed names only.
    std::int64_t count(const std::string& table) {
        return test::waitTask(db->read([table](db::Connection& c) {
            return c.query("SELECT COUNT(*) AS n FROM " + table).at(0).integer("n");
        }));
    }
    // Compared by position: profiles, scripts, rules, disabled rules.
    std::vector<std::int64_t> counts() {
        return {count("profiles"), count("scripts"), count("rules"), count("disabled_rules")};
    }
};

TEST_F(DataMigrationTest, LegacyDocumentMovesIntoTheDatabaseOnce) {
    // Both values are JSON texts inside the JSON file, and there is no version key, as the earlier
    // layout had none.
    writePrefs({{"config", kLegacyDocument}, {"clash_config", R"({"mixed-port": 7893})"}});
    Config config = run();

    auto profiles = get(db->profilesDao().query());
    ASSERT_EQ(profiles.size(), 1u);
    const Profile& home = profiles[0];
    EXPECT_EQ(home.label, "Home");
    EXPECT_EQ(home.type, ProfileType::url);
    EXPECT_EQ(home.extendType, ExtendType::script);
    // The text id "p1" is replaced by the id of the new row, and the current profile has to follow
    // it.
    EXPECT_EQ(config.currentProfileId, home.id);
    auto scripts = get(db->scriptsDao().query());
    ASSERT_EQ(scripts.size(), 1u);
    // The scriptId directly in the profile is null; the link comes from scriptOverwrite, whose
    // "s1" must be translated to the new id of the script row.
    EXPECT_EQ(home.scriptId, scripts[0].id);
    // The global rule is switched off in the profile; its own rule is in force.
    auto global = get(db->rulesDao().queryGlobalRules());
    ASSERT_EQ(global.size(), 1u);
    EXPECT_EQ(global[0].content, "global.com");
    auto added = get(db->rulesDao().queryAddedRules(home.id));
    ASSERT_EQ(added.size(), 1u);
    EXPECT_EQ(added[0].ruleAction, RuleAction::DOMAIN_SUFFIX);
    EXPECT_EQ(added[0].content, "own.com");
    EXPECT_EQ(config.patchClashConfig.mixedPort, 7893);

    Json saved = prefsFile();
    EXPECT_EQ(saved["version"], 1);
    EXPECT_EQ(saved["upgradeVersion"], 6);
    EXPECT_FALSE(saved.contains("clash_config"));
    EXPECT_FALSE(Json::parse(saved["config"].get<std::string>()).contains("proxiesStyle"));

    // The next start finds the current layout: nothing changes.
    const auto before = counts();
    // Comparing the whole file and the row counts catches a repeated import as well as a needless
    // rewrite.
    const Json prefsBefore = prefsFile();
    reopen();
    Config again = run();
    EXPECT_EQ(again, config);
    EXPECT_EQ(counts(), before);
    EXPECT_EQ(prefsFile(), prefsBefore);
}

TEST_F(DataMigrationTest, AFailedSaveLeavesNothingToDuplicate) {
    writePrefs({{"config", kLegacyDocument}});
    store->failSave = true;
    try {
        run();
        // Reached only when run() returns normally.
        ADD_FAILURE() << "the failed save was not reported";
    } catch (const StateError& e) {
        EXPECT_STREQ(e.what(), "Failed to save migrated preferences");
    }
    // Rows left behind here would be joined by a second set when the next start imports the same
    // document again.
    EXPECT_EQ(counts(), (std::vector<std::int64_t>{0, 0, 0, 0}));
    // Without the version key the next start still takes the document for the earlier layout and
    // tries again.
    EXPECT_FALSE(prefsFile().contains("version"));

    reopen(); // the next start repeats the migration, once
    run();
    // One profile, one script, two rules (r1 global, r2 the profile's own) and one link that
    // switches r1 off for the profile.
    EXPECT_EQ(counts(), (std::vector<std::int64_t>{1, 1, 2, 1}));
}

TEST_F(DataMigrationTest, TheListenerPasswordMovesToTheSecureStore) {
    Config stored = Config::realFromJson(nullptr);
    stored.themeProps.sidebarBlur = true; // the upgrade steps change it, so the settings are saved
    Json document = stored.toJson();
    // Set in the JSON by hand, so the stored text holds the password whatever toJson() does with
    // it.
    document["networkProps"]["authentication"] = {
        {"enable", true}, {"username", "u"}, {"password", "hunter2"}};
    writePrefs({{"config", document.dump()}, {"version", 1}, {"upgradeVersion", 3}});
    // The caller still gets the password in memory; only the stored text is blanked.
    EXPECT_EQ(run().networkProps.authentication.password, "hunter2");
    const Json saved = Json::parse(prefsFile()["config"].get<std::string>());
    EXPECT_EQ(saved["networkProps"]["authentication"]["password"], "");
    EXPECT_EQ(secrets.peek(kProxyPasswordEntry), "hunter2");

    reopen(); // nothing to upgrade or save: the password comes from the secure store
    Config again = run();
    EXPECT_EQ(again.networkProps.authentication.password, "hunter2");
    EXPECT_EQ(again.networkProps.authentication.credentials(), std::vector<std::string>{"u:hunter2"});
}

TEST_F(DataMigrationTest, EarlierClashSettingsFillOnlyAMissingSection) {
    Json own = Config::realFromJson(nullptr).toJson();
    own["patchClashConfig"]["mixed-port"] = 7000;
    Json without = own;
    without.erase("patchClashConfig");
    // With its own section the document keeps 7000; without one it takes 7893 from the separate
    // entry. Either way that entry is removed and the port in force is saved.
    for (const auto& [document, port] : {std::pair{own, 7000}, std::pair{without, 7893}}) {
        writePrefs({{"config", document.dump()}, {"clash_config", R"({"mixed-port": 7893})"}});
        reopen();
        EXPECT_EQ(run().patchClashConfig.mixedPort, port);
        const Json saved = prefsFile();
        EXPECT_FALSE(saved.contains("clash_config"));
        EXPECT_EQ(saved["version"], 1);
        EXPECT_EQ(Json::parse(saved["config"].get<std::string>())["patchClashConfig"]["mixed-port"], port);
    }
}

TEST_F(DataMigrationTest, FreshInstallationAndNewerData) {
    // No preferences were written, so this run starts without a file.
    Config fresh = run();
    EXPECT_EQ(fresh, Config::realFromJson(nullptr));
    Json saved = prefsFile();
    EXPECT_EQ(saved["version"], 1);
    EXPECT_EQ(saved["upgradeVersion"], 6);
    EXPECT_EQ(count("profiles"), 0);

    writePrefs({{"version", 2}});
    reopen();
    try {
        run();
        ADD_FAILURE() << "newer data was accepted";
    } catch (const StateError& e) {
        EXPECT_STREQ(e.what(), "Local data version 2 is newer than 1.");
    }
    // The refused run must not add or change a key, or the newer application would find its data
    // altered.
    EXPECT_EQ(prefsFile(), (Json{{"version", 2}}));
}

TEST_F(DataMigrationTest, UpgradesRunFromTheStoredStep) {
    Config stored = Config::realFromJson(nullptr);
    stored.themeProps.liquidGlass = LiquidGlassMode::standard;
    stored.themeProps.sidebarBlur = true;
    stored.patchClashConfig.geoAutoUpdate = false;
    stored.patchClashConfig.unifiedDelay = false;
    // Emptied so that the unifiedDelay key found after the run can only come from an upgrade step.
    stored.patchClashConfig.generalOverrideKeys = {};
    writePrefs({{"config", stored.toJson().dump()}, {"version", 1}, {"upgradeVersion", 3}});
    Config config = run();
    EXPECT_EQ(config.themeProps.liquidGlass, LiquidGlassMode::standard); // step 2 is not run again
    EXPECT_FALSE(config.themeProps.sidebarBlur);
    EXPECT_TRUE(config.patchClashConfig.geoAutoUpdate);
    EXPECT_TRUE(config.patchClashConfig.unifiedDelay);
    EXPECT_TRUE(config.patchClashConfig.generalOverrideKeys.contains(GeneralOverrideKey::unifiedDelay));
    EXPECT_EQ(prefsFile()["upgradeVersion"], 6);

    // A failed save keeps the step and hands back the settings without the upgrades.
    writePrefs({{"config", stored.toJson().dump()}, {"version", 1}, {"upgradeVersion", 3}});
    reopen();
    store->failSave = true;
    // Unlike the import of the earlier layout, a failed save does not throw here: the stored
    // settings are returned unchanged and the steps stay due for the next start.
    EXPECT_EQ(run(), Config::realFromJson(stored.toJson()));
    EXPECT_EQ(prefsFile()["upgradeVersion"], 3);

    Config colors = Config::realFromJson(nullptr);
    colors.themeProps.primaryColor = 0xFFAF52DE;
    colors.themeProps.primaryColors = {0xFFAF52DE, 0xFFCB30E0, 0xFFFF9500};
    Config step3 = Migration::applyUpgradeStep(3, colors);
    EXPECT_EQ(step3.themeProps.primaryColor, 0xFFCB30E0);
    // Three colors become two: 0xFFFF9500 turns into 0xFFFF8D28, 0xFFAF52DE is gone, and
    // 0xFFCB30E0 is listed once although the primary color moved to it as well.
    EXPECT_EQ(step3.themeProps.primaryColors, (std::vector<std::int64_t>{0xFFCB30E0, 0xFFFF8D28}));
}

} // namespace
} // namespace orbelle
