// The core process lifecycle: its reconciler against an in-process transport and launcher whose
// every step the test controls, then against the stand-in core running as a child process.
#include "app/common/errors.h"
#include "app/core/desktop/core_lifecycle.h"
#include "app/core/desktop/rpc_client.h"
#include "app/core/launch_policy.h"
#include "tests/support/capture_log.h"
#include "tests/support/core_test_support.h"
#include "tests/support/fake_clock.h"
#include "tests/support/run_task.h"

#include <QProcess>

#include <gtest/gtest.h>

#include <cerrno>
#include <csignal>
#include <deque>

using namespace std::chrono_literals;

namespace orbelle {
namespace {

using test::waitUntil;
using Outcome = std::shared_ptr<Settled<CoreLifecycleResult>>;

constexpr auto applied = CoreLifecycleResult{CoreLifecycleOutcome::applied};
constexpr auto coalesced = CoreLifecycleResult{CoreLifecycleOutcome::coalesced};
constexpr auto superseded = CoreLifecycleResult{CoreLifecycleOutcome::superseded};

// A closed gate holds every coroutine that passes it until it opens.
struct Gate {
    // An engaged completer means the gate is shut. A new Gate is empty, so coroutines go straight
    // through until a test calls close().
    std::optional<Completer<void>> closed;
    void close() { closed.emplace(); }
    void open() {
        // The completer leaves the member before it completes, so a coroutine that resumes inside
        // complete() finds the gate already open, and a second open() does nothing.
        if (auto c = std::exchange(closed, std::nullopt)) c->complete();
    }
    QCoro::Task<void> pass() {
        if (closed) {
            // The future is held in the coroutine's own frame, because open() empties `closed`
            // while the waiter is still suspended on it.
            SharedFuture<void> f = closed->future();
            co_await f;
        }
    }
};

DesktopCoreFailure failureOf(const Outcome& outcome) {
    // The spare failure carries the code "none", which no test here expects, so it cannot pass for
    // a real one.
    return test::errorOfType(*outcome, DesktopCoreFailure("none", DesktopCorePhase::idle, 0));
}

// ---- in-process fakes ------------------------------------------------------------------------------

class FakeTransport final : public DesktopCoreTransport {
public:
    const std::string& path() const override { return path_; }
    DesktopTransportState state() const override { return state_; }
    Broadcast<DesktopTransportEvent>& events() override { return events_; }
    Broadcast<QByteArray>& frames() override { return frames_; }
    QCoro::Task<void> open() override {
        co_await openGate.pass();
        // The state is checked after the gate, not before. A transport closed while its open was
        // held back is no longer idle, so it stays closed when the gate lets the open go on.
        if (state_ == DesktopTransportState::idle) state_ = DesktopTransportState::ready;
    }
    void send(const QByteArray&) override {}
    QCoro::Task<TransportConnected> waitUntilConnected(std::chrono::milliseconds) override {
        // With no co_await or co_return in the body this is a plain function, so a call would
        // throw at once instead of handing back a failed task.
        throw std::logic_error("unused");
    }
    QCoro::Task<void> close() override {
        state_ = DesktopTransportState::closed;
        events_.close();
        frames_.close();
        co_return;
    }
    void trustPeer(std::optional<std::int64_t>) override {}

    void connect() {
        // The state changes and the generation rises before the event goes out, so a listener that
        // looks at the transport from inside the event sees the new connection. The first
        // connection is reported as 1.
        state_ = DesktopTransportState::connected;
        events_.add(TransportConnected{++generation});
    }
    // `which`: the generation reported, by default the current connection's.
    void disconnect(std::exception_ptr error = nullptr, std::optional<int> which = std::nullopt) {
        // Only the default form ends the connection. With an explicit `which` the event alone is
        // sent: at generation 1, which = 0 replays the end of an older connection and leaves the
        // transport connected.
        if (!which) state_ = DesktopTransportState::ready;
        events_.add(TransportDisconnected{which.value_or(generation), std::move(error)});
    }
    void failWith(const std::string& text) {
        // Set before the event, so that a listener reading state() while it handles the failure
        // does not still see a live transport.
        state_ = DesktopTransportState::failed;
        events_.add(
            TransportFailed{std::make_exception_ptr(std::logic_error(text)), "FakeTransport::failWith"});
    }

