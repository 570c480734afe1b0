#include "models/traffic_show.h"

namespace orbelle {
ORBELLE_RECORD_CODEC(TrafficShow)
} // namespace orbelle
