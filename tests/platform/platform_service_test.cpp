// The stand-in platform's API as a plain HTTP client sees it: the envelope, sessions, the account's
// records and profile, the origins' faults, and the demo line carrying a connection.
#include "tests/platform/platform_test_support.h"
#include "tools/orbelle-platform/platform_service.h"
#include "tools/orbelle-platform/socks5_line.h"

#include <QNetworkAccessManager>
#include <QNetworkProxy>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QTcpServer>
#include <QTcpSocket>

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

using namespace orbelle;
using namespace orbelle::standin;
using orbelle::test::platformWaitUntil;

namespace {

// A reply that never reached HTTP, such as a failed TLS handshake, keeps status 0, so tests on
// transport failures look at error instead.
struct Answer {
    int status = 0;
    QNetworkReply::NetworkError error = QNetworkReply::NoError;
    std::string body;
    std::map<std::string, std::string> headers; // names lower-cased
    // Passing false turns parse exceptions off: an HTML or empty body gives a discarded value, for
    // which is_object() is false. Indexing such a value by key still throws.
    nlohmann::json json() const { return nlohmann::json::parse(body, nullptr, false); }
};

// Gives each test a fresh platform, a service with two origins and one account, so sessions,
// faults and request logs do not leak between tests.
class PlatformServiceTest : public ::testing::Test {
protected:
    PlatformServiceTest() : service(platform, 2) {
        // The account is returned by reference and completed in place, so the profile and lines
        // set here are what the service hands out later.
        StandInAccount& demo = service.addAccount("demo@orbelle.test", "demo password");
        demo.profile = "proxies: []\n";
        demo.lines = {{"line-1", "Demo line", "Loopback", "zz", "Loopback"}};
    }

    // One exchange with origin `index` over a client that trusts only the stand-in's CA; the
    // request goes to 127.0.0.1 and verifies the origin's own name.
    Answer exchange(std::size_t index, const std::string& method, const std::string& target,
                    const std::string& authorization = {}, const std::string& body = {}) {
        // The connection needs only the origin's port. Its host name goes into the certificate
        // check and the Host header, so the test names never have to resolve.
        const QUrl origin(QString::fromStdString(service.origin(index)));
        QUrl url(QStringLiteral("https://127.0.0.1") + QString::fromStdString(target));
        url.setPort(origin.port());
        QNetworkRequest request(url);
        QSslConfiguration ssl = QSslConfiguration::defaultConfiguration();
        // This replaces the list rather than adding to it, which also drops the system's roots.
        ssl.setCaCertificates(platform.caCertificates());
        request.setSslConfiguration(ssl);
        request.setPeerVerifyName(origin.host());
        request.setRawHeader("Host", origin.authority().toUtf8());
        request.setRawHeader("Accept", "application/json");
        if (!authorization.empty())
            request.setRawHeader("Authorization", QByteArray::fromStdString(authorization));
        // The comma expression sets the content type before the post is sent. A method other than
        // POST goes out as a GET and its body is dropped.
        QNetworkReply* reply =
            method == "POST" ? (request.setHeader(QNetworkRequest::ContentTypeHeader, "application/json"),
                                manager.post(request, QByteArray::fromStdString(body)))
                             : manager.get(request);
        // The reply only advances while the event loop runs. A reply that never finishes ends the
        // test with an exception after the default 10 seconds.
        platformWaitUntil([&] { return reply->isFinished(); });
        Answer answer;
        // With no HTTP response the attribute is an invalid variant, and toInt() turns that into
        // 0.
        answer.status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
        answer.error = reply->error();
        answer.body = reply->readAll().toStdString();
        // Header names are case-insensitive, so lower-casing them lets the tests look them up with
        // one spelling.
        for (const auto& [name, value] : reply->rawHeaderPairs())
            answer.headers[name.toLower().toStdString()] = value.toStdString();
        reply->deleteLater();
        return answer;
    }

    // Returns the complete Authorization value, scheme included, ready to pass to exchange(). The
    // spaces around the email are deliberate: login has to succeed despite them.
    std::string signIn() {
        const Answer answer = exchange(0, "POST", "/api/v1/passport/app/login", {},
                                       R"({"email": "  demo@orbelle.test ", "password": "demo password"})");
        EXPECT_EQ(answer.status, 200) << answer.body;
        return answer.json()["data"]["auth_data"].get<std::string>();
    }

