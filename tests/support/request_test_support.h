// The state a request test hands the request client: plain fields in place of the container.
#pragma once

#include "app/platform/platform_api.h"
#include "app/services/request.h"

#include <memory>

namespace orbelle::test {

struct FakeRequestReader final : RequestReader {
    bool safe = false, running = false, suspend = false, check = true;
    int port = 7890;
    std::optional<ProxyCredentials> credentials;
    std::string ua = "Meta/1.19.33 Orbelle/v1.2.3 Platform/linux";
    PackageInfo package{"Orbelle VPN", "orbelle", "1.2.3", "7"};
    std::shared_ptr<PlatformApi> api;
    std::optional<std::string> subscriptionUrl, token;

    bool safeMode() const override { return safe; }
    bool isStart() const override { return running; }
    bool suspended() const override { return suspend; }
    int mixedPort() const override { return port; }
    std::optional<ProxyCredentials> proxyCredentials() const override { return credentials; }
    bool checkCertificate() const override { return check; }
    std::string userAgent() const override { return ua; }
    PackageInfo packageInfo() const override { return package; }
    std::shared_ptr<PlatformApi> platformApi() const override { return api; }
    std::optional<std::string> accountSubscriptionUrl() const override { return subscriptionUrl; }
    std::optional<std::string> sessionToken() const override { return token; }
};

// A scope with a request client of its own that reads through the reader (and, when asked, the
// overrides over it), for the test's lifetime.
struct InstalledRequestReader {
    std::shared_ptr<FakeRequestReader> reader = std::make_shared<FakeRequestReader>();
    explicit InstalledRequestReader(bool withOverrides = true) : scope_(overridesFor(reader, withOverrides)) {
        request().setReader(reader);
    }
    FakeRequestReader* operator->() const { return reader.get(); }

private:
    static std::vector<ServiceOverride> overridesFor(const std::shared_ptr<FakeRequestReader>& reader,
                                                     bool withOverrides) {
        std::vector<ServiceOverride> services{
            requestService.overrideWithInstance(std::make_shared<Request>())};
        if (withOverrides)
            services.push_back(
                httpOverridesService.overrideWithValue(std::make_shared<TervaneHttpOverrides>(reader)));
        return services;
    }
    ServiceScope scope_;
};

} // namespace orbelle::test
