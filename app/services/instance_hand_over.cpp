/*
 * Passes links from a second process to the running one over a local socket, as one
 * length-prefixed JSON message per connection. On the sending side, forwardToRunningInstance()
 * encodes the links, connects and blocks until the bytes are written. On the listening side,
 * start() opens the socket, and each accepted connection goes through a user check, then repeated
 * framing attempts as bytes arrive, then decoding and delivery to the receiver or the link stream.
 * Both sides must derive the same socket path, and the size limit is applied when encoding,
 * framing and decoding.
 */
#include "app/services/instance_hand_over.h"

#include "app/common/app_path.h"
#include "app/common/json.h"
#include "app/common/print.h"
#include "app/common/socket_files.h"
#include "app/common/string_utils.h"
#include "app/core/desktop/core_socket_path.h"
#include "app/services/app_links.h"

#include <QLocalServer>
#include <QLocalSocket>
#include <QTimer>
#include <QtEndian>

#include <QCoroLocalSocket>

#include <sys/socket.h>
#include <unistd.h>

namespace orbelle {

namespace {

// A peer that neither finishes its message nor leaves is let go after this long.
constexpr int kHandOverReadTimeoutMs = 5000;
// Applies to each single wait, not to the whole transfer: a listener that keeps draining the
// socket gets a fresh allowance after every write.
constexpr int kHandOverSendTimeoutMs = 2000;

// Asks the kernel for the credentials of the connected process, so the answer does not depend on
// anything the peer sends. A failed or short result counts as another user.
bool handOverPeerIsThisUser(qintptr descriptor) {
    struct ucred cred {};
    socklen_t len = sizeof(cred);
    if (::getsockopt(static_cast<int>(descriptor), SOL_SOCKET, SO_PEERCRED, &cred, &len) != 0 ||
        len != sizeof(cred))
        return false;
    return cred.uid == ::geteuid();
}

} // namespace

void handOverToLinkStream(AppLinks& stream, std::vector<std::string> links) {
    if (links.empty()) {
        stream.addLink(std::string(kActivateLink));
        return;
    }
    stream.addLinks(std::move(links));
}

// Adds 31 characters to the directory whatever the length of dataDir, which matters because Unix
// socket paths have a small fixed maximum. Changing the scheme stops processes that use the old
// and the new one from finding each other.
std::string handOverSocketPathFor(const std::string& runtimeDir, const std::string& dataDir) {
    return runtimeDir + "/instance-" + toSha256(dataDir).substr(0, 16) + ".sock";
}

QCoro::Task<std::string> handOverSocketPath() {
    const std::string dataDir = co_await appPath().homeDirPath();
    co_return handOverSocketPathFor(privateRuntimeDir(), dataDir);
}

// An empty list is valid: its body {"links":[]} has 12 bytes, so the prefix is 00 00 00 0C and the
// whole message 16 bytes.
std::optional<QByteArray> encodeHandOverMessage(const std::vector<std::string>& links) {
    Json document = Json::object();
    document["links"] = Json::array();
    for (const auto& link : links)
        document["links"].push_back(link);
    // Links are the user's bytes; a broken UTF-8 sequence must not make the dump throw.
    const std::string body = document.dump(-1, ' ', false, Json::error_handler_t::replace);
    // Measured on the dumped body, so JSON quoting and escapes count towards the limit. It also
    // guarantees that the length fits the 32-bit prefix.
    if (body.size() > kHandOverMessageLimit) return std::nullopt;
    QByteArray message(kHandOverHeaderBytes, '\0');
    qToBigEndian(static_cast<quint32>(body.size()), message.data());
    message.append(body.data(), static_cast<qsizetype>(body.size()));
    return message;
}

// Works only on the bytes given and keeps no state, so it can be called again with a longer prefix
// of the same message. With a stated length of 12, 3 or 14 received bytes are incomplete and 16
// are complete.
HandOverFrame handOverFrameOf(QByteArrayView received) {
    HandOverFrame frame;
    if (received.size() < kHandOverHeaderBytes) return frame;
    const quint32 length = qFromBigEndian<quint32>(received.data());
    // Judged from the prefix alone, so an excessive length is reported without waiting for its
    // body.
    if (length > kHandOverMessageLimit) {
        frame.state = HandOverFrame::State::oversized;
        return frame;
    }
    if (received.size() - kHandOverHeaderBytes < static_cast<qsizetype>(length)) return frame;
    frame.state = HandOverFrame::State::complete;
    // The body is copied because the received view may point into a temporary, as it does in
    // take().
    frame.body = received.sliced(kHandOverHeaderBytes, static_cast<qsizetype>(length)).toByteArray();
    return frame;
}

std::optional<std::vector<std::string>> decodeHandOverBody(QByteArrayView body) {
    if (static_cast<std::size_t>(body.size()) > kHandOverMessageLimit) return std::nullopt;
    Json document;
    try {
        document = parseBoundedJson(std::string_view(body.data(), static_cast<std::size_t>(body.size())), 4);
    } catch (const std::exception&) {
        return std::nullopt;
    }
    if (!document.is_object()) return std::nullopt;
    const auto it = document.find("links");
    if (it == document.end() || !it->is_array()) return std::nullopt;
    std::vector<std::string> links;
    links.reserve(it->size());
    for (const auto& entry : *it) {
        // One entry of another type rejects the whole message; a partial list is not returned.
        if (!entry.is_string()) return std::nullopt;
        links.push_back(entry.get<std::string>());
    }
    return links;
}

// True says the bytes left this socket's buffer, not that the listener accepted the links. Both
// arguments are taken by value so that they live in the coroutine frame across the path lookup.
QCoro::Task<bool> forwardToRunningInstance(std::vector<std::string> links, std::string socketPath) {
    try {
        if (socketPath.empty()) socketPath = co_await handOverSocketPath();
        const auto message = encodeHandOverMessage(links);
        if (!message) {
            commonPrint().log("The links are too long to hand over", LogLevel::warning);
            co_return false;
        }
        QLocalSocket socket;
        // A local socket connects and takes a message this small at once; the waits below only
        // matter for a listener that is busy. They block: this process is about to end, and the
        // socket's signals must not resume anything once it is gone.
        socket.connectToServer(QString::fromStdString(socketPath), QIODevice::WriteOnly);
        // The connection may be settled already when connectToServer() returns. An unconnected
        // state at this point means it failed, so waiting is worthwhile only for the states in
        // between.
        bool connected = socket.state() == QLocalSocket::ConnectedState;
        if (!connected && socket.state() != QLocalSocket::UnconnectedState)
            connected = socket.waitForConnected(kHandOverSendTimeoutMs);
        if (!connected) {
            commonPrint().log("No running instance took the hand-over: " + socket.errorString().toStdString(),
                              LogLevel::warning);
            co_return false;
        }
        if (socket.write(*message) != message->size()) co_return false;
        while (socket.bytesToWrite() > 0) {
            if (!socket.waitForBytesWritten(kHandOverSendTimeoutMs)) {
                commonPrint().log("The hand-over could not be written", LogLevel::warning);
                co_return false;
            }
        }
        socket.disconnectFromServer();
        co_return true;
    } catch (const std::exception& e) {
        commonPrint().log(std::string("The hand-over failed: ") + e.what(), LogLevel::warning);
        co_return false;
    }
}

// The pending sockets are children of the server, which Impl owns, so the handlers that capture
// this cannot outlive it.
struct InstanceHandOverListener::Impl {
    Receiver receiver;
    std::unique_ptr<QLocalServer> server;
    std::string path;

