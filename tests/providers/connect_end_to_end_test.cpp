// Connect end to end against the stand-in core: the core starts and is initialised, the profile is
// applied, one press starts proxying through the one line with the desktop's system proxy pointing
// at the core, traffic is counted, and a second press undoes all of it.
#include "app/plugins/proxy/proxy.h"
#include "app/providers/actions/setup_action.h"
#include "app/providers/actions/simple_connection_action.h"
#include "app/providers/state/proxies_state.h"
#include "app/services/system_proxy_queue.h"
#include "tests/support/connect_support.h"

#include <QProcess>
#include <QStandardPaths>

#include <algorithm>
#include <cstring>

namespace orbelle {
namespace {

using namespace std::chrono_literals;
using test::waitUntil;

// Drives the connect button from a loaded core to a running proxy and back, and checks the effects
// from outside: the listening port, a page fetched through the core and the desktop settings as
// gsettings prints them. startAndLoad has to come before a press, because it connects the core and
// waits for the proxy groups. Every proxy state is then passed to the system-proxy queue, whose
// port record is kept in memory, and settle drives the queue to its end. The other tests press
// when no line is usable, when the account is signed out and while a press is still loading.
class MemoryProxyRecord final : public SystemProxyStore {
public:
    QCoro::Task<std::optional<int>> read() override { co_return port; }
    QCoro::Task<void> write(int p) override {
        port = p;
        co_return;
    }
    QCoro::Task<void> clear() override {
        port.reset();
        co_return;
    }
    std::optional<int> port;
};

// The desktop's proxy settings in a private keyfile, read back with the real gsettings.
class PrivateGsettings {
public:
    // The old values are saved before the first change. The separate flag is needed because
    // qgetenv returns an empty array both for a variable that is unset and for one that is set but
    // empty. Processes started afterwards inherit the changed environment, so this object must
    // exist before the first get().
    explicit PrivateGsettings(const std::filesystem::path& config) {
        for (const char* name : {"GSETTINGS_BACKEND", "XDG_CONFIG_HOME", "XDG_CURRENT_DESKTOP"})
            saved_.emplace_back(name, qgetenv(name), qEnvironmentVariableIsSet(name));
        qputenv("GSETTINGS_BACKEND", "keyfile");
        qputenv("XDG_CONFIG_HOME", config.string().c_str());
        qunsetenv("XDG_CURRENT_DESKTOP");
    }
    // A variable that was not set before is removed again instead of being left behind as an empty
    // one. The names are string literals, so the stored pointers stay valid.
    ~PrivateGsettings() {
        for (const auto& [name, value, set] : saved_)
            set ? qputenv(name, value) : qunsetenv(name);
    }
    // gsettings prints strings with their quotes and numbers without, hence "'manual'" but a bare
    // port in the tests. If the program cannot start or the schema is missing, the output is
    // empty, which the caller uses to skip the test.
    static std::string get(const char* schema, const char* key) {
        QProcess gsettings;
        gsettings.start("gsettings", {"get", schema, key});
        gsettings.waitForFinished(10000);
        return gsettings.readAllStandardOutput().trimmed().toStdString();
    }

private:
    std::vector<std::tuple<const char*, QByteArray, bool>> saved_;
};

class ConnectEndToEndTest : public test::StandInConnection {
protected:
    // The queue's steps wait on the application clock between the desktop's commands.
    void settle(SharedFuture<void> applied) {
        // Each round first lets real events run, for the gsettings processes, and then moves the
        // fake clock by 100 ms, for the queue's own waits. Either one alone could leave the queue
        // stuck. After 200 rounds, 20 s of fake time, it gives up and the check below fails. The
        // future is taken by value, so a later proxy state that replaces the caller's one does not
        // change what is awaited.
        for (int step = 0; step < 200 && !applied.isCompleted(); ++step) {
            waitUntil([&] { return applied.isCompleted(); }, 50);
            clock.advance(100ms);
        }
        EXPECT_TRUE(applied.isCompleted());
    }
    // The order counts: the core must be connected before initStatus applies the profile, and the
    // groups arrive some time after that call has finished, so they are waited for separately.
    void startAndLoad() {
        finish(coreAction().startCore());
        ASSERT_EQ(container->read(coreStatusProvider), CoreStatus::connected);
        container->notifier(initProvider).setState(true);
        finish(container->notifier(setupActionProvider).initStatus());
        ASSERT_TRUE(waitUntil([&] { return !container->read(groupsProvider).empty(); }, 15000));
    }
};

TEST_F(ConnectEndToEndTest, ConnectProxiesThroughTheLineAndASecondPressUndoesIt) {
    if (QStandardPaths::findExecutable("gsettings").isEmpty()) GTEST_SKIP() << "no gsettings";
    // Created before the schema check, so that even this first query reads the private keyfile and
    // not the user's settings.
    PrivateGsettings desktop(home.root() / "config");
    if (PrivateGsettings::get("org.gnome.system.proxy", "mode").empty()) GTEST_SKIP() << "no proxy schema";
    prepare(profileYaml(upstream.port()));

    std::vector<CoreStatus> statuses;
    // Installed before the core starts; a later listener would miss the change to connecting.
    Subscription status = container->listen(
        coreStatusProvider, [&](const CoreStatus*, const CoreStatus& s) { statuses.push_back(s); });
    startAndLoad();
    EXPECT_EQ(statuses, (std::vector<CoreStatus>{CoreStatus::connecting, CoreStatus::connected}));
    EXPECT_EQ(coreCall(CoreMethod::coreInitialized), Json(true)); // core.init went out
    EXPECT_FALSE(container->read(isStartProvider));               // autoRun off: applied, not started
    EXPECT_FALSE(portListening(mixedPort));
    ASSERT_NE(getGroup(container->read(groupsProvider), "Lines"), nullptr);

    // The proxy manager's part: every proxy state goes to the system-proxy queue.
    system_proxy::Proxy facade;
    SystemProxyQueue queue(facade, std::make_shared<MemoryProxyRecord>());
    // Replaced with each proxy state, so it stands for the latest one: the start after the first
    // press and the stop after the second.
    std::optional<SharedFuture<void>> applied;
    Subscription manager = container->listen(
        proxyStateProvider, [&](const ProxyState*, const ProxyState& s) { applied = queue.apply(s); }, true);

    auto& button = container->notifier(simpleConnectionActionProvider);
    finish(button.toggle());
    EXPECT_FALSE(button.state().hasError());
    EXPECT_FALSE(button.state().isLoading());
    ASSERT_TRUE(container->read(isStartProvider));
    EXPECT_TRUE(portListening(mixedPort));
    // Stops the test here if no state has reached the queue, since the next line dereferences the
    // optional.
    ASSERT_TRUE(applied);
    settle(*applied);
    EXPECT_EQ(PrivateGsettings::get("org.gnome.system.proxy", "mode"), "'manual'");
    EXPECT_EQ(PrivateGsettings::get("org.gnome.system.proxy.http", "host"), "'127.0.0.1'");
    EXPECT_EQ(PrivateGsettings::get("org.gnome.system.proxy.http", "port"), std::to_string(mixedPort));

    EXPECT_EQ(fetchThroughCore(), QByteArray(test::TestWebServer::kPage));
    // The line carried it (besides the delay probes of the line group).
    EXPECT_EQ(std::count(upstream.targets.begin(), upstream.targets.end(), "localhost"), 1);
    for (int second = 0; second < 3; ++second) {
        // The size is read before the clock moves. The tick is due in fake time but the core's
        // answer takes real time, so the loop waits for the list to grow before it goes on to the
        // next second.
        const std::size_t before = container->read(trafficsProvider).size();
        clock.advance(1s); // the ticker's poll
        waitUntil([&] { return container->read(trafficsProvider).size() > before; }, 5000);
    }
    // A lower bound only: the page's own bytes must be in the total, while response headers and
    // the delay probes may add to it.
    EXPECT_GE(container->read(totalTrafficProvider).down,
              static_cast<double>(std::strlen(test::TestWebServer::kPage)));
    EXPECT_GE(container->read(trafficsProvider).size(), 2u);

    finish(button.toggle());
    EXPECT_FALSE(button.state().hasError());
    EXPECT_FALSE(container->read(isStartProvider));
    EXPECT_FALSE(portListening(mixedPort)); // listener.stop closed it
    settle(*applied);
    EXPECT_EQ(PrivateGsettings::get("org.gnome.system.proxy", "mode"), "'none'");
    EXPECT_EQ(container->read(runTimeProvider), std::nullopt);
    EXPECT_EQ(container->read(totalTrafficProvider), Traffic{});
    EXPECT_EQ(container->read(trafficsProvider).size(), 0u);
    // Awaited while the queue and the private desktop settings still exist, because closing runs
    // desktop commands once more.
    settle(queue.close()); // its last stop, too, starts on a later turn of the clock
}

TEST_F(ConnectEndToEndTest, RefusedPressesStartNothing) {
    // Only built-in policies: no line is usable, in the line group or in GLOBAL.
    prepare("proxies: []\nproxy-groups:\n  - {name: Lines, type: select, proxies: [DIRECT, REJECT]}\n"
            "rules:\n  - MATCH,Lines\n");
    startAndLoad();
    auto& button = container->notifier(simpleConnectionActionProvider);
    // Turns the button's stored error into text, so that a wrong outcome shows up as a readable
    // mismatch. The two fixed phrases tell a press that did not fail from one that failed with
    // another type of exception.
    const auto messageOf = [&]() -> std::string {
        if (!button.state().hasError()) return "no failure";
        try {
            std::rethrow_exception(button.state().errorValue());
        } catch (const MessageException& e) {
            return e.message();
        } catch (...) {
            return "another failure";
        }
    };
    finish(button.toggle());
    EXPECT_EQ(messageOf(), "No available lines. Update your plan or contact support.");
    EXPECT_FALSE(container->read(isStartProvider));
    EXPECT_FALSE(portListening(mixedPort));
}

// A suite of its own without the gsettings check, so it also runs on machines where the desktop
// test is skipped.
class ConnectPressTest : public ConnectEndToEndTest {};

TEST_F(ConnectPressTest, AnAccountThatMayNotConnectFailsAndASecondPressWhileLoadingDoesNothing) {
    prepare(profileYaml(upstream.port()));
    startAndLoad();
    auto& button = container->notifier(simpleConnectionActionProvider);
    // The core is connected and its groups are loaded by now, so the account is the one thing that
    // keeps this press from working.
    test::ConnectAccountAccess::signOut(container->notifier(platformAccountProvider));
    finish(button.toggle());
    ASSERT_TRUE(button.state().hasError());
    try {
        // Only MessageException is caught; any other type leaves the test body, and GoogleTest
        // reports it as a failure.
        std::rethrow_exception(button.state().errorValue());
    } catch (const MessageException& e) {
        EXPECT_EQ(e.message(), "Connection failed");
    }
    EXPECT_FALSE(portListening(mixedPort));

    test::ConnectAccountAccess::signIn(container->notifier(platformAccountProvider), profileId);
    // Started without waiting for the result, so the button can be seen loading. The second press
    // has to be ignored in this state: isStartProvider is true at the end, so it neither stopped
    // nor undid the first.
    auto first = test::start(button.toggle());
    EXPECT_TRUE(button.state().isLoading());
    auto second = test::start(button.toggle());
    EXPECT_TRUE(second->done()); // ignored at once
    EXPECT_TRUE(button.state().isLoading());
    ASSERT_TRUE(waitUntil([&] { return first->done(); }, 15000));
    EXPECT_FALSE(button.state().hasError()); // the earlier failure is gone
    EXPECT_TRUE(container->read(isStartProvider));
    EXPECT_TRUE(portListening(mixedPort));
}

} // namespace
} // namespace orbelle
