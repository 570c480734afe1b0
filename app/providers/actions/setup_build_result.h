// What assembling a profile's configuration yields for a setup, kept out of setup_action.h so
// that its includers need not see the configuration records.
#pragma once

#include "app/common/json.h"
#include "app/models/rpc_params.h"

#include <optional>
#include <string>

namespace orbelle {

struct SetupBuildResult {
    // Set when the core reads the profile file itself and takes `yaml` as the overlay.
    std::optional<SetupBase> base;
    std::string md5; // equal digests mean an equal configuration
    std::string yaml;
};

// Provider name -> the provider entry the core takes.
struct SetupInjectedProviders {
    Json proxies = Json::object();
    Json rules = Json::object();
};

} // namespace orbelle
