// Cached-first file reads over the downloaded-file cache: the cached copy at once, then a fresh
// download when there was none or it has expired.
//
//   auto files = getFileStreamV2(cache, url);
//   for (auto it = co_await files.begin(); it != files.end(); co_await ++it) show(*it);
#pragma once

#include "app/common/date_time.h"

#include <QCoroAsyncGenerator>
#include <QCoroTask>

#include <optional>
#include <string>

namespace orbelle {

struct CachedFile {
    std::string path;
    DateTime validTill;
};

// The downloaded-file cache, keyed by URL.
class FileCache {
public:
    virtual ~FileCache() = default;
    virtual QCoro::Task<std::optional<CachedFile>> getFileFromCache(std::string key) = 0;
    // Downloads the URL into the cache and gives the new file.
    virtual QCoro::Task<CachedFile> downloadFile(std::string url) = 0;
    // The cache's own diagnostic log, apart from the application log.
    virtual void logDiagnostic(const std::string& line) = 0;
};

// Emits the cached file when there is one, then the downloaded file when the cache had none or its
// validity has passed, then ends. Failures go to the cache's diagnostic log and end the stream.
QCoro::AsyncGenerator<CachedFile> getFileStreamV2(FileCache& cache, std::string url);

} // namespace orbelle
