/*
 * Finds out whether the core executable has the rights that TUN needs and, if not, asks for them
 * through an administrator prompt. authorizeCore runs checkIsAdmin first and prompts only when
 * that says no: on Linux getcap reads the rights and pkexec with setcap grants them, on macOS stat
 * and osascript do so. Static helpers build the command arguments and judge the output, apart from
 * the calls that start processes. The command runner offers process, which leaves failures to the
 * caller, and run, which logs them and returns nothing.
 */
#include "app/services/system.h"

#include "app/common/app_path.h"
#include "app/common/errors.h"
#include "app/common/print.h"
#include "app/common/utf8.h"

#include <QFileInfo>
#include <QStandardPaths>
#include <QString>
#include <QSysInfo>

#include <array>
#include <cctype>
#include <cstdlib>

namespace orbelle {

namespace {

using SystemResult = system_proxy::ProcessResult;

// Also the answer for a version without leading digits, so init does not throw on Linux.
constexpr int kLinuxMinimumVersion = 11;

// The capability clauses of one getcap line: "cap_a,cap_b=ep cap_c+i", as the libcap text form has
// them (an empty list or "all" names every capability; "=" clears the flags before raising them).
struct TunCapabilityFlags {
    bool effective = false;
    bool permitted = false;
};

// Applies one clause to the flags gathered so far; flags[k] belongs to kNames[k]. Clauses build on
// each other, so they must come in their printed order: "cap_net_admin=p" and then
// "cap_net_admin+e" leave that capability with both flags. False means that the text was not
// understood, perhaps after some flags had already changed, and the caller then gives up on the
// whole answer.
bool applyCapabilityClause(std::string_view clause, std::array<TunCapabilityFlags, 2>& flags) {
    static constexpr std::array<std::string_view, 2> kNames = {"cap_net_admin", "cap_net_bind_service"};
    const std::size_t op = clause.find_first_of("=+-");
    if (op == std::string_view::npos) return false;
    std::array<bool, 2> named = {false, false};
    const std::string_view list = clause.substr(0, op);
    // "=ep" has nothing before the operator and so names both.
    if (list.empty()) {
        named = {true, true};
    } else {
        std::size_t start = 0;
        // The <= lets a trailing comma come round once more as an empty name, which is refused.
        // After a proper last name start is one past the size, and the loop ends.
        while (start <= list.size()) {
            const std::size_t end = std::min(list.find(',', start), list.size());
            std::string name(list.substr(start, end - start));
            for (char& c : name)
                c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
            if (name.empty()) return false;
            if (name == "all") named = {true, true};
            // Other capabilities are accepted and ignored, so a core that holds more than these
            // two still passes.
            for (std::size_t k = 0; k < kNames.size(); ++k)
                if (name == kNames[k]) named[k] = true;
            start = end + 1;
        }
    }
    // One clause may hold several actions, applied from left to right: "cap_net_admin=ep-e" sets
    // both flags and then drops effective, leaving permitted alone.
    std::size_t i = op;
    while (i < clause.size()) {
        const char action = clause[i++];
        if (action != '=' && action != '+' && action != '-') return false;
        bool e = false;
        bool p = false;
        bool anyFlag = false;
        while (i < clause.size() && clause[i] != '=' && clause[i] != '+' && clause[i] != '-') {
            switch (std::tolower(static_cast<unsigned char>(clause[i]))) {
            case 'e':
                e = true;
                break;
            case 'p':
                p = true;
                break;
            // The inheritable flag is valid text but plays no part in the decision, so it is read
            // and not kept.
            case 'i':
                break;
            default:
                return false;
            }
            anyFlag = true;
            ++i;
        }
        if (action != '=' && !anyFlag) return false; // "+" and "-" name at least one flag
        for (std::size_t k = 0; k < kNames.size(); ++k) {
            if (!named[k]) continue;
            TunCapabilityFlags& f = flags[k];
            // "=" replaces both flags, so a bare "=" clears them; "+" and "-" touch only the flags
            // they name.
            if (action == '=') f = TunCapabilityFlags{e, p};
            if (action == '+') f = TunCapabilityFlags{f.effective || e, f.permitted || p};
            if (action == '-') f = TunCapabilityFlags{f.effective && !e, f.permitted && !p};
        }
    }
    return true;
}

// The prompt's exit code decides: 0 granted, anything else (126: dismissed) refused or failed.
AuthorizeCode tunAuthorizationOutcome(const SystemResult& result) {
    if (result.exitCode == 0) return AuthorizeCode::success;
    commonPrint().log("TUN authorization failed (" + std::to_string(result.exitCode) +
                          "): " + trim(result.stderrText),
                      LogLevel::error);
    return AuthorizeCode::error;
}

// canonicalFilePath follows symbolic links and is empty when the file does not exist. The empty
// path is how checkIsAdmin and authorizeCoreLinux recognise a missing core.
std::string coreCanonicalPath() {
    const QString path = QString::fromStdString(appPath().corePath());
    return QFileInfo(path).canonicalFilePath().toStdString();
}

// getcap lives in /usr/sbin, which an ordinary user's search path on Debian leaves out.
std::string getcapExecutable() {
    QString found = QStandardPaths::findExecutable("getcap");
    if (found.isEmpty()) found = QStandardPaths::findExecutable("getcap", {"/usr/sbin", "/sbin"});
    // With nothing found the bare name is still returned, so the attempt to start it fails and is
    // logged like any other failed command.
    return found.isEmpty() ? std::string("getcap") : found.toStdString();
}

} // namespace

// Splits at runs of white space, so leading, trailing and doubled blanks give no empty fields. The
// views point into the caller's text, which must outlive them.
std::vector<std::string_view> SystemCommandRunner::fields(std::string_view text) {
    std::vector<std::string_view> parts;
    std::size_t i = 0;
    while (i < text.size()) {
        while (i < text.size() && std::isspace(static_cast<unsigned char>(text[i])))
            ++i;
        const std::size_t start = i;
        while (i < text.size() && !std::isspace(static_cast<unsigned char>(text[i])))
            ++i;
        if (i > start) parts.push_back(text.substr(start, i - start));
    }
    return parts;
}

// The name used in log lines: "/usr/sbin/getcap" with the argument "/opt/core" gives "getcap
// /opt/core". Arguments after the first are left out.
std::string SystemCommandRunner::label(std::string_view executable,
                                       const std::vector<std::string>& arguments) {
    const std::size_t slash = executable.rfind('/');
    std::string text(slash == std::string_view::npos ? executable : executable.substr(slash + 1));
    if (!arguments.empty()) text += " " + arguments.front();
    return text;
}

// Passes exceptions and non-zero exit codes on as they are, for callers that tell the two apart.
QCoro::Task<SystemCommandRunner::Result>
SystemCommandRunner::process(std::string executable, std::vector<std::string> arguments) const {
    co_return co_await process_(std::move(executable), std::move(arguments));
}

// A returned result has exit code 0: a command that did not start and one that failed are both
// logged at the given level and become nullopt.
QCoro::Task<std::optional<SystemCommandRunner::Result>>
SystemCommandRunner::run(std::string executable, std::vector<std::string> arguments, LogLevel level) const {
    // Built before the call, because executable and arguments are moved away below.
    const std::string name = label(executable, arguments);
    std::optional<SystemResult> result;
    std::string failure;
    try {
        result = co_await process_(std::move(executable), std::move(arguments));
    } catch (const std::exception& error) {
        failure = compactError(error);
    }
    // Still empty only when the call threw.
    if (!result) {
        commonPrint().log(name + " failed: " + failure, level);
        co_return std::nullopt;
    }
    if (result->exitCode != 0) {
        commonPrint().log(name + " exited with " + std::to_string(result->exitCode) + ": " +
                              trim(result->stderrText),
                          level);
        co_return std::nullopt;
    }
    co_return result;
}

System::Environment System::Environment::standard() {
    Environment environment;
    environment.corePath = coreCanonicalPath;
    environment.productVersion = [] { return QSysInfo::productVersion().toStdString(); };
    environment.userName = []() -> std::optional<std::string> {
        const char* user = std::getenv("USER");
        // An unset and an empty USER are treated alike, and grantHomeDirAccess then does nothing.
        if (!user || !*user) return std::nullopt;
        return std::string(user);
    };
    return environment;
}

System::System() : System(Environment::standard()) {}

// commands_ reads environment_ and not the moved-from parameter. Members are initialised in the
// order of their declaration, so environment_ has to stay declared before commands_.
System::System(Environment environment)
    : environment_(std::move(environment)), commands_(environment_.process) {
    const Environment defaults = Environment::standard();
    // Fills in only the functions that the caller left empty, so the methods can call the three
    // without testing them.
    if (!environment_.corePath) environment_.corePath = defaults.corePath;
    if (!environment_.productVersion) environment_.productVersion = defaults.productVersion;
    if (!environment_.userName) environment_.userName = defaults.userName;
}

// Reads the leading digits: "14.5" gives 14, and "9.1" with a floor of 11 gives 11. Text that
// starts with no digit gives the floor. Stopping after six digits keeps the sum within an int.
int System::majorVersion(std::string_view productVersion, int floor) {
    const std::string_view text = trimmedView(productVersion);
    int major = 0;
    std::size_t i = 0;
    for (; i < text.size() && i < 6 && std::isdigit(static_cast<unsigned char>(text[i])); ++i)
        major = major * 10 + (text[i] - '0');
    if (i == 0) return floor;
    return std::max(major, floor);
}

QCoro::Task<int> System::init() {
    const std::string version = environment_.productVersion();
    if (environment_.platform == HostPlatform::linuxDesktop)
        co_return majorVersion(version, kLinuxMinimumVersion);
    // No digits can give a negative number, so a floor of -1 marks unreadable text apart from a
    // real version 0.
    const int major = majorVersion(version, -1);
    if (major < 0) throw std::runtime_error("Unreadable platform version: " + version);
    co_return major;
}

// Any doubt counts as "no rights": a command that cannot be started, a failed getcap and output
// that does not parse all give false, and authorizeCore then asks the user.
QCoro::Task<bool> System::checkIsAdmin() {
    const std::string path = environment_.corePath();
    if (environment_.platform == HostPlatform::macOS) {
        std::string output;
        // When stat cannot be started the output stays empty, and isPrivilegedStatOutput refuses
        // empty text.
        try {
            std::string executable = "stat";
            std::vector<std::string> arguments = statArguments(path);
            SystemResult result = co_await commands_.process(std::move(executable), std::move(arguments));
            output = std::move(result.stdoutText);
        } catch (const system_proxy::ProcessException&) {
        }
        co_return isPrivilegedStatOutput(output);
    }
    if (path.empty()) co_return false; // a missing core has no rights
    std::string executable = getcapExecutable();
    std::vector<std::string> arguments = {path};
    std::optional<SystemResult> result = co_await commands_.run(std::move(executable), std::move(arguments));
    co_return result&& hasTunCapabilities(result->stdoutText, path);
}

// none means that the rights were already there and no prompt was shown; success and error report
// how a prompt ended.
QCoro::Task<AuthorizeCode> System::authorizeCore() {
    if (co_await checkIsAdmin()) co_return AuthorizeCode::none;
    // Awaited into a local: GCC 12 leaks the frame of a task awaited in a co_return after an
    // earlier co_return.
    AuthorizeCode code = AuthorizeCode::error;
    if (environment_.platform == HostPlatform::macOS)
        code = co_await authorizeCoreMacOS();
    else
        code = co_await authorizeCoreLinux();
    co_return code;
}

QCoro::Task<AuthorizeCode> System::authorizeCoreLinux() {
    const std::string path = environment_.corePath();
    if (path.empty()) {
        commonPrint().log("TUN authorization failed: the core executable is missing", LogLevel::error);
        co_return AuthorizeCode::error;
    }
    // Two failures are kept apart: an exception means that pkexec did not start, while an exit
    // code means that it ran and was refused or failed.
    SystemResult result;
    std::string failure;
    try {
        std::string executable = "pkexec";
        // setcap is the first of the arguments because pkexec runs it as its command, with
        // administrator rights.
        std::vector<std::string> arguments = setcapArguments(path);
        result = co_await commands_.process(std::move(executable), std::move(arguments));
    } catch (const system_proxy::ProcessException& error) {
        failure = compactError(error);
    }
    if (!failure.empty()) {
        commonPrint().log("TUN authorization failed: pkexec could not be started, is it installed? (" +
                              failure + ")",
                          LogLevel::error);
        co_return AuthorizeCode::error;
    }
    co_return tunAuthorizationOutcome(result);
}

QCoro::Task<AuthorizeCode> System::authorizeCoreMacOS() {
    // Tested before the prompt because the granted mode, 4750 with the group admin, lets no
    // account outside that group run the core; the password would gain such a user nothing.
    if (!co_await isInAdminGroup()) {
        commonPrint().log(
            "TUN needs an administrator account: only the admin group may run the elevated Core",
            LogLevel::error);
        co_return AuthorizeCode::error;
    }
    const std::string script = "do shell script \"" + macOSElevationShell(environment_.corePath()) +
                               "\" with administrator privileges";
    // A failure to start osascript is the caller's to handle.
    std::string executable = "osascript";
    std::vector<std::string> arguments = {"-e", script};
    SystemResult result = co_await commands_.process(std::move(executable), std::move(arguments));
    co_return tunAuthorizationOutcome(result);
}

// id -Gn prints the names of the user's groups. A failure counts as not being a member, so
// authorizeCoreMacOS stops without a prompt.
QCoro::Task<bool> System::isInAdminGroup() {
    SystemResult result;
    try {
        std::string executable = "id";
        std::vector<std::string> arguments = {"-Gn"};
        result = co_await commands_.process(std::move(executable), std::move(arguments));
    } catch (const system_proxy::ProcessException&) {
        co_return false;
    }
    co_return result.exitCode == 0 && isAdminGroupListing(result.stdoutText);
}

// A failed command is only logged as a warning, so the caller goes on either way. Outside macOS,
// or without a user name, nothing is run.
QCoro::Task<void> System::grantHomeDirAccess(std::string path) {
    if (environment_.platform != HostPlatform::macOS) co_return;
    const std::optional<std::string> user = environment_.userName();
    if (!user || user->empty()) co_return;
    std::optional<SystemResult> result;
    std::string failure;
    try {
        std::string executable = "chmod";
        std::vector<std::string> arguments = aclArguments(path, *user);
        result = co_await commands_.process(std::move(executable), std::move(arguments));
    } catch (const std::exception& error) {
        failure = compactError(error);
    }
    // An empty result means that chmod did not run; otherwise its exit code decides.
    if (!result)
        commonPrint().log("chmod +a failed: " + failure, LogLevel::warning);
    else if (result->exitCode != 0)
        commonPrint().log("chmod +a exited with " + std::to_string(result->exitCode) + ": " +
                              trim(result->stderrText),
                          LogLevel::warning);
}

QCoro::Task<void> System::exit() {
    co_return;
}

QCoro::Task<void> System::back() {
    co_return;
}

// For the path "/opt/my app/core" and the line "/opt/my app/core
// cap_net_admin,cap_net_bind_service=ep", the path is cut off, the one remaining clause sets both
// flags of both capabilities, and the answer is true. Only the first line is read.
bool System::hasTunCapabilities(std::string_view getcapOutput, std::string_view path) {
    std::string_view text = trimmedView(getcapOutput.substr(0, getcapOutput.find('\n')));
    // "<path> <clauses>" (libcap 2.4x wrote "<path> = <clauses>"). The path is ours and may hold
    // spaces, so it is taken off whole rather than split.
    if (!path.empty() && text.starts_with(path)) text = text.substr(path.size());
    text = trimmedView(text);
    // The blank after "=" tells the older separator from a clause such as "=ep", which has to stay
    // whole.
    if (text.starts_with("= ")) text = trimmedView(text.substr(2));
    const std::vector<std::string_view> clauses = SystemCommandRunner::fields(text);
    // getcap prints nothing for a file without capabilities, which ends here.
    if (clauses.empty()) return false;
    std::array<TunCapabilityFlags, 2> flags{};
    for (std::string_view clause : clauses)
        if (!applyCapabilityClause(clause, flags)) return false;
    // Both capabilities need both flags: "cap_net_admin=ep" alone leaves the second without any
    // and gives false.
    for (const TunCapabilityFlags& f : flags)
        if (!f.effective || !f.permitted) return false;
    return true;
}

std::vector<std::string> System::setcapArguments(const std::string& path) {
    return {"setcap", kTunCapabilities, path};
}

// Expects text such as "root:admin -rwsr-x---". In the mode, position 3 is the owner's execute
// bit, where "s" means set-user-ID with execute, and position 9 is the execute bit of others. Mode
// 4750 passes, while 4755 prints "-rwsr-xr-x" and is refused for its last letter.
bool System::isPrivilegedStatOutput(std::string_view output) {
    const std::string_view text = trimmedView(output);
    if (!text.starts_with("root:admin")) return false;
    const std::vector<std::string_view> parts = SystemCommandRunner::fields(text);
    // There is at least one field, since the text starts with "root:admin". With the mode missing,
    // that field itself is taken: it has ten characters, but a "t" at position 3, and so is
    // refused.
    const std::string_view mode = parts.back();
    if (mode.size() < 10) return false;
    if (mode[3] != 's') return false;
    return mode[9] != 'x' && mode[9] != 't';
}

// The format prints owner, colon, group, a blank and the mode in letters, which is the layout
// isPrivilegedStatOutput reads; the two have to change together.
std::vector<std::string> System::statArguments(const std::string& path) {
    return {"-f", "%Su:%Sg %Sp", path};
}

// Nothing is special to the shell inside single quotes except the quote itself, so each one closes
// the string, adds an escaped quote and opens it again: it's becomes 'it'\''s'.
std::string System::shellEscape(std::string_view value) {
    std::string out = "'";
    for (char c : value) {
        if (c == '\'')
            out += "'\\''";
        else
            out += c;
    }
    out += '\'';
    return out;
}

// chown comes first because changing the owner can clear the set-user-ID bit that chmod then sets;
// && leaves the mode alone when chown fails. 4750 is the set-user-ID bit, full rights for root,
// read and execute for the group and nothing for others.
std::string System::macOSElevationShell(const std::string& path) {
    const std::string quoted = shellEscape(path);
    return "chown root:admin " + quoted + " && chmod 4750 " + quoted;
}

// -R covers what is already in the tree, and the two inherit flags pass the entry on to files and
// directories created later.
std::vector<std::string> System::aclArguments(const std::string& path, const std::string& user) {
    return {"-R", "+a",
            "user:" + user + " allow " +
                "list,search,add_file,add_subdirectory,delete,delete_child,file_inherit,directory_inherit",
            path};
}

// Compares whole names, so a group such as "_lpadmin" does not count as "admin".
bool System::isAdminGroupListing(std::string_view output) {
    for (std::string_view name : SystemCommandRunner::fields(output))
        if (name == "admin") return true;
    return false;
}

const Service<System> systemService{"system"};

System& system() {
    return systemService.get();
}

} // namespace orbelle
