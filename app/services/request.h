// The application's own HTTP requests. While the proxy runs they go through the core's mixed port,
// so they reach the network the way the user's traffic does; otherwise, and always for 127.0.0.1,
// they go direct. TervaneHttpOverrides decides per connection, from the state of that moment;
// Request is the HTTP layer on top: three clients, the subscription and text downloads, the update
// check and the verified release download.
//
//   FileResponse r = co_await request().getFileResponseForUrl(url);   // decrypted when enveloped
//   std::optional<Json> release = co_await request().checkForUpdate();
#pragma once

#include "app/common/cancel_callbacks.h"
#include "app/common/json.h"
#include "app/common/package_info.h"
#include "app/common/service.h"
#include "app/services/app_update.h"

#include <QByteArray>
#include <QList>
#include <QString>
#include <QUrl>

#include <qcoro/qcorotask.h>

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

class QNetworkAccessManager;
class QSslCertificate;

namespace orbelle {

class PlatformApi;
struct FileResponse;

struct ProxyCredentials {
    std::string user;
    std::string password;
    bool operator==(const ProxyCredentials&) const = default;
};

// What the overrides and the request client read at each decision (the state container's values,
// read when asked).
class RequestReader {
public:
    virtual ~RequestReader() = default;
    virtual bool safeMode() const = 0;
    virtual bool isStart() const = 0;
    virtual bool suspended() const = 0;
    virtual int mixedPort() const = 0;
    // The mixed port's credentials when authentication is on with a user name.
    virtual std::optional<ProxyCredentials> proxyCredentials() const = 0;
    virtual bool checkCertificate() const = 0;
    // The subscription user agent.
    virtual std::string userAgent() const = 0;
    virtual PackageInfo packageInfo() const = 0;
    // The platform client of the signed-in configuration, or null.
    virtual std::shared_ptr<PlatformApi> platformApi() const = 0;
    // The signed-in account's subscription URL and session token.
    virtual std::optional<std::string> accountSubscriptionUrl() const = 0;
    virtual std::optional<std::string> sessionToken() const = 0;
};

// The route of one connection: direct, or the core's mixed port on localhost.
struct ProxyRoute {
    std::optional<int> port; // none: direct
    std::optional<ProxyCredentials> credentials;
    bool operator==(const ProxyRoute&) const = default;

    // "DIRECT", "PROXY localhost:7890" or "PROXY user:password@localhost:7890".
    std::string ruleText() const;
};

class TervaneHttpOverrides {
public:
    explicit TervaneHttpOverrides(std::shared_ptr<RequestReader> reader) : reader_(std::move(reader)) {}

    // A client whose proxy is chosen per connection and whose certificate policy is this one's.
    std::unique_ptr<QNetworkAccessManager> createHttpClient() const;

    std::string findProxyFor(const QUrl& uri) const { return findProxyForReader(*reader_, uri); }
    static std::string findProxyForReader(const RequestReader& read, const QUrl& uri) {
        return routeForReader(read, uri).ruleText();
    }
    static ProxyRoute routeForReader(const RequestReader& read, const QUrl& uri);

    // Asked only for a certificate that failed verification: logs it and accepts it exactly when
    // certificate checking is off.
    bool allowBadCertificate(const QSslCertificate& certificate, const QString& host, int port) const {
        return allowBadCertificateForReader(*reader_, certificate, host, port);
    }
    static bool allowBadCertificateForReader(const RequestReader& read, const QSslCertificate& certificate,
                                             const QString& host, int port);

    // Adds the core's CA list (the asset "assets/core/ca-certificates.crt") to the default trusted
    // roots; a missing or empty asset adds nothing. Never fails.
    static QCoro::Task<void> trustCoreRoots();
    // Starts reading and parsing that list on a worker, for the next trustCoreRoots to add: the
    // parse of a few hundred certificates then runs beside the rest of the start-up.
    static void prepareCoreRoots();
    // Whether a prepared list waits for its trustCoreRoots.
    static bool coreRootsPrepared();

