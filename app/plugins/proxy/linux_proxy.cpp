#include "plugins/proxy/linux_proxy.h"

#include <QString>
#include <QStringList>
#include <QtGlobal>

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

bool isControlCharacter(unsigned char c) {
    return c < 0x20 || c == 0x7f;
}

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
        if (!commands) co_return false;
        const bool applied = co_await runner_.run(std::move(*commands));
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
        co_await reloadKde();
        co_return cleared;
    }
    case LinuxProxyBackend::Kind::none:
        break;
    }
    co_return false;
}

} // namespace orbelle::system_proxy
