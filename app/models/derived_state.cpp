/*
 * Applies the record codec macro once to each derived-state record declared in derived_state.h.
 */
#include "app/models/derived_state.h"

namespace orbelle {
ORBELLE_RECORD_CODEC(TrayTitleState)
ORBELLE_RECORD_CODEC(GroupsState)
ORBELLE_RECORD_CODEC(ProxyState)
ORBELLE_RECORD_CODEC(SystemProxySelectorState)
ORBELLE_RECORD_CODEC(SelectedProxyState)
ORBELLE_RECORD_CODEC(ComputeGroupsState)
} // namespace orbelle
