// The desktop's settings portal for the start-up tests, on a private session bus.
#pragma once

#include "tests/support/private_bus.h"
#include "vessa_ui/theme/appearance_portal.h"

#include <QDBusArgument>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusVariant>
#include <QDBusVirtualObject>

#include <array>
#include <memory>
#include <optional>

namespace orbelle::test {

// The desktop's settings portal, answering ReadOne from a table of values.
class FakeSettingsPortal : public QDBusVirtualObject {
public:
    // An empty optional makes its key answer NotFound, so a test picks which settings exist. The
    // values are read for each message, so one set after start() still reaches later calls.
    std::optional<std::array<double, 3>> accent;
    std::optional<quint32> scheme;
    QDBusConnection* bus = nullptr;

    QString introspect(const QString&) const override { return {}; }
    // Returning false tells Qt the message was not handled, and Qt then sends the caller a D-Bus
    // error itself. This covers any other interface and any method but ReadOne.
    bool handleMessage(const QDBusMessage& message, const QDBusConnection& connection) override {
        if (message.interface() != vessa::AppearancePortal::kInterface || message.member() != "ReadOne")
            return false;
        // ReadOne passes a namespace and then a key. Just the key at index 1 is looked at; if it
        // is missing, value(1) gives an invalid variant, the key is empty and the reply is
        // NotFound.
        const QString key = message.arguments().value(1).toString();
        QDBusMessage reply;
        if (key == "accent-color" && accent) {
            QDBusArgument triple;
            triple.beginStructure();
            triple << (*accent)[0] << (*accent)[1] << (*accent)[2];
            triple.endStructure();
            // The QDBusVariant gives the reply the signature v around the structure (ddd); without
            // it the bare structure would go out.
            reply = message.createReply(QVariant::fromValue(QDBusVariant(QVariant::fromValue(triple))));
        } else if (key == "color-scheme" && scheme) {
            reply = message.createReply(QVariant::fromValue(QDBusVariant(QVariant::fromValue(*scheme))));
        } else {
            reply = message.createErrorReply("org.freedesktop.portal.Error.NotFound",
                                             "Requested setting not found");
        }
        return connection.send(reply);
    }
};

// The settings portal on a private bus with a reader of it installed as the process's reader, as
// at start-up on a desktop.
class StandInPortalBus {
public:
    // The order matters: the process-wide pointer is cleared before the reader it points to is
    // destroyed, the reader goes before its client connection, and the bus stops last. Each step
    // checks its pointer because start() may have returned early.
    ~StandInPortalBus() {
        if (reader_) vessa::setAppearancePortal(nullptr);
        reader_.reset();
        if (service_) QDBusConnection::disconnectFromBus("stand-in-portal-service");
        if (client_) QDBusConnection::disconnectFromBus("stand-in-portal-client");
        bus_.stop();
    }
    // False without a dbus-daemon.
    bool start() {
        if (!PrivateSessionBus::available()) return false;
        const QString address = bus_.start();
        if (address.isEmpty()) return false;
        // Service and reader get a connection each, under different names, so a request really
        // crosses the bus. The destructor closes them by these same names.
        service_ = std::make_unique<QDBusConnection>(
            QDBusConnection::connectToBus(address, "stand-in-portal-service"));
        client_ = std::make_unique<QDBusConnection>(
            QDBusConnection::connectToBus(address, "stand-in-portal-client"));
        // The object is registered before the service name is taken, so nobody can find the name
        // while its path is still empty.
        if (!service_->registerVirtualObject(vessa::AppearancePortal::kPath, &portal) ||
            !service_->registerService(vessa::AppearancePortal::kService))
            return false;
        reader_ = std::make_unique<vessa::AppearancePortal>(*client_);
        vessa::setAppearancePortal(reader_.get());
        return true;
    }

    FakeSettingsPortal portal;

private:
    PrivateSessionBus bus_;
    std::unique_ptr<QDBusConnection> client_;
    std::unique_ptr<QDBusConnection> service_;
    std::unique_ptr<vessa::AppearancePortal> reader_;
};

} // namespace orbelle::test
