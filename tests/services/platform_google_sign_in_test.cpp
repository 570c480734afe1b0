#include "app/common/errors.h"
#include "app/common/preferences.h"
#include "app/common/secure_store.h"
#include "app/l10n/app_localizations.h"
#include "app/platform/platform_api.h"
#include "app/platform/platform_config.h"
#include "app/plugins/window/desktop_window.h"
#include "app/services/dialogs.h"
#include "app/services/platform_google_sign_in.h"
#include "app/services/window.h"

#include "tests/support/fake_clock.h"
#include "tests/support/run_task.h"
#include "tests/support/test_home.h"
#include "tools/orbelle-platform/platform_server.h"
#include "tools/orbelle-platform/platform_service.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QTcpSocket>
#include <QUrlQuery>

#include <gtest/gtest.h>

namespace orbelle {
namespace {

using namespace std::chrono_literals;

// The main window's native side: its show waits until the test lets it go.
class GoogleGatedDesktopWindow final : public DesktopWindow {
public:
    explicit GoogleGatedDesktopWindow(ChannelMessenger& messenger) : DesktopWindow(messenger) {}
    int shows = 0;
    std::optional<Completer<void>> gate;
    QCoro::Task<void> show() override {
        ++shows;
        if (gate) {
            SharedFuture<void> open = gate->future();
            co_await open;
        }
    }
    QCoro::Task<void> focus() override { co_return; }
    QCoro::Task<void> setSkipTaskbar(bool) override { co_return; }
};

struct GoogleBrowserAnswer {
    int status = 0; // 0: the connection was refused or dropped
    std::map<std::string, std::string> headers;
    std::string body;
};

void pumpUntil(const std::function<bool()>& done) {
    QElapsedTimer timer;
    timer.start();
    while (!done() && timer.elapsed() < 5000)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
}

// The browser's side: one raw HTTP request to the loopback server, read until it closes.
GoogleBrowserAnswer browserRequest(quint16 port, const std::string& head) {
    QTcpSocket socket;
    QByteArray received;
    bool finished = false;
    QObject::connect(&socket, &QTcpSocket::connected, &socket,
                     [&] { socket.write(QByteArray::fromStdString(head)); });
    QObject::connect(&socket, &QTcpSocket::readyRead, &socket, [&] { received += socket.readAll(); });
    QObject::connect(&socket, &QTcpSocket::disconnected, &socket, [&] { finished = true; });
    QObject::connect(&socket, &QTcpSocket::errorOccurred, &socket, [&] { finished = true; });
    socket.connectToHost("127.0.0.1", port);
    pumpUntil([&] { return finished; });
    received += socket.readAll();

    GoogleBrowserAnswer answer;
    const qsizetype end = received.indexOf("\r\n\r\n");
    if (!received.startsWith("HTTP/1.1 ") || end < 0) return answer;
    const QList<QByteArray> lines = received.left(end).split('\n');
    answer.status = lines.front().mid(9, 3).toInt();
    for (qsizetype i = 1; i < lines.size(); ++i) {
        const QByteArray line = lines[i].trimmed();
        const qsizetype colon = line.indexOf(':');
        answer.headers[line.left(colon).toLower().toStdString()] =
            line.mid(colon + 1).trimmed().toStdString();
    }
    answer.body = received.mid(end + 4).toStdString();
    return answer;
}

GoogleBrowserAnswer browserGet(quint16 port, const std::string& target, const std::string& host = "") {
    const std::string authority = host.empty() ? "127.0.0.1:" + std::to_string(port) : host;
    return browserRequest(port, "GET " + target + " HTTP/1.1\r\nHost: " + authority +
                                    "\r\nUser-Agent: test-browser\r\nAccept: text/html\r\n\r\n");
}

class PlatformGoogleSignInTest : public ::testing::Test {
protected:
    void SetUp() override {
        AppLocalizations::load("en");
        dialogsForTest.setUrlLauncher([this](const QUrl& url) {
            launched.push_back(url);
            return browserOpens;
        });
    }

