/*
 * Reads and changes the DNS servers of a macOS network service by running command-line tools and
 * parsing the text they print. resolveDefaultService() turns the default route's interface into a
 * service name, and that name is what readDnsServers() and writeDnsServers() take. The parsers
 * work on text alone and run no command. A command that gives no result ends the call with none,
 * or with false for a write.
 */
#include "app/services/macos_dns.h"

#include "app/common/utf8.h"

#include <regex>

namespace orbelle {

namespace {

// Keeps empty parts, so the result has at least one: "a  b" split at a space gives "a", "" and
// "b", and an empty text gives one empty part. The parts are views into `text`, which must outlive
// them. The separator must not be empty, or `start` would never advance.
std::vector<std::string_view> macosSplit(std::string_view text, std::string_view separator) {
    std::vector<std::string_view> parts;
    std::size_t start = 0;
    while (true) {
        const std::size_t end = text.find(separator, start);
        if (end == std::string_view::npos) {
            parts.push_back(text.substr(start));
            return parts;
        }
        parts.push_back(text.substr(start, end - start));
        start = end + separator.size();
    }
}

constexpr const char* kNetworksetup = "networksetup";

} // namespace

std::vector<std::string> MacOS::parseDnsServers(std::string_view output) {
    const std::string_view text = trimmedView(output);
    // Matched by its beginning only, whatever follows. Without this check the sentence itself
    // would be returned as a server.
    if (text.starts_with("There aren't any DNS Servers set on")) return {};
    std::vector<std::string> servers;
    for (std::string_view line : macosSplit(text, "\n")) {
        // A blank line is no server (an empty output would otherwise give one empty server).
        std::string server = trim(line);
        if (!server.empty()) servers.push_back(std::move(server));
    }
    return servers;
}

std::optional<std::string> MacOS::parseDefaultInterface(std::string_view output) {
    std::string_view line;
    for (std::string_view candidate : macosSplit(output, "\n")) {
        if (candidate.find("interface:") != std::string_view::npos) {
            line = candidate;
            break;
        }
    }
    // "  interface: en0" trims and splits into "interface:" and "en0". Without a matching line the
    // empty view splits into one part, so the count check also covers that case.
    const std::vector<std::string_view> parts = macosSplit(trimmedView(line), " ");
    if (parts.size() != 2) return std::nullopt;
    return std::string(parts[1]);
}

// Looks for the block that holds the device first, then for the numbered heading inside it: "(1)
// Wi-Fi" above "(Hardware Port: Wi-Fi, Device: en0)" gives "Wi-Fi" for en0.
std::optional<std::string> MacOS::parseServiceName(std::string_view output, std::string_view interface) {
    // An empty interface would leave only "Device: " to search for, which also matches an entry
    // with no device, "Device: )".
    if (interface.empty()) return std::nullopt;
    const std::string device = "Device: " + std::string(interface);
    std::optional<std::string_view> block;
    for (std::string_view candidate : macosSplit(output, "\n\n")) {
        // The device name must end where the listing ends it, so en1 never takes en10's block.
        for (std::size_t at = candidate.find(device); at != std::string_view::npos;
             at = candidate.find(device, at + 1)) {
            const std::size_t after = at + device.size();
            if (after == candidate.size() || candidate[after] == ')' || candidate[after] == ',' ||
                isWhiteSpace(static_cast<unsigned char>(candidate[after]), WhiteSpace::ascii)) {
                block = candidate;
                break;
            }
        }
        if (block) break;
    }
    if (!block) return std::nullopt;
    static const std::regex numbered(R"(^\(\d+\).*)");
    static const std::regex named(R"(^\(\d+\)\s+(.+)$)");
    for (std::string_view line : macosSplit(*block, "\n")) {
        const std::string text(line);
        // Passes over other lines ahead of the heading in the same block. A heading without
        // digits, such as "(*) Wi-Fi", is passed over too, so its block gives none.
        if (!std::regex_match(text, numbered)) continue;
        const std::string trimmed = trim(text);
        std::smatch match;
        if (!std::regex_match(trimmed, match, named)) return std::nullopt;
        std::string name = trim(match[1].str());
        if (name.empty()) return std::nullopt;
        return name;
    }
    return std::nullopt;
}

// Needs both commands in this order, since the interface from `route` selects the block in the
// service listing.
QCoro::Task<std::optional<std::string>> MacOS::resolveDefaultService() {
    std::string routeTool = "route";
    std::vector<std::string> routeArguments = {"-n", "get", "default"};
    const std::optional<SystemCommandRunner::Result> route =
        co_await commands_.run(std::move(routeTool), std::move(routeArguments));
    if (!route) co_return std::nullopt;
    const std::optional<std::string> interface = parseDefaultInterface(route->stdoutText);
    if (!interface) co_return std::nullopt;
    std::string orderTool = kNetworksetup;
    std::vector<std::string> orderArguments = {"-listnetworkserviceorder"};
    const std::optional<SystemCommandRunner::Result> order =
        co_await commands_.run(std::move(orderTool), std::move(orderArguments));
    if (!order) co_return std::nullopt;
    co_return parseServiceName(order->stdoutText, *interface);
}

// None means the command gave no result; an empty list means it ran and named no servers. Callers
// must keep the two apart.
QCoro::Task<std::optional<std::vector<std::string>>> MacOS::readDnsServers(std::string service) {
    std::string tool = kNetworksetup;
    std::vector<std::string> arguments = {"-getdnsservers", std::move(service)};
    const std::optional<SystemCommandRunner::Result> result =
        co_await commands_.run(std::move(tool), std::move(arguments));
    if (!result) co_return std::nullopt;
    co_return parseDnsServers(result->stdoutText);
}

QCoro::Task<bool> MacOS::writeDnsServers(std::string service, std::vector<std::string> servers) {
    std::vector<std::string> arguments = {"-setdnsservers", std::move(service)};
    // networksetup takes the word "Empty" to clear the list, so an empty vector removes the
    // servers set for the service.
    if (servers.empty())
        arguments.push_back("Empty");
    else
        arguments.insert(arguments.end(), servers.begin(), servers.end());
    std::string tool = kNetworksetup;
    const std::optional<SystemCommandRunner::Result> result =
        co_await commands_.run(std::move(tool), std::move(arguments), LogLevel::error);
    co_return result.has_value();
}

const Service<MacOS> macOSService{"macOS"};

MacOS& macOS() {
    return macOSService.get();
}

} // namespace orbelle
