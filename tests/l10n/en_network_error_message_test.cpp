/*
 * Pins the English sentence that networkErrorMessage gives for two sources of failure: an
 * HttpClientFailure, built by the helpers http and cause, and a CoreRequestFailure, made of a
 * code, a message and JSON details. The fixture loads the English catalogue before each test, and
 * its of() passes a failure on together with that catalogue. The tests walk tables and compare
 * whole sentences, so a reworded English text fails here. An empty optional as the expected value
 * means that no network sentence applies.
 */
#include "app/l10n/app_localizations.h"
#include "app/l10n/network_error_message.h"

#include <gtest/gtest.h>

namespace orbelle {
namespace {

using Kind = RequestFailureKind;
using CauseKind = HttpClientFailure::Cause::Kind;

// Sentences used by several rows are spelled out here instead of being read from the catalogue, so
// a failure mapped to the wrong message can't agree with itself.
const char* kTimeout = "The request timed out. Check your network or proxy, then try again";
const char* kHostLookup =
    "Couldn't resolve the server address. Check that the URL is correct and DNS is working";
const char* kConnection = "Couldn't connect to the server. Check your network connection or proxy settings";
const char* kTls = "Secure connection failed. The server's certificate may be invalid, or the connection is "
                   "being intercepted";
const char* kUnknown = "Unknown network error";

// Only the kind is required, and an argument left out leaves that field absent. A missing status
// is an empty optional, not 0, which is how the table tells badResponse without a status
// (kUnknown) from badResponse with 404.
HttpClientFailure http(Kind kind, std::optional<int> status = {}, std::string message = {},
                       std::optional<HttpClientFailure::Cause> cause = {}) {
    HttpClientFailure f;
    f.kind = kind;
    f.statusCode = status;
    f.message = std::move(message);
    f.cause = std::move(cause);
    return f;
}

// The message comes before the text, and the two are not interchangeable: a socket cause is sorted
// by its message, while the text is what shows when both messages are blank.
HttpClientFailure::Cause cause(CauseKind kind, std::string message, std::string text = {}) {
    return {kind, std::move(message), std::move(text)};
}

class NetworkErrorMessage : public ::testing::Test {
protected:
    void SetUp() override { l10n_ = AppLocalizations::load("en"); }
    std::optional<std::string> of(const NetworkFailureSource& f) const {
        return networkErrorMessage(f, l10n_);
    }
    AppLocalizations l10n_;
};

TEST_F(NetworkErrorMessage, HttpClientFailures) {
    struct Case {
        HttpClientFailure failure;
        std::string text;
    };
    // Under kind unknown, "  reset by peer \n" is trimmed and put after the prefix; under
    // connectionError the same message is dropped for kConnection. A message of one space counts
    // as blank, so the cause's text "FormatException: bad" is shown instead.
    const Case cases[] = {
        {http(Kind::connectionTimeout), kTimeout},
        {http(Kind::sendTimeout), kTimeout},
        {http(Kind::receiveTimeout), kTimeout},
        {http(Kind::transformTimeout), kTimeout},
        {http(Kind::badCertificate), kTls},
        {http(Kind::cancel), "The request was cancelled"},
        {http(Kind::badResponse, 404),
         "Nothing was found at this address (HTTP 404). Check that the URL is correct"},
        {http(Kind::badResponse), kUnknown},
        {http(Kind::connectionError, {}, "", cause(CauseKind::tls, "handshake")), kTls},
        {http(Kind::unknown, {}, "", cause(CauseKind::timeout, "")), kTimeout},
        {http(Kind::unknown, {}, "", cause(CauseKind::socket, "Failed host lookup: 'x.test'")), kHostLookup},
        {http(Kind::unknown, {}, "", cause(CauseKind::socket, "Connection refused")), kConnection},
        {http(Kind::unknown, {}, "", cause(CauseKind::httpProtocol, "Redirect loop")), kConnection},
        {http(Kind::connectionError, {}, "  reset by peer \n"), kConnection},
        {http(Kind::unknown, {}, "  reset by peer \n"), "Network request failed: reset by peer"},
        {http(Kind::unknown, {}, " ", cause(CauseKind::other, "", "FormatException: bad")),
         "Network request failed: FormatException: bad"},
        {http(Kind::unknown, {}, ""), kUnknown},
    };
    // An empty optional compares unequal to the expected string, so a failure without a sentence
    // is reported like a wrong one and the loop goes on.
    for (const auto& c : cases)
        EXPECT_EQ(of(c.failure), c.text) << c.text;
}

TEST_F(NetworkErrorMessage, StatusTexts) {
    // 500 and 599 are the two ends of the server error range; 600 lies just past it and gets the
    // general rejection, as 400 does.
    const std::pair<int, std::string> cases[] = {
        {401, "The server denied access (HTTP 401). The link may have expired, or the credentials are wrong"},
        {403, "The server denied access (HTTP 403). The link may have expired, or the credentials are wrong"},
        {407, "The server denied access (HTTP 407). The link may have expired, or the credentials are wrong"},
        {410, "Nothing was found at this address (HTTP 410). Check that the URL is correct"},
        {429, "Too many requests (HTTP 429). Wait a moment and try again"},
        {500, "The server ran into a problem (HTTP 500). Try again later"},
        {599, "The server ran into a problem (HTTP 599). Try again later"},
        {600, "The server rejected the request (HTTP 600)"},
        {400, "The server rejected the request (HTTP 400)"},
    };
    for (const auto& [status, text] : cases)
        EXPECT_EQ(of(http(Kind::badResponse, status)), text);
}

TEST_F(NetworkErrorMessage, CoreRequestFailures) {
    using J = nlohmann::ordered_json;
    struct Case {
        CoreRequestFailure failure;
        std::optional<std::string> text;
    };
    // A numeric statusCode in the details beats the message. The string "404" is not a number, so
    // "502 x" gives 502 from its leading digits. Without a status the reason decides, as "garbled"
    // with tls shows. An array holding "dns" carries no reason, and config_rejected gives nothing
    // even with one, because its code is not a request failure.
    const Case cases[] = {
        {{"request_bad_response", "503 Service Unavailable", nullptr},
         "The server ran into a problem (HTTP 503). Try again later"},
        {{"request_bad_response", "oops", J{{"statusCode", 404}}},
         "Nothing was found at this address (HTTP 404). Check that the URL is correct"},
        {{"request_bad_response", "502 x", J{{"statusCode", "404"}}},
         "The server ran into a problem (HTTP 502). Try again later"},
        {{"request_bad_response", "garbled", J{{"reason", "tls"}}}, kTls},
        {{"request_bad_response", "", nullptr}, kUnknown},
        {{"request_error", "lookup failed", J{{"reason", "dns"}}}, kHostLookup},
        {{"request_error", "x", J{{"reason", "timeout"}}}, kTimeout},
        {{"request_error", "x", J{{"reason", "connection"}}}, kConnection},
        {{"request_error", "socket closed", J{{"reason", "eof"}}}, "Network request failed: socket closed"},
        {{"request_error", "socket closed", J::array({"dns"})}, "Network request failed: socket closed"},
        {{"request_error", "", nullptr}, kUnknown},
        {{"config_rejected", "bad config", J{{"reason", "dns"}}}, std::nullopt},
    };
    for (const auto& c : cases)
        EXPECT_EQ(of(c.failure), c.text) << c.failure.code << " " << c.failure.message;
}

} // namespace
} // namespace orbelle
