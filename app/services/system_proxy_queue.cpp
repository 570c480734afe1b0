/*
 * Turns proxy states into start and stop calls on the desktop proxy, one at a time and in the
 * order they were asked for. Each request becomes a task chained behind the previous one, and
 * before its own work it makes sure that a port recorded by an earlier run has been loaded. The
 * applied flag says whether there is a proxy to clear, and the leftover port marks one inherited
 * from that earlier run, which is checked against the desktop before it is cleared. The stored
 * port is written before a start and removed after a successful stop, so it outlives a crash in
 * between.
 */
#include "app/services/system_proxy_queue.h"

#include "app/common/errors.h"
#include "app/common/preferences.h"
#include "app/common/print.h"
#include "app/common/settled_task.h"
#include "app/plugins/proxy/proxy.h"

#include <chrono>

namespace orbelle {

namespace {

void systemProxyWarn(const std::string& line) {
    commonPrint().log(line, LogLevel::warning);
}

} // namespace

// Anything but an object with an integer port from 1 to 65535 counts as no record: {"port": 7890}
// gives 7890, while a port of 0, 70000 or "7890" gives none.
QCoro::Task<std::optional<int>> PreferencesSystemProxyStore::read() {
    Preferences& prefs = preferences_ ? *preferences_ : preferences();
    const std::shared_ptr<SharedPreferencesStore> store = co_await prefs.store();
    if (!store) co_return std::nullopt;
    const std::optional<Json> record = store->get(kKey);
    if (!record || !record->is_object()) co_return std::nullopt;
    const auto port = record->find("port");
    if (port == record->end() || !port->is_number_integer()) co_return std::nullopt;
    // Read at 64 bits so that the range check sees the whole number; cut to 32 bits first,
    // 4294967376 would pass as port 80.
    const std::int64_t value = port->get<std::int64_t>();
    if (value < 1 || value > 65535) co_return std::nullopt;
    co_return static_cast<int>(value);
}

QCoro::Task<void> PreferencesSystemProxyStore::write(int port) {
    Preferences& prefs = preferences_ ? *preferences_ : preferences();
    const std::shared_ptr<SharedPreferencesStore> store = co_await prefs.store();
    if (!store) co_return;
    Json record = Json::object();
    record["port"] = port;
    co_await store->set(kKey, std::move(record));
}

QCoro::Task<void> PreferencesSystemProxyStore::clear() {
    Preferences& prefs = preferences_ ? *preferences_ : preferences();
    const std::shared_ptr<SharedPreferencesStore> store = co_await prefs.store();
    if (!store || !store->containsKey(kKey)) co_return;
    co_await store->remove(kKey);
}

SystemProxyQueue::SystemProxyQueue(system_proxy::Proxy& proxy, std::shared_ptr<SystemProxyStore> store)
    : proxy_(proxy), store_(std::move(store)) {}

SharedFuture<void> SystemProxyQueue::apply(ProxyState state) {
    return enqueue([this, state = std::move(state)]() { return applyTask(state); });
}

SharedFuture<void> SystemProxyQueue::close() {
    closed_ = true;
    // Queues the stop itself, because applyTask returns at once when the queue is closed.
    return enqueue([this]() { return stopStep(); });
}

SharedFuture<void> SystemProxyQueue::enqueue(std::function<QCoro::Task<void>()> task) {
    SharedFuture<void> previous = tail_;
    Completer<void> done;
    tail_ = done.future();
    detachFor(lifetime_, runTask(std::move(previous), done, std::move(task)));
    return tail_;
}

QCoro::Task<void> SystemProxyQueue::runTask(SharedFuture<void> previous, Completer<void> done,
                                            std::function<QCoro::Task<void>()> task) {
    co_await previous;
    // A task starts on a later turn and reads the queue's state then, so a close asked for in the
    // same turn as an apply already turns that apply into nothing.
    co_await delay(std::chrono::milliseconds(0));
    // The coroutine reaches its captures through the lambda object, so the lambda is a named local
    // that stays alive in this frame until the step has settled.
    auto step = [this, &task]() -> QCoro::Task<void> {
        co_await recover();
        co_await task();
    };
    const Settled<void> stepped = co_await settled(step());
    if (stepped.error) systemProxyWarn("update system proxy failed: " + errorText(stepped.error));
    // Reached after a failed step as well, so one error does not block the tasks queued behind it.
    done.complete();
}

QCoro::Task<void> SystemProxyQueue::recover() {
    // The stored port matters only once per queue; later tasks rely on the flags kept in memory.
    if (loaded_) co_return;
    loaded_ = true;
    const std::optional<int> port = co_await store_->read();
    if (!port) co_return;
    // An earlier run set the proxy and never cleared it: count it as applied, so the first stop
    // clears it (once it is known to still be ours).
    applied_ = true;
    leftoverPort_ = port;
}

QCoro::Task<void> SystemProxyQueue::applyTask(ProxyState state) {
    if (closed_) co_return;
    if (!state.isStart || !state.systemProxy) {
        co_await stopStep();
        co_return;
    }
    // Set before the start is attempted, so a start that fails or throws partway is still cleared
    // by the next stop.
    applied_ = true;
    // From here on the setting belongs to this run, and a stop no longer compares the desktop with
    // the old port.
    leftoverPort_.reset();
    // A port out of range becomes 0, which is passed on to the proxy but not recorded.
    const int port = state.port >= 1 && state.port <= 65535 ? static_cast<int>(state.port) : 0;
    if (port != 0) {
        try {
            co_await store_->write(port); // before the desktop changes
        } catch (const std::exception& error) {
            // A failed write costs only the cleanup after a crash, so the proxy is still started.
            systemProxyWarn("Unable to record the system proxy: " + compactError(error));
        }
    }
    if (!co_await proxy_.startProxy(port, std::move(state.bassDomain)))
        systemProxyWarn("update system proxy failed");
}

QCoro::Task<void> SystemProxyQueue::stopStep() {
    // Without this check, a stop that follows no start would clear a proxy the user set up.
    if (!applied_) co_return;
    if (leftoverPort_) {
        const int port = *leftoverPort_;
        if (!co_await proxy_.isProxyAt(port)) {
            // The user (or another program) has set the proxy since: theirs stays untouched.
            commonPrint().log(
                "Dropped the system proxy record of an earlier run: the desktop no longer points at "
                "127.0.0.1:" +
                    std::to_string(port),
                LogLevel::info);
            applied_ = false;
            leftoverPort_.reset();
            co_await store_->clear();
            co_return;
        }
    }
    if (!co_await proxy_.stopProxy()) {
        systemProxyWarn("update system proxy failed");
        // The flag, the leftover port and the stored record all stay, so a later stop tries again.
        co_return;
    }
    applied_ = false;
    leftoverPort_.reset();
    co_await store_->clear();
}

const Service<SystemProxyQueue> systemProxyQueueService{
    "systemProxyQueue", [] {
        // Never destroyed: the exit coordinator may still await its queue.
        return keptForever(
            new SystemProxyQueue(system_proxy::proxy(), std::make_shared<PreferencesSystemProxyStore>()));
    }};

SystemProxyQueue& systemProxyQueue() {
    return systemProxyQueueService.get();
}

std::string proxyEnvCommand(int port) {
    return "export all_proxy=http://127.0.0.1:" + std::to_string(port);
}

} // namespace orbelle
