/*
 * Supports signing in with Google through the browser: it makes the PKCE pair, checks the
 * authorization URL, and receives the redirect on a small loopback HTTP server. serve() gathers a
 * connection's bytes until the head is complete, loopbackRequestOf() parses them, and the owner's
 * handler supplies the answer. Judging the callback and building the page and its headers are
 * separate functions that the server does not call itself. The page and its headers must be given
 * the same nonce, or the browser will not run the page's script. The server's work is driven by Qt
 * signals, so it needs a running event loop.
 */
#include "app/platform/platform_google_auth.h"

#include "app/common/errors.h"
#include "app/common/string_utils.h"
#include "app/l10n/app_localizations.h"
#include "app/l10n/message_lookup.h"

#include <QByteArray>
#include <QCryptographicHash>
#include <QHostAddress>
#include <QPointer>
#include <QTcpServer>
#include <QTcpSocket>
#include <QUrlQuery>

#include <openssl/rand.h>

#include <algorithm>
#include <cctype>

namespace orbelle {

namespace {

constexpr std::string_view kGoogleAuthorizationHost = "accounts.google.com";
constexpr std::string_view kGoogleAuthorizationPath = "/o/oauth2/v2/auth";

// Throws if the generator fails, so the zero-filled buffer is never handed out as random data.
QByteArray googleRandomBytes(int count) {
    QByteArray bytes(count, '\0');
    if (RAND_bytes(reinterpret_cast<unsigned char*>(bytes.data()), count) != 1)
        throw std::runtime_error("secure random source unavailable");
    return bytes;
}

// Padding matters to the length: 32 bytes give 43 characters without it, 16 bytes give 24 with it,
// ending in "==".
std::string base64Url(const QByteArray& bytes, bool padded) {
    QByteArray::Base64Options options = QByteArray::Base64UrlEncoding;
    if (!padded) options |= QByteArray::OmitTrailingEquals;
    return bytes.toBase64(options).toStdString();
}

// Every value of a query parameter, fully decoded ("+" is a space, as browsers send forms).
QStringList queryValues(const QUrlQuery& query, const QString& name) {
    return query.allQueryItemValues(name, QUrl::FullyDecoded);
}

// The result is used in the page both as text and inside double-quoted attributes.
std::string htmlEscaped(std::string_view text) {
    std::string out;
    appendMarkupEscaped(out, text, true);
    return out;
}

// The characters HTTP allows in a token, used for methods and header names. The cast is needed
// because isalnum is undefined for negative char values.
bool httpTokenChar(char c) {
    return std::isalnum(static_cast<unsigned char>(c)) ||
           std::string_view("!#$%&'*+-.^_`|~").find(c) != std::string_view::npos;
}

const char* reasonPhrase(int status) {
    switch (status) {
    case 200:
        return "OK";
    case 400:
        return "Bad Request";
    default:
        return "Error";
    }
}

// The rule for main[data-state="received"] depends on the state name in kGoogleCallbackRows;
// renaming it there alone would lose the success colour.
constexpr const char* kPageStyle =
    R"(:root{color-scheme:light dark;--bg:#fff8f3;--card:#ffffff;--text:#2b1d12;--muted:#6f5a4a;--accent:#f07c1e;--ok:#2e9d57;--warn:#f07c1e;--line:#f1dfd0}
@media (prefers-color-scheme:dark){:root{--bg:#1c140e;--card:#2a1f17;--text:#f8ece2;--muted:#c7b2a2;--accent:#ff9a45;--ok:#47c37a;--warn:#ff9a45;--line:#3d2e22}}
*{box-sizing:border-box}body{margin:0;min-height:100vh;display:flex;align-items:center;justify-content:center;background:var(--bg);color:var(--text);font:16px/1.5 system-ui,-apple-system,"Segoe UI",sans-serif;padding:24px}
main{width:100%;max-width:480px}header{display:flex;align-items:center;gap:12px;margin-bottom:16px;font-weight:600}header img{width:40px;height:40px}
.card{background:var(--card);border:1px solid var(--line);border-radius:20px;padding:28px;text-align:center}
.badge{display:inline-flex;align-items:center;gap:6px;font-size:13px;color:var(--accent);border:1px solid var(--line);border-radius:999px;padding:4px 12px}
.status{width:64px;height:64px;margin:20px auto 12px;border-radius:18px;display:flex;align-items:center;justify-content:center;color:#fff;background:var(--warn)}
main[data-state="received"] .status{background:var(--ok)}h1{font-size:22px;margin:8px 0}p{color:var(--muted);margin:8px 0}
a.open{display:inline-block;margin-top:16px;background:var(--accent);color:#fff;text-decoration:none;border-radius:12px;padding:10px 20px;font-weight:600}
.hint{font-size:13px}footer{margin-top:16px;text-align:center;font-size:13px;color:var(--muted)})";

constexpr const char* kShieldIcon =
    R"(<svg width="14" height="14" viewBox="0 0 24 24" aria-hidden="true"><path fill="currentColor" d="M12 2l8 3v6c0 5-3.4 9.4-8 11-4.6-1.6-8-6-8-11V5z"/></svg>)";
constexpr const char* kCheckIcon =
    R"(<svg width="32" height="32" viewBox="0 0 24 24" aria-hidden="true"><path fill="none" stroke="currentColor" stroke-width="3" stroke-linecap="round" stroke-linejoin="round" d="M5 12.5l4.5 4.5L19 7.5"/></svg>)";
constexpr const char* kExclamationIcon =
    R"(<svg width="32" height="32" viewBox="0 0 24 24" aria-hidden="true"><path fill="none" stroke="currentColor" stroke-width="3" stroke-linecap="round" d="M12 5v9M12 19v.5"/></svg>)";

} // namespace

// 32 random bytes become a 43-character verifier, the shortest length PKCE permits.
GooglePkce GooglePkce::generate() {
    GooglePkce pkce;
    pkce.verifier = base64Url(googleRandomBytes(32), false);
    pkce.challenge = googleCodeChallengeOf(pkce.verifier);
    return pkce;
}

// Hashes the verifier's characters as sent, not the random bytes they encode; the S256 method
// requires this.
std::string googleCodeChallengeOf(std::string_view verifier) {
    const QByteArray digest = QCryptographicHash::hash(
        QByteArray(verifier.data(), static_cast<qsizetype>(verifier.size())), QCryptographicHash::Sha256);
    return base64Url(digest, false);
}

std::string googleCallbackNonce() {
    return base64Url(googleRandomBytes(16), true);
}

// Accepts the URL only if it points at Google's authorization page and carries this very sign-in:
// its state, redirect address and code challenge must be the values passed in.
bool googleAuthorizationUrlAccepted(std::string_view challengeId, std::string_view authorizationUrl,
                                    std::string_view redirectUri, std::string_view codeChallenge) {
    if (qs(challengeId).size() != 64) return false;
    const QUrl url(qs(authorizationUrl), QUrl::StrictMode);
    if (!url.isValid() || url.isRelative()) return false;
    // QUrl lower-cases scheme and host while parsing, so plain comparison is enough.
    if (url.scheme() != "https" || url.host() != qs(kGoogleAuthorizationHost)) return false;
    // port(443) yields 443 when the URL names no port, so an explicit ":443" passes and ":8443"
    // does not.
    if (!url.userInfo().isEmpty() || url.port(443) != 443) return false;
    // Compared in encoded form, so a path with an escaped slash (%2F) does not pass for the real
    // one.
    if (url.path(QUrl::FullyEncoded) != qs(kGoogleAuthorizationPath)) return false;
    const QUrlQuery query(url);
    // A repeated parameter fails even if one of its values is right, since readers may differ on
    // which one counts.
    auto single = [&query](const char* name, std::string_view expected) {
        const QStringList values = queryValues(query, name);
        return values.size() == 1 && values.front() == qs(expected);
    };
    return single("state", challengeId) && single("redirect_uri", redirectUri) &&
           single("code_challenge", codeChallenge) && single("code_challenge_method", "S256");
}

namespace {

// What the callback page says in each state: the name it carries and its title and description.
struct GoogleCallbackRow {
    GoogleCallbackState state;
    std::string_view name;
    // Pointers to members rather than texts, so that the wording is looked up in the current
    // language when the page is built.
    std::string (AppLocalizations::*title)() const;
    std::string (AppLocalizations::*description)() const;
};

// googleCallbackRow() falls back on index 2, so the invalid row must stay third.
constexpr GoogleCallbackRow kGoogleCallbackRows[] = {
    {GoogleCallbackState::received, "received", &AppLocalizations::platformGoogleCallbackReceived,
     &AppLocalizations::platformGoogleCallbackReturning},
    {GoogleCallbackState::cancelled, "cancelled", &AppLocalizations::platformGoogleCancelled,
     &AppLocalizations::platformGoogleCallbackCancelledHint},
    {GoogleCallbackState::invalid, "invalid", &AppLocalizations::platformGoogleCallbackInvalid,
     &AppLocalizations::platformGoogleCallbackInvalidHint},
};

// An unknown value reads as invalid.
const GoogleCallbackRow& googleCallbackRow(GoogleCallbackState state) {
    for (const GoogleCallbackRow& row : kGoogleCallbackRows)
        if (row.state == state) return row;
    return kGoogleCallbackRows[2];
}

} // namespace

std::string_view googleCallbackStateName(GoogleCallbackState state) {
    return googleCallbackRow(state).name;
}

std::string googleCallbackPage(const std::optional<std::string>& logo, std::string_view nonce,
                               GoogleCallbackState state) {
    const AppLocalizations& l10n = currentAppLocalizations();
    const GoogleCallbackRow& row = googleCallbackRow(state);
    const std::string title = (l10n.*row.title)();
    const std::string description = (l10n.*row.description)();
    std::string language = l10n::currentLocale();
    // HTML language tags use hyphens: "pt_BR" becomes "pt-BR".
    std::replace(language.begin(), language.end(), '_', '-');
    // Already escaped here; the places below insert it as it is.
    const std::string brand = htmlEscaped(l10n.brandName());

    std::string page = "<!DOCTYPE html>\n<html lang=\"" + htmlEscaped(language) + "\">\n<head>\n";
    page += "<meta charset=\"utf-8\">\n";
    page += "<meta name=\"viewport\" content=\"width=device-width, initial-scale=1\">\n";
    page += "<meta name=\"color-scheme\" content=\"light dark\">\n";
    page += "<meta name=\"referrer\" content=\"no-referrer\">\n";
    page += "<title>" + htmlEscaped(title) + " · " + brand + "</title>\n";
    page += "<style>" + std::string(kPageStyle) + "</style>\n</head>\n<body>\n";
    page += "<main data-state=\"" + std::string(googleCallbackStateName(state)) + "\">\n<header>";
    // Under the policy from googleCallbackHeaders() only data: images load, so the logo has to be
    // a data URL to appear.
    if (logo) page += "<img src=\"" + htmlEscaped(*logo) + "\" alt=\"\">";
    page += "<span>" + brand + "</span></header>\n<section class=\"card\">\n";
    page += "<div class=\"badge\">" + std::string(kShieldIcon) + "<span>" +
            htmlEscaped(l10n.platformGoogleCallbackBadge()) + "</span></div>\n";
    page += "<div class=\"status\">" +
            std::string(state == GoogleCallbackState::received ? kCheckIcon : kExclamationIcon) + "</div>\n";
    page += "<h1>" + htmlEscaped(title) + "</h1>\n<p>" + htmlEscaped(description) + "</p>\n";
    page += "<a class=\"open\" href=\"orbelle://activate\">" +
            htmlEscaped(l10n.platformGoogleCallbackOpenApp()) + "</a>\n";
    page += "<p class=\"hint\">" + htmlEscaped(l10n.platformGoogleCallbackHint()) + "</p>\n</section>\n";
    page += "<footer>" + htmlEscaped(l10n.platformGoogleCallbackCloseHint()) + "</footer>\n</main>\n";
    // The code leaves the address bar (and the history) once the page has it.
    page += "<script nonce=\"" + htmlEscaped(nonce) +
            "\">history.replaceState(null, \"\", location.pathname);</script>\n</body>\n</html>\n";
    return page;
}

// Parses the request line and headers, without the blank line that ends them. It is strict:
// anything malformed throws FormatException rather than being repaired.
LoopbackHttpRequest parseLoopbackRequestHead(std::string_view head) {
    LoopbackHttpRequest request;
    std::size_t lineEnd = head.find("\r\n");
    const std::string_view requestLine = head.substr(0, lineEnd);
    // The target is all that lies between the first and the last space. "GET /a b HTTP/1.1"
    // therefore yields "/a b", which the check for spaces below refuses.
    const std::size_t firstSpace = requestLine.find(' ');
    const std::size_t lastSpace = requestLine.rfind(' ');
    if (firstSpace == std::string_view::npos || firstSpace == lastSpace)
        throw FormatException("Malformed HTTP request line");
    request.method = std::string(requestLine.substr(0, firstSpace));
    request.target = std::string(requestLine.substr(firstSpace + 1, lastSpace - firstSpace - 1));
    const std::string_view version = requestLine.substr(lastSpace + 1);
    if (request.method.empty() || !std::all_of(request.method.begin(), request.method.end(), httpTokenChar))
        throw FormatException("Malformed HTTP method");
    // Only targets that begin with a slash are taken; a full URL or "*" is refused.
    if (request.target.empty() || request.target.front() != '/' ||
        std::any_of(request.target.begin(), request.target.end(),
                    [](char c) { return static_cast<unsigned char>(c) <= 0x20 || c == 0x7F; }))
        throw FormatException("Malformed HTTP request target");
    if (version != "HTTP/1.1" && version != "HTTP/1.0") throw FormatException("Unsupported HTTP version");

    // lineEnd marks the CRLF before the line to be read. For "GET / HTTP/1.1" it is 14, so the
    // next line starts at 16; when no further CRLF is found, that line is the last.
    while (lineEnd != std::string_view::npos) {
        const std::size_t start = lineEnd + 2;
        lineEnd = head.find("\r\n", start);
        const std::string_view line =
            head.substr(start, lineEnd == std::string_view::npos ? head.npos : lineEnd - start);
        // Nothing after a final CRLF is fine, but an empty line between headers is an error.
        if (line.empty()) {
            if (lineEnd == std::string_view::npos) break;
            throw FormatException("Malformed HTTP header");
        }
        // The name is not trimmed, so "Host : x" and a continuation line starting with a space
        // both fail the token check.
        const std::size_t colon = line.find(':');
        const std::string_view name = line.substr(0, colon);
        if (colon == std::string_view::npos || name.empty() ||
            !std::all_of(name.begin(), name.end(), httpTokenChar))
            throw FormatException("Malformed HTTP header");
        std::string_view value = line.substr(colon + 1);
        while (!value.empty() && (value.front() == ' ' || value.front() == '\t'))
            value.remove_prefix(1);
        while (!value.empty() && (value.back() == ' ' || value.back() == '\t'))
            value.remove_suffix(1);
        // Lines are split only at the CRLF pair, so a lone CR or LF can still be inside a value;
        // it is refused here together with other control characters. Tabs are allowed.
        if (std::any_of(value.begin(), value.end(), [](char c) {
                return (static_cast<unsigned char>(c) < 0x20 && c != '\t') || c == 0x7F;
            }))
            throw FormatException("Malformed HTTP header");
        // Lower-cased so that a lookup such as "host" works however the sender wrote the name.
        request.headers.emplace(toLowerUnicode(name), std::string(value));
    }
    return request;
}

// Gives none alike for an incomplete, oversized or malformed head. The size limit includes the
// four bytes that end the head; anything after them is ignored.
std::optional<LoopbackHttpRequest> loopbackRequestOf(std::string_view received) {
    const std::size_t end = received.find("\r\n\r\n");
    if (end == std::string_view::npos || end + 4 > kLoopbackMaxHeadBytes) return std::nullopt;
    try {
        return parseLoopbackRequestHead(received.substr(0, end));
    } catch (const FormatException&) {
        return std::nullopt;
    }
}

// Host, path and state must all match before error or code is looked at, so an unrelated request
// can neither cancel the sign-in nor supply a code.
GoogleCallbackVerdict judgeGoogleCallback(const std::optional<LoopbackHttpRequest>& request,
                                          const GoogleCallbackContext& context) {
    const GoogleCallbackVerdict invalid;
    if (!request || request->method != "GET") return invalid;
    // The count comes first: it refuses missing or repeated headers and makes sure that find() has
    // something to point to.
    if (request->headers.count("host") != 1 || request->headers.find("host")->second != context.authority)
        return invalid;
    const QUrl url(qs(request->target), QUrl::StrictMode);
    if (!url.isValid() || url.path(QUrl::FullyEncoded) != qs(context.path)) return invalid;
    const QUrlQuery query(url);
    const QStringList states = queryValues(query, "state");
    // Without a challenge id there is nothing to match, so a callback that comes that early is
    // invalid.
    if (!context.challengeId || states.size() != 1 || states.front() != qs(*context.challengeId))
        return invalid;
    // A repeat, such as a reloaded page, is invalid even with the right state. The caller has to
    // keep these flags up to date.
    if (context.accepted || context.completed || context.cancelled) return invalid;
    // One error parameter, whatever its value, reads as cancelled and takes precedence over a
    // code.
    if (queryValues(query, "error").size() == 1) return {GoogleCallbackState::cancelled, {}};
    const QStringList codes = queryValues(query, "code");
    if (codes.size() == 1 && !codes.front().isEmpty() && codes.front().size() <= 4096)
        return {GoogleCallbackState::received, codes.front().toStdString()};
    return invalid;
}

// The policy forbids everything, then permits what the page contains: its inline style, a data:
// logo and the script with this nonce. New kinds of content on the page need a matching entry
// here.
std::vector<std::pair<std::string, std::string>> googleCallbackHeaders(std::string_view nonce) {
    return {
        {"Content-Type", "text/html; charset=utf-8"},
        {"Cache-Control", "no-store"},
        {"Referrer-Policy", "no-referrer"},
        {"X-Content-Type-Options", "nosniff"},
        {"Content-Security-Policy",
         "default-src 'none'; style-src 'unsafe-inline'; img-src data:; script-src 'nonce-" +
             std::string(nonce) + "'; base-uri 'none'; frame-ancestors 'none'"},
    };
}

GoogleLoopbackServer::GoogleLoopbackServer(Handler handler) : handler_(std::move(handler)) {}

GoogleLoopbackServer::~GoogleLoopbackServer() {
    close();
}

// Drops an earlier server first. Port 0 lets the system choose a free one, so the port is known
// only from the return value. On failure no server is left behind.
std::uint16_t GoogleLoopbackServer::listen() {
    close();
    server_ = std::make_unique<QTcpServer>();
    if (!server_->listen(QHostAddress::LocalHost, 0)) {
        const std::string error = server_->errorString().toStdString();
        server_.reset();
        throw SocketException("Unable to listen on the loopback interface: " + error);
    }
    QObject::connect(server_.get(), &QTcpServer::newConnection, server_.get(), [this] { accept(); });
    return server_->serverPort();
}

bool GoogleLoopbackServer::listening() const {
    return server_ && server_->isListening();
}

// Does nothing when already closed, so the destructor and listen() can call it freely.
void GoogleLoopbackServer::close() {
    if (!server_) return;
    server_->close();
    // Accepted sockets are children of the server and would be deleted with it, which is why an
    // answered one is detached. findChildren() returns a separate list, so detaching does not
    // disturb the loop.
    for (QTcpSocket* socket : server_->findChildren<QTcpSocket*>()) {
        // An answer on its way out is let go (the socket deletes itself once closed); the rest are
        // dropped.
        if (socket->property("answered").toBool())
            socket->setParent(nullptr);
        else
            socket->abort();
    }
    // Closing can happen inside one of the server's own signals (a callback completes the sign-in,
    // whose end closes the server): the objects go once the event loop is back.
    server_.release()->deleteLater();
}

// One signal may stand for several waiting connections, so the queue is emptied.
void GoogleLoopbackServer::accept() {
    while (QTcpSocket* socket = server_->nextPendingConnection())
        serve(socket);
}

void GoogleLoopbackServer::serve(QTcpSocket* socket) {
    auto buffer = std::make_shared<QByteArray>();
    QPointer<QTcpSocket> guarded(socket);
    // Starts with the connection and is not restarted by incoming data, so it limits the
    // connection's whole life, including sending the answer. The timer does not belong to the
    // socket, hence the guarded pointer.
    const Clock::TimerId idle = appClock().startTimer(kIdleLimit, [guarded] {
        if (guarded) guarded->abort();
    });
    // An aborted socket and one that finished its answer both end here, where the timer is
    // cancelled and the socket deleted.
    QObject::connect(socket, &QTcpSocket::disconnected, socket, [socket, idle] {
        appClock().cancelTimer(idle);
        socket->deleteLater();
    });
    QObject::connect(socket, &QTcpSocket::readyRead, socket, [this, socket, buffer] {
        // Each connection gets one answer; whatever the client sends afterwards is discarded.
        if (socket->property("answered").toBool()) {
            socket->readAll();
            return;
        }
        *buffer += socket->readAll();
        // Waits for the end of the head, but not beyond the size limit. Past it
        // loopbackRequestOf() gives none, and the handler still runs, so the client gets an
        // answer.
        if (buffer->indexOf("\r\n\r\n") < 0 &&
            static_cast<std::size_t>(buffer->size()) <= kLoopbackMaxHeadBytes)
            return;
        const std::optional<LoopbackHttpRequest> request = loopbackRequestOf(
            std::string_view(buffer->constData(), static_cast<std::size_t>(buffer->size())));
        // Marked before the handler runs, so that later data cannot cause a second answer; close()
        // uses the same mark to decide which sockets may finish.
        socket->setProperty("answered", true);
        buffer->clear();
        Answer answer = handler_(request);
        const LoopbackHttpResponse& response = answer.response;
        QByteArray out =
            "HTTP/1.1 " + QByteArray::number(response.status) + " " + reasonPhrase(response.status) + "\r\n";
        for (const auto& [name, value] : response.headers)
            out += QByteArray::fromStdString(name) + ": " + QByteArray::fromStdString(value) + "\r\n";
        // The length is counted in bytes, as HTTP requires, not in characters.
        out += "Content-Length: " + QByteArray::number(static_cast<qsizetype>(response.body.size())) + "\r\n";
        out += "Connection: close\r\n\r\n";
        out += QByteArray::fromStdString(response.body);
        socket->write(out);
        // Unlike abort(), this closes the connection only after the written data has gone out.
        socket->disconnectFromHost();
        // Queued so that it runs after this slot has returned, since the follow-up may close the
        // server. It is dropped if the server object is deleted first.
        if (answer.then)
            QMetaObject::invokeMethod(server_.get(), std::move(answer.then), Qt::QueuedConnection);
    });
}

} // namespace orbelle
