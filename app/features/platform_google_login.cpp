/*
 * Signs in or registers with Google, including an e-mail code step when the service asks for one.
 * An attempt gets an authorisation, sends it with the installation fields and invite data, and
 * hands the resulting session to the account. An authorisation is kept between presses, so the
 * code step can reuse it. Each attempt takes a new number from generation_; after a wait it
 * compares its number to learn whether it was cancelled or replaced. State changes go through
 * rebuild, which draws the section again from the members.
 */
#include "app/features/platform_google_login.h"

#include "app/common/async_utils.h"
#include "app/common/errors.h"
#include "app/common/string_utils.h"
#include "app/features/platform_account_parts.h"
#include "app/features/platform_auth_widgets.h"
#include "app/l10n/app_localizations.h"
#include "app/models/platform_session.h"
#include "app/platform/platform_api.h"
#include "app/platform/platform_invite_store.h"
#include "app/providers/platform_account.h"
#include "app/providers/platform_public_config.h"
#include "app/providers/platform_stores.h"
#include "app/services/platform_google_sign_in.h"
#include "app/widgets/inline_message.h"
#include "app/widgets/owner_calls.h"
#include "vessa_ui/controls/button.h"
#include "vessa_ui/editing/text_editing.h"
#include "vessa_ui/text/text.h"
#include "vessa_ui/theme/app_text_style.h"
#include "vessa_ui/theme/theme.h"

#include <QHBoxLayout>
#include <QPainter>
#include <QPointer>
#include <QVBoxLayout>

#include <algorithm>

namespace orbelle {

const Provider<std::shared_ptr<const PlatformGoogleAuthorize>> platformGoogleAuthProvider{
    "platformGoogleAuthProvider", Lifetime::keepAlive, [](Ref&) {
        return std::make_shared<const PlatformGoogleAuthorize>(
            [](std::shared_ptr<PlatformApi> api, Json fields, PlatformCancelToken cancel, bool terms,
               bool registration) -> QCoro::Task<Json> {
                // The shared pointer is a parameter of this coroutine, so its frame keeps the api
                // alive while authorize works through the plain reference.
                co_return co_await PlatformGoogleAuth::authorize(*api, std::move(fields), std::move(cancel),
                                                                 terms, registration);
            });
    }};

// Takes nothing but a real boolean true as a yes. No config, a missing entry, or "enabled" given
// as the string "true" all count as off.
bool platformGoogleLoginEnabled(const Json* publicConfig) {
    if (!publicConfig || !publicConfig->is_object()) return false;
    auto it = publicConfig->find("google_login_desktop");
    if (it == publicConfig->end() || !it->is_object()) return false;
    auto enabled = it->find("enabled");
    return enabled != it->end() && enabled->is_boolean() && enabled->get<bool>();
}

std::chrono::seconds platformGoogleRetryDelay(int attempt) {
    // Attempt 0 waits 2 seconds, then 4, 8, 16 and 32. The clamp to 0..4 keeps the shift in range,
    // so attempt 9 also waits 32 and a negative one waits 2.
    return std::chrono::seconds(2 << std::min(std::max(attempt, 0), 4));
}

namespace {

// 401 and 410 mean the authorisation is spent: a new one is needed.
bool googleAuthSpent(const PlatformApiException& e) {
    return e.status == 401 || e.status == 410;
}

// The mark on the button: a plain "G" in a ring, drawn rather than shipped as a picture.
class GoogleMark : public QWidget {
public:
    explicit GoogleMark(QWidget* parent = nullptr) : QWidget(parent) { setFixedSize(20, 20); }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        const vessa::ColorScheme& scheme = vessa::Theme::of(this).colorScheme();
        painter.setPen(QPen(scheme.outline, 1.2));
        painter.drawEllipse(QRectF(rect()).adjusted(1, 1, -1, -1));
        QFont font = painter.font();
        font.setPixelSize(12);
        font.setBold(true);
        painter.setFont(font);
        painter.setPen(scheme.primary);
        painter.drawText(rect(), Qt::AlignCenter, "G");
    }
};

} // namespace

