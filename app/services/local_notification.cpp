/*
 * Shows desktop notifications through the freedesktop D-Bus service and reports taps on them as
 * payload strings. initialize() runs the setup once and shares its result; show() and
 * requestPermission() wait for it and give up quietly if the server did not answer. show() records
 * the server's id for each payload, and the signal handlers use that record to turn a tap back
 * into its payload or to forget a closed notification. The coroutines hold their own reference to
 * the shared Impl, which keeps that state alive across their waits.
 */
#include "app/services/local_notification.h"

#include "app/common/async_utils.h"
#include "app/common/print.h"
#include "app/common/string_utils.h"
#include "app/services/dbus_call.h"
#include "app/services/local_notification_signals.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusVariant>
#include <QStringList>
#include <QVariantMap>

#include <map>

namespace orbelle {

namespace {

const QString kNotificationsService = QStringLiteral("org.freedesktop.Notifications");
const QString kNotificationsPath = QStringLiteral("/org/freedesktop/Notifications");
const QString kNotificationsInterface = QStringLiteral("org.freedesktop.Notifications");
constexpr int kNotificationCallTimeoutMs = 5000;

QDBusMessage notificationsCall(const QString& method) {
    return QDBusMessage::createMethodCall(kNotificationsService, kNotificationsPath, kNotificationsInterface,
                                          method);
}

} // namespace

// The summary wins over the content text when it is not empty. Escaping depends on the server: one
// that reads markup would take a bare < as a tag, while a plain-text one would show the escape
// itself.
std::string localNotificationBody(const LocalNotificationItem& item, bool serverReadsMarkup) {
    const std::string& text = item.summary.empty() ? item.contentText : item.summary;
    if (!serverReadsMarkup) return text;
    std::string out;
    appendMarkupEscaped(out, text, false);
    return out;
}

// The receiver's callbacks capture this, which is sound because the receiver is a member and the
// Impl is neither copied nor moved after construction.
struct LocalNotificationService::Impl {
    explicit Impl(const QDBusConnection& connection) : bus(connection) {
        receiver.actionInvoked = [this](uint id, const QString& action) { onActionInvoked(id, action); };
        receiver.closed = [this](uint id) { onNotificationClosed(id); };
    }

    QDBusConnection bus;
    LocalNotificationSignals receiver;
    Broadcast<std::string> taps;
    std::optional<SharedFuture<void>> init;
    bool ready = false;
    bool bodyMarkup = false;
    // The server's id of what is on screen, per payload, and back.
    std::map<std::string, quint32> idByPayload;
    // Kept as the inverse of idByPayload; update both together, or a tap or close signal finds the
    // wrong entry.
    std::map<quint32, std::string> payloadById;

    // Turns any answer other than a normal reply, such as a D-Bus error, into an empty result, so
    // callers have one failure case to check.
    QCoro::Task<std::optional<QDBusMessage>> call(QDBusMessage message) {
        QDBusMessage reply = co_await dbusCall(bus, std::move(message), kNotificationCallTimeoutMs);
        if (reply.type() != QDBusMessage::ReplyMessage) co_return std::nullopt;
        co_return reply;
    }

    QCoro::Task<bool> serverAnswers() {
        auto reply = co_await call(notificationsCall(QStringLiteral("GetServerInformation")));
        co_return reply.has_value() && reply->arguments().size() >= 4;
    }

    // Returning early leaves ready false. Failing to get the capabilities is milder: notifications
    // still work, with bodies sent as plain text.
    QCoro::Task<void> run() {
        if (!bus.isConnected()) co_return;
        // Listen before asking, so no tap between the answer and the connection is lost.
        bus.connect(kNotificationsService, kNotificationsPath, kNotificationsInterface,
                    QStringLiteral("ActionInvoked"), &receiver, SLOT(onActionInvoked(uint, QString)));
        bus.connect(kNotificationsService, kNotificationsPath, kNotificationsInterface,
                    QStringLiteral("NotificationClosed"), &receiver, SLOT(onNotificationClosed(uint, uint)));
        if (!co_await serverAnswers()) co_return;
        auto capabilities = co_await call(notificationsCall(QStringLiteral("GetCapabilities")));
        if (capabilities && !capabilities->arguments().isEmpty())
            bodyMarkup =
                capabilities->arguments().front().toStringList().contains(QStringLiteral("body-markup"));
        ready = true;
    }

