// Connect with the stand-in core: from the press of the one button to a listening mixed port, and to
// the first page fetched through it. The core runs and holds the applied profile (as after start-up);
// each iteration presses Connect, measures, then presses again to disconnect (not measured).
#include "app/common/app_path.h"
#include "app/common/async_utils.h"
#include "app/common/print.h"
#include "app/common/secure_store.h"
#include "app/core/core_controller.h"
#include "app/core/core_service.h"
#include "app/database/daos.h"
#include "app/database/database.h"
#include "app/l10n/app_localizations.h"
#include "app/models/config.h"
#include "app/models/platform_subscription.h"
#include "app/models/profile.h"
#include "app/models/rpc_params.h"
#include "app/providers/actions/core_action.h"
#include "app/providers/actions/setup_action.h"
#include "app/providers/actions/simple_connection_action.h"
#include "app/providers/app.h"
#include "app/providers/config.h"
#include "app/providers/core_handler_provider.h"
#include "app/providers/database.h"
#include "app/providers/global_state.h"
#include "app/providers/platform_account.h"
#include "app/providers/state/proxies_state.h"
#include "app/providers/state/system_state.h"
#include "testing/loopback_servers.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QElapsedTimer>
#include <QNetworkAccessManager>
#include <QNetworkProxy>
#include <QNetworkReply>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>

#include <filesystem>
#include <fstream>

namespace {

using namespace orbelle;

// Serves both as the stored profile's address and as the signed-in account's subscription address,
// so the two agree.
constexpr const char* kBenchSubscription = "https://sub.lines.example/s/bench";

// Polls rather than sleeps: done() is tested, then at most about 1 ms of pending events is
// handled, and so on. The test comes before the deadline check, so a condition that already holds
// returns true without handling an event. False means that ms ran out.
bool benchSpin(const std::function<bool()>& done, int ms = 20000) {
    QDeadlineTimer deadline(ms);
    while (!done()) {
        if (deadline.hasExpired()) return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 1);
    }
    return true;
}

// Lets plain code wait for a coroutine by running this thread's event loop until the task settles.
// It throws when benchSpin gives up after its default 20 s.
template <class T> T benchWait(QCoro::Task<T> task) {
    auto out = startSettled(std::move(task));
    if (!benchSpin([&] { return out->done(); })) throw std::runtime_error("task did not finish in time");
    return out->take();
}

// Makes a real connection to the port and drops it on return. The wait blocks this thread for up
// to 50 ms, and work queued on its event loop stands still meanwhile.
bool benchListening(quint16 port) {
    QTcpSocket socket;
    socket.connectToHost(QHostAddress::LocalHost, port);
    return socket.waitForConnected(50);
}

// Derives from PlatformAccount only to be allowed to name token_. The member pointer formed
// through BenchAccount still applies to a plain PlatformAccount, so no BenchAccount object is
// created.
struct BenchAccount : PlatformAccount {
    static void signIn(PlatformAccount& account) {
        account.*(&BenchAccount::token_) = std::string("bench-session");
        PlatformSubscription s;
        s.planId = 1;
        s.planName = "Pro";
        // The LL suffix makes this a 64-bit shift; a shift by 40 does not fit in an int.
        s.transferEnable = 1LL << 40;
        s.subscribeUrl = kBenchSubscription;
        PlatformAccountState state;
        state.subscription = s;
        // The same id as the profile stored by BenchConnection and selected through
        // currentProfileIdProvider.
        state.profileId = 1;
        account.setState(state);
    }
};

