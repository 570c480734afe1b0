/*
 * Decides which socket files may be deleted, in two separate ways. At a start, a folder is scanned
 * and an entry goes only if its name, its file type and a refused connection all say it is a
 * leftover. At the end of the process, the paths registered earlier are removed from a
 * mutex-guarded list, without asking whether anyone listens.
 */
#include "app/common/socket_files.h"

#include <dirent.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <mutex>

namespace orbelle {

namespace {

// The strict size comparison demands at least one character between prefix and suffix, so
// "instance-.sock" does not match.
bool isProgramSocketName(std::string_view name) {
    auto between = [name](std::string_view prefix, std::string_view suffix) {
        return name.size() > prefix.size() + suffix.size() && name.substr(0, prefix.size()) == prefix &&
               name.substr(name.size() - suffix.size()) == suffix;
    };
    return between("TervaneSocket_", ".sock") || between("instance-", ".sock");
}

struct ExitFiles {
    std::mutex lock;
    std::vector<std::string> paths;
};

ExitFiles& exitFiles() {
    static ExitFiles* files = new ExitFiles; // outlives every static destructor
    return *files;
}

} // namespace

bool someoneListensOn(const std::string& path) {
    sockaddr_un address{};
    if (path.size() >= sizeof(address.sun_path)) return true; // cannot ask: keep it
    address.sun_family = AF_UNIX;
    // Copies the terminating zero too, for which the length check above leaves room.
    std::memcpy(address.sun_path, path.c_str(), path.size() + 1);
    const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    // Without a socket the question stays open, so the file counts as in use.
    if (fd < 0) return true;
    const int result = ::connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof(address));
    // Saved before the close, which may change errno.
    const int error = errno;
    ::close(fd);
    // Only a refusal says nobody is there; a full backlog or anything else may be a live owner.
    return result == 0 || error != ECONNREFUSED;
}

std::vector<std::string> removeStaleSocketFiles(const std::string& dir) {
    std::vector<std::string> removed;
    DIR* folder = ::opendir(dir.c_str());
    if (!folder) return removed;
    while (const dirent* entry = ::readdir(folder)) {
        if (!isProgramSocketName(entry->d_name)) continue;
        const std::string path = dir + "/" + entry->d_name;
        struct stat st {};
        // lstat looks at the entry itself, so a link to a socket is not taken for one.
        if (::lstat(path.c_str(), &st) != 0 || !S_ISSOCK(st.st_mode)) continue;
        if (someoneListensOn(path)) continue;
        if (::unlink(path.c_str()) == 0) removed.push_back(path);
    }
    ::closedir(folder);
    return removed;
}

void removeAtExit(const std::string& path) {
    ExitFiles& files = exitFiles();
    std::lock_guard<std::mutex> guard(files.lock);
    files.paths.push_back(path);
}

void removeFilesAtExit() {
    ExitFiles& files = exitFiles();
    std::lock_guard<std::mutex> guard(files.lock);
    for (const std::string& path : files.paths) {
        struct stat st {};
        if (::lstat(path.c_str(), &st) == 0 && S_ISSOCK(st.st_mode)) ::unlink(path.c_str());
    }
    // Emptied so that a second call does not touch a path again.
    files.paths.clear();
}

} // namespace orbelle
