// Where the application keeps its files. Every other module asks here instead of building a path.
// Directory lookups run on first use and stay for the life of the process; a lookup that failed
// keeps failing with the same error. The data directory is created with mode 0700.
//
//   std::string db = co_await appPath().databasePath();   // <data dir>/database.sqlite
#pragma once

#include "app/common/async_utils.h"
#include "app/common/service.h"

#include <QCoroTask>

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>

namespace orbelle {

class AppPath {
public:
    // The platform's directories. A lookup that cannot answer throws.
    struct Platform {
        std::function<std::string()> supportDirectory;
        std::function<std::string()> temporaryDirectory;
        std::function<std::optional<std::string>()> downloadDirectory; // none: the platform has none
        std::function<std::string()> cacheDirectory;
        std::function<std::string()> executablePath;

        static Platform system();
    };

    explicit AppPath(Platform platform = Platform::system());
    AppPath(const AppPath&) = delete;
    AppPath& operator=(const AppPath&) = delete;

    QCoro::Task<std::string> homeDirPath();
    QCoro::Task<std::string> databasePath();
    QCoro::Task<std::string> sharedPreferencesPath();
    QCoro::Task<std::string> lockFilePath();
    QCoro::Task<std::string> configFilePath();
    QCoro::Task<std::string> profilesPath();
    QCoro::Task<std::string> getProfilePath(std::string id);
    QCoro::Task<std::string> getProvidersRootPath();
    // type is "proxies" or "rules"
    QCoro::Task<std::string> getProviderDirPath(std::int64_t profileId, std::string type);
    QCoro::Task<void> ensureProviderDirs(std::int64_t profileId);
    QCoro::Task<std::string> providerCacheRootPath();
    QCoro::Task<std::string> ruleProviderCacheDirPath();
    QCoro::Task<std::string> getProviderCachePath(std::string name);
    QCoro::Task<std::string> scriptsDirPath();
    QCoro::Task<std::string> getScriptPath(std::string id);
    static std::string scriptPathIn(const std::string& dir, const std::string& id);
    // A new path in the temporary directory on every call.
    QCoro::Task<std::string> tempFilePath();
    QCoro::Task<std::string> updateDirPath();
    // The platform's cache directory itself (the downloaded-icon cache lives there).
    QCoro::Task<std::string> cacheDirPath();
    // The downloads directory, or the home directory when the platform has none.
    QCoro::Task<std::string> downloadDirPath();

    std::string executableDirPath() const;
    static std::string executableExtension() { return ""; }
    std::string corePath() const;

private:
    QCoro::Task<std::string> inHome(std::string relative);

    Platform platform_;
    ResolveOnce<std::string> dataDir_;
    ResolveOnce<std::string> homeDir_;
    ResolveOnce<std::optional<std::string>> downloadDir_;
    ResolveOnce<std::string> tempDir_;
    std::optional<SharedFuture<std::string>> cacheDir_;
};

// The path service; a test overrides appPathService with its own.
extern const Service<AppPath> appPathService;
AppPath& appPath();

// Fixes the system's data and cache directories to the ones named after the application's name as
// it is now, so that a later change of that name moves nothing already stored. `false` lets them
// follow the name again.
void pinAppDirectories(bool pinned = true);

// Wipes the local data for the start-up error screen: every preference, then the database with its
// journal files (closed first through closeDatabase; a failure there is logged and the steps go on),
// config.yaml, and the profiles, scripts and providers folders. The lock file and the platform
// configuration files stay. A failed deletion reaches the caller.
QCoro::Task<void> clearAppData(std::function<QCoro::Task<void>()> closeDatabase);

} // namespace orbelle
