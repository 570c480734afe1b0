// Which outbound carries a connection: the mode, the rules in order, and the groups' current members.
#pragma once

#include "tools/orbelle-core/core_state.h"

#include <string>
#include <vector>

namespace orbelle::standin {

struct Route {
    std::string outbound;            // the proxy or built-in that finally carries the connection
    std::vector<std::string> chains; // the outbound first, then every group it was reached through
    std::string rule; // the matching rule's kind ("DomainSuffix", "Match"); empty outside rule mode
    std::string rulePayload;
};

// Follows `name` through the groups' current members to the outbound it stands for.
Route resolveTarget(const CoreState& state, const std::string& name);

// The route for a connection to `host` (a name or an address literal). Rules of kinds the stand-in
// does not know never match; IP rules match address literals only, as names are not resolved here.
Route routeFor(const CoreState& state, const std::string& host);

} // namespace orbelle::standin
