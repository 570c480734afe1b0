// The macOS side of the system DNS: `networksetup` reads and writes a service's DNS servers, and
// `route` with `networksetup` finds the service that carries the default route. Kept for the macOS
// build; Linux uses systemd-resolved (resolved_dns.h).
#pragma once

#include "app/common/service.h"
#include "app/services/system.h"
#include "app/services/system_dns.h"

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace orbelle {

class MacOS : public SystemDnsPort {
public:
    explicit MacOS(
        SystemCommandRunner::ProcessFunction process = system_proxy::ProxyCommandRunner::runProcess)
        : commands_(std::move(process)) {}

    QCoro::Task<std::optional<std::string>> resolveDefaultService() override;
    QCoro::Task<std::optional<std::vector<std::string>>> readDnsServers(std::string service) override;
    QCoro::Task<bool> writeDnsServers(std::string service, std::vector<std::string> servers) override;

    // `networksetup -getdnsservers`: one server a line, or the tool's sentence for none.
    static std::vector<std::string> parseDnsServers(std::string_view output);
    // The interface of `route -n get default`.
    static std::optional<std::string> parseDefaultInterface(std::string_view output);
    // The service of `networksetup -listnetworkserviceorder` whose device is `interface`.
    static std::optional<std::string> parseServiceName(std::string_view output, std::string_view interface);

private:
    SystemCommandRunner commands_;
};

// The process-wide macOS commands, created on first use.
extern const Service<MacOS> macOSService;
MacOS& macOS();

} // namespace orbelle
