/*
 * Carries JSON documents between the core and the application over a local socket, each behind a
 * four-byte big-endian length. Incoming bytes collect in a buffer until a frame is complete, then
 * the request goes to startMethod, and its reply comes back through answer to be written out at
 * once or later. Events pushed through the shared state leave by the same writer. Answers above a
 * size limit are put in a file, and only its path is sent.
 */
#include "tools/orbelle-core/core_link.h"

#include "tools/orbelle-core/methods.h"

#include <QCoreApplication>
#include <QLocalSocket>
#include <QtEndian>

#include <filesystem>
#include <fstream>
#include <iostream>

#include <sys/stat.h>

namespace orbelle::standin {

CoreLink::CoreLink(CoreState& state, std::size_t spillBytes)
    : state_(state), spillBytes_(spillBytes), socket_(std::make_unique<QLocalSocket>()) {
    // The callback holds this link's address, so the destructor has to clear it, and the state
    // must still exist at that point.
    state_.push = [this](const Json& events) {
        sendDocument({{"method", "message"}, {"arguments", events}});
    };
    QObject::connect(socket_.get(), &QLocalSocket::readyRead, socket_.get(), [this] { onReadyRead(); });
    QObject::connect(socket_.get(), &QLocalSocket::disconnected, socket_.get(), [this] {
        // The handler is taken out before it runs, so it is called once even if the signal comes
        // again.
        if (auto fn = std::exchange(onClosed_, {})) fn();
    });
}

CoreLink::~CoreLink() {
    state_.push = {};
    // Destroying a connected socket can still emit disconnected, which would run the lambdas above
    // on a link that is being torn down.
    QObject::disconnect(socket_.get(), nullptr, nullptr, nullptr);
}

bool CoreLink::connectTo(const QString& path, int timeoutMs) {
    socket_->connectToServer(path);
    return socket_->waitForConnected(timeoutMs);
}

QString CoreLink::errorString() const {
    return socket_->errorString();
}

void CoreLink::onReadyRead() {
    buffer_.append(socket_->readAll());
    // One readyRead may bring several frames or part of one. With a length of 5 a frame needs 9
    // bytes; if 7 are there, they stay in the buffer, header included, until more arrive.
    while (buffer_.size() >= 4) {
        const auto length = qFromBigEndian<quint32>(buffer_.constData());
        if (buffer_.size() < 4 + static_cast<qsizetype>(length)) break;
        const QByteArray frame = buffer_.mid(4, length);
        buffer_.remove(0, 4 + static_cast<qsizetype>(length));
        handleDocument(frame);
    }
}

std::optional<Json> CoreLink::handleDocument(const QByteArray& bytes) {
    Json request;
    try {
        request = Json::parse(bytes.begin(), bytes.end());
    } catch (const std::exception& e) {
        std::cerr << "OrbelleCore: unreadable request: " << e.what() << std::endl;
        // Without a readable id there is nothing to answer to. The next frame is unaffected, since
        // its start comes from the length and not from the JSON.
        return std::nullopt;
    }
    if (!request.is_object() || !request.contains("method") || !request["method"].is_string())
        return std::nullopt;
    const Json id = request.contains("id") ? request["id"] : Json();
    const Json arguments = request.contains("arguments") ? request["arguments"] : Json();
    // Most methods answer before startMethod returns; a delay test answers when it is done.
    auto sent = std::make_shared<std::optional<Json>>();
    startMethod(state_, request["method"].get<std::string>(), arguments,
                [this, id, sent, alive = std::weak_ptr<int>(alive_)](const Json& result,
                                                                     const std::optional<CoreError>& error) {
                    // A late reply must test this before it touches the link, which may be gone by
                    // then.
                    if (!alive.expired()) *sent = answer(id, result, error);
                });
    return *sent;
}

std::optional<Json> CoreLink::answer(const Json& id, const Json& result,
                                     const std::optional<CoreError>& error) {
    if (id.is_null()) return std::nullopt; // nobody waits for an answer without an id
    Json response = Json::object();
    response["id"] = id;
    response["result"] = error ? Json() : result;
    if (error)
        response["error"] = {{"code", error->code()}, {"message", error->what()}, {"details", nullptr}};
    // Encoded before the spill decision because the limit counts bytes. Broken UTF-8 is replaced,
    // as dump would otherwise throw.
    const std::string encoded = response.dump(-1, ' ', false, Json::error_handler_t::replace);
    Json sent = spillIfLarge(response, encoded);
    if (sent.contains("file"))
        sendDocument(sent);
    else
        writeFrame(encoded);
    return sent;
}

Json CoreLink::spillIfLarge(const Json& response, const std::string& encoded) {
    if (encoded.size() <= spillBytes_ || !state_.homeDir) return response;
    // The process id separates cores that share a home directory, and the counter separates
    // answers within one.
    const std::filesystem::path file = std::filesystem::path(*state_.homeDir) / "responses" /
                                       ("response-" + std::to_string(QCoreApplication::applicationPid()) +
                                        "-" + std::to_string(++spillCounter_) + ".json");
    {
        // The inner block closes the stream, which flushes it, before the path is sent to the
        // reader.
        std::ofstream out(file, std::ios::binary | std::ios::trunc);
        out << encoded;
        if (!out) return response; // answer inline rather than not at all
    }
    ::chmod(file.c_str(), 0600);
    Json small = Json::object();
    if (response.contains("id")) small["id"] = response["id"];
    small["result"] = nullptr;
    small["file"] = file.string();
    return small;
}

void CoreLink::sendDocument(const Json& document) {
    writeFrame(document.dump(-1, ' ', false, Json::error_handler_t::replace));
}

void CoreLink::writeFrame(const std::string& encoded) {
    // With no connection the document is dropped, not queued.
    if (socket_->state() != QLocalSocket::ConnectedState) return;
    char header[4];
    // The length counts the JSON bytes without the header: 300 bytes give 00 00 01 2C.
    qToBigEndian<quint32>(static_cast<quint32>(encoded.size()), header);
    socket_->write(header, 4);
    socket_->write(encoded.data(), static_cast<qint64>(encoded.size()));
}

} // namespace orbelle::standin
