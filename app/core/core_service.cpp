/*
 * Joins the core's process lifecycle to the RPC client and publishes crashes as core events. Start
 * and restart go to the lifecycle, while typed operations arrive at invokeMethod and go to the RPC
 * client, which works on the binding of that same lifecycle. The process-wide instance is
 * assembled on first use, after leftover socket files have been swept away.
 */
#include "app/core/core_service.h"

#include "app/common/app_path.h"
#include "app/common/async_utils.h"
#include "app/common/print.h"
#include "app/common/socket_files.h"
#include "app/core/core_event_manager.h"
#include "app/core/desktop/core_lifecycle.h"
#include "app/core/desktop/core_socket_path.h"
#include "app/core/desktop/ipc_core_transport.h"
#include "app/core/desktop/rpc_client.h"
#include "app/core/launch_policy.h"

namespace orbelle {

CoreService::CoreService(std::shared_ptr<DesktopCoreLifecycleController> lifecycle,
                         std::unique_ptr<CoreRpcChannel> rpc)
    : lifecycle_(std::move(lifecycle)), rpc_(std::move(rpc)) {
    // The listener captures nothing, so it does not depend on this service's lifetime; the
    // failure's cause, turned into text, becomes the event's data.
    crashSubscription_ = lifecycle_->crashEvents().listen([](const DesktopCoreFailure& failure) {
        // No cause: the core's connection simply ended.
        const std::string data = failure.cause ? errorText(failure.cause) : std::string("core done");
        coreEventManager().sendEvent(CoreEvent{CoreEventType::crash, Json(data)});
    });
}

// Defined here because the header only forward-declares the RPC channel, and unique_ptr needs the
// complete type to delete it.
CoreService::~CoreService() = default;

std::unique_ptr<CoreService> CoreService::build(const std::string& socketPath, const std::string& corePath) {
    auto direct = std::make_shared<DirectCoreLauncher>(corePath);
    auto resolver = std::make_shared<HelperLauncherResolver>(direct);
    // The factory captures the socket path by value because the lifecycle calls it after build has
    // returned.
    auto lifecycle =
        DesktopCoreLifecycle::create(resolver, [socketPath]() -> std::shared_ptr<DesktopCoreTransport> {
            return IpcCoreTransport::create(socketPath);
        });
    // The binding must be taken before the next line moves the lifecycle pointer away.
    auto rpc = std::make_unique<CoreRpcClient>(lifecycle->binding());
    return std::make_unique<CoreService>(std::move(lifecycle), std::move(rpc));
}

QCoro::Task<CoreLifecycleResult> CoreService::start() {
    co_return co_await lifecycle_->start();
}

QCoro::Task<CoreLifecycleResult> CoreService::restart() {
    co_return co_await lifecycle_->restart();
}

QCoro::Task<Json> CoreService::invokeMethod(CoreMethod method, Json arguments,
                                            std::optional<std::chrono::milliseconds> timeout) {
    co_return co_await rpc_->invoke(method, std::move(arguments), timeout);
}

QCoro::Task<CoreLifecycleResult> CoreService::close() {
    auto lifecycle = lifecycle_;
    std::function<QCoro::Task<CoreLifecycleResult>()> closeLifecycle = [lifecycle] {
        return lifecycle->close();
    };
    // Settling holds a lifecycle failure back instead of letting it leave the coroutine here, so
    // the RPC client is still closed and the crash subscription cancelled. The subscription goes
    // last, so a crash reported during the shutdown still becomes an event.
    Settled<CoreLifecycleResult> closed = co_await settle<CoreLifecycleResult>(std::move(closeLifecycle));
    co_await rpc_->close();
    crashSubscription_.cancel();
    co_return closed.take();
}

// Never destroyed: tearing the bridge down after the event loop has gone is not safe, and the
// core process dies with the application anyway.
const Service<CoreService> coreServiceService{
    "coreService", [] {
        const std::string& socketPath = unixSocketPath();
        // What killed runs left: sockets nobody listens on any more.
        const std::vector<std::string> stale = removeStaleSocketFiles(privateRuntimeDir());
        if (!stale.empty())
            commonPrint().log("Removed " + std::to_string(stale.size()) +
                                  " socket file(s) a stopped run left",
                              LogLevel::info);
        const std::string corePath = appPath().corePath();
        // Called for its side effect of creating the client; the result is not needed here.
        helperClient();
        return keptForever(CoreService::build(socketPath, corePath).release());
    }};

CoreService& coreService() {
    return coreServiceService.get();
}

} // namespace orbelle
