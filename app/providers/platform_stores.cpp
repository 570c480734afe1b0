/*
 * Makes the account stores from the platform client and loads the installation data. Both store
 * providers watch platformApiProvider, so a new client value means new stores, and they read the
 * origin at the moment a store is built. The two notifiers form a chain: the fields notifier
 * awaits the identity from the installation notifier, then joins it with this machine's device
 * profile.
 */
#include "app/providers/platform_stores.h"

#include "app/common/secure_store.h"
#include "app/platform/platform_api.h"
#include "app/platform/platform_config.h"
#include "app/platform/platform_credentials.h"
#include "app/platform/platform_invite_store.h"
#include "app/platform/platform_login_store.h"
#include "app/providers/global_state.h"
#include "app/providers/platform_account.h"

namespace orbelle {

namespace {

// A null client and a client without an origin both give the empty string, so the stores can be
// built either way.
std::string currentPlatformOrigin(const std::shared_ptr<PlatformApi>& api) {
    const std::optional<std::string> origin = api ? api->apiOrigin() : std::nullopt;
    return origin ? platformOriginText(*origin) : std::string();
}

} // namespace

const Provider<std::shared_ptr<PlatformInviteStore>> platformInviteStoreProvider{
    "platformInviteStoreProvider", Lifetime::keepAlive, [](Ref& ref) {
        return std::make_shared<PlatformInviteStore>(currentPlatformOrigin(ref.watch(platformApiProvider)));
    }};

const Provider<std::shared_ptr<PlatformLoginStore>> platformLoginStoreProvider{
    "platformLoginStoreProvider", Lifetime::keepAlive, [](Ref& ref) {
        const std::shared_ptr<PlatformApi> api = ref.watch(platformApiProvider);
        // The configuration can be null even with a client; the store then gets no legacy origins
        // and no platform id.
        const std::shared_ptr<const PlatformConfig> config = api ? api->config() : nullptr;
        return std::make_shared<PlatformLoginStore>(
            secureStore(), config ? config->legacyOrigins : std::vector<std::string>{},
            currentPlatformOrigin(api),
            config ? std::optional<std::string>(config->platformId) : std::nullopt);
    }};

QCoro::Task<PlatformInstallation> PlatformInstallationNotifier::load() {
    // The store sits in the coroutine frame, so it outlives the load awaited on it.
    PlatformInstallationStore store(*ref().watch(platformStorageProvider));
    co_return co_await store.load();
}

QCoro::Task<Json> PlatformInstallationFieldsNotifier::load() {
    auto& installation = ref().notifier(platformInstallationProvider);
    const PlatformInstallation identity = co_await installation.future();
    co_return platformInstallationFields(identity,
                                         readPlatformDeviceProfile(globalState().packageInfo().version));
}

const NotifierProvider<PlatformInstallationNotifier> platformInstallationProvider{
    "platformInstallationProvider", Lifetime::keepAlive};
const NotifierProvider<PlatformInstallationFieldsNotifier> platformInstallationFieldsProvider{
    "platformInstallationFieldsProvider", Lifetime::keepAlive};

} // namespace orbelle
