// Connecting end to end: the setup action applies the current profile to the stand-in core, whose
// only line is an upstream SOCKS5 proxy in front of a local web server, and a page then comes
// through the core's mixed port.
#include "app/common/app_path.h"
#include "app/common/debouncer.h"
#include "app/core/core_controller.h"
#include "app/core/core_service.h"
#include "app/database/row_records.h"
#include "app/l10n/app_localizations.h"
#include "app/models/config.h"
#include "app/plugins/kelp_api/kelp_lib.h"
#include "app/providers/actions/setup_action.h"
#include "app/providers/app.h"
#include "app/providers/config.h"
#include "app/providers/database.h"
#include "app/providers/global_state.h"
#include "testing/loopback_servers.h"
#include "tests/support/capture_log.h"
#include "tests/support/core_test_support.h"
#include "tests/support/database_fixture.h"
#include "tests/support/fake_clock.h"
#include "tests/support/recording_dialogs_host.h"
#include "tests/support/run_task.h"
#include "tests/support/setup_harness.h"
#include "tests/support/temp_dir.h"
#include "tests/support/wait_task.h"

#include <QNetworkAccessManager>
#include <QNetworkProxy>
#include <QNetworkReply>
#include <QTcpSocket>

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <fstream>

namespace orbelle {
namespace {

using test::TestUpstream;
using test::TestWebServer;
using test::waitUntil;

// Forwards to the core service and remembers each call with the running time it found.
class WatchedCore final : public CoreHandlerInterface {
public:
    explicit WatchedCore(CoreService& service) : service_(service) {}
    // Set by make() once there is a container to read. Until then calls are recorded without a
    // running time.
    std::function<std::optional<std::int64_t>()> runTime;
    std::vector<std::pair<std::string, std::optional<std::int64_t>>> calls;
    // One entry for each config.setup call, in the order sent, so back() is the latest.
    std::vector<Json> setupArguments;

    // Counts by the name used on the wire, such as "config.setup", and not by the enum value.
    std::size_t count(const std::string& wire) const {
        return static_cast<std::size_t>(
            std::count_if(calls.begin(), calls.end(), [&wire](const auto& c) { return c.first == wire; }));
    }
    QCoro::Task<Json> invokeMethod(CoreMethod method, Json arguments,
                                   std::optional<std::chrono::milliseconds> timeout) override {
        // Recorded before the call is forwarded, so a call that fails is listed too and the
        // running time is the one in force when it was made.
        calls.emplace_back(std::string(wireName(method)), runTime ? runTime() : std::nullopt);
        // The copy has to be taken here, since the arguments are moved into the service on the
        // next line.
        if (method == CoreMethod::configSetup) setupArguments.push_back(arguments);
        Json answer = co_await service_.invokeMethod(method, std::move(arguments), timeout);
        co_return answer;
    }

private:
    CoreService& service_;
};

class SetupThroughCoreTest : public ::testing::Test {
protected:
    static constexpr const char* kProxyPassword = TestUpstream::kPassword;
    static constexpr const char* kControllerSecret = "controller-secret-7f3a";

    // Members are initialised in the order they are declared, and several depend on an earlier
    // one: the socket path needs home, upstream needs the port of web, and watched needs the
    // service. Keep that order when adding or moving one.
    test::FakeClock clock;
    test::TestHome home;
    test::DatabaseFixture fx;
    test::CaptureLog log;
    test::RecordingDialogsHost dialogsHost;
    TestWebServer web;
    TestUpstream upstream{TestUpstream::Kind::socks5, web.port()};
    quint16 mixedPort = test::freePort();
    std::unique_ptr<CoreService> service =
        CoreService::build((home.root() / "TervaneSocket_5.sock").string(), ORBELLE_CORE_EXECUTABLE);
    WatchedCore watched{*service};
    // Optional, so that TearDown can end the override at a chosen point, before the service
    // closes.
    std::optional<ServiceScope> handlerScope;
    std::unique_ptr<ProviderContainer> container;
    Profile profile;

