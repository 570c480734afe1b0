/*
 * Checks that the socket's directory is created with or narrowed to mode 0700 and refused when it
 * is a symlink or belongs to another user, then checks the socket path drawn inside it. The
 * directory cases work on a temporary folder, while unixSocketPath takes no argument and uses the
 * process's own place.
 */
#include "app/core/desktop/core_socket_path.h"
#include "tests/support/temp_dir.h"

#include <gtest/gtest.h>

#include <regex>

#include <sys/stat.h>
#include <unistd.h>

namespace orbelle {
namespace {

// lstat reports on a link itself instead of its target.
mode_t modeOf(const std::filesystem::path& p) {
    struct stat st {};
    ::lstat(p.c_str(), &st);
    return st.st_mode & 0777;
}

TEST(CoreSocketPathTest, LivesInAPrivateDirectoryWithARandomNumber) {
    test::TempDir dir;
    const auto fresh = dir.path() / "orbelle";
    EXPECT_EQ(ensurePrivateSocketDir(fresh.string(), ::getuid()), fresh.string());
    EXPECT_EQ(modeOf(fresh), 0700u);

    const auto loose = dir.path() / "loose";
    // The umask can trim a new directory's mode, so the chmod sets 0777 explicitly.
    std::filesystem::create_directory(loose);
    ::chmod(loose.c_str(), 0777);
    ensurePrivateSocketDir(loose.string(), ::getuid());
    EXPECT_EQ(modeOf(loose), 0700u); // narrowed

    const auto link = dir.path() / "link";
    std::filesystem::create_directory_symlink(fresh, link);
    EXPECT_THROW(ensurePrivateSocketDir(link.string(), ::getuid()), std::runtime_error);
    EXPECT_THROW(ensurePrivateSocketDir(fresh.string(), ::getuid() + 1),
                 std::runtime_error); // someone else's

    // Accepts 0 to 9999 without leading zeros: 42 matches, 042 and 10000 do not.
    const std::regex shape(R"(.*/orbelle/TervaneSocket_(0|[1-9][0-9]{0,3})\.sock)");
    EXPECT_TRUE(std::regex_match(drawSocketPath(fresh.string()), shape));
    EXPECT_TRUE(
        std::regex_match(unixSocketPath(), std::regex(R"(.*/TervaneSocket_(0|[1-9][0-9]{0,3})\.sock)")));
    EXPECT_EQ(unixSocketPath(), unixSocketPath()); // drawn once per process
    EXPECT_EQ(modeOf(std::filesystem::path(unixSocketPath()).parent_path()), 0700u);
}

} // namespace
} // namespace orbelle
