// Where failures of detached tasks (detachFor without reportingTo) go: by default one warning
// line. The entry point provides its own handler for the whole run.
#pragma once

#include "app/common/service.h"

#include <exception>
#include <functional>

namespace orbelle {

// Empty (the default): one warning line.
using DetachedFailureHandler = std::function<void(const std::exception_ptr&)>;
extern const Service<DetachedFailureHandler> detachedFailureHandlerService;

} // namespace orbelle
