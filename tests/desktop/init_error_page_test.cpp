// The start-up error page: Clear data never deletes what another instance owns.
#include "app/common/single_instance.h"
#include "app/init_error_page.h"
#include "tests/desktop/startup_fixture.h"
#include "tests/support/path_task.h"

#include <filesystem>

namespace orbelle::test {
namespace {

class InitErrorPageTest : public StartupFixture {};

TEST_F(InitErrorPageTest, ClearDataRefusesWhileAnotherInstanceHoldsTheDataDirectory) {
    std::filesystem::create_directories(dataDir() / "profiles");
    writeFile(dataDir() / "shared_preferences.json", "{}");
    writeFile(dataDir() / "profiles" / "1.yaml", "proxies: []\n");
    const std::string lockPath = (dataDir() / "Tervane.lock").string();
    SingleInstanceLock other([lockPath] { return pathTask(lockPath); });
    ASSERT_TRUE(waitTask(other.acquire()));

    SingleInstanceLock ours([lockPath] { return pathTask(lockPath); });
    EXPECT_FALSE(waitTask(clearAppDataUnlocked(ours)));
    EXPECT_TRUE(std::filesystem::exists(dataDir() / "profiles" / "1.yaml"));
    EXPECT_TRUE(std::filesystem::exists(dataDir() / "shared_preferences.json"));

    int exits = 0;
    InitErrorPage page(
        "Specified platform configuration is invalid", "(no stack trace)",
        [&ours] { return clearAppDataUnlocked(ours); },
        [&exits]() -> QCoro::Task<void> {
            ++exits;
            co_return;
        });
    page.resize(680, 580);
    page.pressClearData();
    ASSERT_TRUE(pumpUntil([&] { return !page.statusText().isEmpty(); }));
    EXPECT_EQ(page.statusText(), "Couldn't clear the data: another instance of Orbelle VPN is running");
    EXPECT_EQ(exits, 0);
    page.grab().save("/tmp/orbelle-init-error-page.png");
}

TEST_F(InitErrorPageTest, ClearDataWithTheLockDeletesTheProfilesAndLeaves) {
    std::filesystem::create_directories(dataDir() / "profiles");
    writeFile(dataDir() / "profiles" / "1.yaml", "proxies: []\n");
    const std::string lockPath = (dataDir() / "Tervane.lock").string();
    SingleInstanceLock ours([lockPath] { return pathTask(lockPath); });
    int exits = 0;
    InitErrorPage page(
        "boom", "", [&ours] { return clearAppDataUnlocked(ours); },
        [&exits]() -> QCoro::Task<void> {
            ++exits;
            co_return;
        });
    page.pressClearData();
    ASSERT_TRUE(pumpUntil([&] { return exits == 1; }));
    EXPECT_TRUE(ours.isHeld());
    EXPECT_FALSE(std::filesystem::exists(dataDir() / "profiles"));
}

} // namespace
} // namespace orbelle::test
