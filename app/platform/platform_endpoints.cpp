/*
 * Picks a working API origin from a list that discovery may replace while the program runs.
 * Selection first makes the list usable: the cached snapshot is loaded once, and a refresh follows
 * if the list is expired or barred. It then reuses a recently confirmed origin or probes
 * candidates two at a time, and refreshes the list for a second pass when the first finds nothing.
 * The free coroutines hold the state by shared_ptr, so a suspended one can outlive the
 * PlatformEndpoints object. The state can change during a wait, so valid() is asked again
 * afterwards.
 */
#include "app/platform/platform_endpoints.h"

#include "app/common/async_utils.h"
#include "app/common/clock.h"

#include <QRandomGenerator>

#include <algorithm>
#include <cmath>
#include <map>

using namespace std::chrono_literals;

namespace orbelle {

struct PlatformEndpoints::State {
    std::vector<std::string> origins;
    std::optional<DateTime> expiry; // none: the configured list never expires
    // Only sets the order: it survives a failure, whereas lastGood is dropped on failure and lets
    // a selection skip probing altogether.
    std::optional<std::string> preferred;
    std::optional<std::string> lastGood;
    Clock::SteadyTime lastGoodAt{};
    // Maps an origin to the steady time from which it may be used again.
    std::map<std::string, Clock::SteadyTime> coolDown;
    // Set when loading the cached snapshot raised an error; valid() stays false until accept()
    // takes a new snapshot.
    bool needsRefresh = false;
    bool closed = false;
    JoinedLoad<bool> refreshing;
    int failures = 0;
    std::optional<Clock::SteadyTime> nextRefresh;
    std::optional<Clock::SteadyTime> lastRefresh;
    JoinedLoad<std::string> selecting;
    // Kept after it completes, so the cache is read once per object, even if that reading failed.
    std::optional<SharedFuture<void>> initialisation;
    SnapshotSource discover;
    SnapshotSource loadCached;
    std::function<double()> random;

