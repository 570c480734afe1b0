/*
 * Keeps one sign-out button in step with whether the account has a token. The constructor
 * subscribes rebuild to the account provider and also calls it once, so the first layout does not
 * wait for a change. A press runs signOut, whose coroutine holds the account and not this widget,
 * so it does not depend on the button that a rebuild may delete meanwhile.
 */
#include "app/features/platform_logout_button.h"

#include "app/common/async_utils.h"
#include "app/l10n/app_localizations.h"
#include "app/providers/global_state.h"
#include "app/providers/platform_account.h"
#include "app/widgets/owner_calls.h"
#include "app/widgets/simple_view.h"
#include "vessa_ui/controls/button.h"
#include "vessa_ui/controls/button_style.h"
#include "vessa_ui/theme/context.h"
#include "vessa_ui/theme/surface_level.h"

#include <QVBoxLayout>

namespace orbelle {

PlatformLogoutButton::PlatformLogoutButton(ProviderContainer& container, QWidget* parent)
    : QWidget(parent), container_(container) {
    setObjectName("platform-logout-button");
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    listenFor(this, subscriptions_, container_, platformAccountProvider, &PlatformLogoutButton::rebuild);
    rebuild();
}

void PlatformLogoutButton::rebuild() {
    const bool signedIn = container_.notifier(platformAccountProvider).token().has_value();
    // A notification that leaves the signed-in state unchanged keeps the existing button. As
    // button_ is a QPointer, it reads as null again after the delete below.
    if (signedIn == bool(button_)) return;
    if (!signedIn) {
        delete button_;
        // This pins both the minimum and the maximum height to 0, so both have to be released when
        // a button is added again.
        setFixedHeight(0);
        return;
    }
    setMinimumHeight(0);
    setMaximumHeight(QWIDGETSIZE_MAX);
    const vessa::ColorScheme& scheme = vessa::colorScheme(this);
    vessa::ButtonStyleValues values;
    values.backgroundColor = vessa::colorOf(vessa::raisedSurfaceLevel(this), scheme);
    values.foregroundColor = scheme.error;
    values.textStyle = simpleTextStyle(SimpleTextStyle::body, this, false, true).withColor(scheme.error);
    values.minimumSize = QSizeF(0, 44);
    QPointer<PlatformLogoutButton> self(this);
    button_ = new vessa::FilledButton(
        QString::fromStdString(currentAppLocalizations().platformLogout()),
        [self] {
            if (self) self->signOut();
        },
        vessa::ButtonStyle::from(values), nullptr, this);
    button_->setObjectName("platform-logout");
    button_->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    layout()->addWidget(button_);
}

void PlatformLogoutButton::signOut() {
    std::shared_ptr<PlatformAccount> account = container_.notifierPtr(platformAccountProvider);
    // The account is a parameter, not a capture: a coroutine keeps its parameters in its own
    // frame, while captures would go with this local lambda when signOut returns.
    auto run = [](std::shared_ptr<PlatformAccount> signingOut) -> QCoro::Task<void> {
        std::function<QCoro::Task<void>()> operation = [signingOut]() -> QCoro::Task<void> {
            co_await signingOut->logout(true);
        };
        auto guarded = globalState().safeRun<void>(std::move(operation));
        co_await std::move(guarded);
    };
    detachFor(TaskGuard::process(), run(std::move(account)));
}

} // namespace orbelle
