// Takes over a settings document of the earlier layout, which kept profiles, rules and scripts
// inside it under text ids: the settings map the current decoder reads, plus the rows for the store.
// Script texts are written to their files and profile files copied to their new names on the way.
#pragma once

#include "app/models/content_records.h"
#include "app/models/profile.h"
#include "app/models/proxy_group.h"
#include "app/models/record.h"
#include "app/models/rule.h"

#include <qcoro/qcorofwd.h>

#include <filesystem>
#include <optional>
#include <vector>

namespace orbelle {

struct MigrationData {
    std::optional<Json> configMap; // may hold secrets: masked in the text form
    std::vector<Rule> rules;
    std::vector<Script> scripts;
    std::vector<Profile> profiles;
    std::vector<DisabledRule> disabledRules;
    std::vector<ProxyGroup> proxyGroups;
    std::vector<ClashProvider> clashProviders;
    std::vector<CustomProxy> customProxies;
    std::vector<ProxyDialer> proxyDialers;
    std::vector<MitmModule> mitmModules;
    bool operator==(const MigrationData&) const = default;
};
ORBELLE_RECORD(MigrationData, ORBELLE_FIELD(configMap).secret(), ORBELLE_FIELD(rules), ORBELLE_FIELD(scripts),
               ORBELLE_FIELD(profiles), ORBELLE_FIELD(disabledRules), ORBELLE_FIELD(proxyGroups),
               ORBELLE_FIELD(clashProviders), ORBELLE_FIELD(customProxies), ORBELLE_FIELD(proxyDialers),
               ORBELLE_FIELD(mitmModules))

// Profile files are read under sourceHome, copies and script files written under targetHome. Throws
// on a document of the wrong shape (JsonReadError), a profile that does not decode, or a file error;
// files written before the failure stay. Runs on the calling thread.
MigrationData migrateLegacyConfig(Json json, const std::filesystem::path& sourceHome,
                                  const std::filesystem::path& targetHome);

// The migration of the document inside the application's home directory, on a background worker.
QCoro::Task<MigrationData> oldToNowTask(Json json);

} // namespace orbelle
