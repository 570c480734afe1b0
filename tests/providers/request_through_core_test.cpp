// The application's own requests through the stand-in core's mixed port while proxying runs, and
// direct otherwise: the core's only route leads to an upstream proxy that records the names.
#include "app/core/desktop/ipc_core_transport.h"
#include "app/core/desktop/rpc_client.h"
#include "app/services/request.h"
#include "testing/loopback_servers.h"
#include "tests/support/core_test_support.h"
#include "tests/support/fake_clock.h"
#include "tests/support/run_task.h"
#include "tests/support/stand_in_process.h"
#include "tests/support/wait_task.h"

#include <gtest/gtest.h>

namespace orbelle {
namespace {

using test::Json;
using test::TestUpstream;
using test::TestWebServer;
using test::waitUntil;

// Answers the request layer's questions from plain fields that a test can flip between fetches.
// The defaults describe the proxied case: running, not suspended and not in safe mode. The port
// stays 0 until SetUp fills it in.
struct ThroughCoreReader final : RequestReader {
    bool safe = false, running = true, suspend = false;
    int port = 0;
    std::optional<ProxyCredentials> credentials;
    bool safeMode() const override { return safe; }
    bool isStart() const override { return running; }
    bool suspended() const override { return suspend; }
    int mixedPort() const override { return port; }
    std::optional<ProxyCredentials> proxyCredentials() const override { return credentials; }
    bool checkCertificate() const override { return true; }
    std::string userAgent() const override { return "Meta/1.19.33 Orbelle/v1.0.0 Platform/linux"; }
    PackageInfo packageInfo() const override { return {}; }
    std::shared_ptr<PlatformApi> platformApi() const override { return nullptr; }
    std::optional<std::string> accountSubscriptionUrl() const override { return std::nullopt; }
    std::optional<std::string> sessionToken() const override { return std::nullopt; }
};

// Member order matters, as later members are built from earlier ones: path needs home, binding
// needs path, client needs binding, and upstream needs web's port. Destruction runs in reverse, so
// the core process object goes before the client and the binding.
struct RequestThroughCoreTest : ::testing::Test {
    test::FakeClock clock;
    test::TestHome home;
    std::string path = (home.root() / "TervaneSocket_9.sock").string();
    DesktopCoreTransportBinding binding{IpcCoreTransport::create(path)};
    CoreRpcClient client{binding};
    test::CoreProcess core;
    TestWebServer web;
    TestUpstream upstream{TestUpstream::Kind::socks5, web.port()};
    // Used twice, in the reader and in the core's config, so that requests go to the port the core
    // listens on.
    quint16 mixedPort = test::freePort();
    std::shared_ptr<ThroughCoreReader> reader = std::make_shared<ThroughCoreReader>();
    // Optional, so the overrides can begin in SetUp and end in TearDown before the connection is
    // closed.
    std::optional<ServiceScope> overrides;

    void SetUp() override {
        reader->port = mixedPort;
        overrides.emplace(std::vector<ServiceOverride>{
            requestService.overrideWithInstance(std::make_shared<Request>()),
            httpOverridesService.overrideWithValue(std::make_shared<TervaneHttpOverrides>(reader))});
        // Comes after the scope is in place, so that the reader is set on the Request installed
        // just above.
        request().setReader(reader);
    }
    void TearDown() override {
        // The overrides end first, then the client closes, and last the binding it was built on.
        overrides.reset();
        test::start(client.close());
        test::start(binding.close());
    }

