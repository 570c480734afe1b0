#include "app/providers/actions/setup_action.h"
#include "app/providers/actions/system_action.h"

#include "app/services/app_tray.h"

namespace orbelle {

// The container outlives the tray: the tray is shut down by the exit before the container goes.
void wireTrayConnectionActions(TrayMenuActions& actions, ProviderContainer& container) {
    ProviderContainer* const owner = &container;
    actions.toggleRunning = [owner] { owner->notifier(setupActionProvider).toggleRunning(); };
    actions.changeMode = [owner](Mode mode) { owner->notifier(setupActionProvider).changeMode(mode); };
}

} // namespace orbelle
