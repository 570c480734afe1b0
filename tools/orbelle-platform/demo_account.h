// The demo account of scripts/run, as the stand-in service hands it out: its sign-in, its plan and
// a profile whose one line is the demo's SOCKS5 line, listed in the account's line catalogue.
#pragma once

#include "tools/orbelle-platform/platform_service.h"
#include "tools/orbelle-platform/socks5_line.h"

namespace orbelle::standin {

inline constexpr const char* kDemoEmail = "demo@orbelle.test";
inline constexpr const char* kDemoPassword = "orbelle-demo";
inline constexpr const char* kDemoLineName = "Demo line";

// The profile (Clash YAML) whose every connection goes through `line`.
std::string demoLineProfile(const StandInSocks5Line& line);
// Adds the demo account, its profile and its line to the service.
StandInAccount& addDemoAccount(StandInPlatformService& service, const StandInSocks5Line& line);

} // namespace orbelle::standin
