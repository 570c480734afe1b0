// The sentence shown for a failed network request, from the HTTP client or reported by the core.
// Exception types adapt to the two failure descriptions below; anything they do not describe is
// not a network failure.
#pragma once
#include "app/common/errors.h"
#include "app/common/json.h"

#include <optional>
#include <string>
#include <variant>

namespace orbelle {

class AppLocalizations;

// A failure of the application's HTTP client.
struct HttpClientFailure {
    // The platform error underneath a connection-error or unknown failure.
    struct Cause {
        enum class Kind {
            tls,          // secure-socket failure, handshake and certificate errors included
            timeout,      // a time-out error
            socket,       // a socket error; message says what failed ("Failed host lookup: ...")
            httpProtocol, // an HTTP protocol error of the platform stack, redirect failures included
            other,
        };
        Kind kind = Kind::other;
        std::string message;
        std::string text; // the error's text form
    };

    RequestFailureKind kind = RequestFailureKind::unknown;
    std::optional<int> statusCode; // of the response, when there is one
    std::string message;
    std::optional<Cause> cause;
};

// A failed request that the core made (a CoreMethodException).
struct CoreRequestFailure {
    std::string code;
    std::string message;
    nlohmann::ordered_json details;
};

using NetworkFailureSource = std::variant<HttpClientFailure, CoreRequestFailure>;

// nullopt when the failure is not a recognised network failure; never throws.
std::optional<std::string> networkErrorMessage(const HttpClientFailure& failure,
                                               const AppLocalizations& l10n);
std::optional<std::string> networkErrorMessage(const CoreRequestFailure& failure,
                                               const AppLocalizations& l10n);
std::optional<std::string> networkErrorMessage(const NetworkFailureSource& failure,
                                               const AppLocalizations& l10n);

} // namespace orbelle
