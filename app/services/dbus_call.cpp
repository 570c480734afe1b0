/*
 * Wraps Qt's pending D-Bus calls as coroutines, with a property getter built on the plain call.
 */
#include "app/services/dbus_call.h"

#include "app/common/async_utils.h"

#include <QDBusPendingCallWatcher>
#include <QDBusVariant>

namespace orbelle {

QCoro::Task<QDBusMessage> dbusCall(QDBusConnection bus, QDBusMessage message, int timeoutMs) {
    Completer<QDBusMessage> reply;
    auto* watcher = new QDBusPendingCallWatcher(bus.asyncCall(message, timeoutMs));
    QObject::connect(watcher, &QDBusPendingCallWatcher::finished, watcher,
                     [reply](QDBusPendingCallWatcher* finished) mutable {
                         // Deleted later rather than here, because the watcher is still emitting
                         // this signal.
                         finished->deleteLater();
                         reply.complete(finished->reply());
                     });
    SharedFuture<QDBusMessage> answer = reply.future();
    co_return co_await answer;
}

QCoro::Task<std::optional<QVariant>> dbusProperty(QDBusConnection bus, QString service, QString path,
                                                  QString interface, QString name, int timeoutMs) {
    QDBusMessage get = QDBusMessage::createMethodCall(
        service, path, QStringLiteral("org.freedesktop.DBus.Properties"), QStringLiteral("Get"));
    get << interface << name;
    const QDBusMessage reply = co_await dbusCall(bus, get, timeoutMs);
    // An error reply can carry its text as an argument, so the type is checked first; otherwise
    // that text would pass for the value.
    if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().isEmpty()) co_return std::nullopt;
    QVariant value = reply.arguments().front();
    // Get answers with a variant inside the argument. Left wrapped, a number would read as 0
    // through toUInt().
    if (value.canConvert<QDBusVariant>()) value = value.value<QDBusVariant>().variant();
    co_return value;
}

} // namespace orbelle
