// The system-proxy facade: points the desktop's system proxy at the local proxy port and clears it
// again. On Linux the backend is chosen at run time (linux_proxy.h); the macOS commands are kept
// beside it. The system-proxy queue is its only caller.
//
//   bool ok = co_await system_proxy::proxy().startProxy(7890, {"localhost", "127.0.0.0/8"});
#pragma once

#include "app/common/service.h"
#include "app/plugins/proxy/linux_proxy.h"
#include "app/plugins/proxy/macos_proxy.h"
#include "app/plugins/proxy/proxy_command.h"

#include <string>
#include <vector>

namespace orbelle::system_proxy {

class Proxy {
public:
    explicit Proxy(ProxyCommandRunner::ProcessFunction process = ProxyCommandRunner::runProcess);
    virtual ~Proxy() = default;
    Proxy(const Proxy&) = delete;
    Proxy& operator=(const Proxy&) = delete;

    // False at once, running nothing, for a port outside 1..65535; false when the desktop has no
    // backend or a command failed.
    virtual QCoro::Task<bool> startProxy(int port, std::vector<std::string> bypass);
    virtual QCoro::Task<bool> stopProxy();
    // Whether the desktop still points at 127.0.0.1 and this port (each backend reads its own
    // settings back), so a proxy left by a crashed run is cleared only while it is still ours.
    virtual QCoro::Task<bool> isProxyAt(int port);

    const ProxyCommandRunner& runner() const { return runner_; }
    MacosProxy& macosProxy() { return macos_; }
    LinuxProxy& linuxProxy() { return linux_; }

private:
    ProxyCommandRunner runner_;
    MacosProxy macos_;
    LinuxProxy linux_;
};

// The process-wide facade, created on first use.
extern const Service<Proxy> proxyService;
Proxy& proxy();

} // namespace orbelle::system_proxy
