/*
 * Reads one client's opening bytes until they form a complete SOCKS5 or HTTP proxy request, then
 * passes the destination to onRequest_ and waits for accept or refuse. Incoming data gathers in
 * buffer_, while step_ records how far the exchange has come and decides which parser sees it. One
 * timer bounds the handshake and is started again for the closing phase. Refusals with an answer
 * go through reply, which lets the client read it before the connection ends. Each way of ending
 * goes through end, which reports to onEnd_ at most once; accept instead lets go of the socket
 * without reporting.
 */
#include "tools/orbelle-core/mixed_inbound.h"

#include <QHostAddress>
#include <QUrl>
#include <QtEndian>

#include <algorithm>

namespace orbelle::standin {
namespace {

constexpr qsizetype kMaxHead = 64 * 1024;
constexpr int kClosingMs = 5000; // how long a refused client may take to read its answer

// Both policy refusals share 0x02, "not allowed by ruleset"; causes without a code of their own
// become 0x01, the general failure.
char socksReplyCode(DialError error) {
    switch (error) {
    case DialError::rejected:
    case DialError::dropped:
        return 0x02;
    case DialError::unreachable:
        return 0x04;
    case DialError::refused:
        return 0x05;
    case DialError::timedOut:
        return 0x06;
    default:
        return 0x01;
    }
}

// A 10-byte reply: version, code, reserved byte, address type IPv4, then an all-zero address and
// port, because the client is not told the real bound address.
QByteArray socksReply(char code) {
    return QByteArray("\x05", 1).append(code).append(QByteArray("\x00\x01\x00\x00\x00\x00\x00\x00", 8));
}

// Compares just the part before the first colon, so "proxy-authorization: x" matches whatever its
// case. A line without a colon, or starting with one, matches nothing.
bool sameHeader(const QByteArray& line, const char* name) {
    const qsizetype colon = line.indexOf(':');
    return colon > 0 && line.left(colon).trimmed().compare(name, Qt::CaseInsensitive) == 0;
}

// Cuts at the first colon, so "Host: example.com:8080" keeps its port.
QByteArray headerValue(const QByteArray& line) {
    return line.mid(line.indexOf(':') + 1).trimmed();
}

// "host:port" or "[v6]:port".
bool splitAuthority(const QByteArray& authority, std::string& host, quint16& port) {
    // The last colon separates the port because an IPv6 literal has colons itself: "[::1]:443"
    // splits into "[::1]" and 443, and the brackets are then removed. The outputs are written only
    // once everything has passed the checks.
    const qsizetype colon = authority.lastIndexOf(':');
    if (colon <= 0) return false;
    QByteArray name = authority.left(colon);
    if (name.startsWith('[') && name.endsWith(']')) name = name.mid(1, name.size() - 2);
    bool ok = false;
    const uint value = authority.mid(colon + 1).toUInt(&ok);
    if (!ok || value == 0 || value > 65535 || name.isEmpty()) return false;
    host = name.toStdString();
    port = static_cast<quint16>(value);
    return true;
}

} // namespace

MixedInbound::MixedInbound(QTcpSocket* client, std::vector<std::string> credentials, int timeoutMs,
                           OnRequest onRequest, OnEnd onEnd)
    : client_(client), credentials_(std::move(credentials)), onRequest_(std::move(onRequest)),
      onEnd_(std::move(onEnd)) {
    // Bounded from the first byte: while the request waits for its dial nothing is read, and Qt then
    // stops reading from the kernel instead of buffering whatever a flooding client sends.
    client_->setReadBufferSize(kMaxHead);
    timer_.setSingleShot(true);
    // The reason is copied and the signals are disconnected before abort, since abort emits
    // disconnected and that handler would report "closed by the client" first.
    QObject::connect(&timer_, &QTimer::timeout, &timer_, [this] {
        const std::string why = step_ == Step::closing ? closingWhy_ : "handshake timed out";
        release();
        client_->abort();
        end(why);
    });
    // Runs across the whole handshake and is not restarted as bytes arrive, so a client trickling
    // single bytes still runs out of time.
    timer_.start(timeoutMs);
    connections_.push_back(
        QObject::connect(client_, &QTcpSocket::readyRead, client_, [this] { onReadyRead(); }));
    connections_.push_back(QObject::connect(client_, &QTcpSocket::disconnected, client_, [this] {
        end(step_ == Step::closing ? closingWhy_ : "closed by the client");
    }));
}

MixedInbound::~MixedInbound() {
    release();
}

// Stops watching the socket but neither closes nor deletes it. Calling it again is harmless: the
// list is then empty and the timer stopped.
void MixedInbound::release() {
    for (const auto& c : connections_)
        QObject::disconnect(c);
    connections_.clear();
    timer_.stop();
}

void MixedInbound::end(const std::string& why) {
    release();
    // The callback is moved out before it runs, so a second end finds it empty, and the function
    // being executed does not live in a member the callback might destroy.
    if (auto fn = std::exchange(onEnd_, {})) fn(why);
}

bool MixedInbound::allowed(const std::string& userColonPassword) const {
    return std::find(credentials_.begin(), credentials_.end(), userColonPassword) != credentials_.end();
}

// Data may arrive in pieces of any size, so the parsers return without consuming an incomplete
// message and are called again with the longer buffer.
void MixedInbound::onReadyRead() {
    if (step_ == Step::waiting || step_ == Step::closing) return; // the rest waits for the stream
    buffer_.append(client_->readAll());
    if (buffer_.isEmpty()) return;
    // Decided once, from the first byte: 0x05 is the SOCKS5 version number, while an HTTP request
    // starts with the letters of its method.
    if (step_ == Step::first) step_ = buffer_[0] == 0x05 ? Step::socksGreeting : Step::http;
    if (step_ == Step::http)
        onHttp();
    else
        onSocks();
}

// The stages follow one another without else, so a client that sends greeting, login and request
// in one packet is served in one call. Each stage removes its own bytes, leaving the next message
// at index 0.
void MixedInbound::onSocks() {
    auto byte = [this](qsizetype i) { return static_cast<unsigned char>(buffer_[i]); };
    if (step_ == Step::socksGreeting) {
        // The greeting is version, count, then that many method bytes: 05 01 00 has a count of 1
        // and is complete at 3 bytes.
        if (buffer_.size() < 2 || buffer_.size() < 2 + byte(1)) return;
        const QByteArray methods = buffer_.mid(2, byte(1));
        buffer_.remove(0, 2 + byte(1));
        // With credentials set, user name and password (0x02) is required even if the client also
        // offers no authentication (0x00).
        const char wanted = credentials_.empty() ? 0x00 : 0x02;
        if (!methods.contains(wanted))
            return reply(QByteArray("\x05\xff", 2), "the client offered no acceptable SOCKS5 authentication");
        client_->write(QByteArray("\x05", 1).append(wanted));
        step_ = credentials_.empty() ? Step::socksRequest : Step::socksAuth;
    }
    if (step_ == Step::socksAuth) {
        if (buffer_.size() < 2) return;
        // The login is version, user length, user, password length, password. The password length
        // sits after the user name, so its position is known only once the user length is; each
        // size check guards the read that follows.
        const qsizetype userLength = byte(1);
        if (buffer_.size() < 3 + userLength) return;
        const qsizetype passwordLength = byte(2 + userLength);
        if (buffer_.size() < 3 + userLength + passwordLength) return;
        const std::string user = buffer_.mid(2, userLength).toStdString();
        const std::string password = buffer_.mid(3 + userLength, passwordLength).toStdString();
        buffer_.remove(0, 3 + userLength + passwordLength);
        if (!allowed(user + ":" + password)) return reply(QByteArray("\x01\x01", 2), "authentication failed");
        client_->write(QByteArray("\x01\x00", 2));
        step_ = Step::socksRequest;
    }
    // Five bytes reach the first address byte, which for a domain name is its length and is needed
    // to compute the size of the request.
    if (step_ != Step::socksRequest || buffer_.size() < 5) return;
    if (byte(1) != 0x01) return reply(socksReply(0x07), "unsupported SOCKS5 command"); // CONNECT only
    InboundRequest request;
    request.protocol = "SOCKS5";
    qsizetype length = 0;
    // The length covers 4 header bytes, the address and 2 port bytes: 10 for IPv4, 22 for IPv6. A
    // name adds its length byte, so "example.com" gives 7 + 11 = 18.
    switch (byte(3)) {
    case 0x01:
        length = 10;
        if (buffer_.size() < length) return;
        request.host =
            QHostAddress(qFromBigEndian<quint32>(buffer_.constData() + 4)).toString().toStdString();
        break;
    case 0x03:
        length = 7 + byte(4);
        if (buffer_.size() < length) return;
        request.host = buffer_.mid(5, byte(4)).toStdString();
        break;
    case 0x04:
        length = 22;
        if (buffer_.size() < length) return;
        request.host =
            QHostAddress(reinterpret_cast<const quint8*>(buffer_.constData() + 4)).toString().toStdString();
        break;
    default:
        return reply(socksReply(0x08), "unsupported SOCKS5 address type");
    }
    request.port = qFromBigEndian<quint16>(buffer_.constData() + length - 2);
    // Bytes sent ahead of the answer belong to the destination and travel with the request instead
    // of being lost with the buffer.
    request.forward = buffer_.mid(length);
    buffer_.clear();
    // The state is settled before the callback, because accept and refuse do nothing unless step_
    // is waiting, and the callback may call them at once.
    step_ = Step::waiting;
    timer_.stop(); // the dial has its own time-out
    protocol_ = request.protocol;
    onRequest_(std::move(request));
}

void MixedInbound::onHttp() {
    // Nothing is parsed until the blank line ending the head has arrived. The size limit is tested
    // only while that line is missing.
    const qsizetype end = buffer_.indexOf("\r\n\r\n");
    if (end < 0) {
        if (buffer_.size() > kMaxHead)
            httpError(431, "Request Header Fields Too Large", "request head too large");
        return;
    }
    QList<QByteArray> lines = buffer_.left(end).split('\n');
    // Splitting at the line feed leaves a carriage return on each line, which trimming removes.
    for (auto& line : lines)
        line = line.trimmed();
    const QList<QByteArray> start = lines.takeFirst().split(' ');
    if (start.size() != 3 || !start[2].startsWith("HTTP/"))
        return httpError(400, "Bad Request", "not an HTTP request");
    if (!credentials_.empty()) {
        std::string given;
        for (const auto& line : lines)
            if (sameHeader(line, "Proxy-Authorization")) {
                const QByteArray value = headerValue(line);
                if (value.left(6).compare("Basic ", Qt::CaseInsensitive) == 0)
                    given = QByteArray::fromBase64(value.mid(6).trimmed()).toStdString();
            }
        // Without a usable Basic header the given text stays empty and is looked up like any
        // other. The 407 answer carries the challenge that tells the client which scheme to use.
        if (!allowed(given))
            return httpError(407, "Proxy Authentication Required", "authentication failed",
                             "Proxy-Authenticate: Basic realm=\"OrbelleCore\"\r\n");
    }
    InboundRequest request;
    const QByteArray rest = buffer_.mid(end + 4);
    if (start[0] == "CONNECT") {
        if (!splitAuthority(start[1], request.host, request.port))
            return httpError(400, "Bad Request", "CONNECT needs host:port");
        request.protocol = "HTTP CONNECT";
        request.forward = rest;
    } else {
        const QUrl url(QString::fromLatin1(start[1]));
        if (url.scheme() != "http" || url.host().isEmpty())
            return httpError(400, "Bad Request", "a proxy request needs an absolute http URL");
        request.host = url.host().toStdString();
        request.port = static_cast<quint16>(url.port(80));
        request.protocol = "HTTP";
        QByteArray target = url.path(QUrl::FullyEncoded).toLatin1();
        if (target.isEmpty()) target = "/";
        if (url.hasQuery()) target += "?" + url.query(QUrl::FullyEncoded).toLatin1();
        QByteArray head = start[0] + " " + target + " " + start[2] + "\r\n";
        bool host = false;
        for (const auto& line : lines) {
            // These headers concern the connection between client and proxy. Forwarding them would
            // show the proxy login to the origin server or contradict the "Connection: close"
            // added below.
            if (line.isEmpty() || sameHeader(line, "Proxy-Authorization") ||
                sameHeader(line, "Proxy-Connection") || sameHeader(line, "Connection") ||
                sameHeader(line, "Keep-Alive"))
                continue;
            host = host || sameHeader(line, "Host");
            head += line + "\r\n";
        }
        if (!host) head += "Host: " + url.authority(QUrl::FullyEncoded).toLatin1() + "\r\n";
        // One exchange per connection: the next request may be for another destination.
        request.forward = head + "Connection: close\r\n\r\n" + rest;
    }
    buffer_.clear();
    step_ = Step::waiting;
    timer_.stop();
    protocol_ = request.protocol;
    onRequest_(std::move(request));
}

// A plain HTTP request gets no bytes here, since the origin server's response is the answer. A
// success line in front of it would corrupt that response.
void MixedInbound::accept() {
    if (step_ != Step::waiting) return;
    if (protocol_ == "SOCKS5")
        client_->write(socksReply(0x00));
    else if (protocol_ == "HTTP CONNECT")
        client_->write("HTTP/1.1 200 Connection established\r\n\r\n");
    release();
}

void MixedInbound::refuse(DialError error, const std::string& message) {
    if (step_ != Step::waiting) return;
    // A dropped request is cut off without an answer. The signals are released first so that the
    // abort does not report a different reason.
    if (error == DialError::dropped) {
        release();
        client_->abort();
        return end(message);
    }
    if (protocol_ == "SOCKS5") return reply(socksReply(socksReplyCode(error)), message);
    if (error == DialError::rejected) return httpError(403, "Forbidden", message);
    if (error == DialError::timedOut) return httpError(504, "Gateway Timeout", message);
    httpError(502, "Bad Gateway", message);
}

void MixedInbound::httpError(int status, const std::string& reason, const std::string& message,
                             const std::string& extra) {
    const std::string body = message + "\n";
    const std::string head = "HTTP/1.1 " + std::to_string(status) + " " + reason + "\r\n" + extra +
                             "Content-Type: text/plain\r\nContent-Length: " + std::to_string(body.size()) +
                             "\r\nConnection: close\r\n\r\n";
    reply(QByteArray::fromStdString(head + body), message);
}

// The step changes first, so input arriving from now on is ignored and the disconnected handler
// reports closingWhy_. disconnectFromHost still sends pending bytes; if the client does not take
// them in time, the restarted timer aborts.
void MixedInbound::reply(const QByteArray& bytes, const std::string& why) {
    step_ = Step::closing;
    closingWhy_ = why;
    timer_.start(kClosingMs);
    client_->write(bytes);
    client_->disconnectFromHost();
}

} // namespace orbelle::standin
