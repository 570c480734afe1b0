/*
 * Checks that changes to the desktop proxy run one after another and are undone later, even by the
 * next run. Each state given to apply becomes a queued step that starts or stops the proxy through
 * a facade, and the future it returns ends with that step. The port is recorded in a preferences
 * file before a start and removed after a successful stop. A new queue that finds an old record
 * first asks whether the desktop still points at that port. Most cases use a fake facade; the last
 * one drives gsettings on private settings.
 */
#include "app/services/system_proxy_queue.h"

#include "app/common/preferences.h"
#include "app/plugins/proxy/proxy.h"
#include "tests/support/capture_log.h"
#include "tests/support/temp_dir.h"
#include "tests/support/wait_task.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QProcess>
#include <QProcessEnvironment>
#include <QStandardPaths>

#include <gtest/gtest.h>

#include <deque>
#include <stdexcept>

namespace orbelle {
namespace {

// The facade with answers the test sets; a held start waits until the test lets it answer.
struct QueueFakeProxy : system_proxy::Proxy {
    // The process runner handed to the base class throws, so a call that is not overridden here
    // cannot quietly change the real desktop.
    QueueFakeProxy()
        : Proxy([](std::string, std::vector<std::string>) -> QCoro::Task<system_proxy::ProcessResult> {
              throw system_proxy::ProcessException("no processes here");
          }) {}

    // Calls in order, for example "start 7890 localhost"; only the first bypass entry is shown.
    std::vector<std::string> events;
    bool startAnswer = true;
    bool stopAnswer = true;
    bool throwOnStop = false;
    bool holdStarts = false;
    // One for each held start, in call order: front is the oldest, back the newest.
    std::deque<Completer<bool>> heldStarts;
    int desktopPort = 0; // the port the desktop points at, 0: none

    // While starts are held, the value the test completes with replaces startAnswer. The desktop
    // port changes only on a true answer.
    QCoro::Task<bool> startProxy(int port, std::vector<std::string> bypass) override {
        events.push_back("start " + std::to_string(port) + (bypass.empty() ? "" : " " + bypass.front()));
        bool answer = startAnswer;
        if (holdStarts) {
            heldStarts.emplace_back();
            SharedFuture<bool> held = heldStarts.back().future();
            answer = co_await held;
            // Noted after the wait, so a second start that did not wait its turn would appear
            // before this entry.
            events.push_back("answered " + std::to_string(port));
        }
        if (answer) desktopPort = port;
        co_return answer;
    }
    QCoro::Task<bool> stopProxy() override {
        events.push_back("stop");
        // Throws before desktopPort is cleared, so the proxy counts as still set.
        if (throwOnStop) throw std::runtime_error("settings daemon gone");
        if (stopAnswer) desktopPort = 0;
        co_return stopAnswer;
    }
    QCoro::Task<bool> isProxyAt(int port) override {
        events.push_back("query " + std::to_string(port));
        co_return desktopPort == port;
    }
};

QCoro::Task<void> queueSettled(SharedFuture<void> future) {
    co_await future;
}

// Both flags must be on for a start. The first is off in queueStop, the second when the setting is
// turned off, and either one leads to a stop.
ProxyState queueStart(int port) {
    return ProxyState{true, true, {"localhost"}, port};
}

ProxyState queueStop() {
    return ProxyState{false, true, {}, 7890};
}

class SystemProxyQueueTest : public ::testing::Test {
protected:
    SystemProxyQueueTest() : prefs_(preferencesAt(dir_.file("shared_preferences.json").string())) {}

    // Used again in the middle of a test to imitate a new run: a fresh object on the same file has
    // only what was saved.
    static std::unique_ptr<Preferences> preferencesAt(std::string path) {
        return std::make_unique<Preferences>([path]() -> QCoro::Task<std::string> { co_return path; });
    }
    // The store gets a plain pointer to prefs_, so a queue has to be gone before prefs_ is
    // replaced. The tests with a second run end the first queue's scope for that reason.
    std::unique_ptr<SystemProxyQueue> newQueue(system_proxy::Proxy& proxy) {
        return std::make_unique<SystemProxyQueue>(
            proxy, std::make_shared<PreferencesSystemProxyStore>(prefs_.get()));
    }
    void settle(SharedFuture<void> future) { test::waitTask(queueSettled(std::move(future))); }
    // Runs the event loop until `done` holds (bounded), then a few turns more.
    void pumpUntil(const std::function<bool()>& done) {
        QElapsedTimer timer;
        timer.start();
        // On timeout it simply returns, and the assertion after the call reports what is missing.
        while (!done() && timer.elapsed() < 5000)
            QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        // The extra turns give an unwanted step the chance to run; without them a missing event
        // would prove little.
        for (int i = 0; i < 10; ++i)
            QCoreApplication::processEvents();
    }
    // Reads through a store of its own, so the result is what was saved and not what a queue
    // remembers.
    std::optional<int> recorded() {
        PreferencesSystemProxyStore store(prefs_.get());
        return test::waitTask(store.read());
    }

