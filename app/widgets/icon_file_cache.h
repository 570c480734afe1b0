// The downloaded-file cache behind icons from outside: files in "<dir>/libCachedImageData/", named
// by the SHA-256 of their URL, indexed in "<dir>/libCachedImageData.sqlite" on a connection and
// worker of its own. A file is fresh for 30 days; past 200 files the least recently used go.
//
//   IconFileCache cache([]() -> QCoro::Task<std::string> { co_return "/tmp/icons"; });
//   auto files = getFileStreamV2(cache, url);
#pragma once

#include "app/common/app_path_file_stream.h"
#include "app/common/service.h"

#include <QCoroTask>

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>

class QNetworkAccessManager;

namespace orbelle {

namespace db {
class DatabaseWorker;
}

class IconFileCache final : public FileCache {
public:
    static constexpr const char* cacheKey = "libCachedImageData";
    static constexpr std::chrono::hours stalePeriod{24 * 30};
    static constexpr int maxFiles = 200;
    // A larger download is stopped and counts as a failure.
    static constexpr std::int64_t maxDownloadBytes = 16 * 1024 * 1024;

    // `directory` gives the folder that holds the index and the files' folder.
    explicit IconFileCache(std::function<QCoro::Task<std::string>()> directory);
    ~IconFileCache() override;

    QCoro::Task<std::optional<CachedFile>> getFileFromCache(std::string key) override;
    QCoro::Task<CachedFile> downloadFile(std::string url) override;
    void logDiagnostic(const std::string& line) override;

    // Blocks until the index worker is idle (tests).
    void waitForIdle();

private:
    QCoro::Task<std::string> folder();
    QCoro::Task<QByteArray> fetch(std::string url);

    std::function<QCoro::Task<std::string>()> directory_;
    std::optional<std::string> dir_;
    std::shared_ptr<std::string> indexPath_ = std::make_shared<std::string>();
    std::unique_ptr<db::DatabaseWorker> worker_;
    std::unique_ptr<QNetworkAccessManager> network_;
};

// The process's icon file cache, in the cache directory; a test overrides the service.
extern const Service<FileCache> iconFileCacheService;
FileCache& iconFileCache();

} // namespace orbelle
