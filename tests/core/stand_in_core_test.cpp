// The bridge against the stand-in core running as a child process.
#include "app/common/errors.h"
#include "app/core/desktop/ipc_core_transport.h"
#include "app/core/desktop/rpc_client.h"
#include "testing/loopback_servers.h"
#include "tests/core/recording_listener.h"
#include "tests/support/capture_log.h"
#include "tests/support/core_test_support.h"
#include "tests/support/fake_clock.h"
#include "tests/support/run_task.h"
#include "tests/support/stand_in_process.h"

#include <gtest/gtest.h>

using namespace std::chrono_literals;

namespace orbelle {
namespace {

using test::Json;
using test::waitUntil;
using Call = std::shared_ptr<Settled<Json>>;

// Records what the application writes on the socket.
class SpyTransport final : public DesktopCoreTransport {
public:
    explicit SpyTransport(std::shared_ptr<IpcCoreTransport> inner) : inner_(std::move(inner)) {}
    // Holds one entry for each send(), in order, so the tests can check both the text and the
    // number of requests.
    std::vector<std::string> sent;

    const std::string& path() const override { return inner_->path(); }
    DesktopTransportState state() const override { return inner_->state(); }
    Broadcast<DesktopTransportEvent>& events() override { return inner_->events(); }
    Broadcast<QByteArray>& frames() override { return inner_->frames(); }
    QCoro::Task<void> open() override { return inner_->open(); }
    void send(const QByteArray& bytes) override {
        // Recorded before it is passed on, so a frame that the inner transport refuses is listed
        // too.
        sent.push_back(bytes.toStdString());
        inner_->send(bytes);
    }
    QCoro::Task<TransportConnected> waitUntilConnected(std::chrono::milliseconds t) override {
        return inner_->waitUntilConnected(t);
    }
    QCoro::Task<void> close() override { return inner_->close(); }
    void trustPeer(std::optional<std::int64_t> pid) override { inner_->trustPeer(pid); }

private:
    std::shared_ptr<IpcCoreTransport> inner_;
};

using test::CoreProcess;

// The spy sits between the binding and the socket, so it sees each request the client writes while
// the frames from the core pass through it unchanged. Members are built in the order they stand,
// each from the ones above it, and core is destroyed first.
struct StandInCoreTest : ::testing::Test {
    test::FakeClock clock; // deadlines move only when a test says so; the core's answers come at once
    test::CaptureLog log;
    test::TestHome home;
    std::string path = (home.root() / "TervaneSocket_5.sock").string();
    std::shared_ptr<SpyTransport> spy = std::make_shared<SpyTransport>(IpcCoreTransport::create(path));
    DesktopCoreTransportBinding binding{spy};
    CoreRpcClient client{binding};
    CoreProcess core;

