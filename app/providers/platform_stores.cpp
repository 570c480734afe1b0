#include "app/providers/platform_stores.h"

#include "app/platform/platform_api.h"
#include "app/platform/platform_credentials.h"
#include "app/platform/platform_invite_store.h"
#include "app/providers/platform_account.h"

namespace orbelle {

const Provider<std::shared_ptr<PlatformInviteStore>> platformInviteStoreProvider{
    "platformInviteStoreProvider", Lifetime::keepAlive, [](Ref& ref) {
        const std::shared_ptr<PlatformApi> api = ref.watch(platformApiProvider);
        const std::optional<std::string> origin = api ? api->apiOrigin() : std::nullopt;
        return std::make_shared<PlatformInviteStore>(origin ? platformOriginText(*origin) : std::string());
    }};

} // namespace orbelle