PlatformGoogleLogin::PlatformGoogleLogin(ProviderContainer& container, PlatformGoogleLoginParams params,
                                         QWidget* parent)
    : QWidget(parent), container_(container), params_(std::move(params)) {
    setObjectName("platform-google-login");
    // The controller is made once, outside rebuild, so a half-typed code is still there after a
    // redraw.
    code_ = new vessa::TextEditingController(QString(), this);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    rebuild();
    // Shown only while the service offers it to desktops.
    listenFor(
        this, subscriptions_, container_, platformPublicConfigProvider,
        [](PlatformGoogleLogin& login, const AsyncValue<Json>& config) {
            // Until the config has a value the check gets null and the section stays hidden.
            login.setVisible(platformGoogleLoginEnabled(config.valueOrNull()));
        },
        true);
}

PlatformGoogleLogin::~PlatformGoogleLogin() {
    // The number goes up before the cancel. A coroutine that resumed inside the cancel would still
    // find its QPointer set, as the base destructors have not run yet, and only the number would
    // tell it that the attempt is over.
    ++generation_;
    if (cancelToken_) cancelToken_->cancel();
}

void PlatformGoogleLogin::setTermsAccepted(bool accepted) {
    if (params_.termsAccepted == accepted) return;
    // An attempt already running goes on with the value it copied at its start; the redraw updates
    // the button and the hint.
    params_.termsAccepted = accepted;
    rebuild();
}

void PlatformGoogleLogin::setDisabled(bool disabled) {
    if (params_.disabled == disabled) return;
    params_.disabled = disabled;
    rebuild();
}

void PlatformGoogleLogin::setInviteCode(std::string code) {
    // The code is not drawn here, so no redraw follows; the next attempt picks it up.
    params_.inviteCode = std::move(code);
}

// Terms count only for registration: a plain login is enabled without them. Both running requests
// block it too, a login through busy_ and a code mail through sending_.
bool PlatformGoogleLogin::enabled() const {
    return !params_.disabled && !busy_ && !sending_ && (!params_.registration || params_.termsAccepted);
}

void PlatformGoogleLogin::reportBusy(bool busy) {
    if (params_.onBusy) params_.onBusy(busy);
}