    void accept() {
        // One newConnection signal can stand for several waiting peers, hence the loop until none
        // is left.
        while (QLocalSocket* socket = server->nextPendingConnection()) {
            // Checked before any byte is read from the peer.
            if (!handOverPeerIsThisUser(socket->socketDescriptor())) {
                commonPrint().log("A hand-over from another user was refused", LogLevel::warning);
                socket->abort();
                socket->deleteLater();
                continue;
            }
            read(socket);
        }
    }

    void read(QLocalSocket* socket) {
        // Never hold more than one message's worth of whatever a peer sends.
        socket->setReadBufferSize(static_cast<qint64>(kHandOverFrameLimit));
        // A child of the socket, so it dies with it. Arriving data does not restart it: the limit
        // covers the whole message, and a peer sending slowly cannot extend it.
        auto* timeout = new QTimer(socket);
        timeout->setSingleShot(true);
        QObject::connect(timeout, &QTimer::timeout, socket, [socket] {
            socket->abort();
            socket->deleteLater();
        });
        timeout->start(kHandOverReadTimeoutMs);
        QObject::connect(socket, &QLocalSocket::disconnected, socket, &QObject::deleteLater);
        QObject::connect(socket, &QLocalSocket::readyRead, socket, [this, socket] { take(socket); });
        // Bytes that came in before readyRead was connected may raise no further signal, so look
        // at them now.
        if (socket->bytesAvailable() > 0) take(socket);
    }

