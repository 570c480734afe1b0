/*
 * Signs a user in by password, by QR code or, on desktop, through Google, and closes its route
 * with true once that succeeds. The view follows state: sync() reads the account provider and the
 * page's own flags and picks the device-limit panel, the QR panel or the password form, while
 * syncPasswordContent() refreshes the form's controls. A password sign-in runs from login()
 * through runLogin() to finishPasswordLogin(), with pending_ holding what to remember until the
 * outcome is known. Remembered sign-ins load in the background and prefill the form if it is
 * untouched. The free functions at the end push the page for other code and check the token
 * afterwards.
 */
#include "app/features/platform_login_page.h"

#include "app/common/async_utils.h"
#include "app/common/errors.h"
#include "app/common/print.h"
#include "app/common/string_utils.h"
#include "app/common/utf8.h"
#include "app/features/platform_account_parts.h"
#include "app/features/platform_auth_widgets.h"
#include "app/features/platform_device_limit_panel.h"
#include "app/features/platform_google_login.h"
#include "app/features/platform_register_page.h"
#include "app/l10n/app_localizations.h"
#include "app/l10n/enum_labels.h"
#include "app/providers/platform_account.h"
#include "app/providers/platform_stores.h"
#include "app/providers/provider.h"
#include "app/widgets/container_scope.h"
#include "app/widgets/inline_message.h"
#include "app/widgets/named_box.h"
#include "app/widgets/owner_calls.h"
#include "app/widgets/scaffold.h"
#include "vessa_ui/controls/button.h"
#include "vessa_ui/controls/checkbox.h"
#include "vessa_ui/controls/glyph_icon.h"
#include "vessa_ui/editing/text_editing.h"
#include "vessa_ui/editing/text_field.h"
#include "vessa_ui/overlays/navigator.h"
#include "vessa_ui/overlays/page_routes.h"
#include "vessa_ui/text/text.h"
#include "vessa_ui/theme/theme.h"

#include <QApplication>
#include <QHBoxLayout>
#include <QPainter>
#include <QVBoxLayout>

#include <algorithm>