    // A service that answers with its challenge and Google's URL for the client's redirect;
    // `shapeUrl` may change that URL.
    GoogleChallengeSource service() {
        return [this](GoogleChallengeRequest request) -> QCoro::Task<Json> {
            requests.push_back(request);
            QUrl url("https://accounts.google.com/o/oauth2/v2/auth");
            QUrlQuery query;
            query.addQueryItem("client_id", "orbelle.apps.googleusercontent.com");
            query.addQueryItem("state", QString::fromStdString(challengeId));
            query.addQueryItem("redirect_uri", QString::fromStdString(request.redirectUri));
            query.addQueryItem("code_challenge", QString::fromStdString(request.codeChallenge));
            query.addQueryItem("code_challenge_method", "S256");
            url.setQuery(query);
            std::string text = url.toString(QUrl::FullyEncoded).toStdString();
            if (shapeUrl) text = shapeUrl(text);
            co_return Json{{"challenge", challengeId}, {"authorization_url", text}};
        };
    }

    std::shared_ptr<Settled<Json>> authorize(bool acceptedTerms = true, bool registration = false) {
        return test::start(PlatformGoogleAuth::authorize(service(), Json{{"installation_id", "id"}}, token,
                                                         acceptedTerms, registration));
    }
    quint16 port() const {
        const QUrlQuery query(launched.at(0));
        return static_cast<quint16>(QUrl(query.queryItemValue("redirect_uri", QUrl::FullyDecoded)).port());
    }
    std::string callback(const std::string& query) const {
        return "/oauth/google/callback?state=" + challengeId + query;
    }
    std::string failureOf(const std::shared_ptr<Settled<Json>>& outcome) {
        return test::errorOfType<MessageException>(*outcome, MessageException("")).message();
    }

    test::FakeClock clock;
    ChannelMessenger messenger;
    GoogleGatedDesktopWindow desktop{messenger};
    Window windowForTest{desktop};
    Dialogs dialogsForTest;
    ServiceScope scope{
        {windowService.overrideWith(windowForTest), dialogsService.overrideWith(dialogsForTest)}};

