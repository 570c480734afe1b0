#include "app/features/platform_invite_widgets.h"

namespace orbelle {

InviteBanner::InviteBanner(const PlatformInviteOverview&, QWidget* parent) : QWidget(parent) {
    setObjectName("invite-banner");
    setFixedSize(0, 0);
    hide();
}

InviteEntry::InviteEntry(const vessa::TextStyle&, QWidget* parent) : QWidget(parent) {
    setObjectName("invite-entry");
    setFixedSize(0, 0);
    hide();
}

} // namespace orbelle
