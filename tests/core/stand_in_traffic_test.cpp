// The stand-in core carrying traffic on loopback: a child process with its mixed port, local upstream
// proxies and a local web server, driven over the socket like the application drives it.
#include "app/common/errors.h"
#include "app/core/desktop/ipc_core_transport.h"
#include "app/core/desktop/rpc_client.h"
#include "testing/loopback_servers.h"
#include "tests/core/recording_listener.h"
#include "tests/support/core_test_support.h"
#include "tests/support/fake_clock.h"
#include "tests/support/run_task.h"
#include "tests/support/stand_in_process.h"
#include "tools/orbelle-core/mixed_inbound.h"
#include "tools/orbelle-core/relay.h"

#include <QNetworkAccessManager>
#include <QNetworkProxy>
#include <QNetworkReply>

#include <gtest/gtest.h>

#include <algorithm>

namespace orbelle {
namespace {

using test::Json;
using test::TestUpstream;
using test::TestWebServer;
using test::waitUntil;

// Holds a finished reply by value, so a test can still check it after the client that made it is
// gone. The status stays 0 when no HTTP answer arrived, because an absent attribute converts to 0.
struct Fetched {
    QNetworkReply::NetworkError error = QNetworkReply::NoError;
    int status = 0;
    QByteArray body;
};

// One HTTP client per request, so that nothing (connections, proxy credentials) carries over.
class Client {
public:
    // The proxy is set on this manager alone, not for the whole application. With the default
    // empty user and password nothing answers a proxy that asks for credentials, so such a request
    // ends with an error.
    Client(QNetworkProxy::ProxyType type, quint16 port, const QString& user = {},
           const QString& password = {}) {
        QNetworkProxy proxy(type, "127.0.0.1", port, user, password);
        manager_.setProxy(proxy);
    }
    // Returns without waiting, so a test can act while the request is in flight. The client keeps
    // ownership: the returned pointer is valid until the next get() or until the client goes.
    QNetworkReply* get(const std::string& url) {
        reply_.reset(manager_.get(QNetworkRequest(QUrl(QString::fromStdString(url)))));
        return reply_.get();
    }
    // Needs a get() before it, since it reads through reply_. A reply that is still open after 10
    // s is recorded as a failure, and the test goes on with what has arrived. Reading drains the
    // body, so a second wait() would return an empty one.
    Fetched wait() {
        EXPECT_TRUE(waitUntil([&] { return reply_->isFinished(); }, 10000));
        return {reply_->error(), reply_->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt(),
                reply_->readAll()};
    }
    Fetched fetch(const std::string& url) {
        get(url);
        return wait();
    }

private:
    QNetworkAccessManager manager_;
    // Declared after the manager, so it is destroyed first. The reply then leaves its parent
    // manager before that one deletes its remaining children, and is not deleted twice.
    std::unique_ptr<QNetworkReply> reply_;
};

// Each test calls startCore() itself, because one of them needs its own environment for the child.
// The members build on each other in declaration order: the socket path needs the home, the
// binding needs the path, the client needs the binding, and the upstreams need the web server's
// port.
struct StandInTrafficTest : ::testing::Test {
    test::FakeClock clock; // the application's call deadlines stand still; the core answers at once
    test::TestHome home;
    std::string path = (home.root() / "TervaneSocket_7.sock").string();
    DesktopCoreTransportBinding binding{IpcCoreTransport::create(path)};
    CoreRpcClient client{binding};
    test::CoreProcess core;
    test::RegisteredListener events;

    TestWebServer web;
    TestUpstream socksUp{TestUpstream::Kind::socks5, web.port()};
    TestUpstream httpUp{TestUpstream::Kind::http, web.port()};
    QTcpServer silent; // accepts and never answers
    // No server of the fixture listens here, so a dial to the proxy Dead has nobody to answer it.
    // The next port is likewise left unused here, for the core to open.
    quint16 deadPort = test::freePort();
    quint16 mixedPort = test::freePort();

    // Has to run before config() is built, which writes the port the system picked for this server
    // into the proxy Silent.
    void SetUp() override { silent.listen(QHostAddress::LocalHost, 0); }
    // The client goes before the binding it runs on. In the test of the limit the binding has
    // already been closed when this runs, so close() is then called a second time.
    void TearDown() override {
        test::start(client.close());
        test::start(binding.close());
    }

