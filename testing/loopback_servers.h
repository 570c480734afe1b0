// Small servers on 127.0.0.1 for the traffic tests: a web server that counts every byte it moves,
// and an upstream proxy (SOCKS5 with user name and password, or HTTP CONNECT) that sends every
// destination, whatever its name, to one local port and remembers the names it was asked for.
#pragma once

#include <QByteArray>
#include <QHostAddress>
#include <QTcpServer>
#include <QTcpSocket>
#include <QtEndian>

#include <algorithm>
#include <map>
#include <memory>
#include <random>
#include <string>
#include <vector>

namespace orbelle::test {

// A port that was free a moment ago, for a server that someone else opens next. It is taken below
// the kernel's ephemeral range (32768 and up by default): every listen on port 0 and every outgoing
// connection of the processes beside it take their ports there, so a port picked there and let go
// could be theirs before the server binds it, and a connection to it could even meet itself.
inline quint16 freePort() {
    static std::mt19937 random{std::random_device{}()};
    std::uniform_int_distribution<int> below(20000, 32000);
    for (int attempt = 0; attempt < 64; ++attempt) {
        QTcpServer probe;
        if (probe.listen(QHostAddress::LocalHost, quint16(below(random)))) return probe.serverPort();
    }
    QTcpServer probe;
    probe.listen(QHostAddress::LocalHost, 0);
    return probe.serverPort();
}

class TestWebServer {
public:
    static constexpr const char* kPage = "<html>a page carried by the stand-in core</html>";
    static constexpr const char* kHeldStart = "first half, ";
    static constexpr const char* kHeldEnd = "second half";

    qint64 received = 0, sent = 0;     // every byte in either direction
    std::vector<std::string> requests; // request lines, in arrival order
    bool holding = false;              // a "/hold" answer waits for release()

    TestWebServer() {
        server_.listen(QHostAddress::LocalHost, 0);
        QObject::connect(&server_, &QTcpServer::newConnection, &server_, [this] {
            while (QTcpSocket* s = server_.nextPendingConnection())
                QObject::connect(s, &QTcpSocket::readyRead, s, [this, s] { onData(s); });
        });
    }
    quint16 port() const { return server_.serverPort(); }
    void release() {
        holding = false;
        if (held_) send(held_, kHeldEnd, true);
        held_ = nullptr;
    }

private:
    void send(QTcpSocket* s, const QByteArray& bytes, bool last) {
        sent += std::max<qint64>(0, s->write(bytes));
        if (last) s->disconnectFromHost();
    }
    void onData(QTcpSocket* s) {
        const QByteArray bytes = s->readAll();
        received += bytes.size();
        QByteArray& head = heads_[s];
        head += bytes;
        if (!head.contains("\r\n\r\n")) return;
        const QByteArray line = head.left(head.indexOf("\r\n"));
        head.clear();
        requests.push_back(line.toStdString());
        if (line.startsWith("HEAD "))
            return send(s, "HTTP/1.1 204 No Content\r\nConnection: close\r\n\r\n", true);
        if (line.contains(" /hold ")) {
            const QByteArray body = QByteArray(kHeldStart) + kHeldEnd;
            send(s,
                 "HTTP/1.1 200 OK\r\nContent-Length: " + QByteArray::number(body.size()) + "\r\n\r\n" +
                     kHeldStart,
                 false);
            holding = true;
            held_ = s;
            return;
        }
        const QByteArray body(kPage);
        send(s,
             "HTTP/1.1 200 OK\r\nContent-Type: text/html\r\nContent-Length: " +
                 QByteArray::number(body.size()) + "\r\nConnection: close\r\n\r\n" + body,
             true);
    }

    QTcpServer server_;
    std::map<QTcpSocket*, QByteArray> heads_;
    QTcpSocket* held_ = nullptr;
};

class TestUpstream {
public:
    enum class Kind { socks5, http };
    static constexpr const char* kUser = "up-user";
    static constexpr const char* kPassword = "up-secret";

