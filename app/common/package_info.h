// Who the running application is: its name, version and build, and the user agent built from them.
#pragma once

#include <string>
#include <string_view>

namespace orbelle {

// The platform this build reports wherever the wire carries one.
inline constexpr std::string_view kPlatformName = "linux";

struct PackageInfo {
    std::string appName;
    std::string packageName;
    std::string version;     // "1.2.3"
    std::string buildNumber; // "42"
    bool operator==(const PackageInfo&) const = default;
};

// "Meta/1.19.33 Orbelle/v<version> Platform/linux": what subscription downloads and the core send.
std::string packageUserAgent(const PackageInfo& info);

} // namespace orbelle
