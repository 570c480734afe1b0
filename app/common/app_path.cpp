/*
 * Turns the directory lookups of a Platform into the paths of the application's files, and wipes
 * those files on request. Data and home share one remembered lookup, which creates the directory
 * before a path below it is handed out; the path methods then only join names and leave their
 * targets uncreated. The cache lookup starts in the constructor, the other remembered ones on
 * first await. The pinned directories are process-wide state that the system Platform reads when a
 * lookup runs, so a pin must come before the AppPath is constructed to affect its cache directory.
 */
#include "app/common/app_path.h"

#include "app/common/errors.h"
#include "app/common/file_ops.h"
#include "app/common/preferences.h"
#include "app/common/print.h"
#include "app/common/snowflake.h"

#include <QCoreApplication>
#include <QDir>
#include <QStandardPaths>

#include <sys/stat.h>

#include <filesystem>
#include <stdexcept>

namespace fs = std::filesystem;

namespace orbelle {
namespace {

std::string standardLocation(QStandardPaths::StandardLocation location) {
    return QStandardPaths::writableLocation(location).toStdString();
}

// Follows std::filesystem: "/data" with "config.yaml" gives "/data/config.yaml", while an absolute
// name replaces dir altogether.
std::string join(const std::string& dir, const std::string& name) {
    return (fs::path(dir) / name).string();
}

// Running the lookup inside a coroutine stores whatever it throws in the task. Called directly, a
// throwing cacheDirectory would escape the AppPath constructor instead of reaching the caller that
// awaits the cache path.
template <class T> QCoro::Task<T> resolved(std::function<T()> lookup) {
    co_return lookup();
}

// The data directory holds secrets; only its owner may enter it.
std::string ensureDataDirectory(const std::string& dir) {
    // QStandardPaths answers with an empty string when it finds no location. Joined with
    // "config.yaml" that would become a relative path in the working directory.
    if (dir.empty()) throw std::runtime_error("The platform has no application support directory");
    createPrivateDirectories(dir);
    // Applied to a directory that was already there too, so one left at 0755 ends at 0700.
    if (::chmod(dir.c_str(), 0700) != 0)
        throw fs::filesystem_error("chmod", dir, std::error_code(errno, std::generic_category()));
    return dir;
}

struct PinnedDirectories {
    std::string data;
    std::string cache;
};

std::optional<PinnedDirectories>& pinnedDirectories() {
    static std::optional<PinnedDirectories> pinned;
    return pinned;
}

} // namespace

void pinAppDirectories(bool pinned) {
    if (!pinned) {
        pinnedDirectories().reset();
        return;
    }
    // A second call reads both locations again and replaces the pair. An AppPath that has already
    // resolved a directory keeps its first answer.
    pinnedDirectories() = PinnedDirectories{standardLocation(QStandardPaths::AppDataLocation),
                                            standardLocation(QStandardPaths::CacheLocation)};
}

AppPath::Platform AppPath::Platform::system() {
    Platform p;
    p.supportDirectory = [] {
        if (const auto& pinned = pinnedDirectories()) return pinned->data;
        return standardLocation(QStandardPaths::AppDataLocation);
    };
    p.temporaryDirectory = [] { return QDir::tempPath().toStdString(); };
    p.downloadDirectory = []() -> std::optional<std::string> {
        std::string dir = standardLocation(QStandardPaths::DownloadLocation);
        // No value, rather than an empty path, is what makes downloadDirPath fall back to the home
        // directory.
        if (dir.empty()) return std::nullopt;
        return dir;
    };
    p.cacheDirectory = [] {
        const auto& pinned = pinnedDirectories();
        std::string dir = pinned ? pinned->cache : standardLocation(QStandardPaths::CacheLocation);
        if (dir.empty()) throw std::runtime_error("The platform has no application cache directory");
        return dir;
    };
    p.executablePath = [] {
        // Qt knows the file path only once an application object exists; before that, the Linux
        // link to the running executable gives it.
        if (QCoreApplication::instance()) return QCoreApplication::applicationFilePath().toStdString();
        return fs::read_symlink("/proc/self/exe").string();
    };
    return p;
}

// The resolvers capture this and run later, so the object must stay at its address. A failed cache
// lookup does not fail construction: its error waits in cacheDir_ for cacheDirPath or
// updateDirPath.
AppPath::AppPath(Platform platform)
    : platform_(std::move(platform)), dataDir_([this]() -> QCoro::Task<std::string> {
          auto lookup = platform_.supportDirectory;
          return resolved<std::string>([lookup] { return ensureDataDirectory(lookup()); });
      }),
      homeDir_([this]() -> QCoro::Task<std::string> { return dataDir_.value(); }),
      downloadDir_([this] { return resolved<std::optional<std::string>>(platform_.downloadDirectory); }),
      tempDir_([this] { return resolved<std::string>(platform_.temporaryDirectory); }) {
    // The one lookup that starts at construction.
    cacheDir_ = share(resolved<std::string>(platform_.cacheDirectory));
}

QCoro::Task<std::string> AppPath::homeDirPath() {
    return homeDir_.value();
}

QCoro::Task<std::string> AppPath::inHome(std::string relative) {
    const std::string home = co_await homeDir_.value();
    co_return join(home, relative);
}

QCoro::Task<std::string> AppPath::databasePath() {
    const std::string data = co_await dataDir_.value();
    co_return join(data, "database.sqlite");
}

QCoro::Task<std::string> AppPath::sharedPreferencesPath() {
    const std::string data = co_await dataDir_.value();
    co_return join(data, "shared_preferences.json");
}

QCoro::Task<std::string> AppPath::lockFilePath() {
    return inHome("Tervane.lock");
}
QCoro::Task<std::string> AppPath::configFilePath() {
    return inHome("config.yaml");
}
QCoro::Task<std::string> AppPath::profilesPath() {
    return inHome("profiles");
}

// The id "7" gives <home>/profiles/7.yaml.
QCoro::Task<std::string> AppPath::getProfilePath(std::string id) {
    return inHome((fs::path("profiles") / (id + ".yaml")).string());
}

QCoro::Task<std::string> AppPath::getProvidersRootPath() {
    return inHome((fs::path("profiles") / "providers").string());
}

// Profile 7 with type "rules" gives <home>/profiles/providers/7/rules; ensureProviderDirs is what
// creates it.
QCoro::Task<std::string> AppPath::getProviderDirPath(std::int64_t profileId, std::string type) {
    const std::string root = co_await getProvidersRootPath();
    co_return (fs::path(root) / std::to_string(profileId) / type).string();
}

QCoro::Task<void> AppPath::ensureProviderDirs(std::int64_t profileId) {
    for (const char* type : {"proxies", "rules"}) {
        const std::string dir = co_await getProviderDirPath(profileId, type);
        createPrivateDirectories(dir);
    }
}

// Separate from profiles/providers: this folder is not split by profile.
QCoro::Task<std::string> AppPath::providerCacheRootPath() {
    return inHome("providers");
}
QCoro::Task<std::string> AppPath::ruleProviderCacheDirPath() {
    return inHome((fs::path("providers") / "rules").string());
}

QCoro::Task<std::string> AppPath::getProviderCachePath(std::string name) {
    const std::string dir = co_await ruleProviderCacheDirPath();
    co_return join(dir, name);
}

QCoro::Task<std::string> AppPath::scriptsDirPath() {
    return inHome("scripts");
}

QCoro::Task<std::string> AppPath::getScriptPath(std::string id) {
    const std::string dir = co_await scriptsDirPath();
    co_return scriptPathIn(dir, id);
}

// Needs no lookup, so a caller that already holds the scripts directory can build many paths
// without awaiting.
std::string AppPath::scriptPathIn(const std::string& dir, const std::string& id) {
    return join(dir, id + ".js");
}

// Makes only a name; no file is created or reserved.
QCoro::Task<std::string> AppPath::tempFilePath() {
    const std::string dir = co_await tempDir_.value();
    co_return join(dir, "temp" + uniqueId());
}

QCoro::Task<std::string> AppPath::updateDirPath() {
    // The constructor fills cacheDir_, so it can be dereferenced here. The copy shares its outcome
    // and keeps it alive in this coroutine's frame during the wait.
    SharedFuture<std::string> cache = *cacheDir_;
    const std::string dir = co_await cache;
    co_return join(dir, "update");
}

QCoro::Task<std::string> AppPath::cacheDirPath() {
    SharedFuture<std::string> cache = *cacheDir_;
    co_return co_await cache;
}

QCoro::Task<std::string> AppPath::downloadDirPath() {
    const std::optional<std::string> dir = co_await downloadDir_.value();
    if (dir) co_return *dir;
    // This goes through the data lookup, so it may create that directory or fail with its error.
    co_return co_await homeDir_.value();
}

// Asks the platform on every call and remembers nothing, unlike the awaited directories.
std::string AppPath::executableDirPath() const {
    return fs::path(platform_.executablePath()).parent_path().string();
}

std::string AppPath::corePath() const {
    return join(executableDirPath(), "OrbelleCore" + executableExtension());
}

// Never destroyed: other process-wide services may still ask for paths at exit.
const Service<AppPath> appPathService{"appPath", [] { return keptForever(new AppPath()); }};

AppPath& appPath() {
    return appPathService.get();
}

QCoro::Task<void> clearAppData(std::function<QCoro::Task<void>()> closeDatabase) {
    // Runs first, so an error here ends the wipe before any file is deleted.
    co_await preferences().clearPreferences();
    // settle holds an error whether closeDatabase throws before making its task or the task itself
    // fails. The database is closed before its files are deleted.
    const std::exception_ptr closeError = (co_await settle(std::move(closeDatabase))).error;
    if (closeError)
        commonPrint().log("close database failed: " + compactError(closeError), LogLevel::warning);
    const std::string database = co_await appPath().databasePath();
    co_await safeDelete(database);
    // SQLite would replay a journal left beside a new database into it.
    for (const char* suffix : {"-journal", "-wal", "-shm"})
        co_await safeDelete(database + suffix);
    // The generated configuration holds the nodes' credentials.
    const std::string config = co_await appPath().configFilePath();
    // An error thrown by a deletion leaves at once and skips what follows: if this one fails, the
    // three folders below stay.
    co_await safeDelete(config);
    // Deleting profiles takes profiles/providers with it, and deleting providers takes
    // providers/rules, so neither needs an entry here.
    for (QCoro::Task<std::string> (AppPath::*folder)() :
         {&AppPath::profilesPath, &AppPath::scriptsDirPath, &AppPath::providerCacheRootPath}) {
        const std::string dir = co_await (appPath().*folder)();
        co_await safeDelete(dir, /*recursive=*/true);
    }
}

} // namespace orbelle
