// HTTP clients of the platform client (discovery downloads, the service API): always direct, never
// through a proxy, certificates always verified, redirects never followed. Tests hand the factory
// extra CA certificates and a map from ".test" host names to a loopback address; a mapped request
// still verifies the certificate for, and sends in "Host", the name it was given. Nothing fills
// either from the environment.
#pragma once

#include "app/common/cancel_callbacks.h"

#include <QByteArray>
#include <QList>
#include <QSet>
#include <QSslCertificate>
#include <QSslConfiguration>

#include <exception>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>

class QNetworkAccessManager;
class QNetworkReply;
class QNetworkRequest;
class QUrl;

namespace orbelle {

// Cancels platform requests from elsewhere, with a reason; a cancelled request fails with
// RequestException(cancel, reason). Copies share one state.
class PlatformCancelToken : public SharedCancelToken {
public:
    // The first cancellation wins; later ones do nothing.
    void cancel(std::string reason = "Platform request cancelled");
    const std::string& reason() const { return *reason_; }
    // RequestException(cancel, reason()).
    std::exception_ptr error() const;

private:
    std::shared_ptr<std::string> reason_ = std::make_shared<std::string>();
};

struct PlatformHttpOptions {
    QList<QSslCertificate> extraCaCertificates;
    // "discovery.orbelle.test" -> "127.0.0.1"; names outside ".test" are refused.
    std::map<std::string, std::string> testHosts;
};

class PlatformHttpClient {
public:
    explicit PlatformHttpClient(const PlatformHttpOptions& options);
    ~PlatformHttpClient();
    PlatformHttpClient(const PlatformHttpClient&) = delete;
    PlatformHttpClient& operator=(const PlatformHttpClient&) = delete;

    // A request for `url` with this client's TLS rules, host mapping and redirect policy.
    QNetworkRequest request(const QUrl& url) const;
    // Throws RequestException(cancel) once closed. The reply belongs to the caller (deleteLater).
    QNetworkReply* get(const QNetworkRequest& request);
    // As get, with a body.
    QNetworkReply* post(const QNetworkRequest& request, const QByteArray& body);
    // Aborts every request in progress; later requests fail at once.
    void close();
    bool isClosed() const { return closed_; }

private:
    QNetworkReply* track(QNetworkReply* reply);
    // Made at the first request: reading the default configuration loads the TLS library, which
    // the start-up does not need before its first frame.
    const QSslConfiguration& ssl() const;

    std::unique_ptr<QNetworkAccessManager> manager_;
    QList<QSslCertificate> extraCaCertificates_;
    mutable std::optional<QSslConfiguration> ssl_;
    std::map<std::string, std::string> testHosts_;
    QSet<QNetworkReply*> inFlight_;
    bool closed_ = false;
};

// The options the build carries: empty except in a demo build (the demo's CA and ".test" hosts).
PlatformHttpOptions builtInPlatformHttpOptions();

class PlatformHttpClientFactory {
public:
    PlatformHttpClientFactory() : options_(builtInPlatformHttpOptions()) {}
    explicit PlatformHttpClientFactory(PlatformHttpOptions options);
    std::unique_ptr<PlatformHttpClient> create() const;
    const PlatformHttpOptions& options() const { return options_; }

private:
    PlatformHttpOptions options_;
};

} // namespace orbelle
