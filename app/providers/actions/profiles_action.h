// Operations on the profile list that other actions share. For now: recording which proxy the user
// picked in a group of the current profile.
#pragma once

#include "providers/provider.h"

#include <string>

namespace orbelle {

class ProfilesAction final : public ActionNotifier {
public:
    // Stores the pick in the current profile's selections (nothing when there is no current profile
    // or the pick is already recorded) and remembers the service line behind it.
    void updateCurrentSelectedMap(const std::string& groupName, const std::string& proxyName);
};

extern const NotifierProvider<ProfilesAction> profilesActionProvider;

} // namespace orbelle
