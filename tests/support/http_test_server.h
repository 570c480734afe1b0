// A scriptable HTTP/1.1 server on 127.0.0.1 for the request client's tests: each path answers with
// the status, headers and body it was given; a held route sends its headers and the first part of
// its body, then nothing more; a deferred route answers only when the test releases it. Every
// request's line and headers are kept.
#pragma once

#include <QByteArray>
#include <QHostAddress>
#include <QPointer>
#include <QTcpServer>
#include <QTcpSocket>

#include <map>
#include <string>
#include <vector>

namespace orbelle::test {

class HttpTestServer {
public:
    struct Route {
        int status = 200;
        std::vector<std::pair<std::string, std::string>> headers;
        QByteArray body;
        bool hold = false;  // send half the body, then stall
        bool defer = false; // answer in full once release() is called for the path
    };
    struct Seen {
        std::string method, target;
        std::map<std::string, std::string> headers; // lower-case names
    };

    std::vector<Seen> requests;

    HttpTestServer() {
        server_.listen(QHostAddress::LocalHost, 0);
        QObject::connect(&server_, &QTcpServer::newConnection, &server_, [this] {
            while (QTcpSocket* s = server_.nextPendingConnection()) {
                QObject::connect(s, &QTcpSocket::readyRead, s, [this, s] { onData(s); });
                QObject::connect(s, &QTcpSocket::disconnected, s, &QObject::deleteLater);
            }
        });
    }
    quint16 port() const { return server_.serverPort(); }
    std::string url(const std::string& path, const std::string& host = "127.0.0.1") const {
        return "http://" + host + ":" + std::to_string(port()) + path;
    }
    void route(const std::string& path, Route r) { routes_[path] = std::move(r); }
    // Answers the requests waiting on a deferred route; how many there were.
    int release(const std::string& path) {
        int answered = 0;
        for (auto it = deferred_.begin(); it != deferred_.end();) {
            if (it->path != path) {
                ++it;
                continue;
            }
            if (it->socket) answer(it->socket, it->route);
            it = deferred_.erase(it);
            ++answered;
        }
        return answered;
    }

private:
    void onData(QTcpSocket* s) {
        QByteArray& head = heads_[s];
        head += s->readAll();
        const qsizetype end = head.indexOf("\r\n\r\n");
        if (end < 0) return;
        const QList<QByteArray> lines = head.left(end).split('\n');
        head.clear();
        Seen seen;
        const QList<QByteArray> start = lines.value(0).trimmed().split(' ');
        seen.method = start.value(0).toStdString();
        seen.target = start.value(1).toStdString();
        for (qsizetype i = 1; i < lines.size(); ++i) {
            const QByteArray line = lines[i].trimmed();
            const qsizetype colon = line.indexOf(':');
            if (colon > 0)
                seen.headers[line.left(colon).toLower().toStdString()] =
                    line.mid(colon + 1).trimmed().toStdString();
        }
        requests.push_back(seen);
        std::string path = seen.target;
        if (path.rfind("http://", 0) == 0) path = path.substr(path.find('/', 7));
        path = path.substr(0, path.find('?'));
        const auto it = routes_.find(path);
        Route r = it == routes_.end() ? Route{404, {}, "not found"} : it->second;
        if (r.defer) {
            deferred_.push_back({path, QPointer<QTcpSocket>(s), r});
            return;
        }
        answer(s, r);
    }
    void answer(QTcpSocket* s, const Route& r) {
        QByteArray out = "HTTP/1.1 " + QByteArray::number(r.status) + " X\r\n";
        for (const auto& [name, value] : r.headers)
            out += QByteArray::fromStdString(name) + ": " + QByteArray::fromStdString(value) + "\r\n";
        out += "Content-Length: " + QByteArray::number(r.body.size()) + "\r\nConnection: close\r\n\r\n";
        if (r.hold) {
            s->write(out + r.body.left(r.body.size() / 2));
            return;
        }
        s->write(out + r.body);
        s->disconnectFromHost();
    }

    QTcpServer server_;
    std::map<std::string, Route> routes_;
    std::map<QTcpSocket*, QByteArray> heads_;
    struct Deferred {
        std::string path;
        QPointer<QTcpSocket> socket;
        Route route;
    };
    std::vector<Deferred> deferred_;
};

} // namespace orbelle::test
