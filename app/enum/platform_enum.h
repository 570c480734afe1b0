// Enumerations of the service platform's records.
#pragma once

#include "app/enum/enum_table.h"

namespace orbelle {

// A plan's billing periods, in the order the service lists its prices. The wire text is the
// period's price key: the JSON key of its price in a plan and the "period" of an order.
enum class PlatformPlanPeriod { month, quarter, halfYear, year, twoYear, threeYear, onetime, resetTraffic };
ORBELLE_ENUM_WIRE(PlatformPlanPeriod, {PlatformPlanPeriod::month, "month", "month_price"},
                  {PlatformPlanPeriod::quarter, "quarter", "quarter_price"},
                  {PlatformPlanPeriod::halfYear, "halfYear", "half_year_price"},
                  {PlatformPlanPeriod::year, "year", "year_price"},
                  {PlatformPlanPeriod::twoYear, "twoYear", "two_year_price"},
                  {PlatformPlanPeriod::threeYear, "threeYear", "three_year_price"},
                  {PlatformPlanPeriod::onetime, "onetime", "onetime_price"},
                  {PlatformPlanPeriod::resetTraffic, "resetTraffic", "reset_price"})

} // namespace orbelle
