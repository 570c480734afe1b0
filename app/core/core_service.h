// The process-wide way to the outside core on this platform: it wires the socket path, the direct
// launcher, the process lifecycle and the RPC client together once, answers every typed operation
// of the core facade through the RPC client, starts and restarts the core through the lifecycle,
// and turns failures of a running core into crash events.
//
//   co_await coreService().start();                                  // applied, coalesced or superseded
//   Json list = co_await coreService().invokeMethod(CoreMethod::proxyList);
//   co_await coreService().close();                                  // at exit
#pragma once

#include "app/common/broadcast.h"
#include "app/common/service.h"
#include "app/core/core_handler.h"
#include "app/core/desktop/core_failure.h"

#include <QCoroTask>

#include <memory>
#include <string>

namespace orbelle {

class CoreRpcChannel;
class DesktopCoreLifecycleController;

class CoreService : public CoreHandlerInterface {
public:
    // `rpc` works on the lifecycle's binding; the service keeps the lifecycle until the client is gone.
    CoreService(std::shared_ptr<DesktopCoreLifecycleController> lifecycle,
                std::unique_ptr<CoreRpcChannel> rpc);
    ~CoreService() override;
    CoreService(const CoreService&) = delete;
    CoreService& operator=(const CoreService&) = delete;

    // The bridge around `socketPath` and the core executable `corePath`: a direct launcher, a
    // lifecycle making a fresh transport on the socket path whenever it needs one, and the RPC
    // client on the lifecycle's binding.
    static std::unique_ptr<CoreService> build(const std::string& socketPath, const std::string& corePath);

    QCoro::Task<CoreLifecycleResult> start();
    QCoro::Task<CoreLifecycleResult> restart();
    QCoro::Task<Json> invokeMethod(CoreMethod method, Json arguments = nullptr,
                                   std::optional<std::chrono::milliseconds> timeout = std::nullopt) override;
    // At exit: closes the lifecycle (stopping the core), then the RPC client, then the crash
    // subscription; the lifecycle's failure, if any, is passed on after all three.
    QCoro::Task<CoreLifecycleResult> close();

    DesktopCoreLifecycleController& lifecycle() { return *lifecycle_; }

private:
    std::shared_ptr<DesktopCoreLifecycleController> lifecycle_;
    std::unique_ptr<CoreRpcChannel> rpc_;
    Subscription crashSubscription_;
};

// The process-wide instance, built on first use from the process's socket path and the core
// executable beside the application; it also creates the helper client.
extern const Service<CoreService> coreServiceService;
CoreService& coreService();

} // namespace orbelle
