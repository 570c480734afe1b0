/*
 * Tests which servers the program's HTTP clients trust and when requests go through the local
 * proxy. Splitting a certificate list and choosing the proxy are checked as plain functions,
 * without a network. The TLS tests run a local server with a certificate from a test authority,
 * then change one thing at a time: the checking switch, the client used, or the list of trusted
 * roots. Trusted roots live in Qt's process-wide default TLS configuration, so the tests that add
 * one save that configuration and restore it before they end.
 */
#include "app/common/app_path.h"
#include "app/common/errors.h"
#include "app/platform/platform_http.h"
#include "app/services/app_update.h"
#include "app/services/request.h"
#include "app/services/request_detail.h"
#include "tests/support/capture_log.h"
#include "tests/support/fake_clock.h"
#include "tests/support/request_test_support.h"
#include "tests/support/temp_dir.h"
#include "tests/support/wait_task.h"
#include "tools/orbelle-platform/platform_keys.h"
#include "tools/orbelle-platform/platform_server.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QSslConfiguration>

#include <gtest/gtest.h>

namespace orbelle {
namespace {

TEST(HttpOverridesTest, ACertificateListSplitsIntoWholeCertificatesInOrder) {
    // Not real certificates: splitting goes by the begin and end lines, so a short numbered body
    // is enough to tell the blocks and their order apart.
    const auto block = [](int i) {
        return "-----BEGIN CERTIFICATE-----\nMII" + QByteArray::number(i) + "\n-----END CERTIFICATE-----\n";
    };
    QByteArray five = "# a comment before\n";
    for (int i = 0; i < 5; ++i)
        five += block(i);
    // `parts` is the number asked for and `most` the largest number allowed back. Asking for 0 may
    // give no more than one part, and asking for 9 with five certificates no more than six.
    struct {
        QByteArray pem;
        int parts;
        std::size_t most;
    } cases[] = {{"", 4, 1},
                 {block(0), 4, 2},
                 {five, 4, 4},
                 {five, 1, 1},
                 {five, 0, 1},
                 {five, 9, 6},
                 {"no certificate here", 3, 1}};
    for (const auto& c : cases) {
        const std::vector<QByteArray> parts = splitPemCertificates(c.pem, c.parts);
        // Even an empty list gives one part, so a caller can count on having a first one.
        ASSERT_FALSE(parts.empty());
        EXPECT_LE(parts.size(), c.most) << c.pem.size() << " in " << c.parts;
        QByteArray joined;
        for (const QByteArray& part : parts) {
            joined += part;
            // No certificate is cut: every part holds as many begin lines as end lines.
            EXPECT_EQ(part.count("-----BEGIN CERTIFICATE-----"), part.count("-----END CERTIFICATE-----"));
        }
        // Joining the parts must give back the input byte for byte, which covers the order and the
        // comment ahead of the first certificate.
        EXPECT_EQ(joined, c.pem);
    }
    // The upper bounds alone would let everything stay in one part. Three is the least accepted,
    // which leaves room for an uneven split of five such as 2, 2 and 1.
    EXPECT_GE(splitPemCertificates(five, 4).size(), 3u);
}

TEST(HttpOverridesTest, TheProxyRuleFollowsTheStateOfTheMoment) {
    test::FakeRequestReader r;
    r.running = true;
    // Refers to the reader instead of copying it, so each change below counts from the next call
    // on.
    const auto rule = [&](const char* url) { return TervaneHttpOverrides::findProxyForReader(r, QUrl(url)); };
    EXPECT_EQ(rule("https://example.com/a"), "PROXY localhost:7890");
    EXPECT_EQ(rule("http://localhost:8080/"), "PROXY localhost:7890"); // the name is not exempted
    // The loopback address goes direct, unlike the name localhost just above.
    EXPECT_EQ(rule("http://127.0.0.1:8080/"), "DIRECT");
    r.credentials = ProxyCredentials{"user", "pass"};
    EXPECT_EQ(rule("https://example.com/a"), "PROXY user:pass@localhost:7890");
    struct Case {
        const char* name;
        bool safe, running, suspend;
    };
    // Each case has a single reason to go direct while the other two values would allow the proxy.
    // The credentials set above stay in place and must not bring the proxy back.
    for (const Case& c : {Case{"safe mode", true, true, false}, Case{"stopped", false, false, false},
                          Case{"suspended", false, true, true}}) {
        r.safe = c.safe;
        r.running = c.running;
        r.suspend = c.suspend;
        EXPECT_EQ(rule("https://example.com/a"), "DIRECT") << c.name;
    }
}

standin::StandInRoute overridesRoute(std::string body) {
    standin::StandInRoute route;
    route.body = std::move(body);
    route.contentType = "text/plain";
    return route;
}

// The program's paths in `dir`: its executable, and so its assets, under bin/.
AppPath::Platform pathsUnder(const test::TempDir& dir) {
    AppPath::Platform p;
    // Copied into each function that uses it, so the paths do not depend on the directory object
    // still being there.
    const std::string root = dir.path().string();
    p.supportDirectory = [root] { return root + "/home"; };
    p.temporaryDirectory = [root] { return root + "/tmp"; };
    p.downloadDirectory = []() -> std::optional<std::string> { return std::nullopt; };
    p.cacheDirectory = [root] { return root + "/cache"; };
    p.executablePath = [root] { return root + "/bin/orbelle"; };
    return p;
}

// A TLS server whose certificate no system root vouches for.
struct HttpOverridesTlsTest : ::testing::Test {
    test::FakeClock clock;
    // The order of these members matters: the authority issues the certificate, and the server is
    // built from the certificate and its key.
    standin::TestCertificateAuthority ca;
    // Issued for the very name the tests connect to, so the name matches and the unknown issuer is
    // what remains to be refused.
    standin::TestCertificateAuthority::Issued issued = ca.issueServerCertificate({"localhost"});
    standin::StandInPlatformServer server{issued.certificate, issued.key};
    test::InstalledRequestReader state;
    test::CaptureLog log;

