// This desktop's side of signing in by QR code: it creates a code at the service, polls its status
// at the interval the service asks for, exchanges an approved code for a session and hands that to
// the account. Codes and sessions of attempts nobody wants any more are given back to the service.
//
//   auto& qr = container.notifier(platformQrLoginProvider);
//   detachFor(qr.taskGuard(), qr.start());    // the QR tab is shown
//   container.listen(platformQrLoginProvider, onState);
//   detachFor(qr.taskGuard(), qr.cancel());   // the tab goes
#pragma once

#include "app/common/clock.h"
#include "app/models/platform_qr.h"
#include "app/models/platform_session.h"
#include "app/platform/platform_api.h"
#include "app/platform/platform_http.h"
#include "app/providers/provider.h"

#include <qcoro/qcorotask.h>

#include <exception>
#include <optional>
#include <string>

namespace orbelle {

// The service's refusal behind `error`; none for any other failure.
std::optional<PlatformApiException> platformRefusalOf(const std::exception_ptr& error);

enum class PlatformQrPhase {
    idle,
    creating,
    waiting,
    scanned,
    exchanging,
    success,
    cancelled,
    expired,
    invalidated,
    needsPhoneConfirm,
    unknown,
    conflict,
    failed,
};

struct PlatformQrState {
    PlatformQrPhase phase = PlatformQrPhase::idle;
    // Kept in every phase after the code was created, failures of that attempt included.
    std::optional<PlatformQrCode> code;
    std::optional<std::string> message;
    bool operator==(const PlatformQrState&) const = default;

    // Whether a new attempt may be offered: every phase but the running ones and success.
    bool canRestart() const;
};

class PlatformQrLogin : public Notifier<PlatformQrState> {
public:
    ~PlatformQrLogin() override;
    PlatformQrState build() override { return {}; }

    // Begins a new attempt in any phase; ends once the code is created or its creation failed.
    QCoro::Task<void> start();
    // Ends the current attempt and returns to idle; the service forgets the code unless it was
    // already used.
    QCoro::Task<void> cancel();

    // Used when the code does not name an interval of its own.
    static constexpr std::chrono::seconds kDefaultPollInterval{2};

protected:
    // The service's answers; tests stand in for the service here.
    virtual QCoro::Task<Json> installationFields();
    virtual QCoro::Task<PlatformQrCode> createCode(Json fields, PlatformCancelToken cancel);
    virtual QCoro::Task<PlatformQrStatus> status(PlatformQrCode code);
    virtual QCoro::Task<void> cancelCode(PlatformQrCode code);
    virtual QCoro::Task<PlatformAuthSession> exchange(PlatformQrCode code);
    virtual QCoro::Task<void> signOut(std::string authData);
    virtual QCoro::Task<void> adopt(PlatformAuthSession session);

private:
    QCoro::Task<void> startHeld();
    QCoro::Task<void> cancelHeld();
    QCoro::Task<void> poll(PlatformQrCode code, int generation);
    QCoro::Task<void> exchangeCode(PlatformQrCode code, int generation);
    QCoro::Task<void> abandonCode(PlatformQrCode code);
    void schedule(const PlatformQrCode& code, int generation);
    void arm(PlatformQrCode code, int generation);
    void stopTimer();
    bool current(int generation) const { return mounted() && generation == generation_; }
    void set(PlatformQrPhase phase, std::optional<PlatformQrCode> code,
             std::optional<std::string> message = std::nullopt);

    int generation_ = 0;
    std::optional<Clock::TimerId> timer_;
    std::chrono::milliseconds interval_{kDefaultPollInterval};
    std::optional<PlatformCancelToken> cancelToken_;
    bool polling_ = false;
    bool exchanging_ = false;
};

extern const NotifierProvider<PlatformQrLogin> platformQrLoginProvider;

// Makes the QR notifier of containers created from now on; empty (the default): plain PlatformQrLogin.
using PlatformQrLoginFactory = std::function<std::shared_ptr<PlatformQrLogin>()>;
extern const Service<PlatformQrLoginFactory> platformQrLoginFactoryService;

} // namespace orbelle
