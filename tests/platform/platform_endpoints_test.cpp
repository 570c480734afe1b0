/*
 * Checks how PlatformEndpoints chooses an API origin: which ones it probes, how long it reuses or
 * avoids one, and when it asks discovery for a new list. Time, random numbers, probe answers and
 * discovery results all come from the fixture, so nothing waits for a network. Coroutines run on
 * the calling thread until they meet a held completer, and completing it resumes them at once, so
 * a test can check the state directly after each step. A discovery result must be queued before
 * the call that consumes it, otherwise that call stays open.
 */
#include "app/common/async_utils.h"
#include "app/platform/platform_endpoints.h"

#include "tests/support/fake_clock.h"
#include "tests/support/run_task.h"

#include <gtest/gtest.h>

#include <deque>
#include <map>
#include <stdexcept>

namespace orbelle {
namespace {

using namespace std::chrono_literals;

const std::string kEndpointA = "https://a.orbelle.test";
const std::string kEndpointB = "https://b.orbelle.test";
const std::string kEndpointC = "https://c.orbelle.test";
const std::string kEndpointD = "https://d.orbelle.test";

using Origins = std::vector<std::string>;

// A health check whose answers the test gives: at once from `healthy`, or held open until
// `answer` when the origin is listed in `held`.
struct EndpointProbeFake {
    // An origin that is not listed counts as unhealthy, since the lookup with [] creates a false
    // entry.
    std::map<std::string, bool> healthy;
    std::set<std::string> held;
    std::set<std::string> throwing;
    // Filled before the answer is decided, so probes that throw or stay open are recorded too, in
    // the order they started.
    std::vector<std::string> calls;
    // Holds an entry only between the start of a held probe and its answer.
    std::map<std::string, Completer<bool>> pending;

    PlatformEndpoints::Probe probe() {
        // The origin is taken by value, so the coroutine owns it while suspended. The captured
        // pointer requires this fake to outlive the probes.
        return [this](std::string origin) -> QCoro::Task<bool> {
            calls.push_back(origin);
            if (throwing.contains(origin)) throw std::runtime_error("probe failed");
            if (held.contains(origin)) {
                Completer<bool> completer;
                // The stored copy and the local completer share one state, so completing the copy
                // in answer resumes the coroutine waiting below.
                pending[origin] = completer;
                auto future = completer.future();
                co_return co_await future;
            }
            co_return healthy[origin];
        };
    }
    void answer(const std::string& origin, bool value) {
        // Throws when no held probe for the origin is open. The entry is copied out and erased
        // before completion, because completing runs the selection on at once, and that may start
        // a new probe for the same origin.
        auto completer = pending.at(origin);
        pending.erase(origin);
        completer.complete(value);
    }
};

// Discovery whose results the test queues: a snapshot, none, or a failure; a call with nothing
// queued waits on `held` until the test completes it.
struct EndpointDiscoverFake {
    // When fails is set, the snapshot is ignored and the call throws.
    struct Result {
        std::optional<PlatformEndpointSnapshot> snapshot;
        bool fails = false;
    };
    std::deque<Result> results;
    // Also counts calls that fail or stay open, so an unchanged value shows that discovery was not
    // asked.
    int calls = 0;
    std::optional<Completer<std::optional<PlatformEndpointSnapshot>>> held;

