// A clock that moves only when the test says so; timers fire in due order inside advance().
// A service scope of its own: it is the application clock while it lives.
#pragma once

#include "app/common/clock.h"

#include <map>
#include <optional>
#include <utility>

namespace orbelle::test {

class FakeClock final : public Clock {
public:
    explicit FakeClock(SystemTime start = SystemTime{
                           std::chrono::milliseconds{1704067200000}}); // 2024-01-01Z
    ~FakeClock() override;

    SystemTime now() const override { return wall_; }
    SteadyTime steadyNow() const override { return steady_; }
    TimerId startTimer(std::chrono::milliseconds delay, std::function<void()> fn) override;
    void cancelTimer(TimerId id) override;

    // Moves both clocks forward, firing every timer that falls due, in order of due time.
    void advance(std::chrono::milliseconds by);
    // Moves only the wall clock (may go backwards), as a user changing the system time would.
    void setWall(SystemTime t) { wall_ = t; }
    std::size_t pendingTimers() const { return timers_.size(); }
    // How long until the earliest timer falls due; none without timers.
    std::optional<std::chrono::milliseconds> nextDue() const {
        if (timers_.empty()) return std::nullopt;
        return std::chrono::ceil<std::chrono::milliseconds>(timers_.begin()->first.first - steady_);
    }

private:
    SystemTime wall_;
    SteadyTime steady_{};
    TimerId next_ = 1;
    // (due, id) -> callback; id keeps equal due times in start order.
    std::map<std::pair<SteadyTime, TimerId>, std::function<void()>> timers_;
    ServiceScope scope_;
};

} // namespace orbelle::test
