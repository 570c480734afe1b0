// The application's end of the core's local socket. The core connects as the only client; every message
// in either direction is a 4-byte big-endian length followed by that many bytes (one JSON document).
//
// Only the process the application started may talk to it: a connecting peer is accepted when its
// SO_PEERCRED pid is the trusted one. Peers that arrive before the trusted pid is known are held
// (unread) until it is; everyone else is disconnected and logged.
#pragma once

#include "app/common/broadcast.h"

#include <QByteArray>
#include <QCoroTask>

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

class QLocalServer;
class QLocalSocket;

namespace orbelle {

enum class IpcEventKind { connected, message, disconnected, failed };

struct IpcEvent {
    IpcEventKind kind = IpcEventKind::message;
    std::optional<std::uint32_t> clientId;
    QByteArray data;                    // message: one whole message from the client
    std::optional<std::string> message; // disconnected: an optional reason; failed: the reason
};

// Cuts the client's byte stream into whole frames (4-byte big-endian length, then that many bytes).
class IpcFrameReader {
public:
    explicit IpcFrameReader(std::uint32_t maxFrameBytes) : maxFrameBytes_(maxFrameBytes) {}
    void append(const QByteArray& bytes);
    // The next whole frame; none while more bytes are needed or once a length passed the limit
    // (then error() says so and nothing more is read).
    std::optional<QByteArray> next();
    const std::string& error() const { return error_; }
    void clear();

private:
    std::uint32_t maxFrameBytes_;
    QByteArray buffer_;
    qsizetype start_ = 0; // consumed bytes are dropped in one go, not one frame at a time
    std::string error_;
};

class IpcServer : public std::enable_shared_from_this<IpcServer> {
public:
    // Larger frames are a broken peer, not a message; spilled files carry big answers.
    static constexpr std::uint32_t kMaxFrameBytes = 64u * 1024u * 1024u;
    // Unverified peers held at once while the trusted pid is not yet known.
    static constexpr int kMaxHeldPeers = 4;

    // Listens at `path`, replacing a stale socket file there. Throws std::runtime_error with the reason.
    static QCoro::Task<std::shared_ptr<IpcServer>> bind(std::string path);

    ~IpcServer();
    IpcServer(const IpcServer&) = delete;
    IpcServer& operator=(const IpcServer&) = delete;

    Broadcast<IpcEvent>& events() { return events_; }
    const std::string& path() const { return path_; }

    // Sends one whole message to the connected client. Throws std::runtime_error when there is none.
    void send(const QByteArray& bytes);

    // Stops listening, drops the client and held peers, removes the socket file, ends the events.
    QCoro::Task<void> close();

    // The pid whose connection is accepted (none: accept nobody yet).
    void setTrustedPeer(std::optional<std::int64_t> pid);
    std::optional<std::int64_t> trustedPeer() const { return trustedPid_; }

    // The peer pid of a connected local socket, from the kernel.
    static std::optional<std::int64_t> peerPid(const QLocalSocket& socket);

private:
    explicit IpcServer(std::string path);

    void onNewConnection();
    void admit(QLocalSocket* socket, std::optional<std::int64_t> pid);
    void refuse(QLocalSocket* socket, std::optional<std::int64_t> pid);
    void accept(QLocalSocket* socket);
    void onReadyRead(QLocalSocket* socket);
    void onDisconnected(QLocalSocket* socket);
    static void discard(QLocalSocket* socket);

    std::string path_;
    QLocalServer* server_ = nullptr;
    QLocalSocket* client_ = nullptr;
    std::optional<std::uint32_t> clientId_;
    std::string clientError_;
    IpcFrameReader frames_{kMaxFrameBytes};
    std::vector<std::pair<QLocalSocket*, std::optional<std::int64_t>>> held_;
    std::optional<std::int64_t> trustedPid_;
    std::uint32_t nextClientId_ = 1;
    bool closed_ = false;
    Broadcast<IpcEvent> events_;
};

} // namespace orbelle
