// A stand-in NetworkManager for tests, served on a private bus (test::PrivateSessionBus): the
// root object with its devices, active connections and Wi-Fi switch, the devices with their type
// and state, Wi-Fi devices with their active access point and its SSID. Every change is announced
// with the signals NetworkManager sends (StateChanged, DeviceAdded/DeviceRemoved and
// PropertiesChanged).
//
//   test::PrivateSessionBus bus;
//   test::NetworkManagerStandIn nm;
//   ASSERT_TRUE(nm.start(bus.start()));
//   nm.setDevices({{"wlan0", NetworkManagerStandIn::kWifi}, {"eth0", NetworkManagerStandIn::kEthernet}});
//   nm.setActiveAccessPoint("wlan0", "Home");
//   nm.setWifiEnabled(false);
//   nm.removeService();   // as if NetworkManager stopped
#pragma once

#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusMetaType>
#include <QDBusObjectPath>
#include <QDBusVariant>
#include <QDBusVirtualObject>
#include <QString>
#include <QVariantMap>

#include <optional>
#include <vector>

namespace orbelle::test {

// Answers D-Bus calls as NetworkManager would, from a small in-memory model of devices plus one
// Wi-Fi switch. Setters change the model first and then call `announce()`, so a client that reads
// back on a signal already finds the new values. Incoming calls land in `handleMessage()`, which
// resolves the object path to a device position and looks the value up through `property()`;
// `GetAll` and the change signals use that same lookup. Object paths are computed from positions
// and activation numbers, not stored. The model can be filled before `start()` or while the name
// is released, and it survives `stop()`.
class NetworkManagerStandIn : public QDBusVirtualObject {
public:
    // NetworkManager's device types and states.
    static constexpr quint32 kEthernet = 1;
    static constexpr quint32 kWifi = 2;
    static constexpr quint32 kBluetooth = 5;
    static constexpr quint32 kModem = 8;
    static constexpr quint32 kTun = 16;
    static constexpr quint32 kWireGuard = 29;
    static constexpr quint32 kActivated = 100;
    static constexpr quint32 kDisconnected = 30;
    static constexpr quint32 kUnavailable = 20;

    // Same text as `kRootInterface` but a different role: this is the bus name that is claimed and
    // released, the other one goes into messages.
    static constexpr const char* kService = "org.freedesktop.NetworkManager";
    static constexpr const char* kRootPath = "/org/freedesktop/NetworkManager";
    static constexpr const char* kRootInterface = "org.freedesktop.NetworkManager";
    static constexpr const char* kDeviceInterface = "org.freedesktop.NetworkManager.Device";
    static constexpr const char* kWirelessInterface = "org.freedesktop.NetworkManager.Device.Wireless";
    static constexpr const char* kAccessPointInterface = "org.freedesktop.NetworkManager.AccessPoint";
    static constexpr const char* kActiveInterface = "org.freedesktop.NetworkManager.Connection.Active";
    static constexpr const char* kPropertiesInterface = "org.freedesktop.DBus.Properties";

    // A device is activated unless told otherwise, so `{"eth0", kEthernet}` counts as connected at
    // once. An activated Wi-Fi device without an `ssid` still has an active connection, but no
    // access point.
    struct Device {
        Device(QString name, quint32 deviceType, quint32 deviceState = kActivated,
               std::optional<QString> network = std::nullopt)
            : interface(std::move(name)), type(deviceType), state(deviceState), ssid(std::move(network)) {}
        QString interface;
        quint32 type = kEthernet;
        quint32 state = kActivated;
        std::optional<QString> ssid; // Wi-Fi only: the active access point's network name
    };

    explicit NetworkManagerStandIn(QString connectionName = QStringLiteral("network-manager-stand-in"))
        : connectionName_(std::move(connectionName)) {}
    // The bus registration holds a plain pointer to this object, so it has to be gone before the
    // members are destroyed.
    ~NetworkManagerStandIn() override { stop(); }
    NetworkManagerStandIn(const NetworkManagerStandIn&) = delete;
    NetworkManagerStandIn& operator=(const NetworkManagerStandIn&) = delete;

