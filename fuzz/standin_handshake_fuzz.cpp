// The first bytes a client sends to the stand-in core's mixed port: an HTTP request line and
// headers, or a SOCKS5 greeting, authentication and request. Each input is one real loopback
// connection; the first byte chooses whether credentials are required.
#include "tools/orbelle-core/mixed_inbound.h"

#include <QCoreApplication>
#include <QTcpServer>

#include <cstdint>
#include <memory>

namespace {

QCoreApplication* standinApp = nullptr;
QTcpServer* standinServer = nullptr;

} // namespace

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) {
    standinApp = new QCoreApplication(*argc, *argv);
    standinServer = new QTcpServer;
    standinServer->listen(QHostAddress::LocalHost, 0);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace orbelle::standin;
    if (size == 0 || size > 256 * 1024) return 0;
    QTcpSocket near;
    near.connectToHost(QHostAddress::LocalHost, standinServer->serverPort());
    if (!standinServer->waitForNewConnection(5000)) return 0;
    std::unique_ptr<QTcpSocket> far(standinServer->nextPendingConnection());
    far->setParent(nullptr);
    bool done = false;
    std::vector<std::string> credentials;
    if (data[0] & 1) credentials.push_back("user:pass");
    MixedInbound inbound(
        far.get(), credentials, 1000,
        [&](InboundRequest request) {
            // The destination must be one the request named.
            if (request.protocol.empty()) std::abort();
            done = true;
        },
        [&](const std::string&) { done = true; });
    near.write(reinterpret_cast<const char*>(data + 1), static_cast<qint64>(size - 1));
    // Loopback hands the bytes over within the write; a few turns of the loop let the handshake read
    // them and answer (an incomplete one simply waits, and is dropped with the connection).
    near.waitForBytesWritten(1000);
    for (int turn = 0; turn < 20 && !done; ++turn)
        QCoreApplication::processEvents();
    return 0;
}
