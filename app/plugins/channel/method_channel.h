// Named channels between the application and the desktop program living in the same process. Each
// side installs at most one handler per channel; a call made on one side reaches the other side's
// handler on a later turn of the event loop (never inside the caller's stack), with its own copy of
// the arguments, and its answer comes back the same way.
//
//   MethodChannel window("window", ChannelSide::application);
//   Json visible = co_await window.invokeMethod("isVisible");
//
// Values are JSON documents, so integers and doubles stay apart on the wire (380.0 is not 380).
// An error answer arrives as PlatformException; a channel without a handler on the other side, or
// a method the handler does not know, as MissingPluginException.
#pragma once

#include "app/common/errors.h"
#include "app/common/json.h"
#include "app/common/service.h"

#include <QCoroTask>

#include <exception>
#include <functional>
#include <memory>
#include <optional>
#include <string>

namespace orbelle {

// An error answered by the other side of a channel.
class PlatformException : public std::exception {
public:
    explicit PlatformException(std::string code, std::optional<std::string> message = std::nullopt,
                               Json details = nullptr);
    const char* what() const noexcept override { return text_.c_str(); }
    const std::string& code() const { return code_; }
    const std::optional<std::string>& message() const { return message_; }
    const Json& details() const { return details_; }

private:
    std::string code_;
    std::optional<std::string> message_;
    Json details_;
    std::string text_;
};

// The other side has no handler for the channel, or its handler does not implement the method.
class MissingPluginException : public TextException {
public:
    using TextException::TextException;
};

struct MethodCall {
    std::string method;
    Json arguments; // null when the call carries none
};

// The application (the library that shows the UI) and the platform (the desktop program that owns
// the window, the tray item and the other native facilities).
enum class ChannelSide { application, platform };

// Carries the calls of every channel between the two sides. The process has one; tests make their
// own so that handlers of one test never meet another's.
class ChannelMessenger {
public:
    ChannelMessenger();
    ~ChannelMessenger();
    ChannelMessenger(const ChannelMessenger&) = delete;
    ChannelMessenger& operator=(const ChannelMessenger&) = delete;

    static const Service<ChannelMessenger> service;

    static ChannelMessenger& instance();

    struct State;

private:
    friend class MethodChannel;
    friend class StringMessageChannel;
    std::shared_ptr<State> state_;
};

// One side's handle on a named method channel. Handles are cheap values; the handler belongs to the
// messenger, so another handle of the same name and side reaches the same handler.
class MethodChannel {
public:
    // Throw PlatformException for an error answer and MissingPluginException for a method the
    // handler does not implement; any other failure is answered as the error "error".
    using Handler = std::function<QCoro::Task<Json>(MethodCall call)>;

    MethodChannel(std::string name, ChannelSide side,
                  ChannelMessenger& messenger = ChannelMessenger::instance());

    const std::string& name() const { return name_; }
    ChannelSide side() const { return side_; }

    // Calls the other side's handler and completes with its answer.
    QCoro::Task<Json> invokeMethod(std::string method, Json arguments = nullptr) const;
    // A call whose answer nobody awaits (the desktop program's events); errors are dropped.
    void invokeMethodWithoutReply(std::string method, Json arguments = nullptr) const;
    // Replaces this side's handler; an empty function removes it.
    void setMethodCallHandler(Handler handler) const;

private:
    std::string name_;
    ChannelSide side_;
    std::shared_ptr<ChannelMessenger::State> state_;
};

// One side's handle on a channel of plain text messages, sent without an answer.
class StringMessageChannel {
public:
    using Handler = std::function<void(const std::string& message)>;

    StringMessageChannel(std::string name, ChannelSide side,
                         ChannelMessenger& messenger = ChannelMessenger::instance());

    void send(std::string message) const;
    void setMessageHandler(Handler handler) const;

private:
    std::string name_;
    ChannelSide side_;
    std::shared_ptr<ChannelMessenger::State> state_;
};

// The desktop program's corrections of the application's lifecycle, on a StringMessageChannel.
inline constexpr const char* kLifecycleChannel = "lifecycle";
inline constexpr const char* kLifecycleHidden = "AppLifecycleState.hidden";
inline constexpr const char* kLifecycleResumed = "AppLifecycleState.resumed";
inline constexpr const char* kLifecycleInactive = "AppLifecycleState.inactive";

} // namespace orbelle
