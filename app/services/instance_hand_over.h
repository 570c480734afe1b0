// A second start of the application hands its links to the running one over a local socket in
// this user's private runtime directory, then exits. The running one listens there for as long as
// it holds the data directory.
//
// Wire: one message per connection, a 4-byte big-endian length and then that many bytes of compact
// UTF-8 JSON, {"links": ["orbelle://...", ...]}. An empty list is a bare reopen.
//
//   // second start:
//   co_await forwardToRunningInstance(linksFromArguments(QCoreApplication::arguments()));
//   // the running one, after it claimed the data directory:
//   co_await instanceHandOverListener().start();
#pragma once

#include "app/common/service.h"

#include <QByteArray>
#include <QByteArrayView>
#include <QCoroTask>

#include <cstddef>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace orbelle {

// The largest message body the listener reads; anything longer is dropped unread.
inline constexpr std::size_t kHandOverMessageLimit = 64 * 1024;

// "<private runtime dir>/instance-<16 hex digits>.sock", the digits from the data directory's path,
// so applications run on different data directories do not meet.
std::string handOverSocketPathFor(const std::string& runtimeDir, const std::string& dataDir);
// For this process: the private runtime directory and the path service's data directory.
QCoro::Task<std::string> handOverSocketPath();

// The framed message; none when the body would pass the limit.
std::optional<QByteArray> encodeHandOverMessage(const std::vector<std::string>& links);
// What the bytes a peer sent so far hold: not yet a whole message, a length over the limit, or a
// whole message (its body; anything after it is ignored).
struct HandOverFrame {
    enum class State { incomplete, oversized, complete };
    State state = State::incomplete;
    QByteArray body;
};
HandOverFrame handOverFrameOf(QByteArrayView received);
inline constexpr int kHandOverHeaderBytes = 4;
// The length prefix and the largest body: all a listener ever needs to look at.
inline constexpr std::size_t kHandOverFrameLimit = kHandOverHeaderBytes + kHandOverMessageLimit;

// The links of a message body (without the length); none when it is not a hand-over message.
std::optional<std::vector<std::string>> decodeHandOverBody(QByteArrayView body);

// Sends the links (none: a bare reopen) to the instance listening at `socketPath` (empty: this
// process's path). True when the whole message was handed to the socket. Never throws.
QCoro::Task<bool> forwardToRunningInstance(std::vector<std::string> links, std::string socketPath = {});

class AppLinks;
// Puts handed-over links on the stream; a bare reopen becomes the activation link.
void handOverToLinkStream(AppLinks& stream, std::vector<std::string> links);

// Accepts hand-overs from processes of this user only, one message per connection.
class InstanceHandOverListener {
public:
    // Receives the links of one message; an empty list is a bare reopen. By default the links go
    // to the link stream, and a bare reopen as the activation link.
    using Receiver = std::function<void(std::vector<std::string> links)>;

    explicit InstanceHandOverListener(Receiver receiver = {});
    InstanceHandOverListener(const InstanceHandOverListener&) = delete;
    InstanceHandOverListener& operator=(const InstanceHandOverListener&) = delete;
    ~InstanceHandOverListener();

    // Listens at `socketPath` (empty: this process's path), replacing a socket left behind by an
    // earlier run; only the holder of the data directory may call it. False (logged) on failure.
    QCoro::Task<bool> start(std::string socketPath = {});
    void stop();
    bool isListening() const;
    std::string socketPath() const;

private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

extern const Service<InstanceHandOverListener> instanceHandOverListenerService;
InstanceHandOverListener& instanceHandOverListener();

} // namespace orbelle