    // A snapshot whose expiry equals the current time already counts as expired, as it does in
    // accept().
    bool valid() const { return !closed && !needsRefresh && (!expiry || *expiry > appClock().now()); }
    bool contains(const std::string& origin) const {
        return std::find(origins.begin(), origins.end(), origin) != origins.end();
    }
    std::optional<std::string> current() const {
        if (preferred) return preferred;
        if (!origins.empty()) return origins.front();
        return std::nullopt;
    }
    // Gives nothing at all while the list is invalid. With a, b, c and b preferred the order is b,
    // a, c; while b cools down it is a, c.
    std::vector<std::string> candidates(const std::set<std::string>& excluding) const {
        std::vector<std::string> out;
        if (!valid()) return out;
        const auto first = current();
        if (first) out.push_back(*first);
        for (const auto& origin : origins)
            if (origin != first) out.push_back(origin);
        const auto now = appClock().steadyNow();
        std::erase_if(out, [&](const std::string& origin) {
            if (excluding.contains(origin)) return true;
            auto it = coolDown.find(origin);
            return it != coolDown.end() && it->second > now; // a passed time makes it usable again
        });
        return out;
    }
    // An answer can arrive after the list was replaced; an origin no longer listed must not become
    // the preferred one.
    void succeeded(const std::string& origin) {
        if (!valid() || !contains(origin)) return;
        preferred = origin;
        lastGood = origin;
        lastGoodAt = appClock().steadyNow();
        coolDown.erase(origin);
    }
    // Leaves preferred alone, so current() can still name this origin while candidates() skips it
    // for 60 s.
    void coolDownOrigin(const std::string& origin) {
        coolDown[origin] = appClock().steadyNow() + 60s;
        if (lastGood == origin) lastGood.reset();
    }
    // A closed state, an empty list or an expired snapshot changes nothing. Otherwise whatever
    // refers to an origin missing from the new list is dropped, while cool-downs of origins still
    // listed go on.
    void accept(const PlatformEndpointSnapshot& snapshot) {
        if (closed || snapshot.origins.empty() || snapshot.expiresAt <= appClock().now()) return;
        origins = snapshot.origins;
        expiry = snapshot.expiresAt;
        needsRefresh = false;
        if (preferred && !contains(*preferred)) preferred.reset();
        if (lastGood && !contains(*lastGood)) lastGood.reset();
        std::erase_if(coolDown, [this](const auto& entry) { return !contains(entry.first); });
    }
};

namespace {

using EndpointsState = PlatformEndpoints::State;

// Measured from the start of the first pass and shared by both. It is tested between batches, so a
// batch already running is not cut short.
constexpr auto kEndpointsProbeBudget = 12s;
constexpr auto kEndpointsReuse = 30s;
constexpr auto kEndpointsRefreshAge = 24h;

// One discovery attempt. An error, no snapshot and an expired snapshot all count as failures and
// push the next attempt further away; the current list stays as it was.
QCoro::Task<bool> refreshEndpointsOnce(std::shared_ptr<EndpointsState> s) {
    // A discovery failure only grows the back-off.
    PlatformEndpoints::SnapshotSource discover = s->discover;
    Settled<std::optional<PlatformEndpointSnapshot>> discovered = co_await settle(std::move(discover));
    const bool failed = discovered.error != nullptr;
    std::optional<PlatformEndpointSnapshot> snapshot;
    if (discovered.value) snapshot = std::move(*discovered.value);
    // Released on success and failure alike, before the result is handled, so that a later call
    // can start a new attempt.
    s->refreshing.forget();
    const auto now = appClock().steadyNow();
    if (failed || !snapshot || snapshot->expiresAt <= appClock().now()) {
        ++s->failures;
        s->nextRefresh = now + platformDiscoveryBackoff(s->failures, s->random());
        co_return false;
    }
    s->accept(*snapshot);
    s->failures = 0;
    s->nextRefresh.reset();
    s->lastRefresh = now;
    // accept() refuses the snapshot if close() was called during the download, hence the answer
    // comes from the state itself.
    co_return s->valid();
}

QCoro::Task<bool> refreshEndpoints(std::shared_ptr<EndpointsState> s) {
    if (s->closed || !s->discover) co_return false;
    // Within the back-off there is nothing to start: false.
    QCoro::Task<bool> refreshing = s->refreshing.joinOrStart([s]() -> std::optional<QCoro::Task<bool>> {
        // Tested only when a new attempt would start, so a caller can still join one already in
        // flight.
        if (s->nextRefresh && appClock().steadyNow() < *s->nextRefresh) return std::nullopt;
        return refreshEndpointsOnce(s);
    });
    co_return co_await std::move(refreshing);
}

QCoro::Task<void> initialiseEndpoints(std::shared_ptr<EndpointsState> s) {
    if (!s->loadCached) co_return;
    std::function<QCoro::Task<void>()> loading = [s]() -> QCoro::Task<void> {
        QCoro::Task<std::optional<PlatformEndpointSnapshot>> reading = s->loadCached();
        auto snapshot = co_await std::move(reading); // not in the condition: GCC 12 leaks it there
        if (snapshot) s->accept(*snapshot);
    };
    const Settled<void> loaded = co_await settle(std::move(loading));
    // A cached state that cannot be trusted bars the configured origins until a refresh succeeds.
    if (loaded.error) s->needsRefresh = true;
}

// The cache is loaded before validity is judged, since it may replace the configured list or bar
// it. A failed refresh needs no handling of its own: the check after it throws if the list is
// still unusable.
QCoro::Task<void> prepareEndpoints(std::shared_ptr<EndpointsState> s) {
    if (!s->initialisation) s->initialisation = share(initialiseEndpoints(s));
    auto initialised = *s->initialisation;
    co_await initialised;
    if (!s->valid()) co_await refreshEndpoints(s);
    if (!s->valid() || s->origins.empty()) throw PlatformEndpointsUnavailable();
    // The list is usable here, so this refresh runs in the background without delaying the caller.
    // lastRefresh records successes only; after a failure the back-off is what limits new
    // attempts.
    if (s->discover && (!s->lastRefresh || appClock().steadyNow() - *s->lastRefresh >= kEndpointsRefreshAge))
        detachFor(s, refreshEndpoints(s));
}

QCoro::Task<bool> probeEndpoint(PlatformEndpoints::Probe probe, std::string origin) {
    // A probe that raises is an unhealthy origin.
    std::function<QCoro::Task<bool>()> probing = [probe = std::move(probe), origin = std::move(origin)] {
        return probe(origin);
    };
    const Settled<bool> healthy = co_await settle(std::move(probing));
    co_return healthy.value.value_or(false);
}

// One pass over the candidates in batches of two; the first healthy origin, or none.
QCoro::Task<std::optional<std::string>> probeEndpointsPass(std::shared_ptr<EndpointsState> s,
                                                           PlatformEndpoints::Probe probe,
                                                           Clock::SteadyTime started) {
    // A copy, because a refresh may replace the list while probes are awaited; contains() below
    // then rejects an origin that has gone.
    const std::vector<std::string> list = s->candidates({});
    for (std::size_t i = 0;
         i < list.size() && appClock().steadyNow() - started < kEndpointsProbeBudget && s->valid(); i += 2) {
        std::vector<std::string> batch(list.begin() + static_cast<std::ptrdiff_t>(i),
                                       list.begin() +
                                           static_cast<std::ptrdiff_t>(std::min(i + 2, list.size())));
        // Both probes are started before either is awaited, so a batch lasts as long as its slower
        // probe.
        std::vector<SharedFuture<bool>> probes;
        for (const auto& origin : batch)
            probes.push_back(share(probeEndpoint(probe, origin)));
        std::vector<bool> healthy;
        for (auto& pending : probes)
            healthy.push_back(co_await pending);
        // Failures of the whole batch are recorded first, as the loop below may return early.
        for (std::size_t k = 0; k < batch.size(); ++k)
            if (!healthy[k]) s->coolDownOrigin(batch[k]);
        // List order decides, not speed: if both are healthy, the earlier one wins.
        for (std::size_t k = 0; k < batch.size(); ++k) {
            if (healthy[k] && s->valid() && s->contains(batch[k])) {
                s->succeeded(batch[k]);
                co_return std::optional<std::string>(batch[k]);
            }
        }
    }
    co_return std::nullopt;
}

QCoro::Task<std::string> selectEndpointOnce(std::shared_ptr<EndpointsState> s,
                                            PlatformEndpoints::Probe probe) {
    co_await prepareEndpoints(s);
    if (s->lastGood && appClock().steadyNow() - s->lastGoodAt < kEndpointsReuse)
        co_return std::string(*s->lastGood);
    // With one fixed origin and no discovery there is no alternative to find, so it is returned
    // without a probe, even during its cool-down.
    if (s->origins.size() == 1 && !s->discover) co_return std::string(s->origins.front());
    const auto started = appClock().steadyNow();
    if (auto found = co_await probeEndpointsPass(s, probe, started)) co_return std::string(*found);
    // If the first pass used up the 12 s, no refresh is tried. Otherwise the second pass gets the
    // remaining time, and origins that have just failed are still cooling down, so it mainly
    // reaches newly listed ones.
    if (appClock().steadyNow() - started >= kEndpointsProbeBudget || !co_await refreshEndpoints(s))
        throw PlatformEndpointsUnavailable();
    if (auto found = co_await probeEndpointsPass(s, probe, started)) co_return std::string(*found);
    throw PlatformEndpointsUnavailable();
}

QCoro::Task<std::string> sharedEndpointSelection(std::shared_ptr<EndpointsState> s,
                                                 PlatformEndpoints::Probe probe) {
    auto run = [s, probe] { return selectEndpointOnce(s, probe); };
    // The error is held until forget() has run; otherwise a failed selection would be handed to
    // later callers too.
    Settled<std::string> outcome = co_await settle<std::string>(std::move(run));
    s->selecting.forget(); // forgotten once complete: the next call starts a new selection
    co_return outcome.take();
}

} // namespace

// Three failures with random 0.5 give 15000 × 4 × 1.5 = 90000 ms; five give 360000, cut to 300000.
// The exponent is clamped, so neither zero nor a very large count breaks the shift.
std::chrono::milliseconds platformDiscoveryBackoff(int failures, double random) {
    const int exponent = std::clamp(failures - 1, 0, 4);
    const double delay = 15000.0 * static_cast<double>(1 << exponent) * (1.0 + random);
    return std::chrono::milliseconds(std::llround(std::min(delay, 300000.0)));
}

PlatformEndpoints::PlatformEndpoints(std::vector<std::string> origins, Options options)
    : s_(std::make_shared<State>()) {
    s_->origins = std::move(origins);
    s_->discover = std::move(options.discover);
    s_->loadCached = std::move(options.loadCached);
    s_->random = options.random
                     ? std::move(options.random)
                     : std::function<double()>([] { return QRandomGenerator::global()->generateDouble(); });
}

PlatformEndpoints::~PlatformEndpoints() = default;

QCoro::Task<void> PlatformEndpoints::prepare() {
    return prepareEndpoints(s_);
}

std::vector<std::string> PlatformEndpoints::candidates(const std::set<std::string>& excluding) const {
    return s_->candidates(excluding);
}

std::optional<std::string> PlatformEndpoints::current() const {
    return s_->current();
}

const std::vector<std::string>& PlatformEndpoints::origins() const {
    return s_->origins;
}

QCoro::Task<std::string> PlatformEndpoints::select(Probe probe) {
    // The coroutine keeps its own reference, since the object may be destroyed while it is
    // suspended. A call that joins a running selection gets the result of the first caller's
    // probe; its own is not run.
    auto s = s_;
    QCoro::Task<std::string> selecting =
        s->selecting.joinOrStart([s, probe = std::move(probe)] { return sharedEndpointSelection(s, probe); });
    co_return co_await std::move(selecting);
}

void PlatformEndpoints::succeeded(const std::string& origin) {
    s_->succeeded(origin);
}

void PlatformEndpoints::failed(const std::string& origin) {
    s_->coolDownOrigin(origin);
}

QCoro::Task<bool> PlatformEndpoints::refresh() {
    return refreshEndpoints(s_);
}

// Cancels nothing: running coroutines notice the flag when they next ask valid().
void PlatformEndpoints::close() {
    s_->closed = true;
}

} // namespace orbelle
