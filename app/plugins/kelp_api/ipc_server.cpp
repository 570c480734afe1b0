/*
 * Runs a local socket server that serves one client at a time, chosen by process id, and exchanges
 * length-prefixed messages with it. Each new connection passes through admit, which accepts,
 * refuses or holds it, and setTrustedPeer sends the held ones through admit again. The accepted
 * client's bytes go into IpcFrameReader and come out as message events. Listeners of those events
 * may close the server or replace the client, so the handlers hold a shared reference to the
 * server and compare client_ again after reporting.
 */
#include "app/plugins/kelp_api/ipc_server.h"

#include "app/common/print.h"
#include "app/common/socket_files.h"

#include <QLocalServer>
#include <QLocalSocket>
#include <QtEndian>

#include <sys/socket.h>

#include <stdexcept>

namespace orbelle {

IpcServer::IpcServer(std::string path) : path_(std::move(path)) {}

IpcServer::~IpcServer() {
    // Late teardown without a close: no events, the Qt objects go at the next turn of the loop.
    for (auto& [socket, pid] : held_)
        discard(socket);
    held_.clear();
    if (client_) discard(std::exchange(client_, nullptr));
    if (server_) {
        QObject::disconnect(server_, nullptr, nullptr, nullptr);
        server_->close();
        server_->deleteLater();
    }
}

QCoro::Task<std::shared_ptr<IpcServer>> IpcServer::bind(std::string path) {
    // The server has to live in a shared_ptr because its handlers call shared_from_this. The
    // private constructor rules out make_shared.
    std::shared_ptr<IpcServer> self(new IpcServer(path));
    auto* server = new QLocalServer();
    // Limits the socket file to the current user, and has to be set before listen() to take
    // effect.
    server->setSocketOptions(QLocalServer::UserAccessOption);
    const QString name = QString::fromStdString(path);
    QLocalServer::removeServer(name); // a stale socket file of an earlier run
    if (!server->listen(name)) {
        // The text is copied out before the server that holds it is deleted.
        const std::string reason = server->errorString().toStdString();
        delete server;
        throw std::runtime_error("Unable to listen on " + path + ": " + reason);
    }
    self->server_ = server;
    removeAtExit(path);
    IpcServer* raw = self.get();
    // Capturing a shared_ptr here would leave the server keeping itself alive. The raw pointer
    // suffices because both close() and the destructor cut this connection.
    QObject::connect(server, &QLocalServer::newConnection, server, [raw] { raw->onNewConnection(); });
    co_return self;
}

// The kernel records these credentials when the connection is made. A result of none never matches
// a trusted pid, so such a peer is refused once one is set.
std::optional<std::int64_t> IpcServer::peerPid(const QLocalSocket& socket) {
    const qintptr fd = socket.socketDescriptor();
    if (fd < 0) return std::nullopt;
    ucred cred{};
    socklen_t len = sizeof(cred);
    if (::getsockopt(static_cast<int>(fd), SOL_SOCKET, SO_PEERCRED, &cred, &len) != 0 || len != sizeof(cred))
        return std::nullopt;
    return static_cast<std::int64_t>(cred.pid);
}

void IpcServer::onNewConnection() {
    auto keep = shared_from_this();
    // server_ is tested on every round because a listener reached through admit may call close(),
    // which sets it to null.
    while (server_ && server_->hasPendingConnections()) {
        QLocalSocket* socket = server_->nextPendingConnection();
        if (!socket) break;
        socket->setParent(nullptr); // owned by us, not by the server
        admit(socket, peerPid(*socket));
    }
}

void IpcServer::admit(QLocalSocket* socket, std::optional<std::int64_t> pid) {
    // Reached when a listener closes the server while setTrustedPeer is still going through its
    // list; the remaining sockets end here.
    if (closed_) return discard(socket);
    if (trustedPid_) {
        if (pid && *pid == *trustedPid_)
            accept(socket);
        else
            refuse(socket, pid);
        return;
    }
    // With four peers held, a fifth is refused at once.
    if (static_cast<int>(held_.size()) >= kMaxHeldPeers) return refuse(socket, pid);
    held_.emplace_back(socket, pid);
    // A held peer that hangs up gives its place back; otherwise four short-lived ones would fill
    // the list for good.
    QObject::connect(socket, &QLocalSocket::disconnected, socket, [this, socket] {
        std::erase_if(held_, [socket](const auto& entry) { return entry.first == socket; });
        discard(socket);
    });
}

void IpcServer::refuse(QLocalSocket* socket, std::optional<std::int64_t> pid) {
    commonPrint().log(
        "IPC peer refused: " + (pid ? "pid " + std::to_string(*pid) : std::string("unknown pid")) +
            " is not the started core",
        LogLevel::warning);
    discard(socket);
}

void IpcServer::discard(QLocalSocket* socket) {
    // Handlers are cut first because abort() can emit disconnected at once, which would change
    // held_ while callers loop over it. Deletion is deferred since this may run inside one of the
    // socket's own signals.
    QObject::disconnect(socket, nullptr, nullptr, nullptr);
    socket->abort();
    socket->deleteLater();
}

// Affects waiting and future peers only; a client that is already accepted stays connected. With
// none, held peers go on waiting.
void IpcServer::setTrustedPeer(std::optional<std::int64_t> pid) {
    auto keep = shared_from_this();
    trustedPid_ = pid;
    if (!pid) return;
    // The list is moved out first because admit may add to held_ or reach a listener that calls
    // back into this class.
    auto held = std::move(held_);
    held_.clear();
    for (auto& [socket, peer] : held) {
        // Removes the handler that admit installed for holding, so accept starts with a socket
        // that has none.
        QObject::disconnect(socket, nullptr, nullptr, nullptr);
        admit(socket, peer);
    }
}

void IpcServer::accept(QLocalSocket* socket) {
    if (client_) discard(std::exchange(client_, nullptr)); // replaced: no disconnected event for it
    client_ = socket;
    // A fresh id for each accepted client lets listeners tell its events from those of the one it
    // replaced.
    clientId_ = nextClientId_++;
    clientError_.clear();
    // Drops a half-received message of the former client, which would otherwise be joined to the
    // first bytes of this one.
    frames_.clear();
    QObject::connect(socket, &QLocalSocket::readyRead, socket, [this, socket] { onReadyRead(socket); });
    QObject::connect(socket, &QLocalSocket::disconnected, socket, [this, socket] { onDisconnected(socket); });
    QObject::connect(socket, &QLocalSocket::errorOccurred, socket,
                     [this, socket](QLocalSocket::LocalSocketError e) {
                         // A peer closing its end is the normal finish and gives no reason. Other
                         // errors are kept for the disconnected event.
                         if (socket == client_ && e != QLocalSocket::PeerClosedError)
                             clientError_ = socket->errorString().toStdString();
                     });
    events_.add(IpcEvent{IpcEventKind::connected, clientId_, {}, std::nullopt});
    // Bytes sent while the peer was held wait in the socket.
    if (client_ == socket && socket->bytesAvailable() > 0) onReadyRead(socket);
}

void IpcFrameReader::append(const QByteArray& bytes) {
    // After an oversized length the stream has no known frame boundary, so input is ignored until
    // clear().
    if (!error_.empty()) return;
    if (start_ > 0 && start_ == buffer_.size()) {
        buffer_.clear();
        start_ = 0;
    }
    buffer_.append(bytes);
}

// Given the bytes 00 00 00 02 'h' 'i' 00 00, the first call returns "hi" and moves start_ to 6.
// The second finds only 2 bytes left, drops the 6 consumed ones and returns none.
std::optional<QByteArray> IpcFrameReader::next() {
    if (!error_.empty()) return std::nullopt;
    const qsizetype available = buffer_.size() - start_;
    if (available < 4) {
        if (start_ > 0) {
            buffer_.remove(0, start_);
            start_ = 0;
        }
        return std::nullopt;
    }
    const auto length = qFromBigEndian<quint32>(buffer_.constData() + start_);
    // Judged from the header alone, so the body of an oversized message is never collected.
    if (length > maxFrameBytes_) {
        error_ = "message of " + std::to_string(length) + " bytes exceeds the limit";
        buffer_.clear();
        start_ = 0;
        return std::nullopt;
    }
    if (available < 4 + static_cast<qsizetype>(length)) {
        buffer_.remove(0, start_);
        start_ = 0;
        return std::nullopt;
    }
    // The frame is a copy, independent of later changes to the buffer. A length of 0 gives an
    // empty frame, which is still a message and not the same as none.
    QByteArray frame = buffer_.mid(start_ + 4, length);
    start_ += 4 + static_cast<qsizetype>(length);
    return frame;
}

void IpcFrameReader::clear() {
    buffer_.clear();
    start_ = 0;
    error_.clear();
}

void IpcServer::onReadyRead(QLocalSocket* socket) {
    auto keep = shared_from_this();
    if (socket != client_) return;
    frames_.append(socket->readAll());
    while (auto frame = frames_.next()) {
        events_.add(IpcEvent{IpcEventKind::message, clientId_, std::move(*frame), std::nullopt});
        if (socket != client_) return; // a listener closed or replaced the connection
    }
    if (!frames_.error().empty()) {
        // Copied before clear() erases it, so that onDisconnected can give it as the reason.
        clientError_ = frames_.error();
        frames_.clear();
        socket->abort(); // reported through disconnected
    }
}

void IpcServer::onDisconnected(QLocalSocket* socket) {
    auto keep = shared_from_this();
    if (socket != client_) return;
    // A client may write and then close at once, so its last bytes are delivered before the
    // disconnected event.
    if (socket->bytesAvailable() > 0) onReadyRead(socket);
    // That read may have run a listener that closed the server, or aborted the socket and so
    // already been through this method.
    if (socket != client_) return;
    // Cleared before the event goes out, so a listener that calls send() gets the "no client"
    // error and not a dead socket.
    client_ = nullptr;
    std::optional<std::string> reason;
    if (!clientError_.empty()) reason = clientError_;
    frames_.clear();
    QObject::disconnect(socket, nullptr, nullptr, nullptr);
    socket->deleteLater();
    events_.add(IpcEvent{IpcEventKind::disconnected, clientId_, {}, reason});
}

void IpcServer::send(const QByteArray& bytes) {
    if (closed_) throw std::runtime_error("IPC server is closed");
    if (!client_) throw std::runtime_error("No IPC client is connected");
    if (static_cast<quint64>(bytes.size()) > kMaxFrameBytes)
        throw std::runtime_error("message of " + std::to_string(bytes.size()) + " bytes exceeds the limit");
    char header[4];
    // A message of 300 bytes gets the header 00 00 01 2C. The limit check above also guarantees
    // that the size fits 32 bits.
    qToBigEndian<quint32>(static_cast<quint32>(bytes.size()), header);
    // The socket buffers what it cannot send yet, so returning does not mean that the client has
    // received the message.
    if (client_->write(header, 4) != 4 || client_->write(bytes) != bytes.size())
        throw std::runtime_error("Unable to write to the IPC client: " +
                                 client_->errorString().toStdString());
}

QCoro::Task<void> IpcServer::close() {
    if (closed_) co_return;
    auto keep = shared_from_this();
    // Set before anything is torn down, so that admit and send turn down later work. A second
    // close() returns early.
    closed_ = true;
    for (auto& [socket, pid] : held_)
        discard(socket);
    held_.clear();
    if (client_) {
        QLocalSocket* socket = std::exchange(client_, nullptr);
        QObject::disconnect(socket, nullptr, nullptr, nullptr);
        // Pushes out what the socket takes without blocking, because abort() throws away the rest
        // of the write buffer.
        socket->flush();
        discard(socket);
    }
    if (server_) {
        QObject::disconnect(server_, nullptr, nullptr, nullptr);
        server_->close(); // removes the socket file
        server_->deleteLater();
        server_ = nullptr;
    }
    // The client's handlers were cut above, so listeners see the events end without a disconnected
    // event for it.
    events_.close();
    co_return;
}

} // namespace orbelle
