// The service's API origins in use now: ordered candidates, the last origin that answered first,
// a 60 s cool-down for origins that failed, health-probing selection with fail-over, and the list
// replaced from signed discovery when it is stale or every origin failed. Every deadline runs on
// appClock(); the back-off's random factor can be replaced.
//
//   PlatformEndpoints endpoints(config.apiOrigins, {.discover = ..., .loadCached = ...});
//   std::string origin = co_await endpoints.select(probe);   // throws PlatformEndpointsUnavailable
#pragma once

#include "app/common/date_time.h"

#include <QCoroTask>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <set>
#include <stdexcept>
#include <string>
#include <vector>

namespace orbelle {

struct PlatformEndpointSnapshot {
    std::vector<std::string> origins; // in document order
    DateTime expiresAt;
};

class PlatformEndpointsUnavailable : public std::runtime_error {
public:
    PlatformEndpointsUnavailable() : std::runtime_error("No platform API origin is available") {}
};

// 15 s × 2^min(n − 1, 4) × (1 + random), at most 300 s, for n consecutive discovery failures;
// `random` lies in [0, 1).
std::chrono::milliseconds platformDiscoveryBackoff(int failures, double random);

class PlatformEndpoints {
public:
    using SnapshotSource = std::function<QCoro::Task<std::optional<PlatformEndpointSnapshot>>()>;
    using Probe = std::function<QCoro::Task<bool>(std::string origin)>;

    struct Options {
        SnapshotSource discover;        // a fresh verified snapshot, or none
        SnapshotSource loadCached;      // the cached verified snapshot, or none
        std::function<double()> random; // uniform in [0, 1); default: a system random source
    };

    explicit PlatformEndpoints(std::vector<std::string> origins, Options options = {});
    ~PlatformEndpoints();
    PlatformEndpoints(const PlatformEndpoints&) = delete;
    PlatformEndpoints& operator=(const PlatformEndpoints&) = delete;

    // Makes sure a usable list is in place, else throws PlatformEndpointsUnavailable.
    QCoro::Task<void> prepare();
    // The origins to try, in order: the preferred one first, none cooled down or excluded.
    std::vector<std::string> candidates(const std::set<std::string>& excluding = {}) const;
    // The preferred origin, else the first of the list, else none.
    std::optional<std::string> current() const;
    const std::vector<std::string>& origins() const;
    // One healthy origin; concurrent calls share the selection in flight.
    QCoro::Task<std::string> select(Probe probe);
    void succeeded(const std::string& origin);
    void failed(const std::string& origin);
    // True when a fresh discovery document was accepted and the list is valid.
    QCoro::Task<bool> refresh();
    // Final: afterwards nothing may be used.
    void close();

    struct State;

private:
    std::shared_ptr<State> s_;
};

} // namespace orbelle
