// The sign-out button at the foot of the Me page. Until the account screens arrive it is empty and
// takes no space.
#pragma once

#include <QWidget>

namespace orbelle {

class PlatformLogoutButton : public QWidget {
    Q_OBJECT
public:
    explicit PlatformLogoutButton(QWidget* parent = nullptr);
};

} // namespace orbelle
