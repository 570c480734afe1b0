/*
 * Takes the process-wide lock by combining an open file with flock and keeping the descriptor for
 * the life of the object. The path comes from the instance's resolver, or from the static one when
 * none was given. A failing step throws inside an inner task, whose outcome becomes a value, so
 * acquire() logs it and answers false instead of throwing. The descriptor is the only state: once
 * set, a further acquire() answers true at once.
 */
#include "app/common/single_instance.h"

#include "app/common/app_path.h"
#include "app/common/async_utils.h"
#include "app/common/errors.h"
#include "app/common/print.h"
#include "app/common/settled_task.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <stdexcept>

namespace orbelle {
namespace {

QCoro::Task<std::string> defaultLockPath() {
    co_return co_await appPath().lockFilePath();
}

std::runtime_error systemError(const std::string& what, const std::string& path) {
    return std::runtime_error(what + " " + path + ": " + std::strerror(errno));
}

} // namespace

SingleInstanceLock::PathResolver SingleInstanceLock::resolvePath = defaultLockPath;

SingleInstanceLock::SingleInstanceLock(PathResolver resolver) : resolver_(std::move(resolver)) {}

SingleInstanceLock::~SingleInstanceLock() {
    if (fd_ >= 0) ::close(fd_);
}

QCoro::Task<bool> SingleInstanceLock::acquire() {
    if (fd_ >= 0) co_return true;
    // The capture lives in this lambda object, not in the coroutine's frame, so it must stay a
    // named local that outlives the await.
    auto lock = [this]() -> QCoro::Task<void> {
        // Chosen before the await: GCC 12 destroys a conditional's temporary inside `co_await` twice.
        const auto resolve = resolver_ ? resolver_ : decltype(resolver_)(resolvePath);
        const std::string path = co_await resolve();
        // Close-on-exec: the core and other children must not inherit the lock.
        int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_TRUNC | O_CLOEXEC | O_NOFOLLOW, 0600);
        if (fd < 0) throw systemError("open", path);
        if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
            // Built before the close, which may overwrite errno.
            auto failure = systemError("lock", path);
            ::close(fd);
            throw failure;
        }
        // Set only once locked, so isHeld() never reports a file that is merely open.
        fd_ = fd;
    };
    const Settled<void> locked = co_await settled(lock());
    if (locked.error) {
        commonPrint().log("single instance lock acquire failed " + compactError(locked.error),
                          LogLevel::warning);
        co_return false;
    }
    co_return true;
}

const Service<SingleInstanceLock> singleInstanceLockService{"singleInstanceLock"};

SingleInstanceLock& singleInstanceLock() {
    return singleInstanceLockService.get();
}

} // namespace orbelle
