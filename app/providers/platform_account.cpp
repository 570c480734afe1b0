#include "app/providers/platform_account.h"

#include "app/models/profile.h"
#include "app/platform/platform_api.h"
#include "app/providers/config.h"
#include "app/providers/state/profile_state.h"

namespace orbelle {

bool PlatformAccount::canConnect() {
    try {
        if (!token_) return false;
        const PlatformAccountState& s = state();
        if (!s.subscription || !s.subscription->active() || !s.profileId) return false;
        Ref& r = ref();
        if (r.read(currentProfileIdProvider) != s.profileId) return false;
        const std::optional<Profile> current = r.read(currentProfileProvider);
        return current && current->url == s.subscription->subscribeUrl;
    } catch (...) {
        return false;
    }
}

QCoro::Task<void> PlatformAccount::refresh() {
    co_return;
}

const Provider<std::shared_ptr<PlatformApi>> platformApiProvider{
    "platformApiProvider", Lifetime::keepAlive, [](Ref&) { return std::shared_ptr<PlatformApi>(); }};

const Service<PlatformLineKeysFactory> platformLineKeysFactoryService{"platformLineKeysFactory"};

std::shared_ptr<PlatformLineKeys> makePlatformLineKeys() {
    if (const auto& factory = platformLineKeysFactoryService.get()) return factory();
    return std::make_shared<PlatformLineKeys>();
}

void PlatformLineKeys::record(std::int64_t, const std::string&, const std::string&) {}

std::optional<std::string> PlatformLineKeys::lineName(std::int64_t, const std::string&) const {
    return std::nullopt;
}

} // namespace orbelle

// The providers are defined here, not inline in the header: an inline definition made every file
// that includes the header compile the providers' elements again.
namespace orbelle {

const NotifierProvider<PlatformAccount> platformAccountProvider{"platformAccountProvider",
                                                                Lifetime::keepAlive};
const NotifierProvider<PlatformLineKeys> platformLineKeysProvider{
    "platformLineKeysProvider", Lifetime::keepAlive, [] { return makePlatformLineKeys(); }};

} // namespace orbelle
