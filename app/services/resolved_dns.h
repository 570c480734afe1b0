// The Linux side of the system DNS: systemd-resolved over the system D-Bus
// (org.freedesktop.resolve1). The "service" is the network interface of the default route, read
// from /proc/net/route; its servers are the link's DNS property, changed with SetLinkDNS and given
// back to the network with RevertLink. Without systemd-resolved the system DNS is left unchanged.
#pragma once

#include "app/services/system_dns.h"

#include <QByteArray>
#include <QDBusArgument>
#include <QDBusConnection>
#include <QMetaType>

#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace orbelle {

// One entry of resolved's "a(iay)" server lists: the address family (AF_INET, AF_INET6) and the
// address bytes.
struct ResolvedDnsAddress {
    int family = 0;
    QByteArray address;
};
QDBusArgument& operator<<(QDBusArgument& argument, const ResolvedDnsAddress& entry);
const QDBusArgument& operator>>(const QDBusArgument& argument, ResolvedDnsAddress& entry);
// Registers ResolvedDnsAddress and its list with Qt D-Bus (once; the port does it too).
void registerResolvedDnsTypes();

} // namespace orbelle

Q_DECLARE_METATYPE(orbelle::ResolvedDnsAddress)

namespace orbelle {

class ResolvedDnsPort : public SystemDnsPort {
public:
    static constexpr const char* kService = "org.freedesktop.resolve1";

    struct Options {
        // The text of the route table; none when it cannot be read.
        std::function<std::optional<std::string>()> readRouteTable;
        // The interface's index; 0 when there is no such interface.
        std::function<unsigned(const std::string&)> interfaceIndex;
    };

    explicit ResolvedDnsPort(QDBusConnection bus = QDBusConnection::systemBus(), Options options = {});

    QCoro::Task<std::optional<std::string>> resolveDefaultService() override;
    QCoro::Task<std::optional<std::vector<std::string>>> readDnsServers(std::string service) override;
    QCoro::Task<bool> writeDnsServers(std::string service, std::vector<std::string> servers) override;

    // The interface of the default route (destination 00000000) with the lowest metric, the first
    // of equals; none when there is none.
    static std::optional<std::string> parseDefaultRouteInterface(std::string_view routeTable);

private:
    QCoro::Task<bool> resolvedIsAvailable();

    QDBusConnection bus_;
    Options options_;
    bool warnedUnavailable_ = false;
};

} // namespace orbelle
