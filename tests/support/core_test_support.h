// Helpers of the core bridge tests: bounded waits on the event loop, a private home directory for
// the path service, and an in-process peer that plays the core's end of the socket.
#pragma once

#include "app/common/app_path.h"
#include "app/common/json.h"
#include "tests/support/temp_dir.h"

#include <QByteArray>
#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QLocalSocket>
#include <QtEndian>

#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace orbelle::test {

using Json = nlohmann::ordered_json;

// Runs the event loop until `done` holds or `ms` of real time passed; the result is `done()`.
inline bool waitUntil(const std::function<bool()>& done, int ms = 5000) {
    QDeadlineTimer deadline(ms);
    while (!done()) {
        if (deadline.hasExpired()) return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    }
    return true;
}

// Turns the event loop a few times without waiting for anything in particular.
inline void spinEvents(int turns = 5) {
    for (int i = 0; i < turns; ++i)
        QCoreApplication::processEvents(QEventLoop::AllEvents);
}

// A path service whose home directory lies in a temporary directory, the application's while alive.
class TestHome {
public:
    TestHome() {
        AppPath::Platform p;
        const std::string root = dir_.path().string();
        p.supportDirectory = [root] { return root + "/home"; };
        p.temporaryDirectory = [root] { return root + "/tmp"; };
        p.downloadDirectory = [root]() -> std::optional<std::string> { return root + "/downloads"; };
        p.cacheDirectory = [root] { return root + "/cache"; };
        p.executablePath = [] { return std::string("/opt/orbelle/bin/Orbelle"); };
        path_ = std::make_unique<AppPath>(p);
        scope_.emplace(std::vector<ServiceOverride>{appPathService.overrideWith(*path_)});
    }
    std::filesystem::path home() const { return dir_.path() / "home"; }
    std::filesystem::path responses() const { return home() / "responses"; }
    std::filesystem::path root() const { return dir_.path(); }

private:
    TempDir dir_;
    std::unique_ptr<AppPath> path_;
    std::optional<ServiceScope> scope_;
};

// The core's end of the socket, inside the test process: framed documents in both directions.
class FakePeer {
public:
    bool connectTo(const std::string& path) {
        QObject::connect(&socket_, &QLocalSocket::readyRead, &socket_, [this] { read(); });
        socket_.connectToServer(QString::fromStdString(path));
        return socket_.waitForConnected(2000);
    }
    void sendRaw(const QByteArray& bytes) {
        char header[4];
        qToBigEndian<quint32>(static_cast<quint32>(bytes.size()), header);
        socket_.write(header, 4);
        socket_.write(bytes);
        socket_.flush();
    }
    void send(const Json& document) { sendRaw(QByteArray::fromStdString(document.dump())); }
    void disconnect() { socket_.disconnectFromServer(); }
    bool connected() const { return socket_.state() == QLocalSocket::ConnectedState; }

    std::vector<QByteArray> frames; // as received
    Json request(std::size_t i) const { return Json::parse(frames.at(i).toStdString()); }
    bool waitForFrames(std::size_t n, int ms = 5000) {
        return waitUntil([&] { return frames.size() >= n; }, ms);
    }

private:
    void read() {
        buffer_.append(socket_.readAll());
        while (buffer_.size() >= 4) {
            const auto length = qFromBigEndian<quint32>(buffer_.constData());
            if (buffer_.size() < 4 + static_cast<qsizetype>(length)) break;
            frames.push_back(buffer_.mid(4, length));
            buffer_.remove(0, 4 + static_cast<qsizetype>(length));
        }
    }

    QLocalSocket socket_;
    QByteArray buffer_;
};

} // namespace orbelle::test
