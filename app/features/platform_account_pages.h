// The account pages the Me page opens: the devices, the agent centre and the notification centre.
// Until the account screens arrive each is its titled page frame alone.
#pragma once

#include <QWidget>

namespace orbelle {

class PlatformAgentCenterPage : public QWidget {
    Q_OBJECT
public:
    explicit PlatformAgentCenterPage(QWidget* parent = nullptr);
};

class PlatformNotificationsPage : public QWidget {
    Q_OBJECT
public:
    explicit PlatformNotificationsPage(QWidget* parent = nullptr);
};

} // namespace orbelle
