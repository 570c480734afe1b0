/*
 * Streams the file of one URL in up to two steps, a cache lookup and then a download, both through
 * the caller's FileCache. A failed task in either step becomes a diagnostic line and a result
 * without a file. The cache is held by reference, so it must outlive the stream.
 */
#include "app/common/app_path_file_stream.h"

#include "app/common/clock.h"
#include "app/common/errors.h"
#include "app/common/settled_task.h"

namespace orbelle {
namespace {

// No file with failed false is a plain miss, which leads to a download; failed true ends the
// stream without one.
struct Lookup {
    std::optional<CachedFile> file;
    bool failed = false;
};

QCoro::Task<Lookup> lookUp(FileCache& cache, std::string url) {
    Lookup result;
    auto cached = co_await settled(cache.getFileFromCache(url));
    const std::exception_ptr error = cached.error;
    if (!error) result.file = cached.take();
    if (error) {
        cache.logDiagnostic("Failed to read the cached file of " + url + ": " + compactError(error));
        result.failed = true;
    }
    co_return result;
}

QCoro::Task<std::optional<CachedFile>> download(FileCache& cache, std::string url) {
    std::optional<CachedFile> file;
    auto downloaded = co_await settled(cache.downloadFile(url));
    const std::exception_ptr error = downloaded.error;
    if (!error) file = downloaded.take();
    if (error) cache.logDiagnostic("Failed to download " + url + ": " + compactError(error));
    co_return file;
}

} // namespace

QCoro::AsyncGenerator<CachedFile> getFileStreamV2(FileCache& cache, std::string url) {
    Lookup cached = co_await lookUp(cache, url);
    if (cached.failed) co_return;
    if (cached.file) co_yield *cached.file;
    // The limit is inclusive: a copy valid till 12:00 ends the stream at 12:00, but at 12:01 a
    // download follows it.
    if (cached.file && cached.file->validTill >= appClock().now()) co_return;
    std::optional<CachedFile> fresh = co_await download(cache, url);
    if (fresh) co_yield *fresh;
}

} // namespace orbelle
