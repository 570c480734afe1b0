/*
 * Formats a byte count as a number and a unit by dividing by 1024 until the value fits.
 */
#include "app/models/traffic_show.h"

#include "app/common/number_text.h"
#include "app/enum/state_enum.h"

#include <utility>

namespace orbelle {

namespace {

// Stops at index 4, so larger amounts stay in the fifth unit: 1024 to the fifth gives 1024 at
// index 4. Amounts below 1024, negative ones included, keep index 0.
std::pair<double, int> scaleTrafficUnits(double bytes) {
    int index = 0;
    while (bytes >= 1024 && index < 4) {
        bytes /= 1024;
        ++index;
    }
    return {bytes, index};
}

std::string trafficUnitLabel(int index) {
    return std::string(enumName(enumValues<TrafficUnit>()[static_cast<std::size_t>(index)]));
}

} // namespace

TrafficShow traffic(double bytes) {
    auto [value, index] = scaleTrafficUnits(bytes);
    return {fixedText(value), trafficUnitLabel(index)};
}

TrafficShow shortTraffic(double bytes) {
    auto [value, index] = scaleTrafficUnits(bytes);
    return {roundHalfAway(value, 0), " " + trafficUnitLabel(index)};
}

ORBELLE_RECORD_CODEC(TrafficShow)

} // namespace orbelle
