// The invitation banner and the invitation row of the Me page. Until the invitation screens arrive
// both are empty and take no space.
#pragma once

#include "app/models/platform_invite.h"

#include "vessa_ui/theme/text_style.h"

#include <QWidget>

namespace orbelle {

class InviteBanner : public QWidget {
    Q_OBJECT
public:
    explicit InviteBanner(const PlatformInviteOverview& overview, QWidget* parent = nullptr);
};

class InviteEntry : public QWidget {
    Q_OBJECT
public:
    explicit InviteEntry(const vessa::TextStyle& style, QWidget* parent = nullptr);
};

} // namespace orbelle
