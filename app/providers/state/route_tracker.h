// The routing state observers follow: what the core last reported about its routes, counters of the
// host's network changes and of returns to the foreground, whether the proxy runs unsuspended, and
// whether a route snapshot arrived since the core last left the connected status. It only records.
#pragma once

#include "app/models/core_records.h"
#include "app/models/record.h"
#include "app/providers/provider.h"

#include <cstdint>
#include <optional>

namespace orbelle {

struct RouteState {
    std::int64_t coreEpoch = 0;    // "core-epoch" of the last snapshot
    std::int64_t routeVersion = 0; // "route-version" of the last snapshot
    std::int64_t hostEpoch = 0;    // host-side routing changes
    bool proxied = false;          // running and not suspended
    bool synced = false;           // a snapshot arrived since the core last left connected
    bool live = false;             // set and cleared with synced
    std::int64_t resumes = 0;      // returns to the foreground
    bool operator==(const RouteState&) const = default;
};
ORBELLE_RECORD(RouteState, ORBELLE_FIELD(coreEpoch), ORBELLE_FIELD(routeVersion), ORBELLE_FIELD(hostEpoch),
               ORBELLE_FIELD(proxied), ORBELLE_FIELD(synced), ORBELLE_FIELD(live), ORBELLE_FIELD(resumes))

class RouteTracker final : public Notifier<RouteState> {
public:
    ~RouteTracker() override;
    RouteState build() override;
    // A routeChanged event of the core.
    void applySnapshot(const RouteSnapshot& snapshot);
    // A network change of the host.
    void bumpHostEpoch();
    // The application returned to the foreground.
    void markResumed();

private:
    // `proxied` follows on a queued call, never inside the notification that changed its inputs.
    void scheduleProxied();
    bool computeProxied();

    std::optional<std::uint64_t> proxiedTimer_;
};

extern const NotifierProvider<RouteTracker> routeTrackerProvider;

} // namespace orbelle
