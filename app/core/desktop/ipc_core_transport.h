// The application's end of the core's socket for one run of the core, and the binding that keeps the
// same event and frame streams while a failed or stale transport is replaced by a fresh one.
#pragma once

#include "app/common/broadcast.h"

#include <QByteArray>
#include <QCoroTask>

#include <chrono>
#include <cstdint>
#include <exception>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <variant>

namespace orbelle {

class IpcServer;
struct IpcEvent;
template <class T> class SharedFuture;

enum class DesktopTransportState { idle, starting, ready, connected, failed, closed };

struct TransportReady {};
struct TransportConnected {
    int generation = 0; // 1 for the transport's first connection, 2 for the next...
};
struct TransportDisconnected {
    int generation = 0;
    std::exception_ptr error; // set when the native server gave a reason
};
struct TransportFailed {
    std::exception_ptr error;
    std::string stackTrace; // where the failure was noticed
};
using DesktopTransportEvent =
    std::variant<TransportReady, TransportConnected, TransportDisconnected, TransportFailed>;

class DesktopCoreTransport {
public:
    virtual ~DesktopCoreTransport() = default;
    virtual const std::string& path() const = 0;
    virtual DesktopTransportState state() const = 0;
    virtual Broadcast<DesktopTransportEvent>& events() = 0;
    virtual Broadcast<QByteArray>& frames() = 0;
    virtual QCoro::Task<void> open() = 0;
    virtual void send(const QByteArray& bytes) = 0;
    virtual QCoro::Task<TransportConnected> waitUntilConnected(std::chrono::milliseconds timeout) = 0;
    virtual QCoro::Task<void> close() = 0;
    // The pid of the core process this application started; only it may connect.
    virtual void trustPeer(std::optional<std::int64_t> pid) = 0;
};

class IpcCoreTransport final : public DesktopCoreTransport,
                               public std::enable_shared_from_this<IpcCoreTransport> {
public:
    using BindOperation = std::function<QCoro::Task<std::shared_ptr<IpcServer>>(std::string path)>;

    static std::shared_ptr<IpcCoreTransport> create(std::string path, BindOperation bind = {});
    ~IpcCoreTransport() override;

    const std::string& path() const override { return path_; }
    DesktopTransportState state() const override { return state_; }
    Broadcast<DesktopTransportEvent>& events() override { return events_; }
    Broadcast<QByteArray>& frames() override { return frames_; }

    // Completes when the server listens; every call shares the first. Throws std::logic_error
    // "IPC transport is closed", or the stored failure.
    QCoro::Task<void> open() override;
    // Throws std::logic_error when closed or not open, and whatever the server's send throws.
    void send(const QByteArray& bytes) override;
    // The current connection, or the first one to come within `timeout` (TimeoutException after it).
    QCoro::Task<TransportConnected> waitUntilConnected(std::chrono::milliseconds timeout) override;
    QCoro::Task<void> close() override;
    void trustPeer(std::optional<std::int64_t> pid) override;

    std::optional<TransportConnected> connection() const { return connection_; }
    std::optional<TransportFailed> failure() const { return failure_; }

private:
    IpcCoreTransport(std::string path, BindOperation bind);
    QCoro::Task<void> runOpen();
    QCoro::Task<void> runClose();
    void onNativeEvent(const IpcEvent& event);
    void fail(std::exception_ptr error, std::string stack);

    std::string path_;
    BindOperation bind_;
    Broadcast<DesktopTransportEvent> events_;
    Broadcast<QByteArray> frames_;
    std::shared_ptr<IpcServer> server_;
    Subscription serverSubscription_;
    ResolveOnce<void> opening_{[this] { return runOpen(); }};
    ResolveOnce<void> closing_{[this] { return runClose(); }};
    DesktopTransportState state_ = DesktopTransportState::idle;
    std::optional<TransportConnected> connection_;
    std::optional<TransportFailed> failure_;
    std::optional<std::int64_t> trustedPid_;
    int generation_ = 0;
};

class DesktopCoreTransportBinding {
public:
    explicit DesktopCoreTransportBinding(std::shared_ptr<DesktopCoreTransport> transport);
    ~DesktopCoreTransportBinding();
    DesktopCoreTransportBinding(const DesktopCoreTransportBinding&) = delete;
    DesktopCoreTransportBinding& operator=(const DesktopCoreTransportBinding&) = delete;

    const std::shared_ptr<DesktopCoreTransport>& transport() const { return transport_; }
    DesktopTransportState state() const { return transport_->state(); }
    Broadcast<DesktopTransportEvent>& events() { return events_; }
    Broadcast<QByteArray>& frames() { return frames_; }

    QCoro::Task<void> open();
    void send(const QByteArray& bytes);
    QCoro::Task<TransportConnected> waitUntilConnected(std::chrono::milliseconds timeout);
    void trustPeer(std::optional<std::int64_t> pid);

    // Installs `next` in place of the current transport, which is closed. Listeners of the binding
    // see a connected transport's replacement as a failure. Throws when the binding is closed.
    QCoro::Task<void> replace(std::shared_ptr<DesktopCoreTransport> next);
    QCoro::Task<void> close();

private:
    void bindTransport();
    QCoro::Task<void> runReplace(std::shared_ptr<DesktopCoreTransport> next);
    QCoro::Task<void> runClose();

    std::shared_ptr<DesktopCoreTransport> transport_;
    Broadcast<DesktopTransportEvent> events_;
    Broadcast<QByteArray> frames_;
    Subscription eventForward_;
    Subscription frameForward_;
    ResolveOnce<void> closing_{[this] { return runClose(); }};
};

} // namespace orbelle
