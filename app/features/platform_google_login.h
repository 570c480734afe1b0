// "Continue with Google" under the sign-in and registration forms: the browser authorisation, the
// service's answer (a session, a device-limit refusal, or an existing account whose e-mail must be
// verified first) and the session made the account's. Shown only when the service enables it.
#pragma once

#include "app/common/clock.h"
#include "app/common/json.h"
#include "app/common/subscription.h"
#include "app/platform/platform_http.h"
#include "app/providers/provider.h"

#include <qcoro/qcorotask.h>

#include <QWidget>

#include <chrono>
#include <functional>
#include <optional>
#include <string>

namespace vessa {
class OutlinedButton;
class TextButton;
class TextEditingController;
} // namespace vessa

namespace orbelle {

class PlatformApi;
class PlatformAuthField;

// The browser authorisation: the fields the service's Google sign-in takes. The default runs
// PlatformGoogleAuth::authorize; tests give one that opens no browser.
using PlatformGoogleAuthorize =
    std::function<QCoro::Task<Json>(std::shared_ptr<PlatformApi> api, Json installationFields,
                                    PlatformCancelToken cancel, bool acceptedTerms, bool registration)>;
extern const Provider<std::shared_ptr<const PlatformGoogleAuthorize>> platformGoogleAuthProvider;

// Whether the public configuration enables Google sign-in on desktops.
bool platformGoogleLoginEnabled(const Json* publicConfig);

// The wait before retry `attempt` (0 first): 2, 4, 8, 16, then 32 seconds.
std::chrono::seconds platformGoogleRetryDelay(int attempt);
// After this many retries the widget gives up and shows the last failure.
inline constexpr int kPlatformGoogleMaxRetries = 5;

struct PlatformGoogleLoginParams {
    bool registration = false;
    bool termsAccepted = false;
    bool disabled = false;
    std::string inviteCode = {};
    std::function<void()> onSuccess = nullptr;
    std::function<void(bool)> onBusy = nullptr;
    std::function<void(std::optional<std::string>)> onInviteError = nullptr; // none: not reported
};

class PlatformGoogleLogin : public QWidget {
public:
    PlatformGoogleLogin(ProviderContainer& container, PlatformGoogleLoginParams params,
                        QWidget* parent = nullptr);
    ~PlatformGoogleLogin() override;

    // The hosting page's inputs changed.
    void setTermsAccepted(bool accepted);
    void setDisabled(bool disabled);
    void setInviteCode(std::string code);

    bool busy() const { return busy_; }
    const std::optional<std::string>& message() const { return message_; }
    const std::optional<std::string>& verifyingEmail() const { return verifyEmail_; }
    vessa::OutlinedButton* mainButton() const { return main_; }
    vessa::TextButton* cancelButton() const { return cancel_; }
    PlatformAuthField* codeField() const { return codeField_; }

    void submit();
    void cancelLogin();
    void sendCode();

private:
    bool current(int generation) const { return generation == generation_; }
    bool enabled() const;
    void rebuild();
    void reportBusy(bool busy);
    QCoro::Task<void> runSubmit();
    QCoro::Task<void> runSendCode();
    QCoro::Task<bool> backOff(std::chrono::seconds wait, PlatformCancelToken cancel);

    ProviderContainer& container_;
    PlatformGoogleLoginParams params_;
    vessa::TextEditingController* code_ = nullptr;
    std::optional<PlatformCancelToken> cancelToken_;
    std::optional<Json> fields_;
    std::optional<Json> authorization_;
    std::optional<std::string> verifyEmail_;
    std::optional<std::string> message_;
    bool busy_ = false;
    bool sending_ = false;
    int generation_ = 0;
    std::optional<Clock::SteadyTime> codeSentAt_;
    QWidget* body_ = nullptr;
    vessa::OutlinedButton* main_ = nullptr;
    vessa::TextButton* cancel_ = nullptr;
    PlatformAuthField* codeField_ = nullptr;
    SubscriptionBag subscriptions_;
    std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

} // namespace orbelle