    // The core with the configuration below, its log stream on and its mixed port open.
    void startCore(const QProcessEnvironment& env = QProcessEnvironment::systemEnvironment()) {
        // No event loop runs between this line and the check below, so open() has to finish at
        // once. The child gets the path afterwards and finds the socket in place.
        auto opened = test::start(binding.open());
        ASSERT_TRUE(opened->done());
        core.start(path, env);
        // The process id exists only once the child has started, and the connection is awaited
        // only after the binding has been told which process to expect.
        binding.trustPeer(core.pid());
        ASSERT_TRUE(waitUntil([&] { return binding.state() == DesktopTransportState::connected; }, 10000));
        // The order matters: the core learns its home directory, the configuration is written
        // there, and then the setup call makes the core load it. The log stream is switched on
        // before the listener, so that the "Listening on mixed port" line is caught for the
        // authentication test.
        run(CoreMethod::coreInit, {{"home-dir", home.home().string()}, {"version", 1}});
        test::writeFile(home.home() / "config.yaml", config());
        run(CoreMethod::configSetup, {{"selected-map", Json::object()}, {"options", Json::object()}});
        run(CoreMethod::logStart);
        run(CoreMethod::listenerStart);
    }
    // Builds the YAML from pieces because the ports are known only at run time. The first matching
    // rule wins, so blocked.pages.test meets the keyword rule before the suffix rule that would
    // send it to Proxy, and MATCH refuses what is left. Up stands first in the group and carries
    // its traffic until a test selects another member.
    std::string config() const {
        const auto port = [](quint16 p) { return std::to_string(p); };
        return "mixed-port: " + port(mixedPort) + R"(
mode: rule
log-level: debug
proxies:
  - {name: Up, type: socks5, server: 127.0.0.1, port: )" +
               port(socksUp.port()) + ", username: " + TestUpstream::kUser +
               ", password: " + TestUpstream::kPassword + R"(}
  - {name: Web, type: http, server: 127.0.0.1, port: )" +
               port(httpUp.port()) + R"(}
  - {name: Dead, type: socks5, server: 127.0.0.1, port: )" +
               port(deadPort) + R"(}
  - {name: Silent, type: http, server: 127.0.0.1, port: )" +
               port(silent.serverPort()) + R"(}
  - {name: Vm, type: vmess, server: 127.0.0.1, port: 1, uuid: x}
proxy-groups:
  - {name: Proxy, type: select, proxies: [Up, Web, Vm]}
rules:
  - DOMAIN-KEYWORD,blocked,REJECT
  - DOMAIN-SUFFIX,pages.test,Proxy
  - DOMAIN,exact.test,Web
  - IP-CIDR,127.0.0.0/8,DIRECT,no-resolve
  - MATCH,REJECT
)";
    }

