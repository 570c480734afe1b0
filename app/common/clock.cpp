#include "app/common/clock.h"

#include <utility>

#include <QObject>
#include <QTimer>

#include <atomic>
#include <map>
#include <memory>

namespace orbelle {
namespace {

class SystemClock final : public Clock {
public:
    SystemTime now() const override { return std::chrono::system_clock::now(); }
    SteadyTime steadyNow() const override { return std::chrono::steady_clock::now(); }

    TimerId startTimer(std::chrono::milliseconds delay, std::function<void()> fn) override {
        TimerId id = next_++;
        auto* timer = new QTimer();
        timer->setSingleShot(true);
        timer->setTimerType(Qt::PreciseTimer);
        timers_[id] = timer;
        QObject::connect(timer, &QTimer::timeout, timer, [this, id, timer, fn = std::move(fn)] {
            timers_.erase(id);
            timer->deleteLater();
            fn();
        });
        timer->start(delay);
        return id;
    }

    void cancelTimer(TimerId id) override {
        auto it = timers_.find(id);
        if (it == timers_.end()) return;
        // Not inside its own timeout (that erased it first), so it can go now: a deferred deletion
        // would outlive a loop that is not entered again, as at exit.
        delete it->second;
        timers_.erase(it);
    }

private:
    TimerId next_ = 1;
    std::map<TimerId, QTimer*> timers_;
};

} // namespace

Clock& systemClock() {
    // Never destroyed: singletons torn down at exit still cancel their timers on it.
    static SystemClock* const clock = new SystemClock;
    return *clock;
}

const Service<Clock> appClockService{"appClock", [] { return keptForever(&systemClock()); }};

Clock& appClock() {
    return appClockService.get();
}

void cancelAppTimer(std::optional<Clock::TimerId>& timer) {
    if (timer) appClock().cancelTimer(*std::exchange(timer, std::nullopt));
}

} // namespace orbelle