    std::vector<std::string> targets; // destination names as the clients gave them

    TestUpstream(Kind kind, quint16 destinationPort) : kind_(kind), destinationPort_(destinationPort) {
        server_.listen(QHostAddress::LocalHost, 0);
        QObject::connect(&server_, &QTcpServer::newConnection, &server_, [this] {
            while (QTcpSocket* s = server_.nextPendingConnection()) {
                auto link = std::make_shared<Link>();
                QObject::connect(s, &QTcpSocket::readyRead, s, [this, s, link] { onData(s, *link); });
            }
        });
    }
    quint16 port() const { return server_.serverPort(); }

private:
    struct Link {
        QByteArray buffer;
        int step = 0;
        QTcpSocket* remote = nullptr;
    };

    void onData(QTcpSocket* s, Link& link) {
        link.buffer += s->readAll();
        if (link.remote) {
            link.remote->write(std::exchange(link.buffer, {}));
            return;
        }
        if (kind_ == Kind::http) {
            const qsizetype end = link.buffer.indexOf("\r\n\r\n");
            if (end < 0) return;
            const QByteArray target = link.buffer.split(' ').value(1);
            link.buffer.remove(0, end + 4);
            return open(s, link, target.left(target.lastIndexOf(':')).toStdString(),
                        "HTTP/1.1 200 OK\r\n\r\n");
        }
        auto byte = [&](qsizetype i) { return static_cast<unsigned char>(link.buffer[i]); };
        if (link.step == 0 && link.buffer.size() >= 2 && link.buffer.size() >= 2 + byte(1)) {
            const bool offered = link.buffer.mid(2, byte(1)).contains('\x02');
            link.buffer.remove(0, 2 + byte(1));
            s->write(offered ? QByteArray("\x05\x02", 2) : QByteArray("\x05\xff", 2));
            link.step = 1;
        }
        if (link.step == 1 && link.buffer.size() >= 2 && link.buffer.size() >= 3 + byte(1) &&
            link.buffer.size() >= 3 + byte(1) + byte(2 + byte(1))) {
            const qsizetype u = byte(1), p = byte(2 + u);
            const bool ok = link.buffer.mid(2, u) == kUser && link.buffer.mid(3 + u, p) == kPassword;
            link.buffer.remove(0, 3 + u + p);
            s->write(ok ? QByteArray("\x01\x00", 2) : QByteArray("\x01\x01", 2));
            if (!ok) return s->disconnectFromHost();
            link.step = 2;
        }
        if (link.step == 2 && link.buffer.size() >= 5 && byte(3) == 0x03 &&
            link.buffer.size() >= 7 + byte(4)) {
            const std::string host = link.buffer.mid(5, byte(4)).toStdString();
            link.buffer.remove(0, 7 + byte(4));
            open(s, link, host, QByteArray("\x05\x00\x00\x01\x00\x00\x00\x00\x00\x00", 10));
        }
    }

    void open(QTcpSocket* s, Link& link, const std::string& host, const QByteArray& reply) {
        targets.push_back(host);
        auto* remote = new QTcpSocket(s);
        link.remote = remote;
        QObject::connect(remote, &QTcpSocket::connected, s, [s, remote, reply, &link] {
            s->write(reply);
            if (!link.buffer.isEmpty()) remote->write(std::exchange(link.buffer, {}));
        });
        QObject::connect(remote, &QTcpSocket::readyRead, s, [s, remote] { s->write(remote->readAll()); });
        QObject::connect(remote, &QTcpSocket::disconnected, s, [s] { s->disconnectFromHost(); });
        QObject::connect(s, &QTcpSocket::disconnected, remote, [remote] { remote->disconnectFromHost(); });
        remote->connectToHost(QHostAddress::LocalHost, destinationPort_);
    }

    Kind kind_;
    quint16 destinationPort_;
    QTcpServer server_;
};

} // namespace orbelle::test