    PlatformEndpoints::SnapshotSource source() {
        return [this]() -> QCoro::Task<std::optional<PlatformEndpointSnapshot>> {
            ++calls;
            if (results.empty()) {
                // Replaces the completer of an earlier open call, so a test can finish only the
                // latest one.
                held.emplace();
                auto future = held->future();
                co_return co_await future;
            }
            Result result = results.front();
            results.pop_front();
            if (result.fails) throw std::runtime_error("discovery failed");
            co_return result.snapshot;
        };
    }
    // The validity runs from the moment of queueing, not from the moment discovery is called. With
    // 0s the snapshot has already expired.
    void push(const Origins& origins, std::chrono::seconds validFor = 3600s) {
        results.push_back({PlatformEndpointSnapshot{origins, appClock().now() + validFor}, false});
    }
    void pushFailure() { results.push_back({std::nullopt, true}); }
    void pushNone() { results.push_back({std::nullopt, false}); }
};

class PlatformEndpointsTest : public ::testing::Test {
protected:
    // Without discovery, or without a cache loader, the option stays an empty function, which is
    // how PlatformEndpoints is told that it has none.
    std::unique_ptr<PlatformEndpoints> endpoints(const Origins& origins, bool withDiscovery = true,
                                                 PlatformEndpoints::SnapshotSource loadCached = {}) {
        PlatformEndpoints::Options options;
        if (withDiscovery) options.discover = discover_.source();
        options.loadCached = std::move(loadCached);
        // Reads random_ at each call, so a test can change the value after creating the endpoints.
        options.random = [this] { return random_; };
        return std::make_unique<PlatformEndpoints>(origins, std::move(options));
    }

    // Runs a selection that needs no time to pass; its origin, or "unavailable".
    std::string selectNow(PlatformEndpoints& e) {
        auto outcome = test::start(e.select(probe_.probe()));
        // Nothing may be left open at this point. A selection that waits for a held probe or
        // discovery call fails here.
        EXPECT_TRUE(outcome->done());
        try {
            return outcome->get();
        } catch (const PlatformEndpointsUnavailable&) {
            return "unavailable";
        }
    }
    // True means that a valid list is available, not that a refresh worked: a failing background
    // refresh still gives true while the configured list is valid.
    bool prepares(PlatformEndpoints& e) {
        auto outcome = test::start(e.prepare());
        EXPECT_TRUE(outcome->done());
        try {
            outcome->get();
            return true;
        } catch (const PlatformEndpointsUnavailable&) {
            return false;
        }
    }
    bool refreshes(PlatformEndpoints& e) { return test::runTask(e.refresh()); }

