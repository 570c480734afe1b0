/*
 * Writes, copies and deletes files through POSIX calls and std::filesystem, creating missing
 * parent directories before a write. The atomic write fills and flushes a temporary file, renames
 * it over the target and then flushes the directory; if a step throws, the temporary file is
 * removed and the error passed on. The plain writes and the copy truncate the target in place
 * instead. File work runs synchronously inside the coroutines, and the one timed wait lies between
 * rename attempts.
 */
#include "app/common/file_ops.h"

#include "app/common/async_utils.h"
#include "app/common/settled_task.h"

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <charconv>
#include <csignal>
#include <fstream>
#include <string_view>
#include <system_error>

namespace fs = std::filesystem;

namespace orbelle {
namespace {

constexpr int kRenameAttempts = 10;
constexpr std::chrono::milliseconds kRenameRetryDelay{50};
constexpr std::string_view kAgeArmorHeader = "-----BEGIN AGE ENCRYPTED FILE-----";

// Reads errno, so call it directly after the failing call, before cleanup such as close can change
// the value.
[[noreturn]] void throwErrno(const std::string& what, const fs::path& path) {
    throw fs::filesystem_error(what, path, std::error_code(errno, std::generic_category()));
}

// Opens for writing; a new file gets mode 0600, an existing one keeps its mode.
int openForWrite(const fs::path& file, int extraFlags) {
    // extraFlags decides the fate of an existing file: O_TRUNC empties it, O_EXCL makes the open
    // fail, and 0 leaves its content alone.
    int fd = ::open(file.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC | extraFlags, 0600);
    if (fd < 0) throwErrno("open", file);
    return fd;
}

// One write may take fewer bytes than asked: of 100 bytes it may take 60, and the next round sends
// the remaining 40 from data + 60. EINTR means nothing was written, so the same range is tried
// again.
void writeAll(int fd, const char* data, std::size_t size, const fs::path& file) {
    while (size > 0) {
        ssize_t n = ::write(fd, data, size);
        if (n < 0) {
            if (errno == EINTR) continue;
            throwErrno("write", file);
        }
        data += n;
        size -= static_cast<std::size_t>(n);
    }
}

void closeChecked(int fd, const fs::path& file) {
    if (::close(fd) != 0) throwErrno("close", file);
}

void writeFile(const fs::path& file, const char* data, std::size_t size, int extraFlags, bool sync) {
    int fd = openForWrite(file, extraFlags);
    try {
        writeAll(fd, data, size, file);
        if (sync && ::fsync(fd) != 0) throwErrno("fsync", file);
    } catch (...) {
        ::close(fd);
        throw;
    }
    // Stays outside the try block: if this close fails, the handler must not close the same
    // descriptor number again, as it may already belong to another file.
    closeChecked(fd, file);
}

void ensureParent(const fs::path& file) {
    if (file.has_parent_path()) createPrivateDirectories(file.parent_path());
}

// Flushes the directory entry, so that a finished rename survives a power loss. Failures are
// ignored because the new content is already in place by then.
void syncDirectory(const fs::path& dir) {
    int fd = ::open(dir.empty() ? "." : dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return;
    ::fsync(fd);
    ::close(fd);
}

// Streams the content over; a new target gets mode 0600 rather than the source's mode.
void copyContent(const fs::path& source, const fs::path& target) {
    // The source is opened first, so an unreadable one throws before the target is created or
    // emptied.
    int in = ::open(source.c_str(), O_RDONLY | O_CLOEXEC);
    if (in < 0) throwErrno("open", source);
    // Stays -1 until the target is open, which tells the handler whether there is a second
    // descriptor to close.
    int out = -1;
    try {
        out = openForWrite(target, O_TRUNC);
        char buffer[64 * 1024];
        for (;;) {
            ssize_t n = ::read(in, buffer, sizeof buffer);
            if (n < 0) {
                if (errno == EINTR) continue;
                throwErrno("read", source);
            }
            if (n == 0) break;
            writeAll(out, buffer, static_cast<std::size_t>(n), target);
        }
    } catch (...) {
        ::close(in);
        if (out >= 0) ::close(out);
        throw;
    }
    ::close(in);
    closeChecked(out, target);
}

void defaultRename(const fs::path& from, const fs::path& to) {
    fs::rename(from, to);
}

// The arguments are references, so the caller must keep them alive until the task ends. Errors
// other than filesystem_error are not retried.
QCoro::Task<void> renameWithRetry(const fs::path& from, const fs::path& to, const RenameFunction& rename) {
    for (int attempt = 1;; ++attempt) {
        // C++ forbids co_await inside a catch handler, so the handler only sets this flag and the
        // wait follows after it.
        bool retry = false;
        try {
            rename(from, to);
        } catch (const fs::filesystem_error&) {
            // The tenth failure reaches the caller, after nine waits of 50 ms, about 450 ms in
            // all.
            if (attempt >= kRenameAttempts) throw;
            retry = true;
        }
        if (!retry) co_return;
        co_await delay(kRenameRetryDelay);
    }
}

} // namespace

// Works from the top down: for "a/b" it makes "a" first, and the recursion stops at an existing
// directory or an empty path. EEXIST is accepted because another process may create the directory
// between the check and mkdir.
void createPrivateDirectories(const fs::path& dir) {
    if (dir.empty()) return;
    std::error_code ec;
    if (fs::is_directory(dir, ec)) return;
    createPrivateDirectories(dir.parent_path());
    if (::mkdir(dir.c_str(), 0700) != 0 && errno != EEXIST) throwErrno("mkdir", dir);
}

// Appending to the full path keeps the file in the target's directory, hence on one file system,
// as an atomic rename needs.
fs::path atomicTempPath(const fs::path& target) {
    fs::path tmp = target;
    tmp += "." + std::to_string(::getpid()) + ".tmp";
    return tmp;
}

void removeStaleAtomicTempFiles(const fs::path& target) {
    const std::string prefix = target.filename().string() + ".";
    constexpr std::string_view suffix = ".tmp";
    std::error_code ec;
    for (fs::directory_iterator it(target.parent_path(), ec), end; !ec && it != end; it.increment(ec)) {
        const std::string name = it->path().filename().string();
        // The length test requires at least one character between prefix and suffix. For target
        // "a.json", "a.json.tmp" is skipped because both would claim the same dot, while
        // "a.json.42.tmp" leaves "42".
        if (name.size() <= prefix.size() + suffix.size() || !name.starts_with(prefix) ||
            !name.ends_with(suffix))
            continue;
        const std::string_view digits =
            std::string_view(name).substr(prefix.size(), name.size() - prefix.size() - suffix.size());
        pid_t pid = 0;
        const auto [end_, parsed] = std::from_chars(digits.data(), digits.data() + digits.size(), pid);
        // The whole middle part must be a positive number. Zero and negative values must not reach
        // kill, where they address process groups rather than one process.
        if (parsed != std::errc() || end_ != digits.data() + digits.size() || pid <= 0) continue;
        // EPERM: the process runs under another user; only a missing one is gone.
        if (pid == ::getpid() || ::kill(pid, 0) == 0 || errno != ESRCH) continue;
        // is_regular_file follows links, so links are ruled out separately.
        if (!it->is_regular_file(ec) || it->is_symlink(ec)) continue;
        std::error_code ignored;
        fs::remove(it->path(), ignored);
    }
}

QCoro::Task<void> writeAsStringAtomically(fs::path target, std::string text, RenameFunction rename) {
    const fs::path tmp = atomicTempPath(target);
    // The closure has a name because its coroutine reaches the captures through it, so it must
    // outlive the awaited task.
    auto write = [&]() -> QCoro::Task<void> {
        ensureParent(target);
        std::error_code ignored;
        fs::remove(tmp, ignored); // a leftover of a crashed run of this pid
        // The flush comes before the rename, so the target's name never points at content not yet
        // on disk. O_EXCL refuses a file or link that reappeared after the remove.
        writeFile(tmp, text.data(), text.size(), O_EXCL | O_NOFOLLOW, /*sync=*/true);
        // Chosen before the await: GCC 12 destroys a conditional's temporary inside `co_await` twice.
        const RenameFunction chosen = rename ? rename : RenameFunction(defaultRename);
        co_await renameWithRetry(tmp, target, chosen);
        syncDirectory(target.parent_path());
    };
    // Holding the outcome as a value lets the temporary file be removed before the error is
    // rethrown.
    const Settled<void> written = co_await settled(write());
    if (written.error) {
        std::error_code ignored;
        fs::remove(tmp, ignored);
        std::rethrow_exception(written.error);
    }
}

QCoro::Task<fs::path> safeWriteAsString(fs::path file, std::string text) {
    ensureParent(file);
    writeFile(file, text.data(), text.size(), O_TRUNC, /*sync=*/false);
    co_return file;
}

QCoro::Task<fs::path> safeWriteAsBytes(fs::path file, QByteArray bytes) {
    ensureParent(file);
    writeFile(file, bytes.constData(), static_cast<std::size_t>(bytes.size()), O_TRUNC, /*sync=*/false);
    co_return file;
}

QCoro::Task<fs::path> safeCopy(fs::path source, fs::path target) {
    if (!fs::exists(source)) {
        ensureParent(source);
        // Without O_TRUNC, a source that appeared since the check keeps its content.
        writeFile(source, "", 0, 0, /*sync=*/false);
        co_return target;
    }
    ensureParent(target);
    copyContent(source, target);
    co_return target;
}

QCoro::Task<void> safeDelete(fs::path entry, bool recursive) {
    // Looks at the link itself, not what it points to: a dangling link still counts as existing,
    // and a link to a directory is removed without touching that directory's tree.
    const auto status = fs::symlink_status(entry);
    if (!fs::exists(status)) co_return;
    if (recursive && fs::is_directory(status))
        fs::remove_all(entry);
    else
        fs::remove(entry);
}

QCoro::Task<void> safeDeletePath(fs::path path) {
    // Must be worked out before `path` is moved into the call below.
    const bool directory = fs::is_directory(fs::symlink_status(path));
    co_await safeDelete(std::move(path), /*recursive=*/directory);
}

QCoro::Task<bool> isAgeEncrypted(fs::path file) {
    std::ifstream in(file, std::ios::binary);
    if (!in)
        throw fs::filesystem_error("open", file, std::make_error_code(std::errc::no_such_file_or_directory));
    std::string head(kAgeArmorHeader.size(), '\0');
    in.read(head.data(), static_cast<std::streamsize>(head.size()));
    // A file shorter than the header fails the count, and the header must start at the first byte.
    co_return in.gcount() == static_cast<std::streamsize>(head.size()) && head == kAgeArmorHeader;
}

} // namespace orbelle
