// Which kinds of network the machine is connected through, reported whenever that changes. With
// NetworkManager on the bus a report lists the types of its activated devices and active
// connections (a VPN, WireGuard or TUN device counts as `vpn`, which is how the core's own TUN
// device shows); without it the network interfaces are scanned (wireless and TUN flags under
// /sys/class/net) whenever the kernel announces a link or address change. The first report
// describes the state at the start; later ones are sent only when the list differs or, with
// NetworkManager, when its set of active connections changed (moving from one Wi-Fi network to
// another gives the same list, but the name must be read again).
//
//   Subscription s = connectivity().changes().listen([](const ConnectivityResults& r) { ... });
#pragma once

#include "app/common/broadcast.h"
#include "app/common/service.h"

#include <QObject>
#include <QString>

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

class QDBusConnection;

namespace orbelle {

// One entry of a connectivity report, in report order.
enum class ConnectivityResult { bluetooth, wifi, ethernet, mobile, none, vpn, satellite, other };
using ConnectivityResults = std::vector<ConnectivityResult>;
using ConnectivityHandler = std::function<void(const ConnectivityResults& results)>;
// "[ConnectivityResult.wifi, ConnectivityResult.vpn]"
std::string toString(const ConnectivityResults& results);

class ConnectivityMonitor : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;
    ~ConnectivityMonitor() override;
    Broadcast<ConnectivityResults>& changes() { return changes_; }

protected Q_SLOTS:
    // A change signal of the bus the monitor follows.
    virtual void busSignal() {}

protected:
    // Sends `results` unless both it and `connections` (what identifies the networks in use, when
    // known) equal those of the last report.
    void report(ConnectivityResults results, std::vector<std::string> connections = {});

private:
    Broadcast<ConnectivityResults> changes_;
    std::optional<ConnectivityResults> last_;
    std::vector<std::string> lastConnections_;
};

// The report of a list of NetworkManager device types (activated ones only) and active connection
// types; exposed for tests.
ConnectivityResults connectivityFromNetworkManager(const std::vector<unsigned>& activatedDeviceTypes,
                                                   const std::vector<std::string>& activeConnectionTypes);

// A scanned interface: its name, whether it is up and running, and what /sys says it is.
struct ScannedInterface {
    std::string name;
    bool running = false;
    bool loopback = false;
    bool wireless = false; // /sys/class/net/<name>/wireless
    bool tun = false;      // /sys/class/net/<name>/tun_flags, or a WireGuard device
    bool ethernetLike = false;
};
ConnectivityResults connectivityFromInterfaces(const std::vector<ScannedInterface>& interfaces);

// Follows NetworkManager on `bus` while it is there, the interfaces otherwise; it switches when
// NetworkManager appears or leaves.
std::unique_ptr<ConnectivityMonitor> createConnectivityMonitor(const QDBusConnection& bus);

// The process's monitor on the system bus, created on first use.
extern const Service<ConnectivityMonitor> connectivityService;
ConnectivityMonitor& connectivity();

} // namespace orbelle