namespace orbelle {

namespace {

// Makes the form under which emails are compared, so that " Bob" and "bob" name the same sign-in.
// The key serves comparison only; the email sent to the account or the store keeps its case.
std::string loginKey(const std::string& email) {
    std::string key = trim(email);
    // tolower() is undefined for negative values, hence the unsigned char parameter for bytes
    // above 127.
    std::transform(key.begin(), key.end(), key.begin(),
                   [](unsigned char c) { return char(std::tolower(c)); });
    return key;
}

// Having a token is the one test of being signed in, both for this page and for the functions that
// push it.
bool signedIn(ProviderContainer& ref) {
    return ref.notifier(platformAccountProvider).token().has_value();
}

// The remember-password control: one button announced as a check box.
class RememberButton : public vessa::TextButton {
public:
    RememberButton(const QString& text, vessa::Checkbox* box, std::function<void()> onPressed,
                   QWidget* parent)
        : vessa::TextButton(text, std::move(onPressed), std::nullopt, box, parent), box_(box) {
        // The box inside only shows the state; the button takes the press and tells the state.
        box_->setAttribute(Qt::WA_TransparentForMouseEvents);
        // With no focus and no name of its own, the box is not a second stop beside the button.
        box_->setFocusPolicy(Qt::NoFocus);
        box_->setAccessibleName(QString());
        // The box's own press region would make the row taller than the buttons beside it.
        box_->setFixedSize(24, 24);
        setAccessibleName(text);
    }
    // Sets the visible mark and the spoken description together; changing the box alone would
    // leave the description out of date.
    void setChecked(bool checked) {
        box_->setValue(checked);
        setAccessibleDescription(checked ? "checked" : "unchecked");
    }
    bool checked() const { return box_->value(); }

private:
    vessa::Checkbox* box_;
};

// A tab over a bar that is the primary colour while selected. Its colours are read when it shows
// and when the theme changes: the page is built before it joins the window and its theme.
class AuthTab : public QWidget {
public:
    // The selection is fixed for the tab's lifetime. A change of mode goes through sync(), which
    // builds new tabs.
    AuthTab(const QString& name, const QString& text, vessa::GlyphPtr glyph, bool selected,
            std::function<void()> onPressed, QWidget* parent)
        : QWidget(parent), selected_(selected) {
        icon_ = new vessa::GlyphIcon(std::move(glyph));
        icon_->setIconSize(18);
        button_ = new vessa::TextButton(text, std::move(onPressed), std::nullopt, icon_, this);
        button_->setObjectName(name);
        // Keeps the label on one line and ends it with an ellipsis when space is short, so the tab
        // does not grow taller.
        if (auto* label = qobject_cast<vessa::Text*>(button_->label())) {
            label->setSoftWrap(false);
            label->setMaxLines(1);
            label->setOverflow(vessa::TextOverflow::ellipsis);
        }
        button_->setAccessibleDescription(selected ? "selected" : QString());
        auto* column = new QVBoxLayout(this);
        column->setContentsMargins(0, 0, 0, 0);
        column->setSpacing(0);
        column->addWidget(button_);
        // The bar only reserves two pixels of height in the layout; paintEvent() fills its
        // rectangle when the tab is selected.
        bar_ = new QWidget(this);
        bar_->setFixedHeight(2);
        column->addWidget(bar_);
        setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
        restyle();
    }
    bool selected() const { return selected_; }
    QColor color() const { return color_; }

protected:
    bool event(QEvent* event) override {
        if (platformRestyleEvent(event)) restyle();
        return QWidget::event(event);
    }
    void paintEvent(QPaintEvent*) override {
        if (!selected_) return;
        QPainter painter(this);
        // The colour is looked up at each paint, while restyle() covers the icon and the label.
        painter.fillRect(bar_->geometry(), vessa::Theme::of(this).colorScheme().primary);
    }

private:
    void restyle() {
        const vessa::ColorScheme& scheme = vessa::Theme::of(this).colorScheme();
        const QColor color = selected_ ? scheme.primary : scheme.onSurfaceVariant;
        // color_ starts as an invalid colour, so the first call always gets past this test. Later
        // calls do nothing unless the theme really changed the colour.
        if (color == color_) return;
        color_ = color;
        icon_->setColor(color);
        vessa::ButtonStyleValues values;
        values.minimumSize = QSizeF(0, 44);
        values.foregroundColor = color;
        button_->setButtonStyle(vessa::ButtonStyle::from(values));
        update();
    }

