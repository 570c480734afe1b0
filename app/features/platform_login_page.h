// The sign-in page and the login gate that every feature needing an account passes first. The page
// signs in with a password (remembered sign-ins offered), a QR code a signed-in phone approves, or
// Google in the browser; it opens registration and password reset, and shows the device-limit panel
// when the plan's slots are taken. It pops with `true` once the account holds a session.
#pragma once

#include "app/common/async_utils.h"
#include "app/common/subscription.h"
#include "app/features/platform_account_parts.h"
#include "app/features/platform_device_limit_panel.h"
#include "app/features/platform_google_login.h"
#include "app/features/platform_qr_panel.h"
#include "app/platform/platform_login_store.h"

#include <qcoro/qcorotask.h>

#include <QPointer>
#include <QWidget>

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace vessa {
class FilledButton;
}

namespace orbelle {

class InlineMessage;
class PlatformEmailField;

class PlatformLoginPage : public QWidget {
    Q_OBJECT
public:
    explicit PlatformLoginPage(QWidget* parent = nullptr);
    ~PlatformLoginPage() override;

    // Tabs, the QR panel and Google sign-in exist only on desktops, which this build always is.
    static constexpr bool kDesktop = true;

    vessa::TextEditingController* emailController() const { return email_; }
    vessa::TextEditingController* passwordController() const { return password_; }
    PlatformEmailField* emailField() const { return emailField_; }
    PlatformAuthField* passwordField() const { return passwordField_; }
    PlatformAuthProgress* progress() const { return frame_.progress; }
    PlatformLoginLimitPanel* limitPanel() const { return limitPanel_; }
    PlatformQrPanel* qrPanel() const { return qrPanel_; }
    PlatformGoogleLogin* googleLogin() const { return google_; }
    bool rememberPassword() const { return remember_; }
    bool qrMode() const { return qrMode_; }
    const std::optional<std::string>& error() const { return error_; }
    const std::vector<SavedPlatformLogin>& rememberedLogins() const { return remembered_; }
    // Ends when the remembered sign-ins have been read and applied.
    QCoro::Task<void> historyReady();

    void login();
    void setRememberPassword(bool value);
    void setQrMode(bool qrMode);
    void openAuth(bool registration);

private:
    void build();
    void sync();
    void syncPasswordContent();
    QWidget* buildPasswordContent(QWidget* parent);
    // A text button that opens the sign-up (`registration`) or the password reset page.
    vessa::TextButton* authPageButton(const std::string& text, bool registration, const char* name,
                                      QWidget* parent);
    QCoro::Task<void> restoreLogin();
    QCoro::Task<void> runLogin(std::string email, std::string password);
    QCoro::Task<void> runOpenAuth(bool registration);
    QCoro::Task<void> forgetPassword(std::string email);
    void selectLogin(const SavedPlatformLogin& login, bool focusPassword);
    void emailChanged();
    std::optional<SavedPlatformLogin> savedLogin(const std::string& email) const;
    void finishPasswordLogin();
    void popWith(bool result);
    bool onTop() const;
    void showError(std::optional<std::string> error);
    bool disabled() const;

    struct Pending {
        std::string email;
        std::string password; // empty unless remembered
        bool remember = false;
    };

    ProviderContainer& container_;
    std::shared_ptr<PlatformLoginStore> loginStore_;
    vessa::TextEditingController* email_ = nullptr;
    vessa::TextEditingController* password_ = nullptr;
    std::vector<SavedPlatformLogin> remembered_;
    Completer<void> historyReady_;
    bool remember_ = false;
    bool applying_ = false;
    std::string lastEmail_;
    std::optional<Pending> pending_;
    bool busy_ = false;
    bool googleBusy_ = false;
    std::optional<std::string> error_;
    bool qrMode_ = false;
    bool popped_ = false;

    PlatformAuthFrame frame_;
    QWidget* tabs_ = nullptr;
    QWidget* passwordContent_ = nullptr;
    QWidget* notConfigured_ = nullptr;
    PlatformEmailField* emailField_ = nullptr;
    PlatformAuthField* passwordField_ = nullptr;
    vessa::TextButton* rememberButton_ = nullptr;
    vessa::TextButton* forgotButton_ = nullptr;
    vessa::TextButton* registerButton_ = nullptr;
    vessa::FilledButton* loginButton_ = nullptr;
    InlineMessage* errorMessage_ = nullptr;
    PlatformGoogleLogin* google_ = nullptr;
    QPointer<PlatformQrPanel> qrPanel_;
    QPointer<PlatformLoginLimitPanel> limitPanel_;
    SubscriptionBag subscriptions_;
};

// Pushes the sign-in page on the navigator of `context`.
void pushPlatformLoginPage(QWidget* context);

// True when the account holds a session, after showing the sign-in page if it did not. The answer
// is the account's token afterwards, not how the page was left; false once `context` is gone.
QCoro::Task<bool> ensurePlatformLogin(QWidget* context, ProviderContainer& ref);

// Runs `action` only when the user is, or becomes, signed in and `context` is still there.
QCoro::Task<void> runPlatformLoginAction(QWidget* context, ProviderContainer& ref,
                                         std::function<QCoro::Task<void>()> action);

} // namespace orbelle
