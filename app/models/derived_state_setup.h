// Everything from the current profile and the store that a core setup depends on: a setup runs
// again only when this record changes.
#pragma once

#include "app/models/content_records.h"
#include "app/models/make_real_profile_state.h"
#include "app/models/profile_overrides.h"
#include "app/models/proxy_group.h"
#include "app/models/rule.h"

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace orbelle {

struct SetupState {
    std::optional<std::int64_t> profileId;
    // Milliseconds since the epoch, so a fresh download of the same profile counts as a change.
    std::optional<std::int64_t> profileLastUpdateDate;
    ProfileType profileType = ProfileType::file;
    ExtendType extendType = ExtendType::standard;
    std::vector<Rule> rules;
    std::vector<ProxyGroup> proxyGroups;
    std::vector<Rule> addedRules;
    std::optional<Script> script;
    ProfileOverrides overrides;
    std::vector<ClashProvider> clashProviders;
    std::map<std::string, std::int64_t> profileProviders; // label -> profile id
    std::vector<CustomProxy> appProxies;
    std::map<std::int64_t, std::string> proxyDialers; // custom-proxy id -> dialer-proxy target
    std::optional<std::string> matchTarget;
    std::vector<MitmModuleSource> mitmModules;
    bool operator==(const SetupState&) const = default;
};
ORBELLE_RECORD(SetupState, ORBELLE_FIELD(profileId), ORBELLE_FIELD(profileLastUpdateDate),
               ORBELLE_FIELD(profileType), ORBELLE_FIELD(extendType), ORBELLE_FIELD(rules),
               ORBELLE_FIELD(proxyGroups), ORBELLE_FIELD(addedRules), ORBELLE_FIELD(script),
               ORBELLE_FIELD(overrides), ORBELLE_FIELD(clashProviders), ORBELLE_FIELD(profileProviders),
               ORBELLE_FIELD(appProxies), ORBELLE_FIELD(proxyDialers), ORBELLE_FIELD(matchTarget),
               ORBELLE_FIELD(mitmModules))

} // namespace orbelle
