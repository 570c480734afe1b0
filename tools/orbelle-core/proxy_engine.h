// The stand-in core's traffic: the mixed port, every connection from its handshake to its close,
// the byte counters behind the traffic and connection methods, and delay tests.
#pragma once

#include "tools/orbelle-core/core_state.h"
#include "tools/orbelle-core/mixed_inbound.h"
#include "tools/orbelle-core/outbound.h"

#include <QTimer>

#include <cstddef>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <utility>

class QTcpServer;

namespace orbelle::standin {

class DelayProbe;

struct EngineLimits {
    // Counted apart, so that clients which never finish their greeting cannot crowd out streams.
    std::size_t maxConnections = 256; // past the handshake (dialing or relaying) at once
    std::size_t maxHandshakes = 512;  // accepted and not yet a complete proxy request
    int handshakeMs = 2'000;          // from accept to a complete proxy request
    int dialMs = 10'000;              // to open the stream to the destination
    int idleMs = 300'000;             // an open stream carrying nothing for this long is closed
};

class ProxyEngine {
public:
    explicit ProxyEngine(CoreState& state);
    ~ProxyEngine();
    ProxyEngine(const ProxyEngine&) = delete;
    ProxyEngine& operator=(const ProxyEngine&) = delete;

    EngineLimits limits;

    // Opens the mixed port; CoreError "listener_failed" when it cannot be bound.
    void start();
    // Closes the port and every connection.
    void stop();
    bool listening() const { return listening_; }
    // The settings changed: a listening port moves to the new port or address.
    void reconfigure();

    // "up" and "down": bytes per second over the last second, or since the last reset.
    Json traffic(bool total, bool onlyProxy) const;
    void resetTraffic();
    Json connectionList() const; // {"downloadTotal", "uploadTotal", "connections": [...]}
    std::size_t connectionCount() const;
    void closeConnection(const std::string& id);
    void closeAll(const std::string& why);

    // Answers with a delay record {"name", "url", "value"} once the test ended.
    void testDelay(const std::string& proxyName, const std::string& url, int timeoutMs,
                   std::function<void(Json)> reply);

private:
    struct Session;
    struct Counters {
        long long up = 0, down = 0;
    };

    bool bind(std::string& error);
    void onNewConnections();
    void onRequest(quint64 serial, InboundRequest request);
    void onDialed(quint64 serial, DialResult result);
    void onBytes(Session& session, qint64 up, qint64 down);
    void finish(quint64 serial, const std::string& why);
    void tick();
    Session* find(quint64 serial);
    // Sessions still in their handshake, and those past it.
    std::pair<std::size_t, std::size_t> sessionCounts() const;
    std::string refusalReason(std::size_t handshakes) const;
    std::string describe(const Session& session) const;
    Json tracker(const Session& session) const;

    CoreState& state_;
    std::unique_ptr<QTcpServer> server_;
    bool listening_ = false;
    long long boundPort_ = -1;
    bool boundLan_ = false;
    quint64 nextSerial_ = 0;
    std::map<quint64, std::unique_ptr<Session>> sessions_;
    std::map<quint64, std::unique_ptr<DelayProbe>> probes_;
    Counters total_, totalProxied_, rate_, rateProxied_, lastTotal_, lastProxied_;
    QTimer ticker_;
    std::shared_ptr<int> alive_ = std::make_shared<int>(0);
};

} // namespace orbelle::standin
