// The platform stores the account screens and the link handling share, each made for the platform
// client's current origin.
#pragma once

#include "app/providers/provider.h"

#include <memory>

namespace orbelle {

class PlatformInviteStore;

// The invitation store of the current API origin (the empty base without one).
extern const Provider<std::shared_ptr<PlatformInviteStore>> platformInviteStoreProvider;

} // namespace orbelle
