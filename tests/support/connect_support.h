// The connection actions against the stand-in core as a child process: a private data directory, a
// database, the one line (the upstream SOCKS5 test proxy in front of a local web server) and an
// account that may connect with the profile made from its subscription.
#pragma once

#include "app/core/core_controller.h"
#include "app/core/core_service.h"
#include "app/core/desktop/core_launcher.h"
#include "app/core/desktop/core_lifecycle.h"
#include "app/core/desktop/ipc_core_transport.h"
#include "app/core/desktop/rpc_client.h"
#include "app/database/daos.h"
#include "app/l10n/app_localizations.h"
#include "app/models/platform_subscription.h"
#include "app/models/profile.h"
#include "app/providers/actions/core_action.h"
#include "app/providers/actions/proxies_action.h"
#include "app/providers/app.h"
#include "app/providers/config.h"
#include "app/providers/core_handler_provider.h"
#include "app/providers/database.h"
#include "app/providers/global_state.h"
#include "app/providers/platform_account.h"
#include "testing/loopback_servers.h"
#include "tests/support/capture_log.h"
#include "tests/support/core_test_support.h"
#include "tests/support/database_fixture.h"
#include "tests/support/fake_clock.h"
#include "tests/support/recording_dialogs_host.h"
#include "tests/support/run_task.h"

