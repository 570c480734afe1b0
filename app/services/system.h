// The command-line tools the application runs outside the proxy plugin: the rights the core needs
// to open a TUN device, the platform version, and the hooks for exit and back.
//
// On Linux the core gets cap_net_admin and cap_net_bind_service through the desktop's administrator
// prompt (`pkexec setcap ...`), checked with `getcap`; it is never made set-user-ID. The macOS steps
// (`stat`, `osascript`, `id -Gn`, `chmod +a`) are kept beside them and chosen by `HostPlatform`.
//
//   AuthorizeCode code = co_await orbelle::system().authorizeCore();
#pragma once

#include "app/common/service.h"
#include "app/enum/enum.h"
#include "app/enum/state_enum.h"
#include "app/plugins/proxy/proxy_command.h"

#include <QCoroTask>
#include <QtGlobal>

#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace orbelle {

enum class HostPlatform { linuxDesktop, macOS };

#ifdef Q_OS_MACOS
inline constexpr HostPlatform kHostPlatform = HostPlatform::macOS;
#else
inline constexpr HostPlatform kHostPlatform = HostPlatform::linuxDesktop;
#endif

// Runs one command-line tool as a child process: an argument list, never a shell.
class SystemCommandRunner {
public:
    using ProcessFunction = system_proxy::ProxyCommandRunner::ProcessFunction;
    using Result = system_proxy::ProcessResult;

    explicit SystemCommandRunner(ProcessFunction process = system_proxy::ProxyCommandRunner::runProcess)
        : process_(std::move(process)) {}

    // The result when the tool ran and exited with 0. Otherwise none, after logging at `level`
    // "<tool> <first argument> exited with <code>: <standard error>" or "<tool> <first argument>
    // failed: <error>".
    QCoro::Task<std::optional<Result>> run(std::string executable, std::vector<std::string> arguments,
                                           LogLevel level = LogLevel::warning) const;
    // The bare run: any exit code; throws system_proxy::ProcessException when it cannot start.
    QCoro::Task<Result> process(std::string executable, std::vector<std::string> arguments) const;

    // "getcap /opt/orbelle/OrbelleCore": the tool's file name and the first argument.
    static std::string label(std::string_view executable, const std::vector<std::string>& arguments);
    // The runs of non-blank characters of a tool's output line.
    static std::vector<std::string_view> fields(std::string_view text);

private:
    ProcessFunction process_;
};

class System {
public:
    struct Environment {
        SystemCommandRunner::ProcessFunction process = system_proxy::ProxyCommandRunner::runProcess;
        // The core executable's canonical path; empty when it does not exist.
        std::function<std::string()> corePath;
        std::function<std::string()> productVersion;          // QSysInfo::productVersion() by default
        std::function<std::optional<std::string>()> userName; // $USER, for the macOS access entry
        HostPlatform platform = kHostPlatform;

        static Environment standard();
    };

    System();
    explicit System(Environment environment);
    System(const System&) = delete;
    System& operator=(const System&) = delete;

    // The platform's major version; on Linux never less than 11.
    QCoro::Task<int> init();
    QCoro::Task<AuthorizeCode> authorizeCore();
    QCoro::Task<bool> checkIsAdmin();
    // Does nothing on Linux: the data directory is the user's own (mode 0700).
    QCoro::Task<void> grantHomeDirAccess(std::string path);
    QCoro::Task<void> exit();
    QCoro::Task<void> back();

    // Linux: getcap's answer for `path` grants both rights in the effective and permitted sets.
    static bool hasTunCapabilities(std::string_view getcapOutput, std::string_view path);
    static std::vector<std::string> setcapArguments(const std::string& path);
    static constexpr const char* kTunCapabilities = "cap_net_admin,cap_net_bind_service+ep";

    // macOS.
    static bool isPrivilegedStatOutput(std::string_view output);
    static std::vector<std::string> statArguments(const std::string& path);
    static std::string macOSElevationShell(const std::string& path);
    static std::string shellEscape(std::string_view value);
    static std::vector<std::string> aclArguments(const std::string& path, const std::string& user);
    // `id -Gn` names the group "admin".
    static bool isAdminGroupListing(std::string_view output);

    // The leading number of a version text; `floor` when there is none or it is smaller.
    static int majorVersion(std::string_view productVersion, int floor);

private:
    QCoro::Task<AuthorizeCode> authorizeCoreLinux();
    QCoro::Task<AuthorizeCode> authorizeCoreMacOS();
    QCoro::Task<bool> isInAdminGroup();

    Environment environment_;
    SystemCommandRunner commands_;
};

// The process-wide system commands, created on first use.
extern const Service<System> systemService;
System& system();

} // namespace orbelle