    int generation = 0;
    Gate openGate;

private:
    std::string path_ = "/run/fake/TervaneSocket_1.sock";
    DesktopTransportState state_ = DesktopTransportState::idle;
    Broadcast<DesktopTransportEvent> events_;
    Broadcast<QByteArray> frames_;
};

// A process that exists only as the `alive` flag. Each stop takes the next scripted result, and
// once the script is used up a stop reports a confirmed exit.
class FakeLease final : public CoreProcessLease {
public:
    FakeLease(std::string id, std::int64_t pid) : id_(std::move(id)), pid_(pid) {}
    const std::string& sessionId() const override { return id_; }
    CoreProcessOwner owner() const override { return CoreProcessOwner::direct; }
    std::int64_t pid() const override { return pid_; }
    QCoro::Task<CoreProcessStopResult> stop(std::chrono::milliseconds timeout) override {
        // Counted before the gate, so a test can see that a stop was asked for while the stop
        // itself is still held back.
        ++stops;
        lastTimeout = timeout;
        co_await stopGate.pass();
        // Built after the gate, so it reflects `alive` at the moment the stop goes through rather
        // than when it was requested.
        CoreProcessStopResult result{alive, true};
        if (!results.empty()) {
            result = results.front();
            results.pop_front();
        }
        // An unconfirmed result ends the test before the exchange, so {true, false} leaves the
        // process alive for a later stop. The exchange makes onExit run for the first confirmed
        // stop alone, since a second one finds `alive` already false.
        if (result.exitConfirmed && std::exchange(alive, false) && onExit) onExit();
        co_return result;
    }

    int stops = 0;
    std::chrono::milliseconds lastTimeout{0};
    bool alive = true;
    std::deque<CoreProcessStopResult> results; // then: exits when asked
    std::function<void()> onExit;              // the process is gone
    Gate stopGate;

private:
    std::string id_;
    std::int64_t pid_;
};

class FakeLauncher final : public CoreProcessLauncher, public DesktopCoreLauncherResolver {
public:
    QCoro::Task<std::shared_ptr<CoreProcessLauncher>> resolve() override {
        co_return std::shared_ptr<CoreProcessLauncher>(self.lock());
    }
    QCoro::Task<std::shared_ptr<CoreProcessLease>> start(std::string endpoint,
                                                         std::string sessionId) override {
        // A held launch records nothing. Endpoint and lease appear only once the gate opens, so
        // leases.size() counts the launches that went through, not those asked for.
        co_await launchGate.pass();
        endpoints.push_back(endpoint);
        // Pids run from 100 in launch order: the first lease gets 100, the second 101. A set
        // reportedId replaces the requested id, which plays a launcher answering for another
        // session.
        auto lease = std::make_shared<FakeLease>(reportedId.value_or(sessionId), 100 + leases.size());
        leases.push_back(lease);
        // The hook runs after the lease is stored and before it is returned. It can therefore
        // index `leases` for the current launch, and a core that connects here is connected before
        // the lifecycle holds its lease.
        if (onLaunch) onLaunch(*lease);
        co_return lease;
    }

    // Weak, so that the launcher does not keep itself alive. It has to be set right after
    // creation, because resolve() hands out whatever lock() yields.
    std::weak_ptr<FakeLauncher> self;
    std::vector<std::shared_ptr<FakeLease>> leases;
    std::vector<std::string> endpoints;
    std::optional<std::string> reportedId;
    std::function<void(FakeLease&)> onLaunch;
    Gate launchGate;
};

// Drives the lifecycle without a real process or socket. Commands run on until they meet a closed
// gate or a wait on the fake clock, so most tests can read an outcome straight after asking for
// it.
struct LifecycleTest : ::testing::Test {
    test::FakeClock clock;
    test::CaptureLog log;
    // Declared before the lifecycle because its transport factory appends here, and members are
    // built in order of declaration and destroyed in reverse.
    std::vector<std::shared_ptr<FakeTransport>> transports;
    std::shared_ptr<FakeLauncher> launcher = [] {
        auto l = std::make_shared<FakeLauncher>();
        l->self = l;
        return l;
    }();
    // The factory has already run once when create() returns, which is why tests can shut the gate
    // of transports[0] before the first start. It runs again when a transport has to be replaced.
    std::shared_ptr<DesktopCoreLifecycle> lifecycle = DesktopCoreLifecycle::create(launcher, [this] {
        transports.push_back(std::make_shared<FakeTransport>());
        return transports.back();
    });
    // Must come before the subscription below, whose listener writes into it.
    std::vector<DesktopCoreFailure> crashes;
    Subscription crashSubscription =
        lifecycle->crashEvents().listen([this](const DesktopCoreFailure& f) { crashes.push_back(f); });

