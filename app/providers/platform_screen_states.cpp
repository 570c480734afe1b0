#include "app/providers/platform_screen_states.h"

namespace orbelle {

const NotifierProvider<PlatformInvite> platformInviteProvider{"platformInviteProvider", Lifetime::keepAlive};
const NotifierProvider<PlatformAgent> platformAgentProvider{"platformAgentProvider", Lifetime::keepAlive};

} // namespace orbelle
