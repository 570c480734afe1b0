#include "app/pages/platform_membership_action.h"

#include "app/l10n/app_localizations.h"
#include "app/widgets/simple_account_presentation.h"

namespace orbelle {

PlatformMembershipAction::PlatformMembershipAction(const SimpleAccountPresentation& account, QWidget* parent)
    : vessa::FilledButton(QString::fromStdString(account.actionLabel(currentAppLocalizations())), nullptr,
                          std::nullopt, nullptr, parent) {
    setObjectName("platform-membership-action");
}

} // namespace orbelle