    // May run several times for one connection. Peeking leaves the bytes in the buffer, so each
    // call sees the message from its first byte until it is complete.
    void take(QLocalSocket* socket) {
        const HandOverFrame frame = handOverFrameOf(socket->peek(static_cast<qint64>(kHandOverFrameLimit)));
        if (frame.state == HandOverFrame::State::incomplete) return;
        // Closes the connection before anything is delivered, so bytes after the first message are
        // never looked at. frame.body is a separate copy and stays valid.
        finish(socket);
        if (frame.state == HandOverFrame::State::oversized) {
            commonPrint().log("A hand-over over the size limit was dropped", LogLevel::warning);
            return;
        }
        auto links = decodeHandOverBody(frame.body);
        if (!links) {
            commonPrint().log("A malformed hand-over was dropped", LogLevel::warning);
            return;
        }
        commonPrint().log("A second start handed over " + std::to_string(links->size()) + " link(s)");
        if (receiver)
            receiver(std::move(*links));
        else
            handOverToLinkStream(appLinks(), std::move(*links));
    }

    // Dropping readyRead first keeps take() from running again for this socket. abort() may also
    // trigger the deleteLater() tied to disconnected; Qt accepts the repeated request.
    static void finish(QLocalSocket* socket) {
        QObject::disconnect(socket, &QLocalSocket::readyRead, nullptr, nullptr);
        socket->abort();
        socket->deleteLater();
    }
};

InstanceHandOverListener::InstanceHandOverListener(Receiver receiver) : impl_(std::make_unique<Impl>()) {
    impl_->receiver = std::move(receiver);
}

InstanceHandOverListener::~InstanceHandOverListener() = default;

// The new server is stored only after it listens, so after a failure isListening() is false and
// socketPath() is empty, even if an earlier socket was open.
QCoro::Task<bool> InstanceHandOverListener::start(std::string socketPath) {
    stop();
    try {
        if (socketPath.empty()) socketPath = co_await handOverSocketPath();
    } catch (const std::exception& e) {
        commonPrint().log(std::string("No place for the hand-over socket: ") + e.what(), LogLevel::warning);
        co_return false;
    }
    auto server = std::make_unique<QLocalServer>();
    // Has to precede listen(), which creates the socket file with the access rights chosen here.
    server->setSocketOptions(QLocalServer::UserAccessOption);
    const QString name = QString::fromStdString(socketPath);
    // Only the holder of the data directory gets here, so a socket at the path is a leftover.
    QLocalServer::removeServer(name);
    if (!server->listen(name)) {
        commonPrint().log("The hand-over socket could not listen: " + server->errorString().toStdString(),
                          LogLevel::warning);
        co_return false;
    }
    QObject::connect(server.get(), &QLocalServer::newConnection, server.get(),
                     [impl = impl_.get()] { impl->accept(); });
    impl_->server = std::move(server);
    removeAtExit(socketPath);
    impl_->path = std::move(socketPath);
    co_return true;
}

// Does nothing when no server is held, so start() can call it unconditionally. Destroying the
// server also ends connections that are still being read.
void InstanceHandOverListener::stop() {
    if (!impl_->server) return;
    impl_->server->close();
    impl_->server.reset();
    impl_->path.clear();
}

bool InstanceHandOverListener::isListening() const {
    return impl_->server && impl_->server->isListening();
}

std::string InstanceHandOverListener::socketPath() const {
    return impl_->path;
}

const Service<InstanceHandOverListener> instanceHandOverListenerService{"instanceHandOverListener"};

InstanceHandOverListener& instanceHandOverListener() {
    return instanceHandOverListenerService.get();
}

} // namespace orbelle
