// The account pages the Me page opens: the devices and the agent centre (the notification centre is
// in platform_notification_pages.h).
// Until the account screens arrive each is its titled page frame alone.
#pragma once

#include <QWidget>

namespace orbelle {

class PlatformAgentCenterPage : public QWidget {
    Q_OBJECT
public:
    explicit PlatformAgentCenterPage(QWidget* parent = nullptr);
};

} // namespace orbelle
