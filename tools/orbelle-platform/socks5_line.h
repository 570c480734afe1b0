// The demo account's line: a SOCKS5 proxy on 127.0.0.1 with a user name and password, which opens
// every CONNECT to the destination it names and relays the bytes both ways. Only loopback clients
// reach it, and only with the run's credentials.
#pragma once

#include <QTcpServer>

#include <memory>
#include <string>

class QTcpSocket;

namespace orbelle::standin {

class StandInSocks5Line : public QObject {
    Q_OBJECT
public:
    StandInSocks5Line(std::string user, std::string password, QObject* parent = nullptr);
    // Listens on 127.0.0.1 at a port the system picks (or the one given).
    bool start(quint16 port = 0);
    quint16 port() const { return server_.serverPort(); }
    const std::string& user() const { return user_; }
    const std::string& password() const { return password_; }
    std::size_t connectionsOpened() const { return opened_; }

private:
    struct Link;
    void onClientData(QTcpSocket* client, const std::shared_ptr<Link>& shared);

    QTcpServer server_;
    std::string user_;
    std::string password_;
    std::size_t opened_ = 0;
};

} // namespace orbelle::standin