    // Connects to the bus at `address` and takes NetworkManager's name there.
    bool start(const QString& address) {
        // Replies and signals carry lists of object paths, which QtDBus marshals by registered
        // type. Registering again on a later start is harmless.
        qDBusRegisterMetaType<QList<QDBusObjectPath>>();
        bus_.emplace(QDBusConnection::connectToBus(address, connectionName_));
        if (!bus_->isConnected()) return false;
        // `SubPath` routes calls for every path below the root to this one handler; devices,
        // access points and active connections are never registered one by one. The objects come
        // before the name, so a client that reacts to the name appearing can query them
        // immediately.
        if (!bus_->registerVirtualObject(kRootPath, this, QDBusConnection::SubPath)) return false;
        return claimService();
    }
    // Also brings the service back after `removeService()`, with the devices as they were. It
    // sends no signals of its own, and answers false before `start()` or when the bus refuses the
    // name.
    bool claimService() { return bus_ && bus_->registerService(kService); }
    // NetworkManager leaves the bus (its objects stay registered but nobody asks them).
    void removeService() {
        // `bus_` is kept, so setters called meanwhile still change the model and send their
        // signals.
        if (bus_) bus_->unregisterService(kService);
    }
    void stop() {
        // Makes a second call harmless, such as the destructor running after an explicit `stop()`.
        if (!bus_) return;
        bus_->unregisterObject(kRootPath, QDBusConnection::UnregisterTree);
        bus_->unregisterService(kService);
        // Our own reference goes first: Qt keeps a connection open as long as a `QDBusConnection`
        // object still refers to it.
        bus_.reset();
        QDBusConnection::disconnectFromBus(connectionName_);
    }

    void setDevices(std::vector<Device> devices) {
        // Devices are matched by position, not by name. Going from three devices to one sends
        // `DeviceRemoved` for `Devices/2` and `Devices/3`; putting another device in an existing
        // place sends neither signal, only the property changes.
        const std::size_t before = devices_.size();
        // A device whose connection is new or changed gets a new active-connection object, as
        // NetworkManager makes one per activation.
        activations_.resize(devices.size());
        for (std::size_t i = 0; i < devices.size(); ++i) {
            // Compares with the old list, so this loop has to run before `devices_` is replaced.
            // An unchanged device keeps its number and therefore its active-connection path.
            const bool same = i < before && devices_[i].interface == devices[i].interface &&
                              devices_[i].type == devices[i].type && devices_[i].state == devices[i].state &&
                              devices_[i].ssid == devices[i].ssid;
            if (!same) activations_[i] = ++lastActivation_;
        }
        devices_ = std::move(devices);
        // The signals wait until the new list is in place; `before` still holds the old length.
        for (std::size_t i = devices_.size(); i < before; ++i)
            signal(kRootPath, kRootInterface, "DeviceRemoved", {QVariant::fromValue(devicePath(i))});
        for (std::size_t i = before; i < devices_.size(); ++i)
            signal(kRootPath, kRootInterface, "DeviceAdded", {QVariant::fromValue(devicePath(i))});
        announce();
    }
    // Joins another Wi-Fi network (a new activation) or leaves it (none).
    void setActiveAccessPoint(const QString& interface, std::optional<QString> ssid) {
        for (std::size_t i = 0; i < devices_.size(); ++i) {
            // Joining the network already in use keeps the activation number, though the
            // announcement below still goes out. Leaving with `std::nullopt` counts as a change:
            // the device stays activated under a new number, without an access point.
            if (devices_[i].interface != interface || devices_[i].ssid == ssid) continue;
            devices_[i].ssid = ssid;
            activations_[i] = ++lastActivation_;
        }
        announce();
    }
    void setWifiEnabled(bool enabled) {
        // Stored states, networks and activation numbers stay untouched, since `stateOf()` applies
        // the switch when asked. Turning Wi-Fi on again brings back the same access point and
        // active-connection path.
        wifiEnabled_ = enabled;
        announce();
    }
    const std::vector<Device>& devices() const { return devices_; }

