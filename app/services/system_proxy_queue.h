// Every change of the desktop's system proxy passes through this one queue, strictly in the order
// asked for. It only ever clears what this program set: the port it set is kept in the preferences
// ("system_proxy_record") until a stop succeeds, so after a crash the next start-up's first stop
// clears the proxy, but only while the desktop still points at 127.0.0.1 and that port.
//
//   systemProxyQueue().apply(state);       // from the proxy state
//   co_await systemProxyQueue().close();   // at exit: one last stop, then nothing more
#pragma once

#include "app/common/async_utils.h"
#include "app/common/record_store.h"
#include "app/common/service.h"
#include "app/models/derived_state.h"

#include <QCoroTask>

#include <memory>
#include <optional>
#include <string>

namespace orbelle {

class Preferences;

namespace system_proxy {
class Proxy;
}

// The port this program last pointed the system proxy at.
using SystemProxyStore = RecordStore<int>;

// The record in the preferences: {"port": 7890} under "system_proxy_record".
class PreferencesSystemProxyStore : public SystemProxyStore {
public:
    static constexpr const char* kKey = "system_proxy_record";

    // Null: the process-wide preferences, looked up on each call.
    explicit PreferencesSystemProxyStore(Preferences* preferences = nullptr) : preferences_(preferences) {}
    QCoro::Task<std::optional<int>> read() override;
    QCoro::Task<void> write(int port) override;
    QCoro::Task<void> clear() override;

private:
    Preferences* preferences_;
};

class SystemProxyQueue {
public:
    SystemProxyQueue(system_proxy::Proxy& proxy, std::shared_ptr<SystemProxyStore> store);
    SystemProxyQueue(const SystemProxyQueue&) = delete;
    SystemProxyQueue& operator=(const SystemProxyQueue&) = delete;

    // Queues one change; decided when it runs. Returns the end of the queue.
    SharedFuture<void> apply(ProxyState state);
    // Refuses every later change and queues one last stop.
    SharedFuture<void> close();

private:
    SharedFuture<void> enqueue(std::function<QCoro::Task<void>()> task);
    QCoro::Task<void> runTask(SharedFuture<void> previous, Completer<void> done,
                              std::function<QCoro::Task<void>()> task);
    QCoro::Task<void> recover();
    QCoro::Task<void> applyTask(ProxyState state);
    QCoro::Task<void> stopStep();

    system_proxy::Proxy& proxy_;
    std::shared_ptr<SystemProxyStore> store_;
    SharedFuture<void> tail_ = completedFuture();
    bool closed_ = false;
    bool applied_ = false;
    bool loaded_ = false;
    // The port of a record an earlier run left behind, until this run starts or stops the proxy.
    std::optional<int> leftoverPort_;
    // Expires with this object: the guard of the tasks it starts.
    LifetimeAnchor lifetime_;
};

// The process-wide queue over the system-proxy facade, created on first use.
extern const Service<SystemProxyQueue> systemProxyQueueService;
SystemProxyQueue& systemProxyQueue();

// "export all_proxy=http://127.0.0.1:7890"
std::string proxyEnvCommand(int port);

} // namespace orbelle