    void SetUp() override {
        AppLocalizations::load("en");
        // Profile scripts run in the engine library.
        test::waitTask(kelpLib().init());
        globalState().setPackageInfo({"Orbelle VPN", "orbelle", "1.0.0", "1"});
        // From here on coreController() sends through watched, so the override has to be in place
        // before the controller is first used below.
        handlerScope.emplace(std::vector<ServiceOverride>{
            coreControllerService.overrideWithInstance(std::make_shared<CoreController>(watched))});
        ASSERT_TRUE(waitFor(service->start()));
        // No geo databases ship with the tests; the stand-in core reads none.
        const std::string coreHome = test::waitTask(appPath().homeDirPath());
        std::filesystem::create_directories(coreHome);
        // Each temporary stream opens its file and closes it at once, which leaves an empty file
        // under each expected name.
        for (const char* name : CoreController::kGeoFileNames)
            std::ofstream(std::filesystem::path(coreHome) / name);
        ASSERT_TRUE(waitFor(coreController().init(1)));
    }
    // Undone in order of dependence. The debounced apply is cancelled first, so that it cannot
    // fire into a container that is gone. The controller's override ends before the service it
    // reaches is closed.
    void TearDown() override {
        debouncer().cancel(TaskKey(FunctionTag::applyProfile));
        container.reset();
        fx.drain();
        handlerScope.reset();
        waitFor(service->close());
    }

    // True when the task ended within 15 seconds without an error. The task's own result is not
    // looked at, so use finish() where the value matters.
    template <class T> bool waitFor(QCoro::Task<T> task) {
        auto out = test::start(std::move(task));
        return waitUntil([&] { return out->done(); }, 15000) && !out->error;
    }
    template <class T> T finish(QCoro::Task<T> task) {
        auto out = test::start(std::move(task));
        EXPECT_TRUE(waitUntil([&] { return out->done(); }, 15000));
        return out->take();
    }
    // finish, with the fake clock moving: the group refresh after a setup retries 200 ms apart while
    // the core holds no groups.
    template <class T> T finishTicking(QCoro::Task<T> task) {
        auto out = test::start(std::move(task));
        for (int step = 0; step < 100 && !out->done(); ++step) {
            waitUntil([&] { return out->done(); }, 50);
            clock.advance(std::chrono::milliseconds(200));
        }
        EXPECT_TRUE(out->done());
        return out->take();
    }
    std::string pathOf(QCoro::Task<std::string> task) { return finish(std::move(task)); }
    static void write(const std::string& path, const std::string& text) {
        std::filesystem::create_directories(std::filesystem::path(path).parent_path());
        std::ofstream(path) << text;
    }
    // A whole profile with one proxy and one rule that sends everything to it, so any page fetched
    // has to pass the upstream. It ends in a newline, so a test can append a further line.
    std::string lines(const std::string& proxyName = "Up") const {
        return "proxies:\n  - {name: " + proxyName +
               ", type: socks5, server: 127.0.0.1, port: " + std::to_string(upstream.port()) +
               ", username: " + TestUpstream::kUser + ", password: " + kProxyPassword +
               "}\nrules:\n  - MATCH," + proxyName + "\n";
    }

    // A file profile (with a script when one is given) whose line is the upstream proxy.
    void make(std::optional<std::string> script = std::nullopt) {
        profile = Profile::normal("Lines");
        profile.id = 1;
        write(pathOf(appPath().getProfilePath("1")), lines());
        // Has to come before the overrides are built, because setScript changes the profile and
        // the container gets a copy of it.
        if (script) setScript(*script);
        Config config = Config::realFromJson(nullptr);
        config.currentProfileId = profile.id;
        config.networkProps.bypassPrivateRoute = false;
        config.patchClashConfig.mixedPort = mixedPort;
        config.patchClashConfig.secret = kControllerSecret;
        config.patchClashConfig.externalController = ExternalControllerStatus::open;
        std::vector<Override> overrides = buildConfigOverrides(config);
        overrides.push_back(profilesProvider.overrideWithValue({profile}));
        container = std::make_unique<ProviderContainer>(std::move(overrides));
        test::allowConnecting(*container, profile);
        container->notifier(initProvider).setState(true);
        watched.runTime = [this] { return container->read(runTimeProvider); };
        watched.calls.clear(); // the core's start-up calls are not the setup's
        watched.setupArguments.clear();
    }
    // The script's row, its file and the profile's reference are tied together by the id 7, so all
    // three must change together.
    void setScript(const std::string& text) {
        Script script;
        script.id = 7;
        script.label = "Same";
        fx.waitTask(fx.db->put(db::toCompanion(script)));
        write(pathOf(appPath().getScriptPath("7")), text);
        profile.extendType = ExtendType::script;
        profile.scriptId = 7;
    }
    SetupAction& setup() { return container->notifier(setupActionProvider); }
    static ApplyProfileOptions forced() {
        ApplyProfileOptions options;
        options.force = true;
        return options;
    }

