/*
 * Turns what NetworkManager, or a scan of the bare interfaces, says about the machine into a
 * sorted list of connectivity kinds and passes it on when it changed. D-Bus signals, netlink
 * messages and the coming or going of the NetworkManager service all end in one scheduler, which
 * lets a single reading run at a time. A reading gathers device and connection types or interface
 * flags, has a pure function map them, and gives the result to the base class, which drops
 * repeats. The scheduler's flags, the socket and the last report have no locks, so a monitor
 * belongs to one thread with an event loop.
 */
#include "app/services/connectivity.h"

#include "app/common/async_utils.h"
#include "app/common/errors.h"
#include "app/common/print.h"
#include "app/common/settled_task.h"
#include "app/services/dbus_call.h"

#include <QDBusArgument>
#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusMetaType>
#include <QDBusObjectPath>
#include <QDBusReply>
#include <QDBusServiceWatcher>
#include <QDBusVariant>
#include <QFile>
#include <QNetworkInterface>
#include <QPointer>
#include <QSocketNotifier>
#include <QTimer>

#include <linux/netlink.h>
#include <linux/rtnetlink.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <iterator>
#include <optional>
#include <string_view>

namespace orbelle {

std::string toString(const ConnectivityResults& results) {
    // Indexed by the numeric value of ConnectivityResult, so the order must follow the enum
    // exactly: wifi is 1, vpn is 5. A kind added to the enum needs its name at the same position
    // here.
    static constexpr const char* names[] = {"bluetooth", "wifi", "ethernet",  "mobile",
                                            "none",      "vpn",  "satellite", "other"};
    std::string text = "[";
    for (std::size_t i = 0; i < results.size(); ++i) {
        if (i) text += ", ";
        text += "ConnectivityResult.";
        text += names[static_cast<int>(results[i])];
    }
    return text + "]";
}

ConnectivityMonitor::~ConnectivityMonitor() = default;

void ConnectivityMonitor::report(ConnectivityResults results, std::vector<std::string> connections) {
    // last_ is empty until the first report, so that one is sent even when it is just `none`. The
    // connections are compared in order, so the caller must pass them in a stable one.
    if (last_ && *last_ == results && lastConnections_ == connections) return;
    // Copied rather than moved, because `results` is still needed for the send below.
    last_ = results;
    lastConnections_ = std::move(connections);
    changes_.add(results);
}

namespace {

// The results in report order, each once; `none` when there is nothing else.
ConnectivityResults connectivitySorted(std::vector<ConnectivityResult> found) {
    std::sort(found.begin(), found.end());
    // std::unique drops equal neighbours, hence the sort before it: ethernet, wifi, ethernet
    // becomes wifi, ethernet.
    found.erase(std::unique(found.begin(), found.end()), found.end());
    // A report is therefore never empty, and `none` stands alone, since neither mapping function
    // adds it itself.
    if (found.empty()) found.push_back(ConnectivityResult::none);
    return found;
}

// NetworkManager's activated device types; a type not listed is `other`, and a listed one without a
// result (14, the generic device it shows for loopback and the like) reports nothing.
struct NmDeviceKind {
    unsigned type;
    std::optional<ConnectivityResult> result;
};
constexpr NmDeviceKind kNmDeviceKinds[] = {
    {1, ConnectivityResult::ethernet},
    {2, ConnectivityResult::wifi},
    {5, ConnectivityResult::bluetooth},
    {8, ConnectivityResult::mobile},
    {16, ConnectivityResult::vpn}, // tun
    {29, ConnectivityResult::vpn}, // wireguard
    {14, std::nullopt},
};

// The types of active connections that tell more than their devices do; any other reports nothing.
struct NmConnectionKind {
    std::string_view type;
    ConnectivityResult result;
};
// A kind may be found here and among the devices too: a Wi-Fi link can show as device type 2 and
// as "802-11-wireless". The duplicate goes when the list is sorted.
constexpr NmConnectionKind kNmConnectionKinds[] = {
    {"vpn", ConnectivityResult::vpn},
    {"wireguard", ConnectivityResult::vpn},
    {"tun", ConnectivityResult::vpn},
    {"802-11-wireless", ConnectivityResult::wifi},
    {"802-3-ethernet", ConnectivityResult::ethernet},
    {"bluetooth", ConnectivityResult::bluetooth},
    {"gsm", ConnectivityResult::mobile},
    {"cdma", ConnectivityResult::mobile},
};

} // namespace

// Maps both lists into one and sorts it. Device types 1, 14 and 16 with the connections
// "802-3-ethernet" and "tun" find ethernet, vpn, ethernet, vpn, which becomes ethernet, vpn. Type
// 14 alone gives `none`, while a type absent from the table gives `other`.
ConnectivityResults connectivityFromNetworkManager(const std::vector<unsigned>& activatedDeviceTypes,
                                                   const std::vector<std::string>& activeConnectionTypes) {
    std::vector<ConnectivityResult> found;
    for (unsigned type : activatedDeviceTypes) {
        const auto* kind = std::find_if(std::begin(kNmDeviceKinds), std::end(kNmDeviceKinds),
                                        [type](const NmDeviceKind& k) { return k.type == type; });
        if (kind == std::end(kNmDeviceKinds))
            found.push_back(ConnectivityResult::other);
        else if (kind->result)
            found.push_back(*kind->result);
    }
    for (const std::string& type : activeConnectionTypes) {
        for (const NmConnectionKind& kind : kNmConnectionKinds)
            if (kind.type == type) found.push_back(kind.result);
    }
    return connectivitySorted(std::move(found));
}

ConnectivityResults connectivityFromInterfaces(const std::vector<ScannedInterface>& interfaces) {
    std::vector<ConnectivityResult> found;
    for (const ScannedInterface& i : interfaces) {
        if (!i.running || i.loopback) continue;
        // The first matching flag wins, so a wireless card that also looks like Ethernet counts as
        // wifi. A running interface with none of the three flags adds nothing; if it is the only
        // one, the result is `none`.
        if (i.tun) {
            found.push_back(ConnectivityResult::vpn);
        } else if (i.wireless) {
            found.push_back(ConnectivityResult::wifi);
        } else if (i.ethernetLike) {
            found.push_back(ConnectivityResult::ethernet);
        }
    }
    return connectivitySorted(std::move(found));
}

namespace {

constexpr const char* kNmService = "org.freedesktop.NetworkManager";
constexpr const char* kNmPath = "/org/freedesktop/NetworkManager";
constexpr const char* kNmInterface = "org.freedesktop.NetworkManager";
constexpr const char* kNmDevice = "org.freedesktop.NetworkManager.Device";
constexpr const char* kNmActive = "org.freedesktop.NetworkManager.Connection.Active";
constexpr const char* kDBusProperties = "org.freedesktop.DBus.Properties";
// Devices and active connections number their states separately, so each has its own value for
// activated.
constexpr unsigned kNmDeviceActivated = 100;
constexpr unsigned kNmActiveActivated = 2;
// Applies to each property call by itself. A reading makes its calls one after another, so a
// service that hangs can hold it for several times this long.
constexpr int kNmCallTimeoutMs = 5000;

// A property's value; none when NetworkManager answered with an error.
QCoro::Task<std::optional<QVariant>> nmProperty(QDBusConnection bus, QString path, QString interface,
                                                QString name) {
    // Not a coroutine itself: it returns the task of dbusProperty, which takes its arguments by
    // value and so does not refer back to this call's parameters.
    return dbusProperty(bus, kNmService, path, interface, name, kNmCallTimeoutMs);
}

// Reads the list whether it arrives still marshalled or already typed; a value of another kind
// gives an empty list.
QList<QDBusObjectPath> nmPaths(const QVariant& value) {
    if (value.userType() == qMetaTypeId<QDBusArgument>())
        return qdbus_cast<QList<QDBusObjectPath>>(value.value<QDBusArgument>());
    return value.value<QList<QDBusObjectPath>>();
}

struct ScannedInterfaceFlags {
    bool wireless = false;
    bool tun = false;
    bool physical = false;
};

ScannedInterfaceFlags sysClassNetFlags(const std::string& name) {
    const std::filesystem::path dir = std::filesystem::path("/sys/class/net") / name;
    // The error_code overloads make a missing or unreadable entry count as false instead of
    // throwing, which matters because an interface can vanish during the scan. The code itself is
    // not looked at.
    std::error_code ec;
    ScannedInterfaceFlags flags;
    flags.wireless =
        std::filesystem::exists(dir / "wireless", ec) || std::filesystem::exists(dir / "phy80211", ec);
    flags.tun = std::filesystem::exists(dir / "tun_flags", ec);
    flags.physical = std::filesystem::exists(dir / "device", ec);
    // A WireGuard interface has no tun_flags entry; the kernel names its kind in the uevent file
    // instead.
    if (!flags.tun) {
        QFile uevent(QString::fromStdString((dir / "uevent").string()));
        if (uevent.open(QIODevice::ReadOnly) && uevent.readAll().contains("DEVTYPE=wireguard"))
            flags.tun = true;
    }
    return flags;
}

std::vector<ScannedInterface> scanNetworkInterfaces() {
    std::vector<ScannedInterface> out;
    for (const QNetworkInterface& i : QNetworkInterface::allInterfaces()) {
        ScannedInterface scanned;
        scanned.name = i.name().toStdString();
        // An interface can be up without running, as an Ethernet port with its cable pulled is, so
        // both flags are required.
        scanned.running =
            i.flags().testFlag(QNetworkInterface::IsUp) && i.flags().testFlag(QNetworkInterface::IsRunning);
        scanned.loopback = i.flags().testFlag(QNetworkInterface::IsLoopBack);
        const ScannedInterfaceFlags flags = sysClassNetFlags(scanned.name);
        scanned.wireless = flags.wireless || i.type() == QNetworkInterface::Wifi;
        scanned.tun = flags.tun;
        // Bridges and veth pairs have the Ethernet type as well but no `device` entry. Without
        // that condition a container bridge would be reported as a wired connection.
        scanned.ethernetLike = flags.physical && i.type() == QNetworkInterface::Ethernet;
        out.push_back(std::move(scanned));
    }
    return out;
}

// Uses one source at a time: while networkManager_ is true the netlink socket is closed and bus
// signals start the readings, otherwise the socket does. It has no Q_OBJECT of its own;
// SLOT(busSignal()) finds the base class's slot, and the virtual call lands here.
class LinuxConnectivityMonitor final : public ConnectivityMonitor {
public:
    explicit LinuxConnectivityMonitor(const QDBusConnection& bus) : bus_(bus) {
        qDBusRegisterMetaType<QList<QDBusObjectPath>>();
        if (bus_.isConnected()) {
            watcher_ = new QDBusServiceWatcher(kNmService, bus_,
                                               QDBusServiceWatcher::WatchForRegistration |
                                                   QDBusServiceWatcher::WatchForUnregistration,
                                               this);
            connect(watcher_, &QDBusServiceWatcher::serviceRegistered, this,
                    [this] { useNetworkManager(true); });
            connect(watcher_, &QDBusServiceWatcher::serviceUnregistered, this,
                    [this] { useNetworkManager(false); });
            // The slot takes none of the signals' arguments. A signal merely triggers a reading,
            // which fetches the whole state again.
            bus_.connect(kNmService, kNmPath, kNmInterface, "StateChanged", this, SLOT(busSignal()));
            bus_.connect(kNmService, kNmPath, kNmInterface, "DeviceAdded", this, SLOT(busSignal()));
            bus_.connect(kNmService, kNmPath, kNmInterface, "DeviceRemoved", this, SLOT(busSignal()));
            // The root's and every device's property changes (a device's state, a Wi-Fi switch).
            bus_.connect(kNmService, QString(), kDBusProperties, "PropertiesChanged", this,
                         SLOT(busSignal()));
            // Asked after the watcher is set up, so a service that starts or stops in between is
            // still noticed. This waits for the bus daemon's answer, and an invalid one counts as
            // absent.
            const QDBusReply<bool> registered = bus_.interface()->isServiceRegistered(kNmService);
            useNetworkManager(registered.isValid() && registered.value());
        } else {
            // Without a bus there is no watcher either, so the monitor scans interfaces for its
            // whole life.
            useNetworkManager(false);
        }
    }
    ~LinuxConnectivityMonitor() override { stopScanning(); }

protected:
    void busSignal() override {
        // A signal delivered after NetworkManager left is ignored, because the scan does not
        // depend on it.
        if (networkManager_) scheduleRefresh();
    }

private:
    // Can be called again with the same value, since starting and stopping both tolerate being
    // repeated. It schedules a reading each time, which yields the first report and the one after
    // a switch without waiting for a change to be announced.
    void useNetworkManager(bool present) {
        networkManager_ = present;
        if (present) {
            stopScanning();
        } else {
            startScanning();
        }
        scheduleRefresh();
    }

