// Registration of a new account and reset of a forgotten password: one page, two modes. What the
// form asks for follows the service's public registration options (an e-mail code, or the service's
// website when it demands a web verification).
#pragma once

#include "app/common/async_utils.h"
#include "app/common/clock.h"
#include "app/common/json.h"
#include "app/common/subscription.h"
#include "app/features/platform_account_parts.h"
#include "app/features/platform_device_limit_panel.h"
#include "app/features/platform_google_login.h"
#include "app/platform/platform_http.h"

#include <QPointer>
#include <QWidget>

#include <optional>
#include <string>

namespace vessa {
class Checkbox;
class FilledButton;
} // namespace vessa

namespace orbelle {

class InlineMessage;
class PlatformEmailField;

// Whether the form asks for an e-mail code: always for a reset, else unless the options say no.
bool platformAuthNeedsCode(bool registration, const std::optional<Json>& options);
// Whether the service demands its website's verification instead of the form.
bool platformAuthNeedsWeb(const std::optional<Json>& options);

// The first rule the form breaks, as the text to show; none when it may be sent. E-mail, password
// length, confirmation, code, terms, in that order.
std::optional<std::string> platformAuthFormProblem(bool registration, bool needsCode,
                                                   const std::string& email, const std::string& password,
                                                   const std::string& confirmation, const std::string& code,
                                                   bool termsAccepted);

class PlatformAuthPage : public QWidget {
public:
    PlatformAuthPage(bool registration, bool desktop, QWidget* parent = nullptr);
    ~PlatformAuthPage() override;

    static constexpr int kResendSeconds = 60;
    // Fetches the registration options afresh: the public configuration's refresh by default; the
    // screen gallery, which has no service, puts fixed options here.
    using OptionsLoader = std::function<QCoro::Task<Json>(ProviderContainer& container)>;
    static OptionsLoader loadRegistrationOptions;

    bool registration() const { return registration_; }
    vessa::TextEditingController* emailController() const { return email_; }
    vessa::TextEditingController* passwordController() const { return password_; }
    vessa::TextEditingController* confirmationController() const { return confirmation_; }
    vessa::TextEditingController* codeController() const { return code_; }
    vessa::TextEditingController* inviteController() const { return invite_; }
    vessa::TextButton* sendCodeButton() const { return sendCode_; }
    vessa::FilledButton* submitButton() const { return submit_; }
    vessa::FilledButton* browserButton() const { return browser_; }
    PlatformAuthField* codeField() const { return codeField_; }
    PlatformLoginLimitPanel* limitPanel() const { return limitPanel_; }
    PlatformAuthProgress* progress() const { return frame_.progress; }
    const std::optional<std::string>& error() const { return error_; }
    const std::optional<std::string>& notice() const { return notice_; }
    int countdown() const { return countdown_; }
    bool optionsLoading() const { return loadingOptions_; }
    bool inviteFromLink() const;
    std::string typedInvite() const;

    void setTermsAccepted(bool accepted);
    void sendCode();
    void submit();
    void openWeb(const std::string& page);
    void openLegal(const std::string& page);

private:
    void build();
    void rebuild();
    void syncEnabled();
    QWidget* buildForm(QWidget* parent);
    QWidget* buildInvite(QWidget* parent);
    QWidget* buildTerms(QWidget* parent);
    bool validateEmail();
    bool anythingBusy() const { return busy_ || googleBusy_ || sending_; }
    void tickCountdown();
    QCoro::Task<void> loadOptions();
    QCoro::Task<void> fillLinkedInvite();
    QCoro::Task<void> runSendCode();
    QCoro::Task<void> runSubmit();
    void popPage();

    ProviderContainer& container_;
    bool registration_;
    bool desktop_;
    vessa::TextEditingController* email_ = nullptr;
    vessa::TextEditingController* password_ = nullptr;
    vessa::TextEditingController* confirmation_ = nullptr;
    vessa::TextEditingController* code_ = nullptr;
    vessa::TextEditingController* invite_ = nullptr;
    PlatformCancelToken cancel_;
    std::optional<Json> options_;
    std::optional<Clock::TimerId> timer_;
    int countdown_ = 0;
    bool busy_ = false;
    bool googleBusy_ = false;
    bool loadingOptions_ = true;
    bool sending_ = false;
    bool terms_ = false;
    std::optional<std::string> inviteError_;
    std::optional<std::string> linkedInvite_;
    std::optional<std::string> error_;
    std::optional<std::string> notice_;

    PlatformAuthFrame frame_;
    QWidget* content_ = nullptr;
    PlatformAuthField* codeField_ = nullptr;
    vessa::TextButton* sendCode_ = nullptr;
    vessa::FilledButton* submit_ = nullptr;
    vessa::FilledButton* browser_ = nullptr;
    QPointer<PlatformLoginLimitPanel> limitPanel_;
    QPointer<PlatformGoogleLogin> google_;
    SubscriptionBag subscriptions_;
};

} // namespace orbelle
