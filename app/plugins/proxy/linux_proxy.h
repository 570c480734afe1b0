// The desktop's system proxy on Linux, chosen at run time: KDE (kioslaverc through kwriteconfig6
// or kwriteconfig5, then KIO is told to reload) when XDG_CURRENT_DESKTOP names it, else GNOME-like
// desktops through gsettings (org.gnome.system.proxy). Other desktops are left as they are.
#pragma once

#include "app/plugins/proxy/proxy_command.h"

#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace orbelle::system_proxy {

struct LinuxProxyCommands {
    static constexpr const char* kGsettings = "gsettings";
    static constexpr const char* kGnomeSchema = "org.gnome.system.proxy";

    // HTTP, HTTPS and SOCKS at 127.0.0.1:port, the bypass list as ignore-hosts, then mode manual.
    static std::vector<ProxyCommand> buildGnomeStart(int port, const std::vector<std::string>& bypass);
    static std::vector<ProxyCommand> buildGnomeStop();
    // None when a bypass entry cannot be one item of KDE's comma-separated list (it holds a comma
    // or a control character).
    static std::optional<std::vector<ProxyCommand>> buildKdeStart(const std::string& tool, int port,
                                                                  const std::vector<std::string>& bypass);
    static std::vector<ProxyCommand> buildKdeStop(const std::string& tool);
    // Tells running KIO programs to read the proxy settings again.
    static ProxyCommand buildKdeReload();

    // A GVariant array of strings in text form, every item quoted and escaped: ['a', 'b\'c'].
    static std::string gvariantStringArray(const std::vector<std::string>& items);

    // Reading the settings back. `gsettings get` prints a string as a quoted GVariant text
    // ('manual') and a number as its digits; none for anything else.
    static std::optional<std::string> parseGvariantString(std::string_view text);
    static std::optional<int> parseGvariantInt(std::string_view text);
    // A kioslaverc proxy entry, "http://127.0.0.1 7890" (or "...:7890"): host and port.
    static std::optional<std::pair<std::string, int>> parseKioProxy(std::string_view text);
    // The kreadconfig that goes with a kwriteconfig.
    static std::string kdeReadTool(const std::string& writeTool);
};

struct LinuxProxyBackend {
    enum class Kind { none, gnome, kde };
    Kind kind = Kind::none;
    std::string tool; // kwriteconfig6 or kwriteconfig5 for KDE
};

class LinuxProxy {
public:
    explicit LinuxProxy(const ProxyCommandRunner& runner) : runner_(runner) {}

    // Whether a command-line tool exists (`which <name>` exits with 0).
    QCoro::Task<bool> which(std::string name);
    QCoro::Task<LinuxProxyBackend> detectBackend();

    // False, running nothing, without a backend.
    QCoro::Task<bool> start(int port, std::vector<std::string> bypass);
    QCoro::Task<bool> stop();
    // Whether the desktop's proxy is still on and its HTTP proxy is 127.0.0.1:port. False without
    // a backend, or when a setting cannot be read.
    QCoro::Task<bool> isProxyAt(int port);

private:
    QCoro::Task<std::optional<std::string>> readSetting(std::string executable,
                                                        std::vector<std::string> arguments);
    QCoro::Task<void> reloadKde();

    const ProxyCommandRunner& runner_;
};

} // namespace orbelle::system_proxy
