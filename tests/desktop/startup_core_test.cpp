// The start-up end to end against the stand-in core: the launch steps start and connect the core.
#include "application.h"
#include "bootstrap.h"
#include "desktop/startup_fixture.h"
#include "models/config.h"
#include "providers/app.h"
#include "providers/provider.h"

#include <filesystem>

namespace orbelle::test {
namespace {

class StartupCoreTest : public StartupFixture {
protected:
    void SetUp() override {
        StartupFixture::SetUp();
        // The core is looked for beside the program.
        AppPath::Platform platform = AppPath::Platform::system();
        const std::string data = dataDir().string();
        const std::string temp = (home.path() / "tmp").string();
        platform.supportDirectory = [data] { return data; };
        platform.temporaryDirectory = [temp] { return temp; };
        platform.cacheDirectory = [temp] { return temp + "/cache"; };
        platform.downloadDirectory = []() -> std::optional<std::string> { return std::nullopt; };
        const std::string program =
            (std::filesystem::path(ORBELLE_CORE_EXECUTABLE).parent_path() / "tests_desktop").string();
        platform.executablePath = [program] { return program; };
        paths = std::make_unique<AppPath>(platform);
        setAppPath(paths.get());
        StartupHooks hooks = recordingHooks();
        const StartupHooks real = defaultStartupHooks();
        hooks.startCore = real.startCore;
        hooks.initStatus = real.initStatus;
        hooks.awaitLineTest = real.awaitLineTest;
        setStartupHooks(hooks);
        setAppClock(nullptr); // the core speaks in real time
    }
};

TEST_F(StartupCoreTest, DISABLED_TheLaunchStartsAndConnectsTheCore) {
    waitTask(prefs->setVersion(1));
    waitTask(prefs->setUpgradeVersion(6));
    ProviderContainer& container = initBootstrap();
    Application app(container, *bootstrapUnderTest);
    app.resize(800, 600);
    ASSERT_TRUE(pumpUntil([&] { return app.launchFinished(); }));
    EXPECT_TRUE(container.read(initProvider));
    std::string lines;
    for (const std::string& line : log.lines())
        lines += line + "\n";
    EXPECT_EQ(container.read(coreStatusProvider), CoreStatus::connected) << lines;
    EXPECT_TRUE(called("updateTray"));
    EXPECT_TRUE(called("showWindow"));
    EXPECT_TRUE(log.containsSubstring("launch core took"));
    EXPECT_TRUE(log.containsSubstring("launch lineTest took"));
}

} // namespace
} // namespace orbelle::test