    // The page through the mixed port, as any application set to use the proxy would fetch it.
    std::optional<std::string> fetchThroughMixedPort() {
        QNetworkAccessManager manager;
        manager.setProxy(QNetworkProxy(QNetworkProxy::HttpProxy, "127.0.0.1", mixedPort));
        QNetworkReply* reply =
            manager.get(QNetworkRequest(QUrl("http://localhost:" + QString::number(web.port()) + "/page")));
        const bool done = waitUntil([reply] { return reply->isFinished(); }, 10000);
        std::optional<std::string> body;
        if (done && reply->error() == QNetworkReply::NoError) body = reply->readAll().toStdString();
        reply->deleteLater();
        return body;
    }
    // A refused connection gives false at once, and one without an answer does so after two
    // seconds.
    bool mixedPortOpen() {
        QTcpSocket probe;
        probe.connectToHost("127.0.0.1", mixedPort);
        return probe.waitForConnected(2000);
    }
    // Asks the core for its names instead of reading the app's state, so it shows what is really
    // loaded.
    std::vector<std::string> coreProxyNames() { return finish(watched.getProxies()).all; }
    std::string configFile() { return pathOf(appPath().configFilePath()); }
};

TEST_F(SetupThroughCoreTest, ConnectingAppliesTheFullTextAndDisconnectingStopsTheListeners) {
    // This script hands the configuration back unchanged. It is there to choose the path on which
    // the app builds the full text and writes it to a file.
    make("function main(config) { return config; }");
    // Started without waiting, so the next line can see what setRunning did before it first
    // suspended: the running time is already 0.
    auto started = test::start(setup().setRunning(true, /*initialize=*/true));
    EXPECT_EQ(container->read(runTimeProvider), 0); // before any core call
    ASSERT_TRUE(waitUntil([&] { return started->done(); }, 15000));
    ASSERT_TRUE(started->get());

    ASSERT_FALSE(watched.calls.empty());
    EXPECT_TRUE(watched.calls.front().second.has_value()); // running before the first core call
    EXPECT_EQ(watched.count("config.setup"), 1u);
    EXPECT_EQ(watched.count("listener.start"), 1u);
    ASSERT_TRUE(std::filesystem::exists(configFile()));
    struct stat st {};
    ASSERT_EQ(::stat(configFile().c_str(), &st), 0);
    // The mask keeps the permission bits alone. The file must be readable and writable by its
    // owner only, since the full text carries the password of the profile's proxy.
    EXPECT_EQ(st.st_mode & 0777, 0600u);
    EXPECT_FALSE(watched.setupArguments.back().contains("base")); // a script: the full text
    EXPECT_EQ(fetchThroughMixedPort(), std::string(TestWebServer::kPage));
    EXPECT_EQ(upstream.targets, std::vector<std::string>{"localhost"}); // carried by the profile's line

    // Traffic that is not zero, so that the reset to {0, 0} after the stop can be told from a
    // counter that was never touched.
    container->notifier(totalTrafficProvider).setState(Traffic{3, 4});
    auto stopped = test::start(setup().setRunning(false));
    EXPECT_EQ(container->read(runTimeProvider), std::nullopt); // at once
    ASSERT_TRUE(waitUntil([&] { return stopped->done(); }, 15000));
    EXPECT_TRUE(stopped->get());
    EXPECT_EQ(watched.count("listener.stop"), 1u);
    EXPECT_FALSE(mixedPortOpen());
    EXPECT_EQ(container->read(totalTrafficProvider), (Traffic{0, 0}));

    // Neither the controller secret nor a line's password reaches a log line of the setup.
    for (const std::string& line : log.lines()) {
        EXPECT_EQ(line.find(kControllerSecret), std::string::npos) << line;
        EXPECT_EQ(line.find(kProxyPassword), std::string::npos) << line;
    }
}

TEST_F(SetupThroughCoreTest, AFileProfileWithoutScriptGoesAsBaseAndOverlay) {
    make();
    // Clears away any earlier file, so that its absence further down shows that this setup wrote
    // none.
    std::filesystem::remove(configFile());
    ASSERT_TRUE(finish(setup().setRunning(true, true)));
    ASSERT_EQ(watched.setupArguments.size(), 1u);
    const Json& base = watched.setupArguments.back()["base"];
    ASSERT_TRUE(base.is_object());
    EXPECT_EQ(base["default-rules"], Json(setupDefaultRules()));
    // "Up" is the name lines() gives the profile's single proxy, which its MATCH rule also points
    // to.
    EXPECT_EQ(base["fallback-target"], "Up");
    EXPECT_FALSE(std::filesystem::exists(configFile())); // the core reads the profile file itself
    EXPECT_EQ(fetchThroughMixedPort(), std::string(TestWebServer::kPage));

    // Another profile file: another digest, so the next apply is sent.
    const std::optional<std::string> before = runState().appliedConfigMd5;
    // A YAML comment changes nothing in the configuration's meaning, but it changes the file's
    // bytes, and the digest follows those.
    write(pathOf(appPath().getProfilePath("1")), lines() + "# edited\n");
    // Not forced, so the differing digest is the only reason for this second send.
    EXPECT_TRUE(finish(setup().applyProfile()));
    EXPECT_EQ(watched.count("config.setup"), 2u);
    EXPECT_NE(runState().appliedConfigMd5, before);
}

TEST_F(SetupThroughCoreTest, ApplyingAgainSkipsAnUnchangedConfigurationUnlessForced) {
    make();
    ASSERT_TRUE(finish(setup().applyProfile(forced())));
    EXPECT_EQ(watched.count("config.setup"), 1u);
    EXPECT_TRUE(finish(setup().applyProfile()));
    EXPECT_EQ(watched.count("config.setup"), 1u); // same digest: nothing sent
    EXPECT_TRUE(finish(setup().inputsApplied()));
    EXPECT_TRUE(finish(setup().applyProfile(forced())));
    // One send from the first forced apply and one from this one. A total of two also shows that
    // inputsApplied() sent no setup of its own.
    EXPECT_EQ(watched.count("config.setup"), 2u);
    EXPECT_EQ(watched.count("listener.start"), 0u); // applying alone starts no listener
}

TEST_F(SetupThroughCoreTest, TheLaunchStepAppliesWithoutListenersAndDoesNothingAfterAConnect) {
    make();
    finish(setup().initStatus()); // "auto run" is off
    EXPECT_EQ(watched.count("config.setup"), 1u);
    EXPECT_EQ(watched.count("listener.start"), 0u);
    EXPECT_EQ(container->read(runTimeProvider), std::nullopt);

    ASSERT_TRUE(finish(setup().setRunning(true, true)));
    // Counts calls of every kind, so the comparison below shows that the second launch step sends
    // nothing at all, not merely no setup.
    const std::size_t calls = watched.calls.size();
    finish(setup().initStatus());
    EXPECT_EQ(watched.calls.size(), calls);
}

TEST_F(SetupThroughCoreTest, ARejectedConfigurationShowsTheCoresMessageAndIsNotSkippedNext) {
    // The script itself runs without error, but its group names a member that no proxy has. The
    // build therefore succeeds and it is the core that refuses the result.
    make("function main(config) { config['proxy-groups'] = [{name: 'G', type: 'select', proxies: "
         "['Nowhere']}];"
         " return config; }");
    // Needs the moving clock, because after the refusal the core holds no groups and the refresh
    // keeps retrying.
    EXPECT_FALSE(finishTicking(setup().applyProfile()));
    ASSERT_FALSE(dialogsHost.banners.empty());
    EXPECT_NE(dialogsHost.banners.back().message.toStdString().find("unknown member Nowhere"),
              std::string::npos)
        << dialogsHost.banners.back().message.toStdString();
    EXPECT_EQ(runState().appliedConfigMd5, std::nullopt);
    // The same inputs, again not forced. Had the first attempt left its digest behind, this apply
    // would be skipped as unchanged and the count would stay at 1.
    EXPECT_FALSE(finishTicking(setup().applyProfile()));
    EXPECT_EQ(watched.count("config.setup"), 2u); // the rejected digest was not remembered
}

TEST_F(SetupThroughCoreTest, AFailingScriptShowsTheBuildAlertAndTheCoreKeepsThePreviousProfile) {
    make("function main(config) { return config; }");
    ASSERT_TRUE(finish(setup().applyProfile(forced())));
    // Read before the files change, as the names to compare with after the failed apply.
    const std::vector<std::string> running = coreProxyNames();

    write(pathOf(appPath().getScriptPath("7")),
          "function main(config) { throw new Error('no lines today'); }");
    // The proxy is renamed as well, so that if the new profile reached the core in spite of the
    // failing script, "Other" would show among its names.
    write(pathOf(appPath().getProfilePath("1")), lines("Other"));
    const std::string written = test::readFile(configFile());
    // Forced, so an equal digest cannot be what holds the send back. The failing script has to
    // stop it.
    EXPECT_FALSE(finish(setup().applyProfile(forced())));
    // A failed build is shown as a message dialog, whereas the core's refusal in the test above
    // arrives as a banner.
    ASSERT_EQ(dialogsHost.messages.size(), 1u);
    EXPECT_EQ(dialogsHost.messages[0].title.toStdString(), "build profile");
    EXPECT_NE(dialogsHost.messages[0].message.toStdString().find("no lines today"), std::string::npos);
    // Nothing was sent or written: the working proxy keeps running what it ran.
    EXPECT_EQ(watched.count("config.setup"), 1u);
    EXPECT_EQ(test::readFile(configFile()), written);
    EXPECT_EQ(coreProxyNames(), running);
}

} // namespace
} // namespace orbelle
