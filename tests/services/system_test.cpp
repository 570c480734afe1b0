/*
 * These tests check how System reads tool output, builds argument lists and decides which programs
 * to run to get TUN rights for the core. The first groups call static helpers directly, text in
 * and value out. The later ones build a System from systemTestEnvironment, script the program
 * results through the answer function, run one coroutine to its end, then compare the recorded
 * calls, the returned code and the captured log. An answer has to be in place before the task that
 * needs it starts. The last test uses the real getcap and setcap instead, and needs root.
 */
#include "app/services/system.h"

#include "tests/support/capture_log.h"
#include "tests/support/run_task.h"
#include "tests/support/system_fake_process.h"
#include "tests/support/temp_dir.h"
#include "tests/support/wait_task.h"

#include <QProcess>

#include <gtest/gtest.h>

#include <filesystem>
#include <unistd.h>

namespace orbelle {
namespace {

using system_proxy::ProcessException;
using system_proxy::ProcessResult;
using test::SystemFakeProcess;

constexpr const char* kSystemTestCore = "/opt/orbelle/OrbelleCore";

// Replaces what System would ask the machine for with fixed values, so both platform branches can
// be tested on one host. The tests read the calls back from the same fake, so it has to outlive
// the System built here. A test changes single members afterwards, before it constructs the
// System.
System::Environment systemTestEnvironment(SystemFakeProcess& fake, HostPlatform platform) {
    System::Environment environment;
    environment.process = fake.function();
    environment.corePath = [] { return std::string(kSystemTestCore); };
    environment.productVersion = [] { return std::string("12"); };
    environment.userName = [] { return std::optional<std::string>("alice"); };
    environment.platform = platform;
    return environment;
}

TEST(SystemPureLogic, StatOutputsOfThePrivilegedCore) {
    // Owner, group and mode must all fit. In "-rwsr-x---" the "s" is the set-user-ID bit and the
    // last three characters give others nothing, so "r-x" or a "t" in that place fails. White
    // space around the text is ignored, but a cut mode such as "-rwsr-x" (seven characters instead
    // of ten) is refused.
    const std::vector<std::pair<std::string, bool>> cases = {
        {"root:admin -rwsr-x---", true},
        {"  root:admin -rwsr-x---\n", true},
        {"root:admin -rwxr-x---", false}, // no set-user-ID
        {"root:admin -rwsr-xr-x", false}, // others may execute
        {"root:admin -rwsr-x--t", false},
        {"root:wheel -rwsr-x---", false},
        {"", false},
        {"root:admin -rwsr-x", false}, // shorter than ten characters
        {"root:admin", false},
        {"stat: /x: No such file or directory", false},
    };
    for (const auto& [output, privileged] : cases)
        EXPECT_EQ(System::isPrivilegedStatOutput(output), privileged) << output;
}

TEST(SystemPureLogic, ArgumentListsAndTheQuotedElevationShell) {
    EXPECT_EQ(System::statArguments("/A/Core"), (std::vector<std::string>{"-f", "%Su:%Sg %Sp", "/A/Core"}));
    // Nothing can be escaped inside single quotes, so the quote is closed, an escaped quote is
    // added and the quoting starts again: it's becomes 'it'\''s'.
    EXPECT_EQ(System::shellEscape("it's"), "'it'\\''s'");
    // The path is quoted in both places because a shell parses this text. Mode 4750 is what ls and
    // stat show as "-rwsr-x---", the form the privileged check above accepts. The "&&" keeps a
    // failed chown from being followed by a set-user-ID bit on a file that still has its old
    // owner.
    EXPECT_EQ(System::macOSElevationShell("/Apps/Bob's/Core"),
              "chown root:admin '/Apps/Bob'\\''s/Core' && chmod 4750 '/Apps/Bob'\\''s/Core'");
    // The two inherit flags pass the entry on to files and directories created later, while -R
    // covers those that already exist.
    EXPECT_EQ(System::aclArguments("/Users/a/Orbelle", "alice"),
              (std::vector<std::string>{"-R", "+a",
                                        "user:alice allow list,search,add_file,add_subdirectory,delete,"
                                        "delete_child,file_inherit,directory_inherit",
                                        "/Users/a/Orbelle"}));
    // The space in the path stays unquoted here, since the arguments are a list with one element
    // per argument and not shell text.
    EXPECT_EQ(System::setcapArguments("/opt/o r/Core"),
              (std::vector<std::string>{"setcap", "cap_net_admin,cap_net_bind_service+ep", "/opt/o r/Core"}));
}

TEST(SystemPureLogic, AdminGroupListings) {
    EXPECT_TRUE(System::isAdminGroupListing("staff admin everyone\n"));
    EXPECT_TRUE(System::isAdminGroupListing("admin"));
    // Group names are compared whole: "administrators" contains "admin" but doesn't count.
    EXPECT_FALSE(System::isAdminGroupListing("staff administrators"));
    EXPECT_FALSE(System::isAdminGroupListing(""));
}

TEST(SystemPureLogic, GetcapOutputs) {
    const std::string path = "/opt/o r/OrbelleCore"; // a space: the path is taken off whole
    // Both capabilities must end up effective (e) and permitted (p). Clauses apply from left to
    // right, so "=ep cap_net_admin-e" first grants everything and then loses one flag, and a
    // trailing "cap_net_admin=" clears what the clause before it gave. Missing flags, an unknown
    // flag or an empty name between commas make the answer false.
    const std::vector<std::pair<std::string, bool>> cases = {
        {path + " cap_net_bind_service,cap_net_admin=ep\n", true}, // getcap's own order
        {path + " cap_net_admin,cap_net_bind_service+ep", true},
        {path + " = cap_net_admin,cap_net_bind_service+ep", true}, // older libcap
        {path + " cap_net_admin,cap_net_bind_service=eip", true},
        {path + " CAP_NET_ADMIN,CAP_NET_BIND_SERVICE=EP", true},
        {path + " cap_net_admin=ep cap_net_bind_service+ep", true},
        {path + " =ep", true}, // every capability
        {path + " =ep cap_net_admin-e", false},
        {path + " cap_net_admin=ep", false},
        {path + " cap_net_admin,cap_net_bind_service=p", false},
        {path + " cap_net_admin,cap_net_bind_service=ei", false},
        {path + " cap_net_admin,cap_net_bind_service+ep cap_net_admin=", false},
        {path + " cap_net_admin,cap_net_bind_service+ex", false}, // not a flag
        {path + " cap_net_admin,,cap_net_bind_service+ep", false},
        {path + " cap_net_admin,cap_net_bind_service+", false},
        {"", false},
        {path, false},
    };
    for (const auto& [output, granted] : cases)
        EXPECT_EQ(System::hasTunCapabilities(output, path), granted) << output;
}

TEST(SystemPureLogic, MajorVersions) {
    EXPECT_EQ(System::majorVersion("12", 11), 12);
    EXPECT_EQ(System::majorVersion("22.04", 11), 22);
    // The second argument is both the lower limit and the fallback: "22.04" gives 22, "10" is
    // raised to 11, and "rolling", which has no number, gives 11.
    EXPECT_EQ(System::majorVersion("10", 11), 11);
    EXPECT_EQ(System::majorVersion("rolling", 11), 11);
    EXPECT_EQ(System::majorVersion("14.2.1", 0), 14);
}

TEST(SystemInit, LinuxNeverAnswersLessThanElevenAndMacOSAnswersItsMajor) {
    SystemFakeProcess fake;
    System::Environment linuxEnvironment = systemTestEnvironment(fake, HostPlatform::linuxDesktop);
    // A version without a number falls back to the Linux minimum of 11, while macOS below reports
    // the 14 of "14.2".
    linuxEnvironment.productVersion = [] { return std::string("unknown"); };
    // The System is a temporary that lives until the end of the full expression, so the task has
    // to finish inside runTask.
    EXPECT_EQ(test::runTask(System(linuxEnvironment).init()), 11);
    System::Environment macEnvironment = systemTestEnvironment(fake, HostPlatform::macOS);
    macEnvironment.productVersion = [] { return std::string("14.2"); };
    EXPECT_EQ(test::runTask(System(macEnvironment).init()), 14);
}

TEST(SystemTunRights, RightsAlreadyThereAskNothing) {
    SystemFakeProcess fake;
    fake.answer = [](const SystemFakeProcess::Call&) {
        return ProcessResult{0, std::string(kSystemTestCore) + " cap_net_bind_service,cap_net_admin=ep\n",
                             ""};
    };
    System system(systemTestEnvironment(fake, HostPlatform::linuxDesktop));
    EXPECT_EQ(test::runTask(system.authorizeCore()), AuthorizeCode::none);
    // One call in all means that pkexec was not started after getcap reported the rights. The
    // assertion also guards the indexing below.
    ASSERT_EQ(fake.calls.size(), 1u);
    // Only the end is compared, so getcap may be named bare or with its directory.
    EXPECT_TRUE(fake.calls[0][0].ends_with("getcap"));
    EXPECT_EQ(fake.calls[0][1], kSystemTestCore);
}

TEST(SystemTunRights, PkexecGetsTheSetcapArgumentsAndItsExitCodeDecides) {
    struct Case {
        int exitCode;
        std::string stderrText;
        AuthorizeCode code;
        std::string logLine;
    };
    const std::vector<Case> cases = {
        {0, "", AuthorizeCode::success, ""},
        {126, "Error executing command as another user: Request dismissed\n", AuthorizeCode::error,
         "[APP] TUN authorization failed (126): Error executing command as another user: Request dismissed"},
        {127, "Not authorized", AuthorizeCode::error, "[APP] TUN authorization failed (127): Not authorized"},
    };
    for (const Case& c : cases) {
        SystemFakeProcess fake;
        // getcap reports no capabilities even after pkexec, yet exit code 0 must still give
        // success: the exit code alone decides, and the two calls expected below leave no room for
        // a second check.
        fake.answer = [&c](const SystemFakeProcess::Call& call) {
            if (call[0] == "pkexec") return ProcessResult{c.exitCode, "", c.stderrText};
            return ProcessResult{0, "", ""}; // getcap: no capabilities
        };
        // A new capture for each case keeps a line logged by an earlier one from satisfying this
        // one.
        test::CaptureLog log;
        System system(systemTestEnvironment(fake, HostPlatform::linuxDesktop));
        EXPECT_EQ(test::runTask(system.authorizeCore()), c.code);
        ASSERT_EQ(fake.calls.size(), 2u);
        EXPECT_EQ(fake.calls[1],
                  (SystemFakeProcess::Call{"pkexec", "setcap", "cap_net_admin,cap_net_bind_service+ep",
                                           kSystemTestCore}));
        // The logged text has no line break at its end, although the stderr of the 126 case does.
        if (!c.logLine.empty()) {
            EXPECT_TRUE(log.contains(c.logLine)) << c.logLine;
        }
    }
}

TEST(SystemTunRights, AMissingPkexecOrCoreIsAnError) {
    SystemFakeProcess fake;
    fake.answer = [](const SystemFakeProcess::Call& call) -> ProcessResult {
        // A program that can't be started throws instead of returning an exit code. authorizeCore
        // has to turn that into an error code and a log entry rather than let it reach the caller.
        if (call[0] == "pkexec") throw ProcessException("Failed to start pkexec: No such file or directory");
        return ProcessResult{};
    };
    test::CaptureLog log;
    System system(systemTestEnvironment(fake, HostPlatform::linuxDesktop));
    EXPECT_EQ(test::runTask(system.authorizeCore()), AuthorizeCode::error);
    EXPECT_TRUE(log.containsSubstring("pkexec could not be started"));
    EXPECT_EQ(log.entries().back().second, LogLevel::error);

    // Without a core there is nothing to check or grant.
    SystemFakeProcess none;
    System::Environment missing = systemTestEnvironment(none, HostPlatform::linuxDesktop);
    // With an empty core path both methods must answer before they start any program, which the
    // separate fake proves by recording no calls.
    missing.corePath = [] { return std::string(); };
    System withoutCore(missing);
    EXPECT_FALSE(test::runTask(withoutCore.checkIsAdmin()));
    EXPECT_EQ(test::runTask(withoutCore.authorizeCore()), AuthorizeCode::error);
    EXPECT_TRUE(none.calls.empty());
}

TEST(SystemTunRights, MacOSAsksOnlyAdminsThroughOsascript) {
    SystemFakeProcess fake;
    std::string groups = "staff everyone";
    // The lambda holds groups by reference, so changing the string later changes what "id" answers
    // for the same System.
    fake.answer = [&groups](const SystemFakeProcess::Call& call) {
        // This owner and mode fail the privileged check, so authorizeCore goes on to ask for the
        // groups.
        if (call[0] == "stat") return ProcessResult{0, "alice:staff -rwxr-xr-x\n", ""};
        if (call[0] == "id") return ProcessResult{0, groups, ""};
        return ProcessResult{1, "", "User canceled. (-128)\n"};
    };
    System::Environment environment = systemTestEnvironment(fake, HostPlatform::macOS);
    environment.corePath = [] { return std::string("/Apps/Bob's/Core"); };
    System system(environment);
    test::CaptureLog log;
    EXPECT_EQ(test::runTask(system.authorizeCore()), AuthorizeCode::error);
    EXPECT_TRUE(log.contains(
        "[APP] TUN needs an administrator account: only the admin group may run the elevated Core"));
    // With "id" as the last call, osascript was not started for a user outside the admin group.
    EXPECT_EQ(fake.calls.back(), (SystemFakeProcess::Call{"id", "-Gn"}));

    groups = "staff admin";
    fake.calls.clear();
    // The code is an error in both runs, so the last call and the log line are what tell a refused
    // group from a cancelled prompt.
    EXPECT_EQ(test::runTask(system.authorizeCore()), AuthorizeCode::error);
    EXPECT_EQ(
        fake.calls.back(),
        (SystemFakeProcess::Call{"osascript", "-e",
                                 "do shell script \"chown root:admin '/Apps/Bob'\\''s/Core' && chmod 4750 "
                                 "'/Apps/Bob'\\''s/Core'\" with administrator privileges"}));
    EXPECT_TRUE(log.contains("[APP] TUN authorization failed (1): User canceled. (-128)"));
}

TEST(SystemHomeDirAccess, NothingRunsOnLinuxAndMacOSOnlyLogsAFailure) {
    SystemFakeProcess fake;
    test::runTask(
        System(systemTestEnvironment(fake, HostPlatform::linuxDesktop)).grantHomeDirAccess("/home/a"));
    // On Linux the method returns without running anything.
    EXPECT_TRUE(fake.calls.empty());

    fake.answer = [](const SystemFakeProcess::Call&) { return ProcessResult{1, "", "chmod: bad ACL\n"}; };
    test::CaptureLog log;
    // A failing chmod must not throw out of the task; the log line is its only trace.
    test::runTask(System(systemTestEnvironment(fake, HostPlatform::macOS)).grantHomeDirAccess("/Users/a/O"));
    ASSERT_EQ(fake.calls.size(), 1u);
    EXPECT_EQ(fake.calls[0][0], "chmod");
    EXPECT_TRUE(log.contains("[APP] chmod +a exited with 1: chmod: bad ACL"));
}

// The real tools: only root may set file capabilities.
TEST(SystemTunRights, SetcapOnACopyTurnsTheRealGetcapCheckTrue) {
    if (geteuid() != 0) GTEST_SKIP() << "needs root";
    test::TempDir dir;
    // The space in the name tests that the path is cut off whole in real getcap output too.
    const std::filesystem::path core = dir.file("Orbelle Core");
    // Working on a copy leaves the system's own file unchanged.
    std::filesystem::copy_file("/bin/true", core);
    // The standard environment runs real programs; only the core path and the platform are
    // replaced.
    System::Environment environment = System::Environment::standard();
    environment.corePath = [core] { return core.string(); };
    environment.platform = HostPlatform::linuxDesktop;
    System system(environment);
    // The fresh copy has no capabilities yet, so the true result at the end can only come from
    // setcap.
    EXPECT_FALSE(test::waitTask(system.checkIsAdmin()));

    QProcess setcap;
    setcap.start("setcap", {System::kTunCapabilities, QString::fromStdString(core.string())});
    // Even root may be refused, for example by a file system or container without file
    // capabilities. That skips the test, as it says nothing about System.
    if (!setcap.waitForFinished(10000) || setcap.exitCode() != 0)
        GTEST_SKIP() << "setcap refused here: " << setcap.readAllStandardError().toStdString();
    EXPECT_TRUE(test::waitTask(system.checkIsAdmin()));
}

} // namespace
} // namespace orbelle
