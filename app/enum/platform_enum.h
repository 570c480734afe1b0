// Enumerations of the service platform's records.
#pragma once

#include "app/enum/enum_table.h"

namespace orbelle {

// A plan's billing periods, in the order the service lists its prices. The wire text is the
// period's price key: the JSON key of its price in a plan and the "period" of an order.
// clang-format off
ORBELLE_ENUM_CLASS_WIRE(PlatformPlanPeriod,
    (month, quarter, halfYear, year, twoYear, threeYear, onetime, resetTraffic),
    "month_price", "quarter_price", "half_year_price", "year_price", "two_year_price", "three_year_price",
    "onetime_price", "reset_price")
// clang-format on

} // namespace orbelle
