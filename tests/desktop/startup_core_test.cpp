// The start-up end to end: the stand-in core, the desktop program's side of the window and tray
// channels, and the desktop's settings portal on a private bus.
#include "app/application.h"
#include "app/bootstrap.h"
#include "app/core/core_service.h"
#include "app/models/config.h"
#include "app/providers/app.h"
#include "app/providers/provider.h"
#include "tests/desktop/fake_settings_portal.h"
#include "tests/desktop/startup_fixture.h"
#include "tests/support/channel_recorder.h"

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
        hooks[launch::startCore] = real[launch::startCore];
        hooks[launch::initStatus] = real[launch::initStatus];
        hooks[launch::awaitLineTest] = real[launch::awaitLineTest];
        // The window and the tray are driven over their channels.
        hooks[launch::initWindow] = real[launch::initWindow];
        hooks[launch::showWindow] = real[launch::showWindow];
        hooks[launch::updateTray] = real[launch::updateTray];
        startupHooks() = hooks;
        window.answer = [](const MethodCall& call) -> Json {
            if (call.method.rfind("is", 0) == 0) return Json(false);
            return Json(true);
        };
        tray.answer = [](const MethodCall&) -> Json { return Json(true); };
        realTime.emplace(std::vector<ServiceOverride>{appClockService.overrideWith(systemClock())});
    }
    void TearDown() override {
        // The core goes with the test, and no call to it is left waiting.
        waitTask(coreService().close(), 10000);
        StartupFixture::TearDown();
        realTime.reset();
    }
    std::optional<ServiceScope> realTime; // the core speaks in real time
    std::vector<std::string> methods(const test::ChannelRecorder& recorder) const {
        std::vector<std::string> out;
        for (const MethodCall& call : recorder.calls)
            out.push_back(call.method);
        return out;
    }
    std::vector<std::string> launchLines() const {
        std::vector<std::string> out;
        for (const std::string& line : log.lines())
            if (line.rfind("[APP] launch ", 0) == 0) out.push_back(line.substr(13, line.find(' ', 13) - 13));
        return out;
    }

    test::ChannelRecorder window{"window", ChannelMessenger::instance()};
    test::ChannelRecorder tray{"tray", ChannelMessenger::instance()};
    test::StandInPortalBus portal;
};

TEST_F(StartupCoreTest, TheLaunchStartsAndConnectsTheCoreShowsTheWindowFillsTheTrayAndTakesTheAccent) {
    // Without a dbus-daemon the rest still runs, seeded by the fallback colour.
    const bool desktop = portal.start();
    portal.portal.accent = std::array<double, 3>{0.2, 0.4, 0.6};
    waitTask(prefs->setVersion(1));
    waitTask(prefs->setUpgradeVersion(6));
    ProviderContainer& container = initBootstrap();
    if (desktop) {
        EXPECT_EQ(container.read(dynamicColorProvider).seed, QColor::fromRgbF(0.2f, 0.4f, 0.6f));
    }
    Application app(container, *bootstrapUnderTest);
    app.resize(800, 600);
    ASSERT_TRUE(pumpUntil([&] { return app.launchFinished(); }));
    EXPECT_TRUE(container.read(initProvider));
    std::string lines;
    for (const std::string& line : log.lines())
        lines += line + "\n";
    EXPECT_EQ(container.read(coreStatusProvider), CoreStatus::connected) << lines;
    EXPECT_EQ(launchLines(), (std::vector<std::string>{"core", "account", "setup", "lineTest"})) << lines;
    const std::vector<std::string> windowCalls = methods(window);
    EXPECT_NE(std::find(windowCalls.begin(), windowCalls.end(), "show"), windowCalls.end()) << lines;
    // The tray's first contents: its item with a menu.
    ASSERT_FALSE(tray.calls.empty()) << lines;
    EXPECT_EQ(tray.calls.front().method, "show");
    EXPECT_FALSE(tray.calls.front().arguments.value("menu", Json::array()).empty());
}

} // namespace
} // namespace orbelle::test
