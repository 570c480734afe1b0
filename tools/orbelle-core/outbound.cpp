/*
 * Turns an outbound name into a description of how to reach a destination, and carries out one
 * connection attempt with it. A direct attempt is finished when the TCP connection stands; a
 * SOCKS5 or HTTP one must first complete a handshake with the upstream proxy, driven by arriving
 * data and tracked in step_ and buffer_. Every outcome passes through fail or succeed, which
 * silence the socket and timer before deliver schedules the callback. An outbound that cannot be
 * used travels the same path, so callers learn of it as an ordinary failed attempt.
 */
#include "tools/orbelle-core/outbound.h"

#include "tools/orbelle-core/later.h"

#include <QHostAddress>
#include <QtEndian>

namespace orbelle::standin {
namespace {

// Bounds what a proxy may send during the handshake, for instance an HTTP head that never ends.
constexpr qsizetype kMaxProxyReply = 16 * 1024;

DialError socketError(QAbstractSocket::SocketError error) {
    switch (error) {
    case QAbstractSocket::ConnectionRefusedError:
        return DialError::refused;
    case QAbstractSocket::HostNotFoundError:
    case QAbstractSocket::NetworkError:
        return DialError::unreachable;
    case QAbstractSocket::SocketTimeoutError:
        return DialError::timedOut;
    default:
        return DialError::failed;
    }
}

// Reads the codes that MixedInbound sends in its SOCKS5 replies, plus 3 for an unreachable
// network, so a refusal by rule (2) keeps its meaning across a chain of proxies.
DialError socks5ReplyError(char code) {
    switch (code) {
    case 2:
        return DialError::rejected;
    case 3:
    case 4:
        return DialError::unreachable;
    case 5:
        return DialError::refused;
    case 6:
        return DialError::timedOut;
    default:
        return DialError::failed;
    }
}

// The pointer refers into state.config and is valid only while that configuration is unchanged.
// With duplicate names the first definition wins; null means there is none.
const Json* proxyDefinition(const CoreState& state, const std::string& name) {
    if (!state.config.is_object() || !state.config.contains("proxies") || !state.config["proxies"].is_array())
        return nullptr;
    for (const Json& p : state.config["proxies"])
        if (p.is_object() && p.value("name", "") == name) return &p;
    return nullptr;
}

// Numbers are accepted because a configuration may hold an unquoted password such as 12345, which
// becomes the text "12345". A missing key or another type gives an empty string.
std::string textOf(const Json& p, const char* key) {
    if (!p.contains(key)) return {};
    if (p[key].is_string()) return p[key].get<std::string>();
    if (p[key].is_number()) return p[key].dump();
    return {};
}

} // namespace

std::string hostPort(const std::string& host, quint16 port) {
    // A colon occurs in neither a host name nor an IPv4 address, so finding one marks an IPv6
    // literal. The host must come without brackets, or it would get a second pair.
    const bool v6 = host.find(':') != std::string::npos;
    return (v6 ? "[" + host + "]" : host) + ":" + std::to_string(port);
}

// The kind starts as unusable and changes only when a usable outbound is recognised; each path
// that leaves it so fills in problem, which Dial later reports as the failure message.
Outbound outboundNamed(const CoreState& state, const std::string& name) {
    Outbound out;
    out.name = name;
    if (name == "DIRECT" || name == "COMPATIBLE")
        out.kind = Outbound::Kind::direct;
    else if (name == "REJECT")
        out.kind = Outbound::Kind::reject;
    else if (name == "REJECT-DROP")
        out.kind = Outbound::Kind::drop;
    // Built-in names are settled here, before the lookup, so a configured proxy with the same name
    // cannot replace them.
    if (out.kind != Outbound::Kind::unusable) return out;

    const auto known = state.proxies.find(name);
    if (known == state.proxies.end()) {
        out.problem = "No proxy named " + name;
        return out;
    }
    // An entry with "all" is a group. Getting one here means that no member was chosen, or that it
    // is a relay, which this core does not carry.
    if (known->second.contains("all")) {
        out.problem = known->second.value("type", "") == "Relay"
                          ? "The stand-in core cannot carry relay group " + name
                          : "The group " + name + " has no proxy to use";
        return out;
    }
    const Json* def = proxyDefinition(state, name);
    const std::string type = def ? def->value("type", "") : "";
    if (type == "direct")
        out.kind = Outbound::Kind::direct;
    else if (type == "reject")
        out.kind = Outbound::Kind::reject;
    else if (type == "socks5" || type == "http") {
        // The port may be a number or a string such as "1080"; text that is not a number yields 0.
        // The wide type lets the range check below catch 65536 before the narrowing to 16 bits
        // would turn it into 0.
        const long long port = def->contains("port") && (*def)["port"].is_number_integer()
                                   ? (*def)["port"].get<long long>()
                               : def->contains("port") && (*def)["port"].is_string()
                                   ? std::atoll((*def)["port"].get<std::string>().c_str())
                                   : 0;
        out.server = textOf(*def, "server");
        out.username = textOf(*def, "username");
        out.password = textOf(*def, "password");
        // The kind is set only in the last branch, so a TLS proxy or one with a bad address stays
        // unusable and is never contacted.
        if (def->value("tls", false))
            out.problem = "The stand-in core cannot reach " + type + " proxies over TLS";
        else if (out.server.empty() || port <= 0 || port > 65535)
            out.problem = "Proxy " + name + " has no server and port";
        else {
            out.port = static_cast<quint16>(port);
            out.kind = type == "socks5" ? Outbound::Kind::socks5 : Outbound::Kind::http;
        }
    } else {
        out.problem = "The stand-in core cannot carry " + known->second.value("type", type) + " proxies";
    }
    return out;
}

Dial::Dial(const Outbound& outbound, std::string host, quint16 port, int timeoutMs, Done done)
    : outbound_(outbound), host_(std::move(host)), port_(port), done_(std::move(done)) {
    timer_.setSingleShot(true);
    QObject::connect(&timer_, &QTimer::timeout, &timer_, [this] {
        fail(DialError::timedOut, "connecting to " + hostPort(host_, port_) + " timed out");
    });
    // These kinds fail before a socket exists. The callback still comes later through deliver, so
    // the caller has finished constructing and storing the attempt by then.
    switch (outbound_.kind) {
    case Outbound::Kind::reject:
        fail(DialError::rejected, "rejected by " + outbound_.name);
        return;
    case Outbound::Kind::drop:
        fail(DialError::dropped, "dropped by " + outbound_.name);
        return;
    case Outbound::Kind::unusable:
        fail(DialError::failed, outbound_.problem);
        return;
    default:
        break;
    }
    socket_ = std::make_unique<QTcpSocket>();
    QObject::connect(socket_.get(), &QTcpSocket::connected, socket_.get(), [this] { onConnected(); });
    QObject::connect(socket_.get(), &QTcpSocket::readyRead, socket_.get(), [this] { onReadyRead(); });
    // The kind of socket error is passed on only while connecting. Once a proxy handshake has
    // begun, an error such as the proxy closing the connection says nothing about the destination
    // and counts as a general failure.
    QObject::connect(socket_.get(), &QAbstractSocket::errorOccurred, socket_.get(), [this](auto error) {
        const std::string via = outbound_.kind == Outbound::Kind::direct ? "" : " through " + outbound_.name;
        fail(step_ == Step::connecting ? socketError(error) : DialError::failed,
             "connecting to " + hostPort(host_, port_) + via +
                 " failed: " + socket_->errorString().toStdString());
    });
    // One limit covers both the TCP connection and the proxy handshake, because the timer is not
    // restarted between them.
    timer_.start(timeoutMs);
    // With a proxy the socket goes to the proxy's own address; host_ and port_ are sent to it
    // during the handshake.
    if (outbound_.kind == Outbound::Kind::direct)
        socket_->connectToHost(QString::fromStdString(host_), port_);
    else
        socket_->connectToHost(QString::fromStdString(outbound_.server), outbound_.port);
}

Dial::~Dial() {
    // The signals are disconnected before abort, which would otherwise call back into an object
    // being destroyed. After a success socket_ is empty and there is nothing to close.
    timer_.stop();
    if (socket_) {
        QObject::disconnect(socket_.get(), nullptr, nullptr, nullptr);
        socket_->abort();
        socket_.release()->deleteLater(); // it may be the sender of the signal that ended this attempt
    }
}

void Dial::onConnected() {
    switch (outbound_.kind) {
    case Outbound::Kind::direct:
        succeed();
        return;
    case Outbound::Kind::socks5: {
        step_ = Step::greeting;
        const bool login = !outbound_.username.empty();
        // The second byte counts the offered methods. With a user name both none (0) and password
        // (2) are offered, so a proxy that needs no login also works; without one only none is
        // offered.
        socket_->write(login ? QByteArray("\x05\x02\x00\x02", 4) : QByteArray("\x05\x01\x00", 3));
        return;
    }
    case Outbound::Kind::http: {
        step_ = Step::requesting;
        const std::string target = hostPort(host_, port_);
        std::string head = "CONNECT " + target + " HTTP/1.1\r\nHost: " + target + "\r\n";
        // The credentials are encoded as "user:password" in Base64, the form that MixedInbound
        // decodes on its side.
        if (!outbound_.username.empty())
            head += "Proxy-Authorization: Basic " +
                    QByteArray::fromStdString(outbound_.username + ":" + outbound_.password)
                        .toBase64()
                        .toStdString() +
                    "\r\n";
        socket_->write(QByteArray::fromStdString(head + "\r\n"));
        return;
    }
    default:
        return;
    }
}

// Data is collected first because an answer may arrive in pieces; the handlers return on an
// incomplete one and run again with the longer buffer.
void Dial::onReadyRead() {
    buffer_.append(socket_->readAll());
    if (buffer_.size() > kMaxProxyReply)
        return fail(DialError::failed, "proxy " + outbound_.name + " answered too much");
    if (outbound_.kind == Outbound::Kind::socks5)
        onSocks5Data();
    else if (outbound_.kind == Outbound::Kind::http)
        onHttpData();
}

// Handles the answers to the greeting and to the login, then sends the request as soon as neither
// is outstanding. With no login that happens in the same call that read the greeting answer;
// otherwise it waits for the login answer.
void Dial::onSocks5Data() {
    const std::string who = "the SOCKS5 proxy " + outbound_.name;
    if (step_ == Step::greeting) {
        if (buffer_.size() < 2) return;
        const char method = buffer_[1];
        buffer_.remove(0, 2);
        // Password login is taken up only if it was offered. A proxy choosing it without a
        // configured user name falls through to the failure below, as does 0xff, which means no
        // method was acceptable.
        if (method == 0x02 && !outbound_.username.empty()) {
            step_ = Step::authenticating;
            QByteArray auth("\x01", 1);
            auth.append(char(outbound_.username.size())).append(outbound_.username.c_str());
            auth.append(char(outbound_.password.size())).append(outbound_.password.c_str());
            socket_->write(auth);
            return;
        }
        if (method != 0x00)
            return fail(DialError::failed, who + " accepts none of the offered authentications");
    } else if (step_ == Step::authenticating) {
        if (buffer_.size() < 2) return;
        if (buffer_[1] != 0x00) return fail(DialError::failed, who + " refused the user name and password");
        buffer_.remove(0, 2);
    }
    // Reached once the proxy has let us in. Changing the step first makes the next data count as
    // the answer to this request.
    if (step_ != Step::requesting) {
        step_ = Step::requesting;
        QByteArray request("\x05\x01\x00", 3);
        // A literal address is sent in binary form. Anything else is sent as a name, which leaves
        // the lookup to the proxy: example.com port 443 becomes 05 01 00 03 0b, the 11 letters,
        // then 01 bb.
        const QHostAddress literal(QString::fromStdString(host_));
        if (literal.protocol() == QAbstractSocket::IPv4Protocol) {
            char v4[4];
            qToBigEndian<quint32>(literal.toIPv4Address(), v4);
            request.append('\x01').append(v4, 4);
        } else if (literal.protocol() == QAbstractSocket::IPv6Protocol) {
            const Q_IPV6ADDR v6 = literal.toIPv6Address();
            request.append('\x04').append(reinterpret_cast<const char*>(v6.c), 16);
        } else {
            // The name's length has to fit in a single byte.
            if (host_.size() > 255) return fail(DialError::failed, "host name too long for SOCKS5");
            request.append('\x03').append(char(host_.size())).append(host_.c_str());
        }
        char port[2];
        qToBigEndian<quint16>(port_, port);
        socket_->write(request.append(port, 2));
        return;
    }
    // The reply: VER REP RSV ATYP BND.ADDR BND.PORT.
    if (buffer_.size() < 5) return;
    if (buffer_[1] != 0x00)
        return fail(socks5ReplyError(buffer_[1]), who + " could not reach " + hostPort(host_, port_) +
                                                      " (reply " + std::to_string(int(buffer_[1])) + ")");
    const char atyp = buffer_[3];
    // The whole reply must be removed, though its address is not used; bytes left behind would be
    // taken for data from the destination.
    const qsizetype length = atyp == 0x01   ? 10
                             : atyp == 0x04 ? 22
                                            : 7 + static_cast<unsigned char>(buffer_[4]);
    if (buffer_.size() < length) return;
    buffer_.remove(0, length);
    succeed();
}

void Dial::onHttpData() {
    const qsizetype end = buffer_.indexOf("\r\n\r\n");
    if (end < 0) return;
    // The status line is copied before the head is removed. "HTTP/1.1 200 OK" gives 200, and a
    // line without a number gives 0, which counts as failure.
    const QByteArray status = buffer_.left(buffer_.indexOf("\r\n"));
    buffer_.remove(0, end + 4);
    const QList<QByteArray> parts = status.split(' ');
    const int code = parts.size() >= 2 ? parts[1].toInt() : 0;
    // Any 2xx answer opens the tunnel. Of the others, 403 alone counts as a refusal by rule,
    // matching what MixedInbound sends for one.
    if (code >= 200 && code < 300) return succeed();
    fail(code == 403 ? DialError::rejected : DialError::failed,
         "the HTTP proxy " + outbound_.name + " answered " + status.toStdString());
}

void Dial::fail(DialError error, std::string message) {
    DialResult result;
    result.error = error;
    result.message = std::move(message);
    // The socket is silenced but kept until the destructor, since fail may be running inside one
    // of its signals. Without the disconnect a further error could deliver a second result.
    if (socket_) QObject::disconnect(socket_.get(), nullptr, nullptr, nullptr);
    timer_.stop();
    deliver(std::make_shared<DialResult>(std::move(result)));
}

void Dial::succeed() {
    QObject::disconnect(socket_.get(), nullptr, nullptr, nullptr);
    timer_.stop();
    auto shared = std::make_shared<DialResult>();
    shared->socket = std::move(socket_);
    // These bytes have already been read from the socket and cannot be read there again, so the
    // receiver must use them before anything it reads itself. On a direct connection there are
    // none.
    shared->early = std::move(buffer_);
    deliver(std::move(shared));
}

// The result owns a socket through a unique_ptr and cannot be copied; sharing it keeps the lambda
// copyable. alive_ ties the pending call to this attempt's lifetime.
void Dial::deliver(std::shared_ptr<DialResult> result) {
    later(alive_, [this, result] {
        // Moved to a local first, because the callback may destroy this attempt and with it the
        // member it would be running from.
        auto done = std::move(done_);
        done(std::move(*result));
    });
}

} // namespace orbelle::standin
