// The stand-in service platform in this process, with a client of the application that trusts its
// test CA and reaches its ".test" names on 127.0.0.1.
#pragma once

#include "app/platform/platform_api.h"
#include "app/platform/platform_config.h"
#include "tools/orbelle-platform/platform_service.h"
#include "tools/orbelle-platform/platform_service_state.h"

#include <memory>
#include <string>

namespace orbelle::test {

class StandInService {
public:
    StandInService() {
        auto config = std::make_shared<PlatformConfig>();
        config->platformId = platform.platformId();
        config->apiOrigins = service.origins();
        config_ = std::move(config);
    }

    const std::shared_ptr<const PlatformConfig>& config() const { return config_; }

    std::shared_ptr<PlatformApi> client() const {
        PlatformApiOptions options;
        options.config = config_;
        options.http = PlatformHttpOptions{platform.caCertificates(), service.testHosts()};
        return std::make_shared<PlatformApi>(std::move(options));
    }

    // Requests of every origin to the API route ("guest/comm/config"), health checks aside.
    std::vector<standin::StandInRequest> requestsTo(const std::string& route) const {
        std::vector<standin::StandInRequest> found;
        for (std::size_t i = 0; i < service.originCount(); ++i)
            for (const auto& r : service.requests(i))
                if (r.path.substr(0, r.path.find('?')) == "/api/v1/" + route) found.push_back(r);
        return found;
    }

    void setAllFaults(standin::OriginFault fault, const std::string& code = "UNAUTHORIZED") {
        for (std::size_t i = 0; i < service.originCount(); ++i)
            service.setFault(i, fault, code);
    }

    standin::StandInPlatform platform;
    standin::StandInPlatformService service{platform, 2};

private:
    std::shared_ptr<const PlatformConfig> config_;
};

} // namespace orbelle::test
