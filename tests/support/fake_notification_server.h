// A desktop notification server of our own for a private session bus (private_bus.h): it records
// every Notify, hands out ids and can announce "body-markup"; sendSignal() sends its signals
// (ActionInvoked, NotificationClosed) as a real server would.
//
//   test::FakeNotificationServer server;
//   ASSERT_TRUE(server.attach(address, "my-test-server"));
//   LocalNotificationService service(clientConnection);
//   server.sendSignal("ActionInvoked", {QVariant::fromValue(server.sent[0].id), QString("default")});
#pragma once

#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusVirtualObject>
#include <QStringList>

#include <memory>
#include <vector>

namespace orbelle::test {

class FakeNotificationServer : public QDBusVirtualObject {
public:
    struct Sent {
        uint replaces = 0;
        uint id = 0;
        QString summary;
        QString body;
        QStringList actions;
    };
    QStringList capabilities{"body", "actions"};
    std::vector<Sent> sent;
    uint nextId = 41;

    ~FakeNotificationServer() override { detach(); }

    // Serves the notification name on the bus at `address` under its own connection `name`.
    bool attach(const QString& address, const QString& name) {
        name_ = name;
        connection_ = std::make_unique<QDBusConnection>(QDBusConnection::connectToBus(address, name));
        return connection_->registerVirtualObject("/org/freedesktop/Notifications", this) &&
               connection_->registerService("org.freedesktop.Notifications");
    }
    void detach() {
        if (!connection_) return;
        connection_.reset();
        QDBusConnection::disconnectFromBus(name_);
    }
    bool sendSignal(const char* signalName, const QList<QVariant>& args) {
        QDBusMessage signal = QDBusMessage::createSignal("/org/freedesktop/Notifications",
                                                         "org.freedesktop.Notifications", signalName);
        signal.setArguments(args);
        return connection_ && connection_->send(signal);
    }

    QString introspect(const QString&) const override { return {}; }
    bool handleMessage(const QDBusMessage& message, const QDBusConnection& connection) override {
        const QList<QVariant> args = message.arguments();
        if (message.member() == "GetServerInformation")
            return connection.send(message.createReply(QList<QVariant>{"fake", "orbelle-tests", "1", "1.2"}));
        if (message.member() == "GetCapabilities") return connection.send(message.createReply(capabilities));
        if (message.member() == "Notify" && args.size() == 8) {
            Sent s{args[1].toUInt(), 0, args[3].toString(), args[4].toString(), args[5].toStringList()};
            s.id = s.replaces != 0 ? s.replaces : nextId++;
            sent.push_back(s);
            return connection.send(message.createReply(QVariant::fromValue(s.id)));
        }
        return connection.send(
            message.createErrorReply("org.freedesktop.DBus.Error.UnknownMethod", message.member()));
    }

private:
    QString name_;
    std::unique_ptr<QDBusConnection> connection_;
};

} // namespace orbelle::test