    // Kernel link and address announcements, so a scan runs only when something changed.
    void startScanning() {
        if (netlink_ >= 0) return;
        netlink_ = ::socket(AF_NETLINK, SOCK_RAW | SOCK_CLOEXEC | SOCK_NONBLOCK, NETLINK_ROUTE);
        if (netlink_ < 0) return;
        sockaddr_nl address{};
        address.nl_family = AF_NETLINK;
        address.nl_groups = RTMGRP_LINK | RTMGRP_IPV4_IFADDR | RTMGRP_IPV6_IFADDR;
        if (::bind(netlink_, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
            commonPrint().log("network changes are not watched: no netlink socket", LogLevel::warning);
            ::close(netlink_);
            // Back to -1, so the next switch to scanning tries again.
            netlink_ = -1;
            return;
        }
        notifier_ = new QSocketNotifier(netlink_, QSocketNotifier::Read, this);
        connect(notifier_, &QSocketNotifier::activated, this, [this] {
            char buffer[8192];
            // The content is thrown away, as a scan reads everything anyway; emptying the socket
            // keeps the notifier from firing again for the same burst. The socket is non-blocking,
            // so recv fails once nothing is left instead of stalling the event loop.
            while (::recv(netlink_, buffer, sizeof buffer, 0) > 0) {
            }
            if (!networkManager_) scheduleRefresh();
        });
    }
    void stopScanning() {
        // The notifier goes before the descriptor is closed, so it never watches a number that is
        // closed or already reused. Both steps do nothing when scanning was not running.
        delete notifier_;
        notifier_ = nullptr;
        if (netlink_ >= 0) ::close(netlink_);
        netlink_ = -1;
    }

    // Signals come in bursts; one reading covers all of those of one turn of the event loop.
    void scheduleRefresh() {
        // A change during a reading may have come too late for it, so one more reading is noted.
        // Ten signals during one reading still lead to a single further one.
        if (refreshing_) {
            again_ = true;
            return;
        }
        if (scheduled_) return;
        scheduled_ = true;
        QTimer::singleShot(0, this, [this] {
            scheduled_ = false;
            // Set before the coroutine starts: it may run to its end at once, and its reset of the
            // flag would then be overwritten, blocking later readings.
            refreshing_ = true;
            detachFor(this, refreshThenContinue(), [] {});
        });
    }

    QCoro::Task<void> refreshThenContinue() {
        QPointer<LinuxConnectivityMonitor> self(this);
        // A failure comes back as a value here, so the lines below run after a failed reading too.
        // Otherwise refreshing_ would stay true and no reading would follow.
        const Settled<void> refreshed = co_await settled(refresh());
        if (refreshed.error)
            commonPrint().log("network state unreadable: " + compactError(refreshed.error),
                              LogLevel::warning);
        // The monitor may have been destroyed during the wait, so no member is touched before this
        // check.
        if (!self) co_return;
        refreshing_ = false;
        if (again_) {
            again_ = false;
            scheduleRefresh();
        }
    }

    QCoro::Task<void> refresh() {
        if (!networkManager_) {
            report(connectivityFromInterfaces(scanNetworkInterfaces()));
            co_return;
        }
        QPointer<LinuxConnectivityMonitor> self(this);
        // A copy of its own, because the calls below go on using it between checks of `self`, when
        // the monitor may already be gone.
        const QDBusConnection bus = bus_;
        const std::optional<QVariant> devices = co_await nmProperty(bus, kNmPath, kNmInterface, "Devices");
        // Without a device list nothing is reported and the last report stands.
        if (!self || !devices) co_return;
        std::vector<unsigned> deviceTypes;
        for (const QDBusObjectPath& device : nmPaths(*devices)) {
            const auto state = co_await nmProperty(bus, device.path(), kNmDevice, "State");
            const auto type = co_await nmProperty(bus, device.path(), kNmDevice, "DeviceType");
            if (!self) co_return;
            // A device that disappeared since the list was read has no state or type and is
            // skipped.
            if (state && type && state->toUInt() == kNmDeviceActivated) deviceTypes.push_back(type->toUInt());
        }
        const auto actives = co_await nmProperty(bus, kNmPath, kNmInterface, "ActiveConnections");
        if (!self) co_return;
        std::vector<std::string> connectionTypes;
        // NetworkManager makes a new object for every activation, so its path tells one network
        // from the next even when the kinds stay the same.
        std::vector<std::string> activations;
        // When this list cannot be read, the report is made from the devices alone.
        if (actives) {
            for (const QDBusObjectPath& active : nmPaths(*actives)) {
                const auto state = co_await nmProperty(bus, active.path(), kNmActive, "State");
                const auto type = co_await nmProperty(bus, active.path(), kNmActive, "Type");
                if (!self) co_return;
                if (state && type && state->toUInt() == kNmActiveActivated) {
                    connectionTypes.push_back(type->toString().toStdString());
                    // Collected for activated connections only, so one that is still connecting
                    // does not cause a report.
                    activations.push_back(active.path().toStdString());
                }
            }
        }
        // report() compares in order, so the same connections listed in another order must not
        // look like a change.
        std::sort(activations.begin(), activations.end());
        // NetworkManager may have left during the reading. Its results are then dropped, and the
        // scan requested by useNetworkManager reports instead.
        if (networkManager_)
            report(connectivityFromNetworkManager(deviceTypes, connectionTypes), std::move(activations));
    }

    QDBusConnection bus_;
    QDBusServiceWatcher* watcher_ = nullptr;
    // Exists exactly while netlink_ holds an open, bound socket.
    QSocketNotifier* notifier_ = nullptr;
    int netlink_ = -1;
    bool networkManager_ = false;
    // scheduled_ means a timer is pending and refreshing_ that a reading is under way; the two are
    // never true together. again_ is set only during a reading and cleared at its end.
    bool scheduled_ = false;
    bool refreshing_ = false;
    bool again_ = false;
};

} // namespace

std::unique_ptr<ConnectivityMonitor> createConnectivityMonitor(const QDBusConnection& bus) {
    return std::make_unique<LinuxConnectivityMonitor>(bus);
}

const Service<ConnectivityMonitor> connectivityService{
    "connectivity",
    [] { return keptForever(createConnectivityMonitor(QDBusConnection::systemBus()).release()); }};

ConnectivityMonitor& connectivity() {
    return connectivityService.get();
}

} // namespace orbelle
