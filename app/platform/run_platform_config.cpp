#include "app/platform/run_platform_config.h"

namespace orbelle {

namespace {
std::shared_ptr<const PlatformConfig>& runPlatformConfigSlot() {
    static std::shared_ptr<const PlatformConfig> config;
    return config;
}
} // namespace

std::shared_ptr<const PlatformConfig> runPlatformConfig() {
    return runPlatformConfigSlot();
}

void setRunPlatformConfig(PlatformConfig config) {
    runPlatformConfigSlot() = std::make_shared<const PlatformConfig>(std::move(config));
}

} // namespace orbelle