    test::FakeClock clock_;
    EndpointProbeFake probe_;
    EndpointDiscoverFake discover_;
    // With 0 the back-off has no random share, so the first one lasts exactly 15 s.
    double random_ = 0;
};

TEST_F(PlatformEndpointsTest, ProbesABatchAtOnceAndCoolsTheDeadOneDown) {
    auto e = endpoints({kEndpointA, kEndpointB}, false);
    probe_.held = {kEndpointA, kEndpointB};
    auto outcome = test::start(e->select(probe_.probe()));
    // Both probes run before either answers.
    EXPECT_EQ(probe_.calls, (Origins{kEndpointA, kEndpointB}));
    probe_.answer(kEndpointB, true);
    // One healthy answer is not enough: the selection waits for the whole batch, so that A's
    // failure is also recorded.
    EXPECT_FALSE(outcome->done());
    probe_.answer(kEndpointA, false);
    EXPECT_EQ(outcome->get(), kEndpointB);
    EXPECT_EQ(e->current(), kEndpointB);
    EXPECT_EQ(e->candidates(), (Origins{kEndpointB}));
    clock_.advance(59s);
    EXPECT_EQ(e->candidates(), (Origins{kEndpointB}));
    // The cool-down lasts 60 s, and the origin is back exactly at its end. B stays first because
    // it is preferred, although A comes first in the list.
    clock_.advance(1s);
    EXPECT_EQ(e->candidates(), (Origins{kEndpointB, kEndpointA}));
    // The argument names origins to leave out.
    EXPECT_EQ(e->candidates({kEndpointB}), (Origins{kEndpointA}));
}

TEST_F(PlatformEndpointsTest, ReusesTheLastGoodOriginFor30Seconds) {
    auto e = endpoints({kEndpointA, kEndpointB}, false);
    ASSERT_TRUE(prepares(*e));
    // A reported success needs no probe. It makes B the preferred origin and starts the 30 s in
    // which it is reused.
    e->succeeded(kEndpointB);
    clock_.advance(10s);
    EXPECT_EQ(selectNow(*e), kEndpointB);
    EXPECT_TRUE(probe_.calls.empty());
    clock_.advance(20s); // 30 s after the success: probed again, the preferred origin first
    probe_.healthy = {{kEndpointA, true}, {kEndpointB, true}};
    EXPECT_EQ(selectNow(*e), kEndpointB);
    EXPECT_EQ(probe_.calls, (Origins{kEndpointB, kEndpointA}));

    // A failure of the last good origin ends the reuse; one of another origin only cools it down.
    probe_.calls.clear();
    e->failed(kEndpointA);
    // The selection just made renewed the 30 s, so B is returned without a probe even though A has
    // failed.
    EXPECT_EQ(selectNow(*e), kEndpointB);
    EXPECT_TRUE(probe_.calls.empty());
    EXPECT_EQ(e->candidates(), (Origins{kEndpointB}));
    e->failed(kEndpointB);
    EXPECT_EQ(e->current(), kEndpointB); // still preferred, though cooled down
    EXPECT_EQ(selectNow(*e), "unavailable");
    EXPECT_TRUE(probe_.calls.empty()); // every candidate is cooling down
}

TEST_F(PlatformEndpointsTest, SucceededCountsOnlyForOriginsOfAValidList) {
    auto e = endpoints({kEndpointA, kEndpointB}, false);
    // An origin outside the list is ignored, so the preferred one remains the first of the list.
    e->succeeded("https://elsewhere.orbelle.test");
    EXPECT_EQ(e->current(), kEndpointA);
    e->failed(kEndpointB);
    e->succeeded(kEndpointB);
    EXPECT_EQ(e->current(), kEndpointB);
    EXPECT_EQ(e->candidates(), (Origins{kEndpointB, kEndpointA})); // its cool-down was lifted
}

TEST_F(PlatformEndpointsTest, ASingleOriginWithoutDiscoveryIsNeverProbed) {
    auto e = endpoints({kEndpointA}, false);
    // Marked unhealthy on purpose: with no alternative and no way to get one, a probe could only
    // turn a possible request into a failure.
    probe_.healthy[kEndpointA] = false;
    EXPECT_EQ(selectNow(*e), kEndpointA);
    EXPECT_EQ(selectNow(*e), kEndpointA);
    EXPECT_TRUE(probe_.calls.empty());
    // With discovery attached the one origin is probed.
    auto discovered = endpoints({kEndpointA});
    // Feeds the background refresh that the selection starts. With nothing queued, that call would
    // stay open.
    discover_.pushNone();
    probe_.healthy[kEndpointA] = true;
    EXPECT_EQ(selectNow(*discovered), kEndpointA);
    EXPECT_EQ(probe_.calls, Origins{kEndpointA});
}

// With every origin down, a selection makes one pass over the list, refreshes it, and makes a
// second pass over the new list before it gives up.
TEST_F(PlatformEndpointsTest, AllDownRunsOnePassARefreshAndASecondPass) {
    auto e = endpoints({kEndpointA, kEndpointB, kEndpointC});
    discover_.push({kEndpointA, kEndpointB, kEndpointC});
    ASSERT_TRUE(refreshes(*e)); // so that prepare starts no background refresh
    // This result must remain for the refresh between the passes. A background refresh would take
    // it too early, which the successful refresh above prevents.
    discover_.push({kEndpointC, kEndpointD});
    probe_.throwing = {kEndpointA}; // a probe that raises is an unhealthy origin
    EXPECT_EQ(selectNow(*e), "unavailable");
    // Pass 1 in batches of two, then a refresh, then pass 2 over the new list; C is still cooling.
    EXPECT_EQ(probe_.calls, (Origins{kEndpointA, kEndpointB, kEndpointC, kEndpointD}));
    // One call is the explicit refresh above, the other the refresh between the passes.
    EXPECT_EQ(discover_.calls, 2);
    EXPECT_EQ(e->origins(), (Origins{kEndpointC, kEndpointD}));

    // A healthy origin of the new list is taken in the second pass.
    clock_.advance(60s);
    probe_.calls.clear();
    // A is not in the current list [C, D], so it can be chosen only after both fail and this
    // refresh brings it in.
    discover_.push({kEndpointA});
    probe_.healthy[kEndpointA] = true;
    probe_.throwing.clear();
    EXPECT_EQ(selectNow(*e), kEndpointA);
    EXPECT_EQ(probe_.calls, (Origins{kEndpointC, kEndpointD, kEndpointA}));
    EXPECT_EQ(e->origins(), Origins{kEndpointA});
}

// The whole selection has 12 s. When the first batch uses them up, neither C nor a refresh between
// the passes gets a turn.
TEST_F(PlatformEndpointsTest, APassThatTakes12SecondsEndsTheSelectionWithoutARefresh) {
    auto e = endpoints({kEndpointA, kEndpointB, kEndpointC});
    discover_.push({kEndpointA, kEndpointB, kEndpointC}); // the background refresh of prepare
    probe_.held = {kEndpointA, kEndpointB};
    auto outcome = test::start(e->select(probe_.probe()));
    ASSERT_EQ(discover_.calls, 1);
    // The clock moves while both probes are open, so their answers arrive exactly at the limit,
    // which already counts as used up.
    clock_.advance(12s);
    probe_.answer(kEndpointA, false);
    probe_.answer(kEndpointB, false);
    ASSERT_TRUE(outcome->done());
    EXPECT_THROW(outcome->get(), PlatformEndpointsUnavailable);
    EXPECT_EQ(probe_.calls, (Origins{kEndpointA, kEndpointB})); // no batch after the budget
    EXPECT_EQ(discover_.calls, 1);
}

TEST_F(PlatformEndpointsTest, ConcurrentSelectionsShareOne) {
    auto e = endpoints({kEndpointA, kEndpointB}, false);
    probe_.held = {kEndpointA, kEndpointB};
    auto first = test::start(e->select(probe_.probe()));
    auto second = test::start(e->select(probe_.probe()));
    // Separate selections would have made four calls. The second one joins the batch already
    // running.
    EXPECT_EQ(probe_.calls.size(), 2u);
    probe_.answer(kEndpointA, true);
    probe_.answer(kEndpointB, true);
    // Both origins are healthy and none is preferred yet, so the order of the list decides.
    EXPECT_EQ(first->get(), kEndpointA);
    EXPECT_EQ(second->get(), kEndpointA);
    // Once complete, the next selection is a new one (here: the last good origin, unprobed).
    EXPECT_EQ(selectNow(*e), kEndpointA);
    EXPECT_EQ(probe_.calls.size(), 2u);
}

// The wait is 15 s, doubled for each further failure up to the fifth, times 1 plus the random
// share, and at most 300 s. Four failures with 0.9999 give 120 s × 1.9999 = 239.988 s. Nine
// failures still give 240 s, because doubling stops at five. Results are rounded to the nearest
// millisecond: 15000.15 becomes 15000 and 15000.6 becomes 15001.
TEST(PlatformEndpointsBackoff, DoublesFrom15SecondsAndNeverPasses300) {
    const std::vector<std::tuple<int, double, long long>> cases = {
        {1, 0.0, 15000},   {2, 0.0, 30000},     {3, 0.0, 60000},     {4, 0.0, 120000},
        {5, 0.0, 240000},  {9, 0.0, 240000},    {1, 0.5, 22500},     {4, 0.9999, 239988},
        {5, 0.25, 300000}, {5, 0.9999, 300000}, {1, 0.00001, 15000}, {1, 0.00004, 15001},
    };
    for (const auto& [failures, random, expected] : cases) {
        SCOPED_TRACE(std::to_string(failures) + " " + std::to_string(random));
        EXPECT_EQ(platformDiscoveryBackoff(failures, random).count(), expected);
    }
}

TEST_F(PlatformEndpointsTest, RefusesRefreshesWithinTheBackOffAndResetsOnSuccess) {
    auto e = endpoints({kEndpointA});
    // Stretches each wait by half: 15 s becomes 22.5 s, and the fifth, 240 s, would become 360 s
    // and is cut to 300 s.
    random_ = 0.5;
    const std::vector<std::chrono::milliseconds> windows = {22500ms,  45000ms,  90000ms,
                                                            180000ms, 300000ms, 300000ms};
    for (auto window : windows) {
        SCOPED_TRACE(window.count());
        const int calls = discover_.calls;
        discover_.pushFailure();
        EXPECT_FALSE(refreshes(*e));
        EXPECT_EQ(discover_.calls, calls + 1);
        // Stops 1 ms before the end of the window, where a refresh is still refused. The last
        // millisecond then opens the way for the next round's attempt.
        clock_.advance(window - 1ms);
        EXPECT_FALSE(refreshes(*e));
        EXPECT_EQ(discover_.calls, calls + 1); // refused without asking discovery
        clock_.advance(1ms);
    }
    // An expired snapshot and no snapshot count as failures too.
    discover_.push({kEndpointB}, 0s);
    EXPECT_FALSE(refreshes(*e));
    // The failure count is past the point where waits reach the maximum, so each further failure
    // costs the full 300 s.
    clock_.advance(300s);
    discover_.pushNone();
    EXPECT_FALSE(refreshes(*e));
    clock_.advance(300s);
    discover_.push({kEndpointB});
    EXPECT_TRUE(refreshes(*e));
    EXPECT_EQ(e->origins(), Origins{kEndpointB});
    // The count starts again at one failure: 15 s × 1.5.
    discover_.pushFailure();
    EXPECT_FALSE(refreshes(*e));
    clock_.advance(22499ms);
    // Queued for the refresh after the window. The refused one must leave it in place, and the
    // empty queue at the end proves that the last one took it.
    discover_.pushFailure();
    EXPECT_FALSE(refreshes(*e));
    clock_.advance(1ms);
    EXPECT_FALSE(refreshes(*e));
    EXPECT_TRUE(discover_.results.empty());
}

TEST_F(PlatformEndpointsTest, PrepareStartsABackgroundRefreshUntilOneSucceedsThenDaily) {
    auto e = endpoints({kEndpointA, kEndpointB});
    discover_.pushFailure();
    EXPECT_TRUE(prepares(*e)); // the configured list is valid: no waiting
    EXPECT_EQ(discover_.calls, 1);
    EXPECT_TRUE(prepares(*e)); // within the back-off: no new refresh
    EXPECT_EQ(discover_.calls, 1);
    // random_ is 0, so the back-off after one failure ends after exactly 15 s.
    clock_.advance(15s);
    EXPECT_TRUE(prepares(*e)); // outside it: another one, still in the background
    // Nothing is queued, so this refresh stays open, and prepare has nevertheless returned.
    EXPECT_EQ(discover_.calls, 2);
    ASSERT_TRUE(discover_.held);
    EXPECT_TRUE(prepares(*e)); // the refresh in flight is shared
    EXPECT_EQ(discover_.calls, 2);
    // The validity of 48 h outlasts the daily interval, so the next refresh comes from that
    // interval and not from an expired list.
    discover_.held->complete(PlatformEndpointSnapshot{{kEndpointC}, appClock().now() + 48h});
    EXPECT_EQ(e->origins(), Origins{kEndpointC});

    // After a success the next background refresh is due 24 h later; 1 ms earlier none may start.
    clock_.advance(24h - 1ms);
    EXPECT_TRUE(prepares(*e));
    EXPECT_EQ(discover_.calls, 2);
    clock_.advance(1ms);
    discover_.push({kEndpointD});
    EXPECT_TRUE(prepares(*e));
    EXPECT_EQ(discover_.calls, 3);
    EXPECT_EQ(e->origins(), Origins{kEndpointD});
}

TEST_F(PlatformEndpointsTest, AnExpiredListWaitsForARefreshAndFailsWithIt) {
    auto e = endpoints({kEndpointA});
    // The background refresh takes this at once, so prepare already leaves the new list in place.
    discover_.push({kEndpointB}, 60s);
    ASSERT_TRUE(prepares(*e));
    EXPECT_EQ(e->origins(), Origins{kEndpointB});
    clock_.advance(60s);
    // At exactly 60 s the list has expired and offers no candidates, while the preferred origin is
    // still remembered.
    EXPECT_TRUE(e->candidates().empty());
    EXPECT_EQ(e->current(), kEndpointB);

    // Without a valid list prepare cannot refresh in the background; its caller has to share the
    // fate of the refresh.
    auto waiting = test::start(e->prepare());
    EXPECT_FALSE(waiting->done()); // waits for the refresh
    discover_.held->completeError(std::make_exception_ptr(std::runtime_error("offline")));
    ASSERT_TRUE(waiting->done());
    EXPECT_THROW(waiting->get(), PlatformEndpointsUnavailable);
    // Nothing is queued, so a call to discovery would stay open. That the selection finishes shows
    // that the refresh was refused.
    EXPECT_EQ(selectNow(*e), "unavailable"); // within the back-off
    clock_.advance(15s);
    discover_.push({kEndpointC});
    EXPECT_TRUE(prepares(*e));
    EXPECT_EQ(e->candidates(), Origins{kEndpointC});
}

TEST_F(PlatformEndpointsTest, AnUntrustworthyCacheBarsTheConfiguredOriginsUntilARefresh) {
    int loads = 0;
    auto failingCache = [&loads]() -> QCoro::Task<std::optional<PlatformEndpointSnapshot>> {
        ++loads;
        throw std::runtime_error("Trusted platform discovery requires a refresh");
        // Cannot be reached, but co_return is what makes this lambda a coroutine. The exception is
        // thereby delivered through the task and not thrown at the call.
        co_return std::nullopt;
    };
    auto e = endpoints({kEndpointA, kEndpointB}, true, failingCache);
    // The same failure is harmless when the configured list is valid. Here the cache failed to
    // load, so prepare must wait for the refresh and fails with it.
    discover_.pushFailure();
    EXPECT_FALSE(prepares(*e));
    EXPECT_TRUE(e->candidates().empty());
    clock_.advance(15s);
    discover_.push({kEndpointC});
    EXPECT_TRUE(prepares(*e));
    EXPECT_EQ(e->candidates(), Origins{kEndpointC});
    // The second prepare works from the refreshed list and does not load the cache again.
    EXPECT_EQ(loads, 1); // initialised once
}

TEST_F(PlatformEndpointsTest, ACachedSnapshotReplacesTheListAndKeepsOnlyItsOwnState) {
    // Drops A, keeps B and adds C, compared with the configured list.
    const PlatformEndpointSnapshot cached{{kEndpointB, kEndpointC}, appClock().now() + 1h};
    auto loadCached = [cached]() -> QCoro::Task<std::optional<PlatformEndpointSnapshot>> {
        co_return cached;
    };
    auto e = endpoints({kEndpointA, kEndpointB}, false, loadCached);
    // These reports come before the cache is loaded, so they show which state survives a change of
    // list.
    e->succeeded(kEndpointA);
    e->failed(kEndpointB);
    e->failed(kEndpointC); // a cool-down is kept for any origin reported
    ASSERT_TRUE(prepares(*e));
    EXPECT_EQ(e->origins(), (Origins{kEndpointB, kEndpointC}));
    // With A gone, the preferred origin falls back to the first of the new list, although B is
    // cooling down.
    EXPECT_EQ(e->current(), kEndpointB);  // A was dropped with the old list
    EXPECT_TRUE(e->candidates().empty()); // both still cool down
    clock_.advance(60s);
    EXPECT_EQ(e->candidates(), (Origins{kEndpointB, kEndpointC}));
}

TEST_F(PlatformEndpointsTest, CloseIsFinal) {
    auto e = endpoints({kEndpointA, kEndpointB});
    // Used up by the background refresh of prepare, the single call counted at the end.
    discover_.push({kEndpointC});
    ASSERT_TRUE(prepares(*e));
    e->close();
    EXPECT_TRUE(e->candidates().empty());
    EXPECT_FALSE(prepares(*e));
    EXPECT_EQ(selectNow(*e), "unavailable");
    // Long enough for the list to expire and for a daily refresh to fall due, so only the closed
    // state can hold discovery back.
    clock_.advance(48h);
    discover_.push({kEndpointD});
    EXPECT_FALSE(refreshes(*e));
    EXPECT_EQ(discover_.calls, 1);
}

} // namespace
} // namespace orbelle
