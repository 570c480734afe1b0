/*
 * Instantiates the record codec of NavigationItem; its glyph and builder are not among the
 * record's fields.
 */
#include "app/ui/navigation_item.h"

namespace orbelle {
ORBELLE_RECORD_CODEC(NavigationItem)
} // namespace orbelle
