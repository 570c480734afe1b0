/*
 * Builds the socket path the process uses: a runtime directory is chosen from the environment,
 * created or verified, and a random file name is appended. unixSocketPath runs that chain once and
 * keeps the result, while privateRuntimeDir repeats the directory checks on every call. Failures
 * surface as std::runtime_error.
 */
#include "app/core/desktop/core_socket_path.h"

#include <openssl/rand.h>

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <stdexcept>

namespace orbelle {

std::string ensurePrivateSocketDir(const std::string& dir, unsigned uid) {
    // EEXIST is no error here because the checks below decide whether the existing entry is
    // acceptable.
    if (::mkdir(dir.c_str(), 0700) != 0 && errno != EEXIST)
        throw std::runtime_error("Unable to create the socket directory " + dir + ": " +
                                 std::strerror(errno));
    struct stat st {};
    // lstat: a link planted in a shared /tmp must not lead us elsewhere.
    if (::lstat(dir.c_str(), &st) != 0)
        throw std::runtime_error("Unable to inspect the socket directory " + dir + ": " +
                                 std::strerror(errno));
    if (!S_ISDIR(st.st_mode)) throw std::runtime_error("The socket directory " + dir + " is not a directory");
    if (st.st_uid != uid)
        throw std::runtime_error("The socket directory " + dir + " belongs to another user");
    // chmod follows links, so type and owner are checked first. A directory found at 0755 is
    // narrowed.
    if ((st.st_mode & 0777) != 0700 && ::chmod(dir.c_str(), 0700) != 0)
        throw std::runtime_error("Unable to make the socket directory " + dir +
                                 " private: " + std::strerror(errno));
    return dir;
}

std::string drawSocketPath(const std::string& dir) {
    std::uint32_t random = 0;
    if (RAND_bytes(reinterpret_cast<unsigned char*>(&random), sizeof(random)) != 1)
        throw std::runtime_error("No secure random source for the socket name");
    // A draw of 1230042 leaves 42, without padding.
    return dir + "/TervaneSocket_" + std::to_string(random % 10000) + ".sock";
}

std::string privateRuntimeDir() {
    const unsigned uid = ::getuid();
    const char* runtime = std::getenv("XDG_RUNTIME_DIR");
    const std::string dir =
        (runtime && *runtime) ? std::string(runtime) + "/orbelle" : "/tmp/orbelle-" + std::to_string(uid);
    return ensurePrivateSocketDir(dir, uid);
}

const std::string& unixSocketPath() {
    // If initialisation throws, the next call tries again.
    static const std::string path = drawSocketPath(privateRuntimeDir());
    return path;
}

} // namespace orbelle
