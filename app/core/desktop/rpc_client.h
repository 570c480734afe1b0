// The one client of the core's RPC protocol: numbered requests over the transport binding, responses
// matched by id, deadlines stretched while the core keeps answering, and the core's "message" calls
// turned into core events.
#pragma once

#include "app/common/broadcast.h"
#include "app/common/task_guard.h"
#include "app/core/core_protocol.h"

#include <QByteArray>
#include <QCoroTask>

#include <chrono>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>

namespace orbelle {

class DesktopCoreTransportBinding;
struct CoreRpcPendingCall;

class CoreRpcChannel {
public:
    virtual ~CoreRpcChannel() = default;
    // The call's result (null when the method returns nothing). Throws CoreMethodException, or
    // TimeoutException "Core method <wire name> timed out".
    virtual QCoro::Task<Json> invoke(CoreMethod method, Json arguments = nullptr,
                                     std::optional<std::chrono::milliseconds> timeout = std::nullopt) = 0;
    virtual QCoro::Task<void> close() = 0;
};

class CoreRpcClient final : public CoreRpcChannel {
public:
    static constexpr std::chrono::milliseconds kDefaultTimeout{180'000};
    static constexpr std::chrono::milliseconds kConnectionWait{10'000};
    static constexpr std::chrono::milliseconds kDeadlineGrace{30'000};

    // Receives the arguments of each "message" call; by default they become events of the
    // process-wide core event manager.
    using MessageHandler = std::function<void(const Json& arguments)>;
    using SpillResolver = std::function<QCoro::Task<CoreMethodResponse>(CoreMethodResponse, CoreMethod)>;
    using SpillDiscarder = std::function<QCoro::Task<void>(CoreMethodResponse)>;

    explicit CoreRpcClient(DesktopCoreTransportBinding& transport, MessageHandler onMessage = {},
                           SpillResolver resolveSpill = {}, SpillDiscarder discardSpill = {});
    ~CoreRpcClient() override;
    CoreRpcClient(const CoreRpcClient&) = delete;
    CoreRpcClient& operator=(const CoreRpcClient&) = delete;

    QCoro::Task<Json> invoke(CoreMethod method, Json arguments = nullptr,
                             std::optional<std::chrono::milliseconds> timeout = std::nullopt) override;
    QCoro::Task<void> close() override;

    std::size_t pendingCount() const { return pending_.size(); }

private:
    using PendingCall = CoreRpcPendingCall;
    using Duration = std::chrono::steady_clock::duration;

    QCoro::Task<Json> exchange(std::string id, std::shared_ptr<PendingCall> call, Json arguments,
                               Duration timeout, std::chrono::steady_clock::time_point started);
    QCoro::Task<void> completeSpilled(std::shared_ptr<PendingCall> call, CoreMethodResponse response);
    void onFrame(const QByteArray& bytes);
    void handleResponse(CoreMethodResponse response);
    void handleCallback(const CoreMethodCall& call);
    void failAll(const CoreMethodException& error);
    void forget(const std::string& id, const std::shared_ptr<PendingCall>& call);

    DesktopCoreTransportBinding& transport_;
    MessageHandler onMessage_;
    SpillResolver resolveSpill_;
    SpillDiscarder discardSpill_;
    std::map<std::string, std::shared_ptr<PendingCall>> pending_;
    std::uint64_t nextId_ = 0;
    Subscription frameSubscription_;
    Subscription eventSubscription_;
    std::chrono::steady_clock::time_point activity_;
    bool closed_ = false;
    // Expires with this object: the guard of the tasks it starts.
    LifetimeAnchor lifetime_;
};

} // namespace orbelle
