// What the rest of the application asks about the profiles.
#pragma once

#include "models/profile.h"
#include "providers/provider.h"

#include <optional>

namespace orbelle {

// The profile whose id is the current profile id, or none. Until the profile list joins the state
// container it is none; tests override it.
extern const Provider<std::optional<Profile>> currentProfileProvider;

} // namespace orbelle