    bool selected_;
    QColor color_;
    vessa::GlyphIcon* icon_ = nullptr;
    vessa::TextButton* button_ = nullptr;
    QWidget* bar_ = nullptr;
};

} // namespace

// ---- page ----

PlatformLoginPage::PlatformLoginPage(QWidget* parent) : QWidget(parent), container_(containerOf(parent)) {
    setObjectName("platform-login-page");
    loginStore_ = container_.read(platformLoginStoreProvider);
    email_ = new vessa::TextEditingController(QString(), this);
    password_ = new vessa::TextEditingController(QString(), this);
    // Prefilling from a remembered sign-in also changes this controller; applying_ lets
    // emailChanged() tell that from typing.
    connect(email_, &vessa::TextEditingController::changed, this, [this] { emailChanged(); });
    // Makes only the surrounding frame; the content inside it comes from sync().
    build();
    listenFor(this, subscriptions_, container_, platformAccountProvider, &PlatformLoginPage::sync);
    listenFor(this, subscriptions_, container_, platformConfiguredProvider,
              &PlatformLoginPage::syncPasswordContent);
    // Has to come before restoreLogin(), which looks at the focus of the email and password fields
    // that this call creates.
    sync();
    detachFor(this, restoreLogin());
}

PlatformLoginPage::~PlatformLoginPage() = default;

// Waits until the remembered sign-ins have been dealt with. restoreLogin() completes the future
// after a failed load too, so finishing here does not mean that there is something remembered.
QCoro::Task<void> PlatformLoginPage::historyReady() {
    SharedFuture<void> ready = historyReady_.future();
    co_await ready;
}

void PlatformLoginPage::build() {
    const AppLocalizations& l10n = currentAppLocalizations();
    frame_ = buildPlatformAuthFrame(this, qs(l10n.platformLogin()), qs(l10n.platformAuthWelcome()),
                                    qs(l10n.platformLoginRequired()));
}

// Three sources can block input: this page's password sign-in, the Google sign-in, and work the
// account provider reports, which may have been started elsewhere.
bool PlatformLoginPage::disabled() const {
    return busy_ || googleBusy_ || container_.read(platformAccountProvider).busy;
}

// Brings the page in line with the account state and can be called at any time. The device limit
// comes first, since it replaces all other content; then the tabs; then the QR panel or the
// password form. Existing panels are kept where they still apply, so repeated calls do not restart
// them.
void PlatformLoginPage::sync() {
    const AppLocalizations& l10n = currentAppLocalizations();
    const PlatformAccountState& state = container_.read(platformAccountProvider);
    // Before any step is reported, the label is the one for signing in; later steps bring their
    // own label.
    const QString busyLabel = !state.step || *state.step == PlatformSyncStep::signIn
                                  ? qs(l10n.platformSigningIn())
                                  : qs(label(*state.step));
    frame_.progress->setBusy(busy_, busyLabel);

    QPointer<PlatformLoginPage> self(this);
    // The tabs and the QR panel are removed, but the password form is only hidden, so it can
    // return with its contents if the user cancels.
    if (state.loginLimit && !limitPanel_) {
        delete tabs_;
        tabs_ = nullptr;
        delete qrPanel_;
        if (passwordContent_) passwordContent_->hide();
        limitPanel_ = new PlatformLoginLimitPanel(
            container_, *state.loginLimit,
            [self] {
                if (!self) return;
                self->container_.notifier(platformAccountProvider).cancelReplacement();
                // Cancelling drops the pending sign-in, so its email and password are not recorded
                // by a later, different sign-in.
                self->pending_.reset();
                self->showError(std::nullopt);
            },
            [self] {
                if (self) self->finishPasswordLogin();
            },
            frame_.column);
        frame_.column->layout()->addWidget(limitPanel_);
        return;
    }
    if (!state.loginLimit && limitPanel_) {
        // This can run from inside the panel's own cancel handler, because cancelling changes the
        // account state. Deleting the panel directly could pull it away from under that handler.
        limitPanel_->deleteLater();
        limitPanel_->hide();
        limitPanel_ = nullptr;
        // The panel goes as soon as the replacement signs in, before it hears the answer itself.
        if (signedIn(container_)) {
            finishPasswordLogin();
            return;
        }
    }
    if (limitPanel_) return;

    auto* column = static_cast<QVBoxLayout*>(frame_.column->layout());
    // Inserted at index 0 to stay above the password form, which may already be in the column.
    if (kDesktop && !tabs_) {
        tabs_ = new QWidget(frame_.column);
        column->insertWidget(0, tabs_);
    }
    if (kDesktop) {
        // A widget accepts no new layout while it still has one, so the old layout goes first.
        // Deleting a layout leaves the widgets in it alive, which is why the tabs are deleted
        // separately.
        delete tabs_->layout();
        for (QWidget* child : tabs_->findChildren<QWidget*>(QString(), Qt::FindDirectChildrenOnly))
            delete child;
        auto* outer = new QVBoxLayout(tabs_);
        outer->setContentsMargins(0, 0, 0, 24);
        auto* row = new QHBoxLayout;
        row->setSpacing(16);
        outer->addLayout(row);
        // Makes one press handler per tab: choose(false) leads to the password form and
        // choose(true) to the QR panel.
        auto choose = [self](bool qr) {
            return [self, qr] {
                if (self) self->setQrMode(qr);
            };
        };
        auto* password = new AuthTab("platform-login-tab-password", qs(l10n.platformLoginPasswordTab()),
                                     PlatformAuthGlyphs::key(), !qrMode_, choose(false), tabs_);
        auto* qr = new AuthTab("platform-login-tab-qr", qs(l10n.platformLoginQrTab()),
                               PlatformAuthGlyphs::qrCode(), qrMode_, choose(true), tabs_);
        // Each tab starts from its label's width and they share what is left, so a longer label
        // is not cut while the other tab has room to spare.
        row->addWidget(password);
        row->addWidget(qr);
    }
    // The form is hidden, not deleted, while the QR panel shows. The panel is created once and
    // kept across later calls, until the mode changes or a device limit appears.
    if (kDesktop && qrMode_) {
        if (passwordContent_) passwordContent_->hide();
        if (!qrPanel_) {
            qrPanel_ = new PlatformQrPanel(
                container_,
                [self] {
                    if (self) self->popWith(true);
                },
                frame_.column);
            column->addWidget(qrPanel_);
        }
        return;
    }
    // Leaving QR mode ends its panel; coming back creates a fresh one.
    delete qrPanel_;
    if (!passwordContent_) {
        passwordContent_ = buildPasswordContent(frame_.column);
        column->addWidget(passwordContent_);
    }
    passwordContent_->show();
    // Has to follow the form's creation, because it sets the handlers and the visibility that
    // buildPasswordContent() leaves open.
    syncPasswordContent();
}

// Creates the form's widgets once. Whatever depends on state, such as enabled input, press
// handlers and the error text, is set by syncPasswordContent(). The text lives in the page's two
// controllers, not in the fields.
QWidget* PlatformLoginPage::buildPasswordContent(QWidget* parent) {
    const AppLocalizations& l10n = currentAppLocalizations();
    QPointer<PlatformLoginPage> self(this);
    auto [content, column] = namedBox(parent, "platform-login-password", {}, 0);

    notConfigured_ = new InlineMessage(qs(l10n.platformNotConfigured()), vessa::BannerLevel::error, content);
    notConfigured_->setObjectName("platform-login-not-configured");
    column->addWidget(notConfigured_);

    auto [form, fields] = namedBox(content, "platform-login-form", {}, 14);
    emailField_ = new PlatformEmailField(
        {.controller = email_,
         .history =
             [self] {
                 // Collected on each call, so sign-ins that finish loading after the field was
                 // built are offered too.
                 std::vector<std::string> emails;
                 if (self)
                     for (const SavedPlatformLogin& login : self->remembered_)
                         emails.push_back(login.email);
                 return emails;
             },
         .onSelected =
             [self](const QString& value) {
                 if (!self) return;
                 // The chosen text is matched against the remembered sign-ins. A match fills in
                 // the whole form, and without one the user just moves on to the password.
                 if (std::optional<SavedPlatformLogin> login = self->savedLogin(value.toStdString()))
                     self->selectLogin(*login, true);
                 else
                     self->passwordField_->focusField();
             },
         .onSubmitted =
             [self] {
                 if (self) self->passwordField_->focusField();
             },
         .autofillHints = {"username", "email"}},
        form);
    fields->addWidget(emailField_);
    passwordField_ = new PlatformAuthField({.controller = password_,
                                            .label = qs(l10n.platformPassword()),
                                            .glyph = PlatformAuthGlyphs::lock(),
                                            .obscure = true,
                                            .autofillHints = {"password"},
                                            .onSubmitted =
                                                [self](const QString&) {
                                                    // This handler stays in place while the page is
                                                    // busy, unlike those of the buttons, so it has to
                                                    // check for itself.
                                                    if (self && !self->disabled()) self->login();
                                                }},
                                           form);
    passwordField_->setObjectName("platform-login-password-field");
    fields->addWidget(passwordField_);
    column->addWidget(form);
    column->addSpacing(8);

    auto* row = new QHBoxLayout;
    row->setSpacing(8);
    auto* box = new vessa::Checkbox(false);
    rememberButton_ = new RememberButton(
        qs(l10n.platformRememberPassword()), box,
        [self] {
            if (self) self->setRememberPassword(!self->remember_);
        },
        content);
    rememberButton_->setObjectName("platform-login-remember");
    row->addWidget(rememberButton_);
    row->addStretch(1);
    // Both this button and the register button open the same page; only the registration flag
    // differs.
    forgotButton_ = authPageButton(l10n.platformForgotPassword(), false, "platform-login-forgot", content);
    row->addWidget(forgotButton_);
    column->addLayout(row);

    errorMessage_ = new InlineMessage(QString(), vessa::BannerLevel::error, content);
    errorMessage_->setObjectName("platform-login-error");
    column->addSpacing(12);
    column->addWidget(errorMessage_);
    column->addSpacing(20);
    // Has no press handler until syncPasswordContent() gives it one.
    loginButton_ = new vessa::FilledButton(qs(l10n.platformLogin()), nullptr, platformAuthButtonStyle(this));
    loginButton_->setObjectName("platform-login-submit");
    loginButton_->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    loginButton_->setParent(content);
    column->addWidget(loginButton_);
    if (kDesktop) {
        google_ = new PlatformGoogleLogin(container_,
                                          {.registration = false,
                                           .onSuccess =
                                               [self] {
                                                   if (self) self->popWith(true);
                                               },
                                           .onBusy =
                                               [self](bool busy) {
                                                   if (!self) return;
                                                   // Stored on the page so that disabled() blocks the
                                                   // password form, and setQrMode() the tabs, while
                                                   // Google sign-in runs.
                                                   self->googleBusy_ = busy;
                                                   self->syncPasswordContent();
                                               }},
                                          content);
        column->addWidget(google_);
    }
    column->addSpacing(16);
    registerButton_ = authPageButton(l10n.platformRegister(), true, "platform-login-register", content);
    column->addWidget(registerButton_, 0, Qt::AlignHCenter);
    return content;
}

vessa::TextButton* PlatformLoginPage::authPageButton(const std::string& text, bool registration,
                                                     const char* name, QWidget* parent) {
    QPointer<PlatformLoginPage> self(this);
    auto* button = new vessa::TextButton(qs(text), [self, registration] {
        if (self) self->openAuth(registration);
    });
    button->setObjectName(name);
    button->setParent(parent);
    return button;
}

// Refreshes the form without building anything. It runs on its own when the configured state
// changes, which can happen before the form exists, hence the first check.
void PlatformLoginPage::syncPasswordContent() {
    if (!passwordContent_) return;
    const bool configured = container_.read(platformConfiguredProvider);
    const bool off = disabled();
    notConfigured_->setVisible(!configured);
    // Without a configured platform only the notice remains. The Google part is skipped here, so
    // this loop does not alter its visibility.
    for (QWidget* part : passwordContent_->findChildren<QWidget*>(QString(), Qt::FindDirectChildrenOnly))
        if (part != notConfigured_ && part != google_) part->setVisible(configured);
    if (!configured) return;
    emailField_->authField()->setEnabledInput(!off);
    passwordField_->setEnabledInput(!off);
    QPointer<PlatformLoginPage> self(this);
    // Wraps an action as a press handler, or gives a null one while input is off, so a press then
    // has nothing to run. The page pointer is checked at the time of the press.
    const auto press = [&](auto action) -> std::function<void()> {
        if (off) return nullptr;
        return [self, action] {
            if (self) action(*self);
        };
    };
    loginButton_->setOnPressed(press([](PlatformLoginPage& page) { page.login(); }));
    rememberButton_->setOnPressed(
        press([](PlatformLoginPage& page) { page.setRememberPassword(!page.remember_); }));
    forgotButton_->setOnPressed(press([](PlatformLoginPage& page) { page.openAuth(false); }));
    registerButton_->setOnPressed(press([](PlatformLoginPage& page) { page.openAuth(true); }));
    // The cast relies on buildPasswordContent() storing a RememberButton in this field.
    static_cast<RememberButton*>(rememberButton_)->setChecked(remember_);
    // Must come after the loop above, which shows every part of a configured form, including an
    // empty error message.
    errorMessage_->setVisible(error_.has_value());
    if (error_) errorMessage_->setMessage(qs(*error_));
    // googleBusy_ is left out on purpose of this condition: Google's own sign-in must not disable
    // the control that is running it.
    if (google_) google_->setDisabled(busy_ || container_.read(platformAccountProvider).busy);
}

// Replaces the current error; std::nullopt clears it and hides the message.
void PlatformLoginPage::showError(std::optional<std::string> error) {
    error_ = std::move(error);
    syncPasswordContent();
}

void PlatformLoginPage::setQrMode(bool qrMode) {
    // A running sign-in keeps its tab.
    if (busy_ || googleBusy_ || qrMode == qrMode_) return;
    qrMode_ = qrMode;
    sync();
}

// ---- remembered sign-ins ----

QCoro::Task<void> PlatformLoginPage::restoreLogin() {
    QPointer<PlatformLoginPage> self(this);
    // The completer and the store are held locally because the page may be destroyed during the
    // load, and waiters must still be released.
    Completer<void> ready = historyReady_;
    std::shared_ptr<PlatformLoginStore> store = loginStore_;
    std::vector<SavedPlatformLogin> logins;
    try {
        logins = co_await store->load();
    } catch (...) {
        // Nothing remembered can be offered; the page works without.
        commonPrint().log("remembered sign-ins unreadable: " + compactError(std::current_exception()),
                          LogLevel::warning);
    }
    if (!self) {
        // Waiters are released even when the page is gone; otherwise they would wait for good.
        ready.complete();
        co_return;
    }
    remembered_ = logins;
    // Prefills the first remembered sign-in only if the user has not started: one typed character
    // or a focused field is enough to leave the form alone. Focus is not moved either.
    if (!remembered_.empty() && email_->text().isEmpty() && password_->text().isEmpty() &&
        !emailField_->authField()->hasFieldFocus() && !passwordField_->hasFieldFocus())
        selectLogin(remembered_.front(), false);
    ready.complete();
}

void PlatformLoginPage::selectLogin(const SavedPlatformLogin& login, bool focusPassword) {
    // Setting the email below reports a change. Without this flag emailChanged() would treat it as
    // typing and look the sign-in up again.
    applying_ = true;
    const QString email = qs(login.email);
    // Start and end of the selection are equal, which puts the cursor after the text: an email of
    // 12 characters gives 12 and 12.
    email_->setValue({email, vessa::TextSelection{int(email.size()), int(email.size())}});
    // Recorded here because emailChanged() is being skipped; otherwise the next small edit would
    // be compared with the previous email.
    lastEmail_ = loginKey(login.email);
    password_->setText(login.password ? qs(*login.password) : QString());
    applying_ = false;
    // The check box follows the stored entry: it is on exactly when a password was kept.
    remember_ = login.password.has_value();
    syncPasswordContent();
    if (focusPassword) passwordField_->focusField();
}

// Reacts to typing in the email field. When the text comes to name another sign-in, the password
// is replaced by the remembered one or cleared, so that one account's password is not sent with
// another's email.
void PlatformLoginPage::emailChanged() {
    if (applying_) return;
    const std::string key = loginKey(email_->text().toStdString());
    // A change of case or of outer spaces keeps the key, so going from "bob" to "Bob " does not
    // wipe a typed password.
    if (key == lastEmail_) return;
    lastEmail_ = key;
    const std::optional<SavedPlatformLogin> login = savedLogin(key);
    password_->setText(login && login->password ? qs(*login->password) : QString());
    // For an unknown email the remember choice stays as the user left it.
    if (login) {
        remember_ = login->password.has_value();
        syncPasswordContent();
    }
}

// Returns a copy of the first entry with the same key, so the caller's value stays good if
// remembered_ is replaced.
std::optional<SavedPlatformLogin> PlatformLoginPage::savedLogin(const std::string& email) const {
    const std::string key = loginKey(email);
    for (const SavedPlatformLogin& login : remembered_)
        if (loginKey(login.email) == key) return login;
    return std::nullopt;
}

void PlatformLoginPage::setRememberPassword(bool value) {
    remember_ = value;
    syncPasswordContent();
    // Turning it on stores nothing: only a successful sign-in does.
    if (value) return;
    const std::string email = trim(email_->text().toStdString());
    const std::string key = loginKey(email);
    // The loaded list is updated as well as the store; otherwise choosing this email again would
    // bring the password back.
    for (SavedPlatformLogin& login : remembered_)
        if (loginKey(login.email) == key) login.password.reset();
    detachFor(this, forgetPassword(email));
}

QCoro::Task<void> PlatformLoginPage::forgetPassword(std::string email) {
    QPointer<PlatformLoginPage> self(this);
    // Keeps the store alive until the request ends, even if the page closes first.
    std::shared_ptr<PlatformLoginStore> store = loginStore_;
    bool failed = false;
    try {
        co_await store->forgetPassword(std::move(email));
    } catch (...) {
        failed = true;
    }
    // The removal from remembered_ is not undone on failure; the user is only told that storage
    // failed.
    if (failed && self) self->showError(currentAppLocalizations().platformLoginStorageFailed());
}

// ---- signing in ----

void PlatformLoginPage::login() {
    // Checked again here because the handlers may be called in other ways than through a disabled
    // button.
    if (busy_ || googleBusy_) return;
    const AppLocalizations& l10n = currentAppLocalizations();
    const std::string email = trim(email_->text().toStdString());
    // Unlike the email, the password is taken exactly as typed, since spaces may belong to it.
    const std::string password = password_->text().toStdString();
    if (email.empty()) return showError(l10n.emptyTip(l10n.platformEmail()));
    if (password.empty()) return showError(l10n.emptyTip(l10n.platformPassword()));
    if (QWidget* focused = QApplication::focusWidget(); focused && isAncestorOf(focused))
        focused->clearFocus();
    // Set before sync(), which reads it to show progress and switch off the form.
    busy_ = true;
    error_.reset();
    // The password is kept here only if it is to be remembered; with the box off, pending_ holds
    // an empty string and false.
    pending_ = Pending{email, remember_ ? password : std::string(), remember_};
    // The field is emptied once the password has been copied, so after a failed attempt it has to
    // be typed again.
    password_->clear();
    sync();
    detachFor(this, runLogin(email, password));
}

QCoro::Task<void> PlatformLoginPage::runLogin(std::string email, std::string password) {
    QPointer<PlatformLoginPage> self(this);
    // Held by shared pointer because the account is used after the wait.
    std::shared_ptr<PlatformAccount> account = container_.notifierPtr(platformAccountProvider);
    std::optional<std::string> failure;
    try {
        auto send = [account, email, password]() -> QCoro::Task<void> {
            co_await account->login(email, password);
        };
        co_await runAuthSubmission(std::move(send));
    } catch (...) {
        failure = errorText(std::current_exception());
    }
    // Once the page is gone there is nothing to update; the account keeps the outcome for others
    // to read.
    if (!self) co_return;
    // The outcomes are tested in order: an exception, a token, a device limit, and last a quiet
    // end without any of these. Only the device limit keeps pending_, because that sign-in may
    // still succeed.
    if (failure) {
        pending_.reset();
        error_ = failure;
    } else if (account->token()) {
        busy_ = false;
        finishPasswordLogin();
        co_return;
    } else if (account->state().loginLimit) {
        // The page turns into the device-limit panel; the pending sign-in waits for it.
    } else {
        pending_.reset();
        // The account may end without a token and without an error text; a general message then
        // stands in.
        error_ = account->state().error().value_or(currentAppLocalizations().platformRequestFailed());
    }
    busy_ = false;
    sync();
}

void PlatformLoginPage::finishPasswordLogin() {
    // Taking the value out makes recording happen once. Both the limit panel and sync() can report
    // the same sign-in, and the second call finds nothing to record.
    std::optional<Pending> pending = std::exchange(pending_, std::nullopt);
    if (pending) {
        // Recorded without waiting: a failure to remember must not hold up the sign-in.
        std::shared_ptr<PlatformLoginStore> store = loginStore_;
        // No password is passed on when it is not to be remembered, rather than an empty one.
        std::optional<std::string> password =
            pending->remember ? std::optional(pending->password) : std::optional<std::string>();
        // Tied to the process rather than to the page, which is about to close. The values are
        // passed as parameters, since those are copied into the coroutine, while captures would
        // vanish with the temporary lambda.
        detachFor(TaskGuard::process(),
                  [](std::shared_ptr<PlatformLoginStore> store, Pending pending,
                     std::optional<std::string> password) -> QCoro::Task<void> {
                      try {
                          co_await store->record(pending.email, password, pending.remember);
                      } catch (...) {
                      }
                  }(store, *pending, password));
    }
    popWith(true);
}

// Closes the page at most once, and only while its route is on top; otherwise pop() would close
// whatever page lies above. A call refused for that reason leaves popped_ false, so a later one
// can still succeed.
void PlatformLoginPage::popWith(bool result) {
    if (popped_) return;
    vessa::ModalRoute* route = vessa::ModalRoute::of(this);
    vessa::Navigator* navigator = vessa::Navigator::maybeOf(this);
    if (!route || !navigator || navigator->currentRoute() != route) return;
    popped_ = true;
    navigator->pop(QVariant(result));
}

void PlatformLoginPage::openAuth(bool registration) {
    if (disabled()) return;
    detachFor(this, runOpenAuth(registration));
}

QCoro::Task<void> PlatformLoginPage::runOpenAuth(bool registration) {
    QPointer<PlatformLoginPage> self(this);
    co_await vessa::BaseNavigator::push(this, [registration](QWidget* parent) {
        return new PlatformAuthPage(registration, PlatformLoginPage::kDesktop, parent);
    });
    // The page above is still leaving when its result arrives: wait until this page is on top.
    for (int turn = 0; turn < 60 && self && !self->onTop(); ++turn)
        co_await delay(std::chrono::milliseconds(16));
    // The page above may have signed the user in, in which case this one has no more to do.
    // popWith() refuses while another route is on top, hence the wait before it.
    if (self && signedIn(self->container_)) self->popWith(true);
}

// Applies the same test as popWith(), so once it holds, a pop is not refused because of the route.
bool PlatformLoginPage::onTop() const {
    vessa::ModalRoute* route = vessa::ModalRoute::of(this);
    vessa::Navigator* navigator = vessa::Navigator::maybeOf(this);
    return route && navigator && navigator->currentRoute() == route;
}

// Opens the page without waiting for it or reporting how it ended.
void pushPlatformLoginPage(QWidget* context) {
    vessa::BaseNavigator::push(context, [](QWidget* parent) { return new PlatformLoginPage(parent); });
}

// Returns at once if the user is already signed in; otherwise shows the page and waits for it to
// close. `ref` is read after that wait, so it has to live as long.
QCoro::Task<bool> ensurePlatformLogin(QWidget* context, ProviderContainer& ref) {
    if (signedIn(ref)) co_return true;
    QPointer<QWidget> alive(context);
    co_await vessa::BaseNavigator::push(context,
                                        [](QWidget* parent) { return new PlatformLoginPage(parent); });
    // If the calling widget is gone, the answer is false even when the sign-in succeeded, as there
    // is no one left to continue for.
    if (!alive) co_return false;
    // The token decides, not the result the page was popped with, so closing the page without
    // signing in gives false.
    co_return signedIn(ref);
}

QCoro::Task<void> runPlatformLoginAction(QWidget* context, ProviderContainer& ref,
                                         std::function<QCoro::Task<void>()> action) {
    QPointer<QWidget> alive(context);
    const bool ok = co_await ensurePlatformLogin(context, ref);
    // The widget is checked again here because ensurePlatformLogin() returns true at once for a
    // signed-in user, without looking at it.
    if (!ok || !alive) co_return;
    // Waiting here keeps `action`, a parameter of this coroutine, alive until its task ends. Its
    // exceptions pass on to the caller.
    co_await action();
}

} // namespace orbelle
