// The platform configuration chosen at start-up, kept for the whole run; the service client reads it.
#pragma once

#include "app/common/service.h"
#include "app/platform/platform_config.h"

#include <memory>

namespace orbelle {

// None before the start-up has provided it.
extern const Service<std::shared_ptr<const PlatformConfig>> runPlatformConfigService;
std::shared_ptr<const PlatformConfig> runPlatformConfig();

} // namespace orbelle
