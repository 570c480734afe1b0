/*
 * Carries frames and connection events between the core's socket server and the application. The
 * transport binds a server once, then moves between ready and connected as the core comes and
 * goes; a failed transport can only go on to closed. Native server events become typed events and
 * frames on its own streams. The binding forwards the streams of whichever transport is current,
 * so its listeners stay subscribed across a replacement.
 */
#include "app/core/desktop/ipc_core_transport.h"

#include "app/common/async_utils.h"
#include "app/common/errors.h"
#include "app/common/print.h"
#include "app/common/scope_exit.h"
#include "app/common/settled_task.h"
#include "app/plugins/kelp_api/ipc_server.h"

#include <stdexcept>

namespace orbelle {
namespace {

std::exception_ptr stateError(const std::string& text) {
    return std::make_exception_ptr(std::logic_error(text));
}

QCoro::Task<std::shared_ptr<IpcServer>> defaultBind(std::string path) {
    co_return co_await IpcServer::bind(std::move(path));
}

} // namespace

// ---- IpcCoreTransport ---------------------------------------------------------------------------

std::shared_ptr<IpcCoreTransport> IpcCoreTransport::create(std::string path, BindOperation bind) {
    return std::shared_ptr<IpcCoreTransport>(new IpcCoreTransport(std::move(path), std::move(bind)));
}

IpcCoreTransport::IpcCoreTransport(std::string path, BindOperation bind)
    : path_(std::move(path)), bind_(bind ? std::move(bind) : BindOperation(defaultBind)) {}

IpcCoreTransport::~IpcCoreTransport() = default;

QCoro::Task<void> IpcCoreTransport::open() {
    // These checks come before the shared operation so that a late caller learns the present
    // state: a transport that opened well and failed afterwards rethrows the stored failure
    // instead of reporting the first success.
    if (state_ == DesktopTransportState::closed) throw std::logic_error("IPC transport is closed");
    if (state_ == DesktopTransportState::failed && failure_) std::rethrow_exception(failure_->error);
    QCoro::Task<void> opening = opening_.value();
    co_await std::move(opening);
}

QCoro::Task<void> IpcCoreTransport::runOpen() {
    // Holds the object while the bind is suspended, when callers may drop their last reference.
    auto keep = shared_from_this();
    state_ = DesktopTransportState::starting;
    auto bound = co_await settled(bind_(path_));
    if (bound.error) {
        fail(bound.error, "IpcCoreTransport::open");
        std::rethrow_exception(bound.error);
    }
    std::shared_ptr<IpcServer> server = bound.take();
    // close() may have run during the bind. server_ was still null then, so runClose had nothing
    // to stop and this server must be closed here.
    if (state_ == DesktopTransportState::closed) {
        co_await server->close();
        throw std::logic_error("IPC transport is closed");
    }
    server_ = server;
    // A pid given before the server existed was only stored by trustPeer; it is handed over now.
    if (trustedPid_) server_->setTrustedPeer(trustedPid_);
    state_ = DesktopTransportState::ready;
    commonPrint().log("IPC Ready", LogLevel::info);
    events_.add(TransportReady{});
    // Subscribed after TransportReady is published, so listeners see ready before the first
    // connection. The end of the server's stream counts as a failure unless the transport has
    // already failed or been closed.
    serverSubscription_ = server_->events().listen(
        [this](const IpcEvent& event) { onNativeEvent(event); },
        [this](std::exception_ptr e) { fail(e, "IpcCoreTransport::serverEvents"); },
        [this] { fail(stateError("IPC server stopped unexpectedly"), "IpcCoreTransport::serverEvents"); });
}

void IpcCoreTransport::onNativeEvent(const IpcEvent& event) {
    if (state_ == DesktopTransportState::failed || state_ == DesktopTransportState::closed) return;
    // A listener may release the last outside reference while it handles the event.
    auto keep = shared_from_this();
    switch (event.kind) {
    case IpcEventKind::connected: {
        std::string line = "IPC Connected";
        if (event.clientId) line += ": " + std::to_string(*event.clientId);
        commonPrint().log(line, LogLevel::info);
        // The connection and state are updated before the event goes out, so a listener that
        // queries the transport already finds it connected.
        connection_ = TransportConnected{++generation_};
        state_ = DesktopTransportState::connected;
        events_.add(*connection_);
        break;
    }
    case IpcEventKind::message:
        frames_.add(event.data);
        break;
    case IpcEventKind::disconnected: {
        // With no recorded connection there is nothing to end, so a repeated disconnect report is
        // dropped.
        if (!connection_) return;
        if (event.message)
            commonPrint().log("IPC Disconnected: " + *event.message, LogLevel::warning);
        else
            commonPrint().log("IPC Disconnected", LogLevel::info);
        // Copied before the reset so the event names the connection that ended: when connection 2
        // drops, listeners get generation 2, and the next one to arrive is 3. The state returns to
        // ready, and another connection can follow on the same server.
        const int generation = connection_->generation;
        connection_.reset();
        state_ = DesktopTransportState::ready;
        events_.add(TransportDisconnected{
            generation, event.message ? stateError("IPC error: " + *event.message) : nullptr});
        break;
    }
    case IpcEventKind::failed:
        fail(stateError("IPC error: " + event.message.value_or("")), "IpcCoreTransport::onNativeEvent");
        break;
    }
}

// The first failure wins; later ones, and errors reported after close, are ignored. The failure is
// stored before it is published, so a listener that calls open() gets this same error.
void IpcCoreTransport::fail(std::exception_ptr error, std::string stack) {
    if (state_ == DesktopTransportState::failed || state_ == DesktopTransportState::closed) return;
    commonPrint().log("IPC error: " + compactError(error), LogLevel::debug);
    failure_ = TransportFailed{error, std::move(stack)};
    connection_.reset();
    state_ = DesktopTransportState::failed;
    events_.add(*failure_);
}

void IpcCoreTransport::send(const QByteArray& bytes) {
    if (state_ == DesktopTransportState::closed) throw std::logic_error("IPC transport is closed");
    if (!server_) throw std::logic_error("IPC transport is not open");
    server_->send(bytes);
}

// Returns at once when connected or failed; otherwise a connection, a failure, the end of the
// event stream or the timer settles the wait. A disconnect or a ready event leaves it running, so
// it may begin before open() has finished.
QCoro::Task<TransportConnected> IpcCoreTransport::waitUntilConnected(std::chrono::milliseconds timeout) {
    // A copy: QCoro moves out of any lvalue given to co_return.
    if (connection_) co_return TransportConnected(*connection_);
    if (state_ == DesktopTransportState::failed && failure_) std::rethrow_exception(failure_->error);
    auto keep = shared_from_this();
    Completer<TransportConnected> done;
    Subscription subscription = events_.listen(
        [done](const DesktopTransportEvent& event) mutable {
            if (auto* connected = std::get_if<TransportConnected>(&event))
                done.complete(*connected);
            else if (auto* failed = std::get_if<TransportFailed>(&event))
                done.completeError(failed->error);
        },
        {}, [done]() mutable { done.completeError(stateError("IPC transport closed before a connection")); });
    const auto timer = appClock().startTimer(timeout, [done, timeout]() mutable {
        done.completeError(std::make_exception_ptr(
            TimeoutException("No core connection within " + std::to_string(timeout.count()) + "ms")));
    });
    auto future = done.future();
    // Cancels the timer on success and on error alike; otherwise it would stay armed after the
    // wait is over.
    ScopeExit cancelTimer([timer] { appClock().cancelTimer(timer); });
    co_return co_await future;
}

QCoro::Task<void> IpcCoreTransport::close() {
    QCoro::Task<void> closing = closing_.value();
    co_await std::move(closing);
}

QCoro::Task<void> IpcCoreTransport::runClose() {
    auto keep = shared_from_this();
    // Set before anything is awaited: a bind still in progress sees it on resuming and closes its
    // server, and fail() ignores the server stream ending.
    state_ = DesktopTransportState::closed;
    connection_.reset();
    std::exception_ptr error;
    // The error is held back until both streams are closed, so listeners are told of the end even
    // when the server's close fails.
    if (server_) error = (co_await settled(server_->close())).error;
    serverSubscription_.cancel();
    events_.close();
    frames_.close();
    if (error) std::rethrow_exception(error);
}

void IpcCoreTransport::trustPeer(std::optional<std::int64_t> pid) {
    trustedPid_ = pid;
    if (server_) server_->setTrustedPeer(pid);
}

// ---- DesktopCoreTransportBinding ----------------------------------------------------------------

DesktopCoreTransportBinding::DesktopCoreTransportBinding(std::shared_ptr<DesktopCoreTransport> transport)
    : transport_(std::move(transport)) {
    bindTransport();
}

DesktopCoreTransportBinding::~DesktopCoreTransportBinding() = default;

// The end of the transport's streams is deliberately not forwarded: closing one transport must
// leave the binding's streams open for the next.
void DesktopCoreTransportBinding::bindTransport() {
    eventForward_ = transport_->events().listen([this](const DesktopTransportEvent& e) { events_.add(e); },
                                                [this](std::exception_ptr e) { events_.addError(e); });
    frameForward_ = transport_->frames().listen([this](const QByteArray& f) { frames_.add(f); },
                                                [this](std::exception_ptr e) { frames_.addError(e); });
}

QCoro::Task<void> DesktopCoreTransportBinding::open() {
    // The local copy keeps this transport alive if replace() swaps transport_ during the wait.
    auto transport = transport_;
    co_await transport->open();
}

void DesktopCoreTransportBinding::send(const QByteArray& bytes) {
    transport_->send(bytes);
}

QCoro::Task<TransportConnected>
DesktopCoreTransportBinding::waitUntilConnected(std::chrono::milliseconds timeout) {
    auto transport = transport_;
    co_return co_await transport->waitUntilConnected(timeout);
}

void DesktopCoreTransportBinding::trustPeer(std::optional<std::int64_t> pid) {
    transport_->trustPeer(pid);
}

QCoro::Task<void> DesktopCoreTransportBinding::replace(std::shared_ptr<DesktopCoreTransport> next) {
    if (closing_.isStarted()) throw std::logic_error("IPC transport binding is closed");
    co_await runReplace(std::move(next));
}

QCoro::Task<void> DesktopCoreTransportBinding::runReplace(std::shared_ptr<DesktopCoreTransport> next) {
    // Closing an IpcCoreTransport publishes no failure, so the binding announces one itself.
    // CoreRpcClient relies on it to fail calls sent over the old connection.
    if (transport_->state() == DesktopTransportState::connected)
        events_.add(TransportFailed{stateError("Connected IPC transport was replaced"),
                                    "DesktopCoreTransportBinding::replace"});
    // Forwarding stops before the old transport closes, so nothing it emits while closing reaches
    // the binding's listeners.
    eventForward_.cancel();
    frameForward_.cancel();
    auto old = transport_;
    const std::exception_ptr error = (co_await settled(old->close())).error;
    transport_ = std::move(next);
    bindTransport();
    // Rethrown only once the new transport is bound. An exception from here therefore means that
    // closing the old one failed, not that the replacement was refused.
    if (error) std::rethrow_exception(error);
}

QCoro::Task<void> DesktopCoreTransportBinding::close() {
    QCoro::Task<void> closing = closing_.value();
    co_await std::move(closing);
}

// Unlike a replacement, this publishes no TransportFailed; listeners see the streams end, whether
// or not the transport closed without error.
QCoro::Task<void> DesktopCoreTransportBinding::runClose() {
    eventForward_.cancel();
    frameForward_.cancel();
    auto transport = transport_;
    const std::exception_ptr error = (co_await settled(transport->close())).error;
    events_.close();
    frames_.close();
    if (error) std::rethrow_exception(error);
}

} // namespace orbelle