    // The order matters: the socket is opened first so that the child finds it, and the pid to
    // trust exists only once the child has started.
    void launch(const QProcessEnvironment& env = QProcessEnvironment::systemEnvironment()) {
        auto opened = test::start(binding.open());
        ASSERT_TRUE(opened->done());
        core.start(path, env);
        binding.trustPeer(core.pid()); // before the loop turns: the core cannot have been judged yet
        // The limit is raised because a whole process has to start before it can connect.
        ASSERT_TRUE(waitUntil([&] { return binding.state() == DesktopTransportState::connected; }, 10000));
    }
    // The client goes first, since it works through the binding.
    void TearDown() override {
        test::start(client.close());
        test::start(binding.close());
    }
    // For calls whose answer the test needs at once. get() throws the error of a failed call, so a
    // plain run() also checks that the call succeeds. EXPECT is used because the ASSERT macros
    // cannot stand in a function that returns a value.
    Json run(CoreMethod method, Json arguments = nullptr) {
        auto c = test::start(client.invoke(method, std::move(arguments)));
        EXPECT_TRUE(waitUntil([&] { return c->done(); })) << wireName(method);
        return c->get();
    }
    // For calls that overlap, that are expected to fail or that need their own timeout. The caller
    // waits and reads the result.
    Call start(CoreMethod method, Json arguments = nullptr, std::optional<std::chrono::milliseconds> t = {}) {
        return test::start(client.invoke(method, std::move(arguments), t));
    }
    void init() { run(CoreMethod::coreInit, {{"home-dir", home.home().string()}, {"version", 1}}); }
    // config.setup reads this file from the home directory when its arguments carry no "base", so
    // write it before that call.
    void writeConfig(const std::string& yaml) { test::writeFile(home.home() / "config.yaml", yaml); }
};

// A stands first in the group Proxy, so it is the member in use when selected-map names none.
const char* kConfig = R"(mixed-port: 7890
mode: rule
proxies:
  - {name: A, type: ss, server: 127.0.0.1, port: 8388, cipher: aes-128-gcm, password: "x"}
  - {name: B, type: socks5, server: 127.0.0.1, port: 1080}
proxy-groups:
  - {name: Proxy, type: select, proxies: [A, B, DIRECT]}
  - {name: Auto, type: url-test, proxies: [A, B], url: "http://example.org/generate_204"}
proxy-providers:
  remote: {type: http, url: "http://127.0.0.1:1/p.yaml", path: ./providers/remote.yaml}
rules:
  - DOMAIN-SUFFIX,example.org,Proxy
  - MATCH,DIRECT
)";

TEST_F(StandInCoreTest, ServesAStatefulSessionOverTheSocket) {
    launch();
    EXPECT_EQ(run(CoreMethod::coreInitialized), Json(false));
    ASSERT_FALSE(spy->sent.empty());
    EXPECT_EQ(spy->sent[0], R"({"id":"1","method":"core.initialized","arguments":null})");
    init();
    EXPECT_EQ(run(CoreMethod::coreInitialized), Json(true));

    // The session opens its mixed port: one free now, not one a program beside the tests may hold.
    std::string config = kConfig;
    // The first "7890" is the one in the opening mixed-port line. Only those four characters are
    // replaced, so the new number may have more or fewer digits.
    config.replace(config.find("7890"), 4, std::to_string(test::freePort()));
    writeConfig(config);
    // B is not the first member of Proxy, so finding it in use below shows that selected-map was
    // applied.
    run(CoreMethod::configSetup, {{"selected-map", {{"Proxy", "B"}}}, {"options", Json::object()}});
    const Json list = run(CoreMethod::proxyList);
    EXPECT_EQ(list["all"][0], "Proxy");
    EXPECT_EQ(list["proxies"]["Proxy"]["type"], "Selector");
    EXPECT_EQ(list["proxies"]["Proxy"]["now"], "B");
    EXPECT_EQ(list["proxies"]["Auto"]["type"], "URLTest");
    EXPECT_EQ(list["proxies"]["A"]["type"], "Shadowsocks");

    // Several calls at once are matched to their own answers.
    auto select = start(CoreMethod::proxySelect, {{"group-name", "Proxy"}, {"proxy-name", "A"}});
    // An unknown member is refused in a normal answer with changed false and a message, not with
    // an error, so get() does not throw.
    auto refused = start(CoreMethod::proxySelect, {{"group-name", "Proxy"}, {"proxy-name", "Nope"}});
    auto delay =
        start(CoreMethod::proxyTestDelay, {{"proxy-name", "Proxy"}, {"test-url", "u"}, {"timeout", 5000}});
    auto providers = start(CoreMethod::providerList);
    ASSERT_TRUE(
        waitUntil([&] { return select->done() && refused->done() && delay->done() && providers->done(); }));
    // changed is true because the setup had chosen B.
    EXPECT_EQ(select->get(), Json::parse(R"({"message":"","changed":true})"));
    EXPECT_EQ(refused->get()["changed"], false);
    EXPECT_FALSE(refused->get()["message"].get<std::string>().empty());
    EXPECT_EQ(delay->get()["name"], "Proxy");
    EXPECT_TRUE(delay->get()["value"].is_number_integer());
    ASSERT_EQ(providers->get().size(), 1u);
    EXPECT_EQ(providers->get()[0]["name"], "remote");
    EXPECT_EQ(providers->get()[0]["vehicle-type"], "HTTP");
    // The refused choice of "Nope" has left the group on A.
    EXPECT_EQ(run(CoreMethod::proxyList)["proxies"]["Proxy"]["now"], "A");

    EXPECT_EQ(run(CoreMethod::trafficCurrent, {{"only-proxy", false}}),
              Json::parse(R"({"up":0.0,"down":0.0})"));
    // A provider that does not exist gives null, not an error.
    EXPECT_EQ(run(CoreMethod::providerGet, {{"name", "missing"}}), Json());
    // The results of these two calls are not compared. They only have to succeed, as run() throws
    // otherwise.
    run(CoreMethod::listenerStart);
    run(CoreMethod::configUpdate, {{"mode", "global"}, {"log-level", "info"}});
}

TEST_F(StandInCoreTest, LogEventsArriveInOrder) {
    // Registered before the core starts, so that no event can arrive unheard.
    test::RegisteredListener events;
    launch();
    init();
    writeConfig(kConfig);
    run(CoreMethod::configSetup, {{"selected-map", Json::object()}, {"options", Json::object()}});
    // Log events flow only from here on, so the setup above adds nothing to the list.
    run(CoreMethod::logStart);
    // The group starts on A, so each of the three choices is a real change and gives one line.
    for (const char* member : {"B", "DIRECT", "A"})
        run(CoreMethod::proxySelect, {{"group-name", "Proxy"}, {"proxy-name", member}});
    run(CoreMethod::providerUpdate, {{"name", "remote"}});
    // One line for the start, three for the choices and one loaded event make five.
    ASSERT_TRUE(waitUntil([&] { return events.listener.seen.size() == 5; }));
    const std::vector<std::string> expected = {"log:Log stream started", "log:Group Proxy now uses B",
                                               "log:Group Proxy now uses DIRECT",
                                               "log:Group Proxy now uses A", "loaded:remote"};
    EXPECT_EQ(events.listener.seen, expected);
}

TEST_F(StandInCoreTest, RejectsAnInvalidConfigurationWithTheParsersMessage) {
    launch();
    init();
    // The list is never closed, so the text fails in the YAML parser, before any check of its
    // content.
    writeConfig("proxies: [unclosed\n");
    auto setup =
        start(CoreMethod::configSetup, {{"selected-map", Json::object()}, {"options", Json::object()}});
    ASSERT_TRUE(waitUntil([&] { return setup->done(); }));
    try {
        setup->get();
        FAIL();
    } catch (const CoreMethodException& e) {
        EXPECT_EQ(e.code(), "config_rejected");
        // Only the name of the parser is looked for, because the rest of the wording belongs to
        // the library.
        EXPECT_NE(e.message().find("yaml-cpp"), std::string::npos) << e.message();
    }
    // Validation gives its verdict as a result: a text that describes the problem, or null for a
    // good file. The same invalid file that makes config.setup fail therefore does not make this
    // call throw.
    const Json verdict = run(CoreMethod::configValidate, {{"path", (home.home() / "config.yaml").string()}});
    EXPECT_TRUE(verdict.is_string());
    writeConfig(kConfig);
    EXPECT_EQ(run(CoreMethod::configValidate, {{"path", (home.home() / "config.yaml").string()}}), Json());
}

TEST_F(StandInCoreTest, ACallTimesOutAndItsLateAnswerIsDropped) {
    launch();
    auto c = start(CoreMethod::coreInitialized, nullptr, 2s);
    clock.advance(2s); // before the loop could read the core's answer
    // The clock ends the call by itself, so nothing has been read from the socket yet.
    ASSERT_TRUE(c->done());
    try {
        c->get();
        FAIL();
    } catch (const TimeoutException& e) {
        EXPECT_STREQ(e.what(), "Core method core.initialized timed out");
    }
    EXPECT_TRUE(log.contains("[APP] Core method core.initialized timed out after 2000ms"));
    // Lets the late answer come in, so that it meets a client that no longer waits for id "1".
    test::spinEvents(20);
    EXPECT_EQ(client.pendingCount(), 0u);
    EXPECT_EQ(run(CoreMethod::coreInitialized), Json(false)); // id "2" still gets its own answer
}

TEST_F(StandInCoreTest, ACoreThatDiesFailsEveryWaitingCall) {
    launch();
    // Stopped before the calls are made, so neither can be answered before the kill. SIGKILL also
    // ends a stopped process.
    core.signal(SIGSTOP); // it cannot answer any more
    auto a = start(CoreMethod::coreInitialized);
    auto b = start(CoreMethod::proxyList);
    core.signal(SIGKILL);
    ASSERT_TRUE(waitUntil([&] { return a->done() && b->done(); }));
    for (const auto& each : {a, b}) {
        try {
            each->get();
            FAIL();
        } catch (const CoreMethodException& e) {
            EXPECT_EQ(e.code(), "transport_disconnected");
        }
    }
}

TEST_F(StandInCoreTest, LargeAnswersArriveThroughSpillFiles) {
    auto env = QProcessEnvironment::systemEnvironment();
    // With a threshold of 0 even the smallest answer goes through a file. The variable has to be
    // set before the process starts.
    env.insert("ORBELLE_CORE_SPILL_BYTES", "0");
    launch(env);
    init(); // from here on every answer is spilled
    writeConfig(kConfig);
    run(CoreMethod::configSetup, {{"selected-map", Json::object()}, {"options", Json::object()}});
    EXPECT_EQ(run(CoreMethod::proxyList)["proxies"]["Proxy"]["now"], "A");
    EXPECT_EQ(run(CoreMethod::connectionList), Json::array()); // converted into connection records
    // The client deletes each file it has read, so the folder ends up empty.
    ASSERT_TRUE(waitUntil([&] { return std::filesystem::is_empty(home.responses()); }));
}

TEST_F(StandInCoreTest, AProcessThatIsNotTheStartedCoreIsRefused) {
    launch();
    CoreProcess stranger;
    // It connects to the same socket path, but its pid is not the one that launch() trusted.
    stranger.start(path);
    const std::string refused = "[APP] IPC peer refused: pid " + std::to_string(stranger.pid());
    ASSERT_TRUE(waitUntil([&] { return log.containsSubstring(refused); }, 10000));
    EXPECT_TRUE(stranger.exitedCleanly()); // the stand-in leaves when its socket closes
    // Refusing the stranger must not disturb the connection to the real core.
    EXPECT_EQ(run(CoreMethod::coreInitialized), Json(false));
    // This is the one request sent since the launch, so the stranger's visit has caused no other.
    EXPECT_EQ(spy->sent.size(), 1u);
}

TEST_F(StandInCoreTest, TheCoreLeavesOnSigtermAndWhenTheSocketCloses) {
    launch();
    core.signal(SIGTERM);
    EXPECT_TRUE(core.exitedCleanly());

    // The first transport has to give up the path before another one can listen on it.
    test::start(binding.close()); // a second core, then the application goes away
    auto next = IpcCoreTransport::create(path);
    test::start(next->open());
    CoreProcess second;
    second.start(path);
    // As in launch(), the pid is trusted right after the start, before the new connection is
    // handled.
    next->trustPeer(second.pid());
    ASSERT_TRUE(waitUntil([&] { return next->state() == DesktopTransportState::connected; }, 10000));
    test::start(next->close());
    EXPECT_TRUE(second.exitedCleanly());
}

} // namespace
} // namespace orbelle
