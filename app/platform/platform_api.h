// The service platform client as the request client and the update check use it. The default
// client has no platform configuration: it manages no URL and is not configured.
#pragma once

#include "app/common/json.h"

#include <qcoro/qcorotask.h>

#include <memory>
#include <optional>
#include <string>

namespace orbelle {

struct FileResponse;

class PlatformApi {
public:
    virtual ~PlatformApi() = default;

    // At least one valid API origin (https, not a private address) is configured.
    virtual bool configured() const { return false; }
    // The configured API origin, else the currently preferred one; none without a configuration.
    virtual std::optional<std::string> apiOrigin() const { return std::nullopt; }
    // A subscription URL of the service (https on a trusted origin, "/api/v1/client/subscribe" or
    // "/s/<token>").
    virtual bool managesSubscription(const std::string& url) const;
    // The subscription's bytes and headers, fetched with the session token and the user agent.
    virtual QCoro::Task<FileResponse> downloadSubscription(std::string url, std::optional<std::string> token,
                                                           std::string userAgent);
    // GET client/app/checkUpdate; the decoded answer ("release", "force_update").
    virtual QCoro::Task<nlohmann::ordered_json> checkUpdate(std::string platform, std::string arch,
                                                            std::string packageType, std::string version,
                                                            std::string buildNumber);
};

// The client over the configuration the start-up loaded (none yet: unconfigured).
std::shared_ptr<PlatformApi> defaultPlatformApi();

} // namespace orbelle
