// The client's pieces of a Google sign-in through the system browser: the PKCE pair, the checks of
// the authorization URL the service hands out, the one-shot loopback HTTP server that receives the
// browser's redirect, the rules that tell a valid callback apart, and the page the browser shows.
// Any local process can connect to the loopback port, so the server reads a bounded request head,
// drops idle connections and takes at most one callback.
#pragma once

#include "app/common/async_utils.h"

#include <QUrl>

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

class QTcpServer;
class QTcpSocket;

namespace orbelle {

struct GooglePkce {
    std::string verifier;  // 43 base64url characters of 32 random bytes
    std::string challenge; // base64url SHA-256 of the verifier, without "="
    static GooglePkce generate();
};
std::string googleCodeChallengeOf(std::string_view verifier);

// Base64url text with padding of 16 fresh random bytes: the page script's CSP nonce.
std::string googleCallbackNonce();

// Whether the service's authorization URL is Google's, for this challenge and this redirect.
bool googleAuthorizationUrlAccepted(std::string_view challengeId, std::string_view authorizationUrl,
                                    std::string_view redirectUri, std::string_view codeChallenge);

enum class GoogleCallbackState { received, cancelled, invalid };
std::string_view googleCallbackStateName(GoogleCallbackState state);

// The page the browser shows after the redirect, in the current locale; every inserted text is
// HTML-escaped. `logo`: a data URL, or none for a page without it.
std::string googleCallbackPage(const std::optional<std::string>& logo, std::string_view nonce,
                               GoogleCallbackState state);

// A request as the loopback server read it.
struct LoopbackHttpRequest {
    std::string method;
    std::string target; // as sent: path and query
    // Lower-cased names; a repeated header keeps every value, in order.
    std::multimap<std::string, std::string> headers;
};

// The request head (up to and without the blank line) of an HTTP/1.x request; FormatException when
// it is not one.
LoopbackHttpRequest parseLoopbackRequestHead(std::string_view head);

// The loopback server reads at most this much of a request.
inline constexpr std::size_t kLoopbackMaxHeadBytes = 8 * 1024;
// The request that bytes received so far begin with: none when its head is not complete within
// kLoopbackMaxHeadBytes or is not HTTP.
std::optional<LoopbackHttpRequest> loopbackRequestOf(std::string_view received);

// What a callback is checked against.
struct GoogleCallbackContext {
    std::string authority; // "127.0.0.1:<port>"
    std::string path;      // "/oauth/google/callback"
    std::optional<std::string> challengeId;
    bool accepted = false;  // a callback was already taken
    bool completed = false; // the sign-in has its result
    bool cancelled = false;
};

struct GoogleCallbackVerdict {
    GoogleCallbackState state = GoogleCallbackState::invalid;
    std::string code; // for `received`
    int status() const { return state == GoogleCallbackState::invalid ? 400 : 200; }
    bool operator==(const GoogleCallbackVerdict&) const = default;
};

// The verdict on one request (none: it could not be read).
GoogleCallbackVerdict judgeGoogleCallback(const std::optional<LoopbackHttpRequest>& request,
                                          const GoogleCallbackContext& context);

struct LoopbackHttpResponse {
    int status = 200;
    std::vector<std::pair<std::string, std::string>> headers;
    std::string body;
};

// The headers every page of the callback is served with.
std::vector<std::pair<std::string, std::string>> googleCallbackHeaders(std::string_view nonce);

// A one-shot HTTP server on 127.0.0.1 with a port the system picks. One request per connection;
// a head over kLoopbackMaxHeadBytes, or one that is not HTTP, is answered by the handler with no request; a
// connection that sends nothing complete within kIdleLimit is dropped. The handler answers on the
// UI thread; what it returns as `then` runs on a later turn, never inside the socket's own signal.
class GoogleLoopbackServer {
public:
    static constexpr std::chrono::milliseconds kIdleLimit{10000};

    struct Answer {
        LoopbackHttpResponse response;
        std::function<void()> then;
    };
    using Handler = std::function<Answer(const std::optional<LoopbackHttpRequest>& request)>;

    explicit GoogleLoopbackServer(Handler handler);
    ~GoogleLoopbackServer();
    GoogleLoopbackServer(const GoogleLoopbackServer&) = delete;
    GoogleLoopbackServer& operator=(const GoogleLoopbackServer&) = delete;

    // Binds and listens; the port. Throws SocketException when the loopback cannot be bound.
    std::uint16_t listen();
    // Stops listening and drops every open connection; safe to call more than once.
    void close();
    bool listening() const;

private:
    void accept();
    void serve(QTcpSocket* socket);

    Handler handler_;
    std::unique_ptr<QTcpServer> server_;
};

} // namespace orbelle