    // How many property reads the stand-in answered (to see that a client asked, or did not).
    int reads() const { return reads_; }

    // ---- the bus side ----

    QString introspect(const QString&) const override { return {}; }

    bool handleMessage(const QDBusMessage& message, const QDBusConnection& connection) override {
        const QString path = message.path();
        const QString interface = message.interface();
        const QString member = message.member();
        QDBusMessage reply;
        if (interface == kPropertiesInterface && member == "Get") {
            // Counts requests, not successes: a `Get` that ends in an error counts too, and a
            // `GetAll` counts once however many properties it returns. Lookups made for signals
            // bypass this handler and are not counted.
            ++reads_;
            // `value(n)` gives an invalid variant for a missing argument, which turns into an
            // empty string, matches no property and ends in the error reply.
            const auto value = property(path, message.arguments().value(0).toString(),
                                        message.arguments().value(1).toString());
            reply = value ? message.createReply(QVariant::fromValue(QDBusVariant(*value)))
                          : message.createErrorReply("org.freedesktop.DBus.Error.InvalidArgs",
                                                     "No such property");
        } else if (interface == kPropertiesInterface && member == "GetAll") {
            ++reads_;
            // An unknown path or interface gives an empty map here, where `Get` would give an
            // error.
            reply = message.createReply(QVariant(properties(path, message.arguments().value(0).toString())));
        } else if (path == kRootPath && (member == "GetDevices" || member == "GetAllDevices")) {
            reply = message.createReply(QVariant::fromValue(devicePaths()));
        } else if (member == "GetAccessPoints" || member == "GetAllAccessPoints") {
            // Holds at most one entry, the active access point. Any other path, or a device
            // without one, gets an empty list.
            QList<QDBusObjectPath> points;
            if (auto i = indexOf(path, "/Devices/"); i && activeAccessPoint(*i))
                points << accessPointPath(*i);
            reply = message.createReply(QVariant::fromValue(points));
        } else {
            // Tells QtDBus the message was not handled. Property writes end up here as well.
            return false;
        }
        return connection.send(reply);
    }

private:
    // Paths count from 1 while positions count from 0: position 0 is `Devices/1`. `indexOf()` is
    // the inverse.
    static QDBusObjectPath devicePath(std::size_t i) {
        return QDBusObjectPath(QString("%1/Devices/%2").arg(kRootPath).arg(i + 1));
    }
    // Numbered like its device, so switching networks changes the SSID but not this path. What
    // tells a client about the switch is the new active-connection path.
    static QDBusObjectPath accessPointPath(std::size_t i) {
        return QDBusObjectPath(QString("%1/AccessPoint/%2").arg(kRootPath).arg(i + 1));
    }
    QDBusObjectPath activePath(std::size_t i) const {
        return QDBusObjectPath(QString("%1/ActiveConnection/%2").arg(kRootPath).arg(activations_[i]));
    }
    // The device whose current activation the path names.
    std::optional<std::size_t> activeIndexOf(const QString& path) const {
        // `indexOf()` has subtracted 1, so it is added back for the comparison. With
        // `activations_` at {4, 7}, `ActiveConnection/7` gives 6, matches 7 and answers position
        // 1. A replaced number matches nothing, so the old object is gone.
        const auto n = indexOf(path, "/ActiveConnection/");
        if (!n) return std::nullopt;
        for (std::size_t i = 0; i < activations_.size(); ++i)
            if (activations_[i] == int(*n + 1)) return i;
        return std::nullopt;
    }
    static std::optional<std::size_t> indexOf(const QString& path, const QString& infix) {
        const QString prefix = QString(kRootPath) + infix;
        if (!path.startsWith(prefix)) return std::nullopt;
        bool ok = false;
        // The whole rest of the path must be a number of at least 1: `Devices/3` gives 2, while
        // `Devices/0` and `Devices/1/x` give none. There is no upper bound here; callers check it
        // against the list.
        const int n = path.mid(prefix.size()).toInt(&ok);
        if (!ok || n < 1) return std::nullopt;
        return std::size_t(n - 1);
    }

