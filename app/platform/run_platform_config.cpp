/*
 * Gives the rest of the program shared, read-only access to the platform configuration.
 */
#include "app/platform/run_platform_config.h"

namespace orbelle {

const Service<std::shared_ptr<const PlatformConfig>> runPlatformConfigService{"runPlatformConfig"};

std::shared_ptr<const PlatformConfig> runPlatformConfig() {
    return runPlatformConfigService.get();
}

} // namespace orbelle
