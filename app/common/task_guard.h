// What a detached task runs for (see detachFor in async_utils.h), kept apart so that headers
// which only name a guard stay light.
#pragma once

#include <QObject>
#include <QPointer>

#include <exception>
#include <functional>
#include <memory>
#include <utility>

namespace orbelle {

namespace detail {
// The default end of a detached task's failure: one warning line (or the run's own handler).
void logDetachedFailure(const std::exception_ptr& error);
} // namespace detail

// What a detached task runs for, given to detachFor:
//   - a QObject (a widget, a controller): tracked, never held, so the task's continuation is
//     skipped once it is gone;
//   - a shared_ptr owner (a notifier's taskGuard(), a shared state): held to the task's end, so the
//     owner outlives the task and the task needs no keep-alive of its own;
//   - a weak_ptr owner or a LifetimeAnchor (a plain object's lifetime): tracked, never held;
//   - TaskGuard::process(): the running program itself, for work nothing smaller owns.
// The guard is where a failure of the task ends: logged at warning (or given to reportingTo's
// handler), never thrown.
class TaskGuard {
public:
    using FailureHandler = std::function<void(const std::exception_ptr&)>;

    TaskGuard(const QObject* owner) : kind_(Kind::object), object_(owner) {}
    template <class T> TaskGuard(const std::weak_ptr<T>& owner) : kind_(Kind::shared), tracked_(owner) {}
    template <class T>
    TaskGuard(const std::shared_ptr<T>& owner) : kind_(Kind::shared), tracked_(owner), held_(owner) {}

    static TaskGuard process() { return TaskGuard(Kind::process); }

    // This guard with its failures handed to `handler` instead of the log.
    TaskGuard reportingTo(FailureHandler handler) const {
        TaskGuard copy = *this;
        copy.onFailure_ = std::move(handler);
        return copy;
    }
    // This guard, alive only while `condition` also holds (asked only while the owner exists).
    TaskGuard onlyWhile(std::function<bool()> condition) const {
        TaskGuard copy = *this;
        copy.condition_ = std::move(condition);
        return copy;
    }

    bool alive() const {
        switch (kind_) {
        case Kind::process:
            break;
        case Kind::object:
            if (!object_) return false;
            break;
        case Kind::shared:
            if (tracked_.expired()) return false;
            break;
        }
        return !condition_ || condition_();
    }
    // Where a failure of the guarded task goes.
    void report(const std::exception_ptr& error) const {
        if (onFailure_)
            onFailure_(error);
        else
            detail::logDetachedFailure(error);
    }

private:
    enum class Kind { process, object, shared };
    explicit TaskGuard(Kind kind) : kind_(kind) {}

    Kind kind_;
    QPointer<const QObject> object_;
    std::weak_ptr<const void> tracked_;
    std::shared_ptr<const void> held_;
    std::function<bool()> condition_;
    FailureHandler onFailure_;
};

// The lifetime of a plain object as a task guard: a member that expires with its owner. Declare it
// last, so it expires before the other members go. A copy is a new lifetime.
class LifetimeAnchor {
public:
    LifetimeAnchor() = default;
    LifetimeAnchor(const LifetimeAnchor&) : LifetimeAnchor() {}
    LifetimeAnchor& operator=(const LifetimeAnchor&) { return *this; }

    operator TaskGuard() const { return TaskGuard(std::weak_ptr<const char>(token_)); }

private:
    std::shared_ptr<const char> token_ = std::make_shared<const char>('\0');
};

} // namespace orbelle
