// The direct launcher against small shell scripts standing in for the core.
#include "app/core/desktop/core_launcher.h"
#include "app/core/launch_policy.h"
#include "tests/support/capture_log.h"
#include "tests/support/fake_clock.h"
#include "tests/support/run_task.h"
#include "tests/support/temp_dir.h"

#include <QCoreApplication>
#include <QDeadlineTimer>

#include <gtest/gtest.h>

#include <cerrno>
#include <filesystem>
#include <functional>

using namespace std::chrono_literals;

namespace orbelle {
namespace {

// Runs the Qt event loop until the condition holds, since process start, output and exit are
// reported through it. The limit is real time, independent of the fake clock, and false means it
// ran out.
bool spinUntil(const std::function<bool()>& done, int ms = 5000) {
    QDeadlineTimer deadline(ms);
    while (!done()) {
        if (deadline.hasExpired()) return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    }
    return true;
}

struct LauncherTest : ::testing::Test {
    test::FakeClock clock;
    test::CaptureLog log;
    test::TempDir dir;

    // A core stand-in: records its arguments, marks itself ready, then runs `body`.
    std::string script(const std::string& body) {
        const auto path = dir.file("core.sh");
        // The argument count goes on the first line and each argument on its own line after it, so
        // a call with only /a would leave "1" and "/a".
        test::writeFile(path, "#!/bin/sh\n{ echo \"$#\"; for a in \"$@\"; do echo \"$a\"; done; } > '" +
                                  dir.file("args").string() + "'\n" + body);
        // Without the execute permission the script could not be started directly.
        std::filesystem::permissions(path, std::filesystem::perms::owner_all);
        return path.string();
    }
    // Where this stands in a body decides what is already in place when launch returns.
    std::string ready() const { return "touch '" + dir.file("ready").string() + "'\n"; }
    // Returns only once the script has reached its ready mark, so a test never signals a shell
    // that is still setting up. The launcher is local and gone by then; the lease has to work
    // without it.
    std::shared_ptr<CoreProcessLease> launch(const std::string& executable) {
        DirectCoreLauncher launcher(executable);
        auto started = test::start(launcher.start("/run/x/TervaneSocket_7.sock", "0123456789abcdef"));
        EXPECT_TRUE(spinUntil([&] { return started->done(); }));
        auto lease = started->get();
        EXPECT_TRUE(spinUntil([&] { return std::filesystem::exists(dir.file("ready")); }));
        return lease;
    }
    CoreProcessStopResult finish(const std::shared_ptr<Settled<CoreProcessStopResult>>& stop) {
        EXPECT_TRUE(spinUntil([&] { return stop->done(); }));
        return stop->get();
    }
};

TEST_F(LauncherTest, StartsWithTheSocketPathAloneAndLogsErrorOutput) {
    // With exec, sleep takes over the shell's process, so a signal sent to the lease's pid reaches
    // sleep itself and leaves no child behind.
    auto lease = launch(script(ready() + "printf 'core: listening\\n' >&2\nprintf '' >&2\nexec sleep 30\n"));
    EXPECT_EQ(lease->sessionId(), "0123456789abcdef");
    EXPECT_EQ(lease->owner(), CoreProcessOwner::direct);
    EXPECT_GT(lease->pid(), 0);
    // A count of 1 shows that the session id is not passed on the command line.
    EXPECT_EQ(test::readFile(dir.file("args")), "1\n/run/x/TervaneSocket_7.sock\n");
    ASSERT_TRUE(spinUntil([&] { return log.contains("[APP] core: listening\n"); }));
    for (const auto& [line, level] : log.entries())
        if (line == "core: listening\n") {
            EXPECT_EQ(level, LogLevel::warning);
        }

    EXPECT_EQ(finish(test::start(lease->stop(10s))), (CoreProcessStopResult{true, true}));
    // A confirmed stop is remembered: no second signal.
    EXPECT_EQ(test::runTask(lease->stop(10s)), (CoreProcessStopResult{true, true}));
}

TEST_F(LauncherTest, ACoreThatIgnoresTerminationIsKilledAfterTheWait) {
    // The trap has to come before the ready mark, or the signal could arrive while it still ends
    // the shell. An ignored signal stays ignored across exec, so sleep ignores it too.
    auto lease = launch(script("trap '' TERM\n" + ready() + "exec sleep 30\n"));
    auto first = test::start(lease->stop(10s));
    auto second = test::start(lease->stop(10s)); // shares the first attempt
    // Gives an exit caused by the signal a chance to be noticed before the check that the stop is
    // still waiting.
    for (int i = 0; i < 20; ++i)
        QCoreApplication::processEvents();
    ASSERT_FALSE(first->done()) << "SIGTERM should have been ignored";
    // The ten seconds pass only on the fake clock, which ends the wait and leads to the kill.
    clock.advance(10s);
    EXPECT_EQ(finish(first), (CoreProcessStopResult{true, true}));
    EXPECT_EQ(finish(second), (CoreProcessStopResult{true, true}));
    // Two stops were requested, but a shared attempt must log and kill only once.
    int kills = 0;
    for (const auto& line : log.lines())
        kills += line.find("killing it") != std::string::npos;
    EXPECT_EQ(kills, 1);
    EXPECT_FALSE(std::dynamic_pointer_cast<DirectCoreLease>(lease)->isRunning());
}

TEST_F(LauncherTest, AProcessThatAlreadyExitedIsConfirmedWithoutASignal) {
    auto lease = launch(script(ready() + "exit 0\n"));
    auto direct = std::dynamic_pointer_cast<DirectCoreLease>(lease);
    // The exit has to be noticed before stop is called, because the expected result says that no
    // signal was sent.
    ASSERT_TRUE(spinUntil([&] { return !direct->isRunning(); }));
    EXPECT_EQ(test::runTask(lease->stop(10s)), (CoreProcessStopResult{false, true}));
}

// Covers a path that does not exist and a file without execute permission. Both errors must stay
// readable after wrapping, and neither may be taken for a launch blocked by policy.
TEST_F(LauncherTest, StartFailuresCarryTheErrnoButAreNotPolicyBlocked) {
    const auto plain = dir.file("not-executable");
    test::writeFile(plain, "#!/bin/sh\n");
    std::filesystem::permissions(plain,
                                 std::filesystem::perms::owner_read | std::filesystem::perms::owner_write);
    struct Case {
        std::string executable;
        int errorNumber;
    };
    for (const Case& c : {Case{dir.file("missing").string(), ENOENT}, Case{plain.string(), EACCES}}) {
        DirectCoreLauncher launcher(c.executable);
        auto started = test::start(launcher.start("/tmp/s.sock", "id"));
        ASSERT_TRUE(spinUntil([&] { return started->done(); }));
        ASSERT_TRUE(started->error);
        // Wraps the launcher's exception as a cause, so launchOsError has to look inside the outer
        // failure to find the error number.
        DesktopCoreFailure failure(core_failure::startFailed, DesktopCorePhase::starting, 1);
        failure.cause = started->error;
        const auto error = std::make_exception_ptr(failure);
        EXPECT_EQ(launchOsError(error), c.errorNumber) << c.executable;
        EXPECT_FALSE(isPolicyBlockedLaunch(error));
    }
}

// An unfinished sequence at the end of a chunk is held in pending and put before the next one: C3
// waits until A9 arrives and completes the é. Bytes that can never become valid give no text at
// all.
TEST(Utf8ChunkTest, KeepsSplitSequencesAndRejectsBrokenOnes) {
    std::string pending;
    EXPECT_EQ(takeUtf8Chunk(pending, "plain"), "plain");
    EXPECT_EQ(takeUtf8Chunk(pending, "caf\xC3"), "caf"); // the é goes on in the next chunk
    EXPECT_EQ(pending, "\xC3");
    EXPECT_EQ(takeUtf8Chunk(pending, "\xA9!"), "\xC3\xA9!");
    EXPECT_TRUE(pending.empty());
    EXPECT_EQ(takeUtf8Chunk(pending, "\xFF"), std::nullopt);
    EXPECT_EQ(takeUtf8Chunk(pending, "\xC0\xAF"), std::nullopt);     // overlong
    EXPECT_EQ(takeUtf8Chunk(pending, "\xED\xA0\x80"), std::nullopt); // surrogate
    // An empty chunk gives empty text and not a rejection, so the broken bytes before it were not
    // kept.
    EXPECT_EQ(takeUtf8Chunk(pending, ""), "");
}

} // namespace
} // namespace orbelle
