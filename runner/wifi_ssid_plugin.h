// The desktop program's side of the "wifi_ssid" channel: the name of the Wi-Fi network this machine
// is joined to, read from NetworkManager on the system bus: the active access point of the first
// activated Wi-Fi device, its SSID bytes read as UTF-8. Null without NetworkManager, without a
// Wi-Fi device or without a connection. Reading the network needs no permission here, so both
// permission calls answer 0 (granted).
//
// Reads run one at a time; each call gets its own answer. The D-Bus calls are asynchronous, so the
// event loop never waits for NetworkManager.
#pragma once

#include "app/common/serial_scheduler.h"
#include "app/plugins/channel/method_channel.h"

#include <QDBusConnection>

#include <optional>
#include <string>

namespace orbelle {

class WifiSsidPlugin {
public:
    static constexpr int kCallTimeoutMs = 3000;

    // `bus` is where NetworkManager is asked; by default the system bus.
    explicit WifiSsidPlugin(ChannelMessenger& messenger, QDBusConnection bus = QDBusConnection::systemBus());
    ~WifiSsidPlugin();
    WifiSsidPlugin(const WifiSsidPlugin&) = delete;
    WifiSsidPlugin& operator=(const WifiSsidPlugin&) = delete;

    // The SSID as NetworkManager reports it now; none when it cannot be read.
    QCoro::Task<std::optional<std::string>> readSsid();

private:
    QCoro::Task<Json> handle(MethodCall call);
    QCoro::Task<std::optional<QVariant>> property(QString path, QString interface, QString name);

    MethodChannel channel_;
    QDBusConnection bus_;
    SerialTaskScheduler reads_;
};

} // namespace orbelle
