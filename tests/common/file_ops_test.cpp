/*
 * Exercises file writing, copying, deleting and header detection against real files in a temporary
 * directory. The atomic-write cases start from a target with known old content, and several
 * replace the rename step with a callable that throws or kills the process. They then check both
 * the target and its temporary sibling. Retry timing follows a fake clock, so a task is started
 * first and the clock is moved before the outcome is read.
 */
#include "app/common/file_ops.h"
#include "tests/support/fake_clock.h"
#include "tests/support/run_task.h"
#include "tests/support/temp_dir.h"

#include <gtest/gtest.h>

#include <csignal>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <stdexcept>

using namespace std::chrono_literals;
namespace fs = std::filesystem;

namespace orbelle {
namespace {

using test::readFile;
using test::runTask;
using test::writeFile;

int modeOf(const fs::path& p) {
    struct stat st {};
    ::stat(p.c_str(), &st);
    // The mask drops the file type and leaves the nine permission bits: a regular file's 0100600
    // becomes 0600.
    return static_cast<int>(st.st_mode & 0777);
}

// A filesystem_error is the kind of failure the write retries; the runtime_error used further down
// ends it at once.
fs::filesystem_error accessDenied(const fs::path& p) {
    return fs::filesystem_error("rename", p, std::make_error_code(std::errc::permission_denied));
}

struct AtomicWriteTest : ::testing::Test {
    test::FakeClock clock;
    test::TempDir dir;
    // Built from dir, so it has to stay declared after it: members are initialised in declaration
    // order.
    fs::path target = dir.file("config.yaml");
    int attempts = 0;

