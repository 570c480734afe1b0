/*
 * Reads and changes the DNS servers of one network interface through D-Bus calls to
 * systemd-resolved. resolveDefaultService first asks the bus whether resolved can be reached, then
 * picks an interface name out of the route table; that name is the "service" handed to
 * readDnsServers and writeDnsServers, which turn it into an interface index again on each call.
 * Servers are text for callers and an address family with raw bytes on the bus, with a pair of
 * helpers converting between the two. A failed call is logged and comes back as an empty optional
 * or false.
 */
#include "app/services/resolved_dns.h"

#include "app/common/async_utils.h"
#include "app/common/print.h"
#include "app/services/dbus_call.h"
#include "app/services/system.h"

#include <QDBusArgument>
#include <QDBusMessage>
#include <QDBusMetaType>
#include <QDBusVariant>
#include <QFile>

#include <arpa/inet.h>
#include <net/if.h>
#include <sys/socket.h>

#include <cctype>
#include <limits>

namespace orbelle {

// The order of the two fields makes the D-Bus signature (iay): an int32, then a byte array.
// operator>> has to read them in the same order.
QDBusArgument& operator<<(QDBusArgument& argument, const ResolvedDnsAddress& entry) {
    argument.beginStructure();
    argument << entry.family << entry.address;
    argument.endStructure();
    return argument;
}

const QDBusArgument& operator>>(const QDBusArgument& argument, ResolvedDnsAddress& entry) {
    argument.beginStructure();
    argument >> entry.family >> entry.address;
    argument.endStructure();
    return argument;
}

namespace {

constexpr const char* kResolvedPath = "/org/freedesktop/resolve1";
constexpr const char* kResolvedManager = "org.freedesktop.resolve1.Manager";
// Passed to Properties.Get as an argument, naming whose property is wanted; it is not the
// interface of a call made here.
constexpr const char* kResolvedLink = "org.freedesktop.resolve1.Link";
constexpr int kResolvedReadTimeoutMs = 10000;
// A change may wait for the administrator prompt.
constexpr int kResolvedWriteTimeoutMs = 120000;

// "resolve1 SetLinkDNS failed: org.freedesktop.DBus.Error.AccessDenied: ..."
bool resolvedFailed(const QDBusMessage& reply, const std::string& method, LogLevel level) {
    // Only an error reply counts as a failure. An answer of an unexpected shape passes, so
    // readDnsServers checks the arguments itself.
    if (reply.type() != QDBusMessage::ErrorMessage) return false;
    commonPrint().log("resolve1 " + method + " failed: " + reply.errorName().toStdString() + ": " +
                          reply.errorMessage().toStdString(),
                      level);
    return true;
}

} // namespace

void registerResolvedDnsTypes() {
    // The initialiser of a local static runs once, even with several threads calling, so each
    // port's constructor can call this. The list type is registered besides its element because
    // the list is what SetLinkDNS takes as an argument.
    static const bool registered = [] {
        qDBusRegisterMetaType<ResolvedDnsAddress>();
        qDBusRegisterMetaType<QList<ResolvedDnsAddress>>();
        return true;
    }();
    (void)registered;
}

namespace {

std::optional<std::string> resolvedReadProcRoute() {
    QFile file("/proc/net/route");
    if (!file.open(QIODevice::ReadOnly)) return std::nullopt;
    return file.readAll().toStdString();
}

// if_nametoindex gives 0 for an unknown name, which is the "no such interface" value that the read
// and write methods test for.
unsigned resolvedInterfaceIndex(const std::string& name) {
    return if_nametoindex(name.c_str());
}

std::optional<std::string> resolvedAddressText(const ResolvedDnsAddress& entry) {
    char text[INET6_ADDRSTRLEN] = {};
    // inet_ntop takes no length for its input and reads 4 or 16 bytes by family, so the size has
    // to match before the call.
    if (entry.family == AF_INET && entry.address.size() == 4)
        return inet_ntop(AF_INET, entry.address.constData(), text, sizeof text)
                   ? std::optional<std::string>(text)
                   : std::nullopt;
    if (entry.family == AF_INET6 && entry.address.size() == 16)
        return inet_ntop(AF_INET6, entry.address.constData(), text, sizeof text)
                   ? std::optional<std::string>(text)
                   : std::nullopt;
    // Another family, or a length that does not fit the family, has no text; readDnsServers leaves
    // such an entry out.
    return std::nullopt;
}

std::optional<ResolvedDnsAddress> resolvedAddressOf(const std::string& server) {
    unsigned char bytes[16];
    if (inet_pton(AF_INET, server.c_str(), bytes) == 1)
        return ResolvedDnsAddress{AF_INET, QByteArray(reinterpret_cast<const char*>(bytes), 4)};
    if (inet_pton(AF_INET6, server.c_str(), bytes) == 1)
        return ResolvedDnsAddress{AF_INET6, QByteArray(reinterpret_cast<const char*>(bytes), 16)};
    return std::nullopt;
}

// IF_NAMESIZE counts the closing NUL, so a name of 16 characters is already too long where the
// constant is 16, as on Linux.
bool resolvedInterfaceNameIsValid(std::string_view name) {
    if (name.empty() || name.size() >= IF_NAMESIZE) return false;
    for (unsigned char c : name)
        if (c == '/' || c < 0x21 || c > 0x7e) return false;
    return true;
}

} // namespace

// Walks the table line by line and keeps the best default route so far. With wlan0 at metric 600
// followed by eth0 at metric 100, both with destination 00000000, the result is eth0. The heading
// line drops out by itself, since its second field is the word "Destination".
std::optional<std::string> ResolvedDnsPort::parseDefaultRouteInterface(std::string_view routeTable) {
    std::optional<std::string> best;
    unsigned long bestMetric = std::numeric_limits<unsigned long>::max();
    std::size_t start = 0;
    while (start < routeTable.size()) {
        // A last line without a newline makes find return npos, which min cuts to the table's
        // size; start then moves past the end and the loop stops.
        const std::size_t end = std::min(routeTable.find('\n', start), routeTable.size());
        const std::vector<std::string_view> fields =
            SystemCommandRunner::fields(routeTable.substr(start, end - start));
        // Moved on before the checks below, because their continue would otherwise read the same
        // line for ever.
        start = end + 1;
        // Iface Destination Gateway Flags RefCnt Use Metric Mask MTU Window IRTT
        if (fields.size() < 7 || fields[1] != "00000000" || !resolvedInterfaceNameIsValid(fields[0]))
            continue;
        const std::string_view metricText = fields[6];
        // Ten digits are enough for the largest 32-bit metric, 4294967295, and cannot overflow a
        // 64-bit unsigned long.
        if (metricText.empty() || metricText.size() > 10) continue;
        unsigned long metric = 0;
        bool numeric = true;
        // A character that is not a digit still goes through the sum, but the result is then
        // thrown away with the line.
        for (char c : metricText) {
            if (!std::isdigit(static_cast<unsigned char>(c))) numeric = false;
            metric = metric * 10 + static_cast<unsigned long>(c - '0');
        }
        if (!numeric) continue;
        // The first usable route is taken whatever its metric; after that only a strictly lower
        // one replaces it, which keeps the first of equals.
        if (!best || metric < bestMetric) {
            best = std::string(fields[0]);
            bestMetric = metric;
        }
    }
    return best;
}

ResolvedDnsPort::ResolvedDnsPort(QDBusConnection bus, Options options)
    : bus_(std::move(bus)), options_(std::move(options)) {
    registerResolvedDnsTypes();
    // Functions the caller left empty get the real system's, so the methods call both without
    // testing them.
    if (!options_.readRouteTable) options_.readRouteTable = resolvedReadProcRoute;
    if (!options_.interfaceIndex) options_.interfaceIndex = resolvedInterfaceIndex;
}

// Asks the bus anew on each call, so resolved starting or stopping later is noticed. It counts as
// available when its name has an owner now, or when the bus could start it on demand; a bus that
// is not connected means no.
QCoro::Task<bool> ResolvedDnsPort::resolvedIsAvailable() {
    bool available = false;
    if (bus_.isConnected()) {
        QDBusMessage hasOwner = QDBusMessage::createMethodCall(
            "org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus", "NameHasOwner");
        hasOwner << QString(kService);
        const QDBusMessage owner = co_await dbusCall(bus_, hasOwner, kResolvedReadTimeoutMs);
        // An error reply, a time-out included, fails the type test and counts as "no owner", which
        // leads on to the second question.
        available = owner.type() == QDBusMessage::ReplyMessage && !owner.arguments().isEmpty() &&
                    owner.arguments().front().toBool();
        if (!available) {
            // Started by the bus on first use.
            QDBusMessage list =
                QDBusMessage::createMethodCall("org.freedesktop.DBus", "/org/freedesktop/DBus",
                                               "org.freedesktop.DBus", "ListActivatableNames");
            const QDBusMessage names = co_await dbusCall(bus_, list, kResolvedReadTimeoutMs);
            available = names.type() == QDBusMessage::ReplyMessage && !names.arguments().isEmpty() &&
                        names.arguments().front().toStringList().contains(kService);
        }
    }
    // Logged once for the life of the port: the flag is not cleared, even if resolved comes back
    // in between.
    if (!available && !warnedUnavailable_) {
        warnedUnavailable_ = true;
        commonPrint().log("The system DNS is left unchanged: systemd-resolved is not running",
                          LogLevel::warning);
    }
    co_return available;
}

// An empty result has three causes: resolved is unavailable, the table cannot be read, or it holds
// no default route. The last one is not logged.
QCoro::Task<std::optional<std::string>> ResolvedDnsPort::resolveDefaultService() {
    if (!co_await resolvedIsAvailable()) co_return std::nullopt;
    const std::optional<std::string> table = options_.readRouteTable();
    if (!table) {
        commonPrint().log("Unable to read the route table", LogLevel::warning);
        co_return std::nullopt;
    }
    co_return parseDefaultRouteInterface(*table);
}

// Takes three steps: name to index, index to the link's object path (GetLink), path to its DNS
// property (Get). An empty vector is a successful read without usable servers, while nullopt means
// that the read failed. The name is taken by value, so it lives in the coroutine across the
// awaits.
QCoro::Task<std::optional<std::vector<std::string>>> ResolvedDnsPort::readDnsServers(std::string service) {
    const unsigned index = options_.interfaceIndex(service);
    // The index travels as a D-Bus int32, so a value above the int range would turn negative in
    // the cast below.
    if (index == 0 || index > static_cast<unsigned>(std::numeric_limits<int>::max())) {
        commonPrint().log("resolve1 GetLink failed: no interface " + service, LogLevel::warning);
        co_return std::nullopt;
    }
    QDBusMessage getLink =
        QDBusMessage::createMethodCall(kService, kResolvedPath, kResolvedManager, "GetLink");
    getLink << static_cast<int>(index);
    const QDBusMessage link = co_await dbusCall(bus_, getLink, kResolvedReadTimeoutMs);
    if (resolvedFailed(link, "GetLink", LogLevel::warning)) co_return std::nullopt;
    // Checked first because value() on another type would quietly give an empty path, and the next
    // call would go to no object.
    if (link.arguments().isEmpty() || !link.arguments().front().canConvert<QDBusObjectPath>()) {
        commonPrint().log("resolve1 GetLink failed: no link path in the answer", LogLevel::warning);
        co_return std::nullopt;
    }
    const QString path = link.arguments().front().value<QDBusObjectPath>().path();
    // Sent to the link's own object path from the GetLink answer, not to the manager's.
    QDBusMessage get =
        QDBusMessage::createMethodCall(kService, path, "org.freedesktop.DBus.Properties", "Get");
    get << QString(kResolvedLink) << QString("DNS");
    const QDBusMessage property = co_await dbusCall(bus_, get, kResolvedReadTimeoutMs);
    if (resolvedFailed(property, "Get", LogLevel::warning)) co_return std::nullopt;
    // Get wraps the property in a D-Bus variant, which is taken off here. An answer without
    // arguments leaves an invalid QVariant, and the next test refuses it.
    const QVariant value = property.arguments().isEmpty()
                               ? QVariant()
                               : property.arguments().front().value<QDBusVariant>().variant();
    // The stream operator has no way to report a mismatch, so the signature is compared before the
    // cast.
    if (!value.canConvert<QDBusArgument>() || value.value<QDBusArgument>().currentSignature() != "a(iay)") {
        commonPrint().log("resolve1 Get failed: the DNS property is not a(iay)", LogLevel::warning);
        co_return std::nullopt;
    }
    const QList<ResolvedDnsAddress> entries =
        qdbus_cast<QList<ResolvedDnsAddress>>(value.value<QDBusArgument>());
    std::vector<std::string> servers;
    for (const ResolvedDnsAddress& entry : entries)
        if (std::optional<std::string> text = resolvedAddressText(entry)) servers.push_back(std::move(*text));
    co_return servers;
}

// An empty list reverts the link, anything else replaces its servers. True means that nothing is
// left to do, which includes an interface that no longer exists.
QCoro::Task<bool> ResolvedDnsPort::writeDnsServers(std::string service, std::vector<std::string> servers) {
    const std::string method = servers.empty() ? "RevertLink" : "SetLinkDNS";
    const unsigned index = options_.interfaceIndex(service);
    if (index == 0 || index > static_cast<unsigned>(std::numeric_limits<int>::max())) {
        // resolved drops a link's settings with the link, so an interface that has gone (a record
        // left by a crash, a removed adapter) has nothing to put back; failing here would keep its
        // record, and so block the override, for good.
        commonPrint().log("The interface " + service + " is gone, and its DNS settings with it",
                          LogLevel::info);
        co_return true;
    }
    QDBusMessage call = QDBusMessage::createMethodCall(kService, kResolvedPath, kResolvedManager,
                                                       QString::fromStdString(method));
    call << static_cast<int>(index);
    if (!servers.empty()) {
        QList<ResolvedDnsAddress> addresses;
        for (const std::string& server : servers) {
            std::optional<ResolvedDnsAddress> address = resolvedAddressOf(server);
            if (!address) {
                commonPrint().log("resolve1 SetLinkDNS failed: " + server + " is not an IP address",
                                  LogLevel::error);
                co_return false;
            }
            addresses.push_back(std::move(*address));
        }
        // fromValue gives a variant that D-Bus can send only because the constructor has
        // registered the list type.
        call << QVariant::fromValue(addresses);
    }
    // polkit may ask for the administrator's password.
    call.setInteractiveAuthorizationAllowed(true);
    const QDBusMessage reply = co_await dbusCall(bus_, call, kResolvedWriteTimeoutMs);
    co_return !resolvedFailed(reply, method, LogLevel::error);
}

} // namespace orbelle