    void SetUp() override {
        ASSERT_TRUE(server.start());
        server.setRoute("/x", overridesRoute("hello"));
    }
    std::string url(const std::string& path) const {
        return "https://localhost:" + std::to_string(server.serverPort()) + path;
    }
    // Returns the failure as a value so that a test can go on and inspect it; null means that the
    // request succeeded.
    std::exception_ptr failureOfText(const std::string& path) {
        try {
            test::waitTask(request().getTextResponseForUrl(url(path)));
        } catch (...) {
            return std::current_exception();
        }
        return nullptr;
    }
    // The whole line as it is logged, with the server's port of this run and the state of the
    // checking switch.
    std::string warningLine(bool check) const {
        return "untrusted certificate for localhost:" + std::to_string(server.serverPort()) +
               " issued by Orbelle stand-in test CA, check: " + (check ? "true" : "false");
    }
};

TEST_F(HttpOverridesTlsTest, AnUntrustedCertificatePassesOnlyWithCheckingOff) {
    const std::exception_ptr refused = failureOfText("/x");
    ASSERT_TRUE(refused);
    try {
        // An exception of another type is not caught below and fails the test by leaving it.
        std::rethrow_exception(refused);
    } catch (const RequestException& e) {
        EXPECT_EQ(e.kind(), RequestFailureKind::badCertificate);
    }
    EXPECT_TRUE(log.contains("[APP] " + std::string(warningLine(true))));

    // With checking off the same server is accepted, but the warning is still logged, now with
    // false at its end.
    state->check = false;
    EXPECT_EQ(test::waitTask(request().getTextResponseForUrl(url("/x"))).data, "hello");
    EXPECT_TRUE(log.contains("[APP] " + std::string(warningLine(false))));
}

TEST_F(HttpOverridesTlsTest, TheReleaseAndPlatformClientsNeverAcceptIt) {
    state->check = false;
    // A well-formed checksum list, a 64-digit hash and a file name, so that a client which did
    // accept the certificate would find something to read.
    server.setRoute("/o/r/releases/download/v1.0.0/SHA256SUMS",
                    overridesRoute(std::string(64, 'a') + "  f.deb\n"));
    request().setCodeHost({"https://localhost:1", url(""), "o", "r"});
    test::TempDir dir;
    try {
        test::waitTask(request().downloadVerifiedRelease("v1.0.0", "f.deb", dir.path().string()));
        // Reached only if the download returned without throwing.
        ADD_FAILURE() << "the release client accepted the certificate";
    } catch (const RequestException& e) {
        EXPECT_EQ(e.kind(), RequestFailureKind::badCertificate);
    }

    PlatformHttpClient platform{PlatformHttpOptions{}};
    // The caller owns the reply. Declared after the client, it is destroyed before it.
    std::unique_ptr<QNetworkReply> reply(
        platform.get(platform.request(QUrl(QString::fromStdString(url("/x"))))));
    QElapsedTimer waited;
    waited.start();
    // The reply can finish only while events are processed. The limit of ten seconds keeps a lost
    // reply from hanging the test, and the assertion after the loop then reports it.
    while (!reply->isFinished() && waited.elapsed() < 10000)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    ASSERT_TRUE(reply->isFinished());
    EXPECT_EQ(reply->error(), QNetworkReply::SslHandshakeFailedError);
    // Both connections ended in the handshake, so not one HTTP request reached the server.
    EXPECT_TRUE(server.requests().empty());
}

TEST_F(HttpOverridesTlsTest, TheCoresRootsAreTrustedOnceAdded) {
    test::TempDir dir;
    AppPath paths(pathsUnder(dir));
    // Optional so that the scope can be closed by hand, before the results are checked.
    std::optional<ServiceScope> scope;
    scope.emplace(std::vector<ServiceOverride>{appPathService.overrideWith(paths)});
    // The default configuration belongs to the whole process; left changed, it would make later
    // tests trust this authority.
    const QSslConfiguration saved = QSslConfiguration::defaultConfiguration();
    const auto roots = QSslConfiguration::defaultConfiguration().caCertificates().size();

    test::waitTask(TervaneHttpOverrides::trustCoreRoots()); // no asset: nothing added
    EXPECT_EQ(QSslConfiguration::defaultConfiguration().caCertificates().size(), roots);
    std::filesystem::create_directories(dir.path() / "bin/assets/core");
    test::writeFile(dir.path() / "bin/assets/core/ca-certificates.crt", "");
    test::waitTask(TervaneHttpOverrides::trustCoreRoots()); // empty: nothing added
    EXPECT_EQ(QSslConfiguration::defaultConfiguration().caCertificates().size(), roots);

    test::writeFile(dir.path() / "bin/assets/core/ca-certificates.crt", ca.certificatePem());
    test::waitTask(TervaneHttpOverrides::trustCoreRoots());
    EXPECT_EQ(QSslConfiguration::defaultConfiguration().caCertificates().size(), roots + 1);
    // Fetched while the added root is still in force; the result is checked after the
    // configuration has been put back.
    const std::string body = test::waitTask(request().getTextResponseForUrl(url("/x"))).data;
    QSslConfiguration::setDefaultConfiguration(saved);
    scope.reset();
    EXPECT_EQ(body, "hello");
    // Checking was never turned off here, so the request passed because of the root and not
    // through the exception that logs a warning.
    EXPECT_FALSE(log.containsSubstring("untrusted certificate"));
}

TEST_F(HttpOverridesTlsTest, APreparedListIsReadAtOnceAndTrustedInItsTurn) {
    test::TempDir dir;
    AppPath paths(pathsUnder(dir));
    ServiceScope scope({appPathService.overrideWith(paths)});
    const std::filesystem::path list = dir.path() / "bin/assets/core/ca-certificates.crt";
    std::filesystem::create_directories(list.parent_path());
    test::writeFile(list, ca.certificatePem());
    const QSslConfiguration saved = QSslConfiguration::defaultConfiguration();
    const auto roots = saved.caCertificates().size();

    TervaneHttpOverrides::prepareCoreRoots();
    // With the file gone, the later call can succeed only from what was read while preparing.
    std::filesystem::remove(list);
    // Preparing reads the list but does not trust it yet.
    EXPECT_EQ(QSslConfiguration::defaultConfiguration().caCertificates().size(), roots);
    test::waitTask(TervaneHttpOverrides::trustCoreRoots());
    const auto trusted = QSslConfiguration::defaultConfiguration().caCertificates().size();
    // Put back before the check, so a failed comparison cannot leave the root behind.
    QSslConfiguration::setDefaultConfiguration(saved);
    EXPECT_EQ(trusted, roots + 1);
}

} // namespace
} // namespace orbelle
