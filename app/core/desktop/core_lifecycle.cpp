/*
 * Drives one core process and its socket transport toward the most recently requested target. A
 * command gets a rising revision, overwrites the desired intent and joins a queue; a single worker
 * then reconciles until the result satisfies whatever is desired at that moment, so a newer
 * command redirects work in progress instead of waiting behind it. A start prepares the transport,
 * launches the process and waits for its connection, looking again at the desired target after its
 * waits, and only then hands the process lease to a session. Stops, abandoned starts and crashes
 * end the process through its lease. A lease from a failed start or a crash whose exit was not
 * confirmed is parked, and the next reconciliation deals with it before anything else.
 */
#include "app/core/desktop/core_lifecycle.h"

#include "app/common/errors.h"
#include "app/common/settled_task.h"

#include <QTimer>

#include <openssl/rand.h>

#include <algorithm>
#include <stdexcept>

namespace orbelle {
namespace {

using Target = DesktopCoreLifecycle::Target;
using Achievement = DesktopCoreLifecycle::Achievement;
using Intent = DesktopCoreLifecycle::Intent;

// Resumes the coroutine awaiting future() at the first signal it was armed with; later signals,
// also after the wait, do nothing.
class Trigger {
public:
    // The closure owns a copy of the completer and never refers to the Trigger, so it may still be
    // called after the Trigger is gone, as a late zero timer in runStopSession can do.
    std::function<void()> signal() const {
        return [completer = completer_]() mutable { completer.complete(); };
    }
    SharedFuture<void> future() const { return completer_.future(); }

private:
    Completer<void> completer_;
};

// The worker passes the target desired now, not the one its step began with. If a start is under
// way when a restart arrives, the step returns runningFresh, which satisfies restarted as well,
// and one launch serves both. A result of runningExisting would not, and the worker would go round
// again.
bool satisfies(Achievement reached, Target target) {
    switch (target) {
    case Target::running:
        return reached == Achievement::runningExisting || reached == Achievement::runningFresh;
    case Target::restarted:
        return reached == Achievement::runningFresh;
    case Target::stopped:
        return reached == Achievement::idle;
    case Target::closed:
        return reached == Achievement::closed;
    }
    return false;
}

// Shared by startWanted() and outcomeFor(): a start in progress carries on when the target moves
// between running and restarted, and is given up for stopped or closed.
bool startsCore(Target target) {
    return target == Target::running || target == Target::restarted;
}

// Compares a command with the intent that was finally reached. With start 1, stop 2 and start 3
// queued and 3 reached, 3 is applied, 1 is coalesced because a core runs as it asked, and 2 is
// superseded.
CoreLifecycleOutcome outcomeFor(const Intent& command, const Intent& reached) {
    if (command.revision == reached.revision) return CoreLifecycleOutcome::applied;
    if ((startsCore(command.target) && startsCore(reached.target)) || command.target == reached.target)
        return CoreLifecycleOutcome::coalesced;
    return CoreLifecycleOutcome::superseded;
}

// Failures of this type already carry their code, phase and revision, so callers pass them on
// unchanged; other exceptions get wrapped as the cause of a new failure.
bool isLifecycleFailure(const std::exception_ptr& error) {
    return errorIs<DesktopCoreFailure>(error, [](const auto&) { return true; });
}

void attach(DesktopCoreFailure& failure, const DesktopCoreSession& session) {
    failure.session = session.id;
    failure.owner = session.owner();
    failure.pid = session.pid();
    failure.generation = session.generation;
}

// Used where no session exists, so the generation is left alone: it belongs to a connection, and a
// bare lease has none.
void attach(DesktopCoreFailure& failure, const CoreProcessLease& lease) {
    failure.session = lease.sessionId();
    failure.owner = lease.owner();
    failure.pid = lease.pid();
}

// Turns a throwing stop into a value, so callers can treat an error and an unconfirmed exit in one
// place and still co_await afterwards. The by-value lease lives in the coroutine frame and keeps
// the object alive while its stop() is suspended.
QCoro::Task<Settled<CoreProcessStopResult>> stopLease(std::shared_ptr<CoreProcessLease> lease,
                                                      std::chrono::milliseconds timeout) {
    std::function<QCoro::Task<CoreProcessStopResult>()> stop = [lease, timeout] {
        return lease->stop(timeout);
    };
    co_return co_await settle<CoreProcessStopResult>(std::move(stop));
}

// Shared by the opening coroutine, the time-out timer and the loop in makeTransportReady. Each
// holds a shared_ptr, so an open that ends after the start was given up still writes to a live
// object.
struct TransportOpening {
    bool done = false;
    bool timedOut = false;
    std::exception_ptr error;
    std::function<void()> watcher;