void PlatformGoogleLogin::rebuild() {
    const AppLocalizations& l10n = currentAppLocalizations();
    // These three point into the body about to be replaced. Two of them are made again only in
    // some states, so they must not keep an old address.
    main_ = nullptr;
    cancel_ = nullptr;
    codeField_ = nullptr;
    QVBoxLayout* column = renewPlatformBody(this, body_, 0, QMargins(0, 20, 0, 0));
    const vessa::ColorScheme& scheme = vessa::Theme::of(this).colorScheme();

    auto* divider = new QHBoxLayout;
    divider->setSpacing(12);
    divider->addWidget(createPlatformRule(scheme.outlineVariant, body_), 1, Qt::AlignVCenter);
    auto* orText = new vessa::Text(qs(l10n.platformGoogleDivider()), body_);
    orText->setStyle(vessa::AppTextStyle::caption1.of(this));
    divider->addWidget(orText);
    divider->addWidget(createPlatformRule(scheme.outlineVariant, body_), 1, Qt::AlignVCenter);
    column->addLayout(divider);
    column->addSpacing(16);

    QPointer<PlatformGoogleLogin> self(this);
    if (verifyEmail_) {
        auto* verify = new vessa::Text(qs(l10n.platformGoogleVerifyEmail(*verifyEmail_)), body_);
        verify->setSoftWrap(true);
        verify->setStyle(vessa::AppTextStyle::footnote.of(this));
        column->addWidget(verify);
        column->addSpacing(12);
        // A null callback turns the button off while a login or another code mail is under way.
        auto* send = createPlatformSendCodeButton(busy_ || sending_ ? nullptr : std::function<void()>([self] {
            if (self) self->sendCode();
        }));
        send->setObjectName("platform-google-send-code");
        codeField_ = createPlatformCodeField(code_, send, body_);
        codeField_->setObjectName("platform-google-code");
        column->addWidget(codeField_);
        column->addSpacing(12);
    }

    const QString label = busy_          ? qs(l10n.platformGoogleWaiting())
                          : verifyEmail_ ? qs(l10n.platformLogin())
                                         : qs(l10n.platformGoogleContinue());
    auto* logo = new GoogleMark;
    main_ = new vessa::OutlinedButton(label,
                                      enabled() ? std::function<void()>([self] {
                                          if (self) self->submit();
                                      })
                                                : nullptr,
                                      platformAuthButtonStyle(this), logo, body_);
    main_->setObjectName("platform-google-button");
    main_->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    column->addWidget(main_);
    if (params_.registration && !params_.termsAccepted) {
        column->addSpacing(8);
        auto* hint = new vessa::Text(qs(l10n.platformGoogleTermsHint()), body_);
        hint->setSoftWrap(true);
        vessa::TextStyle muted = vessa::AppTextStyle::caption1.of(this);
        muted.color = scheme.onSurfaceVariant;
        hint->setStyle(muted);
        column->addWidget(hint);
    }
    // Cancel is also offered when idle with an authorisation in hand, as in the e-mail code step,
    // so the user can drop it and start afresh. It is off while a code is being sent.
    if (busy_ || authorization_) {
        cancel_ = new vessa::TextButton(qs(l10n.cancel()), sending_ ? nullptr : std::function<void()>([self] {
                                            if (self) self->cancelLogin();
                                        }),
                                        std::nullopt, nullptr, body_);
        cancel_->setObjectName("platform-google-cancel");
        column->addWidget(cancel_, 0, Qt::AlignHCenter);
    }
    if (message_) {
        column->addSpacing(8);
        auto* note = new InlineMessage(qs(*message_), vessa::BannerLevel::error, body_);
        note->setObjectName("platform-google-message");
        column->addWidget(note);
    }
}

void PlatformGoogleLogin::submit() {
    // The button has the same check, but this also covers calls that do not come from it.
    if (!enabled()) return;
    detachFor(this, runSubmit());
}

// Waits for the timer or the cancel, whichever completes first, and then takes down both hooks so
// that neither outlives the wait. The result is true only if the caller may go on.
QCoro::Task<bool> PlatformGoogleLogin::backOff(std::chrono::seconds wait, PlatformCancelToken cancel) {
    Completer<void> done;
    const Clock::TimerId timer = appClock().startTimer(wait, [done]() mutable { done.complete(); });
    const int handle = cancel.onCancel([done]() mutable { done.complete(); });
    co_await done.future();
    appClock().cancelTimer(timer);
    cancel.removeOnCancel(handle);
    co_return !cancel.isCancelled();
}

