/*
 * Sends method calls to the core as JSON and matches the replies to waiting coroutines by id.
 * invoke registers a pending call and runs exchange, which waits for a connection, sends the
 * request and sleeps until a result or the deadline. onFrame routes replies back to their calls,
 * resolving those that refer to a file first, and passes the core's own messages to the handler. A
 * disconnect, a transport failure or close() fails the calls still registered. All calls share
 * activity_, so any response can extend their deadlines.
 */
#include "app/core/desktop/rpc_client.h"

#include "app/common/async_utils.h"
#include "app/common/errors.h"
#include "app/common/print.h"
#include "app/common/settled_task.h"
#include "app/core/core_event_manager.h"
#include "app/core/core_spill.h"
#include "app/core/desktop/ipc_core_transport.h"

#include <algorithm>

namespace orbelle {

using std::chrono::milliseconds;

// result holds the outcome, while wake only interrupts the current wait. Whoever completes result
// must also call wakeUp(), or the coroutine sleeps on until its timer fires.
struct CoreRpcPendingCall {
    CoreMethod method = CoreMethod::message;
    Completer<Json> result;
    Completer<void> wake; // replaced for every wait of the call's coroutine

    void wakeUp() { wake.complete(); }
};

namespace {

// Rounds up to at least 1 ms: with 0.2 ms left, rounding down would give a zero timer and make the
// deadline loop spin.
milliseconds ceilMs(std::chrono::steady_clock::duration d) {
    return std::max(milliseconds(1), std::chrono::ceil<milliseconds>(d));
}

QCoro::Task<void> wakeWhenDone(SharedFuture<TransportConnected> future, Completer<void> wake) {
    co_await settled(std::move(future)); // whatever the outcome, the call wakes
    wake.complete();
}

// Until the call completes or `duration` passes, whichever is first.
QCoro::Task<void> waitForCall(std::shared_ptr<CoreRpcPendingCall> call, milliseconds duration) {
    Completer<void> wake;
    call->wake = wake;
    if (call->result.isCompleted()) co_return;
    const auto timer = appClock().startTimer(duration, [wake]() mutable { wake.complete(); });
    co_await wake.future();
    appClock().cancelTimer(timer);
}

// A call that already ended, by timeout for instance, keeps its first outcome and the late
// response is dropped.
void settle(const std::shared_ptr<CoreRpcPendingCall>& call, const CoreMethodResponse& response) {
    if (call->result.isCompleted()) return;
    if (response.error)
        call->result.completeError(std::make_exception_ptr(CoreMethodException(*response.error)));
    else
        call->result.complete(response.result);
    call->wakeUp();
}

void pushCoreEvents(const Json& arguments) {
    for (CoreEvent& event : coreEventsFromData(arguments))
        coreEventManager().sendEvent(std::move(event));
}

} // namespace

CoreRpcClient::CoreRpcClient(DesktopCoreTransportBinding& transport, MessageHandler onMessage,
                             SpillResolver resolveSpill, SpillDiscarder discardSpill)
    : transport_(transport), onMessage_(onMessage ? std::move(onMessage) : MessageHandler(pushCoreEvents)),
      resolveSpill_(resolveSpill ? std::move(resolveSpill) : SpillResolver(resolveSpilledResponse)),
      discardSpill_(discardSpill ? std::move(discardSpill) : SpillDiscarder(discardSpilledResponse)),
      activity_(appClock().steadyNow()) {
    frameSubscription_ = transport_.frames().listen(
        [this](const QByteArray& bytes) { onFrame(bytes); },
        [](std::exception_ptr error) {
            commonPrint().log("Transport data stream error: " + compactError(error), LogLevel::debug);
        });
    // Calls still waiting for a connection are in pending_ too, so these events fail them along
    // with those already sent.
    eventSubscription_ = transport_.events().listen([this](const DesktopTransportEvent& event) {
        if (std::holds_alternative<TransportDisconnected>(event)) {
            failAll(CoreMethodException(core_error::transportDisconnected, "Core transport disconnected"));
        } else if (auto* failed = std::get_if<TransportFailed>(&event)) {
            failAll(CoreMethodException(core_error::transportError, "Core transport failed",
                                        compactError(failed->error)));
        }
    });
}

CoreRpcClient::~CoreRpcClient() {
    frameSubscription_.cancel();
    eventSubscription_.cancel();
    if (!closed_)
        failAll(CoreMethodException(core_error::transportDisconnected, "Core RPC client is closed"));
}

QCoro::Task<Json> CoreRpcClient::invoke(CoreMethod method, Json arguments,
                                        std::optional<milliseconds> timeout) {
    if (closed_) throw CoreMethodException(core_error::transportDisconnected, "Core RPC client is closed");
    const std::string id = std::to_string(++nextId_);
    auto call = std::make_shared<PendingCall>();
    call->method = method;
    // Registered before exchange starts, so that failAll reaches the call even while it waits for
    // a connection.
    pending_[id] = call;
    const Duration limit = timeout.value_or(kDefaultTimeout);
    const auto started = appClock().steadyNow();

    const std::string name(wireName(method));
    try {
        // Awaited inside the try block so that exceptions from the coroutine reach the handlers
        // below.
        co_return co_await exchange(id, call, std::move(arguments), limit, started);
    } catch (const TimeoutException&) {
        const auto elapsed =
            std::chrono::duration_cast<milliseconds>(appClock().steadyNow() - started).count();
        commonPrint().log("Core method " + name + " timed out after " + std::to_string(elapsed) + "ms",
                          LogLevel::warning);
        // Once forgotten, a late reply finds no entry and goes to discardSpill_.
        forget(id, call);
        throw;
    } catch (const CoreMethodException&) {
        if (auto it = pending_.find(id); it != pending_.end() && it->second == call) pending_.erase(it);
        throw;
    } catch (const std::exception& e) {
        // Other errors, such as the std::logic_error of a transport that is not open, are turned
        // into a CoreMethodException with the transportError code.
        forget(id, call);
        throw CoreMethodException(core_error::transportError, "Unable to send " + name + " to Core",
                                  compactError(e));
    } catch (...) {
        forget(id, call);
        throw CoreMethodException(core_error::transportError, "Unable to send " + name + " to Core",
                                  "unknown error");
    }
}

QCoro::Task<Json> CoreRpcClient::exchange(std::string id, std::shared_ptr<PendingCall> call, Json arguments,
                                          Duration limit, std::chrono::steady_clock::time_point started) {
    // Wait for the core's connection, unless every waiting call is failed first.
    SharedFuture<TransportConnected> connected =
        share(transport_.waitUntilConnected(ceilMs(std::min<Duration>(limit, kConnectionWait))));
    // Either the connection attempt ending or failAll wakes this wait. In the second case the
    // result is already set and is rethrown below, before anything is sent.
    if (!connected.isCompleted()) {
        Completer<void> wake;
        call->wake = wake;
        detachFor(lifetime_, wakeWhenDone(connected, wake));
        co_await wake.future();
    }
    if (call->result.isCompleted()) co_return co_await call->result.future();
    co_await connected;

    // Waiting for the connection uses up the same limit. If it is spent, the request is not sent,
    // so the core does no work for a caller that has given up.
    if (appClock().steadyNow() - started >= limit)
        throw TimeoutException(coreMethodTimeoutText(call->method));

    const std::string text = CoreMethodCall{id, call->method, std::move(arguments)}.toJson().dump();
    transport_.send(QByteArray::fromStdString(text));

    // t after the later of the start and the last response of any call, never past the hard limit.
    const Duration hard = std::min<Duration>(3 * limit, limit + kDeadlineGrace);
    while (!call->result.isCompleted()) {
        const auto now = appClock().steadyNow();
        const Duration elapsed = now - started;
        const Duration idle = now - activity_;
        // With a 10 s limit and another call's response 8 s after the start, at 12 s idle is 4 s
        // and 6 s remain, unless the hard limit is nearer. Taking the smaller of idle and elapsed
        // stops silence from before this call counting against it: after a quiet minute, a call 2
        // s old still has 8 s.
        const Duration remaining = std::min(limit - std::min(idle, elapsed), hard - elapsed);
        if (remaining <= Duration::zero()) throw TimeoutException(coreMethodTimeoutText(call->method));
        // Responses to other calls move activity_ but do not wake this one; the new deadline is
        // worked out when the old timer fires.
        co_await waitForCall(call, ceilMs(remaining));
    }
    co_return co_await call->result.future();
}

// Completing the result with an empty value makes settle() ignore a spilled response that is still
// being resolved for this call.
void CoreRpcClient::forget(const std::string& id, const std::shared_ptr<PendingCall>& call) {
    if (auto it = pending_.find(id); it != pending_.end() && it->second == call) pending_.erase(it);
    if (!call->result.isCompleted()) call->result.complete(Json());
    call->wakeUp();
}

void CoreRpcClient::onFrame(const QByteArray& bytes) {
    // A bad frame or a throwing message handler is logged and goes no further. A call whose reply
    // could not be parsed stays pending until its deadline.
    try {
        Json document =
            parseBoundedJson(std::string_view(bytes.constData(), static_cast<std::size_t>(bytes.size())));
        if (!document.is_object()) throw CoreProtocolError("Core transport data is not an object");
        if (isCoreCallback(document))
            handleCallback(CoreMethodCall::fromJson(std::move(document)));
        else
            handleResponse(CoreMethodResponse::fromJson(std::move(document)));
    } catch (const std::exception& e) {
        commonPrint().log(std::string("Failed to parse transport data: ") + e.what(), LogLevel::error);
    }
}

void CoreRpcClient::handleResponse(CoreMethodResponse response) {
    // Updated before the lookup, so even a response nobody waits for counts as a sign of life.
    activity_ = appClock().steadyNow();
    std::shared_ptr<PendingCall> call;
    if (response.id) {
        if (auto it = pending_.find(*response.id); it != pending_.end()) {
            call = it->second;
            // Removed at once, so a second response with the same id is treated as unclaimed.
            // failAll no longer sees the call either; while its file is being resolved, only the
            // deadline can end it early.
            pending_.erase(it);
        }
    }
    if (!call || call->result.isCompleted()) {
        detachFor(lifetime_, discardSpill_(std::move(response)));
        return;
    }
    if (response.file) {
        detachFor(lifetime_, completeSpilled(call, std::move(response)));
        return;
    }
    settle(call, response);
}

QCoro::Task<void> CoreRpcClient::completeSpilled(std::shared_ptr<PendingCall> call,
                                                 CoreMethodResponse response) {
    CoreMethodResponse resolved;
    std::string failure;
    try {
        resolved = co_await resolveSpill_(response, call->method);
    } catch (const std::exception& e) {
        failure = e.what();
    }
    if (!failure.empty()) {
        // The failure takes the shape of an error response, so settle() reports it just as it
        // would one sent by the core.
        resolved = CoreMethodResponse{
            response.id, nullptr, CoreMethodError{core_error::spillError, failure, nullptr}, std::nullopt};
    }
    settle(call, resolved);
}

// Only the message method is dispatched; for others a warning is logged and no answer is sent to
// the core.
void CoreRpcClient::handleCallback(const CoreMethodCall& call) {
    if (call.method == CoreMethod::message) {
        onMessage_(call.arguments);
        return;
    }
    commonPrint().log("Unknown core callback method: " + std::string(wireName(call.method)),
                      LogLevel::warning);
}

void CoreRpcClient::failAll(const CoreMethodException& error) {
    // The map is emptied before any call is completed, because a woken coroutine may erase its
    // entry or start a new call, which would disturb a loop over pending_ itself.
    auto calls = std::move(pending_);
    pending_.clear();
    const auto failure = std::make_exception_ptr(error);
    for (auto& [id, call] : calls) {
        if (!call->result.isCompleted()) call->result.completeError(failure);
        call->wakeUp();
    }
}

QCoro::Task<void> CoreRpcClient::close() {
    if (!closed_) {
        // Set before the calls fail, so a caller that reacts by invoking again is refused. Later
        // calls to close() do nothing.
        closed_ = true;
        failAll(CoreMethodException(core_error::transportDisconnected, "Core RPC client is closed"));
        frameSubscription_.cancel();
        eventSubscription_.cancel();
    }
    co_return;
}

} // namespace orbelle
