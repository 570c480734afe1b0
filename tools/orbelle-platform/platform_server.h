// The stand-in service platform's HTTPS server on 127.0.0.1: answers requests through its handler
// or by exact request target with the routes it was given, and serves discovery documents with
// switchable faults (status 503, a redirect, a slow body, an oversized body, another platform id).
#pragma once

#include "tools/orbelle-platform/platform_documents.h"
#include "tools/orbelle-platform/platform_keys.h"

#include <QList>
#include <QSslCertificate>
#include <QSslKey>
#include <QTcpServer>

#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

class QSslSocket;

namespace orbelle::standin {

struct StandInRoute {
    int status = 200;
    std::string body;
    std::string contentType = "application/json";
    std::optional<std::string> location; // sent as "Location"
    // A slow body: the headers and this many bytes of the body, the rest only as pushSlowBytes sends it.
    std::optional<std::size_t> stallAfter;
    std::vector<std::pair<std::string, std::string>> headers; // further response headers
    // Nothing at all: the connection stays open and silent (a client's time-out shows).
    bool silent = false;
};

struct StandInRequest {
    std::string method;
    std::string path;
    std::map<std::string, std::string> headers; // names lower-cased
    std::string body;
};

// Answers a request, or none to fall back to the routes.
using StandInHandler = std::function<std::optional<StandInRoute>(const StandInRequest&)>;

class StandInPlatformServer : public QTcpServer {
    Q_OBJECT
public:
    StandInPlatformServer(QSslCertificate certificate, QSslKey key, QObject* parent = nullptr);
    ~StandInPlatformServer() override;

    // Listens on 127.0.0.1 at a port the system picks (or the one given).
    bool start(quint16 port = 0);
    void setRoute(const std::string& path, StandInRoute route);
    void removeRoute(const std::string& path);
    void setHandler(StandInHandler handler) { handler_ = std::move(handler); }
    std::vector<StandInRequest> requests() const { return requests_; }
    std::size_t requestCount(const std::string& path) const;
    // Sends the next `count` bytes of every stalled body (all of it when count is 0).
    void pushSlowBytes(std::size_t count = 0);
    // Connections whose body is stalled.
    std::size_t stalledConnections() const;

protected:
    void incomingConnection(qintptr descriptor) override;

private:
    struct Connection;
    void readRequest(QSslSocket* socket);
    void respond(QSslSocket* socket, const StandInRequest& request);

    QSslCertificate certificate_;
    QSslKey key_;
    std::map<std::string, StandInRoute> routes_;
    StandInHandler handler_;
    std::vector<StandInRequest> requests_;
    std::map<QSslSocket*, Connection*> connections_;
};

enum class DiscoveryFault { none, unavailable, redirect, slowBody, oversizedBody, otherPlatform };

struct DiscoveryPublication {
    std::int64_t version = 1;
    std::vector<std::string> apiOrigins = {"https://api1.orbelle.test"};
    std::string expiresAt = "2030-01-01T00:00:00Z";
    bool encrypted = true;
    std::optional<std::string> platformId; // default: the stand-in's own
};

// Keys, a test CA, a server certificate for "*.orbelle.test" and the server, ready for tests.
// Discovery sources live at https://discovery.orbelle.test:<port>/<name>/bootstrap.json.
class StandInPlatform {
public:
    explicit StandInPlatform(std::string platformId = "orbelle-test");
    // With keys and a CA kept from an earlier run.
    StandInPlatform(std::string platformId, StandInPlatformKeys keys, TestCertificateAuthority ca);

    const StandInPlatformKeys& keys() const { return keys_; }
    const std::string& platformId() const { return platformId_; }
    StandInPlatformServer& server() { return *server_; }
    quint16 port() const { return server_->serverPort(); }
    QList<QSslCertificate> caCertificates() const { return {ca_.certificate()}; }
    const TestCertificateAuthority& certificateAuthority() const { return ca_; }
    // The certificate and key every origin of this platform serves.
    const TestCertificateAuthority::Issued& serverIdentity() const { return issued_; }
    // The ".test" names the server answers for, each mapped to 127.0.0.1.
    std::map<std::string, std::string> testHosts() const;

    std::string discoveryUrl(const std::string& name) const;
    // The configuration document of this platform, its discovery sources named by `sources`.
    StandInJson configDocument(std::int64_t version, const std::vector<std::string>& sources = {}) const;
    // A discovery envelope as the named source would serve it.
    std::string discoveryEnvelopeText(const DiscoveryPublication& publication) const;
    void publishDiscovery(const std::string& name, const DiscoveryPublication& publication);
    void setDiscoveryFault(const std::string& name, DiscoveryFault fault);

private:
    void updateRoute(const std::string& name);

    std::string platformId_;
    StandInPlatformKeys keys_;
    TestCertificateAuthority ca_;
    TestCertificateAuthority::Issued issued_;
    std::unique_ptr<StandInPlatformServer> server_;
    std::map<std::string, DiscoveryPublication> published_;
    std::map<std::string, DiscoveryFault> faults_;
};

} // namespace orbelle::standin