    void SetUp() override { writeFile(target, "old: whole"); }
    // The temporary path carries the process id, so this looks only for a leftover of the current
    // process.
    void expectOldAndNoTemp() {
        EXPECT_EQ(readFile(target), "old: whole");
        EXPECT_FALSE(fs::exists(atomicTempPath(target)));
    }
};

TEST_F(AtomicWriteTest, ReplacesTheTargetThroughAPrivateTemporaryFile) {
    // This test creates neither a nor b, so the write has to make the parents itself, with a
    // closed to other users.
    const fs::path nested = dir.file("a/b/config.yaml");
    runTask(writeAsStringAtomically(nested, "mode: rule\n"));
    EXPECT_EQ(readFile(nested), "mode: rule\n");
    EXPECT_EQ(modeOf(nested), 0600);
    EXPECT_EQ(modeOf(dir.file("a")), 0700);
    // With the process id in the name, two processes writing the same target never share a
    // temporary file; for process 1234 it is config.yaml.1234.tmp.
    EXPECT_EQ(atomicTempPath(target).filename().string(),
              "config.yaml." + std::to_string(::getpid()) + ".tmp");
    // Counting entries catches a leftover under whatever name, not just the expected one.
    EXPECT_EQ(std::distance(fs::directory_iterator(dir.file("a/b")), fs::directory_iterator()), 1);
}

TEST_F(AtomicWriteTest, RetriesARenameHeldByAnotherPartyEvery50ms) {
    auto outcome =
        test::start(writeAsStringAtomically(target, "new", [&](const fs::path& from, const fs::path& to) {
            // Attempts 1 and 2 throw and attempt 3 really renames. At 50 ms apart they fall at 0,
            // 50 and 100 ms, so the task is still open at 99 ms and done one millisecond later.
            if (++attempts <= 2) throw accessDenied(to);
            fs::rename(from, to);
        }));
    clock.advance(99ms);
    EXPECT_FALSE(outcome->done());
    clock.advance(1ms);
    ASSERT_TRUE(outcome->done());
    outcome->get();
    EXPECT_EQ(attempts, 3);
    EXPECT_EQ(readFile(target), "new");
    EXPECT_FALSE(fs::exists(atomicTempPath(target)));
}

TEST_F(AtomicWriteTest, GivesUpAfterTenAttemptsAndKeepsTheOldFile) {
    auto outcome =
        test::start(writeAsStringAtomically(target, "new", [&](const fs::path&, const fs::path& to) {
            ++attempts;
            throw accessDenied(to);
        }));
    // Ten attempts need only 450 ms, so a loop without a limit would run far past ten within these
    // 10 s and fail the count.
    clock.advance(10s);
    ASSERT_TRUE(outcome->done());
    EXPECT_THROW(outcome->get(), fs::filesystem_error);
    EXPECT_EQ(attempts, 10);
    expectOldAndNoTemp();
}

TEST_F(AtomicWriteTest, AnErrorThatIsNotAFileSystemErrorIsNotRetried) {
    auto outcome = test::start(writeAsStringAtomically(target, "new", [&](const fs::path&, const fs::path&) {
        ++attempts;
        throw std::runtime_error("interrupted");
    }));
    // The clock has not moved, so the task must have ended on the first error without waiting for
    // a delay.
    ASSERT_TRUE(outcome->done());
    EXPECT_THROW(outcome->get(), std::runtime_error);
    EXPECT_EQ(attempts, 1);
    expectOldAndNoTemp();
}

TEST_F(AtomicWriteTest, AProcessKilledBeforeTheRenameLeavesTheOldFileWhole) {
    const std::string big(1 << 20, 'x');
    pid_t child = ::fork();
    ASSERT_GE(child, 0);
    // SIGKILL cannot be caught, so no destructor runs in the child and its copy of dir cannot
    // delete the folder the parent still reads. If the rename step were never reached, _exit would
    // end the child normally and WIFSIGNALED would fail.
    if (child == 0) {
        // The new content is fully on disk in the temporary file when the process dies.
        writeAsStringAtomically(target, big, [](const fs::path&, const fs::path&) { ::raise(SIGKILL); });
        ::_exit(0);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFSIGNALED(status));
    // Only the target is checked: the child's temporary file is named after the child's process
    // id, so the parent's atomicTempPath would not find it.
    EXPECT_EQ(readFile(target), "old: whole");
}

TEST(SafeFileOps, WriteCopyAndDeleteTolerateMissingParentsAndTargets) {
    test::TempDir dir;
    const fs::path file = dir.file("profiles/1.yaml");
    EXPECT_EQ(runTask(safeWriteAsString(file, "a: 1")), file);
    EXPECT_EQ(readFile(file), "a: 1");
    EXPECT_EQ(modeOf(file), 0600);
    // The length is explicit because the data begins with a zero byte; read as a C string it would
    // be empty.
    runTask(safeWriteAsBytes(file, QByteArray("\x00\x01", 2)));
    EXPECT_EQ(readFile(file), std::string("\x00\x01", 2));

    // Copy over an existing target, and into a missing folder.
    writeFile(dir.file("copy/2.yaml"), "longer old content");
    // The old content is longer than the two new bytes, so a copy that did not truncate would
    // leave a visible tail.
    runTask(safeCopy(file, dir.file("copy/2.yaml")));
    EXPECT_EQ(readFile(dir.file("copy/2.yaml")), std::string("\x00\x01", 2));

    // A missing source is created empty and nothing is copied.
    runTask(safeCopy(dir.file("missing/src.yaml"), dir.file("out/dst.yaml")));
    EXPECT_TRUE(fs::exists(dir.file("missing/src.yaml")));
    EXPECT_EQ(fs::file_size(dir.file("missing/src.yaml")), 0u);
    EXPECT_FALSE(fs::exists(dir.file("out")));

    runTask(safeDelete(dir.file("nothing-here")));
    EXPECT_THROW(runTask(safeDelete(dir.file("copy"))), fs::filesystem_error); // not empty, not recursive
    runTask(safeDelete(dir.file("copy"), /*recursive=*/true));
    EXPECT_FALSE(fs::exists(dir.file("copy")));

    writeFile(dir.file("tree/a/b/c.txt"), "c");
    runTask(safeDeletePath(dir.file("tree")));
    EXPECT_FALSE(fs::exists(dir.file("tree")));
    runTask(safeDeletePath(file));
    EXPECT_FALSE(fs::exists(file));
    // The file is already gone, and a second delete must still succeed.
    runTask(safeDeletePath(file));
}

TEST(SafeFileOps, RecognisesTheArmouredAgeHeader) {
    test::TempDir dir;
    writeFile(dir.file("armoured"),
              "-----BEGIN AGE ENCRYPTED FILE-----\nYWdl\n-----END AGE ENCRYPTED FILE-----\n");
    writeFile(dir.file("plain"), "proxies: []\n");
    // Ends inside the header, so the check must cope with a file shorter than the text it looks
    // for.
    writeFile(dir.file("short"), "-----BEGIN AGE");
    EXPECT_TRUE(runTask(isAgeEncrypted(dir.file("armoured"))));
    EXPECT_FALSE(runTask(isAgeEncrypted(dir.file("plain"))));
    EXPECT_FALSE(runTask(isAgeEncrypted(dir.file("short"))));
}

} // namespace
} // namespace orbelle
