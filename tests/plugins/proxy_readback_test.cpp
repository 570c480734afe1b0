/*
 * Checks how the desktop's proxy settings are read back. The parsers turn the text printed by the
 * configuration tools into values, and isProxyAt combines such answers into a yes or no for one
 * port. The last test starts no real tool: a table supplies the output for each command line, and
 * XDG_CURRENT_DESKTOP decides which desktop's tools are asked.
 */
#include "app/plugins/proxy/proxy.h"

#include "tests/support/run_task.h"

#include <QtGlobal>

#include <gtest/gtest.h>

#include <functional>
#include <map>

namespace orbelle::system_proxy {
namespace {

TEST(ProxyReadbackParsers, GsettingsValues) {
    using C = LinuxProxyCommands;
    EXPECT_EQ(C::parseGvariantString("'manual'\n"), "manual");
    EXPECT_EQ(C::parseGvariantString("\"127.0.0.1\""), "127.0.0.1");
    // An escaped quote belongs to the text; the bare one in the next case makes the value
    // malformed.
    EXPECT_EQ(C::parseGvariantString("'it\\'s'"), "it's");
    EXPECT_EQ(C::parseGvariantString("'a'b'"), std::nullopt);
    EXPECT_EQ(C::parseGvariantString("'open"), std::nullopt);
    // The text is '\' here: the backslash escapes the second quote, so the string is never closed.
    EXPECT_EQ(C::parseGvariantString("'\\'"), std::nullopt);
    EXPECT_EQ(C::parseGvariantString("manual"), std::nullopt);
    EXPECT_EQ(C::parseGvariantString("'"), std::nullopt);
    EXPECT_EQ(C::parseGvariantInt("7890\n"), 7890);
    // A type name in front of the number is skipped.
    EXPECT_EQ(C::parseGvariantInt("uint32 7890"), 7890);
    EXPECT_EQ(C::parseGvariantInt(""), std::nullopt);
    EXPECT_EQ(C::parseGvariantInt("78x"), std::nullopt);
    // Too large for a 32-bit integer, so there is no value rather than a truncated one.
    EXPECT_EQ(C::parseGvariantInt("99999999999"), std::nullopt);
}

TEST(ProxyReadbackParsers, KioAndNetworksetupProxies) {
    using Address = std::pair<std::string, int>;
    // A space or a colon may stand before the port, and the scheme may be absent.
    EXPECT_EQ(LinuxProxyCommands::parseKioProxy("http://127.0.0.1 7890\n"), (Address{"127.0.0.1", 7890}));
    EXPECT_EQ(LinuxProxyCommands::parseKioProxy("http://127.0.0.1:7890"), (Address{"127.0.0.1", 7890}));
    EXPECT_EQ(LinuxProxyCommands::parseKioProxy("proxy.example 3128"), (Address{"proxy.example", 3128}));
    EXPECT_EQ(LinuxProxyCommands::parseKioProxy("http://127.0.0.1"), std::nullopt);
    EXPECT_EQ(LinuxProxyCommands::parseKioProxy(""), std::nullopt);
    EXPECT_EQ(LinuxProxyCommands::kdeReadTool("kwriteconfig6"), "kreadconfig6");

    using Web = MacosProxyCommands::WebProxy;
    // The last line also contains "Enabled: 0", which must not override the "Enabled: Yes" of the
    // first.
    EXPECT_EQ(MacosProxyCommands::parseWebProxy("Enabled: Yes\nServer: 127.0.0.1\nPort: 7890\n"
                                                "Authenticated Proxy Enabled: 0\n"),
              (Web{true, "127.0.0.1", 7890}));
    // The carriage returns are not part of the values, so the server is empty.
    EXPECT_EQ(MacosProxyCommands::parseWebProxy("Enabled: No\r\nServer: \r\nPort: 0\r\n"),
              (Web{false, "", 0}));
    // The port does not fit and stays 0; the absent lines leave their defaults.
    EXPECT_EQ(MacosProxyCommands::parseWebProxy("Port: 70000000000"), (Web{false, "", 0}));
}

// Answers each command line ("gsettings get org.gnome.system.proxy mode") from a table; exit 1
// for anything else.
ProxyCommandRunner::ProcessFunction readbackProcesses(std::map<std::string, std::string> answers) {
    return
        [answers](std::string executable, std::vector<std::string> arguments) -> QCoro::Task<ProcessResult> {
            // Arguments are joined with single spaces and no quoting, so "Proxy Settings", one
            // argument, appears bare in the table's keys.
            std::string line = executable;
            for (const std::string& a : arguments)
                line += " " + a;
            const auto found = answers.find(line);
            if (found == answers.end()) co_return ProcessResult{1, "", ""};
            co_return ProcessResult{0, found->second, ""};
        };
}

TEST(ProxyReadback, EachDesktopReadsItsOwnSettingsBack) {
    const QByteArray savedDesktop = qgetenv("XDG_CURRENT_DESKTOP");
    qputenv("XDG_CURRENT_DESKTOP", "GNOME");
    std::map<std::string, std::string> gnome = {
        {"which gsettings", ""},
        {"gsettings list-keys org.gnome.system.proxy", "mode\n"},
        {"gsettings get org.gnome.system.proxy mode", "'manual'\n"},
        {"gsettings get org.gnome.system.proxy.http host", "'127.0.0.1'\n"},
        {"gsettings get org.gnome.system.proxy.http port", "7890\n"},
    };
    EXPECT_TRUE(test::runTask(Proxy(readbackProcesses(gnome)).isProxyAt(7890)));
    // Same settings, but they point to another port than the one asked about.
    EXPECT_FALSE(test::runTask(Proxy(readbackProcesses(gnome)).isProxyAt(7891)));
    // Host and port still match; the mode alone makes the answer no.
    gnome["gsettings get org.gnome.system.proxy mode"] = "'none'\n";
    EXPECT_FALSE(test::runTask(Proxy(readbackProcesses(gnome)).isProxyAt(7890)));

    qputenv("XDG_CURRENT_DESKTOP", "KDE");
    const std::string group = " --file kioslaverc --group Proxy Settings --key ";
    std::map<std::string, std::string> kde = {
        {"which kwriteconfig6", ""},
        {"kreadconfig6" + group + "ProxyType", "1\n"},
        {"kreadconfig6" + group + "httpProxy", "http://127.0.0.1 7890\n"},
    };
    EXPECT_TRUE(test::runTask(Proxy(readbackProcesses(kde)).isProxyAt(7890)));
    // The port matches, but the host is not this machine's loopback address.
    kde["kreadconfig6" + group + "httpProxy"] = "http://10.0.0.2 7890\n";
    EXPECT_FALSE(test::runTask(Proxy(readbackProcesses(kde)).isProxyAt(7890)));
    EXPECT_FALSE(test::runTask(Proxy(readbackProcesses({})).isProxyAt(7890))); // no backend
    qputenv("XDG_CURRENT_DESKTOP", savedDesktop);
}

} // namespace
} // namespace orbelle::system_proxy
