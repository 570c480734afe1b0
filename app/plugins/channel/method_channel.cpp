/*
 * Carries method calls and string messages between the application and platform sides of a named
 * channel within one process. A sender posts its call to the event loop, and on a later turn the
 * handler registered for the same name and the opposite side is looked up and run. A method's
 * answer or error travels back in a second posted step that completes the caller's future; string
 * messages have no answer. The channel objects share the messenger's handler registry, while
 * posted work refers to it weakly and so does not keep it alive.
 */
#include "app/plugins/channel/method_channel.h"

#include "app/common/async_utils.h"
#include "app/common/print.h"

#include <QCoreApplication>
#include <QMetaObject>

#include <map>
#include <stdexcept>
#include <utility>

namespace orbelle {

PlatformException::PlatformException(std::string code, std::optional<std::string> message, Json details)
    : code_(std::move(code)), message_(std::move(message)), details_(std::move(details)) {
    // Built from the members because the parameters have already been moved from. Code "error"
    // without a message and with null details reads "PlatformException(error, null, null)".
    text_ = "PlatformException(" + code_ + ", " + (message_ ? *message_ : std::string("null")) + ", " +
            details_.dump() + ")";
}

// The registry of handlers, keyed by channel name and receiving side. Two channel objects with the
// same name and side share one slot, and the separate maps let a method channel and a message
// channel use the same name.
struct ChannelMessenger::State {
    using Key = std::pair<std::string, ChannelSide>;
    // Held by shared pointer: a call in flight keeps its handler alive even if it is replaced.
    std::map<Key, std::shared_ptr<const MethodChannel::Handler>> methodHandlers;
    std::map<Key, std::shared_ptr<const StringMessageChannel::Handler>> messageHandlers;
};

ChannelMessenger::ChannelMessenger() : state_(std::make_shared<State>()) {}
ChannelMessenger::~ChannelMessenger() = default;

const Service<ChannelMessenger> ChannelMessenger::service{
    "channelMessenger", [] { return std::shared_ptr<ChannelMessenger>(new ChannelMessenger); }};

ChannelMessenger& ChannelMessenger::instance() {
    return service.get();
}

namespace {

ChannelSide channelPeerOf(ChannelSide side) {
    return side == ChannelSide::application ? ChannelSide::platform : ChannelSide::application;
}

// Runs fn on a later turn of the event loop.
void channelPost(std::function<void()> fn) {
    QCoreApplication* app = QCoreApplication::instance();
    // Without an application object there is no event loop to run the work, so this fails at once
    // instead of leaving a caller waiting for an answer.
    if (!app) throw std::logic_error("method channels need a running QCoreApplication");
    QMetaObject::invokeMethod(app, std::move(fn), Qt::QueuedConnection);
}

std::exception_ptr channelNotImplemented(const std::string& channel, const std::string& method) {
    return std::make_exception_ptr(
        MissingPluginException("No implementation found for method " + method + " on channel " + channel));
}

// Runs the receiving handler and hands its answer to `reply` (when there is one) on a later turn.
QCoro::Task<void> channelDeliver(std::weak_ptr<ChannelMessenger::State> weak, std::string channel,
                                 ChannelSide to, MethodCall call, std::optional<Completer<Json>> reply) {
    std::shared_ptr<const MethodChannel::Handler> handler;
    // The handler is looked up at delivery, so one registered after the call was sent still
    // receives it. The registry is held only for the lookup, not while the handler runs; if it is
    // already gone, the call ends as not implemented.
    if (auto state = weak.lock()) {
        auto it = state->methodHandlers.find({channel, to});
        if (it != state->methodHandlers.end()) handler = it->second;
    }
    Json answer;
    std::exception_ptr error;
    std::optional<std::string> fault; // a failure of the handler itself rather than an answer it chose
    if (!handler) {
        error = channelNotImplemented(channel, call.method);
    } else {
        // Copied now because the call is moved into the handler, and the last catch still needs
        // the name.
        const std::string method = call.method;
        try {
            QCoro::Task<Json> running = (*handler)(std::move(call));
            answer = co_await running;
        } catch (const PlatformException&) {
            // This and the next type count as answers the handler chose and reach the caller
            // unchanged. Other exceptions become a PlatformException with code "error": a
            // runtime_error("disk full") arrives with the message "disk full".
            error = std::current_exception();
        } catch (const MissingPluginException&) {
            error = std::current_exception();
        } catch (const std::exception& e) {
            fault = std::string(e.what());
        } catch (...) {
            fault = method + " failed";
        }
        if (fault) error = std::make_exception_ptr(PlatformException("error", *fault));
    }
    if (!reply) {
        // Nobody awaits an event's answer; only a fault of the handler itself is worth a line.
        if (fault) commonPrint().log("channel " + channel + ": " + *fault, LogLevel::warning);
        co_return;
    }
    // Posting the answer keeps the awaiting caller from being resumed inside this delivery.
    channelPost([reply = *reply, answer = std::move(answer), error]() mutable {
        if (error)
            reply.completeError(error);
        else
            reply.complete(std::move(answer));
    });
}

void channelSend(const std::shared_ptr<ChannelMessenger::State>& state, const std::string& channel,
                 ChannelSide from, std::string method, Json arguments, std::optional<Completer<Json>> reply) {
    std::weak_ptr<ChannelMessenger::State> weak = state;
    // The arguments are moved into the posted call: the receiver owns its copy, and what the caller
    // does with its own document afterwards cannot reach it.
    channelPost([weak, channel, to = channelPeerOf(from),
                 call = MethodCall{std::move(method), std::move(arguments)},
                 reply = std::move(reply)]() mutable {
        detachFor(weak, channelDeliver(weak, channel, to, std::move(call), std::move(reply)));
    });
}

} // namespace

MethodChannel::MethodChannel(std::string name, ChannelSide side, ChannelMessenger& messenger)
    : name_(std::move(name)), side_(side), state_(messenger.state_) {}

QCoro::Task<Json> MethodChannel::invokeMethod(std::string method, Json arguments) const {
    Completer<Json> reply;
    // The posted call gets its own copy of the completer, and the future taken from the local one
    // is completed through it.
    channelSend(state_, name_, side_, std::move(method), std::move(arguments), reply);
    SharedFuture<Json> answer = reply.future();
    co_return co_await answer;
}

void MethodChannel::invokeMethodWithoutReply(std::string method, Json arguments) const {
    channelSend(state_, name_, side_, std::move(method), std::move(arguments), std::nullopt);
}

// Registers under the channel's own side, which is where the peer's calls are delivered. A new
// handler replaces the previous one and an empty one removes it.
void MethodChannel::setMethodCallHandler(Handler handler) const {
    if (handler)
        state_->methodHandlers[{name_, side_}] = std::make_shared<const Handler>(std::move(handler));
    else
        state_->methodHandlers.erase({name_, side_});
}

StringMessageChannel::StringMessageChannel(std::string name, ChannelSide side, ChannelMessenger& messenger)
    : name_(std::move(name)), side_(side), state_(messenger.state_) {}

void StringMessageChannel::send(std::string message) const {
    std::weak_ptr<ChannelMessenger::State> weak = state_;
    channelPost([weak, key = ChannelMessenger::State::Key{name_, channelPeerOf(side_)},
                 message = std::move(message)] {
        // Holding the handler here lets it replace or remove itself while it runs. A message that
        // finds no handler at delivery is dropped silently.
        std::shared_ptr<const Handler> handler;
        if (auto state = weak.lock()) {
            auto it = state->messageHandlers.find(key);
            if (it != state->messageHandlers.end()) handler = it->second;
        }
        if (handler) (*handler)(message);
    });
}

void StringMessageChannel::setMessageHandler(Handler handler) const {
    if (handler)
        state_->messageHandlers[{name_, side_}] = std::make_shared<const Handler>(std::move(handler));
    else
        state_->messageHandlers.erase({name_, side_});
}

} // namespace orbelle
