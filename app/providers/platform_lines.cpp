#include "app/providers/platform_lines.h"

namespace orbelle {

const NotifierProvider<PlatformLines> platformLinesProvider{"platformLinesProvider", Lifetime::keepAlive};
const NotifierProvider<StorePlanRequest> storePlanRequestProvider{"storePlanRequestProvider",
                                                                  Lifetime::keepAlive};

} // namespace orbelle
