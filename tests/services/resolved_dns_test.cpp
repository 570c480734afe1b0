/*
 * Exercises a DNS port for network links over a live message bus. The fixture starts its own
 * dbus-daemon, connects a client to the address it prints and, when a test asks for it, registers
 * a fake resolve1 object on a second connection. The port picks the default interface from a fixed
 * route table, turns its name into a link index and calls the fake through the client. The fake
 * keeps its servers and the calls it got, which the assertions then read. Its registration has to
 * come before the port is used, except where its absence is the point. Route table parsing is
 * checked separately, on plain text.
 */
#include "app/services/resolved_dns.h"

#include "tests/support/capture_log.h"
#include "tests/support/wait_task.h"

#include <QDBusArgument>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusVariant>
#include <QDBusVirtualObject>
#include <QProcess>
#include <QStandardPaths>

#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <sys/socket.h>

namespace orbelle {

namespace {

// The link's object path ends in _33 because of this index: the digit 3 is ASCII 0x33 and is
// escaped as an underscore plus hex. Another index needs new paths in the fake and new call texts
// such as "SetLinkDNS 3".
constexpr unsigned kResolvedFakeIndex = 3;

ResolvedDnsAddress resolvedFakeAddress(const std::string& text) {
    unsigned char bytes[16];
    if (inet_pton(AF_INET, text.c_str(), bytes) == 1)
        return {AF_INET, QByteArray(reinterpret_cast<const char*>(bytes), 4)};
    inet_pton(AF_INET6, text.c_str(), bytes);
    return {AF_INET6, QByteArray(reinterpret_cast<const char*>(bytes), 16)};
}

// The family decides how many bytes are read, 4 or 16, so it has to agree with the array's length.
// INET6_ADDRSTRLEN is enough for the longest text of either family.
std::string resolvedFakeText(const ResolvedDnsAddress& entry) {
    char text[INET6_ADDRSTRLEN] = {};
    inet_ntop(entry.family, entry.address.constData(), text, sizeof text);
    return text;
}

// systemd-resolved's Manager and one link, enough for the port: GetLink, the link's DNS property,
// SetLinkDNS and RevertLink. `refuse` answers changes as polkit does when it says no.
class ResolvedFake : public QDBusVirtualObject {
public:
    // One address of each family, so a single read covers both byte lengths.
    std::vector<std::string> linkServers = {"192.168.1.1", "2001:db8::53"};
    bool refuse = false;
    // Member name plus the first argument as an integer. Text that is no number counts as 0, so a
    // property read is noted as "Get 0".
    std::vector<std::string> calls;

    QString introspect(const QString&) const override { return {}; }

