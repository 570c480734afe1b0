// Where failures of detached tasks (detach() without an error callback) go: by default one warning
// line. The entry point installs its own handler for the whole run.
#pragma once

#include <exception>
#include <functional>

namespace orbelle {

// An empty function restores the default.
void setDetachedFailureHandler(std::function<void(const std::exception_ptr&)> handler);

} // namespace orbelle
