// Starting and stopping the core executable. The lifecycle asks a resolver for a launcher, starts the
// core with the socket path and keeps the lease through which it later stops the process.
//
//   auto launcher = co_await resolver.resolve();
//   auto lease = co_await launcher->start(socketPath, sessionId);   // OrbelleCore <socketPath>
//   CoreProcessStopResult r = co_await lease->stop(10s);            // SIGTERM, then SIGKILL
#pragma once

#include "app/core/desktop/core_failure.h"

#include <qcoro/qcorofwd.h>

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

class QProcess;

namespace orbelle {

template <class T> class SharedFuture;

struct CoreProcessStopResult {
    bool signalSent = false;    // the termination signal was delivered
    bool exitConfirmed = false; // the process was seen to exit
    bool operator==(const CoreProcessStopResult&) const = default;
};

class CoreProcessLease {
public:
    virtual ~CoreProcessLease() = default;
    virtual const std::string& sessionId() const = 0;
    virtual CoreProcessOwner owner() const = 0;
    virtual std::int64_t pid() const = 0;
    virtual QCoro::Task<CoreProcessStopResult> stop(std::chrono::milliseconds timeout) = 0;
};

class CoreProcessLauncher {
public:
    virtual ~CoreProcessLauncher() = default;
    virtual QCoro::Task<std::shared_ptr<CoreProcessLease>> start(std::string endpoint,
                                                                 std::string sessionId) = 0;
};

class DesktopCoreLauncherResolver {
public:
    virtual ~DesktopCoreLauncherResolver() = default;
    virtual QCoro::Task<std::shared_ptr<CoreProcessLauncher>> resolve() = 0;
};

// A child process that could not be started. errorNumber() is the errno of the failed start (0 when
// the platform did not say); it is never an exit status.
class ProcessStartException : public std::runtime_error {
public:
    ProcessStartException(const std::string& message, int errorNumber);
    int errorNumber() const { return errorNumber_; }

private:
    int errorNumber_;
};

// Starts `program` with `arguments` (no shell, the application's environment, its working
// directory), standard output discarded; gives the running process. Throws ProcessStartException.
using ProcessStarter = std::function<QCoro::Task<std::unique_ptr<QProcess>>(
    std::string program, std::vector<std::string> arguments)>;
QCoro::Task<std::unique_ptr<QProcess>> startChildProcess(std::string program,
                                                         std::vector<std::string> arguments);

// A started core. stop() sends SIGTERM and waits; a core still alive after the wait is killed with
// SIGKILL, so a core that ignores SIGTERM can never outlive the application. Concurrent stops share
// one attempt; an unconfirmed result is forgotten so that the next stop tries again.
class DirectCoreLease final : public CoreProcessLease, public std::enable_shared_from_this<DirectCoreLease> {
public:
    // How long a killed process may take to be reaped before its exit counts as unconfirmed.
    static constexpr std::chrono::milliseconds kKillWait{2000};

    DirectCoreLease(std::string sessionId, std::unique_ptr<QProcess> process);
    ~DirectCoreLease() override;

    const std::string& sessionId() const override { return sessionId_; }
    CoreProcessOwner owner() const override { return CoreProcessOwner::direct; }
    std::int64_t pid() const override { return pid_; }
    QCoro::Task<CoreProcessStopResult> stop(std::chrono::milliseconds timeout) override;

    bool isRunning() const;

private:
    QCoro::Task<CoreProcessStopResult> runStop(std::chrono::milliseconds timeout);
    QCoro::Task<bool> waitForExit(std::chrono::milliseconds timeout);
    void readErrorOutput();

    std::string sessionId_;
    std::unique_ptr<QProcess> process_;
    std::int64_t pid_ = 0;
    std::string pendingBytes_; // an incomplete UTF-8 sequence at the end of the last chunk
    std::shared_ptr<SharedFuture<CoreProcessStopResult>> pendingStop_;
    std::uint64_t stopGeneration_ = 0;
};

class DirectCoreLauncher final : public CoreProcessLauncher {
public:
    explicit DirectCoreLauncher(std::string executable, ProcessStarter processStarter = {});

    // The lease reports the session id back; the process never sees it.
    QCoro::Task<std::shared_ptr<CoreProcessLease>> start(std::string endpoint,
                                                         std::string sessionId) override;
    const std::string& executable() const { return executable_; }

private:
    ProcessStarter processStarter_;
    std::string executable_;
};

// Always the direct launcher on this platform; the privileged helper is never chosen.
class HelperLauncherResolver final : public DesktopCoreLauncherResolver {
public:
    explicit HelperLauncherResolver(std::shared_ptr<CoreProcessLauncher> direct)
        : direct_(std::move(direct)) {}
    QCoro::Task<std::shared_ptr<CoreProcessLauncher>> resolve() override;

private:
    bool useHelper_ = false; // kept for the helper path, never read here
    std::shared_ptr<CoreProcessLauncher> direct_;
};

// Splits `bytes` (with `pending`, the unfinished tail of the previous chunk, in front) into the text of
// its complete UTF-8 sequences, keeping a trailing incomplete sequence in `pending`. Gives none
// when the bytes are not UTF-8; `pending` is then cleared.
std::optional<std::string> takeUtf8Chunk(std::string& pending, const std::string& bytes);

} // namespace orbelle
