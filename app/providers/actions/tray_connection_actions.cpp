#include "providers/actions/system_action.h"

#include "services/app_tray.h"

namespace orbelle {

// The running toggle and the mode switch are left without an action until the connection actions
// exist; the menu still shows both.
void wireTrayConnectionActions(TrayMenuActions& actions, ProviderContainer& container) {
    (void)actions;
    (void)container;
}

} // namespace orbelle