    void notify() {
        // Emptied before the call, so one watcher runs at most once and the code it wakes can
        // install another.
        if (auto fn = std::exchange(watcher, {})) fn();
    }
};

// Holds the transport by value, which keeps it alive even if the binding moves to another one
// meanwhile. The error is stored before done is set and the watcher called, so a woken reader
// finds the full result.
QCoro::Task<void> openInto(std::shared_ptr<DesktopCoreTransport> transport,
                           std::shared_ptr<TransportOpening> out) {
    out->error = (co_await settled(transport->open())).error;
    out->done = true;
    out->notify();
}

} // namespace

DesktopCorePhase phaseOf(const DesktopCoreState& state) {
    return std::visit([](const auto& s) { return s.phase(); }, state);
}

// Eight random bytes become 16 lowercase hex characters, high nibble first: 0xA7 gives "a7".
// RAND_bytes reports success only with 1; any other result throws before the buffer is read, and
// runStart's caller turns that into a start failure.
std::string createCoreSessionId() {
    unsigned char bytes[8];
    if (RAND_bytes(bytes, sizeof(bytes)) != 1)
        throw std::runtime_error("No secure random source for the session id");
    static constexpr char digits[] = "0123456789abcdef";
    std::string id;
    for (unsigned char b : bytes) {
        id += digits[b >> 4];
        id += digits[b & 0x0F];
    }
    return id;
}

// ---- internal records ----------------------------------------------------------------------------

struct DesktopCoreLifecycle::PendingCommand {
    // Its revision decides whether a finished or failed pass covers this command.
    Intent intent;
    // What the caller of start(), restart() or close() awaits; completed only after the command
    // has left the queue.
    Completer<CoreLifecycleResult> completer;
};

// Watches for the end of one session's connection.
struct DesktopCoreLifecycle::SessionDisconnect {
    explicit SessionDisconnect(std::shared_ptr<const DesktopCoreSession> s) : session(std::move(s)) {}
    std::shared_ptr<const DesktopCoreSession> session;
    // Stays true once set, so a stop that begins its wait after the disconnect can tell that it
    // already happened.
    bool seen = false;
    std::function<void()> watcher;

    void record(int generation) {
        // A repeated report, or one from a connection of another generation, must not end the wait
        // for this session.
        if (seen || generation != session->generation) return;
        seen = true;
        if (auto fn = std::exchange(watcher, {})) fn();
    }
};

// Waits for the core's connection during one start. Only its first outcome counts.
class DesktopCoreLifecycle::ConnectionWaiter {
public:
    // Subscribes at construction, before the process is launched, so a connection or failure that
    // arrives while nobody is waiting is stored and found later.
    ConnectionWaiter(Broadcast<DesktopTransportEvent>& events, std::chrono::milliseconds timeout) {
        subscription_ = events.listen(
            [this](const DesktopTransportEvent& event) {
                if (const auto* connected = std::get_if<TransportConnected>(&event)) {
                    settle(*connected, nullptr, std::nullopt);
                } else if (const auto* failed = std::get_if<TransportFailed>(&event)) {
                    settle(std::nullopt, failed->error, failed->stackTrace);
                }
            },
            {},
            [this] {
                settle(std::nullopt,
                       std::make_exception_ptr(std::logic_error("Core transport closed before connection")),
                       std::nullopt);
            });
        // An outcome delivered during the subscription leaves nothing to time; a timer armed now
        // would outlast the wait it belongs to.
        if (!settled_)
            timer_ = appClock().startTimer(timeout, [this] {
                // The timer has already fired, so its id is dropped first and the cancel() inside
                // settle() has nothing left to cancel.
                timer_.reset();
                settle(std::nullopt,
                       std::make_exception_ptr(TimeoutException("Core transport connection timed out")),
                       std::nullopt);
            });
    }
    ~ConnectionWaiter() { cancel(); }
    // The event and timer callbacks capture this, so the object must stay at one address and
    // cancel them when destroyed.
    ConnectionWaiter(const ConnectionWaiter&) = delete;
    ConnectionWaiter& operator=(const ConnectionWaiter&) = delete;

    // Ends listening without waking a waiting coroutine, so it is called once the wait is over.
    // The recorded outcome stays: startSession still compares error() after cancelling.
    void cancel() {
        subscription_.cancel();
        cancelAppTimer(timer_);
        watcher_ = {};
    }
    bool settled() const { return settled_; }
    const std::optional<TransportConnected>& connection() const { return connection_; }
    const std::exception_ptr& error() const { return error_; }
    const std::optional<std::string>& stack() const { return stack_; }
    void setWatcher(std::function<void()> watcher) { watcher_ = std::move(watcher); }

private:
    void settle(std::optional<TransportConnected> connection, std::exception_ptr error,
                std::optional<std::string> stack) {
        if (settled_) return;
        settled_ = true;
        connection_ = connection;
        error_ = std::move(error);
        stack_ = std::move(stack);
        // Taken out before cancel(), which clears the member, and called last, when the outcome is
        // stored and the subscription and timer are gone, because the coroutine it wakes reads
        // that outcome at once.
        auto watcher = std::exchange(watcher_, {});
        cancel();
        if (watcher) watcher();
    }

