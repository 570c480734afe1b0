/*
 * Answers the request client's questions from provider values read at the time of the call, with
 * the user agent and package info taken from globalState instead. The reader caches nothing, so a
 * changed setting shows in the next answer, and two calls in a row may disagree.
 */
#include "app/providers/request_reader.h"

#include "app/providers/app.h"
#include "app/providers/config.h"
#include "app/providers/global_state.h"
#include "app/providers/platform_account.h"
#include "app/providers/state/proxies_state.h"
#include "app/providers/state/system_state.h"
#include "app/services/request.h"

namespace orbelle {
namespace {

class ContainerRequestReader final : public RequestReader {
public:
    explicit ContainerRequestReader(ProviderContainer& container) : c_(container) {}

    bool safeMode() const override { return c_.read(safeModeProvider); }
    bool isStart() const override { return c_.read(isStartProvider); }
    bool suspended() const override { return c_.read(suspendProvider); }
    int mixedPort() const override { return static_cast<int>(c_.read(patchClashConfigProvider).mixedPort); }
    std::optional<ProxyCredentials> proxyCredentials() const override {
        // One copy supplies the flag, the name and the password, so they belong to the same
        // settings value.
        const AuthenticationProps auth = c_.read(networkSettingProvider).authentication;
        // An empty user name means no credentials even when authentication is enabled; an empty
        // password is passed on as it is.
        if (!auth.enable || auth.username.empty()) return std::nullopt;
        return ProxyCredentials{auth.username, auth.password};
    }
    bool checkCertificate() const override { return c_.read(appSettingProvider).checkCertificate; }
    std::string userAgent() const override { return globalState().ua(); }
    PackageInfo packageInfo() const override { return globalState().packageInfo(); }
    std::shared_ptr<PlatformApi> platformApi() const override { return c_.read(platformApiProvider); }
    std::optional<std::string> accountSubscriptionUrl() const override {
        const PlatformAccountState state = c_.read(platformAccountProvider);
        if (!state.subscription) return std::nullopt;
        return state.subscription->subscribeUrl;
    }
    std::optional<std::string> sessionToken() const override {
        // The token comes from the notifier itself, not from the published account state.
        return c_.notifier(platformAccountProvider).token();
    }

private:
    ProviderContainer& c_;
};

} // namespace

std::shared_ptr<RequestReader> containerRequestReader(ProviderContainer& container) {
    return std::make_shared<ContainerRequestReader>(container);
}

} // namespace orbelle
