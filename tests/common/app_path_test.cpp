/*
 * Checks where the program puts its files, what clearing its data removes, and in which order a
 * cached file and its download reach a reader. The fixture feeds AppPath a fake platform whose
 * data folders lie in a temporary directory and counts the support lookups, so a test can tell a
 * remembered answer from a repeated one. The stream test uses no folders: FakeCache answers from
 * memory, and collect drains the stream into a list of paths. Tasks are run to their end by
 * runTask, which also hands their exceptions to the test.
 */
#include "app/common/app_path.h"
#include "app/common/app_path_file_stream.h"
#include "app/common/preferences.h"
#include "tests/support/capture_log.h"
#include "tests/support/fake_clock.h"
#include "tests/support/run_task.h"
#include "tests/support/temp_dir.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <stdexcept>

using namespace std::chrono_literals;
namespace fs = std::filesystem;

namespace orbelle {
namespace {

using test::runTask;

struct AppPathTest : ::testing::Test {
    test::TempDir dir;
    // Declared after dir because its initialiser reads it. The folder itself is not created here,
    // so the permission check in the first test sees a folder that AppPath made.
    std::string data = (dir.path() / "support" / "Orbelle").string();
    int supportLookups = 0;

    AppPath::Platform platform() {
        AppPath::Platform p;
        p.supportDirectory = [this] {
            ++supportLookups;
            return data;
        };
        p.temporaryDirectory = [this] { return dir.file("tmp").string(); };
        p.downloadDirectory = [this]() -> std::optional<std::string> {
            return dir.file("Downloads").string();
        };
        p.cacheDirectory = [this] { return dir.file("cache").string(); };
        p.executablePath = [] { return std::string("/opt/orbelle/bin/Orbelle"); };
        return p;
    }
    std::string at(std::initializer_list<const char*> parts) {
        fs::path p = data;
        for (const char* part : parts)
            p /= part;
        return p.string();
    }
    // Serves the tables of cleared and kept files; a braced list of literals picks the overload
    // above, since an initializer_list parameter beats a conversion to vector.
    std::string at(const std::vector<std::string>& parts) {
        fs::path p = data;
        for (const std::string& part : parts)
            p /= part;
        return p.string();
    }
};

TEST_F(AppPathTest, EveryLocationLiesWhereItShould) {
    AppPath paths(platform());
    EXPECT_EQ(supportLookups, 0); // nothing is looked up before first use
    EXPECT_EQ(runTask(paths.homeDirPath()), data);
    EXPECT_EQ(runTask(paths.databasePath()), at({"database.sqlite"}));
    EXPECT_EQ(runTask(paths.sharedPreferencesPath()), at({"shared_preferences.json"}));
    EXPECT_EQ(runTask(paths.lockFilePath()), at({"Tervane.lock"}));
    EXPECT_EQ(runTask(paths.configFilePath()), at({"config.yaml"}));
    EXPECT_EQ(runTask(paths.profilesPath()), at({"profiles"}));
    EXPECT_EQ(runTask(paths.getProfilePath("17")), at({"profiles", "17.yaml"}));
    EXPECT_EQ(runTask(paths.getProvidersRootPath()), at({"profiles", "providers"}));
    EXPECT_EQ(runTask(paths.getProviderDirPath(42, "rules")), at({"profiles", "providers", "42", "rules"}));
    EXPECT_EQ(runTask(paths.providerCacheRootPath()), at({"providers"}));
    EXPECT_EQ(runTask(paths.ruleProviderCacheDirPath()), at({"providers", "rules"}));
    EXPECT_EQ(runTask(paths.getProviderCachePath("abc")), at({"providers", "rules", "abc"}));
    EXPECT_EQ(runTask(paths.scriptsDirPath()), at({"scripts"}));
    EXPECT_EQ(runTask(paths.getScriptPath("9")), at({"scripts", "9.js"}));
    EXPECT_EQ(runTask(paths.updateDirPath()), dir.file("cache/update").string());
    EXPECT_EQ(runTask(paths.downloadDirPath()), dir.file("Downloads").string());
    EXPECT_EQ(paths.corePath(), "/opt/orbelle/bin/OrbelleCore");
    // One lookup has to serve every path above that starts at data; a second would mean the answer
    // was not remembered.
    EXPECT_EQ(supportLookups, 1);

    struct stat st {};
    ASSERT_EQ(::stat(data.c_str(), &st), 0);
    // The mask drops the file type bits, leaving 0700: the owner may read, write and enter, while
    // group and others get nothing.
    EXPECT_EQ(st.st_mode & 0777, 0700u);
}

TEST_F(AppPathTest, TempFilesAreFreshAndProviderDirsAreCreatedOnce) {
    AppPath paths(platform());
    const std::string a = runTask(paths.tempFilePath());
    const std::string b = runTask(paths.tempFilePath());
    EXPECT_NE(a, b);
    EXPECT_EQ(fs::path(a).parent_path(), dir.file("tmp"));
    // rfind with position 0 looks at the start alone, so this is a prefix test and "temp" further
    // inside the name would not pass.
    EXPECT_EQ(fs::path(a).filename().string().rfind("temp", 0), 0u);

    runTask(paths.ensureProviderDirs(42));
    EXPECT_TRUE(fs::is_directory(at({"profiles", "providers", "42", "proxies"})));
    EXPECT_TRUE(fs::is_directory(at({"profiles", "providers", "42", "rules"})));
    runTask(paths.ensureProviderDirs(42));
}

TEST_F(AppPathTest, DownloadsFallBackToHomeAndAFailedLookupStaysFailed) {
    AppPath::Platform p = platform();
    p.downloadDirectory = [] { return std::optional<std::string>(); };
    AppPath paths(p);
    EXPECT_EQ(runTask(paths.downloadDirPath()), data);

    int lookups = 0;
    p.supportDirectory = [&]() -> std::string {
        ++lookups;
        throw std::runtime_error("no support directory");
    };
    AppPath broken(p);
    // Two different paths are asked for, yet the throwing lookup runs once: the first failure is
    // kept and given again to the second caller.
    EXPECT_THROW(runTask(broken.databasePath()), std::runtime_error);
    EXPECT_THROW(runTask(broken.profilesPath()), std::runtime_error);
    EXPECT_EQ(lookups, 1);
}

TEST_F(AppPathTest, ClearAppDataGoesOnWhenTheDatabaseFailsToClose) {
    AppPath paths(platform());
    Preferences prefs;
    // Held in an optional so that the service overrides can be ended before the checks, while
    // paths and prefs, declared earlier, still live.
    std::optional<ServiceScope> scope;
    scope.emplace(std::vector<ServiceOverride>{appPathService.overrideWith(paths),
                                               preferencesService.overrideWith(prefs)});
    // Gives the preferences something to lose: version 1 is stored here, and a newly built
    // Preferences reads 0 at the end.
    runTask(prefs.setVersion(1));
    const std::vector<std::vector<std::string>> cleared = {
        {"database.sqlite"},     {"database.sqlite-journal"},
        {"database.sqlite-wal"}, {"database.sqlite-shm"},
        {"config.yaml"},         {"profiles", "1.yaml"},
        {"scripts", "a.js"},     {"providers", "rules", "r"}};
    for (const auto& file : cleared)
        test::writeFile(at(file), "x");
    const std::vector<std::vector<std::string>> kept = {
        {"Tervane.lock"}, {"platform.json"}, {"platform.json.sig"}, {"platform.accepted.json"}};
    for (const auto& file : kept)
        test::writeFile(at(file), "x");

    test::CaptureLog log;
    runTask(clearAppData([]() -> QCoro::Task<void> {
        throw std::runtime_error("database is locked");
        // Never reached, but it makes the lambda a coroutine. Without it the body would be a plain
        // function that throws at the call and not through the task being awaited.
        co_return;
    }));
    scope.reset();

    EXPECT_TRUE(log.contains("[APP] close database failed: database is locked"));
    for (const auto& file : cleared)
        EXPECT_FALSE(fs::exists(at(file))) << file.back();
    for (const char* folder : {"profiles", "scripts", "providers"})
        EXPECT_FALSE(fs::exists(at({folder}))) << folder;
    for (const auto& file : kept)
        EXPECT_TRUE(fs::exists(at(file))) << file.back();
    EXPECT_EQ(runTask(Preferences().getVersion()), 0);
}

// A cache whose content and failures the test sets.
class FakeCache : public FileCache {
public:
    std::optional<CachedFile> cached;
    bool failDownload = false;
    int downloads = 0;
    std::vector<std::string> diagnostics;

