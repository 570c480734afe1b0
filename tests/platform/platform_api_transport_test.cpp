// The service client's transport against the stand-in service: origin choice and fail-over, what
// counts as a faulty origin, the envelope and payload rules, cancellation, time-outs on the fake
// clock, and the TLS rules.
#include "app/common/errors.h"
#include "app/l10n/app_localizations.h"
#include "app/platform/platform_api.h"
#include "app/platform/platform_config.h"
#include "app/platform/platform_endpoints.h"
#include "app/platform/run_platform_config.h"
#include "tests/platform/platform_test_support.h"
#include "tools/orbelle-platform/platform_service.h"

#include "tests/support/fake_clock.h"
#include "tests/support/wait_task.h"

#include <gtest/gtest.h>

namespace orbelle {
namespace {

using namespace std::chrono_literals;
using standin::OriginFault;
using standin::StandInRoute;
using Call = PlatformCallOptions;

// The transport is the operations' own; tests reach it as they do.
class TransportApi : public PlatformApi {
public:
    using PlatformApi::endpointFor;
    using PlatformApi::PlatformApi;
    using PlatformApi::request;
    using PlatformApi::requestList;
    using PlatformApi::requestPage;
    using PlatformApi::send;
    using PlatformApi::transport;
};

// Looked up at each call because the text depends on the localization loaded at that moment; the
// fixture loads "en" first.
std::string fallbackText() {
    return currentAppLocalizations().platformRequestFailed();
}

// The fallback exception carries nothing but its text.
void expectFallback(const PlatformApiException& e) {
    EXPECT_EQ(e.message, fallbackText());
    EXPECT_FALSE(e.sessionInvalid);
    EXPECT_EQ(e.code, std::nullopt);
    EXPECT_EQ(e.status, std::nullopt);
    EXPECT_EQ(e.data, std::nullopt);
    // The field errors is an empty object here, not an absent value like the optional fields
    // above.
    EXPECT_EQ(e.errors, Json::object());
}

// Runs a service with two origins on a fake clock. Tests give an origin a fault, make calls
// through a client from makeApi, and then read the request counts to see which origins were
// contacted and how often.
class PlatformTransportTest : public ::testing::Test {
protected:
    // The default member initialisers have run before this body, so config already points to an
    // object that can be filled in.
    PlatformTransportTest() : service(platform, 2) {
        AppLocalizations::load("en");
        auto& account = service.addAccount("ana@orbelle.test", "secret");
        // The text a subscription download for this account is expected to return.
        account.profile = "proxies: []\n";
        config->platformId = platform.platformId();
        config->apiOrigins = service.origins();
    }

    // Pairs the platform's certificates with the service's host table, so the client can reach the
    // test host names over TLS.
    PlatformHttpOptions http() const { return {platform.caCertificates(), service.testHosts()}; }

    // Makes new endpoints along with the client, so cool-downs and the last good origin from an
    // earlier client are forgotten. The fixture keeps a share of them, which lets tests inspect
    // candidates or mark origins as failed.
    std::unique_ptr<TransportApi> makeApi(PlatformEndpoints::Options endpointOptions = {}) {
        endpoints = std::make_shared<PlatformEndpoints>(service.origins(), std::move(endpointOptions));
        return std::make_unique<TransportApi>(PlatformApiOptions{config, endpoints, http()});
    }

    // The count runs on through the whole test, so later expectations include the requests of
    // earlier steps.
    std::size_t received(std::size_t origin) const { return service.requests(origin).size(); }

    // The failure a finished call raised as a PlatformApiException.
    template <class T> static PlatformApiException apiError(QCoro::Task<T> task) {
        // An exception of another type is not caught here; it escapes and fails the test.
        try {
            test::waitTask(std::move(task));
        } catch (const PlatformApiException& e) {
            return e;
        }
        // ADD_FAILURE records the failure without leaving the function, so something still has to
        // be returned.
        ADD_FAILURE() << "the call did not raise PlatformApiException";
        return PlatformApiException("none");
    }

