/*
 * Takes clients in on one mixed port and carries each as a session through handshake, routing,
 * dial, relay and close. Callbacks that move a session on hold its serial and look it up through
 * find(), so an event for a session already erased does nothing. Relayed bytes go into the
 * session's counters and the engine's totals, from which a one-second timer derives rates and
 * traffic events. start() must succeed before the timer runs or reconfigure() has an effect.
 */
#include "tools/orbelle-core/proxy_engine.h"

#include "tools/orbelle-core/delay_probe.h"
#include "tools/orbelle-core/later.h"
#include "tools/orbelle-core/relay.h"
#include "tools/orbelle-core/router.h"

#include <QHostAddress>
#include <QTcpServer>
#include <QUuid>

namespace orbelle::standin {
namespace {

// Parses the text without any name lookup, so "example.com" gives a null address and false.
bool isAddress(const std::string& host) {
    return !QHostAddress(QString::fromStdString(host)).isNull();
}

// Nests the outbound inside its groups, outermost first: chains {A, G1, G2} become "G2[G1[A]]",
// with size - 1 = 2 closing brackets.
std::string chainText(const Route& route) {
    std::string text;
    for (auto it = route.chains.rbegin(); it != route.chains.rend(); ++it)
        text += (text.empty() ? "" : "[") + *it;
    // The size is unsigned, so without this test an empty chain would wrap to a huge bracket
    // count.
    return text + std::string(route.chains.size() > 1 ? route.chains.size() - 1 : 0, ']');
}

} // namespace

// The members show the stage: `inbound` during the handshake, then `requested` and `dial`, then
// `relay`. A set `relay` is what marks an open connection; by then `client` is null, as the relay
// owns the socket.
struct ProxyEngine::Session {
    quint64 serial = 0;
    std::string id = QUuid::createUuid().toString(QUuid::WithoutBraces).toStdString();
    std::string start = isoNow();
    std::string source;
    quint16 sourcePort = 0;
    // Destroyed in reverse: the relay and the handshake go before the client socket they use.
    std::unique_ptr<QTcpSocket> client;
    std::unique_ptr<MixedInbound> inbound;
    std::unique_ptr<Dial> dial;
    std::unique_ptr<Relay> relay;
    bool requested = false; // the handshake is over
    InboundRequest request;
    Route route;
    bool proxied = false;
    std::string remote;
    // Two separate baselines: tick* holds the counts at the last tick and gives the speeds,
    // reported* holds the counts last sent by tick() and tells whether there is news.
    long long up = 0, down = 0, reportedUp = 0, reportedDown = 0, tickUp = 0, tickDown = 0;
    long long upSpeed = 0, downSpeed = 0;

