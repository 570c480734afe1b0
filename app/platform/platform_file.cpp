/*
 * Reads a small file whole through POSIX calls, giving up once it passes a size cap and accepting
 * only UTF-8.
 */
#include "app/platform/platform_file.h"

#include "app/common/errors.h"
#include "app/platform/platform_crypto.h"

#include <cerrno>
#include <fcntl.h>
#include <unistd.h>

#include <system_error>

namespace orbelle {

std::string readPlatformFile(const std::filesystem::path& path, std::size_t maxBytes, const char* tooLarge) {
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        throw std::filesystem::filesystem_error("open", path,
                                                std::error_code(errno, std::generic_category()));
    std::string text;
    char buffer[16 * 1024];
    for (;;) {
        const ssize_t n = ::read(fd, buffer, sizeof buffer);
        if (n < 0) {
            // A signal interrupted the read before any data came; it is simply repeated.
            if (errno == EINTR) continue;
            // Saved first, because close() may overwrite errno.
            const int error = errno;
            ::close(fd);
            throw std::filesystem::filesystem_error("read", path,
                                                    std::error_code(error, std::generic_category()));
        }
        if (n == 0) break;
        // Checked before appending, so the text never exceeds the cap; exactly maxBytes is
        // accepted.
        if (text.size() + static_cast<std::size_t>(n) > maxBytes) {
            ::close(fd);
            throw FormatException(tooLarge);
        }
        text.append(buffer, static_cast<std::size_t>(n));
    }
    ::close(fd);
    // Checked on the whole text, as a character may be split between two reads.
    if (!isValidUtf8(text)) throw FormatException("Invalid UTF-8 text");
    return text;
}

} // namespace orbelle
