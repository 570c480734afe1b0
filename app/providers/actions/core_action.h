// Brings the core process up and keeps the application's view of it in step: the start at launch,
// restarts on request (several requests share one restart), the first initialisation of a fresh
// core or the resynchronisation with one that kept its state, and network-change reports.
//
//   co_await container.notifier(coreActionProvider).startCore();          // never fails
//   bool reapplied = co_await container.notifier(coreActionProvider).restartCore();
#pragma once

#include "app/common/async_utils.h"
#include "app/core/desktop/core_failure.h"
#include "app/providers/provider.h"

#include <qcoro/qcorotask.h>

#include <cstdint>
#include <optional>

namespace orbelle {

class CoreAction final : public ActionNotifier {
public:
    // Status connecting, then connected once the core is initialised; a failure leaves it
    // disconnected and shows a banner.
    QCoro::Task<void> startCore();
    QCoro::Task<CoreLifecycleResult> startLifecycle();
    QCoro::Task<CoreLifecycleResult> restartLifecycle();
    // Restarts the process once for every request that arrives while it runs, then re-applies the
    // profile until every counted request is covered; all callers share the result.
    QCoro::Task<bool> restartCore();
    // A fresh core gets core.init; one that is already initialised has its groups and providers
    // read again instead.
    QCoro::Task<void> initCore();
    QCoro::Task<void> reportNetworkChange();

    std::int64_t restartRequests() const { return restartRequests_; }

private:
    QCoro::Task<bool> applyLifecycleResult(CoreLifecycleResult result, bool statusFirst = false);
    QCoro::Task<void> runRestartWorker(Completer<bool> done);
    QCoro::Task<bool> reapply();

    std::int64_t restartRequests_ = 0;
    std::optional<SharedFuture<bool>> restartWorker_;

    // The bodies of operations that run held (see Notifier::held).
    QCoro::Task<void> startCoreHeld();
    QCoro::Task<void> initCoreHeld();
    QCoro::Task<bool> restartCoreHeld();
    QCoro::Task<void> runRestartWorkerHeld(Completer<bool> done);
    QCoro::Task<void> reportNetworkChangeHeld();
};

extern const NotifierProvider<CoreAction> coreActionProvider;

} // namespace orbelle
