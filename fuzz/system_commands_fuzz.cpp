// The output of the command-line tools and system files the application reads: getcap, stat,
// id -Gn, networksetup, route, /proc/net/route, gsettings and kreadconfig. The first line is the
// path or interface the parsers are asked about, the rest the tool's output.
#include "app/plugins/proxy/linux_proxy.h"
#include "app/plugins/proxy/macos_proxy.h"
#include "app/services/macos_dns.h"
#include "app/services/resolved_dns.h"
#include "app/services/system.h"
#include "fuzz/fuzz_input.h"

#include <cstdlib>

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    orbelle::fuzz::quietLogs();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace orbelle;
    const std::string_view text = fuzz::textOf(data, size);
    const std::size_t newline = text.find('\n');
    const std::string_view subject = newline == std::string_view::npos ? text : text.substr(0, newline);
    const std::string_view output =
        newline == std::string_view::npos ? std::string_view() : text.substr(newline + 1);

    // Nothing grants the rights without a capability clause.
    if (System::hasTunCapabilities(output, subject) && output.find_first_of("=+") == std::string_view::npos)
        std::abort();
    System::isPrivilegedStatOutput(output);
    System::isAdminGroupListing(output);
    if (System::majorVersion(output, 11) < 11) std::abort();

    for (const std::string& server : MacOS::parseDnsServers(output))
        if (server.empty()) std::abort();
    if (const auto interface = MacOS::parseDefaultInterface(output); interface && interface->empty())
        std::abort();
    if (const auto service = MacOS::parseServiceName(output, subject); service && service->empty())
        std::abort();
    if (const auto interface = ResolvedDnsPort::parseDefaultRouteInterface(output);
        interface && (interface->empty() || interface->size() > 15))
        std::abort();

    system_proxy::LinuxProxyCommands::parseGvariantString(output);
    system_proxy::LinuxProxyCommands::parseGvariantInt(output);
    system_proxy::LinuxProxyCommands::parseKioProxy(output);
    system_proxy::MacosProxyCommands::parseWebProxy(output);
    return 0;
}
