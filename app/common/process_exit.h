// Ending the process. Every way out (a second instance, a failed start-up, the orderly exit) calls
// exitProcess, so a test can install its own handler and see the code instead of losing the process.
#pragma once

#include <functional>

namespace orbelle {

// Ends the process with `code` at once: no event loop turn, no static destructors. With a handler
// installed, calls it instead (and returns).
void exitProcess(int code);
// nullptr (an empty function) restores the real exit.
void setProcessExitHandler(std::function<void(int code)> handler);

} // namespace orbelle
