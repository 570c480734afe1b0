// The TUN rights: the settings as they are applied, asking the system for the core's rights, and
// the core restart a fresh grant needs.
#include "app/common/settled_task.h"
#include "app/l10n/app_localizations.h"
#include "app/providers/actions/setup_action.h"
#include "app/providers/app.h"
#include "app/providers/config.h"
#include "app/providers/state/system_state.h"
#include "app/services/dialogs.h"
#include "app/services/system.h"

namespace orbelle {

// An authorizer installed here takes precedence over the system's own in authorizeCore.
const Service<CoreAuthorizer> coreAuthorizerService{"coreAuthorizer"};

// Works on a copy, so the user's settings keep what was chosen. TUN stays on only once the rights
// are confirmed: with TUN enabled but the state still none or unauthorized, the core is told it is
// off.
PatchClashConfig SetupAction::effectivePatchConfig(const PatchClashConfig& patch) {
    PatchClashConfig effective = patch;
    if (ref().read(safeModeProvider)) {
        effective.tun.enable = false;
        effective.externalController = ExternalControllerStatus::close;
        return effective;
    }
    effective.tun.enable =
        patch.tun.enable && ref().read(authorizedTunEnableProvider) == TunAuthorizationState::authorized;
    // The controller is never opened without a secret.
    if (patch.secret.empty()) effective.externalController = ExternalControllerStatus::close;
    return effective;
}

QCoro::Task<bool> SetupAction::requestAdmin(bool tunWanted) {
    return held(&SetupAction::requestAdminHeld, tunWanted);
}

// Returns false in one case, a fresh grant, which takes effect only after a core restart. In the
// other cases the caller may go on, if need be without TUN.
QCoro::Task<bool> SetupAction::requestAdminHeld(bool tunWanted) {
    auto& authorized = ref().notifier(authorizedTunEnableProvider);
    if (!tunWanted || ref().read(safeModeProvider) || authorized.state() != TunAuthorizationState::none)
        co_return true;
    // Set before the prompt is awaited. A second caller in the meantime finds a state other than
    // none and goes on with TUN off instead of opening another prompt.
    authorized.setState(TunAuthorizationState::unauthorized);
    const AuthorizeCode code = co_await authorizeCore();
    if (!mounted()) co_return true;
    switch (code) {
    // The rights were there already, so no restart is needed.
    case AuthorizeCode::none:
        authorized.setState(TunAuthorizationState::authorized);
        co_return true;
    case AuthorizeCode::success:
        authorized.setState(TunAuthorizationState::authorized);
        co_return false;
    case AuthorizeCode::error:
        break;
    }
    // The state goes back to none so that enabling TUN again asks again. The setting is switched
    // off as well, or the next setup would bring the prompt straight back.
    authorized.setState(TunAuthorizationState::none);
    ref().notifier(patchClashConfigProvider).update([](PatchClashConfig patch) {
        patch.tun.enable = false;
        return patch;
    });
    dialogs().showBanner(
        QString::fromStdString(std::string(currentAppLocalizations().tunAuthorizationFailed())),
        BannerLevel::error);
    co_return true;
}

QCoro::Task<AuthorizeCode> SetupAction::authorizeCore() {
    AuthorizeCode code = AuthorizeCode::error;
    if (const CoreAuthorizer installed = coreAuthorizerService.get())
        code = co_await installed();
    else
        code = co_await orbelle::system().authorizeCore();
    co_return code;
}

QCoro::Task<bool> SetupAction::restartCoreAfterAuthorization() {
    // A failure is held until the authorization state has been reset; take() then hands the
    // outcome to the caller.
    Settled<bool> restarted = co_await settled(restartCore());
    // The next setup asks again.
    if (restarted.error && mounted())
        ref().notifier(authorizedTunEnableProvider).setState(TunAuthorizationState::none);
    co_return restarted.take();
}

} // namespace orbelle
