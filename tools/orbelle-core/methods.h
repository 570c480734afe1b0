// The method table of the stand-in core: one handler per wire name. A handler returns the call's
// result or throws CoreError; anything else it throws is reported as "core_error".
#pragma once

#include "core_state.h"

#include <functional>
#include <map>
#include <string>

namespace orbelle::standin {

using MethodHandler = std::function<Json(CoreState& state, const Json& arguments)>;

const std::map<std::string, MethodHandler>& methodTable();

// Runs the handler for `method`; unknown methods fail with "unknown_method".
Json callMethod(CoreState& state, const std::string& method, const Json& arguments);

// The delay the stand-in reports for a proxy: steady per name, so tests can rely on it.
long long standInDelay(const std::string& proxyName);

} // namespace orbelle::standin
