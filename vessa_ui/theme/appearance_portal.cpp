/*
 * Reads the desktop's accent colour and colour scheme over D-Bus and follows later changes. A read
 * sends two asynchronous calls whose callbacks fill one shared state and report once both have
 * answered. Change signals go through a relay object that checks the sender before the reader
 * stores the scheme and emits its own signals. Both paths decode values with the same helpers and
 * write the same stored brightness. Replies and signals need a running event loop.
 */
#include "vessa_ui/theme/appearance_portal.h"

#include <QDBusArgument>
#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusError>
#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QDBusReply>
#include <QDBusVariant>
#include <QPointer>
#include <QTimer>

#include <memory>

namespace vessa {

namespace {

// The value inside however many variant wrappers the portal version puts around it.
QVariant unwrapPortalValue(QVariant value) {
    // The exact type check keeps the loop to real wrappers, so it stops at the first value of
    // another type.
    while (value.canConvert<QDBusVariant>() && value.userType() == qMetaTypeId<QDBusVariant>())
        value = value.value<QDBusVariant>().variant();
    return value;
}

std::optional<QColor> accentFromValue(const QVariant& raw) {
    const QVariant value = unwrapPortalValue(raw);
    if (value.userType() != qMetaTypeId<QDBusArgument>()) return std::nullopt;
    const QDBusArgument arg = value.value<QDBusArgument>();
    // The signature is checked before extraction, since the reads below expect a structure of
    // exactly three doubles. Another shape counts as no accent colour.
    if (arg.currentSignature() != "(ddd)") return std::nullopt;
    // Starts outside 0..1, so a component left untouched would fail the range check and not pass
    // for black.
    double r = -1, g = -1, b = -1;
    arg.beginStructure();
    arg >> r >> g >> b;
    arg.endStructure();
    return AppearancePortal::colorFromTriple(r, g, b);
}

std::optional<Brightness> schemeFromValue(const QVariant& raw) {
    const QVariant value = unwrapPortalValue(raw);
    // Only an unsigned integer is accepted; another type gives no preference instead of being
    // converted.
    if (value.userType() != QMetaType::UInt) return std::nullopt;
    return AppearancePortal::brightnessFromScheme(value.toUInt());
}

// A portal that is not there, or a key it does not know, is no setting rather than a failure.
bool isAbsentAnswer(const QString& errorName) {
    return errorName == "org.freedesktop.portal.Error.NotFound" ||
           errorName == "org.freedesktop.DBus.Error.ServiceUnknown" ||
           errorName == "org.freedesktop.DBus.Error.NameHasNoOwner" ||
           errorName == "org.freedesktop.DBus.Error.Disconnected";
}

// Owned jointly by the two reply callbacks through a shared_ptr, so it lives until the later one
// is finished with it.
struct PortalReadState {
    AppearanceSettings settings;
    // Has to equal the number of readPortalKey calls made in read(); with a higher count, done
    // would not run.
    int pending = 2;
    std::function<void(const AppearanceSettings&)> done;
};

// Settings.ReadOne where the portal has it; the first version's Read otherwise.
void readPortalKey(QDBusConnection bus, const QString& key, bool legacy,
                   std::function<void(std::optional<QVariant>, std::optional<QString>)> finish) {
    if (!bus.isConnected()) {
        // Even without a bus the answer is posted to the event loop, so the callback does not run
        // inside the caller's own call.
        QTimer::singleShot(0, [finish] { finish(std::nullopt, std::nullopt); });
        return;
    }
    QDBusMessage call =
        QDBusMessage::createMethodCall(AppearancePortal::kService, AppearancePortal::kPath,
                                       AppearancePortal::kInterface, legacy ? "Read" : "ReadOne");
    call << QString(AppearancePortal::kNamespace) << key;
    // The wait is limited to 3000 ms; a call that times out comes back as an error reply and takes
    // the error branch below.
    auto* watcher = new QDBusPendingCallWatcher(bus.asyncCall(call, 3000));
    QObject::connect(watcher, &QDBusPendingCallWatcher::finished,
                     [bus, key, legacy, finish](QDBusPendingCallWatcher* w) {
                         // The watcher has no parent and has to dispose of itself; deletion is
                         // deferred because it is still emitting this signal.
                         w->deleteLater();
                         const QDBusMessage reply = w->reply();
                         if (reply.type() == QDBusMessage::ErrorMessage) {
                             const QString name = reply.errorName();
                             // Retries with the older method at most once, since the second
                             // attempt passes legacy as true. The same finish is handed on, so it
                             // still runs a single time per key.
                             if (!legacy && name == "org.freedesktop.DBus.Error.UnknownMethod") {
                                 readPortalKey(bus, key, true, finish);
                                 return;
                             }
                             if (isAbsentAnswer(name)) {
                                 finish(std::nullopt, std::nullopt);
                             } else {
                                 // Remaining errors become text, which lets the caller tell a
                                 // failed read from a setting that is not there.
                                 finish(std::nullopt, name + ": " + reply.errorMessage());
                             }
                             return;
                         }
                         if (reply.arguments().isEmpty()) {
                             finish(std::nullopt, std::nullopt);
                             return;
                         }
                         finish(reply.arguments().first(), std::nullopt);
                     });
}

// Not owned; null means that the default reader is in use.
AppearancePortal* installedAppearancePortal = nullptr;

} // namespace

// Receives the portal's signal for the reader (the D-Bus types stay out of the reader's header).
class AppearancePortalRelay : public QObject {
    Q_OBJECT
public:
    // The portal is the QObject parent, so the relay is destroyed along with it and portal_ does
    // not outlive its target.
    AppearancePortalRelay(AppearancePortal* portal, QDBusConnection& bus)
        : QObject(portal), portal_(portal), bus_(bus) {
        // QtDBus finds the slot's argument types by their names, and a type is known by name only
        // once registered: before the process has read a variant off the bus it refuses the slot,
        // adds no match rule and the desktop's changes are never heard.
        qRegisterMetaType<QDBusVariant>();
        qRegisterMetaType<QDBusMessage>();
        // A match on the portal's name misses every signal when the name was already owned as the
        // match was made, so the sender is checked here against the name's current owner instead.
        if (!bus.connect(QString(), AppearancePortal::kPath, AppearancePortal::kInterface, "SettingChanged",
                         this, SLOT(onSettingChanged(QString, QString, QDBusVariant, QDBusMessage))))
            qWarning("Appearance portal: the settings signal could not be followed: %s",
                     qPrintable(bus.lastError().message()));
    }

public Q_SLOTS:
    void onSettingChanged(const QString& ns, const QString& key, const QDBusVariant& value,
                          const QDBusMessage& message) {
        QDBusConnectionInterface* names = bus_.interface();
        if (!names) return;
        // The message carries the sender's unique bus name, not the well-known one, so the current
        // owner has to be looked up for the comparison. The lookup is a blocking call made for
        // each signal received.
        const QDBusReply<QString> owner = names->serviceOwner(AppearancePortal::kService);
        if (!owner.isValid() || owner.value() != message.service()) return;
        portal_->applySettingChange(ns, key, value.variant());
    }

private:
    AppearancePortal* portal_;
    QDBusConnection bus_;
};

AppearancePortal::AppearancePortal(QObject* parent)
    : AppearancePortal(QDBusConnection::sessionBus(), parent) {}

AppearancePortal::AppearancePortal(const QDBusConnection& bus, QObject* parent)
    : QObject(parent), bus_(std::make_unique<QDBusConnection>(bus)) {
    // The relay is owned through its parent. On an unconnected bus none is made: no changes are
    // followed, but read() still answers with empty settings.
    if (bus_->isConnected()) new AppearancePortalRelay(this, *bus_);
}

// Defined here because the header only forward-declares QDBusConnection, and unique_ptr needs the
// complete type to delete it.
AppearancePortal::~AppearancePortal() = default;

std::optional<Brightness> AppearancePortal::brightnessFromScheme(quint32 scheme) {
    if (scheme == 1) return Brightness::dark;
    if (scheme == 2) return Brightness::light;
    return std::nullopt;
}

std::optional<QColor> AppearancePortal::colorFromTriple(double r, double g, double b) {
    // NaN fails both comparisons and is refused too. An out-of-range triple such as (0.2, 0.4,
    // 1.2) is dropped whole, not clamped.
    auto inRange = [](double v) { return v >= 0.0 && v <= 1.0; };
    if (!inRange(r) || !inRange(g) || !inRange(b)) return std::nullopt;
    return QColor::fromRgbF(float(r), float(g), float(b));
}

void AppearancePortal::read(std::function<void(const AppearanceSettings&)> done) {
    auto state = std::make_shared<PortalReadState>();
    state->done = std::move(done);
    // The reader may be destroyed before the replies arrive. In that case only the stored
    // brightness is skipped; done still runs.
    QPointer<AppearancePortal> self(this);
    auto settle = [state, self] {
        // The first answer lowers the count from 2 to 1 and returns; the second reaches 0 and
        // reports. The order of the replies does not matter.
        if (--state->pending > 0) return;
        // Stores without emitting brightnessChanged, so the caller learns the result through done.
        // A read that found no scheme resets the stored value to none.
        if (self) self->brightness_ = state->settings.brightness;
        if (state->done) state->done(state->settings);
    };
    readPortalKey(*bus_, "accent-color", false,
                  [state, settle](std::optional<QVariant> value, std::optional<QString> error) {
                      if (value) state->settings.accentColor = accentFromValue(*value);
                      state->settings.accentError = error;
                      settle();
                  });
    readPortalKey(*bus_, "color-scheme", false,
                  [state, settle](std::optional<QVariant> value, std::optional<QString> error) {
                      if (value) state->settings.brightness = schemeFromValue(*value);
                      state->settings.schemeError = error;
                      settle();
                  });
}

void AppearancePortal::applySettingChange(const QString& ns, const QString& key, const QVariant& value) {
    if (ns != kNamespace) return;
    if (key == "color-scheme") {
        const std::optional<Brightness> next = schemeFromValue(value);
        // A repeated scheme is not announced again. The accent colour below has no stored value to
        // compare with, so each change signal for it is passed on.
        if (next == brightness_) return;
        brightness_ = next;
        Q_EMIT brightnessChanged(next);
    } else if (key == "accent-color") {
        Q_EMIT accentColorChanged(accentFromValue(value));
    }
}

AppearancePortal& appearancePortal() {
    // An installed reader takes precedence, and the default one is not created until it is first
    // needed.
    if (installedAppearancePortal) return *installedAppearancePortal;
    static AppearancePortal* standard = new AppearancePortal(); // lives as long as the process
    return *standard;
}

// Does not take ownership: the installed reader has to stay alive until it is replaced or reset.
// Signal connections made to the earlier reader stay with that one.
void setAppearancePortal(AppearancePortal* portal) {
    installedAppearancePortal = portal;
}

} // namespace vessa

#include "appearance_portal.moc"
