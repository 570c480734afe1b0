/*
 * Joins the version, inserted unchanged, with the fixed parts of the user agent.
 */
#include "app/common/package_info.h"

namespace orbelle {

std::string packageUserAgent(const PackageInfo& info) {
    return "Meta/1.19.33 Orbelle/v" + info.version + " Platform/" + std::string(kPlatformName);
}

} // namespace orbelle
