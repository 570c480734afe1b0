/*
 * Speaks the server side of SOCKS5 for loopback clients: a greeting that must offer password
 * login, a credential check, a connect request, then a relay. One Link per accepted client carries
 * the dialogue from one readyRead to the next. onClientData appends what arrived and runs as many
 * steps as the buffer holds whole messages for, returning early to wait for more. After the
 * request, the outgoing socket's signal handlers send the final reply and the return traffic.
 */
#include "tools/orbelle-platform/socks5_line.h"

#include <QHostAddress>
#include <QPointer>
#include <QTcpSocket>
#include <QtEndian>

#include <memory>

namespace orbelle::standin {

namespace {

enum class Step { greeting, login, request, relay };

// Replies of the request step (RFC 1928): the code, then an empty IPv4 bound address.
QByteArray requestReply(char code) {
    // The lengths are explicit because the literals contain zero bytes, where a plain char pointer
    // would end; the reply is 1 + 1 + 8 = 10 bytes.
    return QByteArray("\x05", 1) + code + QByteArray("\x00\x01\x00\x00\x00\x00\x00\x00", 8);
}

} // namespace

struct StandInSocks5Line::Link {
    Step step = Step::greeting;
    QByteArray buffer;
    // Not an owner: the socket is a child of the client, and this turns null once it is deleted.
    QPointer<QTcpSocket> remote;
};

StandInSocks5Line::StandInSocks5Line(std::string user, std::string password, QObject* parent)
    : QObject(parent), user_(std::move(user)), password_(std::move(password)) {
    connect(&server_, &QTcpServer::newConnection, this, [this] {
        // One signal can stand for several waiting clients, so the queue is drained.
        while (QTcpSocket* client = server_.nextPendingConnection()) {
            auto link = std::make_shared<Link>();
            connect(client, &QTcpSocket::readyRead, client,
                    [this, client, link] { onClientData(client, link); });
            connect(client, &QTcpSocket::disconnected, client, [client, link] {
                if (link->remote) link->remote->disconnectFromHost();
                client->deleteLater();
            });
        }
    });
}

bool StandInSocks5Line::start(quint16 port) {
    return server_.listen(QHostAddress::LocalHost, port);
}

void StandInSocks5Line::onClientData(QTcpSocket* client, const std::shared_ptr<Link>& shared) {
    Link& link = *shared;
    link.buffer += client->readAll();
    const auto fail = [client](const QByteArray& reply) {
        client->write(reply);
        // Pending writes still go out before the socket closes, so the client receives the reply.
        client->disconnectFromHost();
    };
    // Unsigned, so that a length byte of 0xC8 reads as 200 and not as a negative char.
    const auto byteAt = [&link](qsizetype i) { return static_cast<unsigned char>(link.buffer.at(i)); };
    if (link.step == Step::greeting) {
        if (link.buffer.size() < 2) return;
        // Greeting 05 02 00 02 gives length 2 + 2 = 4, and its method list 00 02 contains the
        // required 02.
        const qsizetype length = 2 + byteAt(1);
        if (link.buffer.size() < length) return;
        const bool offered = link.buffer.mid(2, byteAt(1)).contains('\x02');
        if (byteAt(0) != 5 || !offered) return fail(QByteArray("\x05\xff", 2));
        link.buffer.remove(0, length);
        link.step = Step::login;
        client->write(QByteArray("\x05\x02", 2));
    }
    if (link.step == Step::login) {
        if (link.buffer.size() < 2) return;
        const qsizetype userLength = byteAt(1);
        // For 01 02 'a' 'b' 01 'c', userLength is 2, the password length sits at index 4 and the
        // message ends after 3 + 2 + 1 = 6 bytes.
        if (link.buffer.size() < 3 + userLength) return;
        const qsizetype passwordLength = byteAt(2 + userLength);
        if (link.buffer.size() < 3 + userLength + passwordLength) return;
        const QByteArray user = link.buffer.mid(2, userLength);
        const QByteArray password = link.buffer.mid(3 + userLength, passwordLength);
        link.buffer.remove(0, 3 + userLength + passwordLength);
        if (user.toStdString() != user_ || password.toStdString() != password_)
            return fail(QByteArray("\x01\x01", 2));
        link.step = Step::request;
        client->write(QByteArray("\x01\x00", 2));
    }
    if (link.step == Step::request) {
        // Five bytes reach index 4, which holds the length when the address is a host name.
        if (link.buffer.size() < 5) return;
        if (byteAt(0) != 5 || byteAt(1) != 1) return fail(requestReply('\x07'));
        QString host;
        qsizetype at = 4;
        switch (byteAt(3)) {
        case 1:
            if (link.buffer.size() < at + 6) return;
            host = QHostAddress(qFromBigEndian<quint32>(link.buffer.constData() + at)).toString();
            at += 4;
            break;
        case 3:
            // An 11-character name needs 4 + 1 + 11 + 2 = 18 bytes; at then moves to 16, where the
            // port starts.
            if (link.buffer.size() < at + 1 + byteAt(at) + 2) return;
            host = QString::fromLatin1(link.buffer.mid(at + 1, byteAt(at)));
            at += 1 + byteAt(at);
            break;
        case 4: {
            if (link.buffer.size() < at + 18) return;
            host = QHostAddress(reinterpret_cast<const quint8*>(link.buffer.constData() + at)).toString();
            at += 16;
            break;
        }
        default:
            return fail(requestReply('\x08'));
        }
        const quint16 port = qFromBigEndian<quint16>(link.buffer.constData() + at);
        // Whatever follows the request is early payload, kept in the buffer until the destination
        // connects.
        link.buffer.remove(0, at + 2);
        link.step = Step::relay;
        auto* remote = new QTcpSocket(client);
        link.remote = remote;
        // Counted as the attempt begins, so a destination that refuses counts too.
        ++opened_;
        connect(remote, &QTcpSocket::connected, client, [client, remote, shared] {
            Link& link = *shared;
            client->write(requestReply('\x00'));
            if (!link.buffer.isEmpty()) remote->write(std::exchange(link.buffer, {}));
        });
        connect(remote, &QTcpSocket::readyRead, client,
                [client, remote] { client->write(remote->readAll()); });
        connect(remote, &QTcpSocket::errorOccurred, client, [client, remote](QAbstractSocket::SocketError) {
            // Before the connection stands the client still awaits its reply; afterwards these
            // bytes would land inside the relayed stream.
            if (remote->state() != QAbstractSocket::ConnectedState) client->write(requestReply('\x05'));
            client->disconnectFromHost();
        });
        connect(remote, &QTcpSocket::disconnected, client, [client] { client->disconnectFromHost(); });
        remote->connectToHost(host, port);
        return;
    }
    // While the destination is still connecting, bytes stay in the buffer for the connected
    // handler to flush.
    if (link.step == Step::relay && link.remote && link.remote->state() == QAbstractSocket::ConnectedState)
        link.remote->write(std::exchange(link.buffer, {}));
}

} // namespace orbelle::standin