    // Brings the core up in dependent steps: open the binding, start the process on the same path,
    // wait for the connection, initialise, write the config, load it, then start the listener. It
    // returns void because the ASSERT macros require that.
    void startCore(const std::string& authentication = {}) {
        ASSERT_TRUE(test::start(binding.open())->done());
        core.start(path);
        // The pid exists only once the process has started, so this cannot move above core.start.
        binding.trustPeer(core.pid());
        ASSERT_TRUE(waitUntil([&] { return binding.state() == DesktopTransportState::connected; }, 10000));
        run(CoreMethod::coreInit, {{"home-dir", home.home().string()}, {"version", 1}});
        std::string config = "mixed-port: " + std::to_string(mixedPort) + "\nmode: rule\n";
        // An empty argument leaves the whole block out. The single quotes keep an entry full of
        // colons, such as us:er@x:pa:ss@y, one YAML string.
        if (!authentication.empty()) config += "authentication:\n  - '" + authentication + "'\n";
        // The single MATCH rule has no condition, so whatever the core routes goes to Up and
        // leaves its host name in upstream.targets.
        config += "proxies:\n  - {name: Up, type: socks5, server: 127.0.0.1, port: " +
                  std::to_string(upstream.port()) + ", username: " + TestUpstream::kUser +
                  ", password: " + TestUpstream::kPassword + "}\nrules:\n  - MATCH,Up\n";
        // Goes into the directory that coreInit was given as home-dir, and before configSetup is
        // called.
        test::writeFile(home.home() / "config.yaml", config);
        run(CoreMethod::configSetup, {{"selected-map", Json::object()}, {"options", Json::object()}});
        run(CoreMethod::listenerStart);
    }
    // Invokes one core method and waits up to ten seconds for it; a timeout is reported with the
    // method's wire name.
    void run(CoreMethod method, Json arguments = nullptr) {
        auto c = test::start(client.invoke(method, std::move(arguments)));
        ASSERT_TRUE(waitUntil([&] { return c->done(); }, 10000)) << wireName(method);
        c->get();
    }
    std::string fetch(const std::string& host) {
        const std::string url = "http://" + host + ":" + std::to_string(web.port()) + "/page";
        return test::waitTask(request().getTextResponseForUrl(url)).data;
    }
};

TEST_F(RequestThroughCoreTest, RunningRequestsGoThroughTheCoreOtherwiseDirect) {
    startCore();
    EXPECT_EQ(fetch("localhost"), TestWebServer::kPage);
    EXPECT_EQ(upstream.targets, std::vector<std::string>{"localhost"}); // the core carried it

    EXPECT_EQ(fetch("127.0.0.1"), TestWebServer::kPage); // the local address never takes the proxy
    // The page must still arrive while the upstream's list stays at the one name from the first
    // fetch, which shows that the request bypassed the core.
    const auto direct = [&](const char* why) {
        EXPECT_EQ(fetch("localhost"), TestWebServer::kPage) << why;
        EXPECT_EQ(upstream.targets.size(), 1u) << why;
    };
    // One condition is changed at a time and put back before the next, so each direct fetch has a
    // single cause.
    reader->running = false;
    direct("stopped");
    reader->running = true;
    reader->suspend = true;
    direct("suspended");
    reader->suspend = false;
    reader->safe = true;
    direct("safe mode");
    reader->safe = false;
    EXPECT_EQ(fetch("localhost"), TestWebServer::kPage);
    // With all the flags restored the proxy is used again, so the reader is asked anew for later
    // requests.
    EXPECT_EQ(upstream.targets.size(), 2u);
}

TEST_F(RequestThroughCoreTest, CredentialsWithColonsAndAtSignsStillPass) {
    startCore("us:er@x:pa:ss@y");
    // The same pair the core was configured with. Both parts contain a colon, so the joined text
    // cannot be split reliably: cutting at the first colon would give the name "us".
    reader->credentials = ProxyCredentials{"us:er@x", "pa:ss@y"};
    EXPECT_EQ(fetch("localhost"), TestWebServer::kPage);
    EXPECT_EQ(upstream.targets, std::vector<std::string>{"localhost"});
    // The credentials appear unescaped, so the host begins after the last at sign: us:er@x:pa:ss@y
    // comes before it and localhost with the mixed port after it.
    EXPECT_EQ(TervaneHttpOverrides::findProxyForReader(*reader, QUrl("http://localhost/")),
              "PROXY us:er@x:pa:ss@y@localhost:" + std::to_string(mixedPort));
}

} // namespace
} // namespace orbelle
