// Ending the process. Every way out (a second instance, a failed start-up, the orderly exit) calls
// exitProcess, so a test can give its own handler and see the code instead of losing the process.
#pragma once

#include "app/common/service.h"

#include <functional>

namespace orbelle {

// Ends the process with `code` at once: no event loop turn, no static destructors. With a handler
// installed, calls it instead (and returns).
void exitProcess(int code);
// Empty (the default): the real exit; a test overrides it to see the code.
using ProcessExitHandler = std::function<void(int code)>;
extern const Service<ProcessExitHandler> processExitHandlerService;

} // namespace orbelle
