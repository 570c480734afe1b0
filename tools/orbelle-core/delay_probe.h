// Times one request to a test URL through an outbound: from opening the connection to the status
// line of the answer (HEAD, so no body is fetched). http and https URLs are understood.
#pragma once

#include "tools/orbelle-core/outbound.h"

#include <QElapsedTimer>

namespace orbelle::standin {

// The value a failed or timed-out delay test reports.
inline constexpr long long kDelayFailed = -1;

class DelayProbe {
public:
    // `value` is the delay in milliseconds (at least 1), or kDelayFailed with the reason in `error`.
    using Done = std::function<void(long long value, const std::string& error)>;

    DelayProbe(const Outbound& outbound, const std::string& url, int timeoutMs, Done done);
    ~DelayProbe();
    DelayProbe(const DelayProbe&) = delete;
    DelayProbe& operator=(const DelayProbe&) = delete;

private:
    void onDialed(DialResult result);
    void startTls(std::unique_ptr<QTcpSocket> tunnel);
    void sendRequest();
    void onReadyRead();
    void finish(long long value, const std::string& error);

    std::string host_, hostHeader_, target_;
    bool tls_ = false;
    Done done_;
    QElapsedTimer elapsed_;
    QTimer deadline_;
    std::unique_ptr<Dial> dial_;
    std::unique_ptr<QTcpSocket> stream_;
    QByteArray buffer_;
    std::shared_ptr<int> alive_ = std::make_shared<int>(0);
};

} // namespace orbelle::standin