// The application's state around a started core with the profile applied.
class BenchConnection {
public:
    // Builds from the bottom up: paths and database, the stored profile and its file, the core
    // service and controller, then the provider container, and last the core start and the setup.
    BenchConnection() {
        commonPrint().setStdoutEnabled(false);
        AppLocalizations::load("en");
        // The profile build names the application in the core's user agent.
        globalState().setPackageInfo({"Orbelle VPN", "orbelle", "1.0.0", "1"});
        const std::string root = dir_.path().toStdString();
        AppPath::Platform p;
        p.supportDirectory = [root] { return root + "/home"; };
        p.temporaryDirectory = [root] { return root + "/tmp"; };
        p.downloadDirectory = [root]() -> std::optional<std::string> { return root + "/downloads"; };
        p.cacheDirectory = [root] { return root + "/cache"; };
        p.executablePath = [] { return QCoreApplication::applicationFilePath().toStdString(); };
        path_ = std::make_unique<AppPath>(p);
        const std::string dbPath = root + "/database.sqlite";
        db_ = std::make_unique<db::Database>([dbPath]() -> QCoro::Task<std::string> { co_return dbPath; },
                                             &secrets_);
        services_.emplace(std::vector<ServiceOverride>{appPathService.overrideWith(*path_),
                                                       db::databaseService.overrideWith(*db_)});

        Profile profile = Profile::normal("Bench", kBenchSubscription);
        profile.id = 1;
        profile.autoUpdate = false;
        benchWait(db_->profilesDao().put(profile));
        const std::string file = benchWait(appPath().getProfilePath("1"));
        std::filesystem::create_directories(std::filesystem::path(file).parent_path());
        // Routes everything through one chain: MATCH picks Lines, Lines picks Up, and Up is the
        // local upstream. The stream is a temporary, so the file is flushed and closed at the end
        // of this statement, before the core is started.
        std::ofstream(file) << "proxies:\n  - {name: Up, type: socks5, server: 127.0.0.1, port: "
                            << upstream.port() << ", username: " << test::TestUpstream::kUser
                            << ", password: " << test::TestUpstream::kPassword
                            << "}\nproxy-groups:\n  - {name: Lines, type: select, proxies: [Up]}\n"
                               "rules:\n  - MATCH,Lines\n";

        service_ = CoreService::build(root + "/TervaneSocket_b.sock", ORBELLE_CORE_EXECUTABLE);
        // The loader answers a key with the text "asset " followed by that key, so no asset files
        // are needed.
        controller_ =
            std::make_unique<CoreController>(*service_, [](std::string key) -> QCoro::Task<QByteArray> {
                co_return QByteArray::fromStdString("asset " + key);
            });
        // The container gets a bare pointer; controller_ keeps the ownership and has to outlive
        // the container.
        container = std::make_unique<ProviderContainer>(
            std::vector<Override>{coreHandlerProvider.overrideWithValue(controller_.get())});
        // The settings sections go when unobserved; the application's saving listener keeps them.
        keep_.push_back(container->listen(patchClashConfigProvider, [](const auto*, const auto&) {}));
        keep_.push_back(container->listen(currentProfileIdProvider, [](const auto*, const auto&) {}));
        keep_.push_back(container->listen(appSettingProvider, [](const auto*, const auto&) {}));
        container->read(profilesProvider);
        // Waits for the profile stream's first value before profile 1 is selected below.
        benchSpin([&] { return container->read(profilesStreamProvider).hasValue(); });
        // Moves the mixed port to the free port chosen for this run, the one that benchListening
        // and fetchPage are pointed at.
        container->notifier(patchClashConfigProvider).update([&](PatchClashConfig c) {
            c.mixedPort = mixedPort;
            return c;
        });
        container->notifier(currentProfileIdProvider).setState(1);
        BenchAccount::signIn(container->notifier(platformAccountProvider));
        benchWait(container->notifier(coreActionProvider).startCore());
        container->notifier(initProvider).setState(true);
        benchWait(container->notifier(setupActionProvider).initStatus());
        // A current group is taken as the sign that the profile is in the core; without it there
        // is nothing to measure, so construction fails.
        if (!benchSpin([&] { return container->read(simpleCurrentGroupProvider).has_value(); }))
            throw std::runtime_error("the profile never reached the core");
    }
    // The order matters. The container is declared before controller_, so member destruction alone
    // would end the controller first while the container still held its pointer; the explicit
    // reset prevents that. Closing the service is a task and needs the event loop to finish. The
    // service overrides go after the database is closed.
    ~BenchConnection() {
        keep_.clear();
        container.reset();
        auto closed = startSettled(service_->close());
        benchSpin([&] { return closed->done(); });
        db_->close();
        services_.reset();
    }

    // A toggle: it connects or disconnects depending on the current state, and returns once the
    // action has finished.
    void press() { benchWait(container->notifier(simpleConnectionActionProvider).toggle()); }
    // Uses a new manager for each call, so no kept-alive connection from an earlier iteration
    // shortens the fetch. An empty body counts as a failure, even without a network error.
    bool fetchPage() {
        QNetworkAccessManager manager;
        manager.setProxy(QNetworkProxy(QNetworkProxy::HttpProxy, "127.0.0.1", mixedPort));
        QNetworkReply* reply =
            manager.get(QNetworkRequest(QUrl("http://localhost:" + QString::number(web.port()) + "/page")));
        benchSpin([&] { return reply->isFinished(); });
        const bool ok = reply->error() == QNetworkReply::NoError && !reply->readAll().isEmpty();
        delete reply;
        return ok;
    }

