#include "tools/orbelle-core/relay.h"

#include "tools/orbelle-core/later.h"

namespace orbelle::standin {
namespace {

constexpr qint64 kWindow = 256 * 1024; // most bytes waiting to be written to one side
constexpr qint64 kChunk = 64 * 1024;

bool finished(const QTcpSocket* socket) {
    return socket->state() == QAbstractSocket::UnconnectedState && socket->bytesAvailable() == 0;
}

} // namespace

Relay::Relay(std::unique_ptr<QTcpSocket> client, std::unique_ptr<QTcpSocket> remote,
             const QByteArray& toRemote, const QByteArray& toClient, int idleMs, OnBytes onBytes,
             OnClosed onClosed)
    : client_(std::move(client)), remote_(std::move(remote)), onBytes_(std::move(onBytes)),
      onClosed_(std::move(onClosed)) {
    // Qt then stops reading from the kernel when a side is not drained, which slows its sender.
    client_->setReadBufferSize(kChunk);
    remote_->setReadBufferSize(kChunk);
    idle_.setSingleShot(true);
    idle_.setInterval(idleMs);
    QObject::connect(&idle_, &QTimer::timeout, &idle_, [this] { abort("idle"); });
    idle_.start();
    wire(client_.get(), remote_.get(), true);
    wire(remote_.get(), client_.get(), false);
    if (!toRemote.isEmpty()) send(remote_.get(), toRemote, true);
    if (!toClient.isEmpty()) send(client_.get(), toClient, false);
    // Bytes or a close that arrived while the stream was being set up raise no new signal.
    later(alive_, [this] {
        pump(client_.get(), remote_.get(), true);
        pump(remote_.get(), client_.get(), false);
    });
}

Relay::~Relay() {
    for (auto* socket : {client_.get(), remote_.get()}) {
        QObject::disconnect(socket, nullptr, nullptr, nullptr);
        socket->abort();
    }
    // Either may be the sender of the signal that ended the relay.
    client_.release()->deleteLater();
    remote_.release()->deleteLater();
}

void Relay::wire(QTcpSocket* from, QTcpSocket* to, bool upward) {
    QObject::connect(from, &QTcpSocket::readyRead, from, [=, this] { pump(from, to, upward); });
    QObject::connect(to, &QTcpSocket::bytesWritten, to, [=, this] { pump(from, to, upward); });
    QObject::connect(from, &QTcpSocket::disconnected, from, [=, this] { pump(from, to, upward); });
    QObject::connect(from, &QAbstractSocket::errorOccurred, from, [=, this] { pump(from, to, upward); });
}

void Relay::pump(QTcpSocket* from, QTcpSocket* to, bool upward) {
    if (!onClosed_) return;
    while (from->bytesAvailable() > 0 && to->bytesToWrite() < kWindow) {
        const QByteArray chunk = from->read(kChunk);
        if (chunk.isEmpty()) break;
        send(to, chunk, upward);
    }
    checkEnd();
}

void Relay::send(QTcpSocket* to, const QByteArray& bytes, bool upward) {
    if (to->state() != QAbstractSocket::ConnectedState) return; // the far side is gone: nothing to carry
    to->write(bytes);
    idle_.start();
    if (upward)
        onBytes_(bytes.size(), 0);
    else
        onBytes_(0, bytes.size());
}

void Relay::checkEnd() {
    if (!onClosed_) return;
    const bool clientDone = finished(client_.get()), remoteDone = finished(remote_.get());
    // A side that ended has delivered all it sent; the other side is closed once its writes are out.
    if (clientDone && remote_->state() == QAbstractSocket::ConnectedState) remote_->disconnectFromHost();
    if (remoteDone && client_->state() == QAbstractSocket::ConnectedState) client_->disconnectFromHost();
    if (client_->state() == QAbstractSocket::UnconnectedState &&
        remote_->state() == QAbstractSocket::UnconnectedState)
        abort("closed");
}

void Relay::abort(const std::string& why) {
    if (!onClosed_) return;
    idle_.stop();
    for (auto* socket : {client_.get(), remote_.get()}) {
        QObject::disconnect(socket, nullptr, nullptr, nullptr);
        socket->abort();
    }
    later(alive_, [why, done = std::exchange(onClosed_, {})] { done(why); });
}

} // namespace orbelle::standin