    // Declared first, so the clock is constructed before the servers and endpoints and destroyed
    // after them.
    test::FakeClock clock;
    standin::StandInPlatform platform;
    // Built from platform, so it must be declared after it.
    standin::StandInPlatformService service;
    std::shared_ptr<PlatformConfig> config = std::make_shared<PlatformConfig>();
    std::shared_ptr<PlatformEndpoints> endpoints;
};

TEST_F(PlatformTransportTest, GetFailsOverFromAGatewayErrorAndSkipsThatOriginForAMinute) {
    auto api = makeApi();
    service.setFault(0, OriginFault::unavailable);
    Json data = test::waitTask(api->request("client/health"));
    EXPECT_EQ(data["status"], "ok");
    EXPECT_EQ(received(0), 1u);
    EXPECT_EQ(received(1), 1u);

    // The origin is healthy again, yet it must still be passed over: time ends the cool-down, not
    // recovery.
    service.setFault(0, OriginFault::none);
    test::waitTask(api->request("client/health"));
    EXPECT_EQ(received(0), 1u) << "the failed origin is cooling down";
    EXPECT_EQ(received(1), 2u);

    // 61 s is just past the one-minute cool-down. Origin 1 now fails, so the call has to come back
    // to origin 0, which makes three requests there and two here.
    clock.advance(61s);
    service.setFault(1, OriginFault::unavailable);
    test::waitTask(api->request("client/health"));
    EXPECT_EQ(received(1), 3u) << "the last good origin comes first";
    EXPECT_EQ(received(0), 2u) << "usable again after the cool-down";
}

TEST_F(PlatformTransportTest, PostAnsweredWithAGatewayErrorRaisesItsStatusWithoutASecondOrigin) {
    auto api = makeApi();
    // Without a last good origin, a login first probes both origins, as the selection test below
    // shows. This GET settles the choice in advance, so a request at the second origin could come
    // only from a retry of the POST.
    test::waitTask(api->request("client/health")); // origin 1 is now the last good one
    service.setFault(0, OriginFault::unavailable);
    const auto e =
        apiError(api->request("passport/app/login", Call().withBody(Json{{"email", "ana@orbelle.test"}})));
    EXPECT_EQ(e.status, 503);
    EXPECT_EQ(e.code, "SERVICE_UNAVAILABLE");
    EXPECT_EQ(e.message, "The service is unavailable.");
    // A POST is not repeated elsewhere, since a second send could carry out the operation twice.
    EXPECT_EQ(received(1), 0u);
    EXPECT_EQ(service.requests(0).back().method, "POST");
}

TEST_F(PlatformTransportTest, SessionInvalidIsRaisedAtOnceAndFlagsTheSession) {
    auto api = makeApi();
    const auto e = apiError(api->request("user/getSubscribe", Call().withToken("Bearer gone")));
    EXPECT_EQ(e.status, 401);
    EXPECT_EQ(e.code, "SESSION_INVALID");
    EXPECT_TRUE(e.sessionInvalid);
    // The sum proves that one request was made in total, with no second try at the other origin.
    EXPECT_EQ(received(0) + received(1), 1u);
}

TEST_F(PlatformTransportTest, AnonymousUnauthorizedIsNotRetriedAndNeverFlagsASession) {
    auto api = makeApi();
    // The same code as in the test above, but the call carries no token, so there is no session it
    // could invalidate.
    service.setFault(0, OriginFault::unauthorized, "SESSION_INVALID");
    const auto e = apiError(api->request("client/health"));
    EXPECT_EQ(e.status, 401);
    EXPECT_FALSE(e.sessionInvalid);
    EXPECT_EQ(received(1), 0u);
}

// An expired token, unlike an invalid session, is worth trying at the other origin too. The
// refusal concerns the token and not the origin's health, so neither origin may start a cool-down.
TEST_F(PlatformTransportTest, StaleTokenTriesEveryOriginButCoolsNoneSoAnonymousCallsGoOn) {
    auto api = makeApi();
    service.setFault(0, OriginFault::unauthorized, "TOKEN_EXPIRED");
    service.setFault(1, OriginFault::unauthorized, "TOKEN_EXPIRED");
    const auto e = apiError(api->request("user/getSubscribe", Call().withToken("Bearer stale")));
    EXPECT_EQ(e.status, 401);
    EXPECT_EQ(e.code, "TOKEN_EXPIRED");
    EXPECT_FALSE(e.sessionInvalid);
    EXPECT_EQ(received(0), 1u);
    EXPECT_EQ(received(1), 1u);

    // Both origins are still on offer, with no clock advance in between.
    EXPECT_EQ(endpoints->candidates().size(), 2u);
    service.setFault(0, OriginFault::none);
    service.setFault(1, OriginFault::none);
    EXPECT_EQ(test::waitTask(api->request("client/health"))["status"], "ok");
}

TEST_F(PlatformTransportTest, HtmlAndNonObjectAnswersAreOriginFailures) {
    for (OriginFault fault : {OriginFault::htmlPage, OriginFault::nonObject}) {
        // A new client for each round, so the cool-downs of the previous fault do not carry over.
        auto api = makeApi();
        service.setFault(0, fault);
        service.setFault(1, OriginFault::none);
        EXPECT_EQ(test::waitTask(api->request("client/health"))["status"], "ok");
        // The origin that gave the unusable answer is resting, which leaves the second as the sole
        // candidate.
        EXPECT_EQ(endpoints->candidates(), std::vector<std::string>{service.origin(1)});

        // The first origin is eligible again and still faulty. With the second one now faulty as
        // well, the call runs out of origins and ends in the fallback text without a status.
        clock.advance(61s);
        service.setFault(1, fault);
        expectFallback(apiError(api->request("client/health")));
    }
}

// In byte mode the body is handed back as it is, not read as an envelope, but an HTML page still
// counts as a failure of the origin.
TEST_F(PlatformTransportTest, ByteDownloadAnsweredWithHtmlMovesOn) {
    auto api = makeApi();
    const std::string token = service.openSession("ana@orbelle.test");
    service.setFault(0, OriginFault::htmlPage);
    const PlatformResponse response = test::waitTask(api->transport(
        "user/app/subscribe", Call().withHeader("User-Agent", "orbelle-test").withToken(token).asBytes()));
    EXPECT_EQ(response.status, 200);
    EXPECT_EQ(response.body, "proxies: []\n");
    EXPECT_TRUE(response.header("Subscription-Userinfo").has_value());
    EXPECT_EQ(received(0), 1u);
    const auto sent = service.requests(1).back();
    // The recorded header names are looked up in lower case, however the caller spelled them.
    EXPECT_EQ(sent.headers.at("user-agent"), "orbelle-test");
    EXPECT_EQ(sent.headers.at("authorization"), token);
    // Byte mode does not change the Accept header.
    EXPECT_EQ(sent.headers.at("accept"), "application/json");
}

TEST_F(PlatformTransportTest, WithEveryOriginCoolingTheCallRefreshesDiscoveryOnce) {
    int discoveries = 0;
    // Empty at first, so discovery brings nothing until the test fills it in. The callback
    // captures it by reference and sees the later value.
    std::optional<PlatformEndpointSnapshot> published;
    PlatformEndpoints::Options discovery;
    discovery.discover = [&]() -> QCoro::Task<std::optional<PlatformEndpointSnapshot>> {
        ++discoveries;
        co_return published;
    };
    auto api = makeApi(std::move(discovery));
    test::waitTask(endpoints->prepare()); // its background refresh is the first discovery
    ASSERT_EQ(discoveries, 1);
    clock.advance(20min); // past the back-off of that failure
    // Marking both origins as failed by hand leaves no candidate, so the next call has to turn to
    // discovery before it can send a request.
    endpoints->failed(service.origin(0));
    endpoints->failed(service.origin(1));
    expectFallback(apiError(api->request("client/health")));
    // One more than before: the call asks once and then gives up instead of looping.
    EXPECT_EQ(discoveries, 2);
    EXPECT_EQ(received(0) + received(1), 0u);

    // A refresh that brings a new origin lets the same call go on there.
    const std::string moved = "https://discovery.orbelle.test:" + std::to_string(platform.port());
    platform.server().setRoute(
        "/api/v1/client/health",
        StandInRoute{200, R"({"data": {"status": "ok"}})", "application/json", {}, {}, {}, false});
    // The expiry is taken from the fake clock, which keeps the snapshot valid for an hour of test
    // time.
    published = PlatformEndpointSnapshot{{moved}, appClock().now() + 1h};
    // Lets another discovery run. It also outlasts the one-minute cool-downs, which is why both
    // origins are marked as failed again below.
    clock.advance(2min);
    endpoints->failed(service.origin(0));
    endpoints->failed(service.origin(1));
    EXPECT_EQ(test::waitTask(api->request("client/health"))["status"], "ok");
    EXPECT_EQ(discoveries, 3);
    // The snapshot replaces the list of origins rather than adding to it.
    EXPECT_EQ(endpoints->origins(), std::vector<std::string>{moved});
    EXPECT_EQ(received(0) + received(1), 0u);
}

TEST_F(PlatformTransportTest, CancellingAnAttemptEndsTheCallAndRestsNoOrigin) {
    auto api = makeApi();
    service.setFault(0, OriginFault::silent);
    PlatformCancelToken cancel;
    // Starts the call without waiting for its end, so the test can act while the request is open.
    auto outcome = startSettled(api->transport("client/health", Call().withCancel(cancel)));
    // The request must have reached the origin first; otherwise the cancellation would not hit a
    // running attempt.
    test::platformWaitUntil([&] { return received(0) == 1; });
    cancel.cancel("left the page");
    // Checked without a further wait: the call must have ended by the time cancel returns.
    ASSERT_TRUE(outcome->done());
    try {
        outcome->get();
        ADD_FAILURE() << "the call went on";
    } catch (const RequestException& e) {
        // The transport raises the plain cancellation with its reason, while request, in the next
        // test, turns it into the fallback exception.
        EXPECT_EQ(e.kind(), RequestFailureKind::cancel);
        EXPECT_EQ(e.message(), "left the page");
    }
    // A cancelled attempt says nothing about the origin, so both stay candidates.
    EXPECT_EQ(endpoints->candidates().size(), 2u);
    EXPECT_EQ(received(1), 0u);
}

TEST_F(PlatformTransportTest, CancellingDuringTheSelectionEndsTheCallAtOnce) {
    auto api = makeApi();
    service.setFault(0, OriginFault::silent);
    service.setFault(1, OriginFault::silent);
    PlatformCancelToken cancel;
    // A POST with no last good origin yet, so the call starts by probing both origins and is
    // cancelled before the login itself is sent.
    auto outcome =
        startSettled(api->request("passport/app/login", Call().withCancel(cancel).withBody(Json::object())));
    test::platformWaitUntil([&] { return received(0) == 1 && received(1) == 1; }); // both probes wait
    ASSERT_FALSE(outcome->done());
    cancel.cancel();
    ASSERT_TRUE(outcome->done());
    try {
        outcome->get();
        ADD_FAILURE() << "the call went on";
    } catch (const PlatformApiException& e) {
        expectFallback(e);
    }
    clock.advance(5s); // the probes give up on their own
}

TEST_F(PlatformTransportTest, ASilentOriginIsGivenUpAfterTheAttemptLimit) {
    auto api = makeApi();
    service.setFault(0, OriginFault::silent);
    auto outcome = startSettled(api->request("client/health"));
    test::platformWaitUntil([&] { return received(0) == 1; });
    // One attempt may last 8 s. After 7.9 s the second origin must still be untouched; the next
    // 100 ms reach the limit and the call moves on.
    clock.advance(7900ms);
    EXPECT_EQ(received(1), 0u);
    clock.advance(100ms);
    test::platformWaitUntil([&] { return outcome->done(); });
    EXPECT_EQ(outcome->get()["status"], "ok");
    EXPECT_EQ(received(1), 1u);
}

// The container that owned the client may end while a call waits on a silent origin; the call
// still moves on to the next origin without reading the gone instance.
TEST_F(PlatformTransportTest, ACallOutlivingItsClientStillMovesToTheNextOrigin) {
    auto api = makeApi();
    service.setFault(0, OriginFault::silent);
    auto outcome = startSettled(api->request("client/health"));
    test::platformWaitUntil([&] { return received(0) == 1; });
    // Destroys the client while its request is open. The fixture's own shared pointers keep the
    // endpoints and the configuration alive.
    api.reset();
    clock.advance(8000ms);
    test::platformWaitUntil([&] { return outcome->done(); });
    EXPECT_EQ(outcome->get()["status"], "ok");
    EXPECT_EQ(received(1), 1u);
}

TEST_F(PlatformTransportTest, GetAttemptsShareTheBudgetOfTwelveSeconds) {
    auto api = makeApi();
    service.setFault(0, OriginFault::silent);
    service.setFault(1, OriginFault::silent);
    auto outcome = startSettled(api->request("client/health"));
    test::platformWaitUntil([&] { return received(0) == 1; });
    // The first attempt uses its full 8 s of the 12 s budget, which leaves 4 s for the second
    // instead of another 8.
    clock.advance(8s);
    test::platformWaitUntil([&] { return received(1) == 1; });
    // 8 s and 3.9 s make 11.9 s, just inside the budget; the 100 ms further down complete the 12
    // s.
    clock.advance(3900ms);
    EXPECT_FALSE(outcome->done()) << "the second attempt gets the 4 s left";
    clock.advance(100ms);
    test::platformWaitUntil([&] { return outcome->done(); });
    try {
        outcome->get();
        ADD_FAILURE() << "a silent origin answered";
    } catch (const PlatformApiException& e) {
        expectFallback(e);
    }
}

TEST_F(PlatformTransportTest, SupportCallsUseTheSupportOriginAlone) {
    // Points at the second origin, so a request that ignored the setting would show up at the
    // first one.
    config->supportOrigin = service.origin(1);
    auto api = makeApi();
    test::waitTask(api->request("client/health", Call().onSupportOrigin()));
    test::waitTask(api->request(
        "passport/app/login",
        Call().onSupportOrigin().withBody(Json{{"email", "ana@orbelle.test"}, {"password", "secret"}})));
    EXPECT_EQ(received(0), 0u);
    // The two requests are the GET and the login itself; a probe before the login would make
    // three.
    EXPECT_EQ(received(1), 2u) << "a single support origin is never probed";
    service.setFault(1, OriginFault::unavailable);
    // Even a GET, which otherwise fails over, stays with the support origin and reports that
    // origin's status.
    EXPECT_EQ(apiError(api->request("client/health", Call().onSupportOrigin())).status, 503);
    EXPECT_EQ(received(0), 0u);
}

TEST_F(PlatformTransportTest, RequestsCarryTheEnvelopeHeadersAndBody) {
    auto api = makeApi();
    // The caller's Accept and Authorization headers clash with the client's own on purpose: the
    // client's values must win, while an unrelated header such as X-Extra passes through.
    const Json data = test::waitTask(api->request(
        "passport/app/login", Call()
                                  .withBody(Json{{"email", " ana@orbelle.test "}, {"password", "secret"}})
                                  .withHeader("X-Extra", "1")
                                  .withHeader("Accept", "text/plain")
                                  .withHeader("Authorization", "replaced")
                                  .withToken("Bearer t")));
    EXPECT_TRUE(data["auth_data"].get<std::string>().starts_with("Bearer "));
    // Probes may come before a first login, so the last recorded request is the one to inspect.
    const auto sent = service.requests(0).back();
    EXPECT_EQ(sent.method, "POST");
    EXPECT_EQ(sent.path, "/api/v1/passport/app/login");
    // The body is sent as given, including the spaces around the address. The outer parentheses
    // keep the macro from splitting the braced value at its commas.
    EXPECT_EQ(Json::parse(sent.body), (Json{{"email", " ana@orbelle.test "}, {"password", "secret"}}));
    EXPECT_EQ(sent.headers.at("x-extra"), "1");
    EXPECT_EQ(sent.headers.at("accept"), "application/json");
    EXPECT_EQ(sent.headers.at("authorization"), "Bearer t");
    EXPECT_EQ(sent.headers.at("content-type"), "application/json");
}

TEST_F(PlatformTransportTest, ErrorEnvelopeFillsEveryField) {
    auto api = makeApi();
    const auto e = apiError(api->request(
        "passport/app/login", Call().withBody(Json{{"email", "ana@orbelle.test"}, {"password", "no"}})));
    EXPECT_EQ(e.status, 422);
    EXPECT_EQ(e.code, "INVALID_CREDENTIALS");
    EXPECT_EQ(e.message, "Incorrect email or password.");
    EXPECT_EQ(e.data, std::nullopt) << "a null \"data\" is no object";
    // The inner braces make a one-element array: errors maps a field name to a list of messages.
    EXPECT_EQ(e.errors, (Json{{"password", {"Incorrect email or password."}}}));
    EXPECT_FALSE(e.sessionInvalid);
}

TEST_F(PlatformTransportTest, ServerCertificateOutsideTheTrustedAuthorityFails) {
    // A second platform with certificates of its own. The client below trusts the fixture's
    // platform but is directed to the hosts of this one.
    standin::StandInPlatform stranger("other-platform");
    standin::StandInPlatformService foreign(stranger, 1);
    PlatformHttpOptions options{platform.caCertificates(), foreign.testHosts()};
    auto api = std::make_unique<TransportApi>(
        PlatformApiOptions{nullptr, std::make_shared<PlatformEndpoints>(foreign.origins()), options});
    try {
        test::waitTask(api->transport("client/health"));
        ADD_FAILURE() << "an untrusted certificate was accepted";
    } catch (const RequestException& e) {
        // The transport names the cause; the same failure through request, below, is reduced to
        // the fallback text.
        EXPECT_EQ(e.kind(), RequestFailureKind::badCertificate) << e.what();
    }
    expectFallback(apiError(api->request("client/health")));
    // The connection fails during the TLS handshake, before an HTTP request could be recorded.
    EXPECT_EQ(foreign.requests(0).size(), 0u);
}

TEST_F(PlatformTransportTest, AMissingConfigurationSaysSo) {
    // Neither a configuration nor an origin, so there is nowhere a call could go.
    TransportApi api(
        PlatformApiOptions{nullptr, std::make_shared<PlatformEndpoints>(std::vector<std::string>{}), http()});
    EXPECT_FALSE(api.configured());
    EXPECT_EQ(api.apiOrigin(), std::nullopt);
    const std::string text = currentAppLocalizations().platformNotConfigured();
    // One call throws directly and the other through its task. Wrapping both as plain functions
    // lets the same check cover them.
    for (auto call : {std::function<void()>([&] { api.endpoint("user/getSubscribe"); }),
                      std::function<void()>([&] { test::waitTask(api.request("client/health")); })}) {
        try {
            call();
            ADD_FAILURE() << "no failure";
        } catch (const MessageException& e) {
            EXPECT_EQ(e.message(), text);
        }
    }
}

TEST_F(PlatformTransportTest, CloseAbandonsEveryLaterCall) {
    auto api = makeApi();
    api->close();
    expectFallback(apiError(api->request("client/health")));
    // The call fails before anything is sent, although both origins are healthy.
    EXPECT_EQ(received(0) + received(1), 0u);
}

// Canned answers on one origin (the platform's own server, whose routes are keyed by the exact
// request target) for the payload rules.
class PlatformPayloadTest : public PlatformTransportTest {
protected:
    PlatformPayloadTest() {
        origin = "https://discovery.orbelle.test:" + std::to_string(platform.port());
        // With a single origin an unusable answer cannot be hidden by a fail-over, so the payload
        // rules show directly. The client gets its own endpoints here; the fixture's pointer stays
        // unset.
        api = std::make_unique<TransportApi>(PlatformApiOptions{
            config, std::make_shared<PlatformEndpoints>(std::vector<std::string>{origin}), http()});
    }
    // Tests call this again for the same target and rely on the new answer taking the place of the
    // old one.
    void answer(const std::string& target, const std::string& body, int status = 200) {
        platform.server().setRoute(target, StandInRoute{status, body, "application/json", {}, {}, {}, false});
    }