    quint32 stateOf(std::size_t i) const {
        const Device& device = devices_[i];
        // The switch overrides the stored state, so read states through this method and not from
        // `Device::state`.
        if (device.type == kWifi && !wifiEnabled_) return kUnavailable;
        return device.state;
    }
    bool activeAccessPoint(std::size_t i) const {
        // Includes the bounds check, so an index fresh from `indexOf()` may be passed in. When
        // this holds, `ssid` may be dereferenced.
        return i < devices_.size() && devices_[i].type == kWifi && stateOf(i) == kActivated &&
               devices_[i].ssid.has_value();
    }
    QList<QDBusObjectPath> devicePaths() const {
        QList<QDBusObjectPath> paths;
        for (std::size_t i = 0; i < devices_.size(); ++i)
            paths << devicePath(i);
        return paths;
    }
    QList<QDBusObjectPath> activePaths() const {
        QList<QDBusObjectPath> paths;
        for (std::size_t i = 0; i < devices_.size(); ++i)
            if (stateOf(i) == kActivated) paths << activePath(i);
        return paths;
    }
    static QString connectionType(quint32 deviceType) {
        switch (deviceType) {
        case kWifi:
            return "802-11-wireless";
        case kBluetooth:
            return "bluetooth";
        case kModem:
            return "gsm";
        case kTun:
            return "tun";
        case kWireGuard:
            return "wireguard";
        default:
            return "802-3-ethernet";
        }
    }
    // One activated device of any type is enough for 70.
    quint32 globalState() const { return activePaths().isEmpty() ? 20 : 70; }

    QVariantMap properties(const QString& path, const QString& interface) const {
        QVariantMap all;
        // Names the object does not have are left out. A property added to `property()` must also
        // be named in the lists below, or `GetAll` and `PropertiesChanged` will miss it.
        auto add = [&](const char* name) {
            if (auto value = property(path, interface, name)) all.insert(name, *value);
        };
        if (interface == kRootInterface) {
            for (const char* name : {"Devices", "AllDevices", "ActiveConnections", "WirelessEnabled",
                                     "WirelessHardwareEnabled", "State", "PrimaryConnection"})
                add(name);
        } else if (interface == kDeviceInterface) {
            for (const char* name : {"Interface", "DeviceType", "State", "ActiveConnection"})
                add(name);
        } else if (interface == kWirelessInterface) {
            for (const char* name : {"ActiveAccessPoint", "AccessPoints"})
                add(name);
        } else if (interface == kAccessPointInterface) {
            add("Ssid");
        } else if (interface == kActiveInterface) {
            for (const char* name : {"Type", "State", "Devices", "Id", "Vpn"})
                add(name);
        }
        return all;
    }

