// The macOS system proxy through `networksetup`: pure command builders, and the run over every
// enabled network service. Kept for the macOS build; the Linux backends are in linux_proxy.h.
#pragma once

#include "app/plugins/proxy/proxy_command.h"

#include <string>
#include <string_view>
#include <vector>

namespace orbelle::system_proxy {

struct MacosProxyCommands {
    static constexpr const char* kExecutable = "/usr/sbin/networksetup";

    // Web, secure web and SOCKS proxy at 127.0.0.1:port, the bypass list, then the three states on.
    static std::vector<ProxyCommand> buildStart(const std::string& service, int port,
                                                const std::vector<std::string>& bypass);
    // Every state off and the bypass list cleared; each command runs even when an earlier one fails.
    static std::vector<ProxyCommand> buildStop(const std::string& service);
    // An empty list is the tool's word "Empty".
    static ProxyCommand buildProxyBypass(const std::string& service, const std::vector<std::string>& bypass);
    // The enabled services of `networksetup -listallnetworkservices`, in order.
    static std::vector<std::string> parseNetworkServices(std::string_view text);

    // `networksetup -getwebproxy <service>`: "Enabled: Yes", "Server: <host>", "Port: <port>".
    struct WebProxy {
        bool enabled = false;
        std::string server;
        int port = 0;
        bool operator==(const WebProxy&) const = default;
    };
    static WebProxy parseWebProxy(std::string_view text);
};

class MacosProxy {
public:
    explicit MacosProxy(const ProxyCommandRunner& runner) : runner_(runner) {}

    QCoro::Task<bool> start(int port, std::vector<std::string> bypass);
    QCoro::Task<bool> stop();
    // Whether an enabled service's web proxy still is 127.0.0.1:port.
    QCoro::Task<bool> isProxyAt(int port);
    // Empty when the listing fails or cannot be started.
    QCoro::Task<std::vector<std::string>> networkServices();

private:
    const ProxyCommandRunner& runner_;
};

} // namespace orbelle::system_proxy
