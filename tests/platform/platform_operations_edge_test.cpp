/*
 * Drives the platform client against a local service through its less usual paths: addresses it
 * must refuse, fallbacks, refusals, moved keys, answers it cannot use, and one long sign-in
 * journey. The fixture gives each test a fresh client, `api_`, and mark() sets the point from
 * which seen() and only() report requests, so it belongs right before the call being checked.
 * answerWith() replaces the service's own answer for one route until another answer is set or
 * stopAnswering() is called. Expected failures are turned into values, so that message, status and
 * code can be compared separately.
 */
#include "app/common/errors.h"
#include "app/models/platform_session.h"
#include "app/models/platform_store.h"
#include "app/models/platform_subscription.h"
#include "app/models/profile.h"
#include "app/platform/platform_endpoints.h"
#include "tests/platform/platform_operations_support.h"
#include "tests/support/capture_log.h"
#include "tools/orbelle-platform/platform_service_replies.h"

#include <fstream>
#include <sstream>

namespace orbelle {
namespace {

using test::waitTask;
namespace replies = standin::replies;

// These must match the English catalogue word for word, because the fixture loads "en" before
// building the client. A change of wording there has to be repeated here.
constexpr const char* kLinesUnavailable = "No available lines. Update your plan or contact support.";
constexpr const char* kRequestFailed = "Unable to contact the platform. Please try again.";

class PlatformOperationEdgeTest : public test::PlatformOperationsFixture {
protected:
    // Runs the task to its end and hands back the failure as a value; a successful result is
    // dropped. Only PlatformApiException is caught, so another exception type escapes and fails
    // the test by itself. If nothing is thrown, the test is marked as failed but goes on with an
    // exception whose message is "none", so the caller's own comparisons still have an object to
    // read.
    template <class T> PlatformApiException failureOf(QCoro::Task<T> task) {
        try {
            waitTask(std::move(task));
        } catch (const PlatformApiException& error) {
            return error;
        }
        ADD_FAILURE() << "no PlatformApiException";
        return PlatformApiException("none");
    }