    // Each call is noted before it is judged, so refused and unknown ones count as well. Every
    // branch sends a reply, since a caller without one would wait for its timeout.
    bool handleMessage(const QDBusMessage& message, const QDBusConnection& connection) override {
        const QString member = message.member();
        const QList<QVariant> args = message.arguments();
        calls.push_back(member.toStdString() + (args.isEmpty() ? "" : " " + std::to_string(args[0].toInt())));
        // False for a property read, whose first argument is the interface name; that branch
        // recognises the link by its path instead.
        const bool ourLink = !args.isEmpty() && args[0].toUInt() == kResolvedFakeIndex;
        if (member == "GetLink") {
            if (!ourLink)
                return connection.send(
                    message.createErrorReply("org.freedesktop.resolve1.NoSuchLink", "No link"));
            // Wrapped as an object path, since a plain string would go out with another D-Bus
            // signature.
            return connection.send(message.createReply(
                QVariant::fromValue(QDBusObjectPath("/org/freedesktop/resolve1/link/_33"))));
        }
        if (member == "Get" && message.path().endsWith("/link/_33") && args.size() == 2 &&
            args[1].toString() == "DNS") {
            QList<ResolvedDnsAddress> list;
            for (const std::string& server : linkServers)
                list.push_back(resolvedFakeAddress(server));
            // A property Get answers with a D-Bus variant, hence QDBusVariant inside the QVariant
            // that Qt uses for each message argument.
            return connection.send(
                message.createReply(QVariant::fromValue(QDBusVariant(QVariant::fromValue(list)))));
        }
        // Comes before the branches that change linkServers, so a refused call leaves the list as
        // it was.
        if ((member == "SetLinkDNS" || member == "RevertLink") && refuse)
            return connection.send(message.createErrorReply("org.freedesktop.DBus.Error.AccessDenied",
                                                            "Interactive authentication required."));
        if (member == "SetLinkDNS" && ourLink && args.size() == 2) {
            // A list of structs arrives as a QDBusArgument that is still to be unpacked;
            // qdbus_cast does that with the type's streaming operator.
            const QList<ResolvedDnsAddress> list = qdbus_cast<QList<ResolvedDnsAddress>>(args[1]);
            linkServers.clear();
            for (const ResolvedDnsAddress& entry : list)
                linkServers.push_back(resolvedFakeText(entry));
            return connection.send(message.createReply());
        }
        if (member == "RevertLink" && ourLink) {
            linkServers.clear();
            return connection.send(message.createReply());
        }
        // Also the answer to a change for another link or with the wrong number of arguments.
        return connection.send(message.createErrorReply("org.freedesktop.DBus.Error.UnknownMethod", member));
    }
};

const char* const kResolvedRouteFixture =
    "Iface\tDestination\tGateway \tFlags\tRefCnt\tUse\tMetric\tMask\t\tMTU\tWindow\tIRTT\n"
    "enp0s31f6\t00000000\t0100A8C0\t0003\t0\t0\t600\t00000000\t0\t0\t0\n"
    "wlp2s0\t00000000\t0101A8C0\t0003\t0\t0\t100\t00000000\t0\t0\t0\n"
    "wlp2s0\t0001A8C0\t00000000\t0001\t0\t0\t100\t00FFFFFF\t0\t0\t0\n";

class ResolvedDnsPortTest : public ::testing::Test {
protected:
    void SetUp() override {
        if (QStandardPaths::findExecutable("dbus-daemon").isEmpty()) GTEST_SKIP() << "no dbus-daemon";
        // Qt can only marshal the custom address struct once its type is registered, so this
        // precedes any call.
        registerResolvedDnsTypes();
        // With --nofork the bus stays the direct child of this QProcess, so that kill() in
        // TearDown reaches it.
        daemon_.start("dbus-daemon", {"--session", "--nofork", "--print-address"});
        ASSERT_TRUE(daemon_.waitForStarted(5000));
        QByteArray address;
        // The address may arrive in pieces, so reading goes on to the newline. If nothing comes
        // for 5 seconds the loop ends, and an empty address fails the assertion below.
        while (!address.contains('\n') && daemon_.waitForReadyRead(5000))
            address += daemon_.readAllStandardOutput();
        address_ = QString::fromUtf8(address).trimmed();
        ASSERT_FALSE(address_.isEmpty());
        client_ = std::make_unique<QDBusConnection>(
            QDBusConnection::connectToBus(address_, "resolved-test-client"));
        ASSERT_TRUE(client_->isConnected());
    }
    // Runs after a skipped SetUp too, hence the null checks. Connection names are shared by the
    // whole process: one left open would be handed to the next test, still tied to the old bus.
    void TearDown() override {
        if (service_) QDBusConnection::disconnectFromBus("resolved-test-service");
        if (client_) QDBusConnection::disconnectFromBus("resolved-test-client");
        daemon_.kill();
        daemon_.waitForFinished(5000);
    }
    // Uses a connection of its own, so calls from the client really cross the bus. The object is
    // registered before the service name, so whoever sees the name also finds the object. SubPath
    // makes the fake answer for the link paths below it too.
    void startResolved() {
        service_ = std::make_unique<QDBusConnection>(
            QDBusConnection::connectToBus(address_, "resolved-test-service"));
        ASSERT_TRUE(
            service_->registerVirtualObject("/org/freedesktop/resolve1", &fake_, QDBusConnection::SubPath));
        ASSERT_TRUE(service_->registerService(ResolvedDnsPort::kService));
    }
    // Replaces both lookups that would depend on the machine. Index 0 means no such interface, as
    // with if_nametoindex, so "eth9" is a link that has gone.
    ResolvedDnsPort port() {
        ResolvedDnsPort::Options options;
        options.readRouteTable = [] { return std::optional<std::string>(kResolvedRouteFixture); };
        options.interfaceIndex = [](const std::string& name) {
            return name == "wlp2s0" ? kResolvedFakeIndex : 0u;
        };
        return ResolvedDnsPort(*client_, options);
    }

