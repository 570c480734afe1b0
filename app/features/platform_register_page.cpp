/*
 * Runs account registration and password reset as one page driven by a mode flag. Public options,
 * taken from the cached configuration and then refreshed, choose between an in-page form and a
 * button that opens the website. Text controllers and state fields live on the page, while
 * rebuild() deletes and recreates the widgets below the frame from that state, and syncEnabled()
 * adjusts labels and handlers in place. Network work runs in detached coroutines that hold a
 * QPointer to the page and check it after each wait before touching members. Account state changes
 * can swap the form for a device-limit panel or close the page.
 */
#include "app/features/platform_register_page.h"

#include "app/common/errors.h"
#include "app/common/print.h"
#include "app/common/string_utils.h"
#include "app/common/utf8.h"
#include "app/features/platform_account_parts.h"
#include "app/features/platform_auth_page_parts.h"
#include "app/features/platform_auth_widgets.h"
#include "app/features/platform_device_limit_panel.h"
#include "app/features/platform_google_login.h"
#include "app/features/platform_legal_sheet.h"
#include "app/l10n/app_localizations.h"
#include "app/l10n/enum_labels.h"
#include "app/platform/platform_api.h"
#include "app/platform/platform_invite_store.h"
#include "app/providers/platform_account.h"
#include "app/providers/platform_public_config.h"
#include "app/providers/platform_stores.h"
#include "app/services/dialogs.h"
#include "app/widgets/container_scope.h"
#include "app/widgets/inline_message.h"
#include "app/widgets/named_box.h"
#include "app/widgets/owner_calls.h"
#include "app/widgets/rounded_fill.h"
#include "app/widgets/scaffold.h"
#include "vessa_ui/controls/button.h"
#include "vessa_ui/controls/checkbox.h"
#include "vessa_ui/controls/glyph_icon.h"
#include "vessa_ui/editing/text_editing.h"
#include "vessa_ui/overlays/navigator.h"
#include "vessa_ui/text/text.h"
#include "vessa_ui/theme/app_text_style.h"
#include "vessa_ui/theme/context.h"
#include "vessa_ui/theme/theme.h"

#include <QApplication>
#include <QHBoxLayout>
#include <QRegularExpression>
#include <QVBoxLayout>

