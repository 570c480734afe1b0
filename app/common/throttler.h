// Leading-edge throttling per key: the first call runs at once, further calls are dropped until
// the key's window has passed. No trailing call.
#pragma once

#include "app/common/debouncer.h"
#include "app/common/service.h"

#include <chrono>
#include <map>

namespace orbelle {

class Throttler {
public:
    static constexpr std::chrono::milliseconds kWindow{3000};

    Throttler() = default;
    Throttler(const Throttler&) = delete;
    Throttler& operator=(const Throttler&) = delete;
    ~Throttler();

    // False when fn ran now; true when it was dropped because the key's window is open.
    template <class F> bool call(const TaskKey& key, F fn) {
        if (windows_.count(key)) return true;
        open(key);
        detail::runScheduled(key, fn);
        return false;
    }

private:
    void open(const TaskKey& key);

    std::map<TaskKey, Clock::TimerId> windows_;
};

// The process-wide throttler.
extern const Service<Throttler> throttlerService;
Throttler& throttler();

} // namespace orbelle
