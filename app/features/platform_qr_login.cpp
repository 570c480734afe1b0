/*
 * Runs a QR sign-in attempt from creating the code to adopting the session, and publishes each
 * step as a PlatformQrState. startHeld gets the code, a timer set by arm calls poll, and an
 * approved answer leads to exchangeCode. Starting, cancelling and destruction raise generation_;
 * polls and exchanges carry the number of their attempt and check it after waiting, so a late
 * answer of an older attempt does not change the state. The virtual methods near the end pass the
 * requests on to the service and the account.
 */
#include "app/features/platform_qr_login.h"

#include "app/common/async_utils.h"
#include "app/common/errors.h"
#include "app/common/print.h"
#include "app/models/platform_session.h"
#include "app/platform/platform_api.h"
#include "app/providers/platform_account.h"
#include "app/providers/platform_stores.h"

namespace orbelle {

namespace {

std::string failureText(const std::exception_ptr& error) {
    const std::optional<PlatformApiException> refusal = platformRefusalOf(error);
    return refusal ? refusal->message : errorText(error);
}

} // namespace

// Rethrows the stored exception so that a catch clause can test its type, and returns a copy that
// outlives the handler. Null is sorted out first, because rethrowing a null pointer is undefined.
std::optional<PlatformApiException> platformRefusalOf(const std::exception_ptr& error) {
    if (!error) return std::nullopt;
    try {
        std::rethrow_exception(error);
    } catch (const PlatformApiException& e) {
        return e;
    } catch (...) {
        return std::nullopt;
    }
}

// Only the phases named here block a restart. A phase added to the enum later falls into the
// default and counts as restartable unless it is listed.
bool PlatformQrState::canRestart() const {
    switch (phase) {
    case PlatformQrPhase::creating:
    case PlatformQrPhase::waiting:
    case PlatformQrPhase::scanned:
    case PlatformQrPhase::exchanging:
    case PlatformQrPhase::success:
        return false;
    default:
        return true;
    }
}

// No request can be awaited here, so the code is not cancelled at the service; giving it back is
// the work of cancel(), which has to be called earlier.
PlatformQrLogin::~PlatformQrLogin() {
    ++generation_;
    stopTimer();
    if (cancelToken_) cancelToken_->cancel();
}

void PlatformQrLogin::set(PlatformQrPhase phase, std::optional<PlatformQrCode> code,
                          std::optional<std::string> message) {
    setState(PlatformQrState{phase, std::move(code), std::move(message)});
}

QCoro::Task<void> PlatformQrLogin::start() {
    return held(&PlatformQrLogin::startHeld);
}

QCoro::Task<void> PlatformQrLogin::startHeld() {
    // Raised before the old request is cancelled: if that request then fails, its catch block
    // finds its attempt outdated and does not publish a failure over the new one.
    const int generation = ++generation_;
    stopTimer();
    if (cancelToken_) cancelToken_->cancel();
    // Left set by an older attempt, these flags would make the first poll or the exchange of the
    // new one return at once.
    polling_ = false;
    exchanging_ = false;
    set(PlatformQrPhase::creating, std::nullopt);
    try {
        Json fields = co_await installationFields();
        // A newer attempt began while the fields loaded: it owns the request now.
        if (!current(generation)) co_return;
        PlatformCancelToken cancel;
        cancelToken_ = cancel;
        PlatformQrCode code = co_await createCode(std::move(fields), cancel);
        // The attempt ended while the service was making the code. The code never reached the
        // state, where cancel() looks for it, so it has to be given back here.
        if (!current(generation)) {
            co_await abandonCode(std::move(code));
            co_return;
        }
        set(PlatformQrPhase::waiting, code);
        schedule(code, generation);
    } catch (...) {
        if (current(generation))
            set(PlatformQrPhase::failed, std::nullopt, failureText(std::current_exception()));
    }
}

QCoro::Task<void> PlatformQrLogin::abandonCode(PlatformQrCode code) {
    try {
        co_await cancelCode(std::move(code));
    } catch (const PlatformApiException&) {
        // the code expires at the service anyway
    }
}

void PlatformQrLogin::schedule(const PlatformQrCode& code, int generation) {
    // A code asking for 5 seconds gives 5000 ms; 0 or a negative number gives the default of 2000
    // ms, so the timer never gets an empty interval.
    interval_ = code.pollSeconds > 0 ? std::chrono::milliseconds(std::chrono::seconds(code.pollSeconds))
                                     : std::chrono::milliseconds(kDefaultPollInterval);
    arm(code, generation);
}

void PlatformQrLogin::arm(PlatformQrCode code, int generation) {
    stopTimer();
    // The timer holds only a weak pointer, so a pending tick does not keep the notifier alive.
    std::weak_ptr<PlatformQrLogin> weak = weakFrom(this);
    timer_ = appClock().startTimer(interval_, [weak, code = std::move(code), generation] {
        std::shared_ptr<PlatformQrLogin> self = weak.lock();
        if (!self || !self->current(generation)) return;
        // This timer has fired, so its id is dropped before arm, which would otherwise try to
        // cancel it.
        self->timer_.reset();
        // The next tick is due one interval after this one, whether or not this poll has ended.
        self->arm(code, generation);
        // The poll starts after the next tick is armed, so that an answer ending the attempt can
        // stop that tick. In the other order, arm would set the timer going again after the end.
        detachFor(self->taskGuard(), self->poll(code, generation));
    });
}

void PlatformQrLogin::stopTimer() {
    if (timer_) appClock().cancelTimer(*timer_);
    timer_.reset();
}

QCoro::Task<void> PlatformQrLogin::poll(PlatformQrCode code, int generation) {
    // One status request runs at a time. With a 2 second interval and a request sent at second 2
    // that takes 5 seconds, the ticks at 4 and 6 return here and the one at 8 asks again.
    if (polling_ || !current(generation)) co_return;
    if (code.expired()) {
        stopTimer();
        set(PlatformQrPhase::expired, code);
        co_return;
    }
    polling_ = true;
    // Stays empty when the request fails; the method then returns below with whatever the catch
    // blocks have published.
    std::optional<PlatformQrStatus> status;
    try {
        // The local variable hides the method of the same name, so the call needs the explicit
        // this.
        status = co_await this->status(code);
    } catch (const PlatformApiException& e) {
        if (current(generation)) {
            const std::string failure = e.code.value_or("");
            // The refusals named here end the attempt and stop the timer. Another refusal only
            // adds its message to the present phase; polling goes on, and the next waiting or
            // scanned answer clears the message, since set defaults it to none.
            if (failure == "GRANT_EXPIRED") {
                stopTimer();
                set(PlatformQrPhase::expired, code);
            } else if (failure == "QR_CREDENTIAL_INVALID" || failure == "QR_STATE_CONFLICT") {
                stopTimer();
                set(PlatformQrPhase::conflict, code, e.message);
            } else {
                set(state().phase, code, e.message);
            }
        }
    } catch (...) {
        // A network failure is no answer: the next tick asks again.
        commonPrint().log("QR sign-in poll failed: " + compactError(std::current_exception()),
                          LogLevel::warning);
    }
    polling_ = false;
    if (!status || !current(generation)) co_return;
    // The four final answers stop the timer before the phase changes, so no later tick can
    // overwrite it. A state not named here counts as waiting and is asked for again.
    const std::string& s = status->state;
    if (s == "approved") {
        stopTimer();
        co_await exchangeCode(std::move(code), generation);
    } else if (s == "cancelled") {
        stopTimer();
        set(PlatformQrPhase::cancelled, code);
    } else if (s == "invalidated") {
        stopTimer();
        set(PlatformQrPhase::invalidated, code);
    } else if (s == "consumed") {
        stopTimer();
        set(PlatformQrPhase::unknown, code);
    } else if (s == "scanned") {
        set(PlatformQrPhase::scanned, code);
    } else {
        set(PlatformQrPhase::waiting, code);
    }
}

QCoro::Task<void> PlatformQrLogin::exchangeCode(PlatformQrCode code, int generation) {
    if (exchanging_) co_return;
    exchanging_ = true;
    set(PlatformQrPhase::exchanging, code);
    try {
        PlatformAuthSession session = co_await exchange(code);
        if (!current(generation)) {
            // Nobody wants this session any more: give its device slot back.
            try {
                co_await signOut(session.authData);
            } catch (const PlatformApiException&) {
            }
        } else {
            // Adopting waits too, so the attempt is checked once more before success is published.
            co_await adopt(std::move(session));
            if (current(generation)) set(PlatformQrPhase::success, code);
        }
    } catch (const PlatformApiException& e) {
        if (current(generation)) {
            // The timer was stopped before the exchange, so the phase chosen here stays until
            // start or cancel. Each of them allows a restart.
            const std::string failure = e.code.value_or("");
            if (failure == "DEVICE_LIMIT_EXCEEDED")
                set(PlatformQrPhase::needsPhoneConfirm, code);
            else if (failure == "GRANT_EXPIRED")
                set(PlatformQrPhase::expired, code);
            else if (failure == "GRANT_USED")
                set(PlatformQrPhase::unknown, code);
            else if (failure == "QR_STATE_CONFLICT" || failure == "QR_CREDENTIAL_INVALID")
                set(PlatformQrPhase::conflict, code, e.message);
            else if (failure == "MOBILE_SESSION_REQUIRED" || failure == "ACCOUNT_SUSPENDED")
                set(PlatformQrPhase::invalidated, code);
            else
                set(PlatformQrPhase::failed, code, e.message);
        }
    } catch (...) {
        // Left in `exchanging` the page would wait for good; this attempt has failed.
        if (current(generation)) set(PlatformQrPhase::failed, code, errorText(std::current_exception()));
    }
    exchanging_ = false;
}

QCoro::Task<void> PlatformQrLogin::cancel() {
    return held(&PlatformQrLogin::cancelHeld);
}

QCoro::Task<void> PlatformQrLogin::cancelHeld() {
    const std::optional<PlatformQrCode> code = state().code;
    ++generation_;
    stopTimer();
    if (cancelToken_) cancelToken_->cancel();
    // In these two phases the code has been used up, so there is nothing to give back.
    const bool used = state().phase == PlatformQrPhase::success || state().phase == PlatformQrPhase::unknown;
    // The panel calls cancel from its destructor; waiting first keeps the state change, and the
    // listeners it reaches, out of that call.
    co_await delay(std::chrono::milliseconds(0));
    if (!mounted()) co_return;
    if (code && !used) {
        co_await abandonCode(*code);
        if (!mounted()) co_return;
    }
    set(PlatformQrPhase::idle, std::nullopt);
}

QCoro::Task<Json> PlatformQrLogin::installationFields() {
    auto& fields = ref().notifier(platformInstallationFieldsProvider);
    co_return co_await fields.future();
}

QCoro::Task<PlatformQrCode> PlatformQrLogin::createCode(Json fields, PlatformCancelToken cancel) {
    std::shared_ptr<PlatformApi> api = ref().read(platformApiProvider);
    co_return co_await api->createQrCode(std::move(fields), std::move(cancel));
}

QCoro::Task<PlatformQrStatus> PlatformQrLogin::status(PlatformQrCode code) {
    std::shared_ptr<PlatformApi> api = ref().read(platformApiProvider);
    // The fresh token means that cancelling cancelToken_ does not stop this request; poll drops an
    // outdated answer by its generation instead.
    co_return co_await api->qrStatus(code.qrId, code.pollSecret, PlatformCancelToken());
}

QCoro::Task<void> PlatformQrLogin::cancelCode(PlatformQrCode code) {
    std::shared_ptr<PlatformApi> api = ref().read(platformApiProvider);
    // cancelHeld has already cancelled cancelToken_ when it gets here, so this request needs a
    // token of its own.
    co_await api->cancelQr(code.qrId, code.pollSecret, PlatformCancelToken());
}

QCoro::Task<PlatformAuthSession> PlatformQrLogin::exchange(PlatformQrCode code) {
    std::shared_ptr<PlatformApi> api = ref().read(platformApiProvider);
    // Not tied to cancelToken_: an exchange under way runs to its answer, so that exchangeCode
    // learns of a session nobody wants and can sign it out.
    co_return co_await api->exchangeQr(code.qrId, code.pollSecret, PlatformCancelToken());
}

// Takes the credentials as an argument because the session to be ended was never adopted by the
// account.
QCoro::Task<void> PlatformQrLogin::signOut(std::string authData) {
    std::shared_ptr<PlatformApi> api = ref().read(platformApiProvider);
    co_await api->logoutDevice(std::move(authData), PlatformCancelToken());
}

QCoro::Task<void> PlatformQrLogin::adopt(PlatformAuthSession session) {
    co_await ref().notifier(platformAccountProvider).adoptSession(std::move(session));
}

const Service<PlatformQrLoginFactory> platformQrLoginFactoryService{"platformQrLoginFactory"};

const NotifierProvider<PlatformQrLogin> platformQrLoginProvider{
    "platformQrLoginProvider", Lifetime::keepAlive, []() -> std::shared_ptr<PlatformQrLogin> {
        // The factory is looked up when the notifier is made, so setting one later does not
        // replace a notifier that already exists.
        if (const auto& factory = platformQrLoginFactoryService.get()) return factory();
        return std::make_shared<PlatformQrLogin>();
    }};

} // namespace orbelle
