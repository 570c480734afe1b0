// Carries bytes both ways between an accepted client and its destination. Reading from one side
// pauses while the other side still has a window's worth to write, so a slow peer holds back the
// fast one instead of filling memory; a connection quiet for the idle time-out is closed.
#pragma once

#include <QByteArray>
#include <QTcpSocket>
#include <QTimer>

#include <functional>
#include <memory>
#include <string>

namespace orbelle::standin {

class Relay {
public:
    using OnBytes = std::function<void(qint64 up, qint64 down)>;
    using OnClosed = std::function<void(const std::string& why)>; // once, on a later turn of the loop

    // `toRemote` and `toClient` are bytes already received that go out first.
    Relay(std::unique_ptr<QTcpSocket> client, std::unique_ptr<QTcpSocket> remote, const QByteArray& toRemote,
          const QByteArray& toClient, int idleMs, OnBytes onBytes, OnClosed onClosed);
    ~Relay();
    Relay(const Relay&) = delete;
    Relay& operator=(const Relay&) = delete;

    // Ends both sides at once.
    void abort(const std::string& why);

private:
    void pump(QTcpSocket* from, QTcpSocket* to, bool upward);
    void send(QTcpSocket* to, const QByteArray& bytes, bool upward);
    void checkEnd();
    void wire(QTcpSocket* from, QTcpSocket* to, bool upward);

    std::unique_ptr<QTcpSocket> client_, remote_;
    QTimer idle_;
    OnBytes onBytes_;
    OnClosed onClosed_;
    std::shared_ptr<int> alive_ = std::make_shared<int>(0);
};

} // namespace orbelle::standin
