// The file side of the content records: cache files of providers, script files, file facts.
#include "app/common/app_path.h"
#include "app/common/clock.h"
#include "app/common/file_ops.h"
#include "app/common/utf8.h"
#include "app/models/content_records.h"

#include <QCoroTask>

#include <sys/stat.h>

#include <chrono>
#include <ctime>
#include <fstream>
#include <iterator>
#include <stdexcept>
#include <system_error>

namespace fs = std::filesystem;

namespace orbelle {

std::optional<FileInfo> getFileInfoSync(const fs::path& file) {
    std::error_code ec;
    // With an error code a failed check counts as false, so a path that cannot be examined reads
    // as a missing file. file_size below takes none and throws on failure.
    if (!fs::exists(file, ec)) return std::nullopt;
    FileInfo info;
    info.size = static_cast<std::int64_t>(fs::file_size(file));
    struct stat st {};
    // When stat fails only the time is left out; the size is still reported.
    if (::stat(file.c_str(), &st) == 0) {
        std::tm local{};
        // A time in 1970 or earlier is what file systems report when they keep none.
        if (::localtime_r(&st.st_mtim.tv_sec, &local) && local.tm_year + 1900 > 1970)
            info.lastModified = DateTime{std::chrono::duration_cast<DateTime::duration>(
                std::chrono::seconds{st.st_mtim.tv_sec} + std::chrono::nanoseconds{st.st_mtim.tv_nsec})};
    }
    return info;
}

QCoro::Task<std::optional<FileInfo>> getFileInfo(fs::path file) {
    co_return getFileInfoSync(file);
}

QCoro::Task<std::string> ClashProvider::path() const {
    // The name is computed before the first wait, so the coroutine does not need this provider
    // while the path is looked up.
    const std::string name = fileName();
    co_return co_await appPath().getProviderCachePath(name);
}

QCoro::Task<std::string> ClashProvider::compiledPath() const {
    // The copy lives in the coroutine frame, so the nested call works on an object that outlasts
    // the wait even if the caller's provider is gone.
    const ClashProvider self = *this;
    co_return co_await self.path() + ".mrs";
}

QCoro::Task<std::string> ClashProvider::corePath() const {
    const ClashProvider self = *this;
    // A domain provider in yaml gives the cache path plus ".mrs"; a classical one, or one already
    // in mrs, gives the cache file itself.
    if (self.isCompiled()) co_return co_await self.compiledPath();
    co_return co_await self.path();
}

QCoro::Task<std::optional<FileInfo>> ClashProvider::fileInfo() const {
    const ClashProvider self = *this;
    co_return getFileInfoSync(co_await self.path());
}

QCoro::Task<std::string> Script::path() const {
    const std::string name = std::to_string(id);
    co_return co_await appPath().getScriptPath(name);
}

QCoro::Task<std::optional<std::string>> Script::content() const {
    const Script self = *this;
    const fs::path file = co_await self.path();
    std::error_code ec;
    // Absence is a normal answer here, while a file that exists but does not open throws below.
    if (!fs::exists(file, ec)) co_return std::nullopt;
    std::ifstream in(file, std::ios::binary);
    if (!in) throw std::runtime_error("Script file " + file.string() + " cannot be read");
    std::string text{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    // A script is run as text: bytes that are no UTF-8 would reach the engine garbled.
    for (std::size_t i = 0; i < text.size();) {
        // Each step advances by a whole code point, so i stands at the start of a sequence; the
        // first invalid one rejects the entire script.
        const utf8::CodePoint cp = utf8::decode(text, i);
        if (cp.value == utf8::kInvalid)
            throw std::runtime_error("Script " + std::to_string(self.id) + " is not valid UTF-8");
        i += cp.length;
    }
    co_return text;
}

QCoro::Task<Script> Script::save(std::string text) const {
    Script self = *this;
    co_await safeWriteAsString(co_await self.path(), std::move(text));
    // Stamped after the write has been awaited, so a write that throws yields no copy with a new
    // time.
    self.lastUpdateTime = appClock().now();
    co_return self;
}

QCoro::Task<Script> Script::update(TextDownload download) const {
    const Script self = *this;
    if (!self.url) throw std::logic_error("Script " + std::to_string(self.id) + " has no URL to update from");
    std::optional<std::string> text = co_await download(*self.url);
    // A response without a body is saved as empty text, and the copy is stamped as for any other
    // download.
    co_return co_await self.save(text.value_or(std::string{}));
}

} // namespace orbelle
