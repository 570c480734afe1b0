// The tray item as a desktop's tray host sees it: a helper on a private X server and a private
// session bus that holds a stand-in StatusNotifierWatcher registers its item, whose tool tip and
// exported menu the test reads over D-Bus, and a click in that menu reaches the application side.
#include "tests/support/private_bus.h"
#include "tests/support/xvfb_server.h"

#include <QCoreApplication>
#include <QDBusArgument>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusObjectPath>
#include <QDBusVariant>
#include <QDBusVirtualObject>
#include <QDateTime>
#include <QElapsedTimer>
#include <QProcess>
#include <QProcessEnvironment>
#include <gtest/gtest.h>

#include <functional>

namespace orbelle::test {
namespace {

const QString kWatcherService = QStringLiteral("org.kde.StatusNotifierWatcher");
const QString kWatcherPath = QStringLiteral("/StatusNotifierWatcher");

// Enough of a tray host's watcher for an item to register: it says a host is there and records
// the items.
class StatusNotifierWatcherStandIn : public QDBusVirtualObject {
public:
    QStringList items;

    QString introspect(const QString&) const override {
        return QStringLiteral("<interface name=\"org.kde.StatusNotifierWatcher\">"
                              "<method name=\"RegisterStatusNotifierItem\"><arg name=\"service\" type=\"s\" "
                              "direction=\"in\"/></method>"
                              "<method name=\"RegisterStatusNotifierHost\"><arg name=\"service\" type=\"s\" "
                              "direction=\"in\"/></method>"
                              "<property name=\"RegisteredStatusNotifierItems\" type=\"as\" access=\"read\"/>"
                              "<property name=\"IsStatusNotifierHostRegistered\" type=\"b\" access=\"read\"/>"
                              "<property name=\"ProtocolVersion\" type=\"i\" access=\"read\"/>"
                              "<signal name=\"StatusNotifierItemRegistered\"><arg type=\"s\"/></signal>"
                              "<signal name=\"StatusNotifierItemUnregistered\"><arg type=\"s\"/></signal>"
                              "<signal name=\"StatusNotifierHostRegistered\"/>"
                              "</interface>");
    }

