// The service client keeps its own rules whatever the rest of the application has switched on:
// certificate checking off, the proxy core running, a process-wide proxy.
#include "app/common/errors.h"
#include "app/l10n/app_localizations.h"
#include "app/platform/platform_api.h"
#include "app/platform/platform_endpoints.h"
#include "tests/support/fake_clock.h"
#include "tests/support/request_test_support.h"
#include "tests/support/wait_task.h"
#include "tools/orbelle-platform/platform_keys.h"
#include "tools/orbelle-platform/platform_server.h"

#include <QNetworkProxy>
#include <QTcpServer>

#include <gtest/gtest.h>

namespace orbelle {
namespace {

class DirectPlatformApi : public PlatformApi {
public:
    using PlatformApi::PlatformApi;
    using PlatformApi::transport;
};

TEST(PlatformApiDirectTest, NeitherTheCertificateSettingNorAnyProxyReachesIt) {
    test::FakeClock clock;
    AppLocalizations::load("en");
    standin::TestCertificateAuthority ca;
    const auto issued = ca.issueServerCertificate({"localhost"});
    standin::StandInPlatformServer server{issued.certificate, issued.key};
    ASSERT_TRUE(server.start());
    server.setRoute(
        "/api/v1/client/health",
        standin::StandInRoute{200, R"({"data": {"status": "ok"}})", "application/json", {}, {}, {}, false});

    // A proxy that is not there: any request sent through it fails.
    quint16 deadPort = 0;
    {
        QTcpServer probe;
        ASSERT_TRUE(probe.listen(QHostAddress::LocalHost));
        deadPort = probe.serverPort();
    }
    test::InstalledRequestReader state;
    state->check = false;
    state->running = true;
    state->port = deadPort;
    const QNetworkProxy saved = QNetworkProxy::applicationProxy();
    QNetworkProxy::setApplicationProxy(QNetworkProxy(QNetworkProxy::HttpProxy, "127.0.0.1", deadPort));

    const std::string origin = "https://localhost:" + std::to_string(server.serverPort());
    auto endpoints = [&] { return std::make_shared<PlatformEndpoints>(std::vector<std::string>{origin}); };
    DirectPlatformApi untrusting(PlatformApiOptions{nullptr, endpoints(), PlatformHttpOptions{}});
    try {
        test::waitTask(untrusting.transport("client/health"));
        ADD_FAILURE() << "a certificate that failed verification was accepted";
    } catch (const RequestException& e) {
        EXPECT_EQ(e.kind(), RequestFailureKind::badCertificate) << e.what();
    }
    EXPECT_TRUE(server.requests().empty());

    DirectPlatformApi trusting(
        PlatformApiOptions{nullptr, endpoints(), PlatformHttpOptions{{ca.certificate()}, {}}});
    const PlatformResponse answer = test::waitTask(trusting.transport("client/health"));
    QNetworkProxy::setApplicationProxy(saved);
    EXPECT_EQ(answer.status, 200);
    EXPECT_EQ(server.requests().size(), 1u);
}

} // namespace
} // namespace orbelle
