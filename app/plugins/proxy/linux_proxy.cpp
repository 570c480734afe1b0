/*
 * Turns the desktop's proxy on and off and checks whether it still points at a given local port,
 * by running the desktop's own command-line tools. LinuxProxyCommands only builds argument lists
 * and parses output, while LinuxProxy does the running through the shared runner. The start, stop
 * and isProxyAt calls each detect the backend afresh, keeping no state between them, then branch
 * on its kind. Settings that are read back go through parsers that give no value for malformed
 * text, which counts as "not our proxy".
 */
#include "app/plugins/proxy/linux_proxy.h"

#include <QString>
#include <QStringList>
#include <QtGlobal>

#include <charconv>
#include <cstdio>

namespace orbelle::system_proxy {

namespace {

ProxyCommand gsettingsSet(const std::string& schema, const std::string& key, std::string value) {
    return ProxyCommand{LinuxProxyCommands::kGsettings, {"set", schema, key, std::move(value)}, false};
}

// "--" ends the options, so a value can never be read as one.
ProxyCommand kioslavercWrite(const std::string& tool, const std::string& key, std::string value) {
    return ProxyCommand{
        tool,
        {"--file", "kioslaverc", "--group", "Proxy Settings", "--key", key, "--", std::move(value)},
        false};
}

// The parameter is unsigned so that UTF-8 bytes from 0x80 up are not taken for negative values,
// which would pass the first test.
bool isControlCharacter(unsigned char c) {
    return c < 0x20 || c == 0x7f;
}

// The variable is a colon-separated list, and whole names are compared: "foo:kde" matches,
// "foo:kde2" does not. An unset variable gives an empty list and so false.
bool desktopNamesKde() {
    const QStringList names = qEnvironmentVariable("XDG_CURRENT_DESKTOP").split(':', Qt::SkipEmptyParts);
    for (const QString& name : names)
        if (name.compare("KDE", Qt::CaseInsensitive) == 0) return true;
    return false;
}

} // namespace

std::string LinuxProxyCommands::gvariantStringArray(const std::vector<std::string>& items) {
    std::string out = "[";
    for (std::size_t i = 0; i < items.size(); ++i) {
        if (i > 0) out += ", ";
        out += '\'';
        for (unsigned char c : items[i]) {
            if (c == '\\' || c == '\'') {
                out += '\\';
                out += static_cast<char>(c);
            } else if (isControlCharacter(c)) {
                // The escape takes six characters plus the terminating zero, seven of the eight
                // bytes.
                char escaped[8];
                std::snprintf(escaped, sizeof escaped, "\\u%04x", c);
                out += escaped;
            } else {
                out += static_cast<char>(c);
            }
        }
        out += '\'';
    }
    out += ']';
    return out;
}

// Produces eight commands: host and port for three kinds of proxy, then the bypass list, then the
// mode. The mode comes last so that manual mode is switched on after the addresses it will use
// have been written.
std::vector<ProxyCommand> LinuxProxyCommands::buildGnomeStart(int port,
                                                              const std::vector<std::string>& bypass) {
    const std::string schema = kGnomeSchema;
    const std::string portText = std::to_string(port);
    std::vector<ProxyCommand> commands;
    for (const char* kind : {"http", "https", "socks"}) {
        commands.push_back(gsettingsSet(schema + "." + kind, "host", "'127.0.0.1'"));
        commands.push_back(gsettingsSet(schema + "." + kind, "port", portText));
    }
    commands.push_back(gsettingsSet(schema, "ignore-hosts", gvariantStringArray(bypass)));
    commands.push_back(gsettingsSet(schema, "mode", "'manual'"));
    return commands;
}

// Only the mode changes; hosts, ports and the bypass list keep their last values. That is why
// isProxyAt has to look at the mode before it compares the host. The command may fail without
// counting as an error.
std::vector<ProxyCommand> LinuxProxyCommands::buildGnomeStop() {
    ProxyCommand mode = gsettingsSet(kGnomeSchema, "mode", "'none'");
    mode.allowFailure = true;
    return {mode};
}

std::optional<std::vector<ProxyCommand>>
LinuxProxyCommands::buildKdeStart(const std::string& tool, int port, const std::vector<std::string>& bypass) {
    std::string noProxyFor;
    for (const std::string& entry : bypass) {
        for (unsigned char c : entry)
            if (c == ',' || isControlCharacter(c)) return std::nullopt;
        if (!noProxyFor.empty()) noProxyFor += ',';
        noProxyFor += entry;
    }
    // KIO writes a proxy as "<scheme>://<host> <port>".
    const std::string address = "127.0.0.1 " + std::to_string(port);
    return std::vector<ProxyCommand>{
        kioslavercWrite(tool, "httpProxy", "http://" + address),
        kioslavercWrite(tool, "httpsProxy", "http://" + address),
        kioslavercWrite(tool, "socksProxy", "socks://" + address),
        kioslavercWrite(tool, "NoProxyFor", noProxyFor),
        kioslavercWrite(tool, "ProxyType", "1"), // manual
    };
}

// Leaves the stored addresses in place and changes only the type, as the GNOME variant does with
// its mode.
std::vector<ProxyCommand> LinuxProxyCommands::buildKdeStop(const std::string& tool) {
    ProxyCommand type = kioslavercWrite(tool, "ProxyType", "0"); // no proxy
    type.allowFailure = true;
    return {type};
}

ProxyCommand LinuxProxyCommands::buildKdeReload() {
    return ProxyCommand{"dbus-send",
                        {"--session", "--type=signal", "/KIO/Scheduler",
                         "org.kde.KIO.Scheduler.reparseSlaveConfiguration", "string:"},
                        true};
}

// Drops trailing newlines and spaces, requires matching quotes at both ends and removes one level
// of backslashes: 'manual' followed by a newline gives manual, and 'it\'s' gives it's. Unquoted or
// one-character text gives none.
std::optional<std::string> LinuxProxyCommands::parseGvariantString(std::string_view text) {
    while (!text.empty() && (text.back() == '\n' || text.back() == ' '))
        text.remove_suffix(1);
    if (text.size() < 2) return std::nullopt;
    const char quote = text.front();
    if ((quote != '\'' && quote != '"') || text.back() != quote) return std::nullopt;
    std::string value;
    for (std::size_t i = 1; i + 1 < text.size(); ++i) {
        char c = text[i];
        if (c == '\\') {
            // In 'a\' the backslash is at index 2 of 4 characters, so 2 + 2 reaches the size: the
            // last quote is escaped and the string never closes.
            if (i + 2 >= text.size()) return std::nullopt; // an escape needs a character before the quote
            c = text[++i];
        } else if (c == quote) {
            // A bare quote before the end means the text is more than one string, such as 'a' 'b'.
            return std::nullopt;
        }
        value += c;
    }
    return value;
}

std::optional<int> LinuxProxyCommands::parseGvariantInt(std::string_view text) {
    while (!text.empty() && (text.back() == '\n' || text.back() == ' '))
        text.remove_suffix(1);
    // GVariant text may name the type before the number, so "uint32 7890" is reduced to "7890".
    for (std::string_view prefix : {"int32 ", "uint32 "})
        if (text.starts_with(prefix)) text.remove_prefix(prefix.size());
    int value = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    // The number must use up the whole text: "7890x" is refused, as is a value too large for int.
    if (text.empty() || error != std::errc() || end != text.data() + text.size()) return std::nullopt;
    return value;
}

std::optional<std::pair<std::string, int>> LinuxProxyCommands::parseKioProxy(std::string_view text) {
    while (!text.empty() && (text.back() == '\n' || text.back() == ' '))
        text.remove_suffix(1);
    const std::size_t scheme = text.find("://");
    if (scheme != std::string_view::npos) text.remove_prefix(scheme + 3);
    // A space wins over a colon because it is KIO's own separator. Searching from the end keeps
    // colons in the host intact: "[::1]:7890" splits into [::1] and 7890.
    std::size_t split = text.rfind(' ');
    if (split == std::string_view::npos) split = text.rfind(':');
    // A separator at position 0 would leave an empty host.
    if (split == std::string_view::npos || split == 0) return std::nullopt;
    const std::string_view host = text.substr(0, split);
    const std::string_view portText = text.substr(split + 1);
    int port = 0;
    const auto [end, error] = std::from_chars(portText.data(), portText.data() + portText.size(), port);
    if (portText.empty() || error != std::errc() || end != portText.data() + portText.size())
        return std::nullopt;
    return std::pair<std::string, int>(std::string(host), port);
}

// Maps kwriteconfig6 to kreadconfig6, keeping the version number so that reading and writing use
// the same generation of tools. A name without "write" comes back unchanged.
std::string LinuxProxyCommands::kdeReadTool(const std::string& writeTool) {
    std::string tool = writeTool;
    const std::size_t at = tool.find("write");
    if (at != std::string::npos) tool.replace(at, 5, "read");
    return tool;
}

// A non-zero exit and a ProcessException both become an empty result, so callers have one case to
// handle. Exceptions of other types still reach the caller.
QCoro::Task<std::optional<std::string>> LinuxProxy::readSetting(std::string executable,
                                                                std::vector<std::string> arguments) {
    std::optional<std::string> value;
    try {
        ProcessResult result = co_await runner_.process(std::move(executable), std::move(arguments));
        if (result.exitCode == 0) value = std::move(result.stdoutText);
    } catch (const ProcessException&) {
    }
    co_return value;
}

QCoro::Task<bool> LinuxProxy::isProxyAt(int port) {
    const LinuxProxyBackend backend = co_await detectBackend();
    const std::string schema = LinuxProxyCommands::kGnomeSchema;
    switch (backend.kind) {
    case LinuxProxyBackend::Kind::gnome: {
        std::vector<std::string> modeArguments = {"get", schema, "mode"};
        const std::optional<std::string> mode =
            co_await readSetting(LinuxProxyCommands::kGsettings, std::move(modeArguments));
        // An empty optional differs from any string, so unparsable output is treated like another
        // mode. The same holds for the host below.
        if (!mode || LinuxProxyCommands::parseGvariantString(*mode) != "manual") co_return false;
        std::vector<std::string> hostArguments = {"get", schema + ".http", "host"};
        const std::optional<std::string> host =
            co_await readSetting(LinuxProxyCommands::kGsettings, std::move(hostArguments));
        if (!host || LinuxProxyCommands::parseGvariantString(*host) != "127.0.0.1") co_return false;
        std::vector<std::string> portArguments = {"get", schema + ".http", "port"};
        const std::optional<std::string> portText =
            co_await readSetting(LinuxProxyCommands::kGsettings, std::move(portArguments));
        // Text that is not a number gives an empty optional, which equals no port.
        co_return portText&& LinuxProxyCommands::parseGvariantInt(*portText) == port;
    }
    case LinuxProxyBackend::Kind::kde: {
        const std::string tool = LinuxProxyCommands::kdeReadTool(backend.tool);
        // Both reads share these arguments; the name of the key goes at the end, right after
        // "--key".
        const std::vector<std::string> group = {"--file", "kioslaverc", "--group", "Proxy Settings", "--key"};
        std::vector<std::string> typeArguments = group;
        typeArguments.push_back("ProxyType");
        const std::optional<std::string> type = co_await readSetting(tool, std::move(typeArguments));
        if (!type || LinuxProxyCommands::parseGvariantInt(*type) != 1) co_return false; // 1: manual
        std::vector<std::string> httpArguments = group;
        httpArguments.push_back("httpProxy");
        const std::optional<std::string> http = co_await readSetting(tool, std::move(httpArguments));
        if (!http) co_return false;
        // Only the HTTP entry is compared; the HTTPS and SOCKS entries do not affect the answer.
        const std::optional<std::pair<std::string, int>> address = LinuxProxyCommands::parseKioProxy(*http);
        co_return address && address->first == "127.0.0.1" && address->second == port;
    }
    case LinuxProxyBackend::Kind::none:
        break;
    }
    co_return false;
}

// If `which` itself cannot be run, the ProcessException is swallowed and the tool counts as
// absent.
QCoro::Task<bool> LinuxProxy::which(std::string name) {
    std::string executable = "which";
    std::vector<std::string> arguments = {std::move(name)};
    bool found = false;
    try {
        ProcessResult result = co_await runner_.process(std::move(executable), std::move(arguments));
        found = result.exitCode == 0;
    } catch (const ProcessException&) {
    }
    co_return found;
}

// KDE is considered only when the session names it, and version 6 of the tool is preferred to
// version 5. A KDE session with neither tool falls through to the gsettings check instead of
// ending without a backend.
QCoro::Task<LinuxProxyBackend> LinuxProxy::detectBackend() {
    if (desktopNamesKde()) {
        for (const char* tool : {"kwriteconfig6", "kwriteconfig5"}) {
            std::string name = tool;
            if (co_await which(std::move(name))) {
                LinuxProxyBackend kde{LinuxProxyBackend::Kind::kde, tool};
                co_return kde;
            }
        }
    }
    std::string gsettings = LinuxProxyCommands::kGsettings;
    if (co_await which(std::move(gsettings))) {
        std::string executable = LinuxProxyCommands::kGsettings;
        // Having gsettings installed does not mean the proxy schema is there, and writing to a
        // missing schema fails. Listing its keys tests for it without changing a setting.
        std::vector<std::string> arguments = {"list-keys", LinuxProxyCommands::kGnomeSchema};
        bool hasSchema = false;
        try {
            ProcessResult result = co_await runner_.process(std::move(executable), std::move(arguments));
            hasSchema = result.exitCode == 0;
        } catch (const ProcessException&) {
        }
        if (hasSchema) co_return LinuxProxyBackend{LinuxProxyBackend::Kind::gnome, {}};
    }
    co_return LinuxProxyBackend{};
}

QCoro::Task<void> LinuxProxy::reloadKde() {
    // Best effort: programs started later read the file anyway, and without a session bus there
    // is nobody to tell.
    ProxyCommand reload = LinuxProxyCommands::buildKdeReload();
    try {
        co_await runner_.process(std::move(reload.executable), std::move(reload.arguments));
    } catch (const ProcessException&) {
    }
}

QCoro::Task<bool> LinuxProxy::start(int port, std::vector<std::string> bypass) {
    const LinuxProxyBackend backend = co_await detectBackend();
    switch (backend.kind) {
    case LinuxProxyBackend::Kind::gnome: {
        std::vector<ProxyCommand> commands = LinuxProxyCommands::buildGnomeStart(port, bypass);
        co_return co_await runner_.run(std::move(commands));
    }
    case LinuxProxyBackend::Kind::kde: {
        std::optional<std::vector<ProxyCommand>> commands =
            LinuxProxyCommands::buildKdeStart(backend.tool, port, bypass);
        // A bypass entry KDE cannot store ends the call here, before any setting is touched.
        if (!commands) co_return false;
        const bool applied = co_await runner_.run(std::move(*commands));
        // Reloading makes sense only once the new values are written. Its outcome is not part of
        // the result.
        if (applied) co_await reloadKde();
        co_return applied;
    }
    case LinuxProxyBackend::Kind::none:
        break;
    }
    co_return false;
}

QCoro::Task<bool> LinuxProxy::stop() {
    const LinuxProxyBackend backend = co_await detectBackend();
    switch (backend.kind) {
    case LinuxProxyBackend::Kind::gnome: {
        std::vector<ProxyCommand> commands = LinuxProxyCommands::buildGnomeStop();
        co_return co_await runner_.run(std::move(commands));
    }
    case LinuxProxyBackend::Kind::kde: {
        std::vector<ProxyCommand> commands = LinuxProxyCommands::buildKdeStop(backend.tool);
        const bool cleared = co_await runner_.run(std::move(commands));
        // Unlike in start, the reload runs whatever the command returned, so running programs
        // reread the file in either case.
        co_await reloadKde();
        co_return cleared;
    }
    case LinuxProxyBackend::Kind::none:
        break;
    }
    co_return false;
}

} // namespace orbelle::system_proxy