    std::string origin;
    std::unique_ptr<TransportApi> api;
};

TEST_F(PlatformPayloadTest, PayloadsOfTheWrongTypeGiveTheFallback) {
    struct Case {
        const char* body;
        bool expectSuccess;
        bool passes;
    };
    // An ordinary call needs "data" to be an object. A call that expects success needs the literal
    // true, so false and even an empty object fail there. A missing "data" is treated like null.
    const Case cases[] = {
        {R"({"data": {"a": 1}})", false, true}, {R"({"data": true})", true, true},
        {R"({"data": false})", true, false},    {R"({"data": {}})", true, false},
        {R"({"data": null})", false, false},    {R"({"data": [1]})", false, false},
        {R"({"data": "text"})", false, false},  {R"({})", false, false},
    };
    for (const Case& c : cases) {
        answer("/api/v1/payload", c.body);
        // Adds the body to a failure message, since the rounds share the same checks.
        SCOPED_TRACE(c.body);
        if (c.passes)
            EXPECT_NO_THROW(
                test::waitTask(api->request("payload", Call().expectingSuccess(c.expectSuccess))));
        else
            expectFallback(apiError(api->request("payload", Call().expectingSuccess(c.expectSuccess))));
    }
}

TEST_F(PlatformPayloadTest, ErrorStatusWithoutAnEnvelopeKeepsOnlyTheStatus) {
    // The body is HTML although the route declares JSON, so no envelope can be read from it. The
    // status is kept all the same, which is why expectFallback does not fit here.
    answer("/api/v1/broken", "<html>teapot</html>", 418);
    const auto e = apiError(api->request("broken"));
    EXPECT_EQ(e.status, 418);
    EXPECT_EQ(e.message, fallbackText());
    EXPECT_EQ(e.code, std::nullopt);
}

TEST_F(PlatformPayloadTest, ListsAndPagesReadEveryElementOrFail) {
    // This parser throws when "id" is missing or the element is no object. The list calls must
    // turn that into the fallback exception instead of letting a Json error out.
    const std::function<std::int64_t(const Json&)> parser = [](const Json& item) {
        return item.at("id").get<std::int64_t>();
    };
    answer("/api/v1/items", R"({"data": [{"id": 1}, {"id": 2}]})");
    EXPECT_EQ(test::waitTask(api->requestList<std::int64_t>("items", parser, "Bearer t")),
              (std::vector<std::int64_t>{1, 2}));
    // A stray number among good elements, an element without "id", and "data" that is no list. One
    // bad element fails the whole call; the good ones are not returned in part.
    for (const char* body :
         {R"({"data": [{"id": 1}, 2]})", R"({"data": [{"name": "x"}]})", R"({"data": {}})"}) {
        SCOPED_TRACE(body);
        answer("/api/v1/items", body);
        expectFallback(apiError(api->requestList<std::int64_t>("items", parser, std::nullopt)));
    }

    // Routes match the exact target, so this line also pins the query: a page size left open
    // becomes 20, and a filter with an empty value is dropped.
    answer("/api/v1/pages?page=2&page_size=20&kind=sale", R"({"data": [{"id": 7}], "total": 41})");
    auto page = test::waitTask(api->requestPage<std::int64_t>("pages", parser, "Bearer t", 2, std::nullopt,
                                                              {{"kind", "sale"}, {"empty", ""}}));
    EXPECT_EQ(page.items, std::vector<std::int64_t>{7});
    EXPECT_EQ(page.total, 41);
    answer("/api/v1/pages?page=1&page_size=20", R"({"data": [{"id": 7}, {"id": 8}]})");
    // Without "total" the number of elements on the page is used, here 2.
    EXPECT_EQ(test::waitTask(api->requestPage<std::int64_t>("pages", parser, std::nullopt, 1)).total, 2);
    // A "total" of the wrong type is an error; the element count replaces a missing one, not a
    // malformed one.
    answer("/api/v1/pages?page=1&page_size=20", R"({"data": [], "total": "many"})");
    expectFallback(apiError(api->requestPage<std::int64_t>("pages", parser, std::nullopt, 1)));
}

TEST_F(PlatformPayloadTest, EndpointsJoinThePrefixAndReplaceTheQuery) {
    // A relative path gets the /api/v1/ prefix, while a leading slash, as in the next line, starts
    // at the root of the origin.
    EXPECT_EQ(api->endpointFor(origin, "user/getSubscribe"), origin + "/api/v1/user/getSubscribe");
    // A space in a query value is written as %20, not as a plus sign.
    EXPECT_EQ(api->endpointFor(origin, "/s/abc", {{"flag", "a b"}}), origin + "/s/abc?flag=a%20b");
    EXPECT_EQ(api->endpoint("client/health"), origin + "/api/v1/client/health");
}

TEST(PlatformBaseUri, Validity) {
    // A valid base is https with a host, an optional port and at most a bare slash. The lone "?"
    // and the empty ":@" are rejected too, so the check has to notice that a query or user part is
    // present, not whether it has content.
    const std::pair<std::optional<std::string>, bool> cases[] = {
        {"https://api.orbelle.example", true},
        {"https://api.orbelle.example/", true},
        {"https://api.orbelle.example:8443", true},
        {"https://api.orbelle.example/api", false},
        {"https://api.orbelle.example/?a=1", false},
        {"https://api.orbelle.example?", false},
        {"https://api.orbelle.example/#top", false},
        {"https://user@api.orbelle.example", false},
        {"https://:@api.orbelle.example", false},
        {"http://api.orbelle.example", false},
        {"https://", false},
        {"api.orbelle.example", false},
        {"", false},
        {std::nullopt, false},
    };
    for (const auto& [uri, valid] : cases)
        EXPECT_EQ(isValidPlatformBaseUri(uri), valid) << uri.value_or("<none>");
}

TEST(PlatformBaseUri, ResolvesTheAcceptedConfigurationsFirstOrigin) {
    EXPECT_EQ(resolvePlatformBaseUri(), std::nullopt) << "this build names no default origin";
    auto config = std::make_shared<PlatformConfig>();
    // Deliberately out of alphabetical order, so that taking the first entry and taking the
    // smallest give different results.
    config->apiOrigins = {"https://api2.orbelle.example", "https://api1.orbelle.example"};
    {
        // The override holds for this block alone; once the scope ends, the default client must be
        // unconfigured again.
        ServiceScope scope{{runPlatformConfigService.overrideWithValue(config)}};
        EXPECT_EQ(resolvePlatformBaseUri(), "https://api2.orbelle.example");
        EXPECT_TRUE(defaultPlatformApi()->configured());
        EXPECT_EQ(defaultPlatformApi()->apiOrigin(), "https://api2.orbelle.example");
    }
    EXPECT_FALSE(defaultPlatformApi()->configured()) << "a new client once the configuration changes";
}

} // namespace
} // namespace orbelle
