// The first bytes of one client of the mixed port: a SOCKS5 handshake (no authentication, or user
// name and password when credentials are set) or an HTTP proxy request (CONNECT, or a plain request
// in absolute form, which is rewritten for the origin server and closed after one exchange).
#pragma once

#include "tools/orbelle-core/outbound.h"

#include <QByteArray>
#include <QTcpSocket>
#include <QTimer>

#include <functional>
#include <string>
#include <vector>

namespace orbelle::standin {

struct InboundRequest {
    std::string host;
    quint16 port = 0;
    std::string protocol; // "HTTP", "HTTP CONNECT" or "SOCKS5"
    QByteArray forward;   // bytes for the destination: the rewritten plain request, and what followed
};

class MixedInbound {
public:
    using OnRequest = std::function<void(InboundRequest)>;
    using OnEnd = std::function<void(const std::string& why)>; // the client is done with; once

    // `credentials` holds "user:password" entries; empty means no authentication.
    MixedInbound(QTcpSocket* client, std::vector<std::string> credentials, int timeoutMs, OnRequest onRequest,
                 OnEnd onEnd);
    ~MixedInbound();
    MixedInbound(const MixedInbound&) = delete;
    MixedInbound& operator=(const MixedInbound&) = delete;

    // After the request: the stream is open; the client socket is handed over and no longer watched.
    void accept();
    // After the request: tells the client why not, then ends.
    void refuse(DialError error, const std::string& message);

private:
    enum class Step { first, socksGreeting, socksAuth, socksRequest, http, waiting, closing };

    void onReadyRead();
    void onSocks();
    void onHttp();
    void reply(const QByteArray& bytes, const std::string& why); // then closes
    void httpError(int status, const std::string& reason, const std::string& message,
                   const std::string& extra = {});
    void end(const std::string& why);
    bool allowed(const std::string& userColonPassword) const;
    void release();

    QTcpSocket* client_;
    std::vector<std::string> credentials_;
    OnRequest onRequest_;
    OnEnd onEnd_;
    QTimer timer_;
    QByteArray buffer_;
    Step step_ = Step::first;
    std::string protocol_;
    std::string closingWhy_;
    std::vector<QMetaObject::Connection> connections_;
};

} // namespace orbelle::standin
