// The input and the result of building the core's configuration from the active profile and the
// user's settings.
#pragma once

#include "app/models/ntp_sniffer_mitm.h"
#include "app/models/patch_clash_config.h"
#include "app/models/profile_overrides.h"
#include "app/models/proxy_group.h"
#include "app/models/rule.h"
#include "app/models/socks5_chain.h"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace orbelle {

// One MITM module merged into the core's MITM block: host names (the module's own and those its
// rewrites imply), the five rewrite lists and routing rules that go in front of the rule list.
struct MitmModuleContent {
    std::vector<std::string> hostname;
    std::vector<std::string> impliedHostname;
    std::vector<std::string> urlRewrite;
    std::vector<std::string> headerRewrite;
    std::vector<std::string> bodyRewrite;
    std::vector<std::string> mapLocal;
    std::vector<std::string> script;
    std::vector<std::string> rules;
    bool operator==(const MitmModuleContent&) const = default;
};
ORBELLE_RECORD(MitmModuleContent, ORBELLE_FIELD(hostname), ORBELLE_FIELD(impliedHostname),
               ORBELLE_FIELD(urlRewrite), ORBELLE_FIELD(headerRewrite), ORBELLE_FIELD(bodyRewrite),
               ORBELLE_FIELD(mapLocal), ORBELLE_FIELD(script), ORBELLE_FIELD(rules))

// A MITM module as handed to a setup: its name and its already parsed content.
struct MitmModuleSource {
    std::string name;
    MitmModuleContent content;
    bool operator==(const MitmModuleSource&) const = default;
};
ORBELLE_RECORD(MitmModuleSource, ORBELLE_FIELD(name), ORBELLE_FIELD(content))

struct MakeRealProfileState {
    std::string profilesPath; // root of the confined provider files
    std::int64_t profileId = 0;
    Json rawConfig = Json::object(); // the profile's own configuration map
    PatchClashConfig realPatchConfig;
    ProfileOverrides overrides;
    bool bypassPrivateRoute = false;
    bool keepEmptyDnsOverrides = false; // set for every profile that is not a custom one
    bool appendSystemDns = false;
    std::vector<ProxyGroup> proxyGroups; // a custom profile's groups
    std::vector<Rule> rules;             // a custom profile's rules
    std::vector<Rule> addedRules;        // the user's rules in front of the profile's
    std::string defaultUA;
    std::vector<std::string> authentication; // "user:password" of the local listeners
    Json injectedProxyProviders = Json::object();
    Json injectedRuleProviders = Json::object();
    std::optional<std::string> matchTarget;
    bool geoRouting = true; // carried for the caller; the pipeline always routes
    std::optional<std::string> fallbackTarget;
    bool hasProfileGroups = false;
    bool safeMode = false;
    std::vector<MitmModuleSource> mitmModules;
    Socks5ChainConfig socks5Chain;
    bool socks5ChainAllowed = false;
    bool operator==(const MakeRealProfileState&) const = default;
};
// The profile's map, the listener credentials and the providers (their URLs carry subscription
// tokens) stay out of the text form.
ORBELLE_RECORD(MakeRealProfileState, ORBELLE_FIELD(profilesPath), ORBELLE_FIELD(profileId),
               ORBELLE_FIELD(rawConfig).secret(), ORBELLE_FIELD(realPatchConfig), ORBELLE_FIELD(overrides),
               ORBELLE_FIELD(bypassPrivateRoute), ORBELLE_FIELD(keepEmptyDnsOverrides),
               ORBELLE_FIELD(appendSystemDns), ORBELLE_FIELD(proxyGroups), ORBELLE_FIELD(rules),
               ORBELLE_FIELD(addedRules), ORBELLE_FIELD(defaultUA), ORBELLE_FIELD(authentication).secret(),
               ORBELLE_FIELD(injectedProxyProviders).secret(), ORBELLE_FIELD(injectedRuleProviders).secret(),
               ORBELLE_FIELD(matchTarget), ORBELLE_FIELD(geoRouting), ORBELLE_FIELD(fallbackTarget),
               ORBELLE_FIELD(hasProfileGroups), ORBELLE_FIELD(safeMode), ORBELLE_FIELD(mitmModules),
               ORBELLE_FIELD(socks5Chain), ORBELLE_FIELD(socks5ChainAllowed))

struct ConfigCounts {
    std::int64_t groups = 0;
    std::int64_t proxies = 0;
    std::int64_t rules = 0;
    bool operator==(const ConfigCounts&) const = default;
};
ORBELLE_RECORD(ConfigCounts, ORBELLE_FIELD(groups), ORBELLE_FIELD(proxies), ORBELLE_FIELD(rules))

// The finished configuration: its YAML text, the text's MD5 and what it holds.
struct MakeRealProfileResult {
    ConfigCounts counts;
    std::string md5;
    std::string yaml;
    bool operator==(const MakeRealProfileResult&) const = default;
};
// The YAML holds the controller secret and the proxies' passwords.
ORBELLE_RECORD(MakeRealProfileResult, ORBELLE_FIELD(counts), ORBELLE_FIELD(md5), ORBELLE_FIELD(yaml).secret())

} // namespace orbelle
