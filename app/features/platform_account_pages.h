// The account pages the Me page opens: the devices and the notification centre (the agent centre:
// agent_center_page.h).
// Until the account screens arrive each is its titled page frame alone.
#pragma once

#include <QWidget>

namespace orbelle {

class PlatformDevicesPage : public QWidget {
    Q_OBJECT
public:
    explicit PlatformDevicesPage(QWidget* parent = nullptr);
};

class PlatformNotificationsPage : public QWidget {
    Q_OBJECT
public:
    explicit PlatformNotificationsPage(QWidget* parent = nullptr);
};

} // namespace orbelle
