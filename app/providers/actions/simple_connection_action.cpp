#include "app/providers/actions/simple_connection_action.h"

#include "app/common/errors.h"
#include "app/common/settled_task.h"
#include "app/l10n/app_localizations.h"
#include "app/models/group_building.h"
#include "app/providers/actions/connection_control.h"
#include "app/providers/app.h"
#include "app/providers/config.h"
#include "app/providers/state/proxies_state.h"

namespace orbelle {

SimpleConnectionState SimpleConnectionAction::build() {
    // A start from elsewhere (the tray, a hot key) clears an earlier failure.
    ref().listen(isStartProvider, [this](const bool*, const bool& started) {
        if (started && !state().isLoading()) setState(SimpleConnectionState::data({}));
    });
    return SimpleConnectionState::data({});
}

QCoro::Task<void> SimpleConnectionAction::toggle() {
    return held(&SimpleConnectionAction::toggleHeld);
}

QCoro::Task<void> SimpleConnectionAction::toggleHeld() {
    if (!mounted() || state().isLoading()) co_return;
    const bool starting = !ref().read(isStartProvider);
    setState(SimpleConnectionState::loading());
    const Settled<void> switched = co_await settled(switchRunning(starting));
    if (!mounted()) co_return;
    setState(switched.error ? SimpleConnectionState::error(switched.error) : SimpleConnectionState::data({}));
}

QCoro::Task<void> SimpleConnectionAction::switchRunning(bool starting) {
    const AppLocalizations& l10n = currentAppLocalizations();
    if (starting) {
        const std::optional<Group> group = ref().read(simpleCurrentGroupProvider);
        if (!group || !ref().read(selectedProxyNameProvider(group->name)))
            throw MessageException(l10n.platformConfigUnavailable());
    }
    // A start before the start-up finished performs the full apply instead of being ignored.
    const bool initialize = starting && !ref().read(initProvider);
    auto setup = ref().read(connectionControlProvider);
    const bool done = co_await setup->setRunning(starting, initialize);
    if (!done) throw MessageException(l10n.simpleConnectionFailed());
}

} // namespace orbelle

// The providers are defined here, not inline in the header: an inline definition made every file
// that includes the header compile the providers' elements again.
namespace orbelle {

const NotifierProvider<SimpleConnectionAction> simpleConnectionActionProvider{
    "simpleConnectionActionProvider", Lifetime::keepAlive};

} // namespace orbelle
