// The request client's inner types, shared by its two source files.
#pragma once

#include "app/services/request.h"

#include <QNetworkAccessManager>

namespace orbelle {

using HeaderList = std::vector<std::pair<std::string, std::string>>;

struct Request::Client {
    std::unique_ptr<QNetworkAccessManager> manager;
    std::optional<std::string> userAgent; // a fixed default header
    bool subscriptionUserAgent = false;   // the user agent of the moment instead
};

struct Request::Fetched {
    int statusCode = 0;
    HeaderList headers;
    QByteArray body;
};

struct Request::FetchOptions {
    Body body = Body::bytes;
    std::optional<std::string> filePath; // Body::file
    std::optional<CancelToken> cancelToken;
    ProgressCallback onProgress;
    bool followRedirects = true;
    int maxStatus = 299; // accepted: 200 up to this (below 400 for the release page)
    std::optional<std::chrono::milliseconds> limit;
    std::string path; // the URL as the caller passed it, for the time-out failure
};

// A PEM list cut into at most `parts` runs of whole certificates, in order, each ending after a
// certificate's end line (the last takes the rest): the parts parse apart, side by side.
std::vector<QByteArray> splitPemCertificates(const QByteArray& pem, int parts);

} // namespace orbelle