    // Reads the file on disk rather than asking the store, so the checks are about what was really
    // written out. A file that cannot be opened gives an empty string.
    std::string prefsFileText() {
        std::ifstream in(waitTask(prefs_.store())->path());
        std::stringstream text;
        text << in.rdbuf();
        return text.str();
    }
};

TEST_F(PlatformOperationEdgeTest, ManagesOnlyTheServicesOwnSubscriptionAddresses) {
    const std::string api = service_.origin(0);
    // The scheme has a colon too, so the search starts from the end. The colon is kept: an origin
    // ending in ":40001" gives ":40001", ready to put after another host.
    const std::string port = api.substr(api.rfind(':'));
    struct Case {
        std::string url;
        bool managed;
    };
    // Two path shapes are accepted: /s/ with exactly one non-empty segment, and
    // /api/v1/client/subscribe with its query. The legacy host passes because the fixture lists it
    // in legacyOrigins. The refused rows differ in scheme, user info, fragment, extra or empty
    // path segment, host or port, and the last is no absolute address at all.
    const std::vector<Case> cases = {
        {api + "/s/abc123", true},
        {api + "/api/v1/client/subscribe?token=x&flag=1", true},
        {"https://legacy.orbelle.test/s/abc", true},
        {"http://api1.orbelle.test" + port + "/s/abc", false},
        {"https://me:pw@api1.orbelle.test" + port + "/s/abc", false},
        {api + "/s/abc#top", false},
        {api + "/s/abc/def", false},
        {api + "/s/", false},
        {api + "/api/v1/client/subscribe/more", false},
        {"https://evil.test/s/abc", false},
        {"https://api1.orbelle.test/s/abc", false}, // another port
        {"not a url", false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(api_->managesSubscription(c.url), c.managed) << c.url;

    // The endpoint set's origins count too; without a configuration nothing is managed.
    PlatformApiOptions options;
    options.config = config_;
    // api9 is not among the origins in config_, so a positive answer can only come from this
    // endpoint set.
    options.endpoints =
        std::make_shared<PlatformEndpoints>(std::vector<std::string>{"https://api9.orbelle.test"});
    EXPECT_TRUE(PlatformApi(options).managesSubscription("https://api9.orbelle.test/s/abc"));
    PlatformApiOptions bare;
    bare.endpoints = options.endpoints;
    // Same endpoints, no configuration: the assertion on config() makes sure that the refusal
    // below has that cause and not a different origin.
    PlatformApi unconfigured(bare);
    ASSERT_EQ(unconfigured.config(), nullptr);
    EXPECT_FALSE(unconfigured.managesSubscription("https://api9.orbelle.test/s/abc"));
}

TEST_F(PlatformOperationEdgeTest, DownloadFallsBackToTheAddressPathOn404AndRefusesOn401And403) {
    // Has to come first, since it registers the account that the next line looks up and
    // dereferences.
    const std::string token = signedIn();
    standin::StandInAccount& account = *service_.account("user@orbelle.test");
    account.profile = "proxies: []\n";
    const std::string url = service_.subscriptionUrl(account);

    // A 404 on the API route makes one download send two requests: first the API route with the
    // session token, then the address's own path. The second goes out without the session token
    // but keeps the caller's user agent.
    state().answerWith("user/app/subscribe", replies::refuse(404, "NOT_FOUND", "Not found."));
    mark();
    FileResponse file = waitTask(api_->downloadSubscription(url, token, "Orbelle/1.0"));
    EXPECT_EQ(file.data.value_or(QByteArray()).toStdString(), "proxies: []\n");
    EXPECT_TRUE(file.header("subscription-userinfo").has_value());
    auto requests = seen();
    ASSERT_EQ(requests.size(), 2u);
    // seen() lists requests origin by origin, not by time, so these indexes show the order of
    // sending only while both requests reach the same origin.
    EXPECT_EQ(requests[0].target, "/api/v1/user/app/subscribe");
    EXPECT_EQ(requests[0].header("authorization"), token);
    EXPECT_EQ(requests[1].target, "/s/" + account.subscriptionToken);
    EXPECT_EQ(requests[1].header("authorization"), std::nullopt);
    EXPECT_EQ(requests[1].header("user-agent"), "Orbelle/1.0");

    for (int status : {401, 403}) {
        SCOPED_TRACE(status);
        // Both refusals carry the code SESSION_INVALID, yet only 401 is expected to set
        // sessionInvalid. The flag therefore has to follow the status here, not the code.
        state().answerWith("user/app/subscribe", replies::refuse(status, "SESSION_INVALID", "No."));
        mark();
        const PlatformApiException error = failureOf(api_->downloadSubscription(url, token, "Orbelle/1.0"));
        EXPECT_EQ(error.message, kLinesUnavailable);
        EXPECT_EQ(error.status, status);
        EXPECT_EQ(error.sessionInvalid, status == 401);
        EXPECT_EQ(seen().size(), 1u); // no second try on the address itself
    }

    // Without a token the address's own path and query go to the API origins; a final answer that
    // is not 200 is the lines text without a status.
    mark();
    const PlatformApiException missing = failureOf(api_->downloadSubscription(
        service_.origin(1) + "/api/v1/client/subscribe?token=abc", std::nullopt, "ua"));
    // Unlike the refusals above, this failure carries no status. The single request also shows
    // that the other API origin is not tried after the first has given a final answer.
    EXPECT_EQ(missing.message, kLinesUnavailable);
    EXPECT_EQ(missing.status, std::nullopt);
    ASSERT_EQ(seen().size(), 1u);
    EXPECT_EQ(seen()[0].target, "/api/v1/client/subscribe?token=abc");
}

TEST_F(PlatformOperationEdgeTest, PlainHttpSubscriptionAddressIsKeptWithAWarningAndNeverFetched) {
    const std::string token = signedIn();
    const std::string plain = "http://api1.orbelle.test/s/abc";
    state().answerWith("user/getSubscribe", replies::ok({{"email", "user@orbelle.test"},
                                                         {"plan_id", 1},
                                                         {"plan", {{"name", "Demo"}}},
                                                         {"u", 0},
                                                         {"d", 0},
                                                         {"transfer_enable", 100},
                                                         {"subscribe_url", plain}}));
    // Must exist before the call, or the warning would be logged with nothing there to collect it.
    test::CaptureLog log;
    EXPECT_EQ(waitTask(api_->subscription(token)).subscribeUrl, plain);
    EXPECT_TRUE(log.containsSubstring("not encrypted"));
    mark();
    // The address is rejected as malformed input, with a FormatException and not a platform
    // failure, and the empty request list shows that this happens before anything is sent.
    EXPECT_THROW(waitTask(api_->downloadSubscription(plain, token, "ua")), FormatException);
    EXPECT_TRUE(seen().empty());
}

TEST_F(PlatformOperationEdgeTest, GuestSupportVisitorKeyLivesInTheSecureStore) {
    // The key name includes the platform id, so visitors of different platforms do not share an
    // entry.
    const std::string key = "supportVisitor:" + platform_.platformId();
    mark();
    // No key is stored yet, so the body is an empty object. The service issues a key in its answer
    // and the client saves it, which the peek below confirms.
    waitTask(api_->supportPage(std::nullopt, "1.2.3"));
    auto first = only();
    EXPECT_EQ(first.target, "/api/v1/guest/support/session");
    EXPECT_EQ(first.body, Json::object());
    EXPECT_EQ(first.header("x-support-client"), "orbelle");
    EXPECT_EQ(first.header("x-support-platform"), "linux");
    EXPECT_EQ(first.header("x-support-version"), "1.2.3");
    const auto issued = secrets_.peek(key);
    ASSERT_TRUE(issued.has_value());
    EXPECT_TRUE(state().visitorKeys().count(*issued));

    mark();
    // The second guest call sends the saved key back. An empty version leaves its header out
    // altogether instead of sending it blank.
    waitTask(api_->supportPage(std::nullopt, ""));
    auto second = only();
    EXPECT_EQ(second.body, Json({{"visitor_key", *issued}}));
    EXPECT_EQ(second.header("x-support-version"), std::nullopt);

    // Signed in: no key is read or written.
    const std::string token = signedIn();
    // Overwrites the issued key with a known value, so that both sending it and replacing it
    // during the signed-in call would show.
    waitTask(secrets_.write(key, "vk_kept"));
    mark();
    waitTask(api_->supportPage(token, "1.2.3"));
    auto user = only();
    EXPECT_EQ(user.target, "/api/v1/user/support/session");
    EXPECT_EQ(user.body, Json::object());
    EXPECT_EQ(secrets_.peek(key), "vk_kept");
    EXPECT_EQ(prefsFileText().find("vk_"), std::string::npos);
}

TEST_F(PlatformOperationEdgeTest, VisitorKeyLeftInThePreferencesMovesToTheSecureStore) {
    const std::string key = "supportVisitor:" + platform_.platformId();
    auto store = waitTask(prefs_.store());
    waitTask(store->setString(key, "vk_legacy"));
    // Confirms that the key reached the file first; without this, its absence after the call would
    // prove nothing.
    ASSERT_NE(prefsFileText().find("vk_legacy"), std::string::npos);
    mark();
    // One guest call does the whole move: it sends the key found in the preferences, removes it
    // there and leaves a key in the secure store.
    waitTask(api_->supportPage(std::nullopt, "1.2.3"));
    EXPECT_EQ(only().body, Json({{"visitor_key", "vk_legacy"}}));
    EXPECT_FALSE(store->containsKey(key));
    EXPECT_EQ(prefsFileText().find("vk_"), std::string::npos);
    // The stand-in did not know the old key and issued another, which replaced it.
    ASSERT_TRUE(secrets_.peek(key).has_value());
    EXPECT_TRUE(state().visitorKeys().count(*secrets_.peek(key)));
}

TEST_F(PlatformOperationEdgeTest, ConsoleLinkRouteIsCheckedBeforeAnyRequestAndItsAnswerAfter) {
    const std::string token = signedIn();
    // Leading digit, capital letter, empty text, space and slash are each refused with
    // std::invalid_argument, a caller's error and not a platform failure. The request list is
    // checked per route to show that none was sent.
    for (const char* route : {"1plan", "Plan", "", "pl an", "plan/x"}) {
        mark();
        EXPECT_THROW(waitTask(api_->quickLoginUrl(route, token)), std::invalid_argument) << route;
        EXPECT_TRUE(seen().empty()) << route;
    }
    const std::string console = state().consoleOrigin();
    // The wanted form is the console origin, then /#/login with verify and the redirect that was
    // asked for. The answers break it by a foreign host, a query before the fragment, a redirect
    // to "order" when "plan" was asked, and text that is no address.
    for (const std::string& answer : {std::string("https://evil.test/#/login?verify=v&redirect=plan"),
                                      console + "/?x=1#/login?verify=v&redirect=plan",
                                      console + "/#/login?verify=v&redirect=order", std::string("no url")}) {
        state().answerWith("user/getQuickLoginUrl", replies::ok(answer));
        const PlatformApiException error = failureOf(api_->quickLoginUrl("plan", token));
        EXPECT_EQ(error.message, kRequestFailed) << answer;
        EXPECT_EQ(error.status, std::nullopt) << answer;
    }
}

TEST_F(PlatformOperationEdgeTest, WebsitePagesUseTheirBases) {
    // Account pages belong to the console origin and the legal texts to the website; a page name
    // outside the known ones throws.
    const std::string console = state().consoleOrigin();
    const std::string website = state().websiteOrigin();
    EXPECT_EQ(api_->websitePage("forget").toString().toStdString(), console + "/zhs/account/forget/");
    EXPECT_EQ(api_->websitePage("register").toString().toStdString(), console + "/zhs/account/register/");
    EXPECT_EQ(api_->websitePage("protocol").toString().toStdString(), website + "/zhs/protocol/");
    EXPECT_EQ(api_->websitePage("privacypolicy").toString().toStdString(), website + "/zhs/privacypolicy/");
    EXPECT_THROW(api_->websitePage("about"), std::invalid_argument);

    // config_ points to a const object, so a copy is changed instead. The bases fall back in
    // steps: without a console, account pages use the website; without a website too, the protocol
    // page uses the first API origin. Each client is a temporary that is gone before the copy is
    // changed again.
    auto noConsole = std::make_shared<PlatformConfig>(*config_);
    noConsole->consoleOrigins.clear();
    EXPECT_EQ(makeApi(noConsole)->websitePage("register").toString().toStdString(),
              website + "/zhs/account/register/");
    noConsole->websiteOrigin.reset();
    EXPECT_EQ(makeApi(noConsole)->websitePage("protocol").toString().toStdString(),
              service_.origin(0) + "/zhs/protocol/");
}

TEST_F(PlatformOperationEdgeTest, AnswersOfTheWrongShapeBecomeTheRequestFailure) {
    const std::string token = signedIn();
    PlatformOrderQuote quote;
    quote.totalAmount = 1500;
    struct Case {
        std::string route;
        standin::StandInRoute reply;
        // Kept as a function so that the request starts only after the loop has set the wrong
        // answer for its route.
        std::function<PlatformApiException()> call;
    };
    // Each answer arrives as a success but has unusable content: an empty order number, a status
    // as text instead of a number, a checkout type as text, empty page content, a revocation
    // answered with false, and session data beginning with lower-case "bearer".
    const std::vector<Case> cases = {
        {"user/order/save", replies::ok(""),
         [&] {
             return failureOf(api_->createOrder(1, PlatformPlanPeriod::month, quote, std::nullopt, token));
         }},
        {"user/order/check", replies::ok("3"), [&] { return failureOf(api_->orderStatus("t", token)); }},
        {"user/order/checkout", replies::replyJson(200, {{"type", "1"}, {"data", "x"}}),
         [&] { return failureOf(api_->checkout("t", 1, token)); }},
        {"guest/support/session", replies::ok({{"html", ""}}),
         [&] { return failureOf(api_->supportPage(std::nullopt, "1")); }},
        {"user/devices/revoke", replies::ok(false), [&] { return failureOf(api_->revokeDevice(1, token)); }},
        {"passport/app/login", replies::ok({{"auth_data", "bearer abc"}}),
         [&] { return failureOf(api_->login("a@b.test", "x", Json::object())); }},
    };
    for (const auto& c : cases) {
        state().answerWith(c.route, c.reply);
        const PlatformApiException error = c.call();
        EXPECT_EQ(error.message, kRequestFailed) << c.route;
        // The service did not refuse anything, so there is no status to report and the general
        // text is used.
        EXPECT_EQ(error.status, std::nullopt) << c.route;
        // Gives the route back to the service, so that an answer set for one row cannot affect a
        // later one.
        state().stopAnswering(c.route);
    }
}

TEST_F(PlatformOperationEdgeTest, BlankCodesAreLeftOutOfARegistration) {
    // Registration would otherwise need a code, and this one sends none.
    state().requireEmailCode = false;
    mark();
    waitTask(api_->registerAccount("blank@orbelle.test", "password1", Json::object(), "   ", " \t ", "link"));
    // Codes made only of spaces or tabs count as absent. The invite source "link" is dropped as
    // well, since there is no invite code for it to describe.
    EXPECT_EQ(only().body, Json({{"email", "blank@orbelle.test"}, {"password", "password1"}}));
    EXPECT_EQ(state().registrations().at("blank@orbelle.test"), std::make_pair(std::string(), std::string()));
}

// Register, sign in from a second device, hit the device limit on a third, sign the first out with
// the ticket, read and download the subscription, sign out.
TEST_F(PlatformOperationEdgeTest, FullSignInAcrossTheDeviceLimit) {
    // The registration takes the first place and the login with fp-b the second, so fp-c is the
    // one refused.
    state().deviceLimit = 2;
    const std::string email = "full@orbelle.test";
    const auto device = [](const char* fingerprint) {
        return Json{
            {"installation_id", fingerprint}, {"device_fingerprint", fingerprint}, {"platform", "linux"}};
    };
    waitTask(api_->sendEmailCode(email));
    const std::string first =
        waitTask(api_->registerAccount(email, "password1", device("fp-a"), *state().emailCode(email)))
            .authData;
    waitTask(api_->login(email, "password1", device("fp-b")));

    const PlatformApiException limit = failureOf(api_->login(email, "password1", device("fp-c")));
    ASSERT_EQ(limit.code, "DEVICE_LIMIT_EXCEEDED");
    ASSERT_TRUE(limit.data.has_value());
    const PlatformLoginLimit details = PlatformLoginLimit::fromJson(*limit.data);
    EXPECT_EQ(details.limit, 2);
    ASSERT_EQ(details.devices.size(), 2u);
    // Devices are looked up by session token. The id has to be read now, because the next call
    // ends this session.
    const std::int64_t firstId = state().devices().at(first).id;

    mark();
    // The ticket from the refused login stands in for email and password. Revoking one device
    // frees a place, so the count stays within the limit: 2 - 1 + 1 = 2.
    const std::string third = waitTask(api_->replaceDevices(details.loginTicket, {firstId})).authData;
    EXPECT_EQ(only().body, Json({{"login_ticket", details.loginTicket}, {"revoke_device_ids", {firstId}}}));
    EXPECT_TRUE(failureOf(api_->subscription(first)).sessionInvalid);

    standin::StandInAccount& account = *service_.account(email);
    account.profile = "proxies:\n  - {name: a, type: socks5, server: 127.0.0.1, port: 1}\n";
    account.upload = 5;
    const PlatformSubscription subscription = waitTask(api_->subscription(third));
    EXPECT_EQ(subscription.email, email);
    // Checks the service's own address against the client's rule before it is used for the
    // download.
    ASSERT_TRUE(api_->managesSubscription(subscription.subscribeUrl));
    const FileResponse file =
        waitTask(api_->downloadSubscription(subscription.subscribeUrl, third, "Orbelle/1.0"));
    EXPECT_EQ(file.data.value_or(QByteArray()).toStdString(), account.profile);
    // rfind with position 0 tests for a prefix. A missing header becomes an empty string and fails
    // the comparison instead of throwing.
    EXPECT_EQ(file.header("subscription-userinfo").value_or("").rfind("upload=5; download=0;", 0), 0u);

    waitTask(api_->logoutDevice(third));
    const PlatformApiException out = failureOf(api_->subscription(third));
    EXPECT_TRUE(out.sessionInvalid);
    EXPECT_EQ(out.code, "SESSION_INVALID");
}

} // namespace
} // namespace orbelle