// Runs one attempt from button press to session. It goes through authorisation, login call with
// retries, then either the e-mail step or the handover to the account.
QCoro::Task<void> PlatformGoogleLogin::runSubmit() {
    const int generation = ++generation_;
    PlatformCancelToken cancel;
    cancelToken_ = cancel;
    std::weak_ptr<bool> alive = alive_;
    QPointer<PlatformGoogleLogin> self(this);
    // True while the widget exists and no newer attempt, cancel or destructor has moved the number
    // on. It tests self first, since current reads a member.
    const auto live = [&] { return self && current(generation); };
    // The services are held by shared pointers because the clean-up after an abandoned attempt may
    // need them once the widget has gone.
    std::shared_ptr<PlatformApi> api = container_.read(platformApiProvider);
    std::shared_ptr<PlatformAccount> account = container_.notifierPtr(platformAccountProvider);
    std::shared_ptr<PlatformInviteStore> invites = container_.read(platformInviteStoreProvider);
    const std::shared_ptr<const PlatformGoogleAuthorize> authorize =
        container_.read(platformGoogleAuthProvider);
    // Terms, mode and invite code are copied, so the retries of one attempt all send the same
    // values.
    const bool registration = params_.registration;
    const bool terms = params_.termsAccepted;
    const std::string inviteCode = params_.inviteCode;

    busy_ = true;
    message_.reset();
    if (params_.onInviteError) params_.onInviteError(std::nullopt);
    reportBusy(true);
    rebuild();
    try {
        // The fields are fetched once and kept for later attempts until cancelLogin drops them.
        if (!fields_) {
            Json fields = co_await container_.notifier(platformInstallationFieldsProvider).future();
            if (!live()) co_return;
            fields_ = std::move(fields);
        }
        const Json fields = *fields_;
        std::optional<Json> answer;
        for (int attempt = 0;; ++attempt) {
            if (!live() || cancel.isCancelled()) co_return;
            try {
                // An authorisation left by an earlier press is used again, which is how the press
                // with the e-mail code avoids a second trip to the browser.
                if (!authorization_) {
                    Json granted = co_await (*authorize)(api, fields, cancel, terms, registration);
                    if (!live()) co_return;
                    authorization_ = std::move(granted);
                }
                // Later writes win when keys meet: the invite selection overrides the
                // authorisation, and the installation fields, copied last, override everything
                // before them.
                Json data = Json::object();
                for (auto& [key, value] : authorization_->items())
                    data[key] = value;
                Json selection = co_await invites->selection(inviteCode, registration);
                for (auto& [key, value] : selection.items())
                    data[key] = value;
                data["accepted_terms"] = terms;
                if (verifyEmail_) data["email_code"] = code_->text().trimmed().toStdString();
                for (auto& [key, value] : fields.items())
                    data[key] = value;
                answer = co_await api->googleLogin(std::move(data), cancel);
                break;
            } catch (const TimeoutException&) {
                if (!live() || attempt >= kPlatformGoogleMaxRetries) throw;
            } catch (const PlatformApiException& e) {
                // Only a spent authorisation is worth another round. A status such as 500 goes
                // straight to the outer handler, and so does a 401 once the retries are used up.
                if (!live() || !googleAuthSpent(e) || attempt >= kPlatformGoogleMaxRetries) throw;
            }
            // The user may be away from the browser: wait longer each time, at most five times.
            authorization_.reset();
            // The authorisation was dropped just above, so the next round asks for a new one. A
            // first failure waits 2 seconds and a second 4; a cancel during the wait ends the
            // attempt.
            if (!co_await backOff(platformGoogleRetryDelay(attempt), cancel)) co_return;
        }
        if (!live()) {
            // An abandoned attempt must not keep a device slot.
            if (answer->contains("auth_data") && (*answer)["auth_data"].is_string()) {
                try {
                    // This needs a new token, since the attempt's own one may already be cancelled
                    // and would stop the logout as well.
                    co_await api->logoutDevice((*answer)["auth_data"].get<std::string>(),
                                               PlatformCancelToken());
                } catch (const PlatformApiException&) {
                }
            }
            co_return;
        }
        if (answer->value("requires_email_verification", false) == true) {
            // The authorisation is left in place on purpose of the next press, which sends it
            // again together with the code. Until then the final redraw shows the code field.
            verifyEmail_ = answer->value("email", std::string());
        } else {
            PlatformAuthSession session = PlatformAuthSession::fromJson(*answer);
            std::exception_ptr refused;
            try {
                co_await account->adoptSession(session);
            } catch (...) {
                // A coroutine may not await inside a catch block, so the exception is put aside
                // and the logout runs after the block has ended.
                refused = std::current_exception();
            }
            if (refused) {
                // The account could not take it: the service must not keep it either.
                try {
                    co_await api->logoutDevice(session.authData, PlatformCancelToken());
                } catch (const PlatformApiException&) {
                }
                // Thrown again so that the outer handlers deal with it like any other failed
                // login, after the device slot has been given back.
                std::rethrow_exception(refused);
            }
            // Stored invite data is cleared once a new account has come out of it; for an existing
            // user it stays.
            if (answer->value("is_new_user", false) == true) invites->clear();
            if (live()) {
                authorization_.reset();
                if (account->token()) {
                    // The busy state is cleared before the callback, which may remove this widget,
                    // and the return skips the closing redraw.
                    busy_ = false;
                    reportBusy(false);
                    if (params_.onSuccess) params_.onSuccess();
                    co_return;
                }
            }
        }
    } catch (const PlatformApiException& e) {
        if (self) {
            reportBusy(false);
            // If the account accepts the refusal as a device limit, the attempt ends with no
            // message here.
            if (account->acceptLoginLimit(e)) {
                if (current(generation)) busy_ = false;
                if (self && current(generation)) rebuild();
                co_return;
            }
            // A spent authorisation would fail again on the next press. After other errors it is
            // kept and can be reused.
            if (googleAuthSpent(e)) authorization_.reset();
            // A refused invite code goes to the owner's callback rather than to the message here.
            // For errors of {"invite_code": ["Used up"]} it receives "Used up"; if the first entry
            // is not a string it receives the general message.
            const Json* invite =
                e.errors.is_object() && e.errors.contains("invite_code") ? &e.errors["invite_code"] : nullptr;
            if (invite && invite->is_array() && !invite->empty() && params_.onInviteError)
                params_.onInviteError((*invite)[0].is_string() ? (*invite)[0].get<std::string>() : e.message);
            else
                message_ = e.message;
        }
    } catch (...) {
        if (self) message_ = errorText(std::current_exception());
    }
    // Only the attempt that still holds the current number may clear the busy state, so an older
    // one cannot end the display of a newer one.
    if (self && current(generation)) {
        busy_ = false;
        reportBusy(false);
        rebuild();
    }
}

