// The platform configuration chosen at start-up, kept for the whole run; the service client reads it.
#pragma once

#include "app/platform/platform_config.h"

#include <memory>

namespace orbelle {

// None before the start-up has loaded it.
std::shared_ptr<const PlatformConfig> runPlatformConfig();
void setRunPlatformConfig(PlatformConfig config);

} // namespace orbelle
