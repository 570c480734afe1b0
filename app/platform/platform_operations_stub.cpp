// The subscription and update operations before the service's operations exist: nothing is
// managed, and both calls fail.
#include "app/common/errors.h"
#include "app/models/profile.h"
#include "app/platform/platform_api.h"

namespace orbelle {

bool PlatformApi::managesSubscription(const std::string&) const {
    return false;
}

QCoro::Task<FileResponse> PlatformApi::downloadSubscription(std::string, std::optional<std::string>,
                                                            std::string) {
    throw MessageException("The service platform is not configured");
    co_return FileResponse{};
}

QCoro::Task<nlohmann::ordered_json> PlatformApi::checkUpdate(std::string, std::string, std::string,
                                                             std::string, std::string) {
    throw MessageException("The service platform is not configured");
    co_return nlohmann::ordered_json();
}

} // namespace orbelle
