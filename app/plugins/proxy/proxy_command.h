// Child-process runs behind the system proxy: each command is a program with its own argument
// list, started directly, never through a shell. The system-proxy facade and its commands live in
// `system_proxy`, apart from the core's proxy record of the same name.
#pragma once

#include <QCoroTask>

#include <functional>
#include <stdexcept>
#include <string>
#include <vector>

namespace orbelle::system_proxy {

struct ProxyCommand {
    std::string executable;
    std::vector<std::string> arguments;
    // When true a failure does not end the run; the run still answers false at its end.
    bool allowFailure = false;

    bool operator==(const ProxyCommand&) const = default;
};

struct ProcessResult {
    int exitCode = 0; // -1 when the program crashed or was stopped for taking too long
    std::string stdoutText;
    std::string stderrText;
};

// The program could not be started (missing, not executable).
class ProcessException : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

class ProxyCommandRunner {
public:
    using ProcessFunction =
        std::function<QCoro::Task<ProcessResult>(std::string executable, std::vector<std::string> arguments)>;

    explicit ProxyCommandRunner(ProcessFunction process = runProcess) : process_(std::move(process)) {}

    // Runs the commands in order; a command succeeds when it exits with 0. The first failure of a
    // command without allowFailure ends the run with false; an empty list answers false.
    QCoro::Task<bool> run(std::vector<ProxyCommand> commands) const;
    QCoro::Task<ProcessResult> process(std::string executable, std::vector<std::string> arguments) const;

    // Starts the program (found on PATH when the name has no slash) in the current directory with
    // the parent's environment and collects its whole output; throws ProcessException when it
    // cannot be started.
    static QCoro::Task<ProcessResult> runProcess(std::string executable, std::vector<std::string> arguments);

private:
    ProcessFunction process_;
};

} // namespace orbelle::system_proxy
