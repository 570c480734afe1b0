/*
 * Measures how long an outbound takes to bring back the first line of an HTTP answer. The
 * constructor starts the clock and the deadline and dials; a plain connection sends its request at
 * once, an https one after a TLS handshake on the same connection. Success, error and timeout all
 * end in finish(), which reports one result through the event loop.
 */
#include "tools/orbelle-core/delay_probe.h"

#include "tools/orbelle-core/later.h"

#include <QSslSocket>
#include <QUrl>

#include <unistd.h>

namespace orbelle::standin {

DelayProbe::DelayProbe(const Outbound& outbound, const std::string& url, int timeoutMs, Done done)
    : done_(std::move(done)) {
    elapsed_.start();
    deadline_.setSingleShot(true);
    QObject::connect(&deadline_, &QTimer::timeout, &deadline_, [this] { finish(kDelayFailed, "timed out"); });
    deadline_.start(timeoutMs);
    const QUrl parsed(QString::fromStdString(url));
    tls_ = parsed.scheme() == "https";
    if (!parsed.isValid() || parsed.host().isEmpty() || (!tls_ && parsed.scheme() != "http")) {
        // The caller hears of a bad URL through the event loop, after the constructor has
        // returned.
        later(alive_, [this, url] { finish(kDelayFailed, "not an http or https URL: " + url); });
        return;
    }
    host_ = parsed.host().toStdString();
    target_ = parsed.path(QUrl::FullyEncoded).toStdString();
    // An empty path becomes "/", and path "/a" with query "b=1" becomes "/a?b=1".
    if (target_.empty()) target_ = "/";
    if (parsed.hasQuery()) target_ += "?" + parsed.query(QUrl::FullyEncoded).toStdString();
    const auto port = static_cast<quint16>(parsed.port(tls_ ? 443 : 80));
    hostHeader_ = parsed.authority(QUrl::FullyEncoded).toStdString();
    dial_ = std::make_unique<Dial>(outbound, host_, port, timeoutMs,
                                   [this](DialResult r) { onDialed(std::move(r)); });
}

DelayProbe::~DelayProbe() {
    if (stream_) {
        // Signals are cut first so that abort() cannot call back into the dying probe.
        // deleteLater() allows for destruction from within one of the socket's own signals.
        QObject::disconnect(stream_.get(), nullptr, nullptr, nullptr);
        stream_->abort();
        stream_.release()->deleteLater();
    }
}

void DelayProbe::onDialed(DialResult result) {
    if (result.error != DialError::none) return finish(kDelayFailed, result.message);
    if (tls_) return startTls(std::move(result.socket));
    stream_ = std::move(result.socket);
    QObject::connect(stream_.get(), &QTcpSocket::readyRead, stream_.get(), [this] { onReadyRead(); });
    sendRequest();
}

void DelayProbe::startTls(std::unique_ptr<QTcpSocket> tunnel) {
    if (!QSslSocket::supportsSsl()) return finish(kDelayFailed, "TLS is not available");
    // The tunnel is a plain TCP stream: a TLS socket takes over a copy of its descriptor.
    const int fd = ::dup(static_cast<int>(tunnel->socketDescriptor()));
    // This closes only the tunnel's own descriptor; the connection lives on through the copy,
    // which therefore has to be made first.
    tunnel->abort();
    auto ssl = std::make_unique<QSslSocket>();
    if (fd < 0 || !ssl->setSocketDescriptor(fd)) {
        // The TLS socket did not take the descriptor, so it is still ours to close.
        if (fd >= 0) ::close(fd);
        return finish(kDelayFailed, "cannot take over the tunnel");
    }
    // The socket never connected by host name itself, so it must be told which name the
    // certificate has to match.
    ssl->setPeerVerifyName(QString::fromStdString(host_));
    QObject::connect(ssl.get(), &QSslSocket::encrypted, ssl.get(), [this] { sendRequest(); });
    QObject::connect(ssl.get(), &QTcpSocket::readyRead, ssl.get(), [this] { onReadyRead(); });
    // The errors are not ignored, so a certificate that fails verification fails the test.
    QObject::connect(ssl.get(), &QSslSocket::sslErrors, ssl.get(), [this](const QList<QSslError>& errors) {
        finish(kDelayFailed, errors.isEmpty() ? "TLS failed" : errors.first().errorString().toStdString());
    });
    QObject::connect(ssl.get(), &QAbstractSocket::errorOccurred, ssl.get(),
                     [this] { finish(kDelayFailed, stream_->errorString().toStdString()); });
    ssl->startClientEncryption();
    stream_ = std::move(ssl);
}

void DelayProbe::sendRequest() {
    stream_->write(QByteArray::fromStdString("HEAD " + target_ + " HTTP/1.1\r\nHost: " + hostHeader_ +
                                             "\r\nUser-Agent: OrbelleCore\r\nConnection: close\r\n\r\n"));
}

// The status line may come in pieces, so bytes gather until the first line break. The status code
// is not examined: an error status still gives a delay.
void DelayProbe::onReadyRead() {
    buffer_.append(stream_->readAll());
    const qsizetype end = buffer_.indexOf("\r\n");
    if (end < 0) return;
    if (!buffer_.startsWith("HTTP/")) return finish(kDelayFailed, "the answer is not HTTP");
    // An answer within the same millisecond reads 0 and is reported as 1.
    finish(std::max<long long>(1, elapsed_.elapsed()), "");
}

// The first call wins: it empties done_, so a later timeout or socket error returns at the top.
void DelayProbe::finish(long long value, const std::string& error) {
    if (!done_) return;
    deadline_.stop();
    if (stream_) QObject::disconnect(stream_.get(), nullptr, nullptr, nullptr);
    // The callback moves into the queued function, so it may destroy this probe while it runs.
    later(alive_, [value, error, done = std::exchange(done_, {})] { done(value, error); });
}

} // namespace orbelle::standin
