// Calls on a D-Bus connection awaited from a coroutine; the event loop never waits for the service.
#pragma once

#include <QCoroTask>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QString>
#include <QVariant>

#include <optional>

namespace orbelle {

// The reply, or the error message the bus gives (a timeout is an error reply too).
QCoro::Task<QDBusMessage> dbusCall(QDBusConnection bus, QDBusMessage message, int timeoutMs);

// org.freedesktop.DBus.Properties.Get, unwrapped from its variant; none when the service answered
// with an error or with nothing.
QCoro::Task<std::optional<QVariant>> dbusProperty(QDBusConnection bus, QString service, QString path,
                                                  QString interface, QString name, int timeoutMs);

} // namespace orbelle
