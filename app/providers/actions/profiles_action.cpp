#include "providers/actions/profiles_action.h"

#include "providers/database.h"
#include "providers/platform_account.h"
#include "providers/state/profile_state.h"

namespace orbelle {

void ProfilesAction::updateCurrentSelectedMap(const std::string& groupName, const std::string& proxyName) {
    if (!mounted()) return;
    std::optional<Profile> profile = ref().read(currentProfileProvider);
    if (!profile) return;
    auto it = profile->selectedMap.find(groupName);
    if (it != profile->selectedMap.end() && it->second == proxyName) return;
    const std::int64_t id = profile->id;
    profile->selectedMap[groupName] = proxyName;
    ref().notifier(profilesProvider).put(std::move(*profile));
    ref().notifier(platformLineKeysProvider).record(id, groupName, proxyName);
}

} // namespace orbelle

// The providers are defined here, not inline in the header: an inline definition made every file
// that includes the header compile the providers' elements again.
namespace orbelle {

const NotifierProvider<ProfilesAction> profilesActionProvider{"profilesActionProvider", Lifetime::keepAlive};

} // namespace orbelle
