// Time for the whole application comes from here, so tests can replace it with a fake clock and
// never wait for real time.
#pragma once

#include "app/common/service.h"

#include <chrono>
#include <cstdint>
#include <functional>
#include <optional>

namespace orbelle {

class Clock {
public:
    using TimerId = std::uint64_t;
    using SystemTime = std::chrono::system_clock::time_point;
    using SteadyTime = std::chrono::steady_clock::time_point;

    virtual ~Clock() = default;
    virtual SystemTime now() const = 0;       // wall clock
    virtual SteadyTime steadyNow() const = 0; // for durations and deadlines
    // Runs fn once on the UI thread after delay (0: at the next turn of the event loop).
    virtual TimerId startTimer(std::chrono::milliseconds delay, std::function<void()> fn) = 0;
    // Cancelling an unknown or fired timer does nothing.
    virtual void cancelTimer(TimerId id) = 0;
};

// The real clock: system time and QTimer single shots on the calling thread's event loop.
Clock& systemClock();
// The clock everything uses: the system clock, unless a scope overrides appClockService.
extern const Service<Clock> appClockService;
Clock& appClock();

// Cancels the application clock's timer `timer` holds, if any, and empties it.
void cancelAppTimer(std::optional<Clock::TimerId>& timer);

} // namespace orbelle
