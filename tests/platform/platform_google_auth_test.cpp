#include "app/common/errors.h"
#include "app/l10n/app_localizations.h"
#include "app/l10n/message_lookup.h"
#include "app/platform/platform_google_auth.h"

#include <gtest/gtest.h>

namespace orbelle {
namespace {

const std::string kGoogleChallengeId(64, 'c');
const std::string kGoogleRedirect = "http://127.0.0.1:40123/oauth/google/callback";
const std::string kGoogleCodeChallenge = "R2WFIZ5Q988dFUXcPxWrEguBP4n0EUppTrY29xZ5pDg";

std::string googleUrlWith(const std::string& base, const std::string& extra = "") {
    return base + "?client_id=x&state=" + kGoogleChallengeId +
           "&redirect_uri=" + QUrl::toPercentEncoding(QString::fromStdString(kGoogleRedirect)).toStdString() +
           "&code_challenge=" + kGoogleCodeChallenge + "&code_challenge_method=S256" + extra;
}

TEST(GooglePkceTest, TheVerifierIs43CharactersAndTheChallengeItsS256) {
    // Computed apart: base64url(SHA-256(verifier)) without padding.
    EXPECT_EQ(googleCodeChallengeOf("dBjftJeZ4CVP-mJ92K9qzmW6U5yFTtVzS1wzX4nkKcU"), kGoogleCodeChallenge);
    const GooglePkce a = GooglePkce::generate();
    const GooglePkce b = GooglePkce::generate();
    EXPECT_EQ(a.verifier.size(), 43u);
    EXPECT_EQ(
        a.verifier.find_first_not_of("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789-_"),
        std::string::npos);
    EXPECT_NE(a.verifier, b.verifier);
    EXPECT_EQ(a.challenge, googleCodeChallengeOf(a.verifier));
    EXPECT_EQ(googleCallbackNonce().size(), 24u); // 16 bytes, padded
}

TEST(GoogleAuthorizationUrlTest, EveryPartIsChecked) {
    const std::string good = "https://accounts.google.com/o/oauth2/v2/auth";
    std::string plainMethod = googleUrlWith(good);
    plainMethod.replace(plainMethod.find("S256"), 4, "plain");
    struct Case {
        const char* name;
        std::string url;
        bool accepted;
    };
    const Case cases[] = {
        {"Google's URL", googleUrlWith(good), true},
        {"explicit port 443", googleUrlWith("https://accounts.google.com:443/o/oauth2/v2/auth"), true},
        {"port 8443", googleUrlWith("https://accounts.google.com:8443/o/oauth2/v2/auth"), false},
        {"another host", googleUrlWith("https://accounts.google.com.evil.test/o/oauth2/v2/auth"), false},
        {"plain http", googleUrlWith("http://accounts.google.com/o/oauth2/v2/auth"), false},
        {"user information", googleUrlWith("https://me@accounts.google.com/o/oauth2/v2/auth"), false},
        {"another path", googleUrlWith("https://accounts.google.com/o/oauth2/auth"), false},
        {"another redirect",
         "https://accounts.google.com/o/oauth2/v2/auth?state=" + kGoogleChallengeId +
             "&redirect_uri=http%3A%2F%2F127.0.0.1%3A1%2Foauth%2Fgoogle%2Fcallback&code_challenge=" +
             kGoogleCodeChallenge + "&code_challenge_method=S256",
         false},
        {"a second state", googleUrlWith(good, "&state=" + kGoogleChallengeId), false},
        {"plain method", plainMethod, false},
        {"not a URL", "https://[broken/o/oauth2/v2/auth", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(
            googleAuthorizationUrlAccepted(kGoogleChallengeId, c.url, kGoogleRedirect, kGoogleCodeChallenge),
            c.accepted);
    }
    EXPECT_FALSE(googleAuthorizationUrlAccepted(std::string(63, 'c'), googleUrlWith(good), kGoogleRedirect,
                                                kGoogleCodeChallenge));
}

TEST(LoopbackRequestHeadTest, ReadsRequestLineAndHeadersAndRefusesTheRest) {
    const LoopbackHttpRequest request =
        parseLoopbackRequestHead("GET /oauth/google/callback?code=a HTTP/1.1\r\nHost:  127.0.0.1:1 \r\n"
                                 "Accept: */*\r\nhost: other\r\nX-Empty:");
    EXPECT_EQ(request.method, "GET");
    EXPECT_EQ(request.target, "/oauth/google/callback?code=a");
    EXPECT_EQ(request.headers.count("host"), 2u);
    EXPECT_EQ(request.headers.find("host")->second, "127.0.0.1:1");
    EXPECT_EQ(request.headers.find("x-empty")->second, "");

    for (const char* head :
         {"", "GET", "GET /", "GET / HTTP/2", "GET http://x/ HTTP/1.1", "GET /a b HTTP/1.1", "G(T / HTTP/1.1",
          "GET / HTTP/1.1\r\nNo colon", "GET / HTTP/1.1\r\n: v", "GET / HTTP/1.1\r\nBad Name: v",
          "GET / HTTP/1.1\r\nA: b\x01", "GET / HTTP/1.1\r\n\r\nA: b"}) {
        SCOPED_TRACE(head);
        EXPECT_THROW(parseLoopbackRequestHead(head), FormatException);
    }
}

TEST(GoogleCallbackRulesTest, OnlyTheFirstMatchingCallbackCounts) {
    GoogleCallbackContext context;
    context.authority = "127.0.0.1:40123";
    context.path = "/oauth/google/callback";
    context.challengeId = kGoogleChallengeId;
    const std::string callback = "/oauth/google/callback?state=" + kGoogleChallengeId;
    auto request = [&](std::string target, std::string host = "127.0.0.1:40123", std::string method = "GET") {
        LoopbackHttpRequest r{std::move(method), std::move(target), {}};
        r.headers.emplace("host", std::move(host));
        return std::optional<LoopbackHttpRequest>(std::move(r));
    };
    const GoogleCallbackVerdict invalid;
    const GoogleCallbackVerdict received{GoogleCallbackState::received, "4/0Ab"};
    const GoogleCallbackVerdict cancelled{GoogleCallbackState::cancelled, ""};
    struct Case {
        const char* name;
        std::optional<LoopbackHttpRequest> request;
        GoogleCallbackVerdict expected;
    };
    const Case cases[] = {
        {"a code", request(callback + "&code=4%2F0Ab"), received},
        {"an error", request(callback + "&error=access_denied"), cancelled},
        {"unreadable", std::nullopt, invalid},
        {"POST", request(callback + "&code=a", "127.0.0.1:40123", "POST"), invalid},
        {"localhost", request(callback + "&code=a", "localhost:40123"), invalid},
        {"another path", request("/oauth/google/callback/?state=" + kGoogleChallengeId + "&code=a"), invalid},
        {"wrong state", request("/oauth/google/callback?state=x&code=a"), invalid},
        {"repeated state", request(callback + "&state=" + kGoogleChallengeId + "&code=a"), invalid},
        {"no code", request(callback), invalid},
        {"empty code", request(callback + "&code="), invalid},
        {"two codes", request(callback + "&code=a&code=b"), invalid},
        {"code of 4096",
         request(callback + "&code=" + std::string(4096, 'k')),
         {GoogleCallbackState::received, std::string(4096, 'k')}},
        {"code of 4097", request(callback + "&code=" + std::string(4097, 'k')), invalid},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(judgeGoogleCallback(c.request, context), c.expected);
    }
    EXPECT_EQ(invalid.status(), 400);
    EXPECT_EQ(received.status(), 200);

    const auto good = request(callback + "&code=a");
    for (bool GoogleCallbackContext::*flag :
         {&GoogleCallbackContext::accepted, &GoogleCallbackContext::completed,
          &GoogleCallbackContext::cancelled}) {
        GoogleCallbackContext later = context;
        later.*flag = true;
        EXPECT_EQ(judgeGoogleCallback(good, later), invalid);
    }
    GoogleCallbackContext unknown = context;
    unknown.challengeId.reset();
    EXPECT_EQ(judgeGoogleCallback(good, unknown), invalid);
}

TEST(GoogleCallbackPageTest, IsEscapedAndFollowsTheLocale) {
    ServiceScope locale({l10n::currentLocaleService.overrideWithNew()});
    AppLocalizations::load("en");
    const std::string page =
        googleCallbackPage("data:x\"><script>alert(1)</script>", "n0nce==", GoogleCallbackState::received);
    EXPECT_NE(page.find("<html lang=\"en"), std::string::npos);
    EXPECT_NE(page.find("<title>Google authorization complete · Orbelle VPN</title>"), std::string::npos);
    EXPECT_NE(page.find("data-state=\"received\""), std::string::npos);
    EXPECT_NE(page.find("<script nonce=\"n0nce==\">"), std::string::npos);
    EXPECT_NE(page.find("data:x&quot;&gt;&lt;script&gt;alert(1)&lt;/script&gt;"), std::string::npos);
    EXPECT_EQ(page.find("<script>alert"), std::string::npos);
    EXPECT_NE(page.find("href=\"orbelle://activate\""), std::string::npos);

    const std::string noLogo = googleCallbackPage(std::nullopt, "n", GoogleCallbackState::cancelled);
    EXPECT_EQ(noLogo.find("<img"), std::string::npos);
    EXPECT_NE(noLogo.find("You cancelled this Google authorization."), std::string::npos);

    AppLocalizations::load("zh_CN");
    const std::string chinese = googleCallbackPage(std::nullopt, "n", GoogleCallbackState::invalid);
    AppLocalizations::load("en");
    EXPECT_NE(chinese.find("<html lang=\"zh-CN\">"), std::string::npos);
    EXPECT_NE(chinese.find("授权链接无效"), std::string::npos);
    EXPECT_NE(chinese.find("data-state=\"invalid\""), std::string::npos);
}

TEST(GoogleCallbackPageTest, HeadersCarryTheNonce) {
    const auto headers = googleCallbackHeaders("abc=");
    const std::vector<std::pair<std::string, std::string>> expected = {
        {"Content-Type", "text/html; charset=utf-8"},
        {"Cache-Control", "no-store"},
        {"Referrer-Policy", "no-referrer"},
        {"X-Content-Type-Options", "nosniff"},
        {"Content-Security-Policy", "default-src 'none'; style-src 'unsafe-inline'; img-src data:; "
                                    "script-src 'nonce-abc='; base-uri 'none'; frame-ancestors 'none'"},
    };
    EXPECT_EQ(headers, expected);
}

} // namespace
} // namespace orbelle
