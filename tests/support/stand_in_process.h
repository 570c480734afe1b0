// The stand-in core as a child process of a test: started on a socket path, killed if still running.
#pragma once

#include "tests/support/core_test_support.h"

#include <QProcess>

#include <csignal>
#include <string>

namespace orbelle::test {

class CoreProcess {
public:
    void start(const std::string& socketPath,
               const QProcessEnvironment& env = QProcessEnvironment::systemEnvironment()) {
        process_.setProcessEnvironment(env);
        process_.setProcessChannelMode(
            QProcess::ForwardedErrorChannel); // sanitizer reports show in the test's output
        process_.start(QString::fromUtf8(ORBELLE_CORE_EXECUTABLE), {QString::fromStdString(socketPath)});
    }
    qint64 pid() const { return process_.processId(); }
    bool exitedCleanly(int ms = 5000) {
        if (!waitUntil([&] { return process_.state() == QProcess::NotRunning; }, ms)) return false;
        return process_.exitStatus() == QProcess::NormalExit && process_.exitCode() == 0;
    }
    void signal(int sig) { ::kill(static_cast<pid_t>(pid()), sig); }
    ~CoreProcess() {
        if (process_.state() != QProcess::NotRunning) {
            process_.kill();
            process_.waitForFinished(5000);
        }
    }

private:
    QProcess process_;
};

} // namespace orbelle::test