    const std::shared_ptr<RequestReader>& reader() const { return reader_; }

private:
    std::shared_ptr<RequestReader> reader_;
};

// The overrides in use; null until the start-up provides them.
extern const Service<std::shared_ptr<TervaneHttpOverrides>> httpOverridesService;
std::shared_ptr<TervaneHttpOverrides> httpOverrides();

// Cancels a download from elsewhere; a cancelled download fails with RequestException(cancel).
class CancelToken : public SharedCancelToken {
public:
    void cancel() { fire(); }
};

struct TextResponse {
    int statusCode = 0;
    std::string data;
    std::vector<std::pair<std::string, std::string>> headers;
};

// Where the code host of the application's releases is.
struct CodeHostSettings {
    std::string apiBase;
    std::string webBase;
    std::string owner;
    std::string repository;
};
// The build's settings.
CodeHostSettings defaultCodeHostSettings();

using ProgressCallback = std::function<void(qint64 received, qint64 total)>;

class Request {
public:
    static constexpr std::chrono::seconds kDownloadLimit{20};
    static constexpr const char* kBrowserUserAgent =
        "Mozilla/5.0 (Windows NT 10.0; Win64; x64) AppleWebKit/537.36 (KHTML, like Gecko) "
        "Chrome/120.0.0.0 Safari/537.36";

    Request();
    ~Request();
    Request(const Request&) = delete;
    Request& operator=(const Request&) = delete;

    // The start-up hands over the container's reader once it exists; null removes it.
    void setReader(std::shared_ptr<RequestReader> reader) { reader_ = std::move(reader); }
    bool hasReader() const { return reader_ != nullptr; }
    void setCodeHost(CodeHostSettings settings) { codeHost_ = std::move(settings); }
    const CodeHostSettings& codeHost() const { return codeHost_; }

    // The platform client of the signed-in configuration, else the default client.
    std::shared_ptr<PlatformApi> platformApi() const;

    // A subscription or profile: fetched by the platform client when it manages the URL, else
    // downloaded; an encrypted envelope comes back decrypted.
    QCoro::Task<FileResponse> getFileResponseForUrl(std::string url);
    QCoro::Task<TextResponse> getTextResponseForUrl(std::string url);

    // The headers to send ("authorization" from the URL's user information) and the URL to fetch.
    static std::pair<std::vector<std::pair<std::string, std::string>>, QUrl>
    downloadTarget(const std::string& url);
    static QByteArray decompressUnlabeled(const QByteArray& bytes);
    static std::optional<std::string> getFileNameForDisposition(const std::optional<std::string>& header);

    // The release record when it is newer than the running build, else none.
    QCoro::Task<std::optional<Json>> checkForUpdate();
    QCoro::Task<Json> latestRelease();
    // Downloads the release file into `directory` and proves its SHA-256; the file's path.
    // Throws ReleaseNotVerifiedException without a published digest or on a mismatch (the file
    // then stays where it is).
    QCoro::Task<std::string>
    downloadVerifiedRelease(std::string tag, std::string name, std::string directory,
                            std::optional<CancelToken> cancelToken = std::nullopt,
                            ProgressCallback onReceiveProgress = {},
                            std::optional<PlatformUpdate> platformUpdate = std::nullopt);

    // The request proxy rule: direct while no reader is set.
    ProxyRoute requestRoute(const QUrl& uri) const;

private:
    struct Client;
    struct Fetched;
    enum class Body { bytes, text, file };
    struct FetchOptions;

    QCoro::Task<Fetched> fetch(Client& client, QUrl url,
                               std::vector<std::pair<std::string, std::string>> headers,
                               FetchOptions options);
    QCoro::Task<Fetched> download(std::string url, Body body);
    std::optional<std::string> sessionTokenFor(const std::string& url) const;
    const RequestReader& readerOrThrow() const;
    QCoro::Task<std::optional<Json>> platformRelease();

    std::shared_ptr<RequestReader> reader_;
    CodeHostSettings codeHost_;
    std::unique_ptr<Client> general_;
    std::unique_ptr<Client> download_;
    std::unique_ptr<Client> release_;
};

extern const Service<Request> requestService;
Request& request();

} // namespace orbelle
