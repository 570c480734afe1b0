#include "app/common/process_exit.h"

#include "app/common/socket_files.h"

#include <cstdio>
#include <cstdlib>
#include <utility>

namespace orbelle {

const Service<ProcessExitHandler> processExitHandlerService{"processExitHandler"};

void exitProcess(int code) {
    if (const auto& handler = processExitHandlerService.get()) {
        handler(code);
        return;
    }
    // No destructor runs from here on: the sockets this process listened on go now.
    removeFilesAtExit();
    std::fflush(stdout);
    std::fflush(stderr);
    std::_Exit(code);
}

} // namespace orbelle
