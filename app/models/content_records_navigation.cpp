/*
 * Applies the shared record codec macro to the navigation item type.
 */
#include "models/content_records_navigation.h"

namespace orbelle {
ORBELLE_RECORD_CODEC(NavigationItem)
} // namespace orbelle