    LifecycleTest() {
        // By default the launched core connects at once and its connection ends when it exits.
        launcher->onLaunch = [this](FakeLease& lease) {
            // Captured at launch, so a later exit ends the connection on the transport this core
            // joined, even if the lifecycle has moved on to another one by then.
            auto t = current();
            t->connect();
            lease.onExit = [t] {
                // A transport that has already disconnected, failed or closed must not report a
                // second end when the process exits.
                if (t->state() == DesktopTransportState::connected) t->disconnect();
            };
        };
    }
    std::shared_ptr<FakeTransport> current() {
        // Asks the binding rather than taking transports.back(), so it follows the transport the
        // lifecycle really uses. The downcast holds because the fixture's factory makes nothing
        // but FakeTransport.
        return std::static_pointer_cast<FakeTransport>(lifecycle->binding().transport());
    }
    DesktopCorePhase phase() const { return phaseOf(lifecycle->state()); }
    Outcome start() { return test::start(lifecycle->start()); }
    Outcome restart() { return test::start(lifecycle->restart()); }
    Outcome close() { return test::start(lifecycle->close()); }
};

TEST_F(LifecycleTest, StartLaunchesOnceAndAStartWhileRunningLaunchesNothing) {
    EXPECT_EQ(phase(), DesktopCorePhase::idle);
    EXPECT_EQ(start()->get(), applied);
    ASSERT_EQ(launcher->leases.size(), 1u);
    EXPECT_EQ(launcher->endpoints[0], "/run/fake/TervaneSocket_1.sock");
    EXPECT_EQ(phase(), DesktopCorePhase::running);
    const auto session = lifecycle->session();
    ASSERT_TRUE(session);
    EXPECT_EQ(session->id.size(), 16u);
    EXPECT_EQ(session->generation, 1);
    EXPECT_EQ(session->pid(), 100);

    EXPECT_EQ(start()->get(), applied);
    EXPECT_EQ(launcher->leases.size(), 1u);
    EXPECT_EQ(lifecycle->session(), session);

    EXPECT_EQ(close()->get(), applied);
    EXPECT_EQ(launcher->leases[0]->stops, 1);
    // This is the time the process gets to exit. It is separate from the wait for a connection,
    // which happens to be just as long.
    EXPECT_EQ(launcher->leases[0]->lastTimeout, 10s);
    EXPECT_EQ(phase(), DesktopCorePhase::closed);
    // The crash stream ends together with the lifecycle, and an orderly stop puts nothing on it.
    EXPECT_TRUE(lifecycle->crashEvents().isClosed());
    EXPECT_TRUE(crashes.empty());
}

// A restart runs until `hold` stops it; `second` arrives meanwhile. Both end when the hold lifts.
void expectRestartShared(LifecycleTest& t, const std::function<void()>& hold,
                         const std::function<Outcome()>& second) {
    ASSERT_EQ(t.start()->get(), applied);
    const auto old = t.launcher->leases[0];
    // The hold goes on after the first start has finished, or that start would be caught by it
    // instead of the restart.
    hold();
    auto first = t.restart();
    auto next = second();
    EXPECT_FALSE(first->done());
    // Both gates are opened whichever one the caller shut, since opening an open gate does
    // nothing.
    t.launcher->launchGate.open();
    old->stopGate.open();
    ASSERT_TRUE(first->done() && next->done());
    // One process serves both commands, but only the later one ends as applied. The earlier one
    // learns that it was merged into it.
    EXPECT_EQ(first->get(), coalesced);
    EXPECT_EQ(next->get(), applied);
    EXPECT_EQ(t.launcher->leases.size(), 2u); // one new process
    EXPECT_EQ(old->stops, 1);
    EXPECT_EQ(t.phase(), DesktopCorePhase::running);
    EXPECT_EQ(t.lifecycle->session()->lease, t.launcher->leases[1]);
}

// The second restart arrives when the old core is already stopped and the new launch is held. That
// launch is still recent enough to satisfy it, so no third process is needed.
TEST_F(LifecycleTest, ARestartIsSatisfiedByTheProcessAnotherRestartIsConnecting) {
    expectRestartShared(
        *this, [this] { launcher->launchGate.close(); }, [this] { return restart(); });
}

// The first restart is held one step earlier than in the test above, while it stops the old core,
// so no new process has been launched when the start arrives.
TEST_F(LifecycleTest, AStartWhileARestartStopsTheOldCoreSharesTheNewProcess) {
    expectRestartShared(
        *this, [this] { launcher->leases[0]->stopGate.close(); }, [this] { return start(); });
}

TEST_F(LifecycleTest, CloseRightAfterStartSupersedesItAndEndsTheLifecycle) {
    launcher->launchGate.close();
    // The start is stuck in the launch, so both closes are asked for before a lease exists.
    auto started = start();
    auto closed = close();
    auto closedAgain = close();
    launcher->launchGate.open(); // the launch completes after the close was asked for
    ASSERT_TRUE(started->done() && closed->done() && closedAgain->done());
    EXPECT_EQ(started->get(), superseded);
    EXPECT_EQ(closed->get(), applied);
    EXPECT_EQ(closedAgain->get(), applied);
    ASSERT_EQ(launcher->leases.size(), 1u);
    EXPECT_EQ(launcher->leases[0]->stops, 1); // the launched process was stopped
    EXPECT_EQ(phase(), DesktopCorePhase::closed);
    EXPECT_EQ(current()->state(), DesktopTransportState::closed);

    for (auto command : {start(), restart()}) {
        const auto failure = failureOf(command);
        EXPECT_EQ(failure.code, "lifecycle_closed");
        EXPECT_EQ(failure.phase, DesktopCorePhase::closed);
        // The number fits the start as revision 1 and the close as 2: neither the repeated close
        // nor the refused commands add to it.
        EXPECT_EQ(failure.revision, 2);
    }
}

TEST_F(LifecycleTest, CloseWhileTheTransportOpensAbandonsTheStart) {
    transports[0]->openGate.close();
    auto started = start();
    auto closed = close(); // wakes the start out of its wait for the open
    ASSERT_TRUE(started->done() && closed->done());
    EXPECT_EQ(started->get(), superseded);
    EXPECT_EQ(closed->get(), applied);
    EXPECT_TRUE(launcher->leases.empty());
    // Lets the open that was left waiting at the gate run to its end before the fixture goes away.
    transports[0]->openGate.open();
}

// The pointer is taken by value so that the coroutine keeps the lifecycle alive across its waits.
// A superseded start returns normally and a failed one is swallowed, so the close is asked for in
// either case.
QCoro::Task<CoreLifecycleResult> closeOnceStarted(std::shared_ptr<DesktopCoreLifecycle> lifecycle) {
    try {
        co_await lifecycle->start();
    } catch (const DesktopCoreFailure&) {
    }
    co_return co_await lifecycle->close();
}

TEST_F(LifecycleTest, ACloseAskedForWhileTheFirstCloseIsSubmittedSharesIt) {
    transports[0]->openGate.close();
    auto chained = test::start(closeOnceStarted(lifecycle)); // asks again once the start is superseded
    // This close wakes the held start, which resumes the chained coroutine. Its own close can then
    // be asked for while this call is still on the stack, before the first close is fully
    // submitted.
    auto closed = close();
    ASSERT_TRUE(chained->done() && closed->done());
    EXPECT_EQ(closed->get(), applied);
    EXPECT_EQ(chained->get(), applied);
    transports[0]->openGate.open();
}

// The cases run in turn on one lifecycle, so each pass also shows that a start works after the
// failure left by the pass before it.
TEST_F(LifecycleTest, ACrashGoesToTheCrashStreamAndNothingRestarts) {
    struct Case {
        const char* name;
        std::function<void(FakeTransport&)> crash;
        const char* code;
        std::string cause;
        std::optional<std::string> stack;
    };
    const Case cases[] = {
        {"exit without a reason", [](FakeTransport& t) { t.disconnect(); }, "unexpected_disconnect", "null",
         std::nullopt},
        {"exit with a reason",
         [](FakeTransport& t) {
             t.disconnect(std::make_exception_ptr(std::logic_error("IPC error: reset")));
         },
         "unexpected_disconnect", "IPC error: reset", std::nullopt},
        {"transport failure", [](FakeTransport& t) { t.failWith("IPC server stopped unexpectedly"); },
         "transport_failed", "IPC server stopped unexpectedly", "FakeTransport::failWith"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        crashes.clear();
        ASSERT_EQ(start()->get(), applied);
        const auto session = lifecycle->session();
        const auto lease = launcher->leases.back();

        // With the session at generation 1 this reports the end of 0. Such a late event must not
        // bring down the session that is running now.
        current()->disconnect(nullptr, session->generation - 1); // an older connection: ignored
        EXPECT_EQ(phase(), DesktopCorePhase::running);

        // With the hook gone, the crash below is the only event this transport sends about the
        // core, whatever the background stop does.
        lease->onExit = {};
        c.crash(*current());
        EXPECT_EQ(phase(), DesktopCorePhase::failed);
        EXPECT_FALSE(lifecycle->session());
        ASSERT_EQ(crashes.size(), 1u);
        const auto& f = crashes[0];
        EXPECT_EQ(f.code, c.code);
        // The failure names the phase the crash struck in, while the lifecycle itself has already
        // moved on to failed.
        EXPECT_EQ(f.phase, DesktopCorePhase::running);
        EXPECT_EQ(f.session, session->id);
        EXPECT_EQ(f.pid, lease->pid());
        EXPECT_EQ(f.owner, CoreProcessOwner::direct);
        EXPECT_EQ(f.generation, session->generation);
        // A crash without a cause reads as "null", so a single text column covers cases with and
        // without one.
        EXPECT_EQ(errorText(f.cause), c.cause);
        EXPECT_EQ(f.stackTrace, c.stack);
        EXPECT_EQ(lease->stops, 1); // killed in the background
        // Gives queued work a chance to run, so that a restart which was merely scheduled would
        // show up in the next check.
        test::spinEvents();
        EXPECT_EQ(launcher->leases.back(), lease); // no new process on its own
    }
    EXPECT_EQ(start()->get(), applied); // the next start begins a new session
    EXPECT_EQ(phase(), DesktopCorePhase::running);
    EXPECT_EQ(crashes.size(), 1u);
}

TEST_F(LifecycleTest, AStartPromptedByTheCrashWaitsForTheOldCoreToBeKilled) {
    ASSERT_EQ(start()->get(), applied);
    const auto old = launcher->leases[0];
    // The disconnect is sent by hand below, so the exit must not add one of its own.
    old->onExit = {};
    old->stopGate.close(); // its kill takes a while
    Outcome restarted;
    // The start is submitted from inside the crash event, that is, while the lifecycle is still
    // reporting the crash and the old process has not yet been confirmed gone.
    Subscription reaction =
        lifecycle->crashEvents().listen([&](const DesktopCoreFailure&) { restarted = start(); });
    current()->disconnect();
    ASSERT_TRUE(restarted);
    EXPECT_FALSE(restarted->done());
    EXPECT_EQ(launcher->leases.size(), 1u); // nothing launched while the old core lives
    old->stopGate.open();
    EXPECT_EQ(restarted->get(), applied);
    EXPECT_EQ(launcher->leases.size(), 2u);
    EXPECT_EQ(phase(), DesktopCorePhase::running);
}

TEST_F(LifecycleTest, ACoreThatNeverConnectsFailsTheStartAfterTheWait) {
    struct Case {
        std::deque<CoreProcessStopResult> stops;
        const char* code;
        std::string cause;
    };
    // An empty script means that the kill is confirmed, so the timeout itself is reported. With
    // {true, false} the exit stays unconfirmed, and that takes the place of the timeout in the
    // failure's code and cause.
    const Case cases[] = {
        {{}, "start_failed", "Core transport connection timed out"},
        {{{true, false}}, "process_exit_unconfirmed", "null"},
    };
    // The new lease is already in `leases` when the hook runs, so the first launch finds size() at
    // 1 and takes row 0, the second takes row 1. Replacing the default hook also means that the
    // core never connects.
    launcher->onLaunch = [&](FakeLease& lease) { lease.results = cases[launcher->leases.size() - 1].stops; };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.code);
        auto started = start();
        // Pins the limit at exactly 10 s: the start is still waiting at 9999 ms and fails one
        // millisecond later.
        clock.advance(9999ms);
        EXPECT_FALSE(started->done());
        clock.advance(1ms);
        const auto failure = failureOf(started);
        EXPECT_EQ(failure.code, c.code);
        EXPECT_EQ(errorText(failure.cause), c.cause);
        EXPECT_EQ(launcher->leases.back()->stops, 1); // stopped before the start failed
        EXPECT_EQ(phase(), DesktopCorePhase::failed);
    }
}

TEST_F(LifecycleTest, AStartThatFailsAfterALaterRestartFailsAndTheRestartRunsNext) {
    launcher->onLaunch = [this](FakeLease&) {
        // The first launch finds size() at 1 and stays unconnected, so the start runs into its
        // timeout. The launch made for the restart finds 2 and connects.
        if (launcher->leases.size() > 1) current()->connect();
    };
    auto started = start();
    auto restarted = restart();
    clock.advance(10s);
    // The later restart does not hide this failure: the start ends with its own error rather than
    // as coalesced or superseded.
    EXPECT_EQ(failureOf(started).code, "start_failed");
    EXPECT_EQ(restarted->get(), applied);
    EXPECT_EQ(phase(), DesktopCorePhase::running);
}

TEST_F(LifecycleTest, AFailedCleanupOfAStartAbandonedForACloseLeavesTheStartToTheClose) {
    launcher->launchGate.close();
    // The script covers a single stop. The start's own cleanup therefore goes unconfirmed, and the
    // close's second try gets the default confirmed exit.
    launcher->onLaunch = [](FakeLease& lease) { lease.results = {{true, false}}; };
    auto started = start();
    auto closed = close();
    launcher->launchGate.open();
    ASSERT_TRUE(started->done() && closed->done());
    // The unconfirmed cleanup is not reported through the start, because the close that overtook
    // it takes over the process.
    EXPECT_EQ(started->get(), superseded);
    EXPECT_EQ(closed->get(), applied);
    EXPECT_EQ(launcher->leases[0]->stops, 2); // once for the start, once more by the close
    EXPECT_EQ(phase(), DesktopCorePhase::closed);
}

TEST_F(LifecycleTest, AProcessThatWillNotDieIsStoppedAgainAndAbandonedAtClose) {
    // The core never connects and survives its kill.
    launcher->onLaunch = [](FakeLease& lease) {
        // One refusal for each stop the test provokes: by the start that timed out, by the next
        // start and by the close.
        lease.results = {{true, false}, {true, false}, {true, false}};
    };
    auto first = start();
    clock.advance(10s);
    EXPECT_EQ(failureOf(first).code, "process_exit_unconfirmed");
    const auto stubborn = launcher->leases[0];

    // The next start stops it again first and launches nothing while it lives.
    const auto second = failureOf(start());
    EXPECT_EQ(second.code, "process_exit_unconfirmed");
    // The second start fails while still stopping the old process, so the failure carries that
    // process's pid and not one of a new launch.
    EXPECT_EQ(second.phase, DesktopCorePhase::stopping);
    EXPECT_EQ(second.pid, stubborn->pid());
    EXPECT_EQ(stubborn->stops, 2);
    EXPECT_EQ(launcher->leases.size(), 1u);

    // The close counts as applied although its stop is unconfirmed too, so a process that will not
    // die cannot keep the lifecycle from ending.
    EXPECT_EQ(close()->get(), applied); // gives up on it
    EXPECT_EQ(stubborn->stops, 3);
    EXPECT_EQ(phase(), DesktopCorePhase::closed);
}

TEST_F(LifecycleTest, ASessionThatWillNotStopStaysAndIsStoppedByTheNextCommand) {
    ASSERT_EQ(start()->get(), applied);
    const auto old = launcher->leases[0];
    // One refusal only: it meets the restart's stop, and the stop made by the following start
    // falls back to a confirmed exit.
    old->results = {{true, false}};
    const auto failure = failureOf(restart());
    EXPECT_EQ(failure.code, "process_exit_unconfirmed");
    EXPECT_EQ(failure.session, lifecycle->session()->id); // still current
    EXPECT_EQ(failure.generation, 1);
    // The session is still held but the phase is failed, so having a session does not by itself
    // mean that the core is usable. A start must not take it for a running one.
    EXPECT_EQ(phase(), DesktopCorePhase::failed);

    EXPECT_EQ(start()->get(), applied); // stops it again, then starts afresh
    EXPECT_EQ(old->stops, 2);
    EXPECT_EQ(launcher->leases.size(), 2u);
    EXPECT_EQ(phase(), DesktopCorePhase::running);
}

TEST_F(LifecycleTest, ALeaseOfAnotherSessionIsReleasedAndRefused) {
    launcher->reportedId = "ffffffffffffffff";
    const auto failure = failureOf(start());
    EXPECT_EQ(failure.code, "session_mismatch");
    EXPECT_EQ(failure.phase, DesktopCorePhase::starting);
    // The failure names the id the lease reported, not the one the lifecycle asked for.
    EXPECT_EQ(failure.session, "ffffffffffffffff");
    // A refused lease still stands for a launched process, so it has to be stopped before the
    // start fails.
    EXPECT_EQ(launcher->leases[0]->stops, 1);
    EXPECT_EQ(phase(), DesktopCorePhase::failed);
}

TEST_F(LifecycleTest, AStaleConnectionIsDroppedWithItsTransportBeforeTheNextStart) {
    ASSERT_EQ(start()->get(), applied);
    const auto first = current();
    // Without the hook the transport goes on saying connected after its process is gone. Reused as
    // it is, it could pass off the old connection as the new core's.
    launcher->leases[0]->onExit = {}; // the socket does not report the end in time
    auto restarted = restart();
    ASSERT_TRUE(waitUntil([&] { return restarted->done(); })); // after the turn given to the disconnect
    EXPECT_EQ(restarted->get(), applied);
    EXPECT_NE(current(), first);
    EXPECT_EQ(first->state(), DesktopTransportState::closed);
    EXPECT_EQ(phase(), DesktopCorePhase::running);
    // The old core was stopped on purpose, so the loss of its connection must not count as a
    // crash.
    EXPECT_TRUE(crashes.empty());
}

TEST(CoreSessionIdTest, SixteenLowercaseHexDigitsFromTheSecureSource) {
    const std::string a = createCoreSessionId();
    // The letter range is spelled out because std::isxdigit would accept uppercase digits as well.
    EXPECT_TRUE(
        std::all_of(a.begin(), a.end(), [](char c) { return std::isdigit(c) || (c >= 'a' && c <= 'f'); }));
    EXPECT_EQ(a.size(), 16u);
    // Sixteen hex digits hold 64 bits, so two random ids that match by chance are not a practical
    // concern.
    EXPECT_NE(a, createCoreSessionId());
}

// ---- with the stand-in core ----------------------------------------------------------------------

// The direct launcher, counting what it starts.
class CountingLauncher final : public CoreProcessLauncher, public DesktopCoreLauncherResolver {
public:
    explicit CountingLauncher(std::string executable = ORBELLE_CORE_EXECUTABLE)
        : direct(std::move(executable)) {}
    QCoro::Task<std::shared_ptr<CoreProcessLauncher>> resolve() override {
        co_return std::shared_ptr<CoreProcessLauncher>(self.lock());
    }
    QCoro::Task<std::shared_ptr<CoreProcessLease>> start(std::string endpoint,
                                                         std::string sessionId) override {
        // A launch that fails throws out of this line, so `leases` holds only processes that were
        // really started.
        auto lease = co_await direct.start(std::move(endpoint), std::move(sessionId));
        // The cast shares ownership with the lifecycle and gives the tests isRunning(). A lease of
        // another type would be stored as null.
        leases.push_back(std::dynamic_pointer_cast<DirectCoreLease>(lease));
        co_return lease;
    }
    DirectCoreLauncher direct;
    std::weak_ptr<CountingLauncher> self;
    std::vector<std::shared_ptr<DirectCoreLease>> leases;
};

// Runs the lifecycle with the socket transport and the direct launcher against a child process.
// Outcomes arrive through the event loop and have to be waited for, while time limits such as the
// 10 s for a stop still follow the fake clock.
struct StandInLifecycleTest : ::testing::Test {
    test::FakeClock clock;
    test::CaptureLog log;
    test::TestHome home;
    std::string path = (home.root() / "TervaneSocket_6.sock").string();
    static std::shared_ptr<CountingLauncher> launching(std::string executable = ORBELLE_CORE_EXECUTABLE) {
        auto l = std::make_shared<CountingLauncher>(std::move(executable));
        l->self = l;
        return l;
    }
    std::shared_ptr<CountingLauncher> launcher = launching();
    std::shared_ptr<DesktopCoreLifecycle> lifecycle =
        DesktopCoreLifecycle::create(launcher, [this]() -> std::shared_ptr<DesktopCoreTransport> {
            return IpcCoreTransport::create(path);
        });
    // Bound to the lifecycle's binding rather than to one transport, so the same client goes on
    // working after a restart has replaced the core.
    CoreRpcClient client{lifecycle->binding()};
    std::vector<DesktopCoreFailure> crashes;
    Subscription crashSubscription =
        lifecycle->crashEvents().listen([this](const DesktopCoreFailure& f) { crashes.push_back(f); });

