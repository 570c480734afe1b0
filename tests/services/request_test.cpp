#include "app/common/errors.h"
#include "app/l10n/app_localizations.h"
#include "app/l10n/error_messages.h"
#include "app/models/profile.h"
#include "app/services/request.h"
#include "tests/support/capture_log.h"
#include "tests/support/fake_clock.h"
#include "tests/support/http_test_server.h"
#include "tests/support/request_test_support.h"
#include "tests/support/run_task.h"
#include "tests/support/wait_task.h"
#include "tools/orbelle-platform/subscription_seal.h"

#include <QCoreApplication>
#include <QElapsedTimer>

#include <gtest/gtest.h>
#include <zlib.h>

namespace orbelle {
namespace {

using namespace std::chrono_literals;
using test::HttpTestServer;

QByteArray requestGzip(const QByteArray& plain) {
    z_stream z{};
    deflateInit2(&z, Z_DEFAULT_COMPRESSION, Z_DEFLATED, 31, 8, Z_DEFAULT_STRATEGY);
    QByteArray out(static_cast<qsizetype>(deflateBound(&z, plain.size()) + 32), '\0');
    z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(plain.data()));
    z.avail_in = static_cast<uInt>(plain.size());
    z.next_out = reinterpret_cast<Bytef*>(out.data());
    z.avail_out = static_cast<uInt>(out.size());
    deflate(&z, Z_FINISH);
    out.resize(static_cast<qsizetype>(z.total_out));
    deflateEnd(&z);
    return out;
}

template <class T> std::exception_ptr requestFailureOf(QCoro::Task<T> task) {
    try {
        test::waitTask(std::move(task));
    } catch (...) {
        return std::current_exception();
    }
    return nullptr;
}

struct RequestTest : ::testing::Test {
    void SetUp() override { AppLocalizations::load("en"); }
    test::FakeClock clock;
    test::InstalledRequestReader state;
    HttpTestServer server;
    test::CaptureLog log;
};

TEST_F(RequestTest, UserInformationBecomesTheBasicHeader) {
    server.route("/sub", {200, {}, "proxies: []"});
    const std::string port = std::to_string(server.port());
    const FileResponse r =
        test::waitTask(request().getFileResponseForUrl("http://us%40er:pa%3Ass@127.0.0.1:" + port + "/sub"));
    EXPECT_EQ(r.data, "proxies: []");
    ASSERT_EQ(server.requests.size(), 1u);
    // The decoded user name, a colon and the decoded password (which holds the second colon).
    EXPECT_EQ(server.requests[0].headers["authorization"],
              "Basic " + QByteArray("us@er:pa:ss").toBase64().toStdString());
    EXPECT_EQ(server.requests[0].headers["user-agent"], "Meta/1.19.33 Orbelle/v1.2.3 Platform/linux");

    struct Case {
        std::string url, header, fetched;
    };
    for (const Case& c : {
             Case{"http://127.0.0.1/a", "", "http://127.0.0.1/a"},
             Case{"https://u:p@example.com/s?x=1", "Basic dTpw", "https://example.com/s?x=1"},
             Case{"https://a%zz:b@example.com/", "Basic " + QByteArray("a%zz:b").toBase64().toStdString(),
                  "https://example.com/"},
         }) {
        const auto [headers, uri] = Request::downloadTarget(c.url);
        EXPECT_EQ(headers.empty() ? std::string() : headers[0].second, c.header) << c.url;
        EXPECT_EQ(uri.toString(QUrl::FullyEncoded).toStdString(), c.fetched) << c.url;
    }
}

TEST_F(RequestTest, ABodyStillArrivingAfterTwentySecondsFailsAsATimeOut) {
    server.route("/slow", {200, {}, QByteArray(4096, 'x'), true});
    auto settled = startSettled(request().getFileResponseForUrl(
        "http://secret:pw@127.0.0.1:" + std::to_string(server.port()) + "/slow"));
    QElapsedTimer waited;
    waited.start();
    while (server.requests.empty() && waited.elapsed() < 10000)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    ASSERT_FALSE(server.requests.empty());
    for (int i = 0; i < 20; ++i)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    clock.advance(19s);
    QCoreApplication::processEvents();
    EXPECT_FALSE(settled->done());
    clock.advance(1s);
    for (int i = 0; i < 100 && !settled->done(); ++i)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    ASSERT_TRUE(settled->done());
    const auto e =
        test::errorOfType<RequestException>(*settled, RequestException(RequestFailureKind::unknown));
    EXPECT_EQ(e.kind(), RequestFailureKind::receiveTimeout);
    EXPECT_EQ(e.message().find("secret"), std::string::npos) << e.message();
    EXPECT_EQ(userFacingErrorMessage(e, currentAppLocalizations()),
              "The request timed out. Check your network or proxy, then try again");
    EXPECT_TRUE(log.containsSubstring("getFileResponseForUrl error RequestException(receiveTimeout"));
}

TEST_F(RequestTest, BodiesAreHandedOverAsReceivedAndUnlabelledCompressionIsUndone) {
    const QByteArray plain = "mixed-port: 7890\nproxies: []\n";
    const QByteArray zlib = qCompress(plain).mid(4); // without Qt's length prefix
    ASSERT_EQ(static_cast<unsigned char>(zlib[0]), 0x78);
    const QByteArray badGzip = QByteArray("\x1f\x8b\x08garbage", 10);
    server.route("/gz", {200, {}, requestGzip(plain)});
    server.route("/zlib", {200, {}, zlib});
    server.route("/bad", {200, {}, badGzip});
    server.route("/labelled", {200, {{"Content-Encoding", "gzip"}}, requestGzip(plain)});

    const auto fetched = [&](const std::string& path) {
        return test::waitTask(request().getFileResponseForUrl(server.url(path))).data.value_or("");
    };
    EXPECT_EQ(Request::decompressUnlabeled(fetched("/gz")), plain);
    EXPECT_EQ(Request::decompressUnlabeled(fetched("/zlib")), plain);
    EXPECT_EQ(Request::decompressUnlabeled(fetched("/bad")), badGzip);
    EXPECT_EQ(fetched("/labelled"), plain); // declared compression is undone by the client
}

TEST_F(RequestTest, FileNamesComeFromTheContentDisposition) {
    struct Case {
        std::string header;
        std::optional<std::string> name;
    };
    int n = 0;
    for (const Case& c : {
             Case{"attachment; filename*=UTF-8''%E9%85%8D%E7%BD%AE.yaml; filename=\"plain.yaml\"",
                  "配置.yaml"},
             Case{"attachment; filename=\"plain.yaml\"", "plain.yaml"},
             Case{"attachment", std::nullopt},
         }) {
        const std::string path = "/d" + std::to_string(n++);
        server.route(path, {200, {{"Content-Disposition", c.header}}, "x"});
        const FileResponse r = test::waitTask(request().getFileResponseForUrl(server.url(path)));
        EXPECT_EQ(Request::getFileNameForDisposition(r.header("content-disposition")), c.name) << c.header;
    }
    EXPECT_EQ(Request::getFileNameForDisposition(std::nullopt), std::nullopt);
}

TEST_F(RequestTest, AnEncryptedSubscriptionArrivesDecryptedAndAFailedStatusIsAFailure) {
    server.route("/s/tok123",
                 {200, {}, QByteArray::fromStdString(standin::sealSubscription("tok123", "proxies: [a]"))});
    const FileResponse r = test::waitTask(request().getFileResponseForUrl(server.url("/s/tok123")));
    EXPECT_EQ(r.data, "proxies: [a]");

    const auto failure = requestFailureOf(request().getTextResponseForUrl(server.url("/missing")));
    ASSERT_TRUE(failure);
    try {
        std::rethrow_exception(failure);
    } catch (const RequestException& e) {
        EXPECT_EQ(e.kind(), RequestFailureKind::badResponse);
        EXPECT_EQ(e.statusCode(), 404);
    }
    EXPECT_TRUE(log.containsSubstring("getTextResponseForUrl error RequestException(badResponse"));
}

// A platform client that manages one address and remembers how it was asked.
struct RequestManagingPlatform final : PlatformApi {
    std::string managed;
    std::vector<std::pair<std::optional<std::string>, std::string>> asked; // token, user agent
    bool managesSubscription(const std::string& url) const override { return url == managed; }
    QCoro::Task<FileResponse> downloadSubscription(std::string, std::optional<std::string> token,
                                                   std::string userAgent) override {
        asked.emplace_back(std::move(token), std::move(userAgent));
        co_return FileResponse{QByteArray("from the platform"), {}};
    }
};

TEST_F(RequestTest, AManagedAddressGoesToThePlatformWithTheAccountsToken) {
    auto platform = std::make_shared<RequestManagingPlatform>();
    platform->managed = "https://sub.example.com/s/abc";
    state->api = platform;
    state->token = "session-1";
    state->subscriptionUrl = platform->managed;
    EXPECT_EQ(request().platformApi(), platform);
    EXPECT_EQ(test::waitTask(request().getFileResponseForUrl(platform->managed)).data, "from the platform");
    state->subscriptionUrl = "https://sub.example.com/s/other"; // not the account's subscription
    test::waitTask(request().getFileResponseForUrl(platform->managed));
    ASSERT_EQ(platform->asked.size(), 2u);
    EXPECT_EQ(platform->asked[0].first, "session-1");
    EXPECT_EQ(platform->asked[0].second, state->ua);
    EXPECT_EQ(platform->asked[1].first, std::nullopt);
    EXPECT_TRUE(server.requests.empty());

    state->api = nullptr; // the signed-in configuration has none: the default client manages nothing
    EXPECT_EQ(request().platformApi(), defaultPlatformApi());
}

} // namespace
} // namespace orbelle