    test::TestWebServer web;
    // Has to stay below web, because its initializer reads web.port().
    test::TestUpstream upstream{test::TestUpstream::Kind::socks5, web.port()};
    quint16 mixedPort = test::freePort();
    std::unique_ptr<ProviderContainer> container;

private:
    // First of the private members, so it is destroyed after the database, service and controller,
    // and the directory is removed once they are gone.
    QTemporaryDir dir_;
    std::unique_ptr<AppPath> path_;
    MemorySecureStore secrets_;
    std::unique_ptr<db::Database> db_;
    std::optional<ServiceScope> services_; // the paths and the database above
    std::unique_ptr<CoreService> service_;
    std::unique_ptr<CoreController> controller_;
    std::vector<Subscription> keep_;
};

void BM_ConnectPressToListeningAndFirstPage(benchmark::State& state) {
    BenchConnection connection;
    double listeningMs = 0, pageMs = 0;
    for (auto _ : state) {
        QElapsedTimer timer;
        timer.start();
        // Started but not awaited: the port may open before the whole action settles, and the
        // opening is what is timed. The handle is waited for after the measurement.
        auto pressed = startSettled(connection.container->notifier(simpleConnectionActionProvider).toggle());
        if (!benchSpin([&] { return benchListening(connection.mixedPort); })) {
            state.SkipWithError("the mixed port never opened");
            break;
        }
        // Nanoseconds to milliseconds: 12,500,000 ns gives 12.5.
        const double listening = timer.nsecsElapsed() / 1e6;
        if (!connection.fetchPage()) {
            state.SkipWithError("no page through the mixed port");
            break;
        }
        // The timer is not restarted, so this includes the time to listening. With 12.5 ms to
        // listening and 30 ms for the fetch, page is 42.5 and the iteration time is set to 0.0425
        // s.
        const double page = timer.nsecsElapsed() / 1e6;
        state.SetIterationTime(page / 1e3);
        listeningMs += listening;
        pageMs += page;
        state.PauseTiming();
        // The connect has to settle before the next press, so that the toggle acts on a finished
        // state.
        benchSpin([&] { return pressed->done(); });
        connection.press(); // disconnect
        // Waits until the port refuses connections. Otherwise the next iteration's first probe
        // could reach the old listener and record a time near zero.
        benchSpin([&] { return !benchListening(connection.mixedPort); });
        state.ResumeTiming();
    }
    const double n = static_cast<double>(state.iterations());
    state.counters["press_to_listening_ms"] = n > 0 ? listeningMs / n : 0;
    state.counters["press_to_first_page_ms"] = n > 0 ? pageMs / n : 0;
}
// Manual time makes the value from SetIterationTime the reported one, which leaves the disconnect
// out.
BENCHMARK(BM_ConnectPressToListeningAndFirstPage)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->Iterations(20);

// The VPN options a first Connect waits for, with the private ranges left out of the routes (the
// default): the route list is computed on a worker from the whole address space.
void BM_VpnOptionsWithPrivateRoutes(benchmark::State& state) {
    std::size_t routes = 0;
    for (auto _ : state) {
        // A new container for each iteration makes the provider compute its options again instead
        // of returning a value it already holds.
        std::vector<Override> overrides = buildConfigOverrides(Config::realFromJson(nullptr));
        // An empty profile list stands in for the stored one, as no database is set up here.
        overrides.push_back(profilesProvider.overrideWithValue({}));
        ProviderContainer container(std::move(overrides));
        const VpnOptions options = benchWait(container.notifier(vpnOptionsProvider).future());
        // Overwritten each time; the counter shows the last iteration's count.
        routes = options.routeAddress.size();
    }
    state.counters["routes"] = static_cast<double>(routes);
}
BENCHMARK(BM_VpnOptionsWithPrivateRoutes)->Unit(benchmark::kMillisecond);

} // namespace

// The application object has to exist before any benchmark runs: benchSpin, the sockets and
// applicationFilePath() depend on it.
int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