    std::optional<QVariant> property(const QString& path, const QString& interface,
                                     const QString& name) const {
        if (path == kRootPath && interface == kRootInterface) {
            if (name == "Devices" || name == "AllDevices") return QVariant::fromValue(devicePaths());
            if (name == "ActiveConnections") return QVariant::fromValue(activePaths());
            if (name == "WirelessEnabled" || name == "WirelessHardwareEnabled") return QVariant(wifiEnabled_);
            if (name == "State") return QVariant::fromValue(globalState());
            if (name == "PrimaryConnection") {
                // The first activated device in list order is the primary one. With wlan0 before
                // eth0 it is wlan0's connection, and eth0's once Wi-Fi is switched off. The path
                // "/" stands for none.
                const QList<QDBusObjectPath> active = activePaths();
                return QVariant::fromValue(active.isEmpty() ? QDBusObjectPath("/") : active.front());
            }
            return std::nullopt;
        }
        if (auto i = indexOf(path, "/Devices/"); i && *i < devices_.size()) {
            const Device& device = devices_[*i];
            if (interface == kDeviceInterface) {
                if (name == "Interface") return QVariant(device.interface);
                if (name == "DeviceType") return QVariant::fromValue(device.type);
                if (name == "State") return QVariant::fromValue(stateOf(*i));
                if (name == "ActiveConnection")
                    return QVariant::fromValue(stateOf(*i) == kActivated ? activePath(*i)
                                                                         : QDBusObjectPath("/"));
            }
            if (interface == kWirelessInterface && device.type == kWifi) {
                const bool active = activeAccessPoint(*i);
                if (name == "ActiveAccessPoint")
                    return QVariant::fromValue(active ? accessPointPath(*i) : QDBusObjectPath("/"));
                if (name == "AccessPoints") {
                    QList<QDBusObjectPath> points;
                    if (active) points << accessPointPath(*i);
                    return QVariant::fromValue(points);
                }
            }
            return std::nullopt;
        }
        if (auto i = indexOf(path, "/AccessPoint/"); i && activeAccessPoint(*i)) {
            // Sent as raw UTF-8 bytes, not as a string.
            if (interface == kAccessPointInterface && name == "Ssid")
                return QVariant(devices_[*i].ssid->toUtf8());
            return std::nullopt;
        }
        // An active connection exists only while its device is activated, even though the number
        // is kept.
        if (auto i = activeIndexOf(path); i && *i < devices_.size() && stateOf(*i) == kActivated) {
            const Device& device = devices_[*i];
            if (interface != kActiveInterface) return std::nullopt;
            if (name == "Type") return QVariant(connectionType(device.type));
            if (name == "State") return QVariant::fromValue(quint32(2)); // activated
            if (name == "Devices") return QVariant::fromValue(QList<QDBusObjectPath>{devicePath(*i)});
            if (name == "Id") return QVariant(device.interface);
            if (name == "Vpn") return QVariant(false);
        }
        return std::nullopt;
    }

    void signal(const QString& path, const QString& interface, const QString& name,
                const QVariantList& args) {
        // Before `start()` and after `stop()`, changes are silent and show only in later reads.
        if (!bus_) return;
        QDBusMessage message = QDBusMessage::createSignal(path, interface, name);
        message.setArguments(args);
        bus_->send(message);
    }
    // What NetworkManager sends after its devices or connections changed.
    void announce() {
        // Sends complete property sets whether or not anything changed, with an empty list of
        // invalidated names, so clients get the values without asking. Access points and active
        // connections send no signals of their own.
        signal(kRootPath, kRootInterface, "StateChanged", {QVariant::fromValue(globalState())});
        signal(kRootPath, kPropertiesInterface, "PropertiesChanged",
               {QString(kRootInterface), properties(kRootPath, kRootInterface), QStringList()});
        for (std::size_t i = 0; i < devices_.size(); ++i) {
            const QString path = devicePath(i).path();
            signal(path, kPropertiesInterface, "PropertiesChanged",
                   {QString(kDeviceInterface), properties(path, kDeviceInterface), QStringList()});
            if (devices_[i].type == kWifi)
                signal(path, kPropertiesInterface, "PropertiesChanged",
                       {QString(kWirelessInterface), properties(path, kWirelessInterface), QStringList()});
        }
    }

    QString connectionName_;
    std::optional<QDBusConnection> bus_;
    std::vector<Device> devices_;
    // Runs parallel to `devices_`: both must have the same length, and index i means the same
    // device in both.
    std::vector<int> activations_; // per device: the number of its active-connection object
    // Only ever grows, starting with 1 for the first activation, so no path is used for two
    // different activations.
    int lastActivation_ = 0;
    bool wifiEnabled_ = true;
    int reads_ = 0;
};

} // namespace orbelle::test
