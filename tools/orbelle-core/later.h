// Running a callback on a later turn of the event loop, so that it may destroy the object whose
// signal led to it; nothing runs once that object's `alive` token is gone.
#pragma once

#include <QCoreApplication>

#include <functional>
#include <memory>

namespace orbelle::standin {

inline void later(const std::shared_ptr<int>& alive, std::function<void()> fn) {
    QMetaObject::invokeMethod(
        QCoreApplication::instance(),
        [token = std::weak_ptr<int>(alive), fn = std::move(fn)] {
            if (!token.expired()) fn();
        },
        Qt::QueuedConnection);
}

} // namespace orbelle::standin
