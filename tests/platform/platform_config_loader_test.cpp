/*
 * Runs PlatformConfigLoader against a temporary directory and an in-memory secure store to pin
 * down which configuration a start ends up with. A load without a path picks among the built-in
 * text, a signed platform.json and the accepted copy kept from an earlier load, and refuses what
 * is older than the version and digest recorded for that platform id. The fixture builds a new
 * loader for each load, so state passes from one load to the next through the directory and the
 * store alone. Tests therefore stage files and records, load, then look at the result, the
 * warnings and what was left behind. The last test works on the lock file that makes concurrent
 * loads take turns.
 */
#include "app/common/errors.h"
#include "app/platform/platform_config_loader.h"
#include "tests/platform/platform_test_support.h"

#include "tests/support/run_task.h"
#include "tests/support/temp_dir.h"
#include "tests/support/wait_task.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <fstream>
#include <sstream>

namespace orbelle {
namespace {

namespace fs = std::filesystem;

// GoogleTest constructs a new fixture for each test, so directory, store and warnings start empty
// and no record leaks from one test into the next.
class PlatformLoaderTest : public ::testing::Test {
protected:
    // The built-in has version 11, so in these tests 10 is a rollback and 12 an update. The
    // initializer reads platform_, which works because platform_ is declared before builtInText_;
    // swapping the two members would read an object not yet constructed.
    PlatformLoaderTest() : builtInText_(platform_.configDocument(11).dump(2)) {}

    // Runs one complete start and waits for its result. Calling it twice in a test imitates a
    // restart, since nothing kept in the loader object survives. Without a path the default file
    // and the accepted copy are considered; with a path that file is required.
    PlatformConfig load(std::optional<std::string> path = std::nullopt) {
        PlatformConfigLoader loader(
            dir_.path(), [this]() -> QCoro::Task<std::string> { co_return std::string(builtInText_); },
            [this](const std::string& message) { warnings_.push_back(message); }, store_.reader(),
            store_.writer());
        return test::waitTask(loader.load(std::move(path)));
    }

    // Returns the message of the FormatException, or "(loaded)" when the load succeeds, so an
    // unexpected success shows up as a readable mismatch. Other exception types pass through and
    // fail the test.
    std::string loadError(std::optional<std::string> path = std::nullopt) {
        try {
            load(std::move(path));
        } catch (const FormatException& e) {
            return e.what();
        }
        return "(loaded)";
    }

    // The default id is the one the built-in carries, so such a document competes with the
    // built-in for the same record. Another id gives a document with a record of its own.
    std::string configText(std::int64_t version, const std::string& platformId = "orbelle-test") const {
        standin::PlatformConfigShape shape;
        shape.platformId = platformId;
        shape.configVersion = version;
        return standin::platformConfigDocument(platform_.keys(), shape).dump(2);
    }

    // Signs with the platform's configuration key and writes the signature beside the document,
    // under the same name with ".sig" added. Both the key and its id must match a key in the
    // built-in for the loader to accept the file.
    void writeSigned(const fs::path& path, const std::string& text) {
        test::writeSignedPlatformConfig(path, text, platform_.keys().configuration,
                                        platform_.keys().configurationKeyId);
    }

    std::optional<Json> recordOf(const std::string& platformId = "orbelle-test") const {
        return store_.record(platformConfigStateKey(platformId));
    }

    fs::path file(const std::string& name) const { return dir_.path() / name; }

