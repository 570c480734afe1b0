/*
 * Sends requests through one proxy-free QNetworkAccessManager and can abort them together. A
 * caller builds a QNetworkRequest with request() and hands it to get() or post(); both register
 * the reply through track() in the set that close() works through. A closed client stays closed,
 * and the factory builds a fresh one from its stored options. The cancel token is separate: it
 * wraps its reason in the same exception type a closed client throws.
 */
#include "app/platform/platform_http.h"

#include "app/common/errors.h"

#include <QNetworkAccessManager>
#include <QNetworkProxy>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QUrl>

#include <map>
#include <stdexcept>

namespace orbelle {

void PlatformCancelToken::cancel(std::string reason) {
    if (isCancelled()) return;
    *reason_ = std::move(reason);
    // The reason is stored before this call, so whatever it runs already finds the text in
    // reason() and error().
    fire();
}

std::exception_ptr PlatformCancelToken::error() const {
    return std::make_exception_ptr(RequestException(RequestFailureKind::cancel, *reason_));
}

PlatformHttpClient::PlatformHttpClient(const PlatformHttpOptions& options)
    : manager_(std::make_unique<QNetworkAccessManager>()), extraCaCertificates_(options.extraCaCertificates),
      testHosts_(options.testHosts) {
    for (const auto& [host, address] : testHosts_)
        if (!host.ends_with(".test"))
            throw std::invalid_argument("only .test host names can be mapped: " + host);
    // Direct, whatever proxy the process or the system names.
    manager_->setProxy(QNetworkProxy::NoProxy);
}

const QSslConfiguration& PlatformHttpClient::ssl() const {
    if (!ssl_) {
        ssl_ = QSslConfiguration::defaultConfiguration();
        if (!extraCaCertificates_.isEmpty()) ssl_->addCaCertificates(extraCaCertificates_);
        ssl_->setPeerVerifyMode(QSslSocket::VerifyPeer);
    }
    return *ssl_;
}

PlatformHttpClient::~PlatformHttpClient() {
    close();
}

QNetworkRequest PlatformHttpClient::request(const QUrl& url) const {
    QUrl target = url;
    QNetworkRequest request;
    if (auto it = testHosts_.find(url.host().toStdString()); it != testHosts_.end()) {
        target.setHost(QString::fromStdString(it->second));
        request.setPeerVerifyName(url.host());
        request.setRawHeader("Host", url.authority(QUrl::FullyEncoded | QUrl::RemoveUserInfo).toUtf8());
    }
    request.setUrl(target);
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::ManualRedirectPolicy);
    request.setSslConfiguration(ssl());
    return request;
}

QNetworkReply* PlatformHttpClient::get(const QNetworkRequest& request) {
    if (closed_) throw RequestException(RequestFailureKind::cancel, "The platform HTTP client is closed");
    return track(manager_->get(request));
}

QNetworkReply* PlatformHttpClient::post(const QNetworkRequest& request, const QByteArray& body) {
    if (closed_) throw RequestException(RequestFailureKind::cancel, "The platform HTTP client is closed");
    return track(manager_->post(request, body));
}

QNetworkReply* PlatformHttpClient::track(QNetworkReply* reply) {
    // No certificate error is ever ignored: the reply fails with it.
    inFlight_.insert(reply);
    QObject::connect(reply, &QNetworkReply::finished, manager_.get(),
                     [this, reply] { inFlight_.remove(reply); });
    // Covers a reply deleted before it finished, which would otherwise leave a dangling pointer
    // for close() to abort. The pointer serves just as a set key here.
    QObject::connect(reply, &QObject::destroyed, manager_.get(), [this, reply] { inFlight_.remove(reply); });
    return reply;
}

void PlatformHttpClient::close() {
    closed_ = true;
    // abort() emits finished at once, and that handler changes inFlight_, so the loop walks a
    // copy. closed_ is already set, so a handler that tries to send again gets the exception.
    const auto replies = inFlight_;
    inFlight_.clear();
    for (QNetworkReply* reply : replies)
        reply->abort();
}

PlatformHttpClientFactory::PlatformHttpClientFactory(PlatformHttpOptions options)
    : options_(std::move(options)) {}

std::unique_ptr<PlatformHttpClient> PlatformHttpClientFactory::create() const {
    return std::make_unique<PlatformHttpClient>(options_);
}

} // namespace orbelle
