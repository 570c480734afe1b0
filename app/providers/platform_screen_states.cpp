#include "app/providers/platform_screen_states.h"

namespace orbelle {

const NotifierProvider<PlatformInvite> platformInviteProvider{"platformInviteProvider", Lifetime::keepAlive};

} // namespace orbelle