    void TearDown() override {
        // The lifecycle is closed and waited for first, so that no child process outlives the
        // test. This also runs after tests that closed it themselves, so a repeated close has to
        // complete too.
        auto closed = test::start(lifecycle->close());
        EXPECT_TRUE(waitUntil([&] { return closed->done(); }, 10000));
        test::start(client.close());
    }
    CoreLifecycleResult finish(const Outcome& outcome) {
        // ASSERT_TRUE needs a function returning void, so a timeout is only recorded here and
        // get() is reached all the same.
        EXPECT_TRUE(waitUntil([&] { return outcome->done(); }, 10000));
        return outcome->get();
    }
    bool answers() {
        auto call = test::start(client.invoke(CoreMethod::coreInitialized));
        // The && keeps get() away from a call that has not finished. The answer must be JSON false
        // exactly, so another reply does not count as a working core.
        return waitUntil([&] { return call->done(); }) && call->get() == Json(false);
    }
    DesktopCorePhase phase() const { return phaseOf(lifecycle->state()); }
};

TEST_F(StandInLifecycleTest, StartRestartAndCloseTheCore) {
    EXPECT_EQ(finish(test::start(lifecycle->start())), applied);
    ASSERT_EQ(launcher->leases.size(), 1u);
    EXPECT_TRUE(answers());

    // Two quick restarts share one new process.
    auto first = test::start(lifecycle->restart());
    auto second = test::start(lifecycle->restart());
    EXPECT_EQ(finish(second), applied);
    EXPECT_EQ(finish(first), coalesced);
    ASSERT_EQ(launcher->leases.size(), 2u);
    EXPECT_FALSE(launcher->leases[0]->isRunning());
    EXPECT_EQ(lifecycle->session()->pid(), launcher->leases[1]->pid());
    EXPECT_TRUE(answers());

    EXPECT_EQ(finish(test::start(lifecycle->close())), applied);
    EXPECT_FALSE(launcher->leases[1]->isRunning());
    EXPECT_EQ(phase(), DesktopCorePhase::closed);
    const auto late = test::start(lifecycle->start());
    EXPECT_EQ(failureOf(late).code, "lifecycle_closed");
    EXPECT_TRUE(crashes.empty());
}

TEST_F(StandInLifecycleTest, CloseRightAfterStartKillsTheLaunchedCore) {
    auto started = test::start(lifecycle->start());
    auto closed = test::start(lifecycle->close());
    EXPECT_EQ(finish(closed), applied);
    EXPECT_EQ(finish(started), superseded);
    // Unlike a close during the opening of the transport, this one comes too late to prevent the
    // launch, so there is a real process to clean up.
    ASSERT_EQ(launcher->leases.size(), 1u);
    EXPECT_FALSE(launcher->leases[0]->isRunning());
    EXPECT_EQ(phase(), DesktopCorePhase::closed);
}

TEST_F(StandInLifecycleTest, ACrashOfTheCoreIsReportedOnceAndNothingRestarts) {
    ASSERT_EQ(finish(test::start(lifecycle->start())), applied);
    const auto session = lifecycle->session();
    ::kill(static_cast<pid_t>(session->pid()), SIGKILL);
    ASSERT_TRUE(waitUntil([&] { return !crashes.empty(); }));
    EXPECT_EQ(crashes[0].code, "unexpected_disconnect");
    EXPECT_EQ(crashes[0].session, session->id);
    EXPECT_FALSE(crashes[0].cause); // the native server gave no reason
    EXPECT_EQ(phase(), DesktopCorePhase::failed);
    // Keeps the loop turning so that a duplicate report or an automatic launch would have time to
    // appear.
    test::spinEvents(20);
    EXPECT_EQ(crashes.size(), 1u);
    EXPECT_EQ(launcher->leases.size(), 1u);

    EXPECT_EQ(finish(test::start(lifecycle->start())), applied);
    EXPECT_EQ(launcher->leases.size(), 2u);
    EXPECT_TRUE(answers());
}

TEST_F(StandInLifecycleTest, ACoreThatIgnoresTerminationIsKilled) {
    ASSERT_EQ(finish(test::start(lifecycle->start())), applied);
    const auto lease = launcher->leases[0];
    ::kill(static_cast<pid_t>(lease->pid()), SIGSTOP); // it can no longer act on SIGTERM
    auto closed = test::start(lifecycle->close());
    test::spinEvents(20);
    // The stop waits on the fake clock, so time that really passes does not end it.
    EXPECT_FALSE(closed->done());
    EXPECT_TRUE(lease->isRunning());
    // SIGKILL takes effect on a suspended process, whereas SIGTERM stays pending until the process
    // is continued.
    clock.advance(10s);
    EXPECT_EQ(finish(closed), applied);
    EXPECT_FALSE(lease->isRunning());
    EXPECT_TRUE(log.containsSubstring("did not exit within 10000ms of SIGTERM; killing it"));
}

TEST_F(StandInLifecycleTest, FailedStartsGiveNoPolicyVerdictForExitStatuses) {
    const auto script = home.root() / "exits.sh";
    test::writeFile(script, "#!/bin/sh\nexit 225\n"); // a Windows policy number as an exit status
    std::filesystem::permissions(script, std::filesystem::perms::owner_all);
    struct Case {
        std::string executable;
        std::optional<std::int64_t> osError;
        std::string cause;
    };
    // The missing file never becomes a process, so the OS error is known. The script does start,
    // which leaves no OS error to report, and its exit shows only as a connection that never
    // comes.
    const Case cases[] = {
        {(home.root() / "missing").string(), ENOENT, "Failed to start " + (home.root() / "missing").string()},
        {script.string(), std::nullopt, "Core transport connection timed out"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.executable);
        auto starter = launching(c.executable);
        auto other = DesktopCoreLifecycle::create(starter, [this]() -> std::shared_ptr<DesktopCoreTransport> {
            // A path of its own keeps this lifecycle's socket apart from the one the fixture uses.
            return IpcCoreTransport::create(path + "2");
        });
        auto started = test::start(other->start());
        if (!c.osError) { // it ran and exited on its own: the connection wait runs out
            ASSERT_TRUE(
                waitUntil([&] { return !starter->leases.empty() && !starter->leases[0]->isRunning(); }));
            clock.advance(10s);
        }
        ASSERT_TRUE(waitUntil([&] { return started->done(); }));
        const auto failure = failureOf(started);
        EXPECT_EQ(failure.code, "start_failed");
        // Only the beginning is compared, so the text may go on after the expected words, for
        // instance with a system message.
        EXPECT_EQ(errorText(failure.cause).substr(0, c.cause.size()), c.cause);
        const auto error = std::make_exception_ptr(failure);
        EXPECT_EQ(launchOsError(error), c.osError);
        // Neither ENOENT nor an exit status of 225 may be read as a launch blocked by policy.
        EXPECT_FALSE(isPolicyBlockedLaunch(error));
        // TearDown closes only the fixture's lifecycle, so each extra one has to be closed here.
        auto closed = test::start(other->close());
        ASSERT_TRUE(waitUntil([&] { return closed->done(); }));
    }
}

} // namespace
} // namespace orbelle
