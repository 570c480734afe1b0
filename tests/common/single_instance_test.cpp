/*
 * Checks that a lock file admits one holder at a time, between processes and inside one. The
 * parent starts this same binary again with the lock path in an environment variable; the child
 * tries the lock and prints its verdict, which the parent reads from the child's output. The boot
 * guard's fixed answer is checked here too.
 */
#include "app/common/boot_guard.h"
#include "app/common/single_instance.h"
#include "tests/support/capture_log.h"
#include "tests/support/run_task.h"
#include "tests/support/temp_dir.h"

#include <QCoreApplication>
#include <QProcess>
#include <QProcessEnvironment>

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>

namespace orbelle {
namespace {

constexpr const char* kChildEnv = "ORBELLE_LOCK_CHILD_PATH";

// The coroutine reads `path` through its closure, so the resolver has to stay alive while the task
// runs. The path is taken by value, so the caller's string may go.
SingleInstanceLock::PathResolver fixedPath(std::string path) {
    return [path]() -> QCoro::Task<std::string> { co_return std::string(path); };
}

// Runs this test binary again as a second process that tries the lock; gives its output.
QString runSecondProcess(const std::string& lockPath) {
    QProcess child;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(kChildEnv, QString::fromStdString(lockPath));
    env.insert("ORBELLE_TEST_LOG", "1");
    child.setProcessEnvironment(env);
    child.start(QCoreApplication::applicationFilePath(),
                {"--gtest_filter=SingleInstanceLockChild.TryAcquire"});
    // An ASSERT would need a function returning void; a timeout is recorded here and the output so
    // far is still returned.
    EXPECT_TRUE(child.waitForFinished(60000));
    return QString::fromUtf8(child.readAllStandardOutput());
}

// The second process's side; skipped in a normal run.
TEST(SingleInstanceLockChild, TryAcquire) {
    const char* path = std::getenv(kChildEnv);
    if (!path) GTEST_SKIP() << "only run as the second process";
    SingleInstanceLock lock(fixedPath(path));
    // Printed text is all the parent gets to see, so the verdict travels as a line on stdout.
    std::printf("%s\n", test::runTask(lock.acquire()) ? "child: acquired" : "child: refused");
    std::fflush(stdout);
}

TEST(SingleInstanceLock, ASecondProcessIsRefusedWhileTheFirstHoldsTheLock) {
    test::TempDir dir;
    const std::string path = dir.file("Tervane.lock").string();
    {
        SingleInstanceLock first(fixedPath(path));
        ASSERT_TRUE(test::runTask(first.acquire()));
        EXPECT_TRUE(test::runTask(first.acquire())); // already held

        const QString output = runSecondProcess(path);
        EXPECT_TRUE(output.contains("child: refused")) << output.toStdString();
        EXPECT_TRUE(output.contains("[APP] single instance lock acquire failed")) << output.toStdString();
        EXPECT_TRUE(first.isHeld());

        test::CaptureLog log;
        // A second object in the same process is refused as well: the lock belongs to the object
        // that took it, not to the process.
        SingleInstanceLock again(fixedPath(path));
        EXPECT_FALSE(test::runTask(again.acquire()));
        EXPECT_TRUE(log.containsSubstring("[APP] single instance lock acquire failed"));
    }
    // The lock ends with its holder.
    EXPECT_TRUE(runSecondProcess(path).contains("child: acquired"));
}

// Nothing creates the folder "gone", so the lock file can't be made. That gives false and one
// warning, not an exception.
TEST(SingleInstanceLock, AMissingDirectoryCountsAsRefused) {
    test::TempDir dir;
    test::CaptureLog log;
    SingleInstanceLock lock(fixedPath(dir.file("gone/Tervane.lock").string()));
    EXPECT_FALSE(test::runTask(lock.acquire()));
    EXPECT_FALSE(lock.isHeld());
    ASSERT_EQ(log.entries().size(), 1u);
    EXPECT_EQ(log.entries()[0].second, LogLevel::warning);
}

TEST(BootGuard, AlwaysDecidesNoRecovery) {
    const BootDecision d = bootGuard().evaluate(42);
    EXPECT_FALSE(bootGuard().enabled());
    EXPECT_EQ(d.recovery, BootRecovery::none);
    EXPECT_EQ(d.failures, 0);
    // The profile id makes no difference: 42 and no id give equal decisions, and the text shows a
    // null profile.
    EXPECT_EQ(d, bootGuard().evaluate(std::nullopt));
    EXPECT_EQ(toString(d), "BootDecision(none, failures: 0, profile: null, confirmed: false, exit: -)");
}

} // namespace
} // namespace orbelle