    PlatformCancelToken token;
    std::string challengeId = std::string(32, 'a') + std::string(32, 'b');
    std::function<std::string(std::string)> shapeUrl;
    std::vector<GoogleChallengeRequest> requests;
    std::vector<QUrl> launched;
    bool browserOpens = true;
};

TEST_F(PlatformGoogleSignInTest, ACodeFromTheBrowserCompletesTheSignIn) {
    auto outcome = authorize(true, true);
    ASSERT_EQ(launched.size(), 1u);
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_TRUE(requests[0].acceptedTerms && requests[0].registration);
    EXPECT_EQ(requests[0].installationFields, (Json{{"installation_id", "id"}}));
    EXPECT_EQ(requests[0].redirectUri,
              "http://127.0.0.1:" + std::to_string(port()) + "/oauth/google/callback");

    // Everything that is not this sign-in's callback is turned away and the sign-in waits on.
    const std::string authority = "127.0.0.1:" + std::to_string(port());
    const std::pair<const char*, GoogleBrowserAnswer> refused[] = {
        {"wrong state", browserGet(port(), "/oauth/google/callback?state=other&code=abc")},
        {"repeated state", browserGet(port(), callback("&state=" + challengeId + "&code=abc"))},
        {"localhost", browserGet(port(), callback("&code=abc"), "localhost:" + std::to_string(port()))},
        {"code of 4,097", browserGet(port(), callback("&code=" + std::string(4097, 'k')))},
        {"not HTTP", browserRequest(port(), "HELLO\r\n\r\n")},
        {"head too long", browserRequest(port(), "GET /" + std::string(9000, 'x') + " HTTP/1.1\r\n\r\n")},
    };
    for (const auto& [name, answer] : refused) {
        SCOPED_TRACE(name);
        EXPECT_EQ(answer.status, 400);
        EXPECT_NE(answer.body.find("Invalid authorization link"), std::string::npos);
    }
    EXPECT_FALSE(outcome->done());

    // The window comes forward before the result is handed over; meanwhile a second code is refused.
    desktop.gate.emplace();
    GoogleBrowserAnswer accepted = browserGet(port(), callback("&code=4%2F0AbC-d_e&scope=email"));
    EXPECT_EQ(accepted.status, 200);
    EXPECT_EQ(accepted.headers["content-type"], "text/html; charset=utf-8");
    EXPECT_EQ(accepted.headers["cache-control"], "no-store");
    EXPECT_EQ(accepted.headers["referrer-policy"], "no-referrer");
    EXPECT_EQ(accepted.headers["x-content-type-options"], "nosniff");
    const std::string csp = accepted.headers["content-security-policy"];
    const std::size_t nonceAt = csp.find("'nonce-") + 7;
    const std::string nonce = csp.substr(nonceAt, csp.find('\'', nonceAt) - nonceAt);
    EXPECT_EQ(nonce.size(), 24u);
    EXPECT_NE(accepted.body.find("<script nonce=\"" + nonce + "\">"), std::string::npos);
    EXPECT_NE(accepted.body.find("data-state=\"received\""), std::string::npos);
    EXPECT_EQ(browserGet(port(), callback("&code=second")).status, 400);
    pumpUntil([&] { return desktop.shows == 1; });
    EXPECT_EQ(desktop.shows, 1);
    EXPECT_FALSE(outcome->done());

    desktop.gate->complete();
    pumpUntil([&] { return outcome->done(); });
    ASSERT_TRUE(outcome->done());
    const Json result = outcome->get();
    const std::string verifier = result.value("code_verifier", "");
    EXPECT_EQ(result, (Json{{"challenge", challengeId},
                            {"code", "4/0AbC-d_e"},
                            {"code_verifier", verifier},
                            {"flow", "register"},
                            {"accepted_terms", true}}));
    EXPECT_EQ(verifier.size(), 43u);
    EXPECT_EQ(googleCodeChallengeOf(verifier), requests[0].codeChallenge);
    EXPECT_EQ(browserGet(port(), callback("&code=late")).status, 0); // nothing listens any more
}

TEST_F(PlatformGoogleSignInTest, AWindowThatDoesNotComeForwardHoldsTheResultForAtMostTwoSeconds) {
    desktop.gate.emplace();
    auto outcome = authorize();
    EXPECT_EQ(browserGet(port(), callback("&code=abc")).status, 200);
    pumpUntil([&] { return desktop.shows == 1; });
    clock.advance(1999ms);
    EXPECT_FALSE(outcome->done());
    clock.advance(1ms);
    ASSERT_TRUE(outcome->done());
    EXPECT_EQ(outcome->get()["code"], "abc");
    EXPECT_EQ(outcome->get()["flow"], "login");
    desktop.gate->complete(); // the late show ends too
    for (int i = 0; i < 10; ++i)
        QCoreApplication::processEvents();
}

TEST_F(PlatformGoogleSignInTest, CancellingAtGoogleOrHereEndsTheCall) {
    auto atGoogle = authorize();
    const GoogleBrowserAnswer page = browserGet(port(), callback("&error=access_denied"));
    EXPECT_EQ(page.status, 200);
    EXPECT_NE(page.body.find("data-state=\"cancelled\""), std::string::npos);
    pumpUntil([&] { return atGoogle->done(); });
    EXPECT_EQ(failureOf(atGoogle), "Google sign-in cancelled.");

    launched.clear();
    auto here = authorize();
    const quint16 waitingPort = port();
    token.cancel();
    ASSERT_TRUE(here->done());
    EXPECT_EQ(failureOf(here), "Google sign-in cancelled.");
    EXPECT_EQ(browserGet(waitingPort, callback("&code=abc")).status, 0);

    // A token cancelled before the call opens no browser.
    launched.clear();
    auto before = authorize();
    EXPECT_EQ(failureOf(before), "Google sign-in cancelled.");
    EXPECT_TRUE(launched.empty());
}

TEST_F(PlatformGoogleSignInTest, TheLimitEndsAWaitWithTheTimeOutText) {
    auto outcome = authorize();
    clock.advance(PlatformGoogleAuth::kLimit - 1ms);
    EXPECT_FALSE(outcome->done());
    clock.advance(1ms);
    ASSERT_TRUE(outcome->done());
    EXPECT_EQ(test::errorOfType<TimeoutException>(*outcome, TimeoutException("")).what(),
              std::string("Google sign-in timed out. Please try again."));
    EXPECT_EQ(browserGet(port(), callback("&code=abc")).status, 0);
}

TEST_F(PlatformGoogleSignInTest, ABadChallengeOrUrlFailsBeforeTheBrowserOpens) {
    auto replaceIn = [](std::string from, std::string to) {
        return [from, to](std::string url) { return url.replace(url.find(from), from.size(), to); };
    };
    const std::pair<const char*, std::function<std::string(std::string)>> cases[] = {
        {"port 8443", replaceIn("accounts.google.com", "accounts.google.com:8443")},
        {"another host", replaceIn("accounts.google.com", "accounts.google.example")},
        {"another redirect URI", replaceIn("callback", "other")},
    };
    for (const auto& [name, shape] : cases) {
        SCOPED_TRACE(name);
        shapeUrl = shape;
        auto outcome = authorize();
        EXPECT_EQ(failureOf(outcome), "Unable to contact the platform. Please try again.");
    }
    shapeUrl = {};
    challengeId = std::string(63, 'c');
    EXPECT_EQ(failureOf(authorize()), "Unable to contact the platform. Please try again.");
    EXPECT_TRUE(launched.empty());

    challengeId = std::string(64, 'c');
    browserOpens = false;
    EXPECT_EQ(failureOf(authorize()), "Unable to contact the platform. Please try again.");
    EXPECT_EQ(launched.size(), 1u);
}

TEST_F(PlatformGoogleSignInTest, ARegistrationWithoutTheTermsFailsFirst) {
    auto outcome = authorize(/*acceptedTerms=*/false, /*registration=*/true);
    EXPECT_EQ(failureOf(outcome), "Read and accept the terms and privacy policy.");
    EXPECT_TRUE(requests.empty());
    EXPECT_TRUE(launched.empty());
}

// The same sign-in against the stand-in service: its challenge, the browser's redirect, then the
// service's Google login with the result.
class PlatformGoogleSignInServiceTest : public PlatformGoogleSignInTest {
protected:
    PlatformGoogleSignInServiceTest() {
        auto config = std::make_shared<PlatformConfig>();
        config->platformId = platform.platformId();
        config->apiOrigins = service.origins();
        PlatformApiOptions options;
        options.config = std::move(config);
        options.http = PlatformHttpOptions{platform.caCertificates(), service.testHosts()};
        api = std::make_unique<PlatformApi>(std::move(options));
    }