    // Order matters: the service is built on the platform, so the platform must be constructed
    // before it and destroyed after it.
    StandInPlatform platform;
    StandInPlatformService service;
    QNetworkAccessManager manager;
};

TEST_F(PlatformServiceTest, HealthNamesThePlatformOnEveryOrigin) {
    // An assertion, because the loop below indexes both origins and must not run with fewer.
    ASSERT_EQ(service.origins().size(), 2u);
    EXPECT_NE(service.origin(0), service.origin(1));
    for (std::size_t i = 0; i < 2; ++i) {
        const Answer answer = exchange(i, "GET", "/api/v1/client/health");
        EXPECT_EQ(answer.status, 200);
        // Comparing the whole object means an additional field under data fails the test too.
        EXPECT_EQ(answer.json()["data"], (nlohmann::json{{"status", "ok"}, {"platform_id", "orbelle-test"}}));
    }
    EXPECT_EQ(service.testHosts().at("api2.orbelle.test"), "127.0.0.1");
}

TEST_F(PlatformServiceTest, SignInOpensABearerSessionAndRecordsTheBody) {
    const std::string authorization = signIn();
    // Searching backwards from position 0 can match only at the start, which makes this a prefix
    // test. The prefix is 7 characters long, so a size above 7 means a token follows it.
    EXPECT_EQ(authorization.rfind("Bearer ", 0), 0u);
    EXPECT_GT(authorization.size(), 7u);
    EXPECT_EQ(service.sessionCount(), 1u);
    // A copy of origin 0's log, taken before the failing logins below add to it, so it holds the
    // one sign-in.
    const auto requests = service.requests(0);
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_EQ(requests[0].method, "POST");
    EXPECT_EQ(nlohmann::json::parse(requests[0].body)["password"], "demo password");

    // The email is accepted with stray spaces, but a single leading space in the password is
    // refused: passwords are compared exactly.
    const Answer wrong = exchange(0, "POST", "/api/v1/passport/app/login", {},
                                  R"({"email": "demo@orbelle.test", "password": " demo password"})");
    EXPECT_EQ(wrong.status, 422);
    EXPECT_EQ(wrong.json()["code"], "INVALID_CREDENTIALS");
    EXPECT_TRUE(wrong.json()["message"].is_string());
    EXPECT_TRUE(wrong.json()["errors"]["password"].is_array());
    // A body that cannot be parsed gets 400, unlike the 422 for readable but wrong credentials. A
    // known path with the wrong method gets 405 rather than NOT_FOUND.
    EXPECT_EQ(exchange(0, "POST", "/api/v1/passport/app/login", {}, "not json").status, 400);
    EXPECT_EQ(exchange(0, "GET", "/api/v1/passport/app/login").status, 405);
    EXPECT_EQ(exchange(0, "GET", "/api/v1/no/such/route").json()["code"], "NOT_FOUND");
}

TEST_F(PlatformServiceTest, AccountRoutesNeedALiveSession) {
    for (const char* route :
         {"user/getSubscribe", "user/app/catalog", "user/devices", "user/app/subscribe"}) {
        // The empty string makes exchange() leave the header out, while the second value is well
        // formed but belongs to no session. Both must give the same answer.
        for (const std::string authorization : {"", "Bearer unknown"}) {
            const Answer answer = exchange(1, "GET", std::string("/api/v1/") + route, authorization);
            EXPECT_EQ(answer.status, 401) << route;
            EXPECT_EQ(answer.json()["code"], "SESSION_INVALID") << route;
        }
    }
    // Opens the session directly on the service, without a login request. The same token must work
    // before closeSession() and fail after it.
    const std::string authorization = service.openSession("demo@orbelle.test");
    EXPECT_EQ(exchange(1, "GET", "/api/v1/user/devices", authorization).status, 200);
    service.closeSession(authorization);
    EXPECT_EQ(exchange(1, "GET", "/api/v1/user/devices", authorization).status, 401);
}

TEST_F(PlatformServiceTest, AccountRecordsDescribeTheSubscriptionLinesAndDevices) {
    const std::string authorization = signIn();
    // This second session is what makes the device list below hold two entries; without it the
    // counts would not match.
    const std::string other = service.openSession("demo@orbelle.test");

    // The session was opened through origin 0 and is used here on origin 1, so sessions must be
    // shared between origins.
    const nlohmann::json subscription =
        exchange(1, "GET", "/api/v1/user/getSubscribe", authorization).json()["data"];
    EXPECT_EQ(subscription["email"], "demo@orbelle.test");
    EXPECT_EQ(subscription["plan"]["name"], "Demo");
    // Summed as 64-bit values, since a quota like the 107374182400 in the profile test's header
    // does not fit in 32 bits.
    EXPECT_LT(subscription["u"].get<std::int64_t>() + subscription["d"].get<std::int64_t>(),
              subscription["transfer_enable"].get<std::int64_t>());
    EXPECT_EQ(subscription["subscribe_url"], service.subscriptionUrl(*service.account("demo@orbelle.test")));

    const nlohmann::json catalog =
        exchange(0, "GET", "/api/v1/user/app/catalog", authorization).json()["data"];
    ASSERT_EQ(catalog["lines"].size(), 1u);
    EXPECT_EQ(catalog["lines"][0]["name"], "Demo line");
    EXPECT_EQ(catalog["lines"][0]["key"], "line-1");

    const nlohmann::json devices = exchange(0, "GET", "/api/v1/user/devices", other).json()["data"];
    // Two open sessions count as two used devices, and one remaining puts the limit at three.
    ASSERT_EQ(devices["devices"].size(), 2u);
    EXPECT_EQ(devices["used"], 2);
    EXPECT_EQ(devices["remaining"], 1);
    // Counts the flags: with two sessions open exactly one device may be marked current. Which one
    // it is goes unchecked.
    int current = 0;
    for (const auto& device : devices["devices"])
        current += device["is_current"].get<bool>() ? 1 : 0;
    EXPECT_EQ(current, 1);
}

TEST_F(PlatformServiceTest, ProfileComesWithItsHeadersByTokenOrSession) {
    const StandInAccount& demo = *service.account("demo@orbelle.test");
    const std::string authorization = service.openSession(demo.email);
    // Both exchanges finish before the loop body first runs. The first also shows that a query
    // string after the token does not disturb the lookup.
    for (const Answer& answer : {exchange(0, "GET", "/s/" + demo.subscriptionToken + "?flag=clash"),
                                 exchange(1, "GET", "/api/v1/user/app/subscribe", authorization)}) {
        EXPECT_EQ(answer.status, 200);
        EXPECT_EQ(answer.body, demo.profile);
        EXPECT_EQ(answer.headers.at("subscription-userinfo"),
                  "upload=0; download=0; total=107374182400; expire=4102444800");
        // This is the extended filename form, in which %20 is a percent-encoded space, so the name
        // reads "Orbelle demo".
        EXPECT_EQ(answer.headers.at("content-disposition"), "attachment; filename*=UTF-8''Orbelle%20demo");
    }
    // An unknown token and an empty one both end in 404, so an empty token must not match an
    // account.
    EXPECT_EQ(exchange(0, "GET", "/s/unknown").status, 404);
    EXPECT_EQ(exchange(0, "GET", "/s/").status, 404);
}

TEST_F(PlatformServiceTest, EachOriginFailsAsItIsTold) {
    // An empty code means the answer carries none to compare, as with the HTML page and the
    // non-object body.
    struct Case {
        OriginFault fault;
        int status;
        std::string contentType;
        std::string code;
    };
    // Two of these faults answer 200, so a client cannot take the status alone as proof of a
    // usable answer.
    const std::vector<Case> cases = {
        {OriginFault::unavailable, 503, "application/json", "SERVICE_UNAVAILABLE"},
        {OriginFault::htmlPage, 200, "text/html; charset=utf-8", ""},
        {OriginFault::unauthorized, 401, "application/json", "ACCOUNT_SUSPENDED"},
        {OriginFault::nonObject, 200, "application/json", ""},
    };
    for (const Case& c : cases) {
        // The code argument shows up only in the unauthorized answer; unavailable reports
        // SERVICE_UNAVAILABLE although it is given the same string.
        service.setFault(0, c.fault, "ACCOUNT_SUSPENDED");
        const Answer failing = exchange(0, "GET", "/api/v1/client/health");
        EXPECT_EQ(failing.status, c.status);
        EXPECT_EQ(failing.headers.at("content-type"), c.contentType);
        // No fault may produce the shape of a healthy answer, an object whose data is an object.
        // The order of the tests matters, because indexing a body that is not JSON would throw.
        EXPECT_FALSE(failing.json().is_object() && failing.json().contains("data") &&
                     failing.json()["data"].is_object());
        if (!c.code.empty()) {
            EXPECT_EQ(failing.json()["code"], c.code);
        }
        // The other origin is untouched.
        EXPECT_EQ(exchange(1, "GET", "/api/v1/client/health").status, 200);
    }
    // A silent origin takes the request and never answers; the client gives up on its own.
    service.setFault(0, OriginFault::silent);
    const QUrl origin(QString::fromStdString(service.origin(0)));
    // The request is built by hand because exchange() waits for the reply to finish, which a
    // silent origin never lets happen.
    QNetworkRequest request(
        QUrl(QStringLiteral("https://127.0.0.1:%1/api/v1/client/health").arg(origin.port())));
    QSslConfiguration ssl = QSslConfiguration::defaultConfiguration();
    ssl.setCaCertificates(platform.caCertificates());
    request.setSslConfiguration(ssl);
    request.setPeerVerifyName(origin.host());
    // Taken before sending, since the log already holds the requests of the earlier cases.
    const std::size_t before = service.requests(0).size();
    QNetworkReply* silent = manager.get(request);
    // Waiting for the log to grow proves that the request arrived, so the missing reply is the
    // origin's silence and not a slow connection.
    platformWaitUntil([&] { return service.requests(0).size() > before; });
    // Gives an answer sent by mistake a chance to be delivered, for at most 50 ms.
    QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
    EXPECT_FALSE(silent->isFinished());
    silent->abort();
    silent->deleteLater();
    // Clearing the fault must bring the same origin back without a restart.
    service.setFault(0, OriginFault::none);
    EXPECT_EQ(exchange(0, "GET", "/api/v1/client/health").status, 200);
}

TEST_F(PlatformServiceTest, ACertificateFromAnotherAuthorityIsRefused) {
    // Never contacted; it only supplies a different authority's certificate. The peer name below
    // is still the right one, which leaves the authority as the reason for refusal.
    StandInPlatform stranger;
    const QUrl origin(QString::fromStdString(service.origin(0)));
    QNetworkRequest request(
        QUrl(QStringLiteral("https://127.0.0.1:%1/api/v1/client/health").arg(origin.port())));
    QSslConfiguration ssl = QSslConfiguration::defaultConfiguration();
    ssl.setCaCertificates(stranger.caCertificates());
    request.setSslConfiguration(ssl);
    request.setPeerVerifyName(origin.host());
    QNetworkReply* reply = manager.get(request);
    platformWaitUntil([&] { return reply->isFinished(); });
    EXPECT_EQ(reply->error(), QNetworkReply::SslHandshakeFailedError);
    reply->deleteLater();
}

// The demo line carries a connection to a loopback server, and only with the run's credentials.
TEST(StandInSocks5LineTest, RelaysAnAuthenticatedConnect) {
    QTcpServer destination;
    ASSERT_TRUE(destination.listen(QHostAddress::LocalHost));
    QByteArray received;
    // Plays the far end: it collects what arrives through the line and replies, so both directions
    // of the relay are exercised.
    QObject::connect(&destination, &QTcpServer::newConnection, &destination, [&] {
        QTcpSocket* peer = destination.nextPendingConnection();
        QObject::connect(peer, &QTcpSocket::readyRead, peer, [&received, peer] {
            received += peer->readAll();
            peer->write("pong");
        });
    });
    StandInSocks5Line line("demo-user", "demo-secret");
    ASSERT_TRUE(line.start());

    for (const bool rightPassword : {true, false}) {
        QTcpSocket socket;
        socket.setProxy(QNetworkProxy(QNetworkProxy::Socks5Proxy, "127.0.0.1", line.port(), "demo-user",
                                      rightPassword ? "demo-secret" : "wrong"));
        QByteArray answer;
        bool failed = false;
        // With a proxy set, connected is emitted only after the SOCKS5 negotiation succeeds, so
        // ping is never sent with the wrong password.
        QObject::connect(&socket, &QTcpSocket::connected, &socket, [&] { socket.write("ping"); });
        QObject::connect(&socket, &QTcpSocket::readyRead, &socket, [&] { answer += socket.readAll(); });
        QObject::connect(&socket, &QTcpSocket::errorOccurred, &socket, [&] { failed = true; });
        socket.connectToHost("127.0.0.1", destination.serverPort());
        // Either outcome ends the wait, so the refused attempt does not have to run into the
        // timeout.
        platformWaitUntil([&] { return failed || answer == "pong"; });
        EXPECT_EQ(failed, !rightPassword);
        EXPECT_EQ(answer, rightPassword ? QByteArray("pong") : QByteArray());
    }
    // Checked after both attempts: a single ping and one opened connection show that the refused
    // attempt never reached the destination.
    EXPECT_EQ(received, "ping");
    EXPECT_EQ(line.connectionsOpened(), 1u);
}

} // namespace
