/*
 * Instantiates the record codecs of the two navigation state records.
 */
#include "app/ui/navigation_state.h"

namespace orbelle {
ORBELLE_RECORD_CODEC(NavigationItemsState)
ORBELLE_RECORD_CODEC(NavigationState)
} // namespace orbelle
