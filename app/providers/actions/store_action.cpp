#include "app/providers/actions/store_action.h"

#include "app/common/debouncer.h"
#include "app/common/preferences.h"
#include "app/common/secure_store.h"
#include "app/enum/state_enum.h"
#include "app/models/config_secrets.h"
#include "app/providers/config.h"

#include <QCoroTask>

namespace orbelle {

namespace {

// A plain coroutine, so the arguments live in its frame and not in the debouncer's closure.
QCoro::Task<void> saveStoredPreferences(std::weak_ptr<StoreAction> action, ProviderContainer* container) {
    if (auto self = action.lock(); !self || !self->mounted()) co_return;
    // The settings of the moment the quiet period ended, not of the change that scheduled it.
    Config config = container->read(configProvider);
    co_await storeConfigSecrets(config, secureStore());
    co_await preferences().saveConfig(config);
}

} // namespace

void StoreAction::savePreferencesDebounce() {
    if (!mounted()) return;
    std::weak_ptr<StoreAction> self = weakFrom(this);
    ProviderContainer* container = &ref().container();
    debouncer().call(TaskKey(FunctionTag::savePreferences),
                     [self, container] { return saveStoredPreferences(self, container); });
}

} // namespace orbelle

// The providers are defined here, not inline in the header: an inline definition made every file
// that includes the header compile the providers' elements again.
namespace orbelle {

const NotifierProvider<StoreAction> storeActionProvider{"storeActionProvider", Lifetime::keepAlive};

} // namespace orbelle
