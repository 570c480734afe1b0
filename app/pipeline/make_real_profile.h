// The core configuration pipeline: the active profile and the user's settings become the one YAML
// document the core loads.
#pragma once

#include "app/models/make_real_profile_state.h"

#include <qcoro/qcorofwd.h>

namespace orbelle {

// The merged MITM lists and the routing rules the modules put in front of the rule list.
struct MergedMitm {
    MitmRules mitm;
    std::vector<std::string> rules;
    bool operator==(const MergedMitm&) const = default;
};

// The settings' host names first, then every module's first and then every module's second
// host-name list; the other lists and the rules concatenated in module order.
MergedMitm mergeMitmModules(const std::vector<std::string>& hostname,
                            const std::vector<MitmModuleContent>& contents);

// Lengths of "proxy-groups", "proxies" and "rules" where each is a list, else 0.
ConfigCounts configCountsOf(const Json& config);

// The whole pipeline, synchronously, on the calling thread. Throws JsonReadError when the profile's
// map has a shape the steps cannot work with, ProviderPathException when a provider file would lie
// outside its folder and FormatException from the SOCKS5 exit; a failed build moves no file.
MakeRealProfileResult makeRealProfile(MakeRealProfileState state);

// makeRealProfile on a background worker; the record is moved there and the result handed back.
QCoro::Task<MakeRealProfileResult> makeRealProfileTask(MakeRealProfileState state);

} // namespace orbelle
