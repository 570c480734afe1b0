// Texts that depend on the catalogue: the region of a country and "3d ago" style times.
#pragma once

#include "app/common/date_time.h"
#include "app/enum/state_enum.h"

#include <string>
#include <string_view>

namespace orbelle {

class AppLocalizations;

// The region of an upper-case ISO 3166 alpha-2 code; `other` when unknown (case-sensitive).
LineRegion lineRegionOf(std::string_view countryCode);
// "3d ago" style text from the catalogue; a time in 1970 or earlier reads as "Unknown".
std::string getLastUpdateTimeDesc(DateTime t, const AppLocalizations& l10n);

} // namespace orbelle
