#include "app/plugins/proxy/proxy_command.h"

#include "app/common/async_utils.h"

#include <QCoroProcess>
#include <QProcess>

#include <chrono>

namespace orbelle::system_proxy {

namespace {

// Settings tools answer at once; one that hangs must not hold the system-proxy queue for ever.
constexpr std::chrono::seconds kProxyProcessTimeout{30};

} // namespace

QCoro::Task<ProcessResult> ProxyCommandRunner::runProcess(std::string executable,
                                                          std::vector<std::string> arguments) {
    QProcess process;
    process.setProgram(QString::fromStdString(executable));
    QStringList args;
    for (const auto& a : arguments)
        args << QString::fromStdString(a);
    process.setArguments(args);
    process.setProcessChannelMode(QProcess::SeparateChannels);
    // Awaiting "started" alone would wait out a time-out for a program that cannot start, so the
    // start error ends the wait too. Queued: the coroutine must not go on (and destroy the
    // process) inside the process's own signal.
    Completer<bool> startOutcome;
    QObject::connect(
        &process, &QProcess::started, &process, [startOutcome]() mutable { startOutcome.complete(true); },
        Qt::QueuedConnection);
    QObject::connect(
        &process, &QProcess::errorOccurred, &process,
        [startOutcome](QProcess::ProcessError error) mutable {
            if (error == QProcess::FailedToStart) startOutcome.complete(false);
        },
        Qt::QueuedConnection);
    process.start(QIODevice::ReadOnly);
    if (process.state() == QProcess::NotRunning) startOutcome.complete(false);
    SharedFuture<bool> startedFuture = startOutcome.future();
    const bool started = co_await startedFuture;
    if (!started)
        throw ProcessException("Failed to start " + executable + ": " + process.errorString().toStdString());
    process.closeWriteChannel();
    const bool finished = co_await qCoro(process).waitForFinished(kProxyProcessTimeout);
    if (!finished) {
        process.kill();
        process.waitForFinished(1000);
    }
    ProcessResult result;
    result.exitCode = finished && process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
    result.stdoutText = QString::fromLocal8Bit(process.readAllStandardOutput()).toStdString();
    result.stderrText = QString::fromLocal8Bit(process.readAllStandardError()).toStdString();
    co_return result;
}

QCoro::Task<ProcessResult> ProxyCommandRunner::process(std::string executable,
                                                       std::vector<std::string> arguments) const {
    co_return co_await process_(std::move(executable), std::move(arguments));
}

QCoro::Task<bool> ProxyCommandRunner::run(std::vector<ProxyCommand> commands) const {
    if (commands.empty()) co_return false;
    bool allSucceeded = true;
    for (ProxyCommand& command : commands) {
        bool succeeded = false;
        try {
            ProcessResult result = co_await process(command.executable, command.arguments);
            succeeded = result.exitCode == 0;
        } catch (const ProcessException&) {
            succeeded = false;
        }
        if (succeeded) continue;
        if (!command.allowFailure) co_return false;
        allSucceeded = false; // the rest still runs: a stop leaves no service proxied
    }
    co_return allSucceeded;
}

} // namespace orbelle::system_proxy
