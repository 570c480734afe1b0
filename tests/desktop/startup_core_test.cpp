// The start-up end to end against the stand-in core: the launch steps start and connect the core.
#include "application.h"
#include "bootstrap.h"
#include "core/core_service.h"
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
        // The core and its geo databases are found beside the test program, as beside the real one.
        StartupHooks hooks = recordingHooks();
        const StartupHooks real = defaultStartupHooks();
        hooks.startCore = real.startCore;
        hooks.initStatus = real.initStatus;
        hooks.awaitLineTest = real.awaitLineTest;
        setStartupHooks(hooks);
        setAppClock(nullptr); // the core speaks in real time
    }
    void TearDown() override {
        // The core goes with the test, and no call to it is left waiting.
        waitTask(coreService().close(), 10000);
        StartupFixture::TearDown();
    }
};

TEST_F(StartupCoreTest, TheLaunchStartsAndConnectsTheCore) {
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
