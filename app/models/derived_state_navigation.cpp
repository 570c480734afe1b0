/*
 * Applies the record codec macro to the two navigation records.
 */
#include "models/derived_state_navigation.h"

namespace orbelle {
ORBELLE_RECORD_CODEC(NavigationItemsState)
ORBELLE_RECORD_CODEC(NavigationState)
} // namespace orbelle
