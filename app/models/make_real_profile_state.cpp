/*
 * Applies the record codec macro to each of the five records the header declares.
 */
#include "app/models/make_real_profile_state.h"

namespace orbelle {
ORBELLE_RECORD_CODEC(MitmModuleContent)
ORBELLE_RECORD_CODEC(MitmModuleSource)
ORBELLE_RECORD_CODEC(MakeRealProfileState)
ORBELLE_RECORD_CODEC(ConfigCounts)
ORBELLE_RECORD_CODEC(MakeRealProfileResult)
} // namespace orbelle
