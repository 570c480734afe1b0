/*
 * Starts the core as a child process and wraps it in a lease that logs its error output and stops
 * it. The launcher runs the process starter with the endpoint as sole argument and hands the
 * process to a DirectCoreLease. From then on, error output is decoded chunk by chunk, and stop
 * escalates from SIGTERM to SIGKILL, with concurrent callers sharing one attempt. The lease must
 * be owned by a shared_ptr, because stopping keeps it alive through shared_from_this.
 */
#include "app/core/desktop/core_launcher.h"

#include "app/common/async_utils.h"
#include "app/common/print.h"
#include "app/common/utf8.h"

#include <QCoroProcess>
#include <QProcess>

#include <cerrno>
#include <csignal>
#include <cstring>

#include <sys/prctl.h>
#include <unistd.h>

namespace orbelle {

// Returns the complete characters of pending plus bytes and keeps an unfinished last sequence in
// pending. If a chunk ends with E2 82, both bytes wait there, and a next chunk starting with AC
// completes the three-byte character. Malformed input gives nullopt and leaves pending empty, so
// the next chunk starts afresh.
std::optional<std::string> takeUtf8Chunk(std::string& pending, const std::string& bytes) {
    std::string data = std::move(pending) + bytes;
    pending.clear();
    std::size_t i = 0;
    while (i < data.size()) {
        const auto lead = static_cast<unsigned char>(data[i]);
        const int length = utf8::sequenceLength(lead);
        if (length == 0) return std::nullopt;
        int have = 1;
        // The bytes already present are checked even when the sequence is cut short, so a bad one
        // is refused now rather than held back.
        for (; have < length && i + have < data.size(); ++have)
            if (!utf8::validContinuation(lead, have, static_cast<unsigned char>(data[i + have])))
                return std::nullopt;
        if (have < length) { // the sequence goes on in the next chunk
            pending = data.substr(i);
            data.resize(i);
            break;
        }
        i += length;
    }
    return data;
}

ProcessStartException::ProcessStartException(const std::string& message, int errorNumber)
    : std::runtime_error(message), errorNumber_(errorNumber) {}

QCoro::Task<std::unique_ptr<QProcess>> startChildProcess(std::string program,
                                                         std::vector<std::string> arguments) {
    // QProcess reports a failed exec only as text; the errno of the common causes is read here.
    if (::access(program.c_str(), X_OK) != 0) {
        // Saved at once, since building the message could change errno.
        const int error = errno;
        throw ProcessStartException("Failed to start " + program + ": " + std::strerror(error), error);
    }
    auto process = std::make_unique<QProcess>();
    process->setProgram(QString::fromStdString(program));
    QStringList args;
    for (const auto& a : arguments)
        args << QString::fromStdString(a);
    process->setArguments(args);
    // Standard output is thrown away because nobody reads it; error output keeps its own channel
    // for the lease to log.
    process->setStandardOutputFile(QProcess::nullDevice());
    process->setProcessChannelMode(QProcess::SeparateChannels);
    // The core routes traffic: it must not outlive the application, however the application ends.
    process->setChildProcessModifier([] { ::prctl(PR_SET_PDEATHSIG, SIGKILL); });
    const bool started = co_await qCoro(*process).start(QIODevice::ReadOnly);
    // QProcess offers no errno here, so 0 stands for an unknown number and the reason is in the
    // text.
    if (!started)
        throw ProcessStartException(
            "Failed to start " + program + ": " + process->errorString().toStdString(), 0);
    co_return std::move(process);
}

// ---- DirectCoreLease ----------------------------------------------------------------------------

DirectCoreLease::DirectCoreLease(std::string sessionId, std::unique_ptr<QProcess> process)
    : sessionId_(std::move(sessionId)), process_(std::move(process)), pid_(process_->processId()) {
    QObject::connect(process_.get(), &QProcess::readyReadStandardError, process_.get(),
                     [this] { readErrorOutput(); });
    readErrorOutput(); // what arrived before the connection
}

DirectCoreLease::~DirectCoreLease() {
    if (isRunning()) {
        // QProcess would kill and wait as well; make it immediate and quiet.
        process_->kill();
        // Blocks the calling thread for up to two seconds, since a destructor cannot await.
        process_->waitForFinished(2000);
    }
    // A process that outlived its kill is waited for again by QProcess's own destructor, which may
    // still report error output: by then this lease's members are gone.
    QObject::disconnect(process_.get(), &QProcess::readyReadStandardError, nullptr, nullptr);
}

bool DirectCoreLease::isRunning() const {
    return process_->state() != QProcess::NotRunning;
}

void DirectCoreLease::readErrorOutput() {
    const QByteArray chunk = process_->readAllStandardError();
    if (chunk.isEmpty()) return;
    const auto text = takeUtf8Chunk(pendingBytes_, chunk.toStdString());
    if (!text) {
        commonPrint().log("Discarded core error output that is not UTF-8 (" + std::to_string(chunk.size()) +
                              " bytes)",
                          LogLevel::debug);
        return;
    }
    // The text is empty when the chunk held nothing but part of a character.
    if (!text->empty()) commonPrint().log(*text, LogLevel::warning);
}

// Callers that arrive while a stop is under way join it, so the first caller's timeout holds for
// them all. A confirmed exit is kept and answers later calls; a failure or an unconfirmed exit is
// forgotten, so that the next call tries again.
QCoro::Task<CoreProcessStopResult> DirectCoreLease::stop(std::chrono::milliseconds timeout) {
    auto keep = shared_from_this();
    if (!pendingStop_) {
        pendingStop_ = std::make_shared<SharedFuture<CoreProcessStopResult>>(share(runStop(timeout)));
        ++stopGeneration_;
    }
    const std::uint64_t generation = stopGeneration_;
    SharedFuture<CoreProcessStopResult> pending = *pendingStop_;
    std::function<QCoro::Task<CoreProcessStopResult>()> await =
        [pending]() -> QCoro::Task<CoreProcessStopResult> { co_return co_await pending; };
    auto settled = co_await settle<CoreProcessStopResult>(std::move(await));
    const bool keepResult = !settled.error && settled.value->exitConfirmed;
    // The generation keeps a late waiter from erasing a newer attempt. If two callers share
    // attempt 1 and it fails, the first clears it and may start attempt 2; the second still holds
    // 1, sees 2 and leaves the new one alone.
    if (!keepResult && generation == stopGeneration_) pendingStop_.reset();
    co_return settled.take();
}

QCoro::Task<CoreProcessStopResult> DirectCoreLease::runStop(std::chrono::milliseconds timeout) {
    auto keep = shared_from_this();
    // Already gone: no signal was delivered, yet the exit is confirmed.
    if (!isRunning()) co_return CoreProcessStopResult{false, true};
    // Uses the id recorded at construction, because QProcess reports 0 once the process has ended
    // and kill with 0 would signal the application's own process group.
    const bool delivered = ::kill(static_cast<pid_t>(pid_), SIGTERM) == 0;
    bool exited = co_await waitForExit(timeout);
    if (!exited && isRunning()) {
        commonPrint().log("Core process " + std::to_string(pid_) + " did not exit within " +
                              std::to_string(timeout.count()) + "ms of SIGTERM; killing it",
                          LogLevel::warning);
        ::kill(static_cast<pid_t>(pid_), SIGKILL);
        // Even after SIGKILL the wait is bounded, so the result can still say that the exit is
        // unconfirmed.
        exited = co_await waitForExit(kKillWait);
    }
    co_return CoreProcessStopResult{delivered, exited};
}

// Waits for the finished signal or the timer, whichever completes the shared future first. There
// is no suspension between the check of the state and the connection, so an exit is not missed in
// between.
QCoro::Task<bool> DirectCoreLease::waitForExit(std::chrono::milliseconds timeout) {
    if (!isRunning()) co_return true;
    Completer<bool> done;
    auto connection = QObject::connect(process_.get(), &QProcess::finished, process_.get(),
                                       [done]() mutable { done.complete(true); });
    const auto timer = appClock().startTimer(timeout, [done]() mutable { done.complete(false); });
    SharedFuture<bool> future = done.future();
    const bool exited = co_await future;
    // Both sources are withdrawn, so the loser of the race does not fire after the wait has ended.
    QObject::disconnect(connection);
    appClock().cancelTimer(timer);
    // The state is read again because the process may have ended just as the timer fired.
    co_return exited || !isRunning();
}

// ---- DirectCoreLauncher -------------------------------------------------------------------------

DirectCoreLauncher::DirectCoreLauncher(std::string executable, ProcessStarter processStarter)
    : processStarter_(processStarter ? std::move(processStarter) : ProcessStarter(startChildProcess)),
      executable_(std::move(executable)) {}

// The session id is not passed to the process; it just labels the lease.
QCoro::Task<std::shared_ptr<CoreProcessLease>> DirectCoreLauncher::start(std::string endpoint,
                                                                         std::string sessionId) {
    std::vector<std::string> arguments;
    arguments.push_back(std::move(endpoint));
    auto process = co_await processStarter_(executable_, std::move(arguments));
    co_return std::make_shared<DirectCoreLease>(std::move(sessionId), std::move(process));
}

QCoro::Task<std::shared_ptr<CoreProcessLauncher>> HelperLauncherResolver::resolve() {
    (void)useHelper_;
    // Hands out shared ownership of the launcher the resolver already holds, rather than making a
    // new one.
    co_return std::shared_ptr<CoreProcessLauncher>(direct_);
}

} // namespace orbelle