namespace orbelle {

namespace {

// Only a JSON number equal to 1 counts, so 1 and 1.0 give true, while true, "1", 0, a missing key,
// a non-object or absent options give false.
bool optionIsOne(const std::optional<Json>& options, const char* key) {
    if (!options || !options->is_object()) return false;
    auto it = options->find(key);
    return it != options->end() && it->is_number() && it->get<double>() == 1;
}

vessa::Text* authPageLabel(const QString& text, const vessa::AppTextStyle& step, QWidget* parent,
                           bool muted = false) {
    return new PlatformAuthText(text, step, parent, false, muted);
}

// Explains the invitee's gift beside the invite field. buildInvite() adds it only while the field
// still holds the code that came from a link.
class GiftCard : public RoundedFill {
public:
    GiftCard(QWidget* parent)
        : RoundedFill(
              16, [](const QWidget* w) { return vessa::colorScheme(w).surfaceContainerHigh; }, parent) {
        setObjectName("platform-invitee-gift");
        const AppLocalizations& l10n = currentAppLocalizations();
        auto* row = new QHBoxLayout(this);
        row->setContentsMargins(14, 12, 14, 12);
        row->setSpacing(12);
        auto* icon = new vessa::GlyphIcon(PlatformAuthGlyphs::gift(), this);
        icon->setIconSize(24);
        icon->setColor(vessa::Theme::of(parent).colorScheme().tertiary);
        row->addWidget(icon, 0, Qt::AlignTop);
        auto* texts = new QVBoxLayout;
        texts->setSpacing(2);
        auto* title = new vessa::Text(qs(l10n.inviteeGiftTitle()), this);
        title->setStyle(vessa::AppTextStyle::subheadline.of(this, true));
        texts->addWidget(title);
        texts->addWidget(
            authPageLabel(qs(l10n.inviteeGiftBody()), vessa::AppTextStyle::footnote, this, true));
        row->addLayout(texts, 1);
    }
};

// A field for the new password or its confirmation: hidden text, offered to password managers as a
// new password.
PlatformAuthField* newPasswordField(vessa::TextEditingController* controller, const QString& label,
                                    const char* name, QWidget* form,
                                    std::function<void(const QString&)> onSubmitted = nullptr) {
    auto* field = new PlatformAuthField({.controller = controller,
                                         .label = label,
                                         .glyph = PlatformAuthGlyphs::lock(),
                                         .obscure = true,
                                         .autofillHints = {"newPassword"},
                                         .onSubmitted = std::move(onSubmitted)},
                                        form);
    field->setObjectName(name);
    return field;
}

} // namespace

PlatformAuthPage::OptionsLoader PlatformAuthPage::loadRegistrationOptions =
    [](ProviderContainer& container) -> QCoro::Task<Json> {
    // The shared pointer stays in the coroutine frame, so the configuration notifier outlives the
    // wait even if its provider lets go of it meanwhile.
    std::shared_ptr<PlatformPublicConfig> config = container.notifierPtr(platformPublicConfigProvider);
    co_return co_await config->refresh();
};

// Absent options count as "code needed", so a registration form drawn before the options arrive
// shows the code field. Once options exist, a missing is_email_verify means no code, as does 0.
bool platformAuthNeedsCode(bool registration, const std::optional<Json>& options) {
    if (!registration) return true;
    return !options || optionIsOne(options, "is_email_verify");
}

// Absent options give false, so the page shows the form until they are known. sendCode() and
// submit() therefore test options_ themselves before relying on this answer.
bool platformAuthNeedsWeb(const std::optional<Json>& options) {
    return optionIsOne(options, "is_captcha");
}

std::optional<std::string> platformAuthFormProblem(bool registration, bool needsCode,
                                                   const std::string& email, const std::string& password,
                                                   const std::string& confirmation, const std::string& code,
                                                   bool termsAccepted) {
    const AppLocalizations& l10n = currentAppLocalizations();
    static const QRegularExpression emailRule(R"(^[^\s@]+@[^\s@]+\.[^\s@]+$)");
    static const QRegularExpression codeRule(R"(^\d{6}$)");
    if (!emailRule.match(QString::fromStdString(trim(email))).hasMatch()) return l10n.platformInvalidEmail();
    // Counted in characters as the user typed them, not in bytes.
    if (QString::fromStdString(password).size() < 8) return l10n.platformPasswordMinLength();
    if (confirmation != password) return l10n.platformPasswordMismatch();
    // Outer spaces are trimmed before the six-digit test, so " 123456 " passes and "12345" fails.
    // When no code is needed the field's content is ignored altogether.
    if (needsCode && !codeRule.match(QString::fromStdString(trim(code))).hasMatch())
        return l10n.platformInvalidEmailCode();
    if (registration && !termsAccepted) return l10n.platformTermsRequired();
    return std::nullopt;
}

// Order matters here: cached options and the controllers must exist before the first rebuild()
// reads them, and build() must have made the frame that rebuild() fills. The controllers are
// children of the page and not of the rebuilt content, so typed text survives every rebuild.
PlatformAuthPage::PlatformAuthPage(bool registration, bool desktop, QWidget* parent)
    : QWidget(parent), container_(containerOf(parent)), registration_(registration), desktop_(desktop) {
    setObjectName(registration ? "platform-register-page" : "platform-reset-page");
    const AsyncValue<Json> known = container_.read(platformPublicConfigProvider);
    // A configuration already in the cache lets the first drawing show the right variant, with its
    // buttons usable, while the refresh is still running.
    if (const Json* value = known.valueOrNull()) options_ = *value;
    email_ = new vessa::TextEditingController(QString(), this);
    password_ = new vessa::TextEditingController(QString(), this);
    confirmation_ = new vessa::TextEditingController(QString(), this);
    code_ = new vessa::TextEditingController(QString(), this);
    invite_ = new vessa::TextEditingController(QString(), this);
    connect(invite_, &vessa::TextEditingController::changed, this, [this] {
        // Editing the invite code withdraws the complaint about the old one. The rebuild creates
        // the Google button anew with the current code, so passing the code on separately is
        // needed only in the other branch.
        if (inviteError_) {
            inviteError_.reset();
            rebuild();
        } else if (google_) {
            google_->setInviteCode(typedInvite());
        }
    });
    build();
    listenFor(
        this, subscriptions_, container_, platformAccountProvider,
        [](PlatformAuthPage& page, const PlatformAccountState* before, const PlatformAccountState& now) {
            // If the limit disappears without a token, for instance after the panel's cancel, this
            // test fails and the rebuild below brings the form back with the texts still in the
            // controllers.
            if (before && before->loginLimit && !now.loginLimit &&
                page.container_.notifier(platformAccountProvider).token()) {
                // Signed in through the device-limit panel, which is gone with the limit.
                page.popPage();
                return;
            }
            // Only the appearance or disappearance of the limit changes which widgets are needed.
            // Other account changes, such as a new sign-in step, go through syncEnabled(), which
            // leaves the fields and their keyboard focus alone.
            if (!before || before->loginLimit.has_value() != now.loginLimit.has_value())
                page.rebuild();
            else
                page.syncEnabled();
        });
    rebuild();
    QPointer<PlatformAuthPage> self(this);
    // Queued, so that loading starts from the event loop after the constructor has returned. The
    // QPointer covers a page destroyed before that call is delivered.
    QMetaObject::invokeMethod(
        this,
        [self] {
            if (self) detachFor(self.data(), self->loadOptions());
        },
        Qt::QueuedConnection);
    if (registration_) detachFor(this, fillLinkedInvite());
}

// Cancels the requests that were given cancel_, namely sending a code and resetting a password. A
// registration in progress does not carry this token. The timer is cancelled because its callback
// works on the page.
PlatformAuthPage::~PlatformAuthPage() {
    cancel_.cancel();
    if (timer_) appClock().cancelTimer(*timer_);
}

// Compares the current text with the link's code instead of keeping a flag, so an edit ends the
// linked state and retyping the same code restores it. Spaces around the field's text do not
// count.
bool PlatformAuthPage::inviteFromLink() const {
    return linkedInvite_ && trim(invite_->text().toStdString()) == *linkedInvite_;
}

// Gives an empty string for a code that came from the link, so callers can tell it from one the
// user entered. With "ABC" from the link, a field holding "ABC" yields "" and "ABCD" yields
// "ABCD".
std::string PlatformAuthPage::typedInvite() const {
    return inviteFromLink() ? std::string() : invite_->text().toStdString();
}

// Runs once, from the constructor. The frame's title, column and progress display stay in place
// while rebuild() replaces only content_ inside the column.
void PlatformAuthPage::build() {
    const AppLocalizations& l10n = currentAppLocalizations();
    const QString title = qs(registration_ ? l10n.platformRegister() : l10n.platformForgotPassword());
    frame_ = buildPlatformAuthFrame(
        this, title, title,
        qs(registration_ ? l10n.platformRegisterSubtitle() : l10n.platformForgotPasswordSubtitle()));
}

// Recreates the content from the page's state, so a change to options, errors, notices or terms is
// made in the fields first and shown by calling this. Every path ends in syncEnabled(), because
// the new buttons have no final label or handler until then.
void PlatformAuthPage::rebuild() {
    const AppLocalizations& l10n = currentAppLocalizations();
    const PlatformAccountState& state = container_.read(platformAccountProvider);
    // Deleting the container destroys its child widgets too, which leaves the raw pointers to them
    // dangling. They are cleared at once, since a variant that does not create a given widget must
    // leave its pointer null for syncEnabled() to skip.
    delete content_;
    content_ = nullptr;
    codeField_ = nullptr;
    sendCode_ = nullptr;
    submit_ = nullptr;
    browser_ = nullptr;
    google_ = nullptr;
    limitPanel_ = nullptr;
    content_ = new QWidget(frame_.column);
    frame_.column->layout()->addWidget(content_);
    auto* column = new QVBoxLayout(content_);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    QPointer<PlatformAuthPage> self(this);

    // The panel replaces the whole form, and the early return leaves the button pointers null. Its
    // first callback gives up the pending replacement, after which the account listener sees the
    // limit go; the second closes the page.
    if (registration_ && state.loginLimit) {
        limitPanel_ = new PlatformLoginLimitPanel(
            container_, *state.loginLimit,
            [self] {
                if (self) self->container_.notifier(platformAccountProvider).cancelReplacement();
            },
            [self] {
                if (self) self->popPage();
            },
            content_);
        column->addWidget(limitPanel_);
        syncEnabled();
        return;
    }

    const bool web = platformAuthNeedsWeb(options_);
    if (web) {
        column->addWidget(
            authPageLabel(qs(l10n.platformWebVerification()), vessa::AppTextStyle::body, content_));
        column->addSpacing(20);
        // These strings are page keys for the API's websitePage(), not texts to show.
        const std::string page = registration_ ? "register" : "forget";
        browser_ = new vessa::FilledButton(qs(l10n.platformContinueBrowser()), [self, page] {
            if (self) self->openWeb(page);
        });
        browser_->setButtonStyle(platformAuthButtonStyle(this));
        browser_->setObjectName("platform-auth-browser");
        browser_->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
        browser_->setParent(content_);
        column->addWidget(browser_);
        // The web variant has no form, and buildForm() is what normally places the invite field,
        // so registration adds it here. The Google button below can then still use the code.
        if (registration_) {
            column->addSpacing(12);
            column->addWidget(buildInvite(content_));
            column->addSpacing(12);
            column->addWidget(buildTerms(content_));
        }
    } else {
        column->addWidget(buildForm(content_));
        if (registration_) {
            column->addSpacing(12);
            column->addWidget(buildTerms(content_));
        }
    }
    if (error_) {
        column->addSpacing(12);
        auto* message = new InlineMessage(qs(*error_), vessa::BannerLevel::error, content_);
        message->setObjectName("platform-auth-error");
        column->addWidget(message);
        // Retry is offered only when no options are held at all. If a refresh fails while earlier
        // options are present, the error appears without the button and the page goes on working
        // with those options.
        if (!options_ && !loadingOptions_) {
            auto* retry = new vessa::TextButton(qs(l10n.retry()), [self] {
                if (self) detachFor(self.data(), self->loadOptions());
            });
            retry->setObjectName("platform-auth-retry");
            retry->setParent(content_);
            column->addWidget(retry, 0, Qt::AlignLeft);
        }
    }
    if (notice_) {
        column->addSpacing(12);
        auto* message = new InlineMessage(qs(*notice_), vessa::BannerLevel::success, content_);
        message->setObjectName("platform-auth-notice");
        column->addWidget(message);
    }
    if (!web) {
        column->addSpacing(20);
        // Created without a handler; syncEnabled() attaches submit() once the options are loaded,
        // nothing is busy and, for registration, the terms are accepted.
        submit_ = new vessa::FilledButton(
            qs(registration_ ? l10n.platformRegister() : l10n.platformResetPassword()), nullptr,
            platformAuthButtonStyle(this));
        submit_->setObjectName("platform-auth-submit");
        submit_->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
        submit_->setParent(content_);
        column->addWidget(submit_);
    }
    if (registration_ && desktop_) {
        // The button receives a snapshot of the state at creation. Later changes reach it through
        // setTermsAccepted(), setInviteCode() and setDisabled(), or through a new button made by
        // the next rebuild.
        google_ = new PlatformGoogleLogin(container_,
                                          {.registration = true,
                                           .termsAccepted = terms_,
                                           .disabled = busy_ || sending_,
                                           .inviteCode = typedInvite(),
                                           .onSuccess =
                                               [self] {
                                                   if (self) self->popPage();
                                               },
                                           .onBusy =
                                               [self](bool busy) {
                                                   if (!self) return;
                                                   self->googleBusy_ = busy;
                                                   self->syncEnabled();
                                               },
                                           .onInviteError =
                                               [self](std::optional<std::string> error) {
                                                   // An unchanged error returns early, which avoids
                                                   // tearing down the content, this Google button
                                                   // included, when there is nothing new to show.
                                                   if (!self || error == self->inviteError_) return;
                                                   self->inviteError_ = std::move(error);
                                                   self->rebuild();
                                               }},
                                          content_);
        column->addWidget(google_);
    }
    column->addSpacing(16);
    auto* back = new vessa::TextButton(qs(l10n.platformBackToLogin()), [self] {
        // Leaving is refused while a submission, a code request or the Google sign-in is running,
        // checked at the click and not by disabling the button.
        if (self && !self->anythingBusy()) self->popPage();
    });
    back->setObjectName("platform-auth-back");
    back->setParent(content_);
    column->addWidget(back, 0, Qt::AlignHCenter);
    syncEnabled();
}

QWidget* PlatformAuthPage::buildForm(QWidget* parent) {
    const AppLocalizations& l10n = currentAppLocalizations();
    QPointer<PlatformAuthPage> self(this);
    auto [form, column] = namedBox(parent, "platform-auth-form", {}, 12);
    column->addWidget(new PlatformEmailField({.controller = email_, .autofillHints = {"email"}}, form));
    if (platformAuthNeedsCode(registration_, options_)) {
        // The button is created without a parent and handed to the code field, which shows it
        // inside. When no code is needed both pointers stay null.
        sendCode_ = createPlatformSendCodeButton(nullptr);
        sendCode_->setObjectName("platform-auth-send-code");
        codeField_ = createPlatformCodeField(code_, sendCode_, form);
        codeField_->setObjectName("platform-auth-code");
        column->addWidget(codeField_);
    }
    column->addWidget(
        newPasswordField(password_, qs(registration_ ? l10n.platformPassword() : l10n.platformNewPassword()),
                         "platform-auth-password", form));
    column->addWidget(newPasswordField(
        confirmation_, qs(registration_ ? l10n.platformConfirmPassword() : l10n.platformConfirmNewPassword()),
        "platform-auth-confirmation", form, [self](const QString&) {
            // Enter submits from the confirmation only in a reset, where it is the last field. In
            // registration the invite field comes after it and submits instead.
            if (self && !self->registration_) self->submit();
        }));
    if (registration_) column->addWidget(buildInvite(form));
    form->setEnabled(!anythingBusy());
    return form;
}

// Used inside the form and, in the web variant, directly in the content. In the web variant Enter
// still calls submit(), which returns at once because the service wants its website.
QWidget* PlatformAuthPage::buildInvite(QWidget* parent) {
    const AppLocalizations& l10n = currentAppLocalizations();
    QPointer<PlatformAuthPage> self(this);
    auto [block, column] = layoutBox(parent, {}, 0);
    // Taken once, so that the badge, the hint and the gift card agree within one drawing.
    const bool linked = inviteFromLink();
    auto* field = new PlatformAuthField(
        {.controller = invite_,
         .label = qs(l10n.platformAuthInviteOptional()),
         .glyph = PlatformAuthGlyphs::key(),
         .inputFormatters = {vessa::lengthLimitingFormatter(32)},
         .onSubmitted =
             [self](const QString&) {
                 if (self) self->submit();
             },
         .suffix = linked ? new AuthBadge(qs(l10n.inviteAutofilled()), block) : nullptr},
        block);
    field->setObjectName("platform-auth-invite");
    column->addWidget(field);
    if (linked) {
        column->addSpacing(6);
        column->addWidget(
            authPageLabel(qs(l10n.inviteAutofilledHint()), vessa::AppTextStyle::caption1, block, true));
        column->addSpacing(10);
        column->addWidget(new GiftCard(block));
    }
    if (inviteError_) {
        column->addSpacing(8);
        auto* message = new InlineMessage(qs(*inviteError_), vessa::BannerLevel::error, block);
        message->setObjectName("platform-auth-invite-error");
        column->addWidget(message);
    }
    return block;
}

QWidget* PlatformAuthPage::buildTerms(QWidget* parent) {
    const AppLocalizations& l10n = currentAppLocalizations();
    QPointer<PlatformAuthPage> self(this);
    auto [row, layout] = namedBox<QHBoxLayout>(parent, "platform-auth-terms", {}, 6);
    auto* box = new vessa::Checkbox(
        terms_, anythingBusy() ? std::function<void(bool)>() : [self](bool value) {
            if (self) self->setTermsAccepted(value);
        });
    box->setObjectName("platform-auth-terms-box");
    box->setParent(row);
    layout->addWidget(box, 0, Qt::AlignTop);
    auto* agreement = new AgreementText(
        qs(l10n.platformAuthAgreement()), qs(l10n.platformTerms()), qs(l10n.platformPrivacyPolicy()),
        [self](const QString& page) {
            if (self) self->openLegal(page.toStdString());
        },
        row);
    agreement->setObjectName("platform-auth-agreement");
    layout->addWidget(agreement, 1);
    return row;
}

// Updates the existing widgets without recreating them, which lets the countdown tick each second
// while the user types. It must cope with null buttons, since the variants of the page create
// different ones.
void PlatformAuthPage::syncEnabled() {
    const AppLocalizations& l10n = currentAppLocalizations();
    const PlatformAccountState& state = container_.read(platformAccountProvider);
    // A reset has one fixed text. Registration shows its general text until the account reports a
    // step other than signIn, and from then on that step's own label.
    const QString busyLabel = !registration_ ? qs(l10n.platformResettingPassword())
                              : (!state.step || *state.step == PlatformSyncStep::signIn)
                                  ? qs(l10n.platformRegistering())
                                  : qs(label(*state.step));
    frame_.progress->setBusy(busy_, busyLabel);
    QPointer<PlatformAuthPage> self(this);
    const bool loaded = options_.has_value();
    if (sendCode_) {
        sendCode_->setLabel(new vessa::Text(countdown_ > 0 ? qs(l10n.secondsCount(countdown_))
                                                           : qs(l10n.platformSendCode())));
        const bool can = loaded && countdown_ == 0 && !busy_ && !sending_;
        sendCode_->setOnPressed(can ? std::function<void()>([self] {
            if (self) self->sendCode();
        })
                                    : nullptr);
    }
    if (submit_) {
        const bool can = loaded && !anythingBusy() && (!registration_ || terms_);
        submit_->setOnPressed(can ? std::function<void()>([self] {
            if (self) self->submit();
        })
                                  : nullptr);
    }
    // googleBusy_ is left out because that state is reported by the Google button itself through
    // onBusy.
    if (google_) google_->setDisabled(busy_ || sending_);
}

// Tells the present Google button first, then rebuilds so that the checkbox and the submit button
// follow terms_.
void PlatformAuthPage::setTermsAccepted(bool accepted) {
    terms_ = accepted;
    if (google_) google_->setTermsAccepted(accepted);
    rebuild();
}

// Serves the first load and the retry button. The old error is cleared and loadingOptions_ set
// before the rebuild, so the retry button is gone while a load runs.
QCoro::Task<void> PlatformAuthPage::loadOptions() {
    QPointer<PlatformAuthPage> self(this);
    loadingOptions_ = true;
    error_.reset();
    rebuild();
    std::optional<std::string> failure;
    std::optional<Json> options;
    try {
        options = co_await loadRegistrationOptions(container_);
    } catch (...) {
        failure = errorText(std::current_exception());
    }
    if (!self) co_return;
    // A failed load leaves options_ as it was, so options from the cache or an earlier load are
    // not lost.
    if (options) options_ = std::move(options);
    if (failure) error_ = failure;
    loadingOptions_ = false;
    rebuild();
}

// An unreadable store is only logged: an invitation is optional, and failing to read it should not
// get in the way of registering.
QCoro::Task<void> PlatformAuthPage::fillLinkedInvite() {
    QPointer<PlatformAuthPage> self(this);
    std::shared_ptr<PlatformInviteStore> invites = container_.read(platformInviteStoreProvider);
    std::optional<std::string> code;
    try {
        code = co_await invites->read();
    } catch (...) {
        commonPrint().log("captured invitation unreadable: " + compactError(std::current_exception()),
                          LogLevel::warning);
    }
    // The field is tested after the wait, so a code the user entered in the meantime wins over the
    // stored one.
    if (!self || !code || !invite_->text().isEmpty()) co_return;
    // Set before the text, because the controller's change handler calls typedInvite(). In the
    // other order the linked code would be passed to the Google button as one the user typed.
    linkedInvite_ = *code;
    invite_->setText(qs(*code));
    rebuild();
}

// Checks the address alone, which sendCode() needs because the other fields may still be empty at
// that point. On failure it shows the error itself, so callers simply return.
bool PlatformAuthPage::validateEmail() {
    static const QRegularExpression emailRule(R"(^[^\s@]+@[^\s@]+\.[^\s@]+$)");
    if (emailRule.match(email_->text().trimmed()).hasMatch()) return true;
    error_ = currentAppLocalizations().platformInvalidEmail();
    rebuild();
    return false;
}

void PlatformAuthPage::sendCode() {
    // The email check comes last since it has a visible effect; a press that is refused for
    // another reason raises no error message.
    if (!options_ || platformAuthNeedsWeb(options_) || anythingBusy() || countdown_ > 0 || !validateEmail())
        return;
    detachFor(this, runSendCode());
}

// Sends the code and, only on success, starts the wait before the next one. After a failure
// countdown_ stays 0, so the user can try again right away.
QCoro::Task<void> PlatformAuthPage::runSendCode() {
    QPointer<PlatformAuthPage> self(this);
    sending_ = true;
    error_.reset();
    notice_.reset();
    rebuild();
    std::shared_ptr<PlatformApi> api = container_.read(platformApiProvider);
    std::optional<std::string> failure;
    try {
        co_await api->sendEmailCode(email_->text().toStdString(), cancel_);
    } catch (...) {
        failure = errorText(std::current_exception());
    }
    if (!self) co_return;
    sending_ = false;
    if (failure) {
        error_ = failure;
    } else {
        notice_ = currentAppLocalizations().platformCodeSent();
        countdown_ = kResendSeconds;
        // timer_ may still hold the id of an earlier countdown. Cancelling it keeps two chains of
        // ticks from decrementing the same counter.
        if (timer_) appClock().cancelTimer(*timer_);
        tickCountdown();
    }
    rebuild();
}

// Each call arms a single one-second timer that rearms itself while time is left. From 60 the
// first tick gives 59, and the sixtieth gives 0, arms nothing more and lets syncEnabled() offer
// sending again.
void PlatformAuthPage::tickCountdown() {
    startTimerFor(this, &PlatformAuthPage::timer_, std::chrono::seconds(1), [](PlatformAuthPage& page) {
        if (--page.countdown_ > 0) page.tickCountdown();
        page.syncEnabled();
    });
}

// Can be reached by Enter as well as by the button, so it repeats the conditions under which the
// button is enabled; missing terms are reported by the form check.
void PlatformAuthPage::submit() {
    if (!options_ || platformAuthNeedsWeb(options_) || anythingBusy() || !validateEmail()) return;
    if (std::optional<std::string> problem = platformAuthFormProblem(
            registration_, platformAuthNeedsCode(registration_, options_), email_->text().toStdString(),
            password_->text().toStdString(), confirmation_->text().toStdString(), code_->text().toStdString(),
            terms_)) {
        error_ = problem;
        rebuild();
        return;
    }
    // Focus is dropped only if it lies inside this page, leaving other parts of the window alone.
    if (QWidget* focused = QApplication::focusWidget(); focused && isAncestorOf(focused))
        focused->clearFocus();
    // Set before the coroutine starts, so a second Enter or click meets anythingBusy() and
    // returns.
    busy_ = true;
    error_.reset();
    notice_.reset();
    rebuild();
    detachFor(this, runSubmit());
}

// Copies the field values first, so the request uses what was validated even if the page or its
// controllers go away. Both modes meet at the end, where busy_ is released and the outcome drawn.
QCoro::Task<void> PlatformAuthPage::runSubmit() {
    QPointer<PlatformAuthPage> self(this);
    const std::string email = email_->text().toStdString();
    const std::string password = password_->text().toStdString();
    const std::string code =
        platformAuthNeedsCode(registration_, options_) ? code_->text().toStdString() : "";
    std::optional<std::string> failure;
    if (registration_) {
        std::shared_ptr<PlatformAccount> account = container_.notifierPtr(platformAccountProvider);
        std::shared_ptr<PlatformInviteStore> invites = container_.read(platformInviteStoreProvider);
        const std::string typed = typedInvite();
        try {
            auto work = [account, invites, email, password, code, typed]() -> QCoro::Task<void> {
                // The invite is settled first, as registerAccount() needs both its code and its
                // source. typed is empty for a linked code, and a key missing from the selection
                // becomes an empty string.
                Json selection = co_await invites->selection(typed, true);
                const std::string inviteCode = selection.value("invite_code", std::string());
                const std::string inviteSource = selection.value("invite_source", std::string());
                co_await account->registerAccount(email, password, code, inviteCode, inviteSource);
            };
            co_await runAuthSubmission(std::move(work));
            if (self) {
                // A token means the account is signed in. The stored invitation and both password
                // texts are then cleared and the page closes, without the final rebuild.
                if (account->token()) {
                    invites->clear();
                    password_->clear();
                    confirmation_->clear();
                    busy_ = false;
                    popPage();
                    co_return;
                }
                // Returning without a token is not always a failure: with a login limit the
                // account listener has already put up the device panel, so no error is set.
                // Otherwise the account's own error is shown, or a general text if it has none.
                if (!account->state().loginLimit)
                    failure =
                        account->state().error().value_or(currentAppLocalizations().platformRequestFailed());
            }
        } catch (...) {
            failure = errorText(std::current_exception());
        }
    } else {
        std::shared_ptr<PlatformApi> api = container_.read(platformApiProvider);
        // A copy of the token goes into the work, so cancelling from the destructor is meant to
        // reach a reset that is still running.
        PlatformCancelToken cancel = cancel_;
        try {
            auto work = [api, email, password, code, cancel]() -> QCoro::Task<void> {
                co_await api->resetPassword(email, password, code, cancel);
            };
            co_await runAuthSubmission(std::move(work));
            if (self) {
                // The page stays open after a reset and shows the notice, so the used code and
                // passwords are emptied. After a failure they remain for another try.
                password_->clear();
                confirmation_->clear();
                code_->clear();
                notice_ = currentAppLocalizations().platformPasswordUpdated();
            }
        } catch (...) {
            failure = errorText(std::current_exception());
        }
    }
    if (!self) co_return;
    busy_ = false;
    error_ = failure;
    rebuild();
}

// A bad scheme, a launch that reports failure and an exception from the API all end in the same
// catch, which turns them into the page's error message.
void PlatformAuthPage::openWeb(const std::string& page) {
    try {
        std::shared_ptr<PlatformApi> api = container_.read(platformApiProvider);
        const QUrl url = api->websitePage(page);
        const QString scheme = url.scheme().toLower();
        // Only web addresses go to the browser.
        if ((scheme != "http" && scheme != "https") || !dialogs().launchWebUrl(url.toString()))
            throw MessageException(currentAppLocalizations().platformRequestFailed());
    } catch (...) {
        error_ = errorText(std::current_exception());
        rebuild();
    }
}

void PlatformAuthPage::openLegal(const std::string& page) {
    // The desktop reads the terms in the browser; elsewhere they open in a sheet.
    if (desktop_) {
        openWeb(page);
        return;
    }
    detachFor(this, showPlatformLegalSheet(this, page));
}

// Pops only when this page's route is on top. Success can be noticed both by the account listener
// and by the code that started the sign-in, and a second call must not close the route underneath.
void PlatformAuthPage::popPage() {
    vessa::ModalRoute* route = vessa::ModalRoute::of(this);
    vessa::Navigator* navigator = vessa::Navigator::maybeOf(this);
    if (route && navigator && navigator->currentRoute() == route) navigator->pop();
}

} // namespace orbelle