    // Answers property reads and the two register calls by hand, since a virtual object gets the
    // raw messages. Returning true means a reply was sent; returning false makes QtDBus answer
    // with an error, which is what unknown members get.
    bool handleMessage(const QDBusMessage& message, const QDBusConnection& connection) override {
        const QString member = message.member();
        if (message.interface() == QLatin1String("org.freedesktop.DBus.Properties")) {
            if (member == QLatin1String("Get")) {
                // The arguments of Get are the interface and then the property name, so the name
                // is at index 1. The interface is not looked at.
                const QString name = message.arguments().value(1).toString();
                // The reply to Get must carry a D-Bus variant. Without the QDBusVariant wrapper a
                // bool would go out as a plain boolean and the caller could not unpack it.
                connection.send(message.createReply(QVariant::fromValue(QDBusVariant(property(name)))));
                return true;
            }
            if (member == QLatin1String("GetAll")) {
                QVariantMap all;
                // GetAll needs the names spelled out here, so a property added to property() and
                // to the introspection text must be added to this list too.
                for (const char* name :
                     {"RegisteredStatusNotifierItems", "IsStatusNotifierHostRegistered", "ProtocolVersion"})
                    all.insert(name, property(name));
                connection.send(message.createReply(QVariant::fromValue(all)));
                return true;
            }
            return false;
        }
        if (member == QLatin1String("RegisterStatusNotifierItem")) {
            QString service = message.arguments().value(0).toString();
            // The argument may be a bus name or an object path. A unique name such as ":1.5" or a
            // dotted name is kept; something like "/StatusNotifierItem" has neither mark, so the
            // sender's own bus name is taken instead. Either way the list holds a name that calls
            // can be sent to.
            if (!service.startsWith(QLatin1Char(':')) && !service.contains(QLatin1Char('.')))
                service = message.service();
            // Duplicates are not filtered: an item that registers twice is listed twice. The test
            // reads only the first entry.
            items << service;
            connection.send(message.createReply());
            return true;
        }
        if (member == QLatin1String("RegisterStatusNotifierHost")) {
            connection.send(message.createReply());
            return true;
        }
        return false;
    }

private:
    QVariant property(const QString& name) const {
        if (name == QLatin1String("IsStatusNotifierHostRegistered")) return true;
        if (name == QLatin1String("ProtocolVersion")) return 0;
        if (name == QLatin1String("RegisteredStatusNotifierItems")) return items;
        return {};
    }
};

// Polls the condition while handling events, until it holds or the time is up. The condition is
// evaluated once more for the result, so it runs at least twice even on success: it must be
// repeatable, and it must still hold the second time.
bool trayHostWaitFor(const std::function<bool()>& done, int timeoutMs = 15000) {
    QElapsedTimer timer;
    timer.start();
    while (!done() && timer.elapsed() < timeoutMs)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    return done();
}

// Reads one property through the standard Properties interface. An error, a timeout or an empty
// reply gives an invalid QVariant, so a polling caller can simply try again.
QVariant trayHostProperty(QDBusConnection& bus, const QString& service, const QString& path,
                          const QString& interface, const QString& name) {
    QDBusMessage get =
        QDBusMessage::createMethodCall(service, path, "org.freedesktop.DBus.Properties", "Get");
    get << interface << name;
    // Block waits without running the event loop, so for up to 5 seconds no output of the helper
    // is collected.
    const QDBusMessage reply = bus.call(get, QDBus::Block, 5000);
    if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().isEmpty()) return {};
    // Get wraps its value in a variant, so it is unpacked twice: argument to QDBusVariant, then to
    // the value inside.
    return reply.arguments().first().value<QDBusVariant>().variant();
}

// One menu entry taken out of the tree. toggleState is -1 when the entry has no such property, and
// depth is 1 for a top-level entry, as the root at depth 0 is not stored.
struct TrayHostMenuEntry {
    int id = 0;
    QString label;
    QString type;
    QString toggleType;
    QString shortcut;
    int toggleState = -1;
    bool submenu = false;
    int depth = 0;
};

// Reads one node, which is an id, a property map and an array of children, and calls itself for
// each child. Reading moves the argument's cursor although it is const, so the fields must be
// taken in exactly this order and each begin needs its matching end.
void trayHostReadLayout(const QDBusArgument& arg, int depth, std::vector<TrayHostMenuEntry>& out) {
    TrayHostMenuEntry entry;
    QVariantMap props;
    arg.beginStructure();
    arg >> entry.id >> props;
    entry.depth = depth;
    entry.label = props.value("label").toString();
    entry.type = props.value("type").toString();
    entry.toggleType = props.value("toggle-type").toString();
    // "shortcut" is a list of key lists, e.g. [["Control", "Alt", "S"]].
    if (props.contains("shortcut")) {
        // A nested list inside a property map is not turned into a Qt type by itself. It stays a
        // QDBusArgument that has to be walked by hand.
        const QDBusArgument keys = props.value("shortcut").value<QDBusArgument>();
        QStringList parts;
        keys.beginArray();
        while (!keys.atEnd()) {
            QStringList chord;
            keys >> chord;
            // Keys are joined with "+" and several chords with ",", so the example above becomes
            // "Control+Alt+S".
            parts << chord.join('+');
        }
        keys.endArray();
        entry.shortcut = parts.join(',');
    }
    entry.toggleState = props.contains("toggle-state") ? props.value("toggle-state").toInt() : -1;
    entry.submenu = props.value("children-display").toString() == QLatin1String("submenu");
    // Stored before its children are read, so a submenu comes directly ahead of its contents:
    // "More", then "Inner".
    if (depth > 0) out.push_back(entry);
    arg.beginArray();
    while (!arg.atEnd()) {
        // Children arrive as an array of variants, each holding another node, so every one is
        // unwrapped before the recursion.
        QDBusVariant child;
        arg >> child;
        trayHostReadLayout(child.variant().value<QDBusArgument>(), depth + 1, out);
    }
    arg.endArray();
    arg.endStructure();
}

TEST(TrayHostTest, TheItemRegistersWithItsToolTipAndMenuAndAMenuClickReachesTheApplication) {
    if (!XvfbServer::available() || !PrivateSessionBus::available())
        GTEST_SKIP() << "needs Xvfb and dbus-daemon";
    PrivateSessionBus session;
    const QString address = session.start();
    ASSERT_FALSE(address.isEmpty());
    QDBusConnection bus = QDBusConnection::connectToBus(address, "tray-host-test");
    ASSERT_TRUE(bus.isConnected());
    StatusNotifierWatcherStandIn watcher;
    // The object is registered before the name is claimed, so that whoever sees the name appear
    // also finds the watcher behind it.
    ASSERT_TRUE(bus.registerVirtualObject(kWatcherPath, &watcher));
    ASSERT_TRUE(bus.registerService(kWatcherService));
    XvfbServer x;
    const QString display = x.start();
    ASSERT_FALSE(display.isEmpty());

    QProcess probe;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("DISPLAY", display);
    // The helper must open its window system connection on the private X server. The two variables
    // removed below would otherwise carry the surrounding desktop session into it.
    env.insert("QT_QPA_PLATFORM", "xcb");
    env.insert("DBUS_SESSION_BUS_ADDRESS", address);
    env.remove("XDG_CURRENT_DESKTOP");
    env.remove("WAYLAND_DISPLAY");
    probe.setProcessEnvironment(env);
    // Error output is merged in, so the failure messages below also show the helper's own
    // complaints.
    probe.setProcessChannelMode(QProcess::MergedChannels);
    QString output;
    QObject::connect(&probe, &QProcess::readyRead, [&] { output += QString::fromUtf8(probe.readAll()); });
    probe.start(ORBELLE_TRAY_PROBE, {});
    ASSERT_TRUE(probe.waitForStarted(5000));

    // Registration comes over the bus and the answer over the pipe, in no fixed order, so both are
    // awaited before either is used.
    ASSERT_TRUE(trayHostWaitFor([&] { return !watcher.items.isEmpty() && output.contains("show: "); }))
        << output.toStdString();
    EXPECT_TRUE(output.contains("show: true")) << output.toStdString();
    const QString item = watcher.items.first();
    const QString itemPath = QStringLiteral("/StatusNotifierItem");
    const QString itemInterface = QStringLiteral("org.kde.StatusNotifierItem");

    // ToolTip is (icon name, pixmaps, title, text): the title lines are in it.
    QString toolTip;
    // Polled because the property may not be readable or complete right after registration. The
    // wait ends when the second title line is in the text.
    ASSERT_TRUE(trayHostWaitFor([&] {
        const QVariant v = trayHostProperty(bus, item, itemPath, itemInterface, "ToolTip");
        // A failed read gives an invalid variant, which ends this round and lets the wait try
        // again.
        if (!v.canConvert<QDBusArgument>()) return false;
        const QDBusArgument arg = v.value<QDBusArgument>();
        QString iconName, title, text;
        arg.beginStructure();
        arg >> iconName;
        arg.beginArray();
        // The pixmaps are not checked, but they must be read through, as the title and text lie
        // behind them in the same structure.
        while (!arg.atEnd()) {
            int w = 0, h = 0;
            QByteArray pixels;
            arg.beginStructure();
            arg >> w >> h >> pixels;
            arg.endStructure();
        }
        arg.endArray();
        arg >> title >> text;
        arg.endStructure();
        toolTip = title + "|" + text;
        return toolTip.contains(QString::fromUtf8("\xE2\x86\x93 2 KB/s"));
    })) << toolTip.toStdString();
    EXPECT_TRUE(toolTip.contains("Orbelle VPN")) << toolTip.toStdString();
    // The name a host shows for the item (in its list of items, or its settings) is what a user
    // reads, not the data directory's name.
    EXPECT_EQ(trayHostProperty(bus, item, itemPath, itemInterface, "Title").toString().toStdString(),
              "Orbelle VPN");

    const QVariant menuPath = trayHostProperty(bus, item, itemPath, itemInterface, "Menu");
    ASSERT_TRUE(menuPath.canConvert<QDBusObjectPath>());
    const QString menu = menuPath.value<QDBusObjectPath>().path();
    ASSERT_FALSE(menu.isEmpty());
    std::vector<TrayHostMenuEntry> entries;
    ASSERT_TRUE(trayHostWaitFor([&] {
        QDBusMessage layout =
            QDBusMessage::createMethodCall(item, menu, "com.canonical.dbusmenu", "GetLayout");
        // Asks for the tree from the root, id 0, with no depth limit, -1, and with an empty list
        // of names, which stands for all properties.
        layout << 0 << -1 << QStringList();
        const QDBusMessage reply = bus.call(layout, QDBus::Block, 5000);
        // The reply holds a revision number and then the layout, so the tree is argument 1 and a
        // shorter reply is of no use.
        if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().size() < 2) return false;
        // The condition runs more than once, and without this the entries of each round would pile
        // up.
        entries.clear();
        trayHostReadLayout(reply.arguments().at(1).value<QDBusArgument>(), 0, entries);
        return entries.size() >= 5;
    }));
    std::vector<std::string> seen;
    int quitId = -1;
    for (const TrayHostMenuEntry& e : entries) {
        // Each entry becomes one line, with a ">" for each level: "Inner" inside "More" is at
        // depth 2 and reads ">>Inner".
        std::string line =
            std::string(e.depth, '>') + (e.type == "separator" ? "---" : e.label.toStdString());
        if (e.toggleType == "checkmark") line += e.toggleState == 1 ? " [x]" : " [ ]";
        if (e.toggleType == "radio") line += e.toggleState == 1 ? " (o)" : " ( )";
        if (!e.shortcut.isEmpty()) line += " {" + e.shortcut.toStdString() + "}";
        if (e.submenu) line += " +";
        seen.push_back(line);
        if (e.label == QLatin1String("Quit")) quitId = e.id;
    }
    // The hot key is in the shortcut column, not in the label; the modes are one choice.
    EXPECT_EQ(seen, (std::vector<std::string>{">Show {Control+Alt+S}", ">Rule (o)", ">Global ( )", ">---",
                                              ">More +", ">>Inner", ">Quit"}));

    // The host reports a click on "Quit"; the application hears its id.
    ASSERT_GE(quitId, 0);
    QDBusMessage click = QDBusMessage::createMethodCall(item, menu, "com.canonical.dbusmenu", "Event");
    // The uint cast matters: the protocol's time stamp is 32 bits unsigned, while the Qt call
    // gives a 64-bit number that would be sent as another type.
    click << quitId << QString("clicked") << QVariant::fromValue(QDBusVariant(QVariant(0)))
          << uint(QDateTime::currentSecsSinceEpoch());
    bus.call(click, QDBus::Block, 5000);
    // quitId is the id from the exported layout, while 1030 is the id the helper gave its "Quit"
    // item. Seeing 1030 shows that the click was mapped back to the application's own number.
    EXPECT_TRUE(trayHostWaitFor([&] { return output.contains("selected: 1030"); })) << output.toStdString();

    // The helper has no end of its own, so it is killed, and waited for, before the watcher it
    // talks to is taken off the bus.
    probe.kill();
    probe.waitForFinished(5000);
    bus.unregisterService(kWatcherService);
    bus.unregisterObject(kWatcherPath);
    QDBusConnection::disconnectFromBus("tray-host-test");
}

} // namespace
} // namespace orbelle::test
