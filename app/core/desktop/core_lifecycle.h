// Keeps the core process in the state the application asks for. Every start, restart and close is
// queued as a command; one worker reconciles the real state towards the latest wanted target
// (opens the socket, launches the core, waits for it to connect, stops what is in the way) and
// tells each command whether it was applied, coalesced with a later one of the same kind, or
// superseded.
//
//   auto lifecycle = DesktopCoreLifecycle::create(resolver, [] { return IpcCoreTransport::create(path); });
//   CoreLifecycleResult r = co_await lifecycle->start();   // applied: a connected core runs
//   co_await lifecycle->restart();                         // a fresh process even when one runs
//   co_await lifecycle->close();                           // later commands fail "lifecycle_closed"
//
// Failures of a running core (its connection ended, the transport failed) fail no command; they go
// to crashEvents().
#pragma once

#include "app/common/async_utils.h"
#include "app/common/broadcast.h"
#include "app/core/desktop/core_failure.h"
#include "app/core/desktop/core_launcher.h"
#include "app/core/desktop/ipc_core_transport.h"

#include <QCoroTask>

#include <chrono>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <variant>
#include <vector>

namespace orbelle {

struct DesktopCoreTimeouts {
    std::chrono::milliseconds transportOpen{10'000};
    std::chrono::milliseconds connection{10'000};
    std::chrono::milliseconds processExit{10'000};
};

// One run of the core: the process (through its lease) and the transport connection it made.
struct DesktopCoreSession {
    std::string id;
    std::shared_ptr<CoreProcessLease> lease;
    int generation = 0;

    std::int64_t pid() const { return lease->pid(); }
    CoreProcessOwner owner() const { return lease->owner(); }
};

struct DesktopCoreIdle {
    DesktopCorePhase phase() const { return DesktopCorePhase::idle; }
};
struct DesktopCoreStarting {
    DesktopCorePhase phase() const { return DesktopCorePhase::starting; }
};
struct DesktopCoreRunning {
    std::shared_ptr<const DesktopCoreSession> session;
    DesktopCorePhase phase() const { return DesktopCorePhase::running; }
};
struct DesktopCoreStopping {
    DesktopCorePhase phase() const { return DesktopCorePhase::stopping; }
};
struct DesktopCoreFailed {
    DesktopCorePhase phase() const { return DesktopCorePhase::failed; }
};
struct DesktopCoreClosed {
    DesktopCorePhase phase() const { return DesktopCorePhase::closed; }
};
using DesktopCoreState = std::variant<DesktopCoreIdle, DesktopCoreStarting, DesktopCoreRunning,
                                      DesktopCoreStopping, DesktopCoreFailed, DesktopCoreClosed>;
DesktopCorePhase phaseOf(const DesktopCoreState& state);

// 8 bytes of the secure random source as 16 lowercase hexadecimal digits.
std::string createCoreSessionId();

class DesktopCoreLifecycleController {
public:
    virtual ~DesktopCoreLifecycleController() = default;
    virtual QCoro::Task<CoreLifecycleResult> start() = 0;
    virtual QCoro::Task<CoreLifecycleResult> restart() = 0;
    virtual QCoro::Task<CoreLifecycleResult> close() = 0;
    virtual DesktopCoreTransportBinding& binding() = 0;
    virtual Broadcast<DesktopCoreFailure>& crashEvents() = 0;
};

class DesktopCoreLifecycle final : public DesktopCoreLifecycleController,
                                   public std::enable_shared_from_this<DesktopCoreLifecycle> {
public:
    using TransportFactory = std::function<std::shared_ptr<DesktopCoreTransport>()>;
    using SessionIdFactory = std::function<std::string()>;

    // Builds the binding around a first transport from the factory.
    static std::shared_ptr<DesktopCoreLifecycle>
    create(std::shared_ptr<DesktopCoreLauncherResolver> launcherResolver, TransportFactory transportFactory,
           SessionIdFactory sessionIdFactory = {});
    ~DesktopCoreLifecycle() override;
    DesktopCoreLifecycle(const DesktopCoreLifecycle&) = delete;
    DesktopCoreLifecycle& operator=(const DesktopCoreLifecycle&) = delete;

    // Each fails with the DesktopCoreFailure of its reconciliation; "lifecycle_closed" at once when a
    // close was already submitted.
    QCoro::Task<CoreLifecycleResult> start() override;
    QCoro::Task<CoreLifecycleResult> restart() override;
    // The first call submits the close; every call shares its outcome.
    QCoro::Task<CoreLifecycleResult> close() override;

    DesktopCoreTransportBinding& binding() override { return *binding_; }
    Broadcast<DesktopCoreFailure>& crashEvents() override { return crashEvents_; }
    const DesktopCoreState& state() const { return state_; }
    std::shared_ptr<const DesktopCoreSession> session() const { return session_; }

    // What a command asks for, and what one reconciliation reached.
    enum class Target { running, restarted, stopped, closed };
    enum class Achievement { runningExisting, runningFresh, idle, closed };
    struct Intent {
        std::int64_t revision = 0;
        Target target = Target::stopped;
    };

private:
    struct PendingCommand;
    struct SessionDisconnect;
    struct StartAttempt;
    class ConnectionWaiter;

    DesktopCoreLifecycle(std::shared_ptr<DesktopCoreLauncherResolver> launcherResolver,
                         TransportFactory transportFactory, SessionIdFactory sessionIdFactory);

    SharedFuture<CoreLifecycleResult> submit(Target target);
    void ensureWorker();
    QCoro::Task<void> runWorker(std::uint64_t id);
    QCoro::Task<void> work();
    void completeCommands();
    void failCommands(std::int64_t upToRevision, const DesktopCoreFailure& failure);

    QCoro::Task<Achievement> reconcile(Intent intent);
    QCoro::Task<void> stopUnconfirmedLease(Intent intent);
    QCoro::Task<Achievement> startSession(std::int64_t revision);
    QCoro::Task<Achievement> runStart(std::int64_t revision, std::shared_ptr<StartAttempt> attempt);
    QCoro::Task<Achievement> abandonStart(std::int64_t revision, std::shared_ptr<StartAttempt> attempt);
    QCoro::Task<bool> makeTransportReady();
    QCoro::Task<std::optional<TransportConnected>>
    waitForConnection(std::shared_ptr<ConnectionWaiter> waiter);
    QCoro::Task<void> releaseLease(std::int64_t revision, std::shared_ptr<StartAttempt> attempt);
    QCoro::Task<void> stopSession(std::int64_t revision, bool tolerant);
    QCoro::Task<void> runStopSession(std::int64_t revision, bool tolerant,
                                     std::shared_ptr<const DesktopCoreSession> session);
    QCoro::Task<void> closeTransport();

    void onTransportEvent(const DesktopTransportEvent& event);
    void unexpectedDisconnect(const std::shared_ptr<const DesktopCoreSession>& session, const char* code,
                              std::exception_ptr cause, std::optional<std::string> stack);
    QCoro::Task<void> runExitOperation(std::shared_ptr<const DesktopCoreSession> session,
                                       Completer<void> done, std::uint64_t id);
    void forgetSession(const std::shared_ptr<const DesktopCoreSession>& session);

    bool startWanted() const;
    void publish(DesktopCoreState state) { state_ = std::move(state); }
    std::uint64_t onWake(std::function<void()> fn);
    void cancelWake(std::uint64_t id);
    DesktopCoreFailure failure(const char* code, DesktopCorePhase phase, std::int64_t revision) const;

    TransportFactory transportFactory_;
    std::shared_ptr<DesktopCoreLauncherResolver> launcherResolver_;
    DesktopCoreTimeouts timeouts_;
    SessionIdFactory sessionIdFactory_;
    std::unique_ptr<DesktopCoreTransportBinding> binding_;
    Subscription transportSubscription_;
    Broadcast<DesktopCoreFailure> crashEvents_;

    std::vector<std::shared_ptr<PendingCommand>> commands_;
    std::int64_t revision_ = 0;
    Intent desired_;
    std::map<std::uint64_t, std::function<void()>> wakeListeners_; // fired and dropped at every submission
    std::uint64_t nextWakeId_ = 1;
    bool closed_ = false;
    std::optional<SharedFuture<CoreLifecycleResult>> closeFuture_;
    DesktopCoreState state_ = DesktopCoreIdle{};
    std::shared_ptr<const DesktopCoreSession> session_;
    std::shared_ptr<SessionDisconnect> sessionDisconnect_;
    std::optional<std::uint64_t> worker_;
    std::uint64_t nextWorkerId_ = 1;
    std::optional<SharedFuture<void>> exitOperation_;
    std::uint64_t nextExitId_ = 1;
    std::uint64_t exitId_ = 0;
    std::shared_ptr<CoreProcessLease> unconfirmedLease_;
};

} // namespace orbelle
