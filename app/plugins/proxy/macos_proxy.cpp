/*
 * Applies the proxy to the network services macOS lists as enabled, by running networksetup. Each
 * operation first asks networkServices for the current names; start and stop then build one group
 * of commands per service and hand the joined list to the runner in a single call. isProxyAt
 * instead queries the services one by one and parses each reply. No list of services is kept
 * between calls, so stop works on those present when it runs, which may differ from those start
 * saw.
 */
#include "app/plugins/proxy/macos_proxy.h"

#include <charconv>

#include "app/common/string_utils.h"

namespace orbelle::system_proxy {

namespace {

ProxyCommand networksetupCommand(std::vector<std::string> arguments) {
    return ProxyCommand{MacosProxyCommands::kExecutable, std::move(arguments), false};
}

} // namespace

// Seven commands per service, so two services make fourteen. Addresses and the bypass list come
// first and the three "on" switches last, so the final state does not depend on whether the
// proxies were off before.
std::vector<ProxyCommand> MacosProxyCommands::buildStart(const std::string& service, int port,
                                                         const std::vector<std::string>& bypass) {
    const std::string portText = std::to_string(port);
    return {
        networksetupCommand({"-setwebproxy", service, "127.0.0.1", portText}),
        networksetupCommand({"-setsecurewebproxy", service, "127.0.0.1", portText}),
        networksetupCommand({"-setsocksfirewallproxy", service, "127.0.0.1", portText}),
        buildProxyBypass(service, bypass),
        networksetupCommand({"-setwebproxystate", service, "on"}),
        networksetupCommand({"-setsecurewebproxystate", service, "on"}),
        networksetupCommand({"-setsocksfirewallproxystate", service, "on"}),
    };
}

// Goes further than undoing start: it also turns off automatic proxy configuration, which start
// leaves alone, and clears the bypass list whoever filled it.
std::vector<ProxyCommand> MacosProxyCommands::buildStop(const std::string& service) {
    std::vector<ProxyCommand> commands = {
        networksetupCommand({"-setautoproxystate", service, "off"}),
        networksetupCommand({"-setwebproxystate", service, "off"}),
        networksetupCommand({"-setsecurewebproxystate", service, "off"}),
        networksetupCommand({"-setsocksfirewallproxystate", service, "off"}),
        buildProxyBypass(service, {}),
    };
    // One failing command must not leave the states after it (or later services) switched on.
    for (ProxyCommand& command : commands)
        command.allowFailure = true;
    return commands;
}

ProxyCommand MacosProxyCommands::buildProxyBypass(const std::string& service,
                                                  const std::vector<std::string>& bypass) {
    std::vector<std::string> arguments = {"-setproxybypassdomains", service};
    // networksetup takes the word "Empty" as the request to clear the list; without it the command
    // would have no domain argument at all.
    if (bypass.empty())
        arguments.push_back("Empty");
    else
        arguments.insert(arguments.end(), bypass.begin(), bypass.end());
    return networksetupCommand(std::move(arguments));
}

// Skips the explanatory heading, blank lines and services marked with an asterisk, which are
// disabled. A heading followed by "Wi-Fi" and "*Bridge" yields just "Wi-Fi".
std::vector<std::string> MacosProxyCommands::parseNetworkServices(std::string_view text) {
    std::vector<std::string> services;
    std::size_t start = 0;
    while (start <= text.size()) {
        // Without a further newline the end is clamped to the text size; start then becomes size +
        // 1, which ends the loop after the last line.
        const std::size_t end = std::min(text.find('\n', start), text.size());
        const std::string line = trim(std::string(text.substr(start, end - start)));
        start = end + 1;
        if (line.empty() || line.starts_with("An asterisk ") || line.starts_with("*")) continue;
        services.push_back(line);
    }
    return services;
}

QCoro::Task<std::vector<std::string>> MacosProxy::networkServices() {
    std::string executable = MacosProxyCommands::kExecutable;
    std::vector<std::string> arguments = {"-listallnetworkservices"};
    ProcessResult listing;
    bool listed = false;
    try {
        listing = co_await runner_.process(std::move(executable), std::move(arguments));
        listed = listing.exitCode == 0;
    } catch (const ProcessException&) {
    }
    // A failed listing looks the same as having no services: start and stop pass the runner an
    // empty list, and isProxyAt answers false.
    if (!listed) co_return std::vector<std::string>{};
    co_return MacosProxyCommands::parseNetworkServices(listing.stdoutText);
}

// Reads "key: value" lines, ignores unknown keys and leaves fields without a line at their initial
// values. Keys are compared whole, so "Authenticated Proxy Enabled: 0" cannot overwrite the value
// taken from "Enabled: Yes".
MacosProxyCommands::WebProxy MacosProxyCommands::parseWebProxy(std::string_view text) {
    WebProxy proxy;
    std::size_t start = 0;
    while (start < text.size()) {
        const std::size_t end = std::min(text.find('\n', start), text.size());
        std::string_view line = text.substr(start, end - start);
        start = end + 1;
        if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
        const std::size_t colon = line.find(": ");
        if (colon == std::string_view::npos) continue;
        const std::string_view key = line.substr(0, colon);
        const std::string_view value = line.substr(colon + 2);
        if (key == "Enabled") {
            proxy.enabled = value == "Yes";
        } else if (key == "Server") {
            proxy.server = std::string(value);
        } else if (key == "Port") {
            int port = 0;
            const auto [end, error] = std::from_chars(value.data(), value.data() + value.size(), port);
            // The port counts only if the whole value is a number in range; "78x" gives 0 rather
            // than 78.
            proxy.port = error == std::errc() && end == value.data() + value.size() ? port : 0;
        }
    }
    return proxy;
}

// One matching service is enough for true, and the search stops there. A service whose query fails
// or exits with an error is passed over, so it cannot hide a match on a later one.
QCoro::Task<bool> MacosProxy::isProxyAt(int port) {
    const std::vector<std::string> services = co_await networkServices();
    for (const std::string& service : services) {
        std::string executable = MacosProxyCommands::kExecutable;
        std::vector<std::string> arguments = {"-getwebproxy", service};
        ProcessResult result;
        try {
            result = co_await runner_.process(std::move(executable), std::move(arguments));
        } catch (const ProcessException&) {
            continue;
        }
        if (result.exitCode != 0) continue;
        const MacosProxyCommands::WebProxy proxy = MacosProxyCommands::parseWebProxy(result.stdoutText);
        if (proxy.enabled && proxy.server == "127.0.0.1" && proxy.port == port) co_return true;
    }
    co_return false;
}

QCoro::Task<bool> MacosProxy::start(int port, std::vector<std::string> bypass) {
    const std::vector<std::string> services = co_await networkServices();
    std::vector<ProxyCommand> commands;
    for (const std::string& service : services) {
        // Groups are appended in listing order, so one service's commands are complete before the
        // next one's begin.
        auto group = MacosProxyCommands::buildStart(service, port, bypass);
        commands.insert(commands.end(), group.begin(), group.end());
    }
    co_return co_await runner_.run(std::move(commands));
}

QCoro::Task<bool> MacosProxy::stop() {
    const std::vector<std::string> services = co_await networkServices();
    std::vector<ProxyCommand> commands;
    for (const std::string& service : services) {
        auto group = MacosProxyCommands::buildStop(service);
        commands.insert(commands.end(), group.begin(), group.end());
    }
    co_return co_await runner_.run(std::move(commands));
}

} // namespace orbelle::system_proxy