    ~Session() {
        relay.reset();
        dial.reset();
        inbound.reset();
        if (client) {
            // Disconnected first, so that abort() cannot signal into a session being destroyed.
            // deleteLater() is used because the socket may be the sender of the signal now
            // running.
            QObject::disconnect(client.get(), nullptr, nullptr, nullptr);
            client->abort();
            client.release()->deleteLater();
        }
    }
};

// Only wires the timer; start() sets it going.
ProxyEngine::ProxyEngine(CoreState& state) : state_(state) {
    ticker_.setInterval(1000);
    QObject::connect(&ticker_, &QTimer::timeout, &ticker_, [this] { tick(); });
}

// Clears the maps without finish(), so no closing events or log lines are sent. It happens here,
// while the members that callbacks use still exist.
ProxyEngine::~ProxyEngine() {
    probes_.clear();
    sessions_.clear();
}

// Makes the listener fit the current settings. Sessions already accepted are not touched when the
// port moves, and a port that is switched off counts as success.
bool ProxyEngine::bind(std::string& error) {
    const bool lan = state_.runtime.value("allow-lan", false);
    const long long port = state_.mixedPort;
    if (server_ && port == boundPort_ && lan == boundLan_) return true;
    // The old listener goes first, since a switch from loopback to all addresses on the same port
    // could clash with it.
    server_.reset();
    boundPort_ = port;
    boundLan_ = lan;
    // Port 0 would make listen() pick a free port, and 65536 would be cast to 0, so both end here.
    if (port <= 0 || port > 65535) {
        state_.log("info", "The mixed port is off");
        return true;
    }
    // Reachable from the local network only when the user allowed it.
    const QHostAddress address =
        lan ? QHostAddress(QHostAddress::AnyIPv4) : QHostAddress(QHostAddress::LocalHost);
    auto server = std::make_unique<QTcpServer>();
    if (!server->listen(address, static_cast<quint16>(port))) {
        error = "Unable to listen on " + address.toString().toStdString() + ":" + std::to_string(port) +
                ": " + server->errorString().toStdString();
        // The previous listener is already closed, so a failed move leaves no port open; the next
        // call tries again.
        boundPort_ = -1;
        return false;
    }
    QObject::connect(server.get(), &QTcpServer::newConnection, server.get(), [this] { onNewConnections(); });
    server_ = std::move(server);
    state_.log("info",
               "Listening on mixed port " + std::to_string(port) + " at " + address.toString().toStdString());
    return true;
}

void ProxyEngine::start() {
    std::string error;
    if (!bind(error)) {
        state_.log("error", error);
        throw CoreError("listener_failed", error);
    }
    // Set only after a successful bind, so reconfigure() stays idle after a failed start.
    listening_ = true;
    ticker_.start();
}

void ProxyEngine::stop() {
    listening_ = false;
    // Closed before the sessions, so no new client can arrive while they are ended.
    server_.reset();
    boundPort_ = -1;
    ticker_.stop();
    // With the timer stopped, the rates would otherwise stay at their last values. The totals are
    // kept.
    rate_ = rateProxied_ = {};
    closeAll("listener stopped");
    state_.log("info", "Listeners stopped");
}

// Unlike start(), a failure is only logged, and `listening_` stays true so that a later change of
// settings tries again.
void ProxyEngine::reconfigure() {
    std::string error;
    if (listening_ && !bind(error)) state_.log("error", error);
}

void ProxyEngine::onNewConnections() {
    // One signal may stand for several waiting connections, so the queue is emptied.
    while (QTcpSocket* accepted = server_->nextPendingConnection()) {
        std::unique_ptr<QTcpSocket> socket(accepted);
        // Qt makes the socket a child of the server. Detached, it has one owner and outlives a
        // listener that is replaced.
        socket->setParent(nullptr);
        const std::string peer = hostPort(socket->peerAddress().toString().toStdString(), socket->peerPort());
        // Counted anew for each client, so those added by this loop are included: with the default
        // limit of 512, the 513th unfinished handshake is refused.
        const auto [handshakes, streams] = sessionCounts();
        if (handshakes >= limits.maxHandshakes || streams >= limits.maxConnections) {
            state_.log("warning", "[TCP] " + peer + " refused: " + refusalReason(handshakes));
            socket->abort();
            continue;
        }
        auto session = std::make_unique<Session>();
        const quint64 serial = session->serial = ++nextSerial_;
        session->source = socket->peerAddress().toString().toStdString();
        session->sourcePort = socket->peerPort();
        session->client = std::move(socket);
        // Read at accept time, so a change of credentials applies to later clients only. Entries
        // that are not strings are skipped.
        std::vector<std::string> credentials;
        if (state_.runtime.contains("authentication") && state_.runtime["authentication"].is_array())
            for (const Json& entry : state_.runtime["authentication"])
                if (entry.is_string()) credentials.push_back(entry.get<std::string>());
        session->inbound = std::make_unique<MixedInbound>(
            session->client.get(), std::move(credentials), limits.handshakeMs,
            [this, serial](InboundRequest request) { onRequest(serial, std::move(request)); },
            [this, serial](const std::string& why) {
                // Called from the client socket's own signal: the session goes on a later turn.
                if (Session* s = find(serial); s && why == "authentication failed")
                    state_.log("warning",
                               "[TCP] " + hostPort(s->source, s->sourcePort) + " authentication failed");
                later(alive_, [this, serial, why] { finish(serial, why); });
            });
        sessions_[serial] = std::move(session);
    }
}

void ProxyEngine::onRequest(quint64 serial, InboundRequest request) {
    Session* s = find(serial);
    if (!s) return;
    // Streams may have filled up while this handshake ran.
    if (const auto [handshakes, streams] = sessionCounts(); streams >= limits.maxConnections) {
        state_.log("warning",
                   "[TCP] " + hostPort(s->source, s->sourcePort) + " refused: " + refusalReason(handshakes));
        // `requested` is still false, so the session keeps counting as a handshake until it is
        // finished.
        s->inbound->refuse(DialError::dropped, "too many connections");
        return;
    }
    // From here the session takes a stream slot, even while it is still dialing.
    s->requested = true;
    s->request = std::move(request);
    s->route = routeFor(state_, s->request.host);
    const Outbound outbound = outboundNamed(state_, s->route.outbound);
    s->proxied = outbound.kind != Outbound::Kind::direct;
    s->dial =
        std::make_unique<Dial>(outbound, s->request.host, s->request.port, limits.dialMs,
                               [this, serial](DialResult result) { onDialed(serial, std::move(result)); });
}

void ProxyEngine::onDialed(quint64 serial, DialResult result) {
    Session* s = find(serial);
    if (!s) return;
    s->dial.reset();
    if (result.error != DialError::none) {
        // These two outcomes are logged as information, without the message; other errors are
        // warnings that include it.
        const bool refused = result.error == DialError::rejected || result.error == DialError::dropped;
        state_.log(refused ? "info" : "warning",
                   describe(*s) + (refused ? " rejected" : " error: " + result.message));
        s->inbound->refuse(result.error, result.message);
        return;
    }
    // The inbound works on the client socket through a raw pointer, so it must be done and gone
    // before the relay takes the socket over.
    s->inbound->accept();
    s->inbound.reset();
    // Read now, because the socket is moved away in the next statement.
    s->remote = result.socket->peerAddress().toString().toStdString();
    // The byte callback may hold `s` directly, since the session owns the relay. The relay's
    // constructor sends the forwarded and early bytes at once, so the "request" event below can
    // already show traffic.
    s->relay = std::make_unique<Relay>(
        std::move(s->client), std::move(result.socket), s->request.forward, result.early, limits.idleMs,
        [this, s](qint64 up, qint64 down) { onBytes(*s, up, down); },
        [this, serial](const std::string& why) { finish(serial, why); });
    s->request.forward.clear();
    state_.event("request", tracker(*s));
    state_.log("info", describe(*s));
}

// Proxied bytes are counted in both totals, so direct traffic is the difference between them.
void ProxyEngine::onBytes(Session& s, qint64 up, qint64 down) {
    s.up += up;
    s.down += down;
    total_.up += up;
    total_.down += down;
    if (s.proxied) {
        totalProxied_.up += up;
        totalProxied_.down += down;
    }
}

// Does nothing for an unknown serial, so a second call is harmless. The relay reports its end on a
// later turn, which lets this destroy it from that callback.
void ProxyEngine::finish(quint64 serial, const std::string& why) {
    Session* s = find(serial);
    if (!s) return;
    if (s->relay) {
        // Sends the final counts, as the last tick may be up to a second old: 5000 B then and 5600
        // B now gives 5600.
        state_.event("requestTraffic",
                     Json::array({{{"id", s->id}, {"upload", s->up}, {"download", s->down}}}));
        state_.log("info", describe(*s) + " closed (" + why + "): up " + std::to_string(s->up) + " B, down " +
                               std::to_string(s->down) + " B");
    }
    sessions_.erase(serial);
}

std::string ProxyEngine::describe(const Session& s) const {
    std::string text =
        "[TCP] " + hostPort(s.source, s.sourcePort) + " --> " + hostPort(s.request.host, s.request.port);
    // The rule is empty outside rule mode or when none matched; otherwise this adds, say, " match
    // DomainSuffix(example.com)".
    if (!s.route.rule.empty())
        text +=
            " match " + s.route.rule + (s.route.rulePayload.empty() ? "" : "(" + s.route.rulePayload + ")");
    return text + " using " + chainText(s.route);
}

// Fills either destinationIP or host, depending on how the client named the destination. Speeds
// come from the last tick, so they are 0 in the first record.
Json ProxyEngine::tracker(const Session& s) const {
    const bool address = isAddress(s.request.host);
    const Json metadata = {{"network", "tcp"},
                           {"sourceIP", s.source},
                           {"sourcePort", std::to_string(s.sourcePort)},
                           {"destinationIP", address ? s.request.host : ""},
                           {"destinationPort", std::to_string(s.request.port)},
                           {"host", address ? "" : s.request.host},
                           {"process", ""},
                           {"processPath", ""},
                           {"remoteDestination", s.remote}};
    return {{"id", s.id},
            {"upload", s.up},
            {"download", s.down},
            {"start", s.start},
            {"metadata", metadata},
            {"chains", s.route.chains},
            {"rule", s.route.rule},
            {"rulePayload", s.route.rulePayload},
            {"downloadSpeed", s.downSpeed},
            {"uploadSpeed", s.upSpeed}};
}

// Differences serve as bytes per second only because the timer interval is one second: a total
// going from 7000 to 10000 gives 3000.
void ProxyEngine::tick() {
    rate_ = {total_.up - lastTotal_.up, total_.down - lastTotal_.down};
    rateProxied_ = {totalProxied_.up - lastProxied_.up, totalProxied_.down - lastProxied_.down};
    lastTotal_ = total_;
    lastProxied_ = totalProxied_;
    Json changed = Json::array();
    for (auto& [serial, s] : sessions_) {
        if (!s->relay) continue;
        // Updated before the unchanged check below, so a connection that falls silent drops to
        // speed 0.
        s->upSpeed = s->up - s->tickUp;
        s->downSpeed = s->down - s->tickDown;
        s->tickUp = s->up;
        s->tickDown = s->down;
        if (s->up == s->reportedUp && s->down == s->reportedDown) continue;
        s->reportedUp = s->up;
        s->reportedDown = s->down;
        changed.push_back({{"id", s->id}, {"upload", s->up}, {"download", s->down}});
    }
    if (!changed.empty()) state_.event("requestTraffic", changed);
}

Json ProxyEngine::traffic(bool total, bool onlyProxy) const {
    const Counters& c = total ? (onlyProxy ? totalProxied_ : total_) : (onlyProxy ? rateProxied_ : rate_);
    return {{"up", c.up}, {"down", c.down}};
}

void ProxyEngine::resetTraffic() {
    // The baselines are cleared too; with an old one of 5000, the next tick would give a rate of
    // -5000. Session counters are kept.
    total_ = totalProxied_ = rate_ = rateProxied_ = lastTotal_ = lastProxied_ = {};
}

Json ProxyEngine::connectionList() const {
    Json list = Json::array();
    for (const auto& [serial, s] : sessions_)
        if (s->relay) list.push_back(tracker(*s));
    return {{"downloadTotal", total_.down}, {"uploadTotal", total_.up}, {"connections", list}};
}

// Returns handshakes first: three sessions with one unfinished give {1, 2}.
std::pair<std::size_t, std::size_t> ProxyEngine::sessionCounts() const {
    std::size_t handshakes = 0;
    for (const auto& [serial, s] : sessions_)
        handshakes += s->requested ? 0 : 1;
    return {handshakes, sessions_.size() - handshakes};
}

std::string ProxyEngine::refusalReason(std::size_t handshakes) const {
    return handshakes >= limits.maxHandshakes
               ? std::to_string(limits.maxHandshakes) + " handshakes are under way"
               : std::to_string(limits.maxConnections) + " connections are open";
}

// Leaves out sessions that are still dialing, which sessionCounts() counts as streams.
std::size_t ProxyEngine::connectionCount() const {
    std::size_t n = 0;
    for (const auto& [serial, s] : sessions_)
        n += s->relay ? 1 : 0;
    return n;
}

void ProxyEngine::closeConnection(const std::string& id) {
    // Returns right after finish(), because the erase invalidates the loop's iterator. An unknown
    // id changes nothing.
    for (const auto& [serial, s] : sessions_)
        if (s->id == id) return finish(serial, "closed by request");
}

void ProxyEngine::closeAll(const std::string& why) {
    // The serials are copied first, since finish() erases from the map being walked.
    std::vector<quint64> serials;
    for (const auto& [serial, s] : sessions_)
        serials.push_back(serial);
    for (quint64 serial : serials)
        finish(serial, why);
}

void ProxyEngine::testDelay(const std::string& proxyName, const std::string& url, int timeoutMs,
                            std::function<void(Json)> reply) {
    if (!state_.proxies.count(proxyName)) throw CoreError("proxy_not_found", "No proxy named " + proxyName);
    // Resolved once, so a group switched during the test does not affect it.
    const Outbound outbound = outboundNamed(state_, resolveTarget(state_, proxyName).outbound);
    const quint64 serial = ++nextSerial_;
    probes_[serial] = std::make_unique<DelayProbe>(
        outbound, url, timeoutMs,
        [this, serial, proxyName, url, reply = std::move(reply)](long long value, const std::string& error) {
            // A failed test still gets a reply with this value; the error text goes only to the
            // log.
            if (value == kDelayFailed)
                state_.log("debug", "Delay test of " + proxyName + " failed: " + error);
            reply({{"name", proxyName}, {"url", url}, {"value", value}});
            probes_.erase(serial);
        });
}

ProxyEngine::Session* ProxyEngine::find(quint64 serial) {
    auto it = sessions_.find(serial);
    return it == sessions_.end() ? nullptr : it->second.get();
}

} // namespace orbelle::standin
