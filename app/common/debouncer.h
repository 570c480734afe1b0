// Trailing-edge debouncing per key: only the last call of a burst runs, once the key has been quiet
// for the period. A failure of the call (thrown, or of the task it returns) is logged, never passed on.
//
//   debouncer().call(TaskKey(FunctionTag::savePreferences), [] { return save(); });
//   debouncer().call(TaskKey(FunctionTag::changeProxy, group), [=] { change(group, proxy); });
#pragma once

#include "app/common/async_utils.h"
#include "app/common/service.h"
#include "app/enum/enum_table.h"

#include <chrono>
#include <functional>
#include <map>
#include <string>
#include <tuple>
#include <type_traits>
#include <utility>

namespace orbelle {

// The key of a scheduled operation: a tag ("FunctionTag.savePreferences") or a tag paired with a
// subject ("(FunctionTag.changeProxy, Proxy)"). Compared by value.
class TaskKey {
public:
    template <TabledEnum E> TaskKey(E tag) : tag_(tagText(tag)) {} // NOLINT: keys are written as plain tags
    template <TabledEnum E>
    TaskKey(E tag, std::string subject) : tag_(tagText(tag)), subject_(std::move(subject)), paired_(true) {}
    explicit TaskKey(std::string text) : tag_(std::move(text)) {}

    std::string text() const { return paired_ ? "(" + tag_ + ", " + subject_ + ")" : tag_; }

    bool operator==(const TaskKey& o) const = default;
    bool operator<(const TaskKey& o) const {
        return std::tie(tag_, paired_, subject_) < std::tie(o.tag_, o.paired_, o.subject_);
    }

private:
    template <TabledEnum E> static std::string tagText(E tag) {
        return std::string(enumTypeName<E>()) + "." + std::string(enumName(tag));
    }

    std::string tag_;
    std::string subject_;
    bool paired_ = false;
};

namespace detail {
void logScheduledFailure(const TaskKey& key, const std::exception_ptr& error);

// fn called inside a coroutine, so that its throw fails the task. fn is only used before the first
// suspension, while the caller still holds it.
template <class F> QCoro::Task<void> callScheduled(F& fn) {
    if constexpr (std::is_same_v<std::invoke_result_t<F&>, void>) {
        fn();
        co_return;
    } else {
        co_await fn();
    }
}

// Runs fn now; a throw, or a later failure of the task it returns, is logged under the key.
template <class F> void runScheduled(const TaskKey& key, F& fn) {
    TaskGuard guard =
        TaskGuard::process().reportingTo([key](const std::exception_ptr& e) { logScheduledFailure(key, e); });
    detachFor(std::move(guard), callScheduled(fn));
}
} // namespace detail

class Debouncer {
public:
    static constexpr std::chrono::milliseconds kDefaultDuration{600};

    Debouncer() = default;
    Debouncer(const Debouncer&) = delete;
    Debouncer& operator=(const Debouncer&) = delete;
    ~Debouncer();

    // fn takes no arguments (bind them in) and returns nothing or a QCoro task.
    template <class F>
    void call(const TaskKey& key, F fn, std::chrono::milliseconds duration = kDefaultDuration) {
        schedule(
            key, [key, fn = std::move(fn)]() mutable { detail::runScheduled(key, fn); }, duration);
    }
    void cancel(const TaskKey& key);
    bool isPending(const TaskKey& key) const { return entries_.count(key) != 0; }

private:
    struct Entry {
        Clock::TimerId timer;
        std::function<void()> run;
    };
    void schedule(const TaskKey& key, std::function<void()> run, std::chrono::milliseconds duration);
    void fire(const TaskKey& key);

    std::map<TaskKey, Entry> entries_;
};

// The process-wide debouncer.
extern const Service<Debouncer> debouncerService;
Debouncer& debouncer();

} // namespace orbelle
