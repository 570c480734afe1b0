/*
 * Applies the record codec macro to the setup record alone.
 */
#include "app/models/derived_state_setup.h"

namespace orbelle {
ORBELLE_RECORD_CODEC(SetupState)
} // namespace orbelle
