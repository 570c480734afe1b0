#include "app/features/platform_logout_button.h"

namespace orbelle {

PlatformLogoutButton::PlatformLogoutButton(QWidget* parent) : QWidget(parent) {
    setObjectName("platform-logout-button");
    setFixedSize(0, 0);
    hide();
}

} // namespace orbelle