    standin::StandInPlatform platform_;
    test::TempDir dir_;
    test::PlatformTestStore store_;
    std::string builtInText_;
    // Collects across all loads of a test; clear it before a load whose warnings are to be checked
    // alone.
    std::vector<std::string> warnings_;
};

TEST_F(PlatformLoaderTest, FirstStartRecordsTheBuiltInAndWritesNoCopy) {
    const PlatformConfig config = load();
    EXPECT_EQ(config.configVersion, 11);
    EXPECT_EQ(config.raw, Json::parse(builtInText_));
    ASSERT_TRUE(recordOf());
    EXPECT_EQ((*recordOf())["version"], 11);
    EXPECT_EQ((*recordOf())["digest"], platformConfigDigest(config.raw));
    // Choosing the built-in leaves a record but no accepted copy. The lock file, in contrast,
    // stays in the directory after the load has finished.
    EXPECT_FALSE(fs::exists(file("platform.accepted.json")));
    EXPECT_TRUE(fs::exists(file("platform-config.lock")));
    EXPECT_TRUE(warnings_.empty());
}

TEST_F(PlatformLoaderTest, NewerSignedFileBecomesTheAcceptedCopyAndOutlivesTheFile) {
    const std::string newer = configText(12);
    writeSigned(file("platform.json"), newer);
    EXPECT_EQ(load().configVersion, 12);
    const Json copy = Json::parse(test::readFile(file("platform.accepted.json")));
    EXPECT_EQ(copy["source"], newer);
    EXPECT_EQ(copy["signature"], Json::parse(test::readFile(file("platform.json.sig"))));
    EXPECT_EQ((*recordOf())["version"], 12);

    // With the file and its signature gone, version 12 can come only from the accepted copy, as
    // the built-in offers 11.
    fs::remove(file("platform.json"));
    fs::remove(file("platform.json.sig"));
    const PlatformConfig again = load();
    EXPECT_EQ(again.configVersion, 12);
    EXPECT_EQ(again.raw, Json::parse(newer));
    EXPECT_TRUE(warnings_.empty());
}

TEST_F(PlatformLoaderTest, ANewerAcceptedCopyWinsOverAnOlderFile) {
    writeSigned(file("platform.json"), configText(13));
    EXPECT_EQ(load().configVersion, 13);
    // With the records lost (a reset secret store), an older signed file passes its own check; the
    // accepted copy of the same platform is newer and is chosen.
    store_.store = MemorySecureStore();
    writeSigned(file("platform.json"), configText(12));
    EXPECT_EQ(load().configVersion, 13);
    EXPECT_EQ((*recordOf())["version"], 13);
    // The copy holds the signed document as a string inside its own JSON, hence the two parses:
    // the outer one for the copy, the inner one for the document.
    EXPECT_EQ(Json::parse(Json::parse(test::readFile(file("platform.accepted.json")))["source"]
                              .get<std::string>())["config_version"],
              13);
}

TEST_F(PlatformLoaderTest, OlderFileIsRejectedWithItsWarning) {
    // This first load records version 11, so the file of version 10 below falls under the record.
    // A rejected default file costs a warning, not the start.
    load();
    writeSigned(file("platform.json"), configText(10));
    EXPECT_EQ(load().configVersion, 11);
    EXPECT_EQ(warnings_, std::vector<std::string>{"Default platform configuration was rejected"});
    EXPECT_FALSE(fs::exists(file("platform.accepted.json")));
}

TEST_F(PlatformLoaderTest, SameVersionWithOtherContentIsARollbackButReformattingIsNot) {
    Json altered = Json::parse(builtInText_);
    // The version stays 11 while the content, and with it the digest, changes. The version
    // comparison alone would let this file through.
    altered["api"]["origins"].push_back("https://api9.orbelle.test");
    writeSigned(file("platform.json"), altered.dump());
    EXPECT_EQ(load().raw, Json::parse(builtInText_));
    EXPECT_EQ(warnings_, std::vector<std::string>{"Default platform configuration was rejected"});

    // The same document with its keys in another order and other white space.
    Json reordered = Json::object();
    const Json original = Json::parse(builtInText_);
    std::vector<std::string> keys;
    for (const auto& [key, value] : original.items())
        keys.push_back(key);
    for (auto it = keys.rbegin(); it != keys.rend(); ++it)
        reordered[*it] = original[*it];
    const std::string reformatted = reordered.dump(7);
    writeSigned(file("platform.json"), reformatted);
    // Drops the warning from the altered file, so that the empty check below speaks for the
    // reformatted one only.
    warnings_.clear();
    const PlatformConfig config = load();
    EXPECT_TRUE(warnings_.empty());
    EXPECT_EQ(config.configVersion, 11);
    // At equal version and digest the file is still taken over, and its text is stored exactly as
    // written. The signature covers that text, so a re-serialized copy would no longer verify.
    EXPECT_EQ(Json::parse(test::readFile(file("platform.accepted.json")))["source"], reformatted);
}

TEST_F(PlatformLoaderTest, SpecifiedFilesMustExistAndBeSignedByABuiltInKey) {
    const fs::path path = file("given.json");
    // A path that was asked for has no fallback: where a bad default file leads to a warning and
    // the built-in, a bad given file ends the load with an error.
    EXPECT_EQ(loadError(path.string()), "Specified platform configuration is missing");

    // The document itself is valid here, but no signature file lies beside it.
    test::writePlatformTestFile(path, configText(12));
    EXPECT_EQ(loadError(path.string()), "Specified platform configuration is invalid");

    const auto stranger = standin::Ed25519KeyPair::generate();
    // The key id is a known one while the signature comes from a foreign key, so matching the id
    // is not enough to pass.
    test::writeSignedPlatformConfig(path, configText(12), stranger, platform_.keys().configurationKeyId);
    EXPECT_EQ(loadError(path.string()), "Specified platform configuration is invalid");

    test::writePlatformTestFile(path.string() + ".sig", std::string(1025, ' '));
    EXPECT_EQ(loadError(path.string()), "Specified platform configuration is invalid");

    // Another deployment's file, validly signed, is used and recorded under its own id; the
    // accepted copy is not read for a given path.
    test::writePlatformTestFile(file("platform.accepted.json"), "not json");
    // Version 1 is below the built-in's 11 but is no rollback, because records are kept per
    // platform id.
    writeSigned(path, configText(1, "orbelle-other"));
    const PlatformConfig other = load(path.string());
    EXPECT_EQ(other.platformId, "orbelle-other");
    EXPECT_EQ((*recordOf("orbelle-other"))["version"], 1);
    // No load in this test went without a path, so this record shows that loading a given file
    // records the built-in as well.
    EXPECT_EQ((*recordOf())["version"], 11);
    EXPECT_TRUE(warnings_.empty());
}

TEST_F(PlatformLoaderTest, HandEditedAcceptedCopyIsSkippedWithItsWarning) {
    writeSigned(file("platform.json"), configText(12));
    load();
    // The signature file stays behind; without its document it brings no warning of its own.
    fs::remove(file("platform.json"));
    Json copy = Json::parse(test::readFile(file("platform.accepted.json")));
    Json source = Json::parse(copy["source"].get<std::string>());
    // Only the source text changes. The signature stored next to it still belongs to the old text,
    // so the copy fails its check.
    source["api"]["origins"] = {"https://evil.orbelle.test"};
    copy["source"] = source.dump(2);
    test::writePlatformTestFile(file("platform.accepted.json"), copy.dump());

    // The built-in is older than the record, so nothing current remains.
    EXPECT_EQ(loadError(), "No current trusted platform configuration is available");
    EXPECT_EQ(warnings_, std::vector<std::string>{"Accepted platform configuration was rejected"});
}

TEST_F(PlatformLoaderTest, UnusableRecordsLeaveNoCurrentConfiguration) {
    writeSigned(file("platform.json"), configText(12));
    // Each record makes version 12 and the built-in both unusable. A damaged record must not count
    // as a missing one: that would accept a first start again and so lift the rollback protection.
    // The version written as the text "12" is refused too, although its number would match the
    // file.
    const std::vector<std::pair<const char*, std::string>> records = {
        {"a record that is no JSON object", "[1, 2]"},
        {"a record that is no JSON at all", "version 3"},
        {"a recorded version above every file", R"({"version": 40, "digest": "x"})"},
        {"a version that is no integer", R"({"version": "12", "digest": "x"})"},
    };
    for (const auto& [name, record] : records) {
        SCOPED_TRACE(name);
        store_.store = MemorySecureStore();
        test::runTask(store_.store.write(platformConfigStateKey("orbelle-test"), record));
        EXPECT_EQ(loadError(), "No current trusted platform configuration is available");
    }
}

TEST_F(PlatformLoaderTest, AnUnreadableRecordIsARollbackNeverNoRecord) {
    // A store that cannot be read leaves open whether a newer version was once accepted, so even
    // the built-in is refused.
    store_.failReads = true;
    EXPECT_EQ(loadError(), "No current trusted platform configuration is available");
    EXPECT_FALSE(recordOf());
    writeSigned(file("given.json"), configText(12));
    EXPECT_EQ(loadError(file("given.json").string()), "Specified platform configuration is invalid");
}

// Tells whether somebody is queued for a flock on this file, by reading the Linux lock table,
// where a blocked request is marked with "->". The inode is searched with the colon before it and
// the blank after it: ":42 " matches neither ":142 " nor ":420 ". A lock file that does not exist
// yet has no waiter.
bool platformLockHasWaiter(const fs::path& lockFile) {
    struct stat info {};
    if (::stat(lockFile.c_str(), &info) != 0) return false;
    std::ifstream locks("/proc/locks");
    std::string line;
    const std::string inode = ":" + std::to_string(info.st_ino) + " ";
    while (std::getline(locks, line))
        if (line.find("->") != std::string::npos && line.find("FLOCK") != std::string::npos &&
            line.find(inode) != std::string::npos)
            return true;
    return false;
}

TEST_F(PlatformLoaderTest, WaitsWhileAnotherHolderHasTheLockWithoutBlockingTheEventLoop) {
    const fs::path lockFile = file("platform-config.lock");
    // flock belongs to the open file description, not to the process, so this separate open
    // conflicts with the loader's own lock even though both live in one process.
    const int holder = ::open(lockFile.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0600);
    ASSERT_GE(holder, 0);
    ASSERT_EQ(::flock(holder, LOCK_EX), 0);

    // The fixture's load() waits for the result and would hang here, as the lock is released
    // further down in this same thread. The loader is kept as a local so that it outlives the load
    // started on it.
    PlatformConfigLoader loader(
        dir_.path(), [this]() -> QCoro::Task<std::string> { co_return std::string(builtInText_); },
        [](const std::string&) {}, store_.reader(), store_.writer());
    auto outcome = startSettled(loader.load());
    // The load is queued behind the holder's lock while the event loop keeps turning.
    int turns = 0;
    test::platformWaitUntil([&] {
        ++turns;
        return platformLockHasWaiter(lockFile);
    });
    EXPECT_GT(turns, 0);
    EXPECT_FALSE(outcome->done());
    // No record yet: the loader writes its state only once it holds the lock.
    EXPECT_FALSE(recordOf());

    ::close(holder);
    // Closing the only descriptor of the holder's open file released its lock, so the queued load
    // can now finish.
    test::platformWaitUntil([&] { return outcome->done(); });
    // Has to come before the value is used, since a failed load leaves an error instead of a
    // value.
    ASSERT_FALSE(outcome->error);
    EXPECT_EQ(outcome->value->configVersion, 11);
}

} // namespace
} // namespace orbelle
