// The method table of the stand-in core: one handler per wire name. A handler returns the call's
// result or throws CoreError; anything else it throws is reported as "core_error".
#pragma once

#include "tools/orbelle-core/core_state.h"

#include <functional>
#include <map>
#include <optional>
#include <string>

namespace orbelle::standin {

using MethodHandler = std::function<Json(CoreState& state, const Json& arguments)>;

const std::map<std::string, MethodHandler>& methodTable();

// Runs the handler for `method`; unknown methods fail with "unknown_method".
Json callMethod(CoreState& state, const std::string& method, const Json& arguments);

// A method whose answer waits for the network. `reply` runs once, later; a CoreError thrown by the
// handler itself is the answer at once.
using MethodReply = std::function<void(const Json& result, const std::optional<CoreError>& error)>;
using AsyncMethodHandler = std::function<void(CoreState& state, const Json& arguments, MethodReply reply)>;

const std::map<std::string, AsyncMethodHandler>& asyncMethodTable();

// Runs `method` from either table; a plain method replies before this returns.
void startMethod(CoreState& state, const std::string& method, const Json& arguments, MethodReply reply);

} // namespace orbelle::standin