    QCoro::Task<std::optional<CachedFile>> getFileFromCache(std::string) override {
        co_return std::optional<CachedFile>(cached); // a copy: QCoro moves from a returned lvalue
    }
    QCoro::Task<CachedFile> downloadFile(std::string url) override {
        // Counted before the failure check, so refused downloads count as well. The /cache/ prefix
        // tells a downloaded path from the /old/ one the test puts in the cache.
        ++downloads;
        if (failDownload) throw std::runtime_error("HTTP 500");
        co_return CachedFile{"/cache/" + url, appClock().now() + 1h};
    }
    void logDiagnostic(const std::string& line) override { diagnostics.push_back(line); }
};

std::vector<std::string> collect(FileCache& cache, const std::string& url) {
    auto collector = [](FileCache& c, std::string u) -> QCoro::Task<std::vector<std::string>> {
        std::vector<std::string> paths;
        auto files = getFileStreamV2(c, u);
        for (auto it = co_await files.begin(); it != files.end(); co_await ++it)
            paths.push_back((*it).path);
        co_return paths;
    };
    return runTask(collector(cache, url));
}

TEST(FileStream, GivesTheCachedFileFirstAndDownloadsOnlyWhenItExpired) {
    test::FakeClock clock;
    FakeCache cache;
    EXPECT_EQ(collect(cache, "icon"), std::vector<std::string>{"/cache/icon"});

    // Valid for another minute, so the stream ends after the old path and downloads stays at 1
    // from the first collect.
    cache.cached = CachedFile{"/old/icon", clock.now() + 1min};
    EXPECT_EQ(collect(cache, "icon"), std::vector<std::string>{"/old/icon"});
    EXPECT_EQ(cache.downloads, 1);

    cache.cached->validTill = clock.now() - 1s;
    EXPECT_EQ(collect(cache, "icon"), (std::vector<std::string>{"/old/icon", "/cache/icon"}));

    // The file is still expired, so a download is tried and fails; the stream ends normally after
    // the old path, and the failure shows up as one diagnostic line.
    cache.failDownload = true;
    EXPECT_EQ(collect(cache, "icon"), std::vector<std::string>{"/old/icon"});
    ASSERT_EQ(cache.diagnostics.size(), 1u);
    EXPECT_NE(cache.diagnostics[0].find("icon"), std::string::npos);
    EXPECT_NE(cache.diagnostics[0].find("HTTP 500"), std::string::npos);
}

} // namespace
} // namespace orbelle
