#include "app/models/ip_quality.h"

namespace orbelle {
ORBELLE_RECORD_CODEC(IpQuality)
} // namespace orbelle