    test::TempDir dir_;
    std::unique_ptr<Preferences> prefs_;
    QueueFakeProxy proxy_;
    test::CaptureLog log_;
};

TEST_F(SystemProxyQueueTest, TheSecondApplyStartsOnlyAfterTheFirstAnswered) {
    proxy_.holdStarts = true;
    auto queue = newQueue(proxy_);
    queue->apply(queueStart(7890));
    SharedFuture<void> last = queue->apply(queueStart(7891));
    pumpUntil([this] { return !proxy_.heldStarts.empty(); });
    // The second apply is already queued, but its start must not show up while the first is
    // unanswered.
    EXPECT_EQ(proxy_.events, (std::vector<std::string>{"start 7890 localhost"}));
    proxy_.heldStarts.front().complete(true);
    pumpUntil([this] { return proxy_.heldStarts.size() == 2; });
    EXPECT_EQ(proxy_.events,
              (std::vector<std::string>{"start 7890 localhost", "answered 7890", "start 7891 localhost"}));
    proxy_.heldStarts.back().complete(true);
    settle(last);
    EXPECT_EQ(recorded(), 7891);
}

TEST_F(SystemProxyQueueTest, AFailedStartStillLetsTheNextStopRun) {
    auto queue = newQueue(proxy_);
    settle(queue->apply(queueStop())); // nothing applied: no command
    EXPECT_TRUE(proxy_.events.empty());

    proxy_.startAnswer = false;
    settle(queue->apply(queueStart(7890)));
    EXPECT_EQ(test::warnings(log_).back(), "[APP] update system proxy failed");
    EXPECT_EQ(recorded(), 7890);                             // written before the start
    // A stop still runs after the failed start because the record was written first: a start that
    // reports failure may have changed something.
    settle(queue->apply(ProxyState{true, false, {}, 7890})); // the setting turned off
    EXPECT_EQ(proxy_.events, (std::vector<std::string>{"start 7890 localhost", "stop"}));
    EXPECT_EQ(recorded(), std::nullopt);

    // A failing stop keeps the record and is tried again; one that throws does not stop the queue.
    settle(queue->apply(queueStart(7890)));
    proxy_.stopAnswer = false;
    settle(queue->apply(queueStop()));
    EXPECT_EQ(recorded(), 7890);
    proxy_.throwOnStop = true;
    settle(queue->apply(queueStop()));
    EXPECT_TRUE(log_.contains("[APP] update system proxy failed: settings daemon gone"));
    proxy_.throwOnStop = false;
    proxy_.stopAnswer = true;
    // Closing carries out the stop that failed twice before, and only its success removes the
    // record.
    settle(queue->close());
    EXPECT_EQ(proxy_.events.back(), "stop");
    EXPECT_EQ(recorded(), std::nullopt);
}

TEST_F(SystemProxyQueueTest, NothingHappensAfterCloseAndASecondCloseIsHarmless) {
    auto queue = newQueue(proxy_);
    queue->apply(queueStart(7890)); // queued, not yet run when the queue closes
    // The event loop has not turned since apply, so closing overtakes the start. As nothing was
    // applied, no stop is needed either.
    settle(queue->close());
    settle(queue->apply(queueStart(7890)));
    settle(queue->close());
    EXPECT_TRUE(proxy_.events.empty());

    auto running = newQueue(proxy_);
    settle(running->apply(queueStart(7890)));
    settle(running->close());
    // The first close already removed the record, so this one sends no further stop.
    settle(running->close());
    EXPECT_EQ(proxy_.events, (std::vector<std::string>{"start 7890 localhost", "stop"}));
}

TEST_F(SystemProxyQueueTest, ARecordOfAPreviousRunMakesTheFirstStopClearTheProxy) {
    {
        auto crashed = newQueue(proxy_);
        settle(crashed->apply(queueStart(7890)));
    } // gone without a stop, as in a crash
    proxy_.events.clear();
    prefs_ = preferencesAt(dir_.file("shared_preferences.json").string()); // the next run
    auto queue = newQueue(proxy_);
    settle(queue->apply(queueStop()));
    // The query comes first because the record is from another run. A stop in the same run goes
    // without it, as the failed-start test shows.
    EXPECT_EQ(proxy_.events, (std::vector<std::string>{"query 7890", "stop"}));
    EXPECT_EQ(recorded(), std::nullopt);
    settle(queue->apply(queueStop()));
    EXPECT_EQ(proxy_.events.size(), 2u);
}

// Clearing the proxy here would wipe a setting that this program did not make. The desktop answers
// no for 7890, so the record is dropped and 3128 stays, also when the queue closes.
TEST_F(SystemProxyQueueTest, ARecordWhosePortNoLongerMatchesIsDroppedWithoutAStop) {
    {
        auto crashed = newQueue(proxy_);
        settle(crashed->apply(queueStart(7890)));
    }
    proxy_.desktopPort = 3128; // the user's own proxy since
    proxy_.events.clear();
    prefs_ = preferencesAt(dir_.file("shared_preferences.json").string());
    auto queue = newQueue(proxy_);
    settle(queue->apply(queueStop()));
    settle(queue->close());
    EXPECT_EQ(proxy_.events, (std::vector<std::string>{"query 7890"}));
    EXPECT_EQ(recorded(), std::nullopt);
    EXPECT_EQ(proxy_.desktopPort, 3128);
}

TEST(SystemProxyQueueText, ProxyEnvCommand) {
    EXPECT_EQ(proxyEnvCommand(7890), "export all_proxy=http://127.0.0.1:7890");
}

// The real GNOME backend on a private settings file.
class SystemProxyGsettingsTest : public SystemProxyQueueTest {
protected:
    void SetUp() override {
        if (QStandardPaths::findExecutable("gsettings").isEmpty()) GTEST_SKIP() << "no gsettings";
        // Variables belong to the whole process, so the old values are saved before the first
        // change. The flag tells an unset variable from an empty one.
        for (const char* name : {"GSETTINGS_BACKEND", "XDG_CONFIG_HOME", "XDG_CURRENT_DESKTOP"})
            saved_.emplace_back(name, qgetenv(name), qEnvironmentVariableIsSet(name));
        // The keyfile backend stores its settings below XDG_CONFIG_HOME, so the temporary
        // directory receives them and the user's own stay as they are. Child processes inherit
        // both variables.
        qputenv("GSETTINGS_BACKEND", "keyfile");
        qputenv("XDG_CONFIG_HOME", dir_.file("config").string().c_str());
        qunsetenv("XDG_CURRENT_DESKTOP");
        // Asked only after the environment is switched, so the query already runs on the private
        // file.
        if (mode().empty()) GTEST_SKIP() << "no org.gnome.system.proxy schema";
    }
    // Also runs when SetUp skipped; saved_ is empty if that happened before any variable was
    // changed.
    void TearDown() override {
        for (const auto& [name, value, set] : saved_)
            set ? qputenv(name, value) : qunsetenv(name);
    }
    // The value keeps the quotes gsettings prints, hence "'manual'" in the comparisons. Without
    // the schema standard output stays empty, which SetUp uses to skip.
    static std::string mode() {
        QProcess gsettings;
        gsettings.start("gsettings", {"get", "org.gnome.system.proxy", "mode"});
        gsettings.waitForFinished(10000);
        return gsettings.readAllStandardOutput().trimmed().toStdString();
    }

    std::vector<std::tuple<const char*, QByteArray, bool>> saved_;
};

TEST_F(SystemProxyGsettingsTest, AQueueDroppedWithTheProxySetIsClearedByTheNextRun) {
    system_proxy::Proxy facade;
    {
        auto crashed = newQueue(facade);
        settle(crashed->apply(queueStart(7890)));
        // Without this check the later 'none' could simply be the default of a proxy that was
        // never set.
        ASSERT_EQ(mode(), "'manual'");
    }
    prefs_ = preferencesAt(dir_.file("shared_preferences.json").string());
    auto queue = newQueue(facade);
    // The stop happens only if the real backend confirms that the desktop still points at port
    // 7890, so this covers the query as well.
    settle(queue->apply(queueStop()));
    EXPECT_EQ(mode(), "'none'");
    EXPECT_EQ(recorded(), std::nullopt);
}

} // namespace
} // namespace orbelle
