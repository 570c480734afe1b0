#include "providers/state/profile_state.h"

namespace orbelle {

const Provider<std::optional<Profile>> currentProfileProvider{"currentProfileProvider", Lifetime::autoDispose,
                                                              [](Ref&) { return std::optional<Profile>(); }};

} // namespace orbelle
