/*
 * Builds one button from a snapshot of the account and chooses its step only when it is pressed.
 * The constructor fixes the label and the enabled state, so a changed account needs a new widget,
 * which the membership card makes when it rebuilds. run() reads the provider again and so acts on
 * the account as it stands at the press.
 */
#include "app/pages/platform_membership_action.h"

#include "app/common/async_utils.h"
#include "app/features/platform_login_page.h"
#include "app/l10n/app_localizations.h"
#include "app/pages/home_page.h"
#include "app/providers/platform_account.h"
#include "app/widgets/container_scope.h"
#include "app/widgets/list_item.h"
#include "app/widgets/simple_account_presentation.h"
#include "app/widgets/simple_view.h"
#include "vessa_ui/controls/button.h"
#include "vessa_ui/controls/glyph_icon.h"
#include "vessa_ui/overlays/page_routes.h"

#include <QHBoxLayout>
#include <QPointer>

namespace orbelle {

PlatformMembershipAction::PlatformMembershipAction(const SimpleAccountPresentation& account, bool compact,
                                                   QWidget* parent)
    : QWidget(parent) {
    setObjectName("platform-membership-action");
    enabled_ = !account.state().busy && account.status() != SimpleAccountStatus::loading;
    const QString label = QString::fromStdString(account.actionLabel(currentAppLocalizations()));
    QPointer<PlatformMembershipAction> self(this);
    std::function<void()> press;
    // While the account is busy or loading, the button is given an empty handler. run() does not
    // look at enabled_ itself.
    if (enabled_)
        press = [self] {
            if (self) self->run();
        };
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    if (compact) {
        auto* chevron = new vessa::GlyphIcon(listItemForwardChevron());
        chevron->setIconSize(14);
        vessa::ButtonStyleValues values;
        values.textStyle = simpleTextStyle(SimpleTextStyle::caption, parent, false, true);
        values.padding = QMarginsF(8, 4, 8, 4);
        values.minimumSize = QSizeF(0, 0);
        values.tapTargetSize = vessa::TapTargetSize::shrinkWrap;
        button_ =
            new vessa::TextButton(label, std::move(press), vessa::ButtonStyle::from(values), nullptr, this);
        // The glyph trails the label.
        auto* row = new QHBoxLayout;
        row->setContentsMargins(0, 0, 0, 0);
        row->setSpacing(0);
        row->addWidget(button_);
        row->addWidget(chevron);
        layout->addLayout(row);
    } else {
        // The cast is unchecked: simpleActionButton must go on returning a LabelButton.
        button_ = static_cast<vessa::LabelButton*>(simpleActionButton(label, std::move(press)));
        button_->setParent(this);
        layout->addWidget(button_);
    }
    // Maximum keeps a layout from stretching the action past its size hint; a caller that wants
    // full width sets another policy afterwards.
    setSizePolicy(QSizePolicy::Maximum, QSizePolicy::Fixed);
}

void PlatformMembershipAction::run() {
    ProviderContainer& container = containerOf(this);
    PlatformAccount& account = container.notifier(platformAccountProvider);
    const SimpleAccountPresentation presentation(account.state(), account.token().has_value());
    // The token is tested before the status, so without one the sign-in page opens whatever the
    // status says.
    if (!account.token()) {
        vessa::BaseNavigator::push(this, [](QWidget* parent) { return new PlatformLoginPage(parent); });
    } else if (presentation.status() == SimpleAccountStatus::unavailable) {
        detachFor(this, account.refresh());
    } else {
        openSimpleStore(this, container);
    }
}

} // namespace orbelle