    test::TestHome home;
    Preferences prefs;
    MemorySecureStore secrets;
    ServiceScope stores{{preferencesService.overrideWith(prefs), secureStoreService.overrideWith(secrets)}};
    standin::StandInPlatform platform;
    standin::StandInPlatformService service{platform, 1};
    std::unique_ptr<PlatformApi> api;
};

TEST_F(PlatformGoogleSignInServiceTest, TheServicesChallengeLeadsToASignIn) {
    const Json fields = {{"installation_id", "6f1c2b9e-3d4a-4b5c-8d6e-7f8091a2b3c4"}, {"platform", "linux"}};
    auto outcome = test::start(PlatformGoogleAuth::authorize(*api, fields, token, true, false));
    pumpUntil([&] { return !launched.empty() || outcome->done(); });
    ASSERT_EQ(launched.size(), 1u) << (outcome->done() && outcome->error ? "failed early" : "");
    const std::vector<standin::StandInRequest> seen = service.requests(0);
    const auto asked = std::find_if(seen.begin(), seen.end(), [](const standin::StandInRequest& r) {
        return r.path == "/api/v1/passport/app/google/challenge";
    });
    ASSERT_NE(asked, seen.end());
    const Json body = Json::parse(asked->body);
    EXPECT_EQ(body["installation_id"], fields["installation_id"]);
    EXPECT_EQ(body["flow"], "login");
    EXPECT_EQ(body["redirect_uri"], "http://127.0.0.1:" + std::to_string(port()) + "/oauth/google/callback");

    const std::string state = QUrlQuery(launched[0]).queryItemValue("state").toStdString();
    challengeId = state;
    EXPECT_EQ(browserGet(port(), callback("&code=4%2F0AX-google")).status, 200);
    pumpUntil([&] { return outcome->done(); });
    const Json result = outcome->get();
    EXPECT_EQ(result["challenge"], state);
    EXPECT_EQ(result["code"], "4/0AX-google");
    EXPECT_EQ(body["code_challenge"], googleCodeChallengeOf(result["code_verifier"].get<std::string>()));

    Json login = result;
    login.update(fields);
    auto signedIn = test::start(api->googleLogin(login));
    pumpUntil([&] { return signedIn->done(); });
    EXPECT_EQ(signedIn->get()["email"], "google-user@orbelle.test");
}

TEST_F(PlatformGoogleSignInServiceTest, CancellingDuringTheChallengeIsACancelledSignIn) {
    auto outcome = test::start(PlatformGoogleAuth::authorize(*api, Json::object(), token, true, false));
    token.cancel();
    pumpUntil([&] { return outcome->done(); });
    EXPECT_EQ(failureOf(outcome), "Google sign-in cancelled.");
    EXPECT_TRUE(launched.empty());
}

} // namespace
} // namespace orbelle