    QProcess daemon_;
    QString address_;
    std::unique_ptr<QDBusConnection> client_;
    std::unique_ptr<QDBusConnection> service_;
    ResolvedFake fake_;
    test::CaptureLog log_;
};

TEST_F(ResolvedDnsPortTest, ReadsWritesAndRevertsTheLinkOfTheDefaultRoute) {
    startResolved();
    ResolvedDnsPort resolved = port();
    EXPECT_EQ(test::waitTask(resolved.resolveDefaultService()), "wlp2s0");
    EXPECT_EQ(test::waitTask(resolved.readDnsServers("wlp2s0")),
              (std::vector<std::string>{"192.168.1.1", "2001:db8::53"}));
    EXPECT_TRUE(test::waitTask(resolved.writeDnsServers("wlp2s0", {"192.168.1.1", "1.1.1.1"})));
    EXPECT_EQ(fake_.linkServers, (std::vector<std::string>{"192.168.1.1", "1.1.1.1"}));
    EXPECT_EQ(fake_.calls.back(), "SetLinkDNS 3");
    // An empty list goes out as RevertLink, not as SetLinkDNS with no servers.
    EXPECT_TRUE(test::waitTask(resolved.writeDnsServers("wlp2s0", {})));
    EXPECT_EQ(fake_.calls.back(), "RevertLink 3");
    EXPECT_TRUE(fake_.linkServers.empty());

    // Nothing reaches the bus for a server that is no address or an interface that has gone; the
    // gone one has nothing left to restore.
    const std::size_t calls = fake_.calls.size();
    EXPECT_FALSE(test::waitTask(resolved.writeDnsServers("wlp2s0", {"dns.example"})));
    EXPECT_EQ(test::waitTask(resolved.readDnsServers("eth9")), std::nullopt);
    EXPECT_TRUE(test::waitTask(resolved.writeDnsServers("eth9", {"10.0.0.1"})));
    EXPECT_EQ(fake_.calls.size(), calls);
}

// The log line joins the D-Bus error name and its message, and the write reports false instead of
// throwing.
TEST_F(ResolvedDnsPortTest, ARefusedChangeIsAFailedWriteWithItsLogLine) {
    startResolved();
    fake_.refuse = true;
    ResolvedDnsPort resolved = port();
    EXPECT_FALSE(test::waitTask(resolved.writeDnsServers("wlp2s0", {"1.1.1.1"})));
    EXPECT_TRUE(log_.contains("[APP] resolve1 SetLinkDNS failed: org.freedesktop.DBus.Error.AccessDenied: "
                              "Interactive authentication required."));
    EXPECT_EQ(log_.entries().back().second, LogLevel::error);
    EXPECT_EQ(fake_.linkServers, (std::vector<std::string>{"192.168.1.1", "2001:db8::53"}));
}

// startResolved is left out, so the bus runs without the service. The route table does have a
// default route, yet no name is returned, and the second attempt adds no second warning.
TEST_F(ResolvedDnsPortTest, WithoutResolvedThereIsNoServiceAndOneWarning) {
    ResolvedDnsPort resolved = port();
    EXPECT_EQ(test::waitTask(resolved.resolveDefaultService()), std::nullopt);
    EXPECT_EQ(test::waitTask(resolved.resolveDefaultService()), std::nullopt);
    EXPECT_EQ(test::warnings(log_),
              (std::vector<std::string>{
                  "[APP] The system DNS is left unchanged: systemd-resolved is not running"}));
}

TEST(ResolvedRouteTable, TheDefaultRouteWithTheLowestMetric) {
    const std::string header = "Iface\tDestination\tGateway \tFlags\tRefCnt\tUse\tMetric\tMask\n";
    // The row without a default route has metric 0, lower than the others, so it would win if
    // metrics were compared before the destination is checked. Rows that cannot be read give no
    // interface rather than an error.
    const std::vector<std::pair<std::string, std::optional<std::string>>> cases = {
        {kResolvedRouteFixture, "wlp2s0"},
        {header + "eth0\t00000000\t01\t0003\t0\t0\t100\t00000000\n"
                  "eth1\t00000000\t01\t0003\t0\t0\t100\t00000000\n",
         "eth0"},                                                                 // the first of equals
        {header + "eth0\t0000A8C0\t00\t0001\t0\t0\t0\t00FFFFFF\n", std::nullopt}, // no default route
        {header, std::nullopt},
        {"", std::nullopt},
        {header + "eth0\t00000000\t01\t0003\t0\t0\tx\t00000000\n", std::nullopt}, // unreadable metric
        {header + "eth0\t00000000\t01\t0003\n", std::nullopt},                    // cut short
        {header + "a/b\t00000000\t01\t0003\t0\t0\t1\t00000000\n", std::nullopt},  // no interface name
    };
    for (const auto& [table, interface] : cases)
        EXPECT_EQ(ResolvedDnsPort::parseDefaultRouteInterface(table), interface) << table;
}

} // namespace
} // namespace orbelle
