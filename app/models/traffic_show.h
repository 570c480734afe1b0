// A formatted byte amount: "1.5" and "KB".
#pragma once

#include "app/models/record.h"

#include <string>

namespace orbelle {

struct TrafficShow {
    std::string value;
    std::string unit;
    std::string show() const { return value + unit; }
    bool operator==(const TrafficShow&) const = default;
};
ORBELLE_RECORD(TrafficShow, ORBELLE_FIELD(value), ORBELLE_FIELD(unit))

// 1536 -> {"1.5", "KB"}.
TrafficShow traffic(double bytes);
// 1536 -> {"2", " KB"}.
TrafficShow shortTraffic(double bytes);

} // namespace orbelle
