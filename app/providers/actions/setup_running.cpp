// Running the core: the running state, the listeners' start and stop, and their suspension.
#include "app/common/async_utils.h"
#include "app/common/debouncer.h"
#include "app/common/errors.h"
#include "app/common/settled_task.h"
#include "app/core/core_protocol.h"
#include "app/providers/actions/setup_action.h"
#include "app/providers/app.h"
#include "app/providers/config.h"
#include "app/providers/core_handler_provider.h"
#include "app/providers/global_state.h"
#include "app/providers/platform_account.h"
#include "app/providers/state/system_state.h"

namespace orbelle {

namespace {

std::int64_t setupEpochMillis(Clock::SystemTime t) {
    return std::chrono::floor<std::chrono::milliseconds>(t.time_since_epoch()).count();
}

} // namespace

// One start or stop as it was asked for. Steps that run later carry it along and check isCurrent,
// so that a newer request makes the older one's remaining work harmless.
struct SetupAction::RunRequest {
    bool isStart = false;
    bool initialize = false;
    bool resume = false;
    std::optional<Clock::SystemTime> previousStartTime;
};

QCoro::Task<bool> SetupAction::setRunning(bool isStart, bool initialize) {
    return held(&SetupAction::setRunningHeld, isStart, initialize);
}

// Refuses a start by returning false rather than throwing. A stop passes both checks.
QCoro::Task<bool> SetupAction::setRunningHeld(bool isStart, bool initialize) {
    if (isStart && !ref().notifier(platformAccountProvider).canConnect()) co_return false;
    // Without initialize a start relies on the launch step's apply; before it nothing could start.
    if (isStart && !initialize && !ref().read(initProvider)) co_return false;
    const bool result = co_await run(isStart, isStart && initialize);
    co_return result;
}

void SetupAction::toggleRunning() {
    if (!mounted()) return;
    // The target is fixed at the moment of the toggle, not when the operation runs.
    const bool target = !ref().read(isStartProvider);
    // A start before the launch step is done has to bring its own setup, as setRunning would
    // refuse it otherwise.
    const bool initialize = target && !ref().read(initProvider);
    std::weak_ptr<SetupAction> setup = weakFrom(this);
    std::function<QCoro::Task<bool>()> operation = [setup, target, initialize]() -> QCoro::Task<bool> {
        auto action = setup.lock();
        if (!action || !action->mounted()) co_return false;
        co_return co_await action->setRunning(target, initialize);
    };
    detachFor(setup, globalState().safeRun<bool>(std::move(operation)));
}

// Flips the local state at once and lets the core follow; start and stop undo it when the core
// fails.
QCoro::Task<bool> SetupAction::run(bool isStart, bool initialize, bool resume) {
    if (isStart && !ref().notifier(platformAccountProvider).canConnect()) co_return false;
    // Takes the start time before setLocalRunning changes it, since a rollback needs the old one.
    auto request = std::make_shared<const RunRequest>(RunRequest{isStart, initialize, resume, startTime_});
    runRequest_ = request;
    setLocalRunning(isStart);
    if (initialize) runState().startupStatusPending = false;
    bool result = false;
    if (isStart)
        result = co_await start(request);
    else
        result = co_await stop(request);
    co_return result;
}

// With initialize, the listeners are opened from inside a setup. Without it they are opened first,
// and a setup follows only if the inputs have changed since the last one.
QCoro::Task<bool> SetupAction::start(std::shared_ptr<const RunRequest> request) {
    if (request->initialize) {
        ApplyProfileOptions options;
        // A resumed run accepts an unchanged configuration, where an ordinary start sends it
        // again.
        options.force = !request->resume;
        std::weak_ptr<SetupAction> weak = weakFrom(this);
        // setupConfig runs this hook itself when the digest is unchanged and passes it to the core
        // otherwise, so the listeners open on either path. The weak pointer keeps a waiting setup
        // from holding the action.
        options.preloadInvoke = [weak, request]() -> QCoro::Task<void> {
            return startCoreRunningFor(weak, request);
        };
        const Settled<bool> applied = co_await settled(applyProfile(std::move(options)));
        const bool result =
            applied.value.value_or(false); // a failure was shown where it failed; undone below
        // The local state already says running, so a failed setup is followed by a proper stop. A
        // superseded start leaves this to the newer request.
        if (!result && isCurrent(request)) {
            std::function<QCoro::Task<bool>()> stopAgain = [this] { return setRunning(false); };
            co_await globalState().safeRun<bool>(std::move(stopAgain));
        }
        co_return result;
    }
    auto startAndCheck = [this, request]() -> QCoro::Task<bool> {
        co_await startCoreRunning(request);
        co_return co_await inputsApplied();
    };
    Settled<bool> started = co_await settled(startAndCheck());
    // Has to come before take(), which passes the failure on and would skip it.
    if (started.error) rollbackRunning(request);
    const bool applied = started.take();
    // Forced, because the inputs are known to differ or could not be read. The start itself is
    // reported as done and does not wait for this.
    if (isCurrent(request) && !applied) applyProfileDebounce(true);
    co_return true;
}

QCoro::Task<bool> SetupAction::stop(std::shared_ptr<const RunRequest> request) {
    const Settled<void> stopped = co_await settled(setCoreRunningFor(request));
    // A clear refusal means the listeners are still open, so the running state is brought back.
    if (stopped.error && !isUnanswered(stopped.error)) {
        rollbackRunning(request);
        std::rethrow_exception(stopped.error);
    }
    // A core that did not answer has stopped listening all the same.
    if (isCurrent(request)) {
        clearStoppedTraffic();
        if (stopped.error) std::rethrow_exception(stopped.error);
    }
    co_return true;
}

void SetupAction::clearStoppedTraffic() {
    resetCoreTraffic();
    ref().notifier(trafficsProvider).clear();
    ref().notifier(totalTrafficProvider).setState(Traffic{0, 0});
}

// Leaves the state alone once a newer request owns it.
void SetupAction::rollbackRunning(const std::shared_ptr<const RunRequest>& request) {
    if (!isCurrent(request) || !mounted()) return;
    // Restored first, because setLocalRunning(true) sets a start time only if none is there. When
    // a stop fails 30 minutes into a run, the display goes on from 30 minutes instead of zero.
    // After a failed start, setLocalRunning(false) clears it again.
    startTime_ = request->previousStartTime;
    setLocalRunning(!request->isStart);
}

void SetupAction::setLocalRunning(bool isStart) {
    stopRuntimeTicker();
    if (!isStart) {
        startTime_.reset();
        // A pending apply belongs to the run that has just ended. It is dropped together with its
        // force flag, which would otherwise carry over to a later, unforced apply.
        debouncer().cancel(TaskKey(FunctionTag::applyProfile));
        pendingForce_ = false;
        updateRunTime();
        return;
    }
    if (!startTime_) startTime_ = appClock().now();
    updateRunTime();
    syncRuntimeTicker();
}

// Publishes an empty value while stopped, which is distinct from a run time of zero.
void SetupAction::updateRunTime() {
    if (!mounted()) return;
    std::optional<std::int64_t> runTime;
    if (startTime_) runTime = setupEpochMillis(appClock().now()) - setupEpochMillis(*startTime_);
    ref().notifier(runTimeProvider).setState(runTime);
}

QCoro::Task<void> SetupAction::startCoreRunning(std::shared_ptr<const RunRequest> request) {
    const Settled<void> started = co_await settled(setCoreRunningFor(request));
    // A superseded start whose core did not answer has nothing left to report.
    if (started.error && (isCurrent(request) || !isUnanswered(started.error)))
        std::rethrow_exception(started.error);
}

QCoro::Task<void> SetupAction::startCoreRunningFor(std::weak_ptr<SetupAction> weak,
                                                   std::shared_ptr<const RunRequest> request) {
    auto self = weak.lock();
    if (!self || !self->mounted()) co_return;
    co_await self->startCoreRunning(std::move(request));
}

// Goes through the same scheduler as suspendTask, which keeps starts, stops and suspensions in one
// queue.
QCoro::Task<void> SetupAction::setCoreRunningFor(std::shared_ptr<const RunRequest> request) {
    std::function<QCoro::Task<void>()> change = [this, request] { return listenerChange(request); };
    co_await listenerScheduler_.run<void>(std::move(change));
}

// The checks are made when the change runs, not when it was asked for, so requests overtaken in
// the meantime end here without error.
QCoro::Task<void> SetupAction::listenerChange(std::shared_ptr<const RunRequest> request) {
    if (!mounted() || !isCurrent(request)) co_return;
    // Counts as a successful start though nothing listens yet; applySuspension opens the listeners
    // once the suspension ends.
    if (request->isStart && ref().read(suspendProvider)) co_return;
    if (ref().read(safeModeProvider)) co_return; // safe mode never touches the listeners
    co_await setListening(request->isStart);
}

QCoro::Task<void> SetupAction::setListening(bool listen) {
    // Read before the switch, so what is published afterwards are the options as they stood when
    // the listeners were changed.
    const VpnOptions options = co_await ref().notifier(vpnOptionsProvider).future();
    const Settled<void> switched = co_await settled(setCoreRunning(listen));
    if (switched.error && mounted()) {
        // Without an answer the core no longer counts as listening, so the published options are
        // withdrawn. After other errors they stay, as the listeners did not change.
        if (isUnanswered(switched.error)) ref().notifier(runningVpnOptionsProvider).setState(std::nullopt);
        std::rethrow_exception(switched.error);
    }
    if (!mounted()) co_return;
    ref()
        .notifier(runningVpnOptionsProvider)
        .setState(listen ? std::optional<VpnOptions>(options) : std::optional<VpnOptions>());
}

QCoro::Task<void> SetupAction::setCoreRunning(bool run) {
    return held(&SetupAction::setCoreRunningHeld, run);
}

QCoro::Task<void> SetupAction::setCoreRunningHeld(bool run) {
    CoreController* core = ref().read(coreHandlerProvider);
    if (run)
        co_await core->handler().startListener();
    else
        co_await core->handler().stopListener();
}

void SetupAction::resetCoreTraffic() {
    if (!mounted()) return;
    // Not awaited: a stop does not wait for the counters to be reset.
    detachFor(weakFrom(this), ref().read(coreHandlerProvider)->handler().resetTraffic());
}

QCoro::Task<std::optional<Clock::SystemTime>> SetupAction::serviceStartTime() {
    co_return std::nullopt;
}

// A service that refused the call is treated like a core that did not answer.
bool SetupAction::isUnanswered(const std::exception_ptr& error) {
    if (isUnansweredCoreError(error)) return true;
    return errorIs<CoreMethodException>(
        error, [](const CoreMethodException& e) { return e.code() == "service_refused"; });
}

void SetupAction::syncSuspend() {
    std::weak_ptr<SetupAction> weak = weakFrom(this);
    debouncer().call(TaskKey(FunctionTag::suspend), [weak] { return suspendTask(weak); });
}

QCoro::Task<void> SetupAction::suspendTask(std::weak_ptr<SetupAction> weak) {
    auto self = weak.lock();
    if (!self || !self->mounted()) co_return;
    // Holds the action strongly while the change waits its turn, so the task cannot outlive it.
    std::function<QCoro::Task<void>()> change = [self] { return self->applySuspension(); };
    co_await self->listenerScheduler_.run<void>(std::move(change));
}

QCoro::Task<void> SetupAction::applySuspension() {
    if (!mounted() || !ref().read(isStartProvider) || ref().read(safeModeProvider)) co_return;
    // Read when the change runs, so after several quick switches the latest value decides.
    const bool listen = !ref().read(suspendProvider);
    const Settled<void> switched = co_await settled(setListening(listen));
    // A missing answer is dropped here, since setListening has already withdrawn the published
    // options.
    if (switched.error && !isUnanswered(switched.error)) std::rethrow_exception(switched.error);
}

} // namespace orbelle
