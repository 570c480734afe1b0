/*
 * Runs a TLS server on the loopback address that answers one request per connection, and a
 * platform object that publishes signed discovery envelopes through it. Incoming bytes gather per
 * socket until a request is complete; it is then recorded and answered by the handler, the route
 * table or a 404. A stalled answer leaves the rest of its body with the connection until it is
 * pushed out by hand. Publications and faults are stored by name, and a change to either rebuilds
 * that name's route.
 */
#include "tools/orbelle-platform/platform_server.h"

#include <QSslConfiguration>
#include <QSslSocket>

#include <algorithm>

namespace orbelle::standin {

namespace {

const char* reasonPhrase(int status) {
    switch (status) {
    case 200:
        return "OK";
    case 302:
        return "Found";
    case 400:
        return "Bad Request";
    case 401:
        return "Unauthorized";
    case 404:
        return "Not Found";
    case 405:
        return "Method Not Allowed";
    case 422:
        return "Unprocessable Content";
    case 503:
        return "Service Unavailable";
    default:
        return "Status";
    }
}

} // namespace

// State of one socket, owned through the raw pointer in connections_. It is deleted when the
// socket disconnects or, for sockets still open, by the server's destructor.
struct StandInPlatformServer::Connection {
    QByteArray buffer;
    bool answered = false;
    std::string pending; // the rest of a stalled body
};

StandInPlatformServer::StandInPlatformServer(QSslCertificate certificate, QSslKey key, QObject* parent)
    : QTcpServer(parent), certificate_(std::move(certificate)), key_(std::move(key)) {}

// The sockets are children of the server and are destroyed with it; only their state records need
// freeing here.
StandInPlatformServer::~StandInPlatformServer() {
    for (auto& [socket, connection] : connections_)
        delete connection;
}

// Reachable from this machine only. Port 0 lets the system pick a free port.
bool StandInPlatformServer::start(quint16 port) {
    return listen(QHostAddress::LocalHost, port);
}

void StandInPlatformServer::setRoute(const std::string& path, StandInRoute route) {
    routes_[path] = std::move(route);
}

void StandInPlatformServer::removeRoute(const std::string& path) {
    routes_.erase(path);
}

// Compares the whole request target, so a query string makes a different path. Requests that got a
// 404 or no answer are counted as well.
std::size_t StandInPlatformServer::requestCount(const std::string& path) const {
    return static_cast<std::size_t>(std::count_if(requests_.begin(), requests_.end(),
                                                  [&](const StandInRequest& r) { return r.path == path; }));
}

std::size_t StandInPlatformServer::stalledConnections() const {
    return static_cast<std::size_t>(
        std::count_if(connections_.begin(), connections_.end(),
                      [](const auto& entry) { return !entry.second->pending.empty(); }));
}

void StandInPlatformServer::pushSlowBytes(std::size_t count) {
    for (auto& [socket, connection] : connections_) {
        if (connection->pending.empty()) continue;
        // A count of 0 means everything left. With 100 bytes pending, calls with 30 send 30, 30,
        // 30 and 10, and the last one also closes the connection.
        const std::size_t n =
            count == 0 ? connection->pending.size() : std::min(count, connection->pending.size());
        socket->write(connection->pending.data(), static_cast<qint64>(n));
        connection->pending.erase(0, n);
        if (connection->pending.empty()) socket->disconnectFromHost();
    }
}

void StandInPlatformServer::incomingConnection(qintptr descriptor) {
    auto* socket = new QSslSocket(this);
    if (!socket->setSocketDescriptor(descriptor)) {
        delete socket;
        return;
    }
    socket->setLocalCertificate(certificate_);
    socket->setPrivateKey(key_);
    // Clients are not asked for a certificate of their own.
    socket->setPeerVerifyMode(QSslSocket::VerifyNone);
    // Stored before the signals are connected, because readRequest ignores sockets it cannot find
    // here.
    connections_[socket] = new Connection;
    connect(socket, &QSslSocket::readyRead, this, [this, socket] { readRequest(socket); });
    connect(socket, &QSslSocket::disconnected, this, [this, socket] {
        auto it = connections_.find(socket);
        if (it != connections_.end()) {
            delete it->second;
            connections_.erase(it);
        }
        // The socket is still emitting this signal, so it must not be deleted on the spot.
        socket->deleteLater();
    });
    // A client that refuses the certificate just goes away.
    connect(socket, &QSslSocket::errorOccurred, this,
            [socket](QAbstractSocket::SocketError) { socket->abort(); });
    // Certificate and key have to be set by now. The handshake goes on in the event loop, and
    // readyRead then delivers decrypted bytes.
    socket->startServerEncryption();
}

// Runs for each arriving chunk and starts over from the buffered bytes until the head and the body
// are complete.
void StandInPlatformServer::readRequest(QSslSocket* socket) {
    auto it = connections_.find(socket);
    if (it == connections_.end()) return;
    Connection& connection = *it->second;
    connection.buffer += socket->readAll();
    // One answer per connection: bytes that come after the request are buffered but not parsed.
    if (connection.answered) return;
    const qsizetype end = connection.buffer.indexOf("\r\n\r\n");
    if (end < 0) return;
    StandInRequest request;
    const QList<QByteArray> lines = connection.buffer.left(end).split('\n');
    for (qsizetype i = 1; i < lines.size(); ++i) {
        const qsizetype colon = lines[i].indexOf(':');
        if (colon <= 0) continue;
        // Lowercased names make the lookup below independent of the sender's spelling, and
        // trimming removes the carriage return left by splitting at line feeds. When a header is
        // repeated, the last value wins.
        request.headers[lines[i].left(colon).trimmed().toLower().toStdString()] =
            lines[i].mid(colon + 1).trimmed().toStdString();
    }
    // The body follows the head; wait until all of it has come.
    const auto length = request.headers.find("content-length");
    bool numeric = false;
    qsizetype bodyLength =
        length == request.headers.end() ? 0 : QByteArray::fromStdString(length->second).toLongLong(&numeric);
    // A length that is missing, malformed, negative or above 1,048,576 counts as 0, so the request
    // is answered at once with an empty body.
    if (!numeric || bodyLength < 0 || bodyLength > (1 << 20)) bodyLength = 0;
    // The 4 is the blank line's "\r\n\r\n". With the head ending at offset 100 and a length of 20,
    // parsing waits until 124 bytes are buffered.
    if (connection.buffer.size() - (end + 4) < bodyLength) return;
    request.body = connection.buffer.mid(end + 4, bodyLength).toStdString();
    // value() yields an empty array for a missing element, so a malformed request line gives an
    // empty method or path instead of an out-of-range access.
    const QList<QByteArray> start = lines.value(0).trimmed().split(' ');
    request.method = start.value(0).toStdString();
    request.path = start.value(1).toStdString();
    connection.answered = true;
    requests_.push_back(request);
    respond(socket, request);
}

void StandInPlatformServer::respond(QSslSocket* socket, const StandInRequest& request) {
    // The handler goes first and may decline with nullopt, which leaves the request to the route
    // table.
    std::optional<StandInRoute> handled = handler_ ? handler_(request) : std::nullopt;
    auto found = routes_.find(request.path);
    StandInRoute route = handled ? std::move(*handled)
                         : found != routes_.end()
                             ? found->second
                             : StandInRoute{404, "{}", "application/json", {}, {}, {}, false};
    // Nothing is sent and the socket stays open, so the client has to give up by itself.
    if (route.silent) return;
    std::string head = "HTTP/1.1 " + std::to_string(route.status) + " " + reasonPhrase(route.status) + "\r\n";
    head += "Content-Type: " + route.contentType + "\r\n";
    // The full size is announced even for a stalled body, which keeps the client waiting for the
    // remainder.
    head += "Content-Length: " + std::to_string(route.body.size()) + "\r\n";
    if (route.location) head += "Location: " + *route.location + "\r\n";
    for (const auto& [name, value] : route.headers)
        head += name + ": " + value + "\r\n";
    head += "Connection: close\r\n\r\n";
    socket->write(head.data(), static_cast<qint64>(head.size()));
    // A stall point at or beyond the end of the body has no effect. With 16 and a body of 500
    // bytes, 16 go out now and 484 become pending.
    if (route.stallAfter && *route.stallAfter < route.body.size()) {
        socket->write(route.body.data(), static_cast<qint64>(*route.stallAfter));
        connections_[socket]->pending = route.body.substr(*route.stallAfter);
        return;
    }
    socket->write(route.body.data(), static_cast<qint64>(route.body.size()));
    // Closes only after the bytes already written have been sent.
    socket->disconnectFromHost();
}

StandInPlatform::StandInPlatform(std::string platformId)
    : StandInPlatform(std::move(platformId), StandInPlatformKeys::generate(), TestCertificateAuthority{}) {}

StandInPlatform::StandInPlatform(std::string platformId, StandInPlatformKeys keys,
                                 TestCertificateAuthority ca)
    : platformId_(std::move(platformId)), keys_(std::move(keys)), ca_(std::move(ca)) {
    // Must precede the server, which takes this certificate and key. The wildcard covers a single
    // label, such as api1.orbelle.test.
    issued_ = ca_.issueServerCertificate({"discovery.orbelle.test", "*.orbelle.test"});
    server_ = std::make_unique<StandInPlatformServer>(issued_.certificate, issued_.key);
    if (!server_->start()) throw std::runtime_error("stand-in platform: cannot listen on 127.0.0.1");
}

// The certificate lists DNS names and no address, so clients must connect by name and have it
// resolved to the loopback address.
std::map<std::string, std::string> StandInPlatform::testHosts() const {
    return {{"discovery.orbelle.test", "127.0.0.1"}};
}

// updateRoute builds the same path on its own; the two must stay in step.
std::string StandInPlatform::discoveryUrl(const std::string& name) const {
    return "https://discovery.orbelle.test:" + std::to_string(port()) + "/" + name + "/bootstrap.json";
}

StandInJson StandInPlatform::configDocument(std::int64_t version,
                                            const std::vector<std::string>& sources) const {
    PlatformConfigShape shape;
    shape.platformId = platformId_;
    shape.configVersion = version;
    for (const auto& name : sources)
        shape.discoverySources.push_back(discoveryUrl(name));
    return platformConfigDocument(keys_, shape);
}

// An encrypted publication gets a new nonce each time, so repeated calls with the same input
// return different texts.
std::string StandInPlatform::discoveryEnvelopeText(const DiscoveryPublication& publication) const {
    const std::string payload =
        discoveryPayload(publication.platformId.value_or(platformId_), publication.version,
                         publication.expiresAt, publication.apiOrigins);
    DiscoveryEnvelopeOptions options;
    options.encrypted = publication.encrypted;
    return discoveryEnvelope(keys_, payload, options).dump();
}

void StandInPlatform::publishDiscovery(const std::string& name, const DiscoveryPublication& publication) {
    published_[name] = publication;
    updateRoute(name);
}

void StandInPlatform::setDiscoveryFault(const std::string& name, DiscoveryFault fault) {
    faults_[name] = fault;
    updateRoute(name);
}

// Works from the stored publication and fault, so the two may be set in either order. A fault
// lasts until it is set to none, and a name that was never published serves a default publication.
void StandInPlatform::updateRoute(const std::string& name) {
    const std::string path = "/" + name + "/bootstrap.json";
    DiscoveryPublication publication = published_.count(name) ? published_[name] : DiscoveryPublication{};
    const DiscoveryFault fault = faults_.count(name) ? faults_[name] : DiscoveryFault::none;
    // Changes only the local copy, so clearing the fault brings back the published platform id.
    if (fault == DiscoveryFault::otherPlatform) publication.platformId = platformId_ + "-other";
    StandInRoute route;
    route.body = discoveryEnvelopeText(publication);
    switch (fault) {
    case DiscoveryFault::unavailable:
        // The body remains a properly signed envelope, so a client that overlooked the status
        // would accept it.
        route.status = 503;
        break;
    case DiscoveryFault::redirect:
        // Points at a copy that would be accepted, so following it would show.
        route.status = 302;
        route.location = discoveryUrl(name + "-moved");
        server_->setRoute("/" + name + "-moved/bootstrap.json",
                          StandInRoute{200, route.body, "application/json", {}, {}, {}, false});
        // Emptied only after the copy has been stored under the new path.
        route.body = "{}";
        break;
    case DiscoveryFault::slowBody:
        // The remainder waits for pushSlowBytes.
        route.stallAfter = 16;
        break;
    case DiscoveryFault::oversizedBody:
        // Well-formed JSON of 70,015 bytes: 15 around the 70,000 of padding.
        route.body = "{\"padding\": \"" + std::string(70000, 'x') + "\"}";
        break;
    case DiscoveryFault::none:
    case DiscoveryFault::otherPlatform:
        break;
    }
    server_->setRoute(path, std::move(route));
}

} // namespace orbelle::standin
