/*
 * Keeps one clock timer per key as its open window; a key found in the map means the call is
 * dropped.
 */
#include "app/common/throttler.h"

namespace orbelle {

Throttler::~Throttler() {
    // The timer callbacks capture this, so none may fire after the map is gone.
    for (auto& [key, timer] : windows_)
        appClock().cancelTimer(timer);
}

void Throttler::open(const TaskKey& key) {
    windows_[key] = appClock().startTimer(kWindow, [this, key] { windows_.erase(key); });
}

const Service<Throttler> throttlerService{"throttler", [] {
                                              // Never destroyed: its timers outlive static destruction order.
                                              return keptForever(new Throttler());
                                          }};

Throttler& throttler() {
    return throttlerService.get();
}

} // namespace orbelle
