/*
 * Checks which programs are run to set and clear the system proxy on macOS and Linux, with which
 * arguments and in which order, and how their outcomes become one boolean. The runner and macOS
 * tests mostly inject ProxyFakeProcesses, which starts nothing. The Linux tests launch real
 * processes but put small shell scripts first on PATH in place of the desktop's tools. Both ways
 * record each run as {program, arguments...}, and the record has to be emptied between steps for
 * the next comparison to hold.
 */
#include "app/plugins/proxy/proxy.h"

#include "tests/support/temp_dir.h"
#include "tests/support/wait_task.h"

#include <QtGlobal>

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>

namespace orbelle::system_proxy {
namespace {

using Calls = std::vector<std::vector<std::string>>;

// A process function that records each run as {executable, arguments...} and answers from `result`.
struct ProxyFakeProcesses {
    Calls ran;
    // May be left empty: each run then answers with a default ProcessResult.
    std::function<ProcessResult(const std::vector<std::string>& call)> result;

    ProxyCommandRunner::ProcessFunction function() {
        // The lambda keeps `this`, so the fake has to outlive the runner or facade that holds the
        // function. It also reads `result` at each run, which lets a test replace it midway.
        return
            [this](std::string executable, std::vector<std::string> arguments) -> QCoro::Task<ProcessResult> {
                std::vector<std::string> call = {executable};
                call.insert(call.end(), arguments.begin(), arguments.end());
                // Recorded before `result` is asked, so a run that ends in an exception is listed
                // as well.
                ran.push_back(call);
                co_return result ? result(call) : ProcessResult{};
            };
    }
};

// The name alone selects the outcome in the test's `result`, so the command has no arguments.
ProxyCommand proxyTestCommand(std::string name, bool allowFailure = false) {
    return ProxyCommand{std::move(name), {}, allowFailure};
}

TEST(ProxyCommandRunner, ARequiredFailureEndsTheRunAndAllowedOnesAreCountedAtTheEnd) {
    ProxyFakeProcesses fake;
    fake.result = [](const std::vector<std::string>& call) {
        // ProcessException stands for a program that could not be started and counts as a failed
        // command. The logic_error below is not such a failure and has to pass through the runner.
        if (call[0] == "missing") throw ProcessException("Failed to start missing");
        if (call[0] == "boom") throw std::logic_error("boom");
        return ProcessResult{call[0].starts_with("fail") ? 1 : 0, {}, {}};
    };
    ProxyCommandRunner runner(fake.function());
    auto names = [&fake] {
        std::vector<std::string> out;
        for (const auto& c : fake.ran)
            out.push_back(c[0]);
        // Emptied on reading, so each expectation covers only the run just before it.
        fake.ran.clear();
        return out;
    };

    EXPECT_TRUE(test::waitTask(runner.run({proxyTestCommand("a"), proxyTestCommand("b")})));
    EXPECT_EQ(names(), (std::vector<std::string>{"a", "b"}));
    EXPECT_FALSE(
        test::waitTask(runner.run({proxyTestCommand("a"), proxyTestCommand("fail"), proxyTestCommand("c")})));
    // "c" is absent: the required failure of "fail" ended the run.
    EXPECT_EQ(names(), (std::vector<std::string>{"a", "fail"}));
    EXPECT_FALSE(test::waitTask(runner.run({proxyTestCommand("missing"), proxyTestCommand("c")})));
    EXPECT_EQ(names(), (std::vector<std::string>{"missing"}));
    // Allowed failures let the rest run, and the answer still says something failed.
    EXPECT_FALSE(test::waitTask(runner.run(
        {proxyTestCommand("fail", true), proxyTestCommand("missing", true), proxyTestCommand("c", true)})));
    EXPECT_EQ(names(), (std::vector<std::string>{"fail", "missing", "c"}));
    EXPECT_TRUE(test::waitTask(runner.run({proxyTestCommand("a", true)})));
    // Called only to discard the record.
    names();
    // An empty list answers false: nothing was done, so nothing succeeded.
    EXPECT_FALSE(test::waitTask(runner.run({})));
    EXPECT_THROW(test::waitTask(runner.run({proxyTestCommand("boom")})), std::logic_error);
}

TEST(ProxyCommandRunner, RunsRealProgramsWithoutAShell) {
    ProxyCommandRunner runner;
    // printf repeats its format for each argument, so every bar marks where one ended. A shell
    // would have split "a b", replaced $HOME and removed the quotes around q.
    ProcessResult echoed = test::waitTask(runner.process("printf", {"%s|", "a b", "$HOME", "'q'"}));
    EXPECT_EQ(echoed.exitCode, 0);
    EXPECT_EQ(echoed.stdoutText, "a b|$HOME|'q'|");
    // A non-zero exit is an ordinary result; only a program that cannot be started throws.
    EXPECT_EQ(test::waitTask(runner.process("false", {})).exitCode, 1);
    EXPECT_THROW(test::waitTask(runner.process("/nonexistent/orbelle-tool", {})), ProcessException);
}

TEST(MacosProxyCommands, BuildTheNetworksetupRunsOfOneService) {
    const std::string tool = "/usr/sbin/networksetup";
    auto lines = [&tool](const std::vector<ProxyCommand>& commands) {
        Calls out;
        for (const auto& c : commands) {
            EXPECT_EQ(c.executable, tool);
            out.push_back(c.arguments);
        }
        return out;
    };
    // The order counts: three addresses first, then the bypass list, then the three switches.
    const auto start = MacosProxyCommands::buildStart("Wi-Fi", 7890, {"localhost", "*.local"});
    EXPECT_EQ(lines(start), (Calls{{"-setwebproxy", "Wi-Fi", "127.0.0.1", "7890"},
                                   {"-setsecurewebproxy", "Wi-Fi", "127.0.0.1", "7890"},
                                   {"-setsocksfirewallproxy", "Wi-Fi", "127.0.0.1", "7890"},
                                   {"-setproxybypassdomains", "Wi-Fi", "localhost", "*.local"},
                                   {"-setwebproxystate", "Wi-Fi", "on"},
                                   {"-setsecurewebproxystate", "Wi-Fi", "on"},
                                   {"-setsocksfirewallproxystate", "Wi-Fi", "on"}}));
    // No failure is allowed when starting, so the runner stops at the first one.
    for (const auto& c : start)
        EXPECT_FALSE(c.allowFailure);
    // Index 3 is the bypass command. An empty list is sent as the word "Empty", which networksetup
    // takes as clearing the list.
    EXPECT_EQ(MacosProxyCommands::buildStart("Wi-Fi", 7890, {})[3].arguments,
              (std::vector<std::string>{"-setproxybypassdomains", "Wi-Fi", "Empty"}));

    const auto stop = MacosProxyCommands::buildStop("Wi-Fi");
    // Stopping also switches off automatic proxy configuration, which starting never touches.
    EXPECT_EQ(lines(stop), (Calls{{"-setautoproxystate", "Wi-Fi", "off"},
                                  {"-setwebproxystate", "Wi-Fi", "off"},
                                  {"-setsecurewebproxystate", "Wi-Fi", "off"},
                                  {"-setsocksfirewallproxystate", "Wi-Fi", "off"},
                                  {"-setproxybypassdomains", "Wi-Fi", "Empty"}}));
    // Allowed failures let the runner go on, so one refused switch does not leave the later ones
    // on.
    for (const auto& c : stop)
        EXPECT_TRUE(c.allowFailure);

    // The notice, the service marked by a leading asterisk and the blank line are dropped; spaces
    // around a name are trimmed.
    EXPECT_EQ(MacosProxyCommands::parseNetworkServices("An asterisk (*) denotes that a network service is "
                                                       "disabled.\n  Wi-Fi  \n*Bluetooth PAN\n\nUSB LAN"),
              (std::vector<std::string>{"Wi-Fi", "USB LAN"}));
    EXPECT_TRUE(MacosProxyCommands::parseNetworkServices("").empty());
}

// The listing is another program's output: odd shapes of it give a plain list, never a fault.
TEST(MacosProxyCommands, ListingsOfAnyShapeGiveAPlainServiceList) {
    using Services = std::vector<std::string>;
    // "An asterisk" alone is kept, so the notice is not recognised by its first words only, and
    // "A*B" shows that an asterisk counts only at the start. The explicit lengths 9 and 5 keep the
    // zero byte inside the strings, where a plain literal would end at it.
    const std::pair<std::string, Services> cases[] = {
        {"Wi-Fi\r\nEthernet\r\n", {"Wi-Fi", "Ethernet"}},
        {"An asterisk (*) denotes that a network service is disabled.", {}},
        {"\n\n\n   \n*\n", {}},
        {"An asterisk\nA*B\n", {"An asterisk", "A*B"}},
        {std::string("Wi\0Fi\nUSB", 9), {std::string("Wi\0Fi", 5), "USB"}},
        {std::string(100000, 'x'), {std::string(100000, 'x')}},
    };
    // The label is cut to 40 characters because one listing is 100000 long.
    for (const auto& [listing, services] : cases)
        EXPECT_EQ(MacosProxyCommands::parseNetworkServices(listing), services) << listing.substr(0, 40);
}

TEST(MacosProxy, RunsEveryServiceInTurnAndAFailingStopCommandDoesNotEndTheStop) {
    ProxyFakeProcesses fake;
    std::string failing;
    // `failing` is captured by reference, so assigning to it changes which networksetup option
    // fails from then on. While it is empty it matches no option.
    fake.result = [&failing](const std::vector<std::string>& call) {
        if (call[1] == "-listallnetworkservices")
            return ProcessResult{
                0, "An asterisk (*) denotes that a network service is disabled.\nWi-Fi\nEthernet\n", {}};
        return ProcessResult{call[1] == failing ? 1 : 0, {}, {}};
    };
    Proxy facade(fake.function());
    // Taken from the facade directly, so the macOS commands are checked on whatever system the
    // test runs.
    MacosProxy& macos = facade.macosProxy();

    EXPECT_TRUE(test::waitTask(macos.start(7890, {})));
    // One listing plus 7 commands for each of 2 services. Index 0 is the listing, 1 to 7 are Wi-Fi
    // and 8 to 14 are Ethernet.
    ASSERT_EQ(fake.ran.size(), 15u);
    EXPECT_EQ(fake.ran[1], (std::vector<std::string>{"/usr/sbin/networksetup", "-setwebproxy", "Wi-Fi",
                                                     "127.0.0.1", "7890"}));
    EXPECT_EQ(fake.ran[7][2], "Wi-Fi");
    EXPECT_EQ(fake.ran[8][2], "Ethernet");

    // Start: the first failure ends the run.
    fake.ran.clear();
    failing = "-setsecurewebproxy";
    EXPECT_FALSE(test::waitTask(macos.start(7890, {})));
    // The listing, -setwebproxy, and the failing command; Ethernet is not reached.
    EXPECT_EQ(fake.ran.size(), 3u);

    // Stop: every command of every service still runs, and the answer reports the failure.
    fake.ran.clear();
    failing = "-setwebproxystate";
    EXPECT_FALSE(test::waitTask(macos.stop()));
    // One listing plus 5 commands for each of 2 services, although the chosen switch failed for
    // both.
    ASSERT_EQ(fake.ran.size(), 11u);
    EXPECT_EQ(fake.ran.back(), (std::vector<std::string>{"/usr/sbin/networksetup", "-setproxybypassdomains",
                                                         "Ethernet", "Empty"}));
    failing.clear();
    EXPECT_TRUE(test::waitTask(macos.stop()));

    // No service (the listing failed): nothing else runs.
    fake.ran.clear();
    fake.result = [](const std::vector<std::string>&) { return ProcessResult{1, {}, {}}; };
    EXPECT_FALSE(test::waitTask(macos.start(7890, {})));
    EXPECT_FALSE(test::waitTask(macos.stop()));
    // One failed listing from start and one from stop.
    EXPECT_EQ(fake.ran.size(), 2u);
}

TEST(SystemProxyFacade, APortOutsideTheRangeRunsNothing) {
    ProxyFakeProcesses fake;
    Proxy facade(fake.function());
    // 0, 65536 and -1 all lie outside 1 to 65535. They are refused before the desktop is even
    // examined, so not a single process is recorded.
    EXPECT_FALSE(test::waitTask(facade.startProxy(0, {"localhost"})));
    EXPECT_FALSE(test::waitTask(facade.startProxy(65536, {})));
    EXPECT_FALSE(test::waitTask(facade.startProxy(-1, {})));
    EXPECT_TRUE(fake.ran.empty());
}

// Stand-ins for the desktop's tools, first on PATH: each records its arguments and exits as told.
class LinuxProxyTest : public ::testing::Test {
protected:
    void SetUp() override {
        savedPath_ = qgetenv("PATH");
        savedDesktop_ = qgetenv("XDG_CURRENT_DESKTOP");
        std::filesystem::create_directories(bin());
        qputenv("PATH", QByteArray::fromStdString(bin().string()) + ":" + savedPath_);
        // Finds only the stand-ins, whatever the machine has installed.
        writeStandIn("which", R"(if [ -x "${0%/*}/$1" ]; then echo "${0%/*}/$1"; exit 0; fi; exit 1)");
    }
    void TearDown() override {
        qputenv("PATH", savedPath_);
        // A null array means the variable was not set at all, which differs from set but empty, so
        // it is removed again instead of being set to "".
        if (savedDesktop_.isNull())
            qunsetenv("XDG_CURRENT_DESKTOP");
        else
            qputenv("XDG_CURRENT_DESKTOP", savedDesktop_);
    }

    std::filesystem::path bin() const { return dir_.path() / "bin"; }

    // The stand-in exits with 1 when its arguments contain `failWhen`, else with 0.
    void writeStandIn(const std::string& name, const std::string& body = "exit 0",
                      const std::string& failWhen = "") {
        const auto file = bin() / name;
        std::ofstream out(file);
        // The script first appends its own name and arguments to the "calls" file. Octal 037
        // precedes each argument and 036 ends the run, so `which gsettings` is stored as which,
        // 037, gsettings, 036. With these separators, spaces and line breaks inside an argument
        // survive.
        out << "#!/bin/sh\n"
            << "{ printf '%s' \"${0##*/}\"; for a in \"$@\"; do printf '\\037%s' \"$a\"; done; printf "
               "'\\036'; } >> '"
            << (dir_.path() / "calls").string() << "'\n";
        // Comes after the recording, so a failing run is listed too. The arguments are joined by
        // spaces and searched for the text anywhere in them.
        if (!failWhen.empty()) out << "case \"$*\" in *'" << failWhen << "'*) exit 1;; esac\n";
        out << body << "\n";
        // Closed before any run: the text must be on disk, and Linux refuses to execute a file
        // that is still open for writing.
        out.close();
        std::filesystem::permissions(file, std::filesystem::perms::owner_all);
    }

    // Every run so far as {program, arguments...}; the record is emptied.
    Calls takeCalls() {
        const auto file = dir_.path() / "calls";
        Calls calls;
        if (!std::filesystem::exists(file)) return calls;
        const std::string text = test::readFile(file);
        std::filesystem::remove(file);
        // Starts with one empty string for the program's name, so call.back() is valid from the
        // first character.
        std::vector<std::string> call{""};
        for (char c : text) {
            if (c == '\036') {
                calls.push_back(call);
                call = {""};
            } else if (c == '\037') {
                // Opens a new argument even if no character follows, so an empty argument is kept
                // as an empty string.
                call.emplace_back();
            } else {
                call.back() += c;
            }
        }
        return calls;
    }

    test::TempDir dir_;
    Proxy facade;

private:
    QByteArray savedPath_;
    QByteArray savedDesktop_;
};

TEST_F(LinuxProxyTest, GnomeGetsTheProxyThroughGsettingsWithEscapedBypassEntries) {
    qputenv("XDG_CURRENT_DESKTOP", "ubuntu:GNOME");
    writeStandIn("gsettings");
    const std::string schema = "org.gnome.system.proxy";
    // Detection is repeated for each start and stop: the tool has to be found and has to know the
    // proxy schema.
    const Calls detect = {{"which", "gsettings"}, {"gsettings", "list-keys", schema}};

    EXPECT_TRUE(
        test::waitTask(facade.startProxy(7890, {"localhost", "127.0.0.0/8", "it's", R"(back\slash)"})));
    Calls expected = detect;
    for (const char* kind : {"http", "https", "socks"}) {
        // Values are passed as GVariant text, so the host carries its own quotes while the port is
        // a bare number.
        expected.push_back({"gsettings", "set", schema + "." + kind, "host", "'127.0.0.1'"});
        expected.push_back({"gsettings", "set", schema + "." + kind, "port", "7890"});
    }
    // The quote and the backslash inside entries are escaped; otherwise they would end or alter
    // the string around them.
    expected.push_back({"gsettings", "set", schema, "ignore-hosts",
                        R"(['localhost', '127.0.0.0/8', 'it\'s', 'back\\slash'])"});
    // The mode comes last, after the addresses and the ignore list it makes effective.
    expected.push_back({"gsettings", "set", schema, "mode", "'manual'"});
    EXPECT_EQ(takeCalls(), expected);

    EXPECT_TRUE(test::waitTask(facade.stopProxy()));
    expected = detect;
    // Stopping changes the mode only; hosts and ports stay as they were.
    expected.push_back({"gsettings", "set", schema, "mode", "'none'"});
    EXPECT_EQ(takeCalls(), expected);

    EXPECT_EQ(LinuxProxyCommands::gvariantStringArray({}), "[]");
    EXPECT_EQ(LinuxProxyCommands::gvariantStringArray({"a\nb", "x'] + ['y"}),
              R"(['a\u000ab', 'x\'] + [\'y'])");
}

TEST_F(LinuxProxyTest, KdeGetsTheProxyInKioslavercAndKioIsToldToReload) {
    qputenv("XDG_CURRENT_DESKTOP", "KDE");
    // Only the version 5 tool exists, so the search for version 6 has to fail first.
    writeStandIn("kwriteconfig5");
    writeStandIn("dbus-send");
    writeStandIn("gsettings"); // present too, but KDE's own settings win
    // The "--" ends the options, so a value such as "-x,localhost,*.local" is not read as one.
    auto write = [](const std::string& key, const std::string& value) {
        return std::vector<std::string>{"kwriteconfig5", "--file", "kioslaverc", "--group", "Proxy Settings",
                                        "--key",         key,      "--",         value};
    };
    const std::vector<std::string> reload = {"dbus-send",
                                             "--session",
                                             "--type=signal",
                                             "/KIO/Scheduler",
                                             "org.kde.KIO.Scheduler.reparseSlaveConfiguration",
                                             "string:"};
    const Calls detect = {{"which", "kwriteconfig6"}, {"which", "kwriteconfig5"}};

    EXPECT_TRUE(test::waitTask(facade.startProxy(7890, {"-x", "localhost", "*.local"})));
    Calls expected = detect;
    // ProxyType follows the addresses and the bypass list, and the reload signal follows all
    // writes, so KIO rereads the finished settings.
    for (auto line :
         {write("httpProxy", "http://127.0.0.1 7890"), write("httpsProxy", "http://127.0.0.1 7890"),
          write("socksProxy", "socks://127.0.0.1 7890"), write("NoProxyFor", "-x,localhost,*.local"),
          write("ProxyType", "1"), reload})
        expected.push_back(line);
    EXPECT_EQ(takeCalls(), expected);

    EXPECT_TRUE(test::waitTask(facade.stopProxy()));
    expected = detect;
    expected.push_back(write("ProxyType", "0"));
    expected.push_back(reload);
    EXPECT_EQ(takeCalls(), expected);

    // An entry that would split into two list items, or carries a control character, is refused
    // before anything is written.
    EXPECT_FALSE(test::waitTask(facade.startProxy(7890, {"localhost", "a,b"})));
    EXPECT_FALSE(test::waitTask(facade.startProxy(7890, {"line\nbreak"})));
    // Each refused start leaves only its two searches for the tool, with no write and no reload.
    EXPECT_EQ(takeCalls(), (Calls{detect[0], detect[1], detect[0], detect[1]}));
}

TEST_F(LinuxProxyTest, AFailingStopCommandStillLetsTheRestRunAndAnswersFalse) {
    qputenv("XDG_CURRENT_DESKTOP", "KDE");
    // The write to ProxyType is the one that fails.
    writeStandIn("kwriteconfig5", "exit 0", "ProxyType");
    writeStandIn("dbus-send");
    EXPECT_FALSE(test::waitTask(facade.stopProxy()));
    const Calls calls = takeCalls();
    // Two searches, the failed write and the reload signal that is still sent after it.
    ASSERT_EQ(calls.size(), 4u);
    EXPECT_EQ(calls[2].back(), "0");
    EXPECT_EQ(calls[3][0], "dbus-send");
}

TEST_F(LinuxProxyTest, WithoutABackendNothingIsChanged) {
    // KDE without its tools, and gsettings without the proxy schema.
    qputenv("XDG_CURRENT_DESKTOP", "KDE");
    // gsettings is present, but its list-keys run exits with 1, as when the schema is not
    // installed.
    writeStandIn("gsettings", "exit 0", "list-keys");
    EXPECT_FALSE(test::waitTask(facade.startProxy(7890, {})));
    EXPECT_FALSE(test::waitTask(facade.stopProxy()));
    // With neither KDE tool found, the search goes on to gsettings.
    const Calls detect = {{"which", "kwriteconfig6"},
                          {"which", "kwriteconfig5"},
                          {"which", "gsettings"},
                          {"gsettings", "list-keys", "org.gnome.system.proxy"}};
    Calls expected = detect;
    // Start and stop each make the full search, so it is expected twice.
    expected.insert(expected.end(), detect.begin(), detect.end());
    EXPECT_EQ(takeCalls(), expected);

    // No tool at all on another desktop.
    qputenv("XDG_CURRENT_DESKTOP", "XFCE");
    std::filesystem::remove(bin() / "gsettings");
    EXPECT_FALSE(test::waitTask(facade.startProxy(7890, {})));
    // Outside KDE its tools are not looked for, and list-keys is not run once `which` has failed.
    EXPECT_EQ(takeCalls(), (Calls{{"which", "gsettings"}}));
}

} // namespace
} // namespace orbelle::system_proxy
