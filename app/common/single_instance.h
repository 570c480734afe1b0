// Only one running copy of the application may use the data directory: it holds an exclusive lock
// on "Tervane.lock" there for the rest of its life (the system drops the lock with the process).
#pragma once

#include "app/common/service.h"

#include <QCoroTask>

#include <functional>
#include <string>

namespace orbelle {

class SingleInstanceLock {
public:
    using PathResolver = std::function<QCoro::Task<std::string>()>;

    // Gives the lock file's path; by default the path service's lock file.
    static PathResolver resolvePath;

    // `resolver` replaces resolvePath for this instance (tests lock their own file).
    explicit SingleInstanceLock(PathResolver resolver = {});
    SingleInstanceLock(const SingleInstanceLock&) = delete;
    SingleInstanceLock& operator=(const SingleInstanceLock&) = delete;
    ~SingleInstanceLock();

    // True when this process now holds the lock. Any failure (another process holds it, a missing
    // directory) is logged at warning and gives false.
    QCoro::Task<bool> acquire();
    bool isHeld() const { return fd_ >= 0; }

private:
    PathResolver resolver_;
    int fd_ = -1;
};

extern const Service<SingleInstanceLock> singleInstanceLockService;
SingleInstanceLock& singleInstanceLock();

} // namespace orbelle
