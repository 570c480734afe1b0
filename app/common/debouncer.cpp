/*
 * Keeps one pending callback and one clock timer per key. Scheduling a key again replaces both,
 * which restarts its quiet period; when the timer fires, the entry is removed and its callback
 * run.
 */
#include "app/common/debouncer.h"

#include "app/common/errors.h"
#include "app/common/print.h"

namespace orbelle {

namespace detail {
void logScheduledFailure(const TaskKey& key, const std::exception_ptr& error) {
    commonPrint().log("Scheduled task " + key.text() + " failed: " + compactError(error), LogLevel::warning);
}
} // namespace detail

// The timer callbacks capture this, so none may remain once the entries are gone.
Debouncer::~Debouncer() {
    for (auto& [key, entry] : entries_)
        appClock().cancelTimer(entry.timer);
}

void Debouncer::schedule(const TaskKey& key, std::function<void()> run, std::chrono::milliseconds duration) {
    if (auto it = entries_.find(key); it != entries_.end()) appClock().cancelTimer(it->second.timer);
    const Clock::TimerId timer = appClock().startTimer(duration, [this, key] { fire(key); });
    entries_[key] = Entry{timer, std::move(run)};
}

void Debouncer::cancel(const TaskKey& key) {
    auto it = entries_.find(key);
    if (it == entries_.end()) return;
    appClock().cancelTimer(it->second.timer);
    entries_.erase(it);
}

void Debouncer::fire(const TaskKey& key) {
    auto it = entries_.find(key);
    if (it == entries_.end()) return;
    // The callback is moved out and its entry erased before it runs, so it can schedule the same
    // key again without that new entry being lost.
    std::function<void()> run = std::move(it->second.run);
    entries_.erase(it);
    run();
}

const Service<Debouncer> debouncerService{"debouncer", [] {
                                              // Never destroyed: its timers outlive static destruction order.
                                              return keptForever(new Debouncer());
                                          }};

Debouncer& debouncer() {
    return debouncerService.get();
}

} // namespace orbelle
