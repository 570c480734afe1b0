/*
 * Turns tray state, language and title changes into calls on the tray, and tray events into window
 * or menu actions. Rebuild requests go through requestUpdate, which lets one drainUpdates loop run
 * and folds later requests into pending_. Title updates skip that loop and go straight to the
 * port. Failures of rebuilds, title updates and menu opening end in the log through reportFailure.
 */
#include "app/manager/tray_manager.h"

#include "app/common/async_utils.h"
#include "app/common/errors.h"
#include "app/common/print.h"
#include "app/manager/startup_hooks.h"
#include "app/models/derived_state.h"
#include "app/models/derived_state_app.h"
#include "app/providers/actions/system_action.h"
#include "app/providers/app.h"
#include "app/providers/provider.h"
#include "app/providers/state/system_state.h"
#include "app/services/app_tray.h"

namespace orbelle {

TrayManager::TrayManager(ProviderContainer& container, Tray& tray) : container_(container), tray_(tray) {
    subscriptions_.add(tray_.events().listen([this](const TrayEvent& event) { handleTrayEvent(event); }));
    subscriptions_.add(
        container_.listen(trayStateProvider, [this](const TrayState* previous, const TrayState& next) {
            if (previous && *previous == next) return;
            requestUpdate();
        }));
    subscriptions_.add(
        container_.listen(loadedLocaleProvider, [this](const std::optional<l10n::Locale>* previous,
                                                       const std::optional<l10n::Locale>& next) {
            // The first locale is the one the tray was built in.
            if (!previous || !*previous || *previous == next) return;
            requestUpdate();
        }));
    subscriptions_.add(container_.listen(
        trayTitleStateProvider, [this](const TrayTitleState* previous, const TrayTitleState& next) {
            if (previous && *previous == next) return;
            // The port is read at each change, and without one the title is dropped.
            TrayPort* port = container_.read(systemActionServicesProvider)->tray;
            if (!port) return;
            reportFailure(port->updateTitle(next.showTrayTitle, next.traffic.value_or(Traffic{})));
        }));
}

void TrayManager::reportFailure(QCoro::Task<void> task) {
    detachFor(TaskGuard(life_).reportingTo([](const std::exception_ptr& error) {
        commonPrint().log("Tray operation failed: " + compactError(error), LogLevel::error);
    }),
              std::move(task));
}

void TrayManager::requestUpdate() {
    // Three changes during one rebuild set the flag three times but cause a single further
    // rebuild, two in all.
    if (updating_) {
        pending_ = true;
        return;
    }
    // Set before the call because a QCoro task runs at once up to its first suspension.
    updating_ = true;
    reportFailure(drainUpdates());
}

// A failed rebuild reaches the caller's guard, which logs it.
QCoro::Task<void> TrayManager::drainUpdates() {
    // The guard lives in the coroutine frame, so it can still be asked after the manager is gone.
    const TaskGuard owner = life_;
    do {
        // Cleared before the rebuild, so a change that arrives during it is seen by the loop
        // condition.
        pending_ = false;
        auto rebuild = [] { return startupHooks()[launch::updateTray](); };
        Settled<void> rebuilt = co_await settle<void>(std::move(rebuild));
        if (rebuilt.error) {
            if (owner.alive()) {
                // Must be cleared before requestUpdate, which would otherwise only set pending_
                // and start nothing.
                updating_ = false;
                // A change that came in meanwhile still gets its rebuild.
                if (pending_) requestUpdate();
            }
            std::rethrow_exception(rebuilt.error);
        }
        // A destroyed manager must not have its flags read or written, so this comes before the
        // loop condition.
        if (!owner.alive()) co_return;
    } while (pending_);
    updating_ = false;
}

void TrayManager::handleTrayEvent(const TrayEvent& event) {
    if (std::holds_alternative<TrayIconActivated>(event)) {
        if (container_.read(systemActionServicesProvider)->window)
            detachFor(life_, startupHooks()[launch::showWindow]());
    } else if (std::holds_alternative<TrayMenuRequested>(event)) {
        reportFailure(tray_.openMenu());
    }
}

} // namespace orbelle
