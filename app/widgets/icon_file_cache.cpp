/*
 * Serves cached downloads from disk and fetches missing ones over HTTP, with an SQLite index that
 * says which file belongs to which URL. A lookup and a download both start by awaiting folder(),
 * which settles the directory and fills the path string shared with the database worker; that path
 * must be in place before the worker opens the index. Index statements run as jobs on the worker,
 * while files are written and removed in the coroutines themselves. A lookup refreshes the row's
 * time of use, and a download uses those times to decide which rows and files to drop.
 */
#include "app/widgets/icon_file_cache.h"

#include "app/common/app_path.h"
#include "app/common/clock.h"
#include "app/common/print.h"
#include "app/common/string_utils.h"
#include "app/database/database_worker.h"

#include <QCoroNetworkReply>
#include <QFile>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QPointer>
#include <QSaveFile>
#include <QUrl>

#include <filesystem>
#include <stdexcept>
#include <system_error>

namespace orbelle {

namespace fs = std::filesystem;

namespace {

constexpr const char* kSchema = "CREATE TABLE IF NOT EXISTS cache_objects ("
                                "url TEXT PRIMARY KEY, file_name TEXT NOT NULL, "
                                "valid_till INTEGER NOT NULL, touched INTEGER NOT NULL)";

// Sub-millisecond parts are cut off, so two events close together can carry the same number; the
// eviction query has a second sort key for that.
std::int64_t epochMs(DateTime t) {
    return std::chrono::duration_cast<std::chrono::milliseconds>(t.time_since_epoch()).count();
}

std::string filesDir(const std::string& dir) {
    return (fs::path(dir) / IconFileCache::cacheKey).string();
}

// A damaged index is dropped with its files (their names would be unknown) and starts empty.
void checkIndex(const std::string& path, const std::string& files) {
    try {
        // CREATE TABLE IF NOT EXISTS leaves an existing table as it is, so the SELECT naming the
        // four columns is what detects a table of another shape. The probe is destroyed before the
        // handler runs, so it no longer holds the files removed there.
        db::Connection probe(path);
        probe.exec(kSchema);
        probe.query("SELECT url, file_name, valid_till, touched FROM cache_objects LIMIT 1");
        return;
    } catch (const std::exception& e) {
        commonPrint().log(std::string("The icon cache index was damaged and starts empty: ") + e.what(),
                          LogLevel::warning);
    }
    std::error_code ignored;
    // SQLite's side files go too, since a leftover journal or log could be applied to the new
    // database. The error_code overload keeps a missing file from throwing.
    for (const char* suffix : {"", "-journal", "-wal", "-shm"})
        fs::remove(path + suffix, ignored);
    // This removes the folder itself as well, which is why downloadFile() creates it again before
    // writing.
    fs::remove_all(files, ignored);
}

} // namespace

IconFileCache::IconFileCache(std::function<QCoro::Task<std::string>()> directory)
    : directory_(std::move(directory)), network_(std::make_unique<QNetworkAccessManager>()) {
    // The callback holds the shared string and not `this`. The string is still empty here;
    // folder() fills it later.
    auto indexPath = indexPath_;
    worker_ = std::make_unique<db::DatabaseWorker>(
        [indexPath] {
            const std::string& path = *indexPath;
            checkIndex(path, filesDir(fs::path(path).parent_path().string()));
            return path;
        },
        [](db::Connection& c) { c.exec(kSchema); });
}

IconFileCache::~IconFileCache() {
    worker_->waitForIdle();
}

void IconFileCache::waitForIdle() {
    worker_->waitForIdle();
}

void IconFileCache::logDiagnostic(const std::string& line) {
    commonPrint().log(line, LogLevel::info);
}

QCoro::Task<std::string> IconFileCache::folder() {
    // Two callers can both find dir_ empty and wait for directory_(). The second check lets the
    // first to resume win, and the later one returns that value. dir_ is set last, so a filled
    // dir_ means that the folder and the index path are ready; after an exception it stays empty
    // and the next call tries again.
    if (!dir_) {
        std::string dir = co_await directory_();
        if (!dir_) {
            fs::create_directories(filesDir(dir));
            *indexPath_ = (fs::path(dir) / (std::string(cacheKey) + ".sqlite")).string();
            dir_ = dir;
        }
    }
    co_return std::string(*dir_);
}

QCoro::Task<std::optional<CachedFile>> IconFileCache::getFileFromCache(std::string key) {
    const std::string files = filesDir(co_await folder());
    const std::int64_t now = epochMs(appClock().now());
    // Named before the co_await: this compiler destroys a lambda written inside one twice.
    auto touch = [key, now](db::Connection& c) -> std::optional<db::Row> {
        // Reading and touching happen in one job. An expired row is returned as well, with its
        // validTill, so judging freshness is left to the caller.
        auto rows = c.query("SELECT file_name, valid_till FROM cache_objects WHERE url = ?", {key});
        if (rows.empty()) return std::nullopt;
        c.execute("UPDATE cache_objects SET touched = ? WHERE url = ?", {now, key});
        return rows.front();
    };
    std::optional<db::Row> row = co_await worker_->write(std::move(touch));
    if (!row) co_return std::nullopt;
    const std::string path = (fs::path(files) / row->text("file_name")).string();
    // A row whose file has vanished is forgotten and reported as a miss, just like an unknown key.
    if (!fs::exists(path)) {
        auto forget = [key](db::Connection& c) {
            c.execute("DELETE FROM cache_objects WHERE url = ?", {key});
        };
        co_await worker_->write(std::move(forget));
        co_return std::nullopt;
    }
    co_return CachedFile{path, fromEpochMilliseconds(row->integer("valid_till"))};
}

QCoro::Task<QByteArray> IconFileCache::fetch(std::string url) {
    // The network layer would also read file:, qrc: and data: addresses, and icon texts come from
    // profiles and the service.
    const QUrl address(QString::fromStdString(url));
    // An address without a scheme yields an empty string here and is refused too.
    const QString scheme = address.scheme().toLower();
    if (!address.isValid() || (scheme != "http" && scheme != "https"))
        throw std::runtime_error("only http and https addresses are fetched");
    QNetworkRequest request(address);
    // This policy follows redirects from http to https but not from https down to http.
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::NoLessSafeRedirectPolicy);
    // The coroutine may resume from inside one of the reply's own signals, where deleting the
    // reply at once would pull it from under its caller.
    struct LaterDelete {
        void operator()(QNetworkReply* r) const { r->deleteLater(); }
    };
    std::unique_ptr<QNetworkReply, LaterDelete> reply(network_->get(request));
    QPointer<QNetworkReply> guard(reply.get());
    // The buffer and the flag are shared with the slot because the reply, deleted later, can
    // outlive this coroutine's frame.
    auto body = std::make_shared<QByteArray>();
    auto tooLarge = std::make_shared<bool>(false);
    QObject::connect(reply.get(), &QNetworkReply::readyRead, reply.get(), [guard, body, tooLarge] {
        if (!guard || *tooLarge) return;
        *body += guard->readAll();
        // Exactly 16,777,216 bytes still pass; one more stops the transfer. The flag is set before
        // abort(), because abort() finishes the reply and the code after the wait tests the flag
        // first, to report the size and not a cancelled request.
        if (body->size() > maxDownloadBytes) {
            *tooLarge = true;
            body->clear();
            guard->abort();
        }
    });
    // A negative timeout waits without a limit of its own.
    if (!reply->isFinished()) co_await qCoro(reply.get()).waitForFinished(std::chrono::milliseconds(-1));
    if (*tooLarge) throw std::runtime_error("the picture is larger than 16 MiB");
    if (reply->error() != QNetworkReply::NoError)
        throw std::runtime_error(reply->errorString().toStdString());
    const int status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    // A reply without a status attribute converts to 0 and is refused here.
    if (status < 200 || status > 299) throw std::runtime_error("HTTP status " + std::to_string(status));
    *body += reply->readAll();
    // The last bytes were read outside the slot, so the limit is tested once more.
    if (body->size() > maxDownloadBytes) throw std::runtime_error("the picture is larger than 16 MiB");
    co_return *body;
}

