// Signing in or registering with Google through the system browser: the service makes a challenge
// and Google's authorization URL, the browser is sent there, and Google's redirect reaches a
// one-shot server on the loopback interface, which hands the authorization code back. The caller
// completes the sign-in with the result's fields.
//
//   Json fields = co_await PlatformGoogleAuth::authorize(api, installationFields, token,
//                                                        /*acceptedTerms=*/true, /*registration=*/false);
//   co_await api.googleLogin(fields);
#pragma once

#include "app/common/json.h"
#include "app/platform/platform_google_auth.h"
#include "app/platform/platform_http.h"

#include <qcoro/qcorotask.h>

#include <chrono>
#include <functional>
#include <string>
#include <string_view>

namespace orbelle {

class PlatformApi;

// What the service is asked for a challenge.
struct GoogleChallengeRequest {
    Json installationFields;
    bool acceptedTerms = false;
    bool registration = false;
    std::string codeChallenge;
    std::string redirectUri;
};
// The service's answer: at least "challenge" and "authorization_url".
using GoogleChallengeSource = std::function<QCoro::Task<Json>(GoogleChallengeRequest request)>;

class PlatformGoogleAuth {
public:
    static constexpr std::chrono::seconds kLimit{180};
    static constexpr std::chrono::seconds kWindowLimit{2};
    static constexpr std::string_view kCallbackPath = "/oauth/google/callback";

    // {"challenge", "code", "code_verifier", "flow", "accepted_terms"}. Fails with MessageException
    // (terms not accepted, cancelled at any point or at Google, a malformed challenge or URL, no
    // browser) or TimeoutException after kLimit without a valid callback. The loopback server is
    // closed whichever way the call ends.
    static QCoro::Task<Json> authorize(PlatformApi& api, Json installationFields, PlatformCancelToken token,
                                       bool acceptedTerms, bool registration);
    // The same with the challenge asked of `challenge` instead of the service.
    static QCoro::Task<Json> authorize(GoogleChallengeSource challenge, Json installationFields,
                                       PlatformCancelToken token, bool acceptedTerms, bool registration);
};

} // namespace orbelle
