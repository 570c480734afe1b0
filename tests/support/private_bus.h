// A private D-Bus session bus for one test (`dbus-daemon --session`), so tests never touch the
// desktop's own bus.
#pragma once

#include <QByteArray>
#include <QProcess>
#include <QStandardPaths>
#include <QString>

namespace orbelle::test {

class PrivateSessionBus {
public:
    PrivateSessionBus() = default;
    PrivateSessionBus(const PrivateSessionBus&) = delete;
    PrivateSessionBus& operator=(const PrivateSessionBus&) = delete;
    ~PrivateSessionBus() { stop(); }

    static bool available() { return !QStandardPaths::findExecutable("dbus-daemon").isEmpty(); }

    // Starts the daemon and answers its address; empty when it did not start.
    QString start() {
        daemon_.start("dbus-daemon", {"--session", "--nofork", "--print-address"});
        if (!daemon_.waitForStarted(5000)) return {};
        QByteArray address;
        while (!address.contains('\n') && daemon_.waitForReadyRead(5000))
            address += daemon_.readAllStandardOutput();
        return QString::fromUtf8(address).trimmed();
    }

    void stop() {
        if (daemon_.state() == QProcess::NotRunning) return;
        daemon_.kill();
        daemon_.waitForFinished(5000);
    }

private:
    QProcess daemon_;
};

} // namespace orbelle::test
