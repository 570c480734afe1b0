// The stand-in core's end of the socket: framed JSON messages (4-byte big-endian length, then the
// document), requests answered through the method table, events pushed as "message" calls, and
// answers larger than the spill threshold written to "<home-dir>/responses" instead.
#pragma once

#include "tools/orbelle-core/core_state.h"

#include <QByteArray>
#include <QString>

#include <cstddef>
#include <functional>
#include <memory>

class QLocalSocket;

namespace orbelle::standin {

class CoreLink {
public:
    static constexpr std::size_t kDefaultSpillBytes = 4u * 1024u * 1024u;

    CoreLink(CoreState& state, std::size_t spillBytes = kDefaultSpillBytes);
    ~CoreLink();

    // Connects to the application's socket, waiting at most `timeoutMs`.
    bool connectTo(const QString& path, int timeoutMs);
    QString errorString() const;
    // Called once when the application closes the socket (or it breaks).
    void setOnClosed(std::function<void()> onClosed) { onClosed_ = std::move(onClosed); }

    // Handles one received document; public for tests. Returns the answer sent, if it was sent at once.
    std::optional<Json> handleDocument(const QByteArray& bytes);
    void sendDocument(const Json& document);

private:
    void onReadyRead();
    std::optional<Json> answer(const Json& id, const Json& result, const std::optional<CoreError>& error);
    void writeFrame(const std::string& encoded);
    Json spillIfLarge(const Json& response, const std::string& encoded);

    CoreState& state_;
    std::size_t spillBytes_;
    std::unique_ptr<QLocalSocket> socket_;
    QByteArray buffer_;
    std::function<void()> onClosed_;
    unsigned spillCounter_ = 0;
    std::shared_ptr<int> alive_ = std::make_shared<int>(0); // answers that come after this link are dropped
};

} // namespace orbelle::standin
