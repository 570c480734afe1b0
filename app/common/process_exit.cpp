#include "app/common/process_exit.h"

#include "app/common/socket_files.h"

#include <cstdio>
#include <cstdlib>
#include <utility>

namespace orbelle {

namespace {
std::function<void(int)>& processExitHandler() {
    static std::function<void(int)> handler;
    return handler;
}
} // namespace

void exitProcess(int code) {
    if (auto& handler = processExitHandler()) {
        handler(code);
        return;
    }
    // No destructor runs from here on: the sockets this process listened on go now.
    removeFilesAtExit();
    std::fflush(stdout);
    std::fflush(stderr);
    std::_Exit(code);
}

void setProcessExitHandler(std::function<void(int code)> handler) {
    processExitHandler() = std::move(handler);
}

} // namespace orbelle
