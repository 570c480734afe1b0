// A private X server (Xvfb) for one test's helper processes, so a program that needs a real
// display never meets the desktop's own. Xvfb picks a free display number and reports it.
//
//   XvfbServer x;
//   if (!XvfbServer::available()) GTEST_SKIP() << "no Xvfb";
//   const QString display = x.start();          // ":37"; empty when it did not start
//   env.insert("DISPLAY", display);
#pragma once

#include <QByteArray>
#include <QProcess>
#include <QStandardPaths>
#include <QString>

namespace orbelle::test {

class XvfbServer {
public:
    XvfbServer() = default;
    XvfbServer(const XvfbServer&) = delete;
    XvfbServer& operator=(const XvfbServer&) = delete;
    ~XvfbServer() { stop(); }

    static bool available() { return !QStandardPaths::findExecutable("Xvfb").isEmpty(); }

    // Starts the server with one screen of `size` ("1280x800x24") and answers its display name.
    QString start(const QString& size = QStringLiteral("1280x800x24")) {
        // -displayfd 1: the chosen display number arrives on standard output once the server
        // accepts connections, so no fixed number can clash with another test's server.
        server_.start("Xvfb", {"-displayfd", "1", "-screen", "0", size, "-nolisten", "tcp", "-noreset"});
        if (!server_.waitForStarted(5000)) return {};
        QByteArray number;
        while (!number.contains('\n') && server_.waitForReadyRead(10000))
            number += server_.readAllStandardOutput();
        number = number.trimmed();
        if (number.isEmpty()) {
            stop();
            return {};
        }
        display_ = ":" + QString::fromLatin1(number);
        return display_;
    }

    QString display() const { return display_; }

    void stop() {
        if (server_.state() == QProcess::NotRunning) return;
        server_.terminate();
        if (!server_.waitForFinished(3000)) {
            server_.kill();
            server_.waitForFinished(3000);
        }
    }

private:
    QProcess server_;
    QString display_;
};

} // namespace orbelle::test
