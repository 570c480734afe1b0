// The arguments the application sends to the proxy core, and the small results of those calls.
// Writers emit every key in order, nulls included, so the core always sees the same shape.
#pragma once

#include "app/models/patch_clash_config.h"
#include "app/models/record.h"
#include "app/models/settings_sections.h"
#include "app/models/subscription_info.h"

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace orbelle {

struct InitParams {
    std::string homeDir;
    std::int64_t version = 0;
    bool operator==(const InitParams&) const = default;
};
ORBELLE_RECORD(InitParams, ORBELLE_FIELD(homeDir).key("home-dir"), ORBELLE_FIELD(version))

struct CoreOptions {
    std::string testUrl;
    bool skipCertVerify = false;
    std::int64_t delayTestTimeout = 0;
    bool mitmCapture = false;
    bool operator==(const CoreOptions&) const = default;
};
ORBELLE_RECORD(CoreOptions, ORBELLE_FIELD(testUrl).key("test-url"),
               ORBELLE_FIELD(skipCertVerify).key("skip-cert-verify"),
               ORBELLE_FIELD(delayTestTimeout).key("delay-test-timeout"),
               ORBELLE_FIELD(mitmCapture).key("mitm-capture"))

// The rules every profile falls back on before its catch-all.
const std::vector<std::string>& setupDefaultRules();

struct SetupBase {
    std::string path;    // the profile's configuration file
    std::string overlay; // YAML produced by the configuration pipeline
    std::string fallbackTarget;
    std::vector<std::string> defaultRules = setupDefaultRules();
    bool operator==(const SetupBase&) const = default;
};
// The overlay carries the controller secret and proxy credentials.
ORBELLE_RECORD(SetupBase, ORBELLE_FIELD(path), ORBELLE_FIELD(overlay).secret(),
               ORBELLE_FIELD(fallbackTarget).key("fallback-target"),
               ORBELLE_FIELD(defaultRules).key("default-rules"))

struct SetupParams {
    std::optional<SetupBase> base;
    std::map<std::string, std::string> selectedMap;
    CoreOptions options;
    bool operator==(const SetupParams&) const = default;
};
ORBELLE_RECORD(SetupParams, ORBELLE_FIELD(base).omitNull(), ORBELLE_FIELD(selectedMap).key("selected-map"),
               ORBELLE_FIELD(options))

void writeTunCoreBlock(Json& out, const Tun& tun);

struct UpdateParams {
    Tun tun;
    std::int64_t mixedPort = 0;
    bool allowLan = false;
    FindProcessMode findProcessMode = FindProcessMode::off;
    Mode mode = Mode::rule;
    LogLevel logLevel = LogLevel::error;
    std::optional<bool> ipv6;
    std::optional<bool> tcpConcurrent;
    ExternalControllerStatus externalController = ExternalControllerStatus::close;
    std::string secret;
    std::optional<bool> unifiedDelay;
    std::vector<std::string> authentication; // "user:password" entries
    bool geoAutoUpdate = false;
    std::int64_t geoUpdateInterval = 0;
    GeoUrlMap geoXUrl;
    CoreOptions options;
    bool operator==(const UpdateParams&) const = default;
};
ORBELLE_RECORD(UpdateParams, ORBELLE_FIELD(tun).writeWith(writeTunCoreBlock),
               ORBELLE_FIELD(mixedPort).key("mixed-port"), ORBELLE_FIELD(allowLan).key("allow-lan"),
               ORBELLE_FIELD(findProcessMode).key("find-process-mode"), ORBELLE_FIELD(mode),
               ORBELLE_FIELD(logLevel).key("log-level"), ORBELLE_FIELD(ipv6),
               ORBELLE_FIELD(tcpConcurrent).key("tcp-concurrent"),
               ORBELLE_FIELD(externalController).key("external-controller"), ORBELLE_FIELD(secret).secret(),
               ORBELLE_FIELD(unifiedDelay).key("unified-delay"), ORBELLE_FIELD(authentication).secret(),
               ORBELLE_FIELD(geoAutoUpdate).key("geo-auto-update"),
               ORBELLE_FIELD(geoUpdateInterval).key("geo-update-interval"),
               ORBELLE_FIELD(geoXUrl).key("geox-url"), ORBELLE_FIELD(options))

// The hot-updatable settings; ipv6, tcp-concurrent and unified-delay only when the user overrides them.
UpdateParams toUpdateParams(const PatchClashConfig& config, std::vector<std::string> authentication,
                            CoreOptions options);

struct ChangeProxyParams {
    std::string groupName;
    std::string proxyName;
    bool operator==(const ChangeProxyParams&) const = default;
};
ORBELLE_RECORD(ChangeProxyParams, ORBELLE_FIELD(groupName).key("group-name"),
               ORBELLE_FIELD(proxyName).key("proxy-name"))

struct ChangeProxyResult {
    std::string message;
    bool changed = false;
    bool operator==(const ChangeProxyResult&) const = default;
};
ORBELLE_RECORD(ChangeProxyResult, ORBELLE_FIELD(message), ORBELLE_FIELD(changed))

struct TestDelayParams {
    std::string proxyName;
    std::string testUrl;
    std::int64_t timeout = 0; // milliseconds
    bool operator==(const TestDelayParams&) const = default;
};
ORBELLE_RECORD(TestDelayParams, ORBELLE_FIELD(proxyName).key("proxy-name"),
               ORBELLE_FIELD(testUrl).key("test-url"), ORBELLE_FIELD(timeout))

void readJsonObject(const Json& in, Json& v);

// The core's summary of a profile file.
struct ProfileBase {
    Json config = Json::object(); // the parsed configuration
    std::string digest;
    std::vector<std::string> matchRules;
    std::string fallbackTarget;
    std::int64_t proxies = 0;
    std::int64_t proxyGroups = 0;
    std::int64_t rules = 0;
    bool operator==(const ProfileBase&) const = default;
};
// The configuration holds proxy credentials: kept out of the text form.
ORBELLE_RECORD(ProfileBase, ORBELLE_FIELD(config).required().secret().readWith(readJsonObject),
               ORBELLE_FIELD(digest).required(), ORBELLE_FIELD(matchRules).key("match-rules"),
               ORBELLE_FIELD(fallbackTarget).key("fallback-target"), ORBELLE_FIELD(proxies),
               ORBELLE_FIELD(proxyGroups).key("proxy-groups"), ORBELLE_FIELD(rules))

// The core's subscription figures of a provider ("Upload", "Download", "Total", "Expire", 0 when
// missing); null gives none, any other non-object throws.
std::optional<SubscriptionInfo> subscriptionInfoFormCore(const Json& map);
void readSubscriptionInfoFormCore(const Json& in, std::optional<SubscriptionInfo>& v);

// A provider as the core reports it.
struct ExternalProvider {
    std::string name;
    std::string type;
    std::optional<std::string> path;
    std::int64_t count = 0;
    std::optional<SubscriptionInfo> subscriptionInfo;
    std::string vehicleType;
    DateTime updateAt{};
    bool operator==(const ExternalProvider&) const = default;
};
ORBELLE_RECORD(
    ExternalProvider, ORBELLE_FIELD(name).required(), ORBELLE_FIELD(type).required(), ORBELLE_FIELD(path),
    ORBELLE_FIELD(count).required(),
    ORBELLE_FIELD(subscriptionInfo).key("subscription-info").readWith(readSubscriptionInfoFormCore),
    ORBELLE_FIELD(vehicleType).key("vehicle-type").required(),
    ORBELLE_FIELD(updateAt).key("update-at").required())

// The option set of the VPN listener, computed from the settings; never sent to the core.
struct VpnOptions {
    bool enable = false;
    std::int64_t port = 0;
    bool ipv6 = false;
    bool dnsHijacking = false;
    AccessControlProps accessControlProps;
    bool allowBypass = false;
    bool systemProxy = false;
    std::vector<std::string> bypassDomain;
    std::string stack;
    std::vector<std::string> routeAddress;
    std::int64_t mtu = 0;
    std::optional<std::string> congestionController;
    bool operator==(const VpnOptions&) const = default;
};
ORBELLE_RECORD(VpnOptions, ORBELLE_FIELD(enable), ORBELLE_FIELD(port), ORBELLE_FIELD(ipv6),
               ORBELLE_FIELD(dnsHijacking), ORBELLE_FIELD(accessControlProps), ORBELLE_FIELD(allowBypass),
               ORBELLE_FIELD(systemProxy), ORBELLE_FIELD(bypassDomain), ORBELLE_FIELD(stack),
               ORBELLE_FIELD(routeAddress), ORBELLE_FIELD(mtu), ORBELLE_FIELD(congestionController))

} // namespace orbelle
