// The API origin used when no platform configuration has been accepted: a deployment setting
// (-DORBELLE_PLATFORM_DEFAULT_ORIGIN), empty unless a build names one. Its own file, so that only it
// is compiled differently.
#include <string>

#ifndef ORBELLE_PLATFORM_DEFAULT_ORIGIN
#define ORBELLE_PLATFORM_DEFAULT_ORIGIN ""
#endif

namespace orbelle {

std::string builtInDefaultPlatformOrigin() {
    return ORBELLE_PLATFORM_DEFAULT_ORIGIN;
}

} // namespace orbelle
