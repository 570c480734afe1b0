/*
 * Defines the provider of the line catalogue, kept alive between watchers.
 */
#include "app/providers/platform_lines.h"

namespace orbelle {

const NotifierProvider<PlatformLines> platformLinesProvider{"platformLinesProvider", Lifetime::keepAlive};

} // namespace orbelle
