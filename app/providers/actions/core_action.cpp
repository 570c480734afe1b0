#include "app/providers/actions/core_action.h"

#include "app/common/errors.h"
#include "app/common/print.h"
#include "app/common/settled_task.h"
#include "app/core/core_protocol.h"
#include "app/core/core_service.h"
#include "app/l10n/app_localizations.h"
#include "app/l10n/error_messages.h"
#include "app/providers/actions/connection_control.h"
#include "app/providers/actions/proxies_action.h"
#include "app/providers/app.h"
#include "app/providers/core_handler_provider.h"
#include "app/providers/platform_account.h"
#include "app/providers/state/proxies_state.h"
#include "app/services/dialogs.h"

namespace orbelle {

namespace {

// The banner of a failed start. A lifecycle failure's own text carries the process id, the session
// and the cause's trace, which mean nothing to a user: it shows what its cause says instead.
std::string coreStartFailureText(const std::exception_ptr& error) {
    const AppLocalizations& l10n = currentAppLocalizations();
    std::string text = userFacingErrorMessage(error, l10n);
    errorIs<DesktopCoreFailure>(error, [&](const DesktopCoreFailure& failure) {
        if (text != failure.what()) return true; // the catalogue had a sentence for it
        text = failure.cause ? userFacingErrorMessage(failure.cause, l10n) : std::string(l10n.initFailed());
        return true;
    });
    return text;
}

} // namespace

QCoro::Task<CoreLifecycleResult> CoreAction::startLifecycle() {
    CoreHandlerInterface& handler = ref().read(coreHandlerProvider)->handler();
    // A handler without a process of its own (one living in this process) is always started.
    if (auto* service = dynamic_cast<CoreService*>(&handler)) co_return co_await service->start();
    co_return CoreLifecycleResult{};
}

QCoro::Task<CoreLifecycleResult> CoreAction::restartLifecycle() {
    CoreHandlerInterface& handler = ref().read(coreHandlerProvider)->handler();
    if (auto* service = dynamic_cast<CoreService*>(&handler)) co_return co_await service->restart();
    co_return CoreLifecycleResult{};
}

QCoro::Task<void> CoreAction::startCore() {
    return held(&CoreAction::startCoreHeld);
}

QCoro::Task<void> CoreAction::startCoreHeld() {
    if (!mounted()) co_return;
    ref().notifier(coreStatusProvider).setState(CoreStatus::connecting);
    auto startAndApply = [this]() -> QCoro::Task<void> {
        const CoreLifecycleResult result = co_await startLifecycle();
        co_await applyLifecycleResult(result);
    };
    const Settled<void> started = co_await settled(startAndApply());
    const std::exception_ptr failure = started.error;
    if (!failure) co_return;
    commonPrint().log("startCore failed: " + errorText(failure), LogLevel::error);
    if (mounted()) ref().notifier(coreStatusProvider).setState(CoreStatus::disconnected);
    dialogs().showBanner(QString::fromStdString(coreStartFailureText(failure)), BannerLevel::error);
}

QCoro::Task<bool> CoreAction::applyLifecycleResult(CoreLifecycleResult result, bool statusFirst) {
    // A later lifecycle command replaced this one; that command settles the status.
    if (result.outcome == CoreLifecycleOutcome::superseded || !mounted()) co_return false;
    if (statusFirst) {
        ref().notifier(coreStatusProvider).setState(CoreStatus::connected);
        co_await initCore();
    } else {
        co_await initCore();
        if (mounted()) ref().notifier(coreStatusProvider).setState(CoreStatus::connected);
    }
    co_return true;
}

QCoro::Task<void> CoreAction::initCore() {
    return held(&CoreAction::initCoreHeld);
}

QCoro::Task<void> CoreAction::initCoreHeld() {
    if (!mounted()) co_return;
    CoreController* controller = ref().read(coreHandlerProvider);
    const bool initialised = co_await controller->handler().isInit(); // not in the condition: GCC 12
    if (!initialised) {
        co_await controller->init(ref().read(versionProvider));
        co_return;
    }
    // A core that kept its state: read what it holds instead of initialising it again.
    if (!mounted()) co_return;
    auto proxies = ref().container().notifierPtr(proxiesActionProvider);
    co_await proxies->updateGroups();
    if (!mounted()) co_return;
    auto providers = ref().container().notifierPtr(providersProvider);
    co_await providers->syncProviders();
}

QCoro::Task<bool> CoreAction::restartCore() {
    return held(&CoreAction::restartCoreHeld);
}

QCoro::Task<bool> CoreAction::restartCoreHeld() {
    ++restartRequests_;
    if (restartWorker_) {
        SharedFuture<bool> running = *restartWorker_;
        co_return co_await running;
    }
    if (!mounted()) co_return false;
    Completer<bool> done;
    SharedFuture<bool> running = done.future();
    restartWorker_ = running;
    detachFor(taskGuard(), runRestartWorker(done));
    co_return co_await running;
}

QCoro::Task<void> CoreAction::runRestartWorker(Completer<bool> done) {
    return held(&CoreAction::runRestartWorkerHeld, std::move(done));
}

QCoro::Task<void> CoreAction::runRestartWorkerHeld(Completer<bool> done) {
    const auto finish = [this, &done](std::exception_ptr error, bool result) {
        restartWorker_.reset();
        if (error)
            done.completeError(error);
        else
            done.complete(result);
    };
    auto restartAndApply = [this]() -> QCoro::Task<bool> {
        ref().notifier(coreStatusProvider).setState(CoreStatus::connecting);
        const CoreLifecycleResult result = co_await restartLifecycle();
        co_return co_await applyLifecycleResult(result, true);
    };
    const Settled<bool> restarted = co_await settled(restartAndApply());
    if (const std::exception_ptr failure = restarted.error) {
        commonPrint().log("restartCore failed: " + errorText(failure), LogLevel::error);
        if (mounted()) ref().notifier(coreStatusProvider).setState(CoreStatus::disconnected);
        finish(failure, false);
        co_return;
    }
    if (!*restarted.value) {
        finish(nullptr, false);
        co_return;
    }
    // Every request counted before the loop ends is covered by a re-apply that started after it.
    auto reapplyAll = [this]() -> QCoro::Task<bool> {
        std::int64_t handled = 0;
        bool result = false;
        while (handled < restartRequests_ && mounted()) {
            handled = restartRequests_;
            result = co_await reapply();
        }
        co_return result;
    };
    const Settled<bool> reapplied = co_await settled(reapplyAll());
    finish(reapplied.error, reapplied.value.value_or(false));
}

QCoro::Task<bool> CoreAction::reapply() {
    auto setup = ref().read(connectionControlProvider);
    if (ref().read(isStartProvider)) {
        if (!ref().notifier(platformAccountProvider).canConnect()) co_return false;
        // The start path again: a forced apply with the listeners started alongside.
        co_return co_await setup->setRunning(true, true);
    }
    ApplyProfileOptions forced;
    forced.force = true;
    co_return co_await setup->applyProfile(std::move(forced));
}

QCoro::Task<void> CoreAction::reportNetworkChange() {
    return held(&CoreAction::reportNetworkChangeHeld);
}

QCoro::Task<void> CoreAction::reportNetworkChangeHeld() {
    if (!mounted() || ref().read(coreStatusProvider) != CoreStatus::connected) co_return;
    auto report = [this]() -> QCoro::Task<void> {
        co_await ref().read(coreHandlerProvider)->handler().reportNetworkChange();
    };
    const Settled<void> reported = co_await settled(report());
    if (reported.error)
        commonPrint().log("reportNetworkChange error: " + errorText(reported.error),
                          coreFailureLogLevel(reported.error));
}

} // namespace orbelle

// The providers are defined here, not inline in the header: an inline definition made every file
// that includes the header compile the providers' elements again.
namespace orbelle {

const NotifierProvider<CoreAction> coreActionProvider{"coreActionProvider", Lifetime::keepAlive};

} // namespace orbelle