    // Makes a call look synchronous: it runs the event loop until the answer is there and returns
    // it. A failed call throws CoreMethodException from get(), which the listener test catches.
    // The null default is for methods that take no arguments.
    Json run(CoreMethod method, Json arguments = nullptr) {
        auto c = test::start(client.invoke(method, std::move(arguments)));
        EXPECT_TRUE(waitUntil([&] { return c->done(); }, 10000)) << wireName(method);
        return c->get();
    }
    // The port is the web server's whatever the host, so the host name alone decides which rule a
    // request meets.
    std::string url(const std::string& host, const std::string& target = "/page") const {
        return "http://" + host + ":" + std::to_string(web.port()) + target;
    }
    // The temporary client lives until the end of the return statement, and fetch() waits for the
    // reply before that, so nothing is cut short.
    Fetched fetch(QNetworkProxy::ProxyType type, const std::string& host) {
        return Client(type, mixedPort).fetch(url(host));
    }
    // Searching backwards from position 0 can match only at the start, which makes this a "starts
    // with" test. It keeps other events that happen to contain the same text from counting as log
    // lines.
    bool logged(const std::string& part) const {
        return std::any_of(
            events.listener.seen.begin(), events.listener.seen.end(),
            [&](const std::string& e) { return e.rfind("log:", 0) == 0 && e.find(part) != e.npos; });
    }
    // The colon belongs in the prefix: "request:" does not count the "requestTraffic:" events,
    // which begin with the same word.
    std::size_t seen(const std::string& prefix) const {
        return std::count_if(events.listener.seen.begin(), events.listener.seen.end(),
                             [&](const std::string& e) { return e.rfind(prefix, 0) == 0; });
    }
};

// Checks the core's counters against what the web server itself received and sent. Equal numbers
// mean that the talk with the client's proxy protocol and with the upstream's handshake is left
// out of the count.
TEST_F(StandInTrafficTest, CarriesPagesWithBothProtocolsAndCountsTheBytes) {
    startCore();
    // Both protocols use the same port, so the core has to tell them apart by what the client
    // sends first.
    for (auto type : {QNetworkProxy::HttpProxy, QNetworkProxy::Socks5Proxy}) {
        const Fetched page = fetch(type, "www.pages.test");
        EXPECT_EQ(page.error, QNetworkReply::NoError) << type;
        EXPECT_EQ(page.body, TestWebServer::kPage) << type;
    }
    // Both went through the selected upstream, which was asked for the name.
    EXPECT_EQ(socksUp.targets, std::vector<std::string>({"www.pages.test", "www.pages.test"}));
    EXPECT_EQ(web.requests[0], "GET /page HTTP/1.1"); // rewritten for the origin server
    // Taken after the two proxied pages and before the direct one. It is used again further down,
    // when the web server's own counters have moved on, as the expected proxied share.
    const Json proxied = {{"up", web.received}, {"down", web.sent}};
    EXPECT_EQ(run(CoreMethod::trafficTotal, {{"only-proxy", false}}), proxied);

    // An address goes direct by the IP rule: counted in the total, not in the proxied share.
    EXPECT_EQ(fetch(QNetworkProxy::HttpProxy, "127.0.0.1").body, TestWebServer::kPage);
    // Still the two names from the loop, so the request for the address did not pass through the
    // SOCKS upstream.
    EXPECT_EQ(socksUp.targets.size(), 2u);
    EXPECT_EQ(run(CoreMethod::trafficTotal, {{"only-proxy", false}}),
              Json({{"up", web.received}, {"down", web.sent}}));
    // The direct page raised the total above, yet the proxied share has to equal the earlier
    // snapshot.
    EXPECT_EQ(run(CoreMethod::trafficTotal, {{"only-proxy", true}}), proxied);
    // The totals outlive the connections: all three exchanges are over and the list is empty, but
    // their bytes are still in the sum.
    const Json list = run(CoreMethod::connectionList);
    EXPECT_EQ(list["downloadTotal"], web.sent);
    EXPECT_EQ(list["connections"], Json::array());

    // A request event when each connection opened, a log line when it opened and when it closed.
    ASSERT_TRUE(waitUntil([&] { return seen("requestTraffic:") >= 3; }));
    // Exactly one event for each of the three fetches. The wait above is for the traffic events,
    // which can arrive after the replies have finished.
    EXPECT_EQ(seen("request:"), 3u);
    EXPECT_TRUE(logged("--> www.pages.test:" + std::to_string(web.port()) +
                       " match DomainSuffix(pages.test) using Proxy[Up]"));
    EXPECT_TRUE(
        logged("--> 127.0.0.1:" + std::to_string(web.port()) + " match IPCIDR(127.0.0.0/8) using DIRECT"));
    EXPECT_TRUE(logged("closed (closed): up "));

    run(CoreMethod::trafficReset);
    EXPECT_EQ(run(CoreMethod::trafficTotal, {{"only-proxy", false}}), Json({{"up", 0}, {"down", 0}}));
}

// The /hold page sends its first part and then waits for release(), which keeps the connection
// open for as long as the test needs to look at it.
TEST_F(StandInTrafficTest, ListsAConnectionWhileItIsOpen) {
    startCore();
    Client first(QNetworkProxy::Socks5Proxy, mixedPort);
    first.get(url("www.pages.test", "/hold"));
    ASSERT_TRUE(waitUntil([&] { return web.holding; }));
    const Json list = run(CoreMethod::connectionList);
    ASSERT_EQ(list["connections"].size(), 1u);
    const Json& c = list["connections"][0];
    EXPECT_EQ(c["metadata"]["host"], "www.pages.test");
    EXPECT_EQ(c["metadata"]["destinationPort"], std::to_string(web.port()));
    EXPECT_EQ(c["metadata"]["sourceIP"], "127.0.0.1");
    // The chain starts at the proxy that carries the stream and goes outwards to the group that
    // chose it.
    EXPECT_EQ(c["chains"], Json({"Up", "Proxy"}));
    EXPECT_EQ(c["rule"], "DomainSuffix");
    EXPECT_EQ(c["rulePayload"], "pages.test");
    // The request head has already passed to the web server, so the upload is above zero although
    // the page is unfinished.
    EXPECT_GT(c["upload"].get<long long>(), 0);
    EXPECT_FALSE(c["start"].get<std::string>().empty());
    EXPECT_EQ(run(CoreMethod::connectionCount), Json(1));

    web.release();
    EXPECT_EQ(first.wait().body, QByteArray(TestWebServer::kHeldStart) + TestWebServer::kHeldEnd);
    // Polled, because the client can have the whole body before the core has dropped the
    // connection from its list. Each poll is a complete call to the core.
    EXPECT_TRUE(waitUntil([&] { return run(CoreMethod::connectionCount) == Json(0); }));

    // Closed by its id, the client's exchange breaks off. The client is a plain socket: a network
    // manager sends an unanswered GET again on a new connection when its first one is closed, and
    // whether it does depends on the timing.
    QTcpSocket second;
    // The request line carries the whole URL, as a client writes it when it talks to an HTTP
    // proxy.
    const QByteArray request = "GET " + QByteArray::fromStdString(url("www.pages.test", "/hold")) +
                               " HTTP/1.1\r\nHost: www.pages.test\r\n\r\n";
    QObject::connect(&second, &QTcpSocket::connected, &second, [&] { second.write(request); });
    second.connectToHost(QHostAddress::LocalHost, mixedPort);
    ASSERT_TRUE(waitUntil([&] { return web.holding; }));
    // The first connection was seen to leave the list above, so entry 0 is the one the plain
    // socket opened.
    const std::string id = run(CoreMethod::connectionList)["connections"][0]["id"];
    run(CoreMethod::connectionClose, {{"id", id}});
    EXPECT_TRUE(waitUntil([&] { return second.state() == QAbstractSocket::UnconnectedState; }));
    EXPECT_EQ(run(CoreMethod::connectionCount), Json(0));
    web.release();
}

TEST_F(StandInTrafficTest, RulesRefuseAndUnsupportedProxiesFailClearly) {
    startCore();
    // Compared again after the refused requests: an unchanged number shows that none of them
    // reached the web server, whatever error the client saw.
    const std::size_t before = web.requests.size();
    // DOMAIN-KEYWORD before the suffix rule; MATCH,REJECT for everything else.
    for (const char* host : {"blocked.pages.test", "elsewhere.example"}) {
        // An HTTP client gets a status, so the refusal can be checked as 403. SOCKS5 has no HTTP
        // status to give, so there the test asks just for some error.
        const Fetched http = fetch(QNetworkProxy::HttpProxy, host);
        EXPECT_EQ(http.status, 403) << host;
        EXPECT_NE(fetch(QNetworkProxy::Socks5Proxy, host).error, QNetworkReply::NoError) << host;
    }
    EXPECT_EQ(web.requests.size(), before);
    // Waited for, because the log line travels over the application's socket and can arrive after
    // the client has its answer.
    EXPECT_TRUE(waitUntil([&] {
        return logged("--> blocked.pages.test:" + std::to_string(web.port()) +
                      " match DomainKeyword(blocked) using REJECT rejected");
    }));

    // The HTTP upstream carries what DOMAIN sends it.
    EXPECT_EQ(fetch(QNetworkProxy::Socks5Proxy, "exact.test").body, TestWebServer::kPage);
    EXPECT_EQ(httpUp.targets, std::vector<std::string>({"exact.test"}));

    // Selecting a proxy the core cannot carry is accepted. The failure shows with the first
    // request, as a 502 whose body names the proxy type.
    run(CoreMethod::proxySelect, {{"group-name", "Proxy"}, {"proxy-name", "Vm"}});
    const Fetched unsupported = fetch(QNetworkProxy::HttpProxy, "www.pages.test");
    EXPECT_EQ(unsupported.status, 502);
    EXPECT_EQ(unsupported.body, "The stand-in core cannot carry Vmess proxies\n");

    // Global mode sends everything, even what a rule rejects, through GLOBAL's member.
    run(CoreMethod::proxySelect, {{"group-name", "Proxy"}, {"proxy-name", "Up"}});
    // GLOBAL is not in the configuration; the core provides it. Its member here is itself a group,
    // so a request goes from GLOBAL to Proxy and on to Up, which is why Proxy is first set back
    // from Vm.
    run(CoreMethod::proxySelect, {{"group-name", "GLOBAL"}, {"proxy-name", "Proxy"}});
    run(CoreMethod::configUpdate, {{"mode", "global"}});
    // This host contains "blocked" and would be refused in rule mode.
    EXPECT_EQ(fetch(QNetworkProxy::HttpProxy, "blocked.example").body, TestWebServer::kPage);
    EXPECT_EQ(socksUp.targets.back(), "blocked.example");
    run(CoreMethod::configUpdate, {{"mode", "direct"}});
    // Direct mode involves no upstream that would take a made-up name, so the test uses an
    // address.
    EXPECT_EQ(fetch(QNetworkProxy::Socks5Proxy, "127.0.0.1").body, TestWebServer::kPage);
    EXPECT_TRUE(
        waitUntil([&] { return logged("--> 127.0.0.1:" + std::to_string(web.port()) + " using DIRECT"); }));
}

TEST_F(StandInTrafficTest, AuthenticationAndLanAccessFollowTheSettings) {
    startCore();
    // The update reaches the listener that is already running: the requests below meet the new
    // setting without a restart.
    run(CoreMethod::configUpdate, {{"authentication", {"user:pw"}}});
    for (auto type : {QNetworkProxy::HttpProxy, QNetworkProxy::Socks5Proxy}) {
        // For each protocol the three cases are no credentials, a wrong password and the right
        // pair. A new client for each keeps an accepted password from helping a later case.
        EXPECT_NE(Client(type, mixedPort).fetch(url("www.pages.test")).error, QNetworkReply::NoError) << type;
        EXPECT_NE(Client(type, mixedPort, "user", "wrong").fetch(url("www.pages.test")).error,
                  QNetworkReply::NoError)
            << type;
        EXPECT_EQ(Client(type, mixedPort, "user", "pw").fetch(url("www.pages.test")).body,
                  TestWebServer::kPage)
            << type;
    }
    // The loop asks just for some error because the two protocols fail in different ways. Over
    // HTTP the refusal must be the one that tells a client to ask for credentials.
    EXPECT_EQ(Client(QNetworkProxy::HttpProxy, mixedPort).fetch(url("www.pages.test")).error,
              QNetworkReply::ProxyAuthenticationRequiredError);
    EXPECT_TRUE(waitUntil([&] { return logged("authentication failed"); }));

    // Open to the network only when allowed; the port moves to the new address at once.
    EXPECT_TRUE(logged("Listening on mixed port " + std::to_string(mixedPort) + " at 127.0.0.1"));
    run(CoreMethod::configUpdate, {{"allow-lan", true}});
    EXPECT_TRUE(waitUntil(
        [&] { return logged("Listening on mixed port " + std::to_string(mixedPort) + " at 0.0.0.0"); }));
    // The wildcard address includes loopback, so the same client address still works after the
    // move, with the credentials set earlier.
    EXPECT_EQ(Client(QNetworkProxy::HttpProxy, mixedPort, "user", "pw").fetch(url("www.pages.test")).body,
              TestWebServer::kPage);
}

TEST_F(StandInTrafficTest, DelayTestsTimeARealRequest) {
    startCore();
    const std::string target = url("www.pages.test", "/generate_204");
    // Starts a test without waiting for it, so that all seven run at the same time. The timeout is
    // an argument for the core to apply; the client's own deadline stands still with the fake
    // clock.
    auto delay = [&](const char* proxy, int timeout = 5000) {
        return test::start(client.invoke(
            CoreMethod::proxyTestDelay, {{"proxy-name", proxy}, {"test-url", target}, {"timeout", timeout}}));
    };
    // The cases are a group, an HTTP upstream, a closed port, a server that never answers, an
    // unsupported type, a refusal and an unknown name. Silent gets 150 ms because nothing but the
    // timeout can end it.
    auto group = delay("Proxy"), viaHttp = delay("Web"), dead = delay("Dead"), silent = delay("Silent", 150),
         vm = delay("Vm"), reject = delay("REJECT"), missing = delay("Nope");
    ASSERT_TRUE(waitUntil([&] {
        return group->done() && viaHttp->done() && dead->done() && silent->done() && vm->done() &&
               reject->done() && missing->done();
    }));
    // The answer carries the name that was asked for, not that of the member Up which did the
    // work.
    EXPECT_EQ(group->get()["name"], "Proxy");
    EXPECT_EQ(group->get()["url"], target);
    // A success is at least 1, even over loopback, and -1 stands for a failed test, so the two
    // cannot be confused.
    EXPECT_GE(group->get()["value"].get<long long>(), 1);
    EXPECT_GE(viaHttp->get()["value"].get<long long>(), 1);
    for (const auto& failed : {dead, silent, vm, reject})
        EXPECT_EQ(failed->get()["value"], Json(-1));
    // One request through Up and one through Web. The tests that gave -1 never got as far as the
    // web server.
    EXPECT_EQ(std::count(web.requests.begin(), web.requests.end(), "HEAD /generate_204 HTTP/1.1"), 2);
    EXPECT_EQ(socksUp.targets, std::vector<std::string>({"www.pages.test"}));
    // An unknown name is an error of the call itself, unlike a proxy that exists and fails, which
    // is a normal answer with the value -1.
    try {
        missing->get();
        FAIL();
    } catch (const CoreMethodException& e) {
        EXPECT_EQ(e.code(), "proxy_not_found");
    }

    // An https URL: the probe opens TLS over the stream (here a server that only looks at it).
    QTcpServer tls;
    tls.listen(QHostAddress::LocalHost, 0);
    QByteArray hello;
    QObject::connect(&tls, &QTcpServer::newConnection, &tls, [&] {
        QTcpSocket* s = tls.nextPendingConnection();
        QObject::connect(s, &QTcpSocket::readyRead, s, [&hello, s] {
            hello += s->readAll();
            s->disconnectFromHost();
        });
    });
    // The server above lives in this process. run() keeps the event loop going while it waits, and
    // that is what lets the server accept and read during the call.
    const Json refused = run(CoreMethod::proxyTestDelay,
                             {{"proxy-name", "DIRECT"},
                              {"test-url", "https://127.0.0.1:" + std::to_string(tls.serverPort()) + "/"},
                              {"timeout", 5000}});
    EXPECT_EQ(refused["value"], Json(-1));
    // Stops the test here when nothing arrived, since the next line reads the first byte.
    ASSERT_FALSE(hello.isEmpty());
    EXPECT_EQ(hello[0], '\x16'); // a TLS handshake record
}

TEST_F(StandInTrafficTest, TheLimitHoldsAndStoppingClosesEverything) {
    auto env = QProcessEnvironment::systemEnvironment();
    env.insert("ORBELLE_CORE_MAX_CONNECTIONS", "1");
    startCore(env);
    // Opens a raw CONNECT tunnel and returns before it is established. The lambda keeps the bare
    // pointer because the owning one moves to the caller; the socket is also the context of the
    // connection, so the handler goes with it.
    auto tunnel = [&] {
        auto s = std::make_unique<QTcpSocket>();
        const QByteArray request =
            "CONNECT 127.0.0.1:" + QByteArray::number(web.port()) + " HTTP/1.1\r\n\r\n";
        QObject::connect(s.get(), &QTcpSocket::connected, s.get(),
                         [s = s.get(), request] { s->write(request); });
        s->connectToHost(QHostAddress::LocalHost, mixedPort);
        return s;
    };
    auto open = tunnel();
    ASSERT_TRUE(waitUntil([&] { return open->bytesAvailable() > 0; }));
    // Reads the answer away. The tunnel then stays open without traffic and takes up the single
    // place the limit allows.
    EXPECT_TRUE(open->readAll().startsWith("HTTP/1.1 200"));
    EXPECT_EQ(run(CoreMethod::connectionCount), Json(1));

    auto second = tunnel(); // over the limit: closed without an answer
    EXPECT_TRUE(waitUntil([&] { return second->state() == QAbstractSocket::UnconnectedState; }));
    // Bytes that arrived before a close would still be readable, so zero shows that the core sent
    // nothing at all.
    EXPECT_EQ(second->bytesAvailable(), 0);

    // Stopping does two things, checked one after the other: the open tunnel is closed, and a new
    // connection to the port is refused.
    run(CoreMethod::listenerStop);
    EXPECT_TRUE(waitUntil([&] { return open->state() == QAbstractSocket::UnconnectedState; }));
    EXPECT_EQ(run(CoreMethod::connectionCount), Json(0));
    auto refused = tunnel();
    EXPECT_TRUE(waitUntil([&] { return refused->error() == QAbstractSocket::ConnectionRefusedError; }));

    // A port taken by someone else fails the start.
    QTcpServer squatter;
    // Succeeds only because the core has given the port back.
    ASSERT_TRUE(squatter.listen(QHostAddress::LocalHost, mixedPort));
    try {
        run(CoreMethod::listenerStart);
        FAIL();
    } catch (const CoreMethodException& e) {
        EXPECT_EQ(e.code(), "listener_failed");
    }
    squatter.close();
    // A failed start leaves the core able to start again once the port is free. The new tunnel
    // also shows that the single place was freed by the stop.
    run(CoreMethod::listenerStart);
    auto again = tunnel();
    ASSERT_TRUE(waitUntil([&] { return again->bytesAvailable() > 0; }));
    EXPECT_TRUE(again->readAll().startsWith("HTTP/1.1 200"));

    // When the application goes, the core closes its connections on the way out.
    test::start(binding.close());
    EXPECT_TRUE(core.exitedCleanly());
    EXPECT_TRUE(waitUntil([&] { return again->state() == QAbstractSocket::UnconnectedState; }));
}

// Clients that never finish their greeting hold handshakes, not streams: requests beside them are
// carried, and the core closes the stalled ones after a short while.
TEST_F(StandInTrafficTest, StalledHandshakesLeaveRoomForRequests) {
    startCore();
    std::vector<std::unique_ptr<QTcpSocket>> stalled;
    // The one byte each socket sends is the SOCKS version. The number of methods that has to
    // follow never comes, so the handshake cannot go on.
    for (int i = 0; i < 320; ++i) {
        auto s = std::make_unique<QTcpSocket>();
        QObject::connect(s.get(), &QTcpSocket::connected, s.get(), [s = s.get()] { s->write("\x05"); });
        s->connectToHost(QHostAddress::LocalHost, mixedPort);
        stalled.push_back(std::move(s));
    }
    const auto connected = [&] {
        return std::all_of(stalled.begin(), stalled.end(),
                           [](const auto& s) { return s->state() == QAbstractSocket::ConnectedState; });
    };
    ASSERT_TRUE(waitUntil(connected, 10000));

    std::vector<std::unique_ptr<Client>> clients;
    for (int i = 0; i < 20; ++i) {
        // All 20 requests are started before the first is waited for, so they are in flight
        // together beside the stalled sockets.
        clients.push_back(std::make_unique<Client>(QNetworkProxy::HttpProxy, mixedPort));
        clients.back()->get(url("127.0.0.1"));
    }
    int carried = 0;
    for (auto& c : clients) {
        const Fetched f = c->wait();
        // The condition binds more tightly than the assignment, so this adds 1 for a good page and
        // 0 otherwise.
        carried += f.error == QNetworkReply::NoError && f.status == 200 ? 1 : 0;
    }
    EXPECT_EQ(carried, 20);

    const auto allClosed = [&] {
        return std::all_of(stalled.begin(), stalled.end(),
                           [](const auto& s) { return s->state() == QAbstractSocket::UnconnectedState; });
    };
    EXPECT_TRUE(waitUntil(allClosed, 5000));
}

// Two ends of one loopback connection.
struct SocketPair {
    QTcpServer server;
    std::unique_ptr<QTcpSocket> near = std::make_unique<QTcpSocket>(), far;
    // near is the end that dials and far the one the server accepted. The connection is completed
    // while waitUntil() runs the event loop.
    SocketPair() {
        server.listen(QHostAddress::LocalHost, 0);
        near->connectToHost(QHostAddress::LocalHost, server.serverPort());
        EXPECT_TRUE(waitUntil([&] { return server.hasPendingConnections(); }));
        far.reset(server.nextPendingConnection());
        // The accepted socket is a child of the server. Taking the parent away leaves the pointer
        // as its one owner, so a test can move that end into another object.
        far->setParent(nullptr);
    }
};

TEST(StandInTimeoutsTest, QuietStreamsAndHandshakesAreClosed) {
    using namespace standin;
    // The relay takes the two inner ends, user.far and destination.near. The test keeps the outer
    // ones and plays both the user and the destination.
    SocketPair user, destination;
    std::string relayEnd;
    Relay relay(
        std::move(user.far), std::move(destination.near), {}, {}, 30, [](qint64, qint64) {},
        [&](const std::string& why) { relayEnd = why; });
    // One byte has to cross first, which shows that the relay was working before the silence that
    // ends it.
    user.near->write("x");
    ASSERT_TRUE(waitUntil([&] { return destination.far->bytesAvailable() == 1; }));
    ASSERT_TRUE(waitUntil([&] { return !relayEnd.empty(); }));
    EXPECT_EQ(relayEnd, "idle");
    EXPECT_TRUE(waitUntil([&] { return user.near->state() == QAbstractSocket::UnconnectedState; }));
    EXPECT_TRUE(waitUntil([&] { return destination.far->state() == QAbstractSocket::UnconnectedState; }));

    SocketPair silent;
    std::string handshakeEnd;
    bool requested = false;
    // Gets a bare pointer, so the pair still owns the socket; the relay above took over its two
    // ends instead.
    MixedInbound inbound(
        silent.far.get(), {}, 30, [&](InboundRequest) { requested = true; },
        [&](const std::string& why) { handshakeEnd = why; });
    silent.near->write("\x05"); // half a greeting
    ASSERT_TRUE(waitUntil([&] { return !handshakeEnd.empty(); }));
    EXPECT_EQ(handshakeEnd, "handshake timed out");
    EXPECT_FALSE(requested);
    EXPECT_TRUE(waitUntil([&] { return silent.near->state() == QAbstractSocket::UnconnectedState; }));
}

// A client that floods while its request waits for a slow dial must not grow the core's memory.
TEST(StandInTimeoutsTest, AFloodWhileTheDialWaitsStaysBounded) {
    using namespace standin;
    SocketPair flood;
    bool requested = false;
    // The long limit keeps the handshake timeout out of this test. The callback only notes the
    // request and never answers it, which stands for a dial that is still under way.
    MixedInbound inbound(
        flood.far.get(), {}, 60000, [&](InboundRequest) { requested = true; }, [](const std::string&) {});
    flood.near->write("CONNECT example.test:443 HTTP/1.1\r\n\r\n");
    ASSERT_TRUE(waitUntil([&] { return requested; }));
    // 32 chunks of 1 MiB make 32 MiB, far more than the bound checked below.
    const QByteArray chunk(1024 * 1024, 'x');
    for (int i = 0; i < 32; ++i)
        flood.near->write(chunk);
    // Let the sockets move whatever they will; the waiting side must hold at most its read bound.
    waitUntil([] { return false; }, 500);
    // Without a bound on reading, the accepted socket would take in whatever arrives as the event
    // loop runs.
    EXPECT_LE(flood.far->bytesAvailable(), 64 * 1024);
    // More than half of the 32 MiB must still wait on the sender's side. This shows that the flood
    // was held back, not read and thrown away.
    EXPECT_GT(flood.near->bytesToWrite(), 16 * 1024 * 1024);
}

} // namespace
} // namespace orbelle