    Subscription subscription_;
    std::optional<Clock::TimerId> timer_;
    std::function<void()> watcher_;
    bool settled_ = false;
    std::optional<TransportConnected> connection_;
    std::exception_ptr error_;
    std::optional<std::string> stack_;
};

// What one start launched and still owns.
struct DesktopCoreLifecycle::StartAttempt {
    std::shared_ptr<CoreProcessLease> lease; // until it becomes a session
    // Set as soon as releaseLease begins, so the error path in startSession does not stop the same
    // process a second time when that release itself failed.
    bool released = false;
    // Null until runStart arms it just before the launch; the clean-up paths check for that.
    std::shared_ptr<ConnectionWaiter> waiter;
};

// ---- construction and commands -------------------------------------------------------------------

std::shared_ptr<DesktopCoreLifecycle>
DesktopCoreLifecycle::create(std::shared_ptr<DesktopCoreLauncherResolver> launcherResolver,
                             TransportFactory transportFactory, SessionIdFactory sessionIdFactory) {
    // Shared ownership is required: the commands call shared_from_this() and the worker is tied to
    // weak_from_this().
    return std::shared_ptr<DesktopCoreLifecycle>(new DesktopCoreLifecycle(
        std::move(launcherResolver), std::move(transportFactory), std::move(sessionIdFactory)));
}

// The binding's initializer calls transportFactory_, so that member has to be declared before
// binding_ in the class: members are initialized in declaration order, not in the order written
// here. An empty session id factory falls back to createCoreSessionId.
DesktopCoreLifecycle::DesktopCoreLifecycle(std::shared_ptr<DesktopCoreLauncherResolver> launcherResolver,
                                           TransportFactory transportFactory,
                                           SessionIdFactory sessionIdFactory)
    : transportFactory_(std::move(transportFactory)), launcherResolver_(std::move(launcherResolver)),
      sessionIdFactory_(sessionIdFactory ? std::move(sessionIdFactory)
                                         : SessionIdFactory(createCoreSessionId)),
      binding_(std::make_unique<DesktopCoreTransportBinding>(transportFactory_())) {
    // Subscribed once and not renewed when a transport is replaced, so this relies on the
    // binding's event stream going on across replacements.
    transportSubscription_ =
        binding_->events().listen([this](const DesktopTransportEvent& event) { onTransportEvent(event); });
}

DesktopCoreLifecycle::~DesktopCoreLifecycle() = default;

// A QCoro task runs eagerly up to its first suspension, so the command is queued by the call
// itself, before the caller awaits. The local owner keeps the lifecycle alive until the outcome
// arrives. After a close, submit() throws and the error reaches the caller through the task.
QCoro::Task<CoreLifecycleResult> DesktopCoreLifecycle::start() {
    auto keep = shared_from_this();
    SharedFuture<CoreLifecycleResult> outcome = submit(Target::running);
    co_return co_await outcome;
}

QCoro::Task<CoreLifecycleResult> DesktopCoreLifecycle::restart() {
    auto keep = shared_from_this();
    SharedFuture<CoreLifecycleResult> outcome = submit(Target::restarted);
    co_return co_await outcome;
}

// Repeated closes share one future, because submit() refuses commands once closed_ is set. Later
// callers therefore get the same result, be it success or error.
QCoro::Task<CoreLifecycleResult> DesktopCoreLifecycle::close() {
    auto keep = shared_from_this();
    if (!closeFuture_) submit(Target::closed);
    SharedFuture<CoreLifecycleResult> outcome = *closeFuture_;
    co_return co_await outcome;
}

DesktopCoreFailure DesktopCoreLifecycle::failure(const char* code, DesktopCorePhase phase,
                                                 std::int64_t revision) const {
    return DesktopCoreFailure(code, phase, revision);
}

SharedFuture<CoreLifecycleResult> DesktopCoreLifecycle::submit(Target target) {
    if (closed_) throw failure(core_failure::lifecycleClosed, DesktopCorePhase::closed, revision_);
    // Set before the command is queued and never cleared, so no later command can move the desired
    // target away from closed.
    if (target == Target::closed) closed_ = true;
    const Intent intent{++revision_, target};
    auto command = std::make_shared<PendingCommand>();
    command->intent = intent;
    commands_.push_back(command);
    // Only the newest intent steers the worker; the queue merely remembers who has to be told the
    // outcome.
    desired_ = intent;
    SharedFuture<CoreLifecycleResult> outcome = command->completer.future();
    // Kept before anything resumes: code woken below may already ask for the close again.
    if (target == Target::closed) closeFuture_ = outcome;
    // Every wait that watches for a change of mind looks again.
    auto listeners = std::exchange(wakeListeners_, {});
    // Iterates over a map moved out of the member, because the woken coroutines call cancelWake()
    // and onWake(), which change wakeListeners_.
    for (auto& [id, fn] : listeners)
        fn();
    // Does nothing if a worker is active; that one sees the new intent through desired_.
    ensureWorker();
    return outcome;
}

// A registration lasts for one submit(), which empties the map, so waiting loops register again on
// each turn. Cancelling an id that has already fired erases nothing.
std::uint64_t DesktopCoreLifecycle::onWake(std::function<void()> fn) {
    const std::uint64_t id = nextWakeId_++;
    wakeListeners_.emplace(id, std::move(fn));
    return id;
}

void DesktopCoreLifecycle::cancelWake(std::uint64_t id) {
    wakeListeners_.erase(id);
}

bool DesktopCoreLifecycle::startWanted() const {
    return startsCore(desired_.target);
}

// ---- the worker ----------------------------------------------------------------------------------

void DesktopCoreLifecycle::ensureWorker() {
    if (worker_ || commands_.empty()) return;
    const std::uint64_t id = nextWorkerId_++;
    // Recorded before the coroutine is created: it starts running at once, and a command submitted
    // from inside it must find the worker already present.
    worker_ = id;
    detachFor(weak_from_this(), runWorker(id));
}

QCoro::Task<void> DesktopCoreLifecycle::runWorker(std::uint64_t id) {
    auto keep = shared_from_this();
    co_await work();
    if (worker_ == id) worker_.reset();
    // A command queued after work() last looked at the queue, but before worker_ was reset,
    // started no worker of its own; this call picks it up.
    ensureWorker();
}

QCoro::Task<void> DesktopCoreLifecycle::work() {
    while (!commands_.empty()) {
        // A new process is never launched while the old one is still being killed.
        if (exitOperation_) {
            // Copied because runExitOperation resets the member before it completes the future.
            // The intent is read only after this wait, so commands that arrive during it are taken
            // into account.
            SharedFuture<void> exit = *exitOperation_;
            co_await exit;
        }
        const Intent intent = desired_;
        std::function<QCoro::Task<Achievement>()> step = [this, intent] { return reconcile(intent); };
        Settled<Achievement> reached = co_await settle<Achievement>(std::move(step));
        if (!reached.error) {
            // If the target moved on, nothing completes and the loop reconciles again. A start
            // abandoned for a stop returns idle, which already satisfies stopped; abandoned for a
            // close, it needs another pass to reach closed.
            if (satisfies(*reached.value, desired_.target)) completeCommands();
            continue;
        }
        DesktopCoreFailure failed = failure(core_failure::lifecycleError, phaseOf(state_), intent.revision);
        if (isLifecycleFailure(reached.error)) {
            try {
                // Rethrowing is how the failure object is read out of an exception_ptr.
                std::rethrow_exception(reached.error);
            } catch (const DesktopCoreFailure& f) {
                failed = f;
            }
        } else {
            failed.cause = reached.error;
        }
        // Without a newer command the failure is final: the state turns to failed before the
        // waiting callers resume. With a newer one, only commands up to the failed revision end.
        // If pass 2 fails while start 3 is desired, 1 and 2 get the error and the loop tries 3
        // without publishing a failed state.
        if (desired_.revision == intent.revision) {
            publish(DesktopCoreFailed{});
            failCommands(intent.revision, failed);
        } else if (desired_.target != Target::closed) {
            failCommands(intent.revision, failed);
        }
        // A close keeps the earlier commands pending: they end when it is reached.
    }
}

void DesktopCoreLifecycle::completeCommands() {
    // A copy, since completing a command may resume a caller that submits another and changes
    // desired_.
    const Intent reached = desired_;
    std::vector<std::pair<std::shared_ptr<PendingCommand>, CoreLifecycleOutcome>> done;
    std::vector<std::shared_ptr<PendingCommand>> rest;
    for (auto& command : commands_) {
        if (command->intent.revision <= reached.revision)
            done.emplace_back(command, outcomeFor(command->intent, reached));
        else
            rest.push_back(command);
    }
    // The queue is brought up to date before anything completes, because a resumed caller may push
    // a new command straight away.
    commands_ = std::move(rest);
    for (auto& [command, outcome] : done)
        command->completer.complete(CoreLifecycleResult{outcome});
}

// Splits the queue by revision: with 1, 2 and 3 queued and a limit of 2, the first two fail and 3
// stays for the next pass. As in completeCommands, the queue is replaced before callers resume.
void DesktopCoreLifecycle::failCommands(std::int64_t upToRevision, const DesktopCoreFailure& failed) {
    std::vector<std::shared_ptr<PendingCommand>> done;
    std::vector<std::shared_ptr<PendingCommand>> rest;
    for (auto& command : commands_)
        (command->intent.revision <= upToRevision ? done : rest).push_back(command);
    commands_ = std::move(rest);
    for (auto& command : done)
        command->completer.completeError(std::make_exception_ptr(failed));
}

// ---- reconciling ---------------------------------------------------------------------------------

QCoro::Task<Achievement> DesktopCoreLifecycle::reconcile(Intent intent) {
    // A process left over from an earlier failure goes first. Unless this pass is a close, an exit
    // still unconfirmed throws here, so no second core is launched beside it.
    if (unconfirmedLease_) co_await stopUnconfirmedLease(intent);
    switch (intent.target) {
    case Target::running:
        if (session_ && std::holds_alternative<DesktopCoreRunning>(state_))
            co_return Achievement::runningExisting;
        // A session without the running state is left when an earlier stop failed; it is stopped
        // again before a new one starts. Once a close has been submitted, closed_ makes this stop
        // tolerant, so it cannot hold the close up.
        if (session_) co_await stopSession(intent.revision, closed_);
        co_return co_await startSession(intent.revision);
    case Target::restarted:
        if (session_) co_await stopSession(intent.revision, closed_);
        co_return co_await startSession(intent.revision);
    case Target::stopped:
        if (session_) co_await stopSession(intent.revision, false);
        // Skipped when another command arrived during the stop, so observers do not see an idle
        // state that is about to be left.
        if (desired_.target == Target::stopped) publish(DesktopCoreIdle{});
        co_return Achievement::idle;
    case Target::closed:
        if (session_) co_await stopSession(intent.revision, true);
        // Cancelled before the transport closes, so events raised by the closing no longer reach
        // onTransportEvent.
        transportSubscription_.cancel();
        co_await closeTransport();
        publish(DesktopCoreClosed{});
        crashEvents_.close();
        co_return Achievement::closed;
    }
    co_return Achievement::idle;
}

QCoro::Task<void> DesktopCoreLifecycle::closeTransport() {
    co_await binding_->close();
}

QCoro::Task<void> DesktopCoreLifecycle::stopUnconfirmedLease(Intent intent) {
    auto lease = unconfirmedLease_;
    // Taken from the intent of this pass; a close submitted during the wait is handled by the next
    // one.
    const bool closing = intent.target == Target::closed;
    Settled<CoreProcessStopResult> stopped = co_await stopLease(lease, timeouts_.processExit);
    const auto forget = [this, &lease] {
        // Compared first, because the member may have come to hold a different lease during the
        // wait.
        if (unconfirmedLease_ == lease) unconfirmedLease_.reset();
    };
    if (stopped.error) {
        // The lease stays parked, so the next pass tries the stop again.
        if (!closing) std::rethrow_exception(stopped.error);
        forget(); // a close gives up on it
        co_return;
    }
    if (stopped.value->exitConfirmed || closing) {
        forget();
        co_return;
    }
    DesktopCoreFailure failed =
        failure(core_failure::processExitUnconfirmed, DesktopCorePhase::stopping, desired_.revision);
    attach(failed, *lease);
    throw failed;
}

// ---- starting ------------------------------------------------------------------------------------

QCoro::Task<Achievement> DesktopCoreLifecycle::startSession(std::int64_t revision) {
    auto attempt = std::make_shared<StartAttempt>();
    // Stopping the previous session may have taken a while, and the target may have changed in
    // that time.
    if (!startWanted()) co_return co_await abandonStart(revision, attempt);
    std::function<QCoro::Task<Achievement>()> run = [this, revision, attempt] {
        return runStart(revision, attempt);
    };
    // The error is captured as a value because C++ allows no co_await inside a catch handler, and
    // the clean-up below has to await the process's end.
    Settled<Achievement> started = co_await settle<Achievement>(std::move(run));
    if (attempt->waiter) attempt->waiter->cancel();
    if (!started.error) co_return *started.value;
    // A launched process that never became a session is stopped first; failing that is the failure.
    if (attempt->lease && !attempt->released) co_await releaseLease(revision, attempt);
    if (isLifecycleFailure(started.error)) std::rethrow_exception(started.error);
    DesktopCoreFailure failed = failure(core_failure::startFailed, DesktopCorePhase::starting, revision);
    failed.cause = started.error;
    // Equal only for the same exception object, so the waiter's stack text is attached just when
    // the connection wait caused this failure.
    if (attempt->waiter && attempt->waiter->error() == started.error)
        failed.stackTrace = attempt->waiter->stack();
    throw failed;
}

// After its long waits it asks startWanted() again, since submit() can change the target during
// any suspension. On a change it leaves through abandonStart, which is a normal return and not a
// failure.
QCoro::Task<Achievement> DesktopCoreLifecycle::runStart(std::int64_t revision,
                                                        std::shared_ptr<StartAttempt> attempt) {
    const std::string sessionId = sessionIdFactory_();
    publish(DesktopCoreStarting{});
    const bool ready = co_await makeTransportReady();
    if (!ready || !startWanted()) co_return co_await abandonStart(revision, attempt);

    std::shared_ptr<CoreProcessLauncher> launcher = co_await launcherResolver_->resolve();
    if (!startWanted()) co_return co_await abandonStart(revision, attempt);

    // Its time-out runs from now, before the process exists.
    attempt->waiter = std::make_shared<ConnectionWaiter>(binding_->events(), timeouts_.connection);
    // The new core's connection is held until its pid is known; nobody else is let in.
    binding_->trustPeer(std::nullopt);
    // Read only now, because makeTransportReady may have put a different transport into the
    // binding.
    const std::string endpoint = binding_->transport()->path();
    attempt->lease = co_await launcher->start(endpoint, sessionId);
    binding_->trustPeer(attempt->lease->pid());
    if (attempt->lease->sessionId() != sessionId) {
        // The attempt is released before the mismatch is reported. If that release fails, its own
        // failure is thrown in place of this one.
        auto lease = attempt->lease;
        co_await releaseLease(revision, attempt);
        DesktopCoreFailure failed =
            failure(core_failure::sessionMismatch, DesktopCorePhase::starting, revision);
        attach(failed, *lease);
        throw failed;
    }
    if (!startWanted()) co_return co_await abandonStart(revision, attempt);

    // The connection may have arrived during the launch; then the waiter is already settled and
    // this returns without suspending.
    const std::optional<TransportConnected> connection = co_await waitForConnection(attempt->waiter);
    if (!connection || !startWanted()) co_return co_await abandonStart(revision, attempt);

    // Moving the lease out leaves the attempt empty, so startSession's clean-up cannot stop a
    // process the session now owns. The generation links later disconnect events to this
    // connection.
    auto session = std::make_shared<const DesktopCoreSession>(
        DesktopCoreSession{sessionId, std::exchange(attempt->lease, nullptr), connection->generation});
    // The session and its disconnect watch are in place before running is published, so anything
    // reacting to that state finds them.
    session_ = session;
    sessionDisconnect_ = std::make_shared<SessionDisconnect>(session);
    publish(DesktopCoreRunning{session});
    attempt->waiter->cancel();
    co_return Achievement::runningFresh;
}

QCoro::Task<Achievement> DesktopCoreLifecycle::abandonStart(std::int64_t revision,
                                                            std::shared_ptr<StartAttempt> attempt) {
    if (attempt->waiter) attempt->waiter->cancel();
    if (attempt->lease && !attempt->released) co_await releaseLease(revision, attempt);
    // For any other target the following pass publishes the state, so idle is announced only when
    // it is the goal.
    if (desired_.target == Target::stopped) publish(DesktopCoreIdle{});
    co_return Achievement::idle;
}

// Gives true once the transport can accept a core and false when the start is no longer wanted; a
// failed or late open throws. Giving up does not cancel the open, which goes on and reports into
// the shared record.
QCoro::Task<bool> DesktopCoreLifecycle::makeTransportReady() {
    auto transport = binding_->transport();
    const auto state = transport->state();
    // A connection of an earlier core must not be taken for the new one.
    if (state == DesktopTransportState::failed || state == DesktopTransportState::closed ||
        (state == DesktopTransportState::connected && !session_)) {
        co_await binding_->replace(transportFactory_());
        transport = binding_->transport();
    }
    if (transport->state() == DesktopTransportState::ready ||
        transport->state() == DesktopTransportState::connected)
        co_return true;

    auto opening = std::make_shared<TransportOpening>();
    detachFor(std::weak_ptr<TransportOpening>(opening), openInto(transport, opening));
    const Clock::TimerId timer = appClock().startTimer(timeouts_.transportOpen, [opening] {
        opening->timedOut = true;
        opening->notify();
    });
    while (true) {
        // Checked ahead of the time-out, so an open that finished by the time the loop resumes
        // counts even if the timer fired too. An open that completes without suspending is caught
        // here on the first turn.
        if (opening->done) {
            appClock().cancelTimer(timer);
            if (opening->error) std::rethrow_exception(opening->error);
            co_return true;
        }
        if (opening->timedOut) throw TimeoutException("Core transport open timed out");
        // A Trigger works once, so each turn makes a new one and arms it for both the opening and
        // the next submit().
        Trigger trigger;
        opening->watcher = trigger.signal();
        const std::uint64_t wake = onWake(trigger.signal());
        co_await trigger.future();
        opening->watcher = {};
        cancelWake(wake);
        // The loop's head handles a finished or late open. Otherwise a new command caused the
        // wake, and the wait ends only if that command no longer wants a core.
        if (opening->done || opening->timedOut) continue;
        if (!startWanted()) {
            appClock().cancelTimer(timer);
            co_return false;
        }
    }
}

// Gives none when the start is no longer wanted and rethrows the waiter's error. The target is
// checked before the outcome, so a stop that arrives together with the connection wins.
QCoro::Task<std::optional<TransportConnected>>
DesktopCoreLifecycle::waitForConnection(std::shared_ptr<ConnectionWaiter> waiter) {
    while (true) {
        if (!startWanted()) co_return std::nullopt;
        if (waiter->settled()) {
            if (waiter->error()) std::rethrow_exception(waiter->error());
            co_return std::optional<TransportConnected>(waiter->connection());
        }
        Trigger trigger;
        waiter->setWatcher(trigger.signal());
        const std::uint64_t wake = onWake(trigger.signal());
        co_await trigger.future();
        // Both registrations are undone whichever fired, so no stale callback stays behind when
        // the loop goes round or returns.
        waiter->setWatcher({});
        cancelWake(wake);
    }
}

QCoro::Task<void> DesktopCoreLifecycle::releaseLease(std::int64_t revision,
                                                     std::shared_ptr<StartAttempt> attempt) {
    // Set before the wait and kept even on failure: from then on a retry goes through
    // unconfirmedLease_, not through this attempt.
    attempt->released = true;
    auto lease = attempt->lease;
    Settled<CoreProcessStopResult> stopped = co_await stopLease(lease, timeouts_.processExit);
    if (stopped.error || !stopped.value->exitConfirmed) {
        unconfirmedLease_ = lease; // the next reconciliation stops it again
        DesktopCoreFailure failed =
            failure(stopped.error ? core_failure::processCleanupFailed : core_failure::processExitUnconfirmed,
                    DesktopCorePhase::stopping, revision);
        // Null when the stop ended normally but the exit was not confirmed; the code tells the two
        // cases apart.
        failed.cause = stopped.error;
        attach(failed, *lease);
        throw failed;
    }
    if (unconfirmedLease_ == lease) unconfirmedLease_.reset();
}

// ---- stopping ------------------------------------------------------------------------------------

void DesktopCoreLifecycle::forgetSession(const std::shared_ptr<const DesktopCoreSession>& session) {
    // Compares identity, so finishing the stop of an old session cannot drop a newer one.
    if (session_ == session) session_.reset();
    if (sessionDisconnect_ && sessionDisconnect_->session == session) sessionDisconnect_.reset();
}

QCoro::Task<void> DesktopCoreLifecycle::stopSession(std::int64_t revision, bool tolerant) {
    auto session = session_;
    // Leaving the running state first is what keeps the disconnect caused by this stop from being
    // treated as a crash.
    publish(DesktopCoreStopping{});
    std::function<QCoro::Task<void>()> run = [this, revision, tolerant, session] {
        return runStopSession(revision, tolerant, session);
    };
    Settled<void> stopped = co_await settle<void>(std::move(run));
    if (!stopped.error) co_return;
    if (isLifecycleFailure(stopped.error)) std::rethrow_exception(stopped.error);
    // A tolerant stop gives the session up. Otherwise session_ is left set, and the next pass
    // stops it again.
    if (tolerant) {
        forgetSession(session);
        co_return;
    }
    DesktopCoreFailure failed = failure(core_failure::stopFailed, DesktopCorePhase::stopping, revision);
    failed.cause = stopped.error;
    attach(failed, *session);
    throw failed;
}

QCoro::Task<void> DesktopCoreLifecycle::runStopSession(std::int64_t revision, bool tolerant,
                                                       std::shared_ptr<const DesktopCoreSession> session) {
    // Normally the watch runStart installed, so a disconnect seen before or during the process
    // stop still counts.
    auto watch = sessionDisconnect_;
    if (!watch || watch->session != session) {
        watch = std::make_shared<SessionDisconnect>(session);
        sessionDisconnect_ = watch;
    }
    auto lease = session->lease;
    const CoreProcessStopResult stopped = co_await lease->stop(timeouts_.processExit);
    if (!stopped.exitConfirmed) {
        if (tolerant) {
            forgetSession(session);
            co_return;
        }
        // The session stays current: the next reconciliation stops it again.
        DesktopCoreFailure failed =
            failure(core_failure::processExitUnconfirmed, DesktopCorePhase::stopping, revision);
        attach(failed, *session);
        throw failed;
    }
    // The zero timer gives the event loop a turn to deliver the socket's end, and whichever signal
    // comes first resumes the wait. Without it, a report only slightly late would lead to a
    // needless transport replacement.
    if (!watch->seen) { // the socket may report the end a moment after the process
        Trigger trigger;
        watch->watcher = trigger.signal();
        QTimer::singleShot(0, trigger.signal());
        co_await trigger.future();
        watch->watcher = {};
    }
    // Dropped before a replacement, so events it raises find no watch to update. With closed_ set
    // the replacement is skipped, as the closing pass shuts the transport itself.
    forgetSession(session);
    // A connection of the dead process must not linger into the next session.
    if (!watch->seen && !closed_) co_await binding_->replace(transportFactory_());
}

// ---- a running core's failures -------------------------------------------------------------------

void DesktopCoreLifecycle::onTransportEvent(const DesktopTransportEvent& event) {
    // Serves two readers: a disconnect is recorded for a pending stop in whatever state the
    // lifecycle is, while crash handling below applies only to a running core.
    const auto* disconnected = std::get_if<TransportDisconnected>(&event);
    if (disconnected && sessionDisconnect_) {
        // Held locally because record() may resume runStopSession, which can reset
        // sessionDisconnect_ during the call.
        auto watch = sessionDisconnect_;
        watch->record(disconnected->generation);
    }
    // Disconnects while starting or stopping are expected.
    const auto* running = std::get_if<DesktopCoreRunning>(&state_);
    if (!running) return;
    // Copied out, since handling the failure publishes a new state and replaces the one running
    // points into.
    auto session = running->session;
    if (disconnected) {
        // A late report about an earlier connection carries another generation and must not bring
        // down the current session.
        if (disconnected->generation == session->generation)
            unexpectedDisconnect(session, core_failure::unexpectedDisconnect, disconnected->error,
                                 std::nullopt);
    } else if (const auto* failed = std::get_if<TransportFailed>(&event)) {
        unexpectedDisconnect(session, core_failure::transportFailed, failed->error, failed->stackTrace);
    }
}

void DesktopCoreLifecycle::unexpectedDisconnect(const std::shared_ptr<const DesktopCoreSession>& session,
                                                const char* code, std::exception_ptr cause,
                                                std::optional<std::string> stack) {
    // One crash can raise both a transport failure and a disconnect; the first forgets the
    // session, so the second ends here.
    if (exitOperation_ || session != session_) return;
    // Keeps the session and its lease alive after forgetSession clears the member, until the exit
    // operation has taken its own reference.
    auto keep = session;
    forgetSession(keep);
    DesktopCoreFailure failed = failure(code, DesktopCorePhase::running, revision_);
    failed.cause = std::move(cause);
    failed.stackTrace = std::move(stack);
    attach(failed, *keep);
    publish(DesktopCoreFailed{});
    // Pending before anyone hears of the crash: a start it prompts waits for the old process's end.
    Completer<void> done;
    exitOperation_ = done.future();
    // Lets the exit operation clear exitOperation_ only while it is still the current one.
    const std::uint64_t id = nextExitId_++;
    exitId_ = id;
    if (!crashEvents_.isClosed()) crashEvents_.add(failed);
    // The wanted target stays as it was: the next start or restart begins a new session.
    detachFor(keep, runExitOperation(keep, done, id));
}

// The connection is gone, but the process may still live, so it is stopped through its lease.
// Nobody awaits an error here; an unconfirmed exit parks the lease for the next pass instead.
QCoro::Task<void> DesktopCoreLifecycle::runExitOperation(std::shared_ptr<const DesktopCoreSession> session,
                                                         Completer<void> done, std::uint64_t id) {
    auto keep = shared_from_this();
    Settled<CoreProcessStopResult> stopped = co_await stopLease(session->lease, timeouts_.processExit);
    if (stopped.error || !stopped.value->exitConfirmed) unconfirmedLease_ = session->lease;
    // Both members are settled before the future completes, because that resumes a waiting worker,
    // which goes on to look at unconfirmedLease_ at once.
    if (exitId_ == id) exitOperation_.reset();
    done.complete();
}

} // namespace orbelle
