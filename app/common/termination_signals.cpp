/*
 * Turns SIGTERM into a Qt signal on the event loop by way of a pipe, since a signal handler may
 * call only async-signal-safe functions such as write.
 */
#include "app/common/termination_signals.h"

#include "app/common/print.h"

#include <QSocketNotifier>

#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <unistd.h>

namespace orbelle {

namespace {

int terminationPipe[2] = {-1, -1};

void onTerminationSignal(int) {
    // The handler can land between a failed call and its errno check, so the write must not leave
    // errno changed.
    const int saved = errno;
    const char byte = 1;
    [[maybe_unused]] const ssize_t written = ::write(terminationPipe[1], &byte, 1);
    errno = saved;
}

} // namespace

TerminationSignals& TerminationSignals::instance() {
    static TerminationSignals* signals = new TerminationSignals(); // watched for the whole process
    return *signals;
}

TerminationSignals::TerminationSignals() {
    // Non-blocking at both ends: a full pipe cannot hang the handler, and drain's loop ends once
    // the pipe is empty.
    if (::pipe2(terminationPipe, O_CLOEXEC | O_NONBLOCK) != 0) {
        commonPrint().log("SIGTERM is not watched: no pipe", LogLevel::warning);
        return;
    }
    auto* notifier = new QSocketNotifier(terminationPipe[0], QSocketNotifier::Read, this);
    connect(notifier, &QSocketNotifier::activated, this, [this] { drain(); });
    struct sigaction action = {};
    action.sa_handler = onTerminationSignal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    ::sigaction(SIGTERM, &action, nullptr);
}

void TerminationSignals::drain() {
    char buffer[64];
    bool any = false;
    while (::read(terminationPipe[0], buffer, sizeof buffer) > 0)
        any = true;
    // Several bytes read together give one signal.
    if (any) Q_EMIT terminated();
}

} // namespace orbelle