#include <QNetworkAccessManager>
#include <QNetworkProxy>
#include <QNetworkReply>

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace orbelle::test {

inline constexpr const char* kConnectSubscriptionUrl = "https://sub.lines.example/s/connect";

// The session is the account code's to set; tests reach it as the sign-in would.
struct ConnectAccountAccess : PlatformAccount {
    static void signIn(PlatformAccount& account, std::int64_t profileId) {
        account.*(&ConnectAccountAccess::token_) = std::string("session-token");
        PlatformSubscription s;
        s.email = "a@example.com";
        s.planId = 1;
        s.planName = "Pro";
        s.transferEnable = 1LL << 40;
        s.subscribeUrl = kConnectSubscriptionUrl;
        PlatformAccountState state;
        state.subscription = s;
        state.profileId = profileId;
        account.setState(state);
    }
    static void signOut(PlatformAccount& account) {
        account.*(&ConnectAccountAccess::token_) = std::nullopt;
        account.setState({});
    }
};

// Every geo database is a few bytes: the stand-in core does not read them.
inline CoreController::AssetLoader connectAssets() {
    return [](std::string key) -> QCoro::Task<QByteArray> {
        co_return QByteArray::fromStdString("asset " + key);
    };
}

// The core service as the application builds it, counting the methods it carries.
class CountingCoreService final : public CoreService {
public:
    using CoreService::CoreService;
    static std::unique_ptr<CountingCoreService> build(const std::string& socketPath,
                                                      const std::string& corePath) {
        auto direct = std::make_shared<DirectCoreLauncher>(corePath);
        auto resolver = std::make_shared<HelperLauncherResolver>(direct);
        auto lifecycle =
            DesktopCoreLifecycle::create(resolver, [socketPath]() -> std::shared_ptr<DesktopCoreTransport> {
                return IpcCoreTransport::create(socketPath);
            });
        auto rpc = std::make_unique<CoreRpcClient>(lifecycle->binding());
        return std::make_unique<CountingCoreService>(std::move(lifecycle), std::move(rpc));
    }
    QCoro::Task<Json> invokeMethod(CoreMethod method, Json arguments = nullptr,
                                   std::optional<std::chrono::milliseconds> timeout = std::nullopt) override {
        ++calls[method];
        if (onCall) onCall(method);
        co_return co_await CoreService::invokeMethod(method, std::move(arguments), timeout);
    }
    int count(CoreMethod method) const {
        auto it = calls.find(method);
        return it == calls.end() ? 0 : it->second;
    }
    std::map<CoreMethod, int> calls;
    std::function<void(CoreMethod)> onCall; // as each call goes out
};

class StandInConnection : public ::testing::Test {
protected:
    FakeClock clock;
    CaptureLog log;
    TestHome home;
    DatabaseFixture fx;
    RecordingDialogsHost host;
    TestWebServer web;
    TestUpstream upstream{TestUpstream::Kind::socks5, web.port()};
    quint16 mixedPort = freePort();
    std::unique_ptr<CountingCoreService> service =
        CountingCoreService::build((home.root() / "TervaneSocket_3.sock").string(), ORBELLE_CORE_EXECUTABLE);
    CoreController controller{*service, connectAssets()};
    std::unique_ptr<ProviderContainer> container;
    std::int64_t profileId = 1;

    void SetUp() override {
        AppLocalizations::load("en");
        // The profile build names the application in the core's user agent.
        globalState().setPackageInfo({"Orbelle VPN", "orbelle", "1.0.0", "1"});
    }
    void TearDown() override {
        if (container) {
            fx.drain();
            keepSettings_.clear();
            container.reset();
        }
        auto closed = start(service->close());
        waitUntil([&] { return closed->done(); }, 10000);
    }

    // The proxies of the profile: the line "Up" and `extra` (YAML list entries), in one Selector.
    static std::string profileYaml(quint16 upstreamPort, const std::string& extraProxies = {},
                                   const std::string& lineMembers = "[Up]",
                                   const std::string& extraGroups = {}) {
        return "proxies:\n  - {name: Up, type: socks5, server: 127.0.0.1, port: " +
               std::to_string(upstreamPort) + ", username: " + TestUpstream::kUser +
               ", password: " + TestUpstream::kPassword + "}\n" + extraProxies +
               "proxy-groups:\n  - {name: Lines, type: select, proxies: " + lineMembers + "}\n" +
               extraGroups + "rules:\n  - MATCH,Lines\n";
    }

    // Stores the profile and its file, then builds the container with it current.
    void prepare(const std::string& yaml, std::map<std::string, std::string> selected = {},
                 std::vector<Override> extra = {}) {
        Profile profile = Profile::normal("Connect", kConnectSubscriptionUrl);
        profile.id = profileId;
        profile.selectedMap = std::move(selected);
        profile.autoUpdate = false;
        fx.waitTask(fx.db->profilesDao().put(profile));
        const std::string path = fx.waitTask(appPath().getProfilePath(std::to_string(profileId)));
        std::filesystem::create_directories(std::filesystem::path(path).parent_path());
        writeFile(path, yaml);

        std::vector<Override> overrides = {coreHandlerProvider.overrideWithValue(&controller)};
        for (auto& o : extra)
            overrides.push_back(std::move(o));
        openContainer(std::move(overrides));
        container->notifier(currentProfileIdProvider).setState(profileId);
        ConnectAccountAccess::signIn(container->notifier(platformAccountProvider), profileId);
    }

    // The container with the settings kept alive as the application keeps them, the profile list
    // loaded, the test's mixed port and no private routes to compute.
    void openContainer(std::vector<Override> overrides) {
        container = std::make_unique<ProviderContainer>(std::move(overrides));
        // The settings sections go when unobserved; the application's saving listener keeps them.
        keepSettings_.clear();
        keepSettings_.push_back(container->listen(patchClashConfigProvider, [](const auto*, const auto&) {}));
        keepSettings_.push_back(container->listen(currentProfileIdProvider, [](const auto*, const auto&) {}));
        keepSettings_.push_back(container->listen(appSettingProvider, [](const auto*, const auto&) {}));
        keepSettings_.push_back(container->listen(networkSettingProvider, [](const auto*, const auto&) {}));
        container->read(profilesProvider);
        ASSERT_TRUE(
            DatabaseFixture::spinUntil([&] { return container->read(profilesStreamProvider).hasValue(); }));
        container->notifier(patchClashConfigProvider).update([&](PatchClashConfig p) {
            p.mixedPort = mixedPort;
            return p;
        });
        // No private routes to compute on a worker for the VPN options of a start.
        container->notifier(networkSettingProvider).update([](NetworkProps p) {
            p.bypassPrivateRoute = false;
            return p;
        });
    }

    // The page through the mixed port, as a browser following the system proxy (or curl -x) would
    // fetch it.
    QByteArray fetchThroughCore() {
        QNetworkAccessManager manager;
        manager.setProxy(QNetworkProxy(QNetworkProxy::HttpProxy, "127.0.0.1", mixedPort));
        QNetworkReply* reply =
            manager.get(QNetworkRequest(QUrl("http://localhost:" + QString::number(web.port()) + "/page")));
        waitUntil([&] { return reply->isFinished(); }, 10000);
        QByteArray body = reply->readAll();
        reply->deleteLater();
        return body;
    }

    template <class T> T finish(QCoro::Task<T> task, int ms = 15000) {
        auto outcome = start(std::move(task));
        EXPECT_TRUE(waitUntil([&] { return outcome->done(); }, ms));
        if constexpr (std::is_void_v<T>)
            outcome->get();
        else
            return outcome->get();
    }
    void finish(SharedFuture<void> future, int ms = 15000) {
        EXPECT_TRUE(waitUntil([&] { return future.isCompleted(); }, ms));
    }

    std::vector<Subscription> keepSettings_;

    CoreAction& coreAction() { return container->notifier(coreActionProvider); }
    ProxiesAction& proxies() { return container->notifier(proxiesActionProvider); }
    std::int64_t corePid() {
        auto& lifecycle = static_cast<DesktopCoreLifecycle&>(service->lifecycle());
        return lifecycle.session() ? lifecycle.session()->pid() : 0;
    }
    Json coreCall(CoreMethod method, Json arguments = nullptr) {
        return finish(service->invokeMethod(method, std::move(arguments)));
    }
    std::optional<Profile> storedProfile() {
        for (const Profile& p : container->read(profilesProvider))
            if (p.id == profileId) return p;
        return std::nullopt;
    }
    bool portListening(quint16 port) {
        QTcpSocket socket;
        socket.connectToHost(QHostAddress::LocalHost, port);
        return socket.waitForConnected(2000);
    }
};

} // namespace orbelle::test
