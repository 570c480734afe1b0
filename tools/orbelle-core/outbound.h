// Opening a TCP stream to a destination through one outbound: directly, refused, or through a SOCKS5
// or HTTP upstream proxy. Other proxy types are known by name only and fail with a clear message.
#pragma once

#include "tools/orbelle-core/core_state.h"

#include <QByteArray>
#include <QTcpSocket>
#include <QTimer>

#include <functional>
#include <memory>
#include <string>

namespace orbelle::standin {

struct Outbound {
    enum class Kind { direct, reject, drop, socks5, http, unusable };
    Kind kind = Kind::unusable;
    std::string name;
    std::string server;
    quint16 port = 0;
    std::string username, password;
    std::string problem; // why an unusable outbound cannot carry anything
};

// The outbound a leaf name (a built-in, a proxy, or a group that led nowhere) stands for.
Outbound outboundNamed(const CoreState& state, const std::string& name);

enum class DialError { none, rejected, dropped, refused, unreachable, timedOut, failed };

struct DialResult {
    std::unique_ptr<QTcpSocket> socket; // connected to the destination through the outbound
    QByteArray early;                   // bytes the destination sent before the stream was handed over
    DialError error = DialError::none;
    std::string message;
};

// One attempt. `done` runs once, always later on the event loop, never after the attempt was
// destroyed; destroying the attempt cancels it.
class Dial {
public:
    using Done = std::function<void(DialResult)>;

    Dial(const Outbound& outbound, std::string host, quint16 port, int timeoutMs, Done done);
    ~Dial();
    Dial(const Dial&) = delete;
    Dial& operator=(const Dial&) = delete;

private:
    enum class Step { connecting, greeting, authenticating, requesting };

    void onConnected();
    void onReadyRead();
    void onSocks5Data();
    void onHttpData();
    void fail(DialError error, std::string message);
    void succeed();
    void deliver(std::shared_ptr<DialResult> result);

    Outbound outbound_;
    std::string host_;
    quint16 port_;
    Done done_;
    std::unique_ptr<QTcpSocket> socket_;
    QTimer timer_;
    QByteArray buffer_;
    Step step_ = Step::connecting;
    std::shared_ptr<int> alive_ = std::make_shared<int>(0);
};

// "host:port", with brackets around an IPv6 literal.
std::string hostPort(const std::string& host, quint16 port);

} // namespace orbelle::standin