    // Ids not found in the map, such as those of other programs' notifications, are ignored. The
    // payload is copied before it is published, so a listener that changes the map cannot
    // invalidate it.
    void onActionInvoked(uint id, const QString& action) {
        if (action != QStringLiteral("default")) return;
        const auto it = payloadById.find(id);
        if (it == payloadById.end() || it->second.empty()) return;
        const std::string payload = it->second;
        taps.add(payload);
    }
    void onNotificationClosed(uint id) {
        const auto it = payloadById.find(id);
        if (it == payloadById.end()) return;
        // This erase must come first: it reads the payload out of the entry that the next line
        // destroys.
        idByPayload.erase(it->second);
        payloadById.erase(it);
    }
};

LocalNotificationService::LocalNotificationService()
    : LocalNotificationService(QDBusConnection::sessionBus()) {}

LocalNotificationService::LocalNotificationService(const QDBusConnection& bus)
    : impl_(std::make_shared<Impl>(bus)) {}

LocalNotificationService::~LocalNotificationService() = default;

const Service<LocalNotificationService> LocalNotificationService::service{
    "localNotifications",
    [] { return std::shared_ptr<LocalNotificationService>(new LocalNotificationService); }};

LocalNotificationService& LocalNotificationService::instance() {
    return service.get();
}

// The first call starts the setup and later ones wait for the same future, so a failed setup is
// not tried again by this object.
QCoro::Task<void> LocalNotificationService::initialize() {
    auto impl = impl_;
    if (!impl->init) {
        // Takes the Impl as a parameter, not a capture: parameters are copied into the coroutine
        // frame, whereas captures would vanish with the lambda while the task is still suspended.
        auto runTask = [](std::shared_ptr<Impl> self) -> QCoro::Task<void> {
            try {
                co_await self->run();
            } catch (const std::exception& e) {
                self->ready = false;
                commonPrint().log(std::string("Desktop notifications are unavailable: ") + e.what(),
                                  LogLevel::warning);
            }
        };
        impl->init = share(runTask(impl));
    }
    SharedFuture<void> future = *impl->init;
    co_await future;
}

bool LocalNotificationService::isReady() const {
    return impl_->ready;
}

// Showing an item whose id is still on screen replaces that notification.
QCoro::Task<void> LocalNotificationService::show(LocalNotificationItem item) {
    auto impl = impl_;
    co_await initialize();
    if (!impl->ready) co_return;
    try {
        const auto known = impl->idByPayload.find(item.id);
        // In the notification protocol 0 asks for a new notification.
        const quint32 replaces = known == impl->idByPayload.end() ? 0 : known->second;
        QDBusMessage message = notificationsCall(QStringLiteral("Notify"));
        QVariantMap hints;
        hints.insert(QStringLiteral("desktop-entry"), QStringLiteral("orbelle"));
        // Order and integer widths follow the Notify signature: application, replaced id, icon,
        // title, body, actions, hints, timeout. The "default" action is the one onActionInvoked()
        // accepts, and a timeout of -1 leaves the duration to the server.
        message << QStringLiteral("Orbelle VPN") << replaces << QString()
                << QString::fromStdString(item.title)
                << QString::fromStdString(localNotificationBody(item, impl->bodyMarkup))
                << QStringList{QStringLiteral("default"), QString()} << hints << qint32(-1);
        auto reply = co_await impl->call(message);
        if (!reply || reply->arguments().isEmpty()) co_return;
        const quint32 id = reply->arguments().front().toUInt();
        // If 7 was to be replaced but the server answers 9, entry 7 has to go; otherwise a late
        // close signal for 7 would erase the payload's link to 9.
        if (replaces != 0 && replaces != id) impl->payloadById.erase(replaces);
        impl->idByPayload[item.id] = id;
        impl->payloadById[id] = item.id;
    } catch (const std::exception&) {
        // A notification that cannot be shown is not worth an error.
    }
}

Broadcast<std::string>& LocalNotificationService::taps() {
    return impl_->taps;
}

// Yields no payload in any case; taps are delivered through taps() alone.
QCoro::Task<std::optional<std::string>> LocalNotificationService::initialPayload() {
    co_await initialize();
    co_return std::nullopt;
}

// Prompts nobody: it asks the server for its information again, so true means that it answers now,
// not merely at setup.
QCoro::Task<bool> LocalNotificationService::requestPermission() {
    auto impl = impl_;
    co_await initialize();
    if (!impl->ready) co_return false;
    try {
        co_return co_await impl->serverAnswers();
    } catch (const std::exception&) {
        co_return false;
    }
}

} // namespace orbelle
