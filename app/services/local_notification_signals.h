// Receives the notification server's signals for the notification service (D-Bus signals need
// slots of a QObject).
#pragma once

#include <QObject>
#include <QString>

#include <functional>

namespace orbelle {

class LocalNotificationSignals : public QObject {
    Q_OBJECT
public:
    std::function<void(uint id, const QString& action)> actionInvoked;
    std::function<void(uint id)> closed;

public Q_SLOTS:
    void onActionInvoked(uint id, const QString& action) {
        if (actionInvoked) actionInvoked(id, action);
    }
    void onNotificationClosed(uint id, uint /*reason*/) {
        if (closed) closed(id);
    }
};

} // namespace orbelle
