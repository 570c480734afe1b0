/*
 * Records the routing state for its observers and keeps it in step with the core, the running
 * state and suspension. build registers the listeners and computes the first state; after that,
 * core events and host events each change their own fields through update. The proxied flag takes
 * a detour over a zero-delay timer, while a core that is no longer connected clears the snapshot
 * flags at once.
 */
#include "app/providers/state/route_tracker.h"

#include "app/providers/app.h"
#include "app/providers/state/proxies_state.h"
#include "app/providers/state/system_state.h"

namespace orbelle {

ORBELLE_RECORD_CODEC(RouteState)

RouteTracker::~RouteTracker() {
    // The callback holds only a weak reference, so a late call would do no harm, but there is no
    // use in leaving it queued.
    cancelAppTimer(proxiedTimer_);
}

RouteState RouteTracker::build() {
    ref().listen(isStartProvider, [this](const bool*, const bool&) { scheduleProxied(); });
    ref().listen(suspendProvider, [this](const bool*, const bool&) { scheduleProxied(); });
    ref().listen(coreStatusProvider, [this](const CoreStatus*, const CoreStatus& status) {
        // Reconnecting does not restore the flags; that takes the next snapshot.
        if (status == CoreStatus::connected) return;
        update([](RouteState s) {
            s.synced = false;
            s.live = false;
            return s;
        });
    });
    RouteState initial;
    initial.proxied = computeProxied();
    return initial;
}

bool RouteTracker::computeProxied() {
    return ref().read(isStartProvider) && !ref().read(suspendProvider);
}

void RouteTracker::scheduleProxied() {
    // One queued call covers several changes: if running and suspended both change before it
    // fires, the inputs are read once, in their final state.
    if (proxiedTimer_) return;
    std::weak_ptr<RouteTracker> weak = weakFrom(this);
    proxiedTimer_ = appClock().startTimer(std::chrono::milliseconds(0), [weak] {
        auto self = weak.lock();
        if (!self) return;
        // Cleared before the mounted check and the update, so that a change caused by the update
        // can queue the next call.
        self->proxiedTimer_.reset();
        if (!self->mounted()) return;
        const bool proxied = self->computeProxied();
        self->update([proxied](RouteState s) {
            s.proxied = proxied;
            return s;
        });
    });
}

void RouteTracker::applySnapshot(const RouteSnapshot& snapshot) {
    update([&](RouteState s) {
        s.coreEpoch = snapshot.coreEpoch;
        s.routeVersion = snapshot.routeVersion;
        // The first snapshot after a lost connection also counts as a host change: hostEpoch 3
        // becomes 4, and further snapshots leave it at 4. The test must come before synced is set.
        if (!s.synced) ++s.hostEpoch;
        s.synced = true;
        s.live = true;
        return s;
    });
}

void RouteTracker::bumpHostEpoch() {
    update([](RouteState s) {
        ++s.hostEpoch;
        return s;
    });
}

void RouteTracker::markResumed() {
    update([](RouteState s) {
        ++s.resumes;
        return s;
    });
}

} // namespace orbelle

// The providers are defined here, not inline in the header: an inline definition made every file
// that includes the header compile the providers' elements again.
namespace orbelle {

const NotifierProvider<RouteTracker> routeTrackerProvider{"routeTrackerProvider", Lifetime::keepAlive};

} // namespace orbelle
