/*
 * Runs a Google sign-in through the browser, from the challenge request to the authorization code.
 * authorize() creates a shared session and a loopback server, and runGoogleAuthorize() listens,
 * asks for the challenge, opens the browser and waits on the session's code. Requests from the
 * browser go to answerGoogleCallback(), which judges them and leaves finishGoogleCallback() to
 * complete that code. Cancellation and the time limit complete the same code with an error, so one
 * wait covers every ending.
 */
#include "app/services/platform_google_sign_in.h"

#include "app/common/errors.h"
#include "app/common/settled_task.h"
#include "app/l10n/app_localizations.h"
#include "app/platform/platform_api.h"
#include "app/services/dialogs.h"
#include "app/services/window.h"

#include <QFile>

namespace orbelle {

namespace {

// One authorize call's state, shared with the server's handler and the follow-ups it leaves behind.
struct GoogleSignInSession {
    PlatformCancelToken token;
    Completer<std::string> code;
    std::optional<std::string> logo;
    std::string authority;
    // Empty until the challenge answer has passed its checks; requests that arrive earlier are
    // judged without an id.
    std::optional<std::string> challengeId;
    // Set as soon as a callback is judged valid or cancelled, which is before `code` completes,
    // because the window is shown in between.
    bool accepted = false;
};

MessageException googleCancelled() {
    return MessageException(currentAppLocalizations().platformGoogleCancelled());
}

MessageException googleRequestFailed() {
    return MessageException(currentAppLocalizations().platformRequestFailed());
}

void throwIfGoogleCancelled(const GoogleSignInSession& session) {
    if (session.token.isCancelled()) throw googleCancelled();
}

// Embeds the image as a data URI, so the callback page needs no second request to the server.
// Without a readable image the page is built with no logo.
std::optional<std::string> googlePageLogo() {
    QFile file(":/assets/images/orbelle-mark-3d.webp");
    if (!file.open(QIODevice::ReadOnly)) return std::nullopt;
    const QByteArray bytes = file.readAll();
    if (bytes.isEmpty()) return std::nullopt;
    return "data:image/webp;base64," + bytes.toBase64().toStdString();
}

QCoro::Task<void> showWindowForGoogle() {
    try {
        co_await window().show();
    } catch (const std::exception&) {
        // The sign-in goes on without the window in front; the user can switch to it.
    }
}

// Brings the window forward before completing the code, but waits for it no longer than
// kWindowLimit (2 seconds), so a slow window cannot hold up the sign-in. Holding the session by
// shared_ptr keeps it alive if authorize() ends during that wait.
QCoro::Task<void> finishGoogleCallback(std::shared_ptr<GoogleSignInSession> session,
                                       GoogleCallbackVerdict verdict) {
    if (session->code.isCompleted()) co_return;
    if (!session->token.isCancelled()) {
        std::function<void()> gaveUp = [] {};
        co_await withTimeout<void>(
            showWindowForGoogle(), gaveUp,
            std::chrono::duration_cast<std::chrono::milliseconds>(PlatformGoogleAuth::kWindowLimit));
    }
    // Invalid verdicts never get here, so whatever is not cancelled carries a code.
    if (verdict.state == GoogleCallbackState::cancelled)
        session->code.completeError(std::make_exception_ptr(googleCancelled()));
    else
        session->code.complete(verdict.code);
}

GoogleLoopbackServer::Answer answerGoogleCallback(const std::shared_ptr<GoogleSignInSession>& session,
                                                  const std::optional<LoopbackHttpRequest>& request) {
    // A snapshot of the session at the time of this request; judgeGoogleCallback() decides from it
    // and the request alone.
    GoogleCallbackContext context;
    context.authority = session->authority;
    context.path = std::string(PlatformGoogleAuth::kCallbackPath);
    context.challengeId = session->challengeId;
    context.accepted = session->accepted;
    context.completed = session->code.isCompleted();
    context.cancelled = session->token.isCancelled();
    const GoogleCallbackVerdict verdict = judgeGoogleCallback(request, context);

    GoogleLoopbackServer::Answer answer;
    // Headers and page must carry the same nonce, so it is made once for each answer.
    const std::string nonce = googleCallbackNonce();
    answer.response.status = verdict.status();
    answer.response.headers = googleCallbackHeaders(nonce);
    answer.response.body = googleCallbackPage(session->logo, nonce, verdict.state);
    // An invalid request leaves the session untouched, so a stray one does not use up the sign-in
    // and the real redirect can still follow.
    if (verdict.state != GoogleCallbackState::invalid) {
        session->accepted = true;
        answer.then = [session, verdict] { detachFor(session, finishGoogleCallback(session, verdict)); };
    }
    return answer;
}

QCoro::Task<Json> runGoogleAuthorize(std::shared_ptr<GoogleSignInSession> session,
                                     GoogleLoopbackServer& server, const GoogleChallengeSource& challenge,
                                     Json installationFields, bool acceptedTerms, bool registration) {
    const GooglePkce pkce = GooglePkce::generate();
    session->logo = googlePageLogo();
    throwIfGoogleCancelled(*session);

    const std::uint16_t port = server.listen();
    session->authority = "127.0.0.1:" + std::to_string(port);
    const std::string redirectUri =
        "http://" + session->authority + std::string(PlatformGoogleAuth::kCallbackPath);

    // The first of the code, the cancellation and the time limit; the limit runs from before the
    // challenge request.
    const int onCancel = session->token.onCancel(
        [session] { session->code.completeError(std::make_exception_ptr(googleCancelled())); });
    const Clock::TimerId limit = appClock().startTimer(PlatformGoogleAuth::kLimit, [session] {
        session->code.completeError(
            std::make_exception_ptr(TimeoutException(currentAppLocalizations().platformGoogleTimedOut())));
    });
    // Removes the cancel handler and the timer on every way out, including a throw. Its token
    // reference points into the session, which this coroutine's own parameter keeps alive.
    struct StopWaiting {
        const PlatformCancelToken& token;
        int onCancel;
        Clock::TimerId limit;
        ~StopWaiting() {
            token.removeOnCancel(onCancel);
            appClock().cancelTimer(limit);
        }
    } stopWaiting{session->token, onCancel, limit};
    throwIfGoogleCancelled(*session);

    GoogleChallengeRequest request{installationFields, acceptedTerms, registration, pkce.challenge,
                                   redirectUri};
    // Can run only once, as it moves the request away. The references hold because the call is
    // awaited right here.
    std::function<QCoro::Task<Json>()> asking = [&challenge, &request] {
        return challenge(std::move(request));
    };
    Settled<Json> asked = co_await settle(std::move(asking));
    // A cancelled token aborts the request too; the user sees the sign-in's own words for it.
    if (asked.error && session->token.isCancelled()) throw googleCancelled();
    Json answer = asked.take();
    if (!answer.is_object()) throw googleRequestFailed();
    const auto challengeId = answer.find("challenge");
    const auto url = answer.find("authorization_url");
    if (challengeId == answer.end() || !challengeId->is_string() || url == answer.end() || !url->is_string())
        throw googleRequestFailed();
    const std::string id = challengeId->get<std::string>();
    const std::string authorizationUrl = url->get<std::string>();
    // The URL comes from the answer, so it is checked against this sign-in's id, redirect URI and
    // code challenge before the browser is sent there.
    if (!googleAuthorizationUrlAccepted(id, authorizationUrl, redirectUri, pkce.challenge))
        throw googleRequestFailed();
    session->challengeId = id;
    throwIfGoogleCancelled(*session);
    // If the answer took longer than kLimit (180 seconds), the code already holds the timeout;
    // awaiting it throws that here, before a browser opens.
    if (session->code.isCompleted()) co_await session->code.future(); // the limit passed meanwhile

    if (!dialogs().launchWebUrl(QString::fromStdString(authorizationUrl))) throw googleRequestFailed();
    const std::string code = co_await session->code.future();
    // The challenge request carried only pkce.challenge; the verifier leaves this function now,
    // together with the code it belongs to.
    co_return Json{{"challenge", id},
                   {"code", code},
                   {"code_verifier", pkce.verifier},
                   {"flow", registration ? "register" : "login"},
                   {"accepted_terms", acceptedTerms}};
}

} // namespace

QCoro::Task<Json> PlatformGoogleAuth::authorize(PlatformApi& api, Json installationFields,
                                                PlatformCancelToken token, bool acceptedTerms,
                                                bool registration) {
    // Adapts the API to the challenge source the other overload takes. The lambda copies the token
    // before the original is moved on below, and it refers to `api`, which must outlive the call.
    GoogleChallengeSource challenge = [&api, token](GoogleChallengeRequest request) {
        return api.googleChallenge(std::move(request.installationFields),
                                   request.registration ? "register" : "login", request.acceptedTerms,
                                   std::move(request.redirectUri), std::move(request.codeChallenge), token);
    };
    co_return co_await authorize(std::move(challenge), std::move(installationFields), std::move(token),
                                 acceptedTerms, registration);
}

QCoro::Task<Json> PlatformGoogleAuth::authorize(GoogleChallengeSource challenge, Json installationFields,
                                                PlatformCancelToken token, bool acceptedTerms,
                                                bool registration) {
    // Checked before a server or a request exists. A login without accepted terms goes on and
    // reports accepted_terms as false.
    if (registration && !acceptedTerms)
        throw MessageException(currentAppLocalizations().platformTermsRequired());
    auto session = std::make_shared<GoogleSignInSession>();
    session->token = std::move(token);
    // The handler shares ownership of the session, so it never depends on this frame for it.
    GoogleLoopbackServer server([session](const std::optional<LoopbackHttpRequest>& request) {
        return answerGoogleCallback(session, request);
    });
    std::function<QCoro::Task<Json>()> run = [&]() {
        return runGoogleAuthorize(session, server, challenge, std::move(installationFields), acceptedTerms,
                                  registration);
    };
    // Settling keeps a failure as a value, so the cleanup below runs on success and failure alike
    // before take() hands over the outcome.
    Settled<Json> outcome = co_await settle<Json>(std::move(run));
    // Whatever ended the call, a late callback finds the result taken and nothing listening.
    session->code.completeError(std::make_exception_ptr(googleCancelled()));
    server.close();
    co_return outcome.take();
}

} // namespace orbelle
