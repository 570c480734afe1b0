// The account's membership action: the button that leads an account without a usable plan on (sign
// in, choose a plan, retry a failed sync). It names the step the account needs; taking the step
// comes with the account screens.
#pragma once

#include "vessa_ui/controls/button.h"

namespace orbelle {

class SimpleAccountPresentation;

class PlatformMembershipAction : public vessa::FilledButton {
    Q_OBJECT
public:
    explicit PlatformMembershipAction(const SimpleAccountPresentation& account, QWidget* parent = nullptr);
};

} // namespace orbelle