void PlatformGoogleLogin::sendCode() {
    if (busy_ || sending_ || !verifyEmail_) return;
    // Within a minute of the last successful send the user just sees the sent message again: at 59
    // seconds no mail goes out, at 60 a new one does.
    if (codeSentAt_ && appClock().steadyNow() - *codeSentAt_ < std::chrono::seconds(60)) {
        message_ = currentAppLocalizations().platformCodeSent();
        rebuild();
        return;
    }
    detachFor(this, runSendCode());
}

QCoro::Task<void> PlatformGoogleLogin::runSendCode() {
    QPointer<PlatformGoogleLogin> self(this);
    // Set before the redraw, this turns off the login, send and cancel buttons until the request
    // has ended.
    sending_ = true;
    message_.reset();
    reportBusy(true);
    rebuild();
    PlatformCancelToken cancel;
    cancelToken_ = cancel;
    std::shared_ptr<PlatformApi> api = container_.read(platformApiProvider);
    try {
        co_await api->sendEmailCode(*verifyEmail_, cancel);
        if (!self) co_return;
        // The minute starts only after a send that worked, so a failed one can be tried again at
        // once.
        codeSentAt_ = appClock().steadyNow();
        message_ = currentAppLocalizations().platformCodeSent();
    } catch (...) {
        if (!self) co_return;
        message_ = errorText(std::current_exception());
    }
    sending_ = false;
    reportBusy(false);
    rebuild();
}

// Takes the section back to its first step. The number is raised before the token is cancelled, so
// an attempt woken by the cancel already finds itself out of date. Dropping verifyEmail_ removes
// the code field, and dropping fields_ makes the next attempt read them again.
void PlatformGoogleLogin::cancelLogin() {
    ++generation_;
    if (cancelToken_) cancelToken_->cancel();
    authorization_.reset();
    fields_.reset();
    code_->clear();
    busy_ = false;
    verifyEmail_.reset();
    message_.reset();
    reportBusy(false);
    rebuild();
}

} // namespace orbelle
