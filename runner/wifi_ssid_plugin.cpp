/*
 * Finds the network name by a walk over NetworkManager's D-Bus objects, where later calls need the
 * object paths that earlier ones returned: device list, device type and state, access point, SSID
 * bytes. The free functions turn the loosely typed reply values into paths and numbers, with an
 * empty optional or list for a value of another type. A channel call enters through handle, which
 * runs the walk in readSsid through the scheduler and turns an empty result into a null answer.
 */
#include "runner/wifi_ssid_plugin.h"

#include "app/services/dbus_call.h"

#include <QDBusArgument>
#include <QDBusMessage>
#include <QDBusObjectPath>
#include <QDBusPendingCall>
#include <qcoro/qcorodbuspendingcall.h>

namespace orbelle {

namespace {

const QString kNmService = QStringLiteral("org.freedesktop.NetworkManager");
const QString kNmPath = QStringLiteral("/org/freedesktop/NetworkManager");
const QString kNmDevice = QStringLiteral("org.freedesktop.NetworkManager.Device");
const QString kNmWireless = QStringLiteral("org.freedesktop.NetworkManager.Device.Wireless");
const QString kNmAccessPoint = QStringLiteral("org.freedesktop.NetworkManager.AccessPoint");
constexpr uint kNmDeviceTypeWifi = 2;
constexpr uint kNmDeviceStateActivated = 100;

// An object path in a reply: a plain path, or one still wrapped in D-Bus marshalling.
std::optional<QString> wifiObjectPath(const QVariant& value) {
    if (value.canConvert<QDBusObjectPath>()) {
        // An empty object path is not returned; it falls through to the none at the end.
        const QString path = value.value<QDBusObjectPath>().path();
        if (!path.isEmpty()) return path;
    }
    if (value.userType() == QMetaType::QString) return value.toString();
    return std::nullopt;
}

// Reads the device list whether it arrives still marshalled or already as a Qt list. Any other
// value gives an empty vector, which readSsid treats like a machine without devices.
std::vector<QString> wifiObjectPaths(const QVariant& value) {
    std::vector<QString> out;
    if (value.canConvert<QDBusArgument>()) {
        const QDBusArgument arg = value.value<QDBusArgument>();
        if (arg.currentType() != QDBusArgument::ArrayType) return out;
        arg.beginArray();
        while (!arg.atEnd()) {
            QDBusObjectPath path;
            arg >> path;
            out.push_back(path.path());
        }
        arg.endArray();
        return out;
    }
    if (value.canConvert<QList<QDBusObjectPath>>())
        for (const QDBusObjectPath& path : value.value<QList<QDBusObjectPath>>())
            out.push_back(path.path());
    return out;
}

std::optional<uint> wifiUnsigned(const std::optional<QVariant>& value) {
    if (!value) return std::nullopt;
    // toUInt returns 0 on failure, so the flag is what tells a failed conversion from a real 0.
    bool ok = false;
    const uint n = value->toUInt(&ok);
    if (!ok) return std::nullopt;
    return n;
}

} // namespace

WifiSsidPlugin::WifiSsidPlugin(ChannelMessenger& messenger, QDBusConnection bus)
    : channel_("wifi_ssid", ChannelSide::platform, messenger), bus_(std::move(bus)) {
    channel_.setMethodCallHandler([this](MethodCall call) { return handle(std::move(call)); });
}

WifiSsidPlugin::~WifiSsidPlugin() {
    // The handler captures this, so it has to leave the channel before the object goes.
    channel_.setMethodCallHandler({});
}

QCoro::Task<Json> WifiSsidPlugin::handle(MethodCall call) {
    if (call.method == "getSsid") {
        std::optional<std::string> ssid =
            co_await reads_.run<std::optional<std::string>>([this] { return readSsid(); });
        co_return ssid ? Json(*ssid) : Json();
    }
    // Reading the network's name needs no permission from the desktop.
    if (call.method == "checkPermission" || call.method == "requestPermission") co_return Json(0);
    throw MissingPluginException("No implementation found for method " + call.method +
                                 " on channel wifi_ssid");
}

// Each property gets its own time limit. With a single Wi-Fi device the walk makes five calls, so
// a slow bus can hold an answer for up to 5 x 3000 ms.
QCoro::Task<std::optional<QVariant>> WifiSsidPlugin::property(QString path, QString interface, QString name) {
    return dbusProperty(bus_, kNmService, path, interface, name, kCallTimeoutMs);
}

QCoro::Task<std::optional<std::string>> WifiSsidPlugin::readSsid() {
    if (!bus_.isConnected()) co_return std::nullopt;
    QDBusMessage message =
        QDBusMessage::createMethodCall(kNmService, kNmPath, kNmService, QStringLiteral("GetDevices"));
    QDBusPendingCall pending = bus_.asyncCall(message, kCallTimeoutMs);
    const QDBusMessage reply = co_await pending;
    // An error reply, such as the one for a service that is not running, has another message type
    // and ends the walk here.
    if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().isEmpty()) co_return std::nullopt;
    for (const QString& device : wifiObjectPaths(reply.arguments().first())) {
        const std::optional<uint> type =
            wifiUnsigned(co_await property(device, kNmDevice, QStringLiteral("DeviceType")));
        // An empty optional compares unequal to a number, so a device whose type or state cannot
        // be read is skipped like one that does not match.
        if (type != kNmDeviceTypeWifi) continue;
        const std::optional<uint> state =
            wifiUnsigned(co_await property(device, kNmDevice, QStringLiteral("State")));
        if (state != kNmDeviceStateActivated) continue;
        const std::optional<QVariant> ap =
            co_await property(device, kNmWireless, QStringLiteral("ActiveAccessPoint"));
        const std::optional<QString> apPath = ap ? wifiObjectPath(*ap) : std::nullopt;
        // D-Bus has no null path; NetworkManager gives "/" when there is no access point. The walk
        // ends here and does not try a second activated device.
        if (!apPath || *apPath == QLatin1String("/")) co_return std::nullopt;
        const std::optional<QVariant> ssid =
            co_await property(*apPath, kNmAccessPoint, QStringLiteral("Ssid"));
        if (!ssid) co_return std::nullopt;
        QByteArray bytes;
        // The SSID is a byte array, not a string, and may still be marshalled.
        if (ssid->canConvert<QDBusArgument>())
            ssid->value<QDBusArgument>() >> bytes;
        else
            bytes = ssid->toByteArray();
        if (bytes.isEmpty()) co_return std::nullopt;
        // Not every SSID is valid UTF-8; the broken sequences become replacement characters.
        co_return QString::fromUtf8(bytes).toStdString();
    }
    co_return std::nullopt;
}

} // namespace orbelle
