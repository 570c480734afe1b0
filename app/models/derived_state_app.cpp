/*
 * Applies the record codec macro to the tray and start-state records.
 */
#include "app/models/derived_state_app.h"

namespace orbelle {
ORBELLE_RECORD_CODEC(TrayState)
ORBELLE_RECORD_CODEC(AppState)
} // namespace orbelle
