/*
 * Tests a preference store kept as one JSON document on disk, with typed values and with records
 * stored as JSON texts inside it. The fixture's cases open a store through a coroutine that
 * supplies the path, and imitate a restart by opening another store on the same file. Results are
 * checked through the getters and also by reading the file, so memory and disk are both covered.
 * Where a stored value cannot be decoded, the log is captured to see that this is reported.
 */
#include "app/common/preferences.h"
#include "tests/support/capture_log.h"
#include "tests/support/run_task.h"
#include "tests/support/temp_dir.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

namespace fs = std::filesystem;

namespace orbelle {
namespace {

using test::readFile;
using test::runTask;
using test::writeFile;

struct PreferencesTest : ::testing::Test {
    test::TempDir dir;
    // Built from dir, which must therefore stay declared before it. Nothing here creates the data
    // folder, so the first save has to.
    fs::path file = dir.file("data/shared_preferences.json");

    std::unique_ptr<Preferences> open() {
        // The lambda owns a copy of the path, so it does not depend on the fixture. A coroutine
        // lambda reads its captures from the lambda object and not from its own frame, so that
        // object has to outlive the running task.
        return std::make_unique<Preferences>(
            [p = file.string()]() -> QCoro::Task<std::string> { co_return std::string(p); });
    }
};

TEST_F(PreferencesTest, AFreshStoreHoldsNothing) {
    auto prefs = open();
    EXPECT_TRUE(runTask(prefs->isInit()));
    // The two version numbers default to 0, while texts and records report absence as nullopt.
    EXPECT_EQ(runTask(prefs->getVersion()), 0);
    EXPECT_EQ(runTask(prefs->getUpgradeVersion()), 0);
    EXPECT_EQ(runTask(prefs->getAppliedConfigMd5()), std::nullopt);
    EXPECT_EQ(runTask(prefs->getConfigMap()), std::nullopt);
    EXPECT_EQ(runTask(prefs->getSystemDnsRecord()), std::nullopt);
    runTask(prefs->clearPreferences());
    EXPECT_FALSE(fs::exists(file)); // nothing to write yet
}

TEST_F(PreferencesTest, ValuesSurviveARestartInAPrivateFile) {
    const Json config = {{"currentProfileId", 7}, {"appSettingProps", {{"locale", "fr"}}}};
    {
        // The inner scope destroys this store before the file is examined, so whatever is found
        // afterwards came from disk.
        auto prefs = open();
        EXPECT_TRUE(runTask(prefs->saveConfig(config)));
        runTask(prefs->setVersion(1));
        runTask(prefs->setUpgradeVersion(6));
        runTask(prefs->saveSystemDnsRecord({"Wi-Fi", {"1.1.1.1", "8.8.8.8"}}));
    }
    struct stat st {};
    ASSERT_EQ(::stat(file.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);
    EXPECT_EQ(Json::parse(readFile(file))["config"], config.dump()); // the settings as one JSON text

    auto again = open();
    EXPECT_EQ(runTask(again->getConfigMap()), config);
    EXPECT_EQ(runTask(again->getVersion()), 1);
    EXPECT_EQ(runTask(again->getUpgradeVersion()), 6);
    EXPECT_EQ(runTask(again->getSystemDnsRecord()), (SystemDnsRecord{"Wi-Fi", {"1.1.1.1", "8.8.8.8"}}));

    runTask(again->clearSystemDnsRecord());
    // A new store reads the file again, which shows that the clearing reached the disk and not
    // only the memory of the open store.
    EXPECT_EQ(runTask(open()->getSystemDnsRecord()), std::nullopt);
    runTask(again->clearPreferences());
    // Clearing leaves an empty object rather than no file or an empty one; an empty file would
    // count as damaged at the next opening.
    EXPECT_EQ(Json::parse(readFile(file)), Json::object());
}

TEST_F(PreferencesTest, ADamagedFileLeavesTheStoreUnopenedAndUntouched) {
    // Well-formed JSON, but 601 levels deep with the outer object, past the 512 that the store's
    // parser allows.
    const std::string deep = "{\"version\": " + std::string(600, '[') + std::string(600, ']') + "}";
    // Four kinds of damage: a text cut off midway, valid JSON that is no object, an empty file,
    // and nesting past the bound.
    for (const std::string& damaged :
         {std::string("{\"config\": \"{}\", trunc"), std::string("[1, 2]"), std::string(), deep}) {
        writeFile(file, damaged);
        auto prefs = open();
        EXPECT_FALSE(runTask(prefs->isInit())) << damaged;
        EXPECT_FALSE(runTask(prefs->saveConfig(Json::object())));
        // Writes to an unopened store must neither throw nor reach the disk. The comparison at the
        // end of the loop would show any that overwrote the damaged file.
        runTask(prefs->setVersion(1));
        runTask(prefs->clearPreferences());
        EXPECT_EQ(runTask(prefs->getVersion()), 0);
        EXPECT_EQ(runTask(prefs->getConfigMap()), std::nullopt);
        EXPECT_EQ(runTask(prefs->store()), nullptr);
        EXPECT_EQ(readFile(file), damaged); // kept for the start-up to offer deleting it
    }
}

// A kill during a write leaves "<file>.<pid>.tmp" behind; the next start removes those of processes
// that are gone, and nothing else.
TEST_F(PreferencesTest, OpeningRemovesTemporaryFilesOfWritesThatDied) {
    writeFile(file, "{}");
    const fs::path data = file.parent_path();
    // Linux process ids stay below 4194305, so no running process can have this number.
    const std::vector<std::string> gone = {"shared_preferences.json.99999999.tmp"};
    // Each name misses one condition: its process is alive, the id is not all digits, the id is
    // empty, the base name is another file's, or something follows the suffix. The parent process
    // serves as the living one because it is running and is not this process.
    const std::vector<std::string> kept = {
        "shared_preferences.json." + std::to_string(::getppid()) + ".tmp", // still running
        "shared_preferences.json.12ab.tmp", "shared_preferences.json..tmp", "other.json.99999999.tmp",
        "shared_preferences.json.99999999.tmp.bak"};
    for (const auto& name : gone)
        writeFile(data / name, "{\"half");
    for (const auto& name : kept)
        writeFile(data / name, "x");
    EXPECT_TRUE(runTask(open()->isInit()));
    for (const auto& name : gone)
        EXPECT_FALSE(fs::exists(data / name)) << name;
    for (const auto& name : kept)
        EXPECT_TRUE(fs::exists(data / name)) << name;
}

TEST_F(PreferencesTest, StoredValuesThatDoNotDecodeAreLoggedAndTreatedAsAbsent) {
    // Each bad record fails differently: config is the text of an array, clash_config is a number
    // instead of a text, and the DNS record has an empty service and no servers. The digest beside
    // them is sound and must still be read.
    writeFile(file, R"({"config": "[1, 2]", "clash_config": 5, "system_dns_record": "{\"service\": \"\"}",
                        "applied_config_md5": "d41d8cd9"})");
    auto prefs = open();
    test::CaptureLog log;
    EXPECT_EQ(runTask(prefs->getConfigMap()), std::nullopt);
    EXPECT_EQ(runTask(prefs->getClashConfigMap()), std::nullopt);
    EXPECT_EQ(runTask(prefs->getSystemDnsRecord()), std::nullopt);
    EXPECT_EQ(runTask(prefs->getAppliedConfigMd5()), "d41d8cd9");
    const auto lines = log.lines();
    // One line for each failed read, in the order of the calls; the successful read of the digest
    // adds none.
    ASSERT_EQ(lines.size(), 3u);
    // rfind with position 0 can match only at the very start, so this is a test for a prefix.
    EXPECT_EQ(lines[0].rfind("[APP] getConfigMap error ", 0), 0u);
    EXPECT_EQ(lines[1].rfind("[APP] getClashConfigMap error ", 0), 0u);
    EXPECT_EQ(lines[2].rfind("[APP] getSystemDnsRecord error ", 0), 0u);
    for (const auto& [line, level] : log.entries())
        EXPECT_EQ(level, LogLevel::warning);

    // A value that cannot be decoded can still be removed by its key.
    runTask(prefs->clearClashConfig());
    EXPECT_FALSE(Json::parse(readFile(file)).contains("clash_config"));
}

// The records are JSON texts inside the store's document: each is read with the same bound.
TEST_F(PreferencesTest, RecordsNestedPastTheBoundAreLoggedAndTreatedAsAbsent) {
    const std::string deep = std::string(600, '[') + std::string(600, ']');
    // The deep arrays sit inside strings, so the document itself is one level deep and the store
    // opens. The bound is met only when a record's own text is parsed. dump() escapes the inner
    // quotes.
    writeFile(file, Json{{"config", "{\"a\": " + deep + "}"},
                         {"system_dns_record", "{\"service\": \"Wi-Fi\", \"servers\": " + deep + "}"}}
                        .dump());
    auto prefs = open();
    test::CaptureLog log;
    EXPECT_EQ(runTask(prefs->getConfigMap()), std::nullopt);
    EXPECT_EQ(runTask(prefs->getSystemDnsRecord()), std::nullopt);
    const auto lines = log.lines();
    ASSERT_EQ(lines.size(), 2u);
    for (const auto& line : lines)
        EXPECT_NE(line.find("nested deeper than 512 levels"), std::string::npos) << line;
}

TEST_F(PreferencesTest, OtherModulesKeepTheirOwnKeysInTheSameStore) {
    // The Preferences object is a temporary that ends with this statement, so the calls below rely
    // on the returned store alone.
    auto store = runTask(open()->store());
    ASSERT_NE(store, nullptr);
    runTask(store->setString("supportVisitor:https://help.example", "v-1"));
    runTask(store->setStringList("wrenly.notifications.abc", {"n1", "n2"}));
    runTask(store->setBool("flag", true));
    // Comes from a new Preferences object, so the values must have been written out without a
    // separate save call.
    auto reopened = runTask(open()->store());
    EXPECT_EQ(reopened->getString("supportVisitor:https://help.example"), "v-1");
    EXPECT_EQ(reopened->getStringList("wrenly.notifications.abc"), (std::vector<std::string>{"n1", "n2"}));
    EXPECT_EQ(reopened->getBool("flag"), true);
    EXPECT_EQ(reopened->getInt("flag"), std::nullopt); // another type reads as absent
}

TEST(SystemDnsRecord, ReadsOnlyAServiceWithAServerList) {
    // The 3 is not a text and is dropped, while the rest of the list is kept. A missing list or an
    // empty service, as below, refuses the whole record.
    EXPECT_EQ(SystemDnsRecord::fromJson(Json::parse(R"({"service": "Wi-Fi", "servers": ["1.1.1.1", 3]})")),
              (SystemDnsRecord{"Wi-Fi", {"1.1.1.1"}}));
    EXPECT_EQ(SystemDnsRecord::fromJson(Json::parse(R"({"service": "Wi-Fi"})")), std::nullopt);
    EXPECT_EQ(SystemDnsRecord::fromJson(Json::parse(R"({"service": "", "servers": []})")), std::nullopt);
    EXPECT_EQ(toString(SystemDnsRecord{"Wi-Fi", {"1.1.1.1", "9.9.9.9"}}),
              "SystemDnsRecord(Wi-Fi, [1.1.1.1, 9.9.9.9])");
}

} // namespace
} // namespace orbelle