QCoro::Task<CachedFile> IconFileCache::downloadFile(std::string url) {
    const std::string files = filesDir(co_await folder());
    // A failed fetch throws before anything is written, so an earlier file and its row stay as
    // they were.
    const QByteArray body = co_await fetch(url);
    // Named by digest: the URL text never becomes a path.
    const std::string name = toSha256(url);
    const std::string path = (fs::path(files) / name).string();
    fs::create_directories(files);
    // QSaveFile writes to a temporary file and renames it on commit(). After a short write
    // commit() is skipped, and an earlier download under the same name survives.
    QSaveFile out(QString::fromStdString(path));
    if (!out.open(QIODevice::WriteOnly) || out.write(body) != body.size() || !out.commit())
        throw std::runtime_error("cannot write " + path + ": " + out.errorString().toStdString());
    const DateTime validTill = appClock().now() + stalePeriod;
    const std::int64_t now = epochMs(appClock().now());
    const std::int64_t till = epochMs(validTill);
    auto record = [url, name, till, now](db::Connection& c) {
        c.execute(
            "INSERT OR REPLACE INTO cache_objects (url, file_name, valid_till, touched) VALUES (?, ?, ?, ?)",
            {url, name, till, now});
        std::vector<std::string> gone;
        // SQLite takes OFFSET only after LIMIT, and -1 means no limit. With 203 rows the newest
        // 200 are skipped and 3 come back. Among rows touched in the same millisecond, the higher
        // rowid counts as newer.
        auto rows = c.query("SELECT url, file_name FROM cache_objects ORDER BY touched DESC, rowid DESC "
                            "LIMIT -1 OFFSET ?",
                            {std::int64_t{maxFiles}});
        for (const db::Row& row : rows) {
            c.execute("DELETE FROM cache_objects WHERE url = ?", {row.text("url")});
            gone.push_back(row.text("file_name"));
        }
        return gone;
    };
    const std::vector<std::string> evicted = co_await worker_->write(std::move(record));
    // The rows are already gone, so no lookup leads to these files and a failed removal need not
    // fail the download.
    for (const std::string& old : evicted) {
        std::error_code ignored;
        fs::remove(fs::path(files) / old, ignored);
    }
    co_return CachedFile{path, validTill};
}

// Kept to the end: its network manager must not outlive the application object at exit.
const Service<FileCache> iconFileCacheService{
    "iconFileCache",
    [] { return keptForever<FileCache>(new IconFileCache([]() { return appPath().cacheDirPath(); })); }};

FileCache& iconFileCache() {
    return iconFileCacheService.get();
}

} // namespace orbelle
