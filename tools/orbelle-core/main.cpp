// OrbelleCore, the stand-in proxy core: `OrbelleCore <socket path>`. Connects to the application's
// socket and serves the RPC protocol until the socket closes or SIGTERM arrives.
#include "tools/orbelle-core/core_link.h"
#include "tools/orbelle-core/proxy_engine.h"

#include <QCoreApplication>
#include <QSocketNotifier>

#include <csignal>
#include <cstdlib>
#include <iostream>

#include <sys/socket.h>
#include <unistd.h>

namespace {

int signalPipe[2] = {-1, -1};

void onSignal(int) {
    const char byte = 1;
    [[maybe_unused]] auto n = ::write(signalPipe[1], &byte, 1);
}

std::size_t spillThreshold() {
    // Lets tests and development runs force spilled answers.
    if (const char* value = std::getenv("ORBELLE_CORE_SPILL_BYTES")) return std::strtoull(value, nullptr, 10);
    return orbelle::standin::CoreLink::kDefaultSpillBytes;
}

} // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    if (argc != 2) {
        std::cerr << "usage: OrbelleCore <socket path>" << std::endl;
        return 2;
    }
    if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, signalPipe) != 0) return 1;
    QSocketNotifier notifier(signalPipe[0], QSocketNotifier::Read);
    QObject::connect(&notifier, &QSocketNotifier::activated, &app, [] { QCoreApplication::quit(); });
    std::signal(SIGTERM, onSignal);
    std::signal(SIGINT, onSignal);

    int code = 0;
    {
        orbelle::standin::CoreState state;
        // Lets tests and development runs meet the connection limit.
        if (const char* value = std::getenv("ORBELLE_CORE_MAX_CONNECTIONS"))
            state.engine->limits.maxConnections = std::strtoull(value, nullptr, 10);
        orbelle::standin::CoreLink link(state, spillThreshold());
        if (!link.connectTo(QString::fromLocal8Bit(argv[1]), 10000)) {
            std::cerr << "OrbelleCore: cannot connect to " << argv[1] << ": "
                      << link.errorString().toStdString() << std::endl;
            return 1;
        }
        link.setOnClosed([] { QCoreApplication::quit(); });
        code = app.exec();
    }
    // The sockets of the connections closed just now are deleted later: that is now.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    return code;
}
