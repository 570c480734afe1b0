#include "app/common/throttler.h"

namespace orbelle {

Throttler::~Throttler() {
    for (auto& [key, timer] : windows_)
        appClock().cancelTimer(timer);
}

void Throttler::open(const TaskKey& key) {
    windows_[key] = appClock().startTimer(kWindow, [this, key] { windows_.erase(key); });
}

Throttler& throttler() {
    // Never destroyed: its timers outlive static destruction order.
    static auto* instance = new Throttler();
    return *instance;
}

} // namespace orbelle
