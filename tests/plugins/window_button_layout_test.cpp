// Where the window's own buttons go: GNOME's button-layout and KDE's title-bar letters reduced to
// close, minimise and maximise per side, read from kwinrc or the settings portal.
#include "app/plugins/window/window_button_layout.h"

#include "tests/support/private_bus.h"
#include "tests/support/temp_dir.h"

#include <QCoreApplication>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusVariant>
#include <QDBusVirtualObject>
#include <QElapsedTimer>
#include <QFile>
#include <gtest/gtest.h>

namespace orbelle {
namespace {

using B = WindowButton;
// The first list is the left side and the second the right, each in order from left to right.
const WindowButtonLayout kStandardButtons{{}, {B::minimize, B::maximize, B::close}};

TEST(WindowButtonLayoutTest, GnomeLayoutsKeepTheThreeButtonsInTheirSidesAndOrder) {
    struct Case {
        const char* value;
        std::optional<WindowButtonLayout> expected;
    };
    // In the mixed-case row the left side drops "Maximize" for its capital, so the right side may
    // still place maximize, while its close is skipped as already used. Only the first colon
    // divides the sides: a later one merely separates names. A value without a colon is no layout
    // at all, whereas ":" is a valid layout without buttons.
    const Case cases[] = {
        {"appmenu:minimize,maximize,close", kStandardButtons},
        {"close,minimize,maximize:", WindowButtonLayout{{B::close, B::minimize, B::maximize}, {}}},
        {"appmenu:close", WindowButtonLayout{{}, {B::close}}},
        {"icon,close:spacer,minimize", WindowButtonLayout{{B::close}, {B::minimize}}},
        // Names are exact; blanks around them are tolerated; each button once, where first named.
        {" close , Maximize:maximize,close,bogus", WindowButtonLayout{{B::close}, {B::maximize}}},
        {"minimize:close:maximize", WindowButtonLayout{{B::minimize}, {B::close, B::maximize}}},
        {":", WindowButtonLayout{}},
        {"close,minimize,maximize", std::nullopt},
        {"", std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.value);
        EXPECT_EQ(parseGnomeButtonLayout(c.value), c.expected);
    }
}

TEST(WindowButtonLayoutTest, KdeLettersAndKwinrcOnAKdeDesktop) {
    // I, A and X stand for minimise, maximise and close; the other letters used here yield no
    // button. A letter on both sides counts for the left, as the third line below shows.
    EXPECT_EQ(parseKdeButtons("MS", "HIAX"), kStandardButtons);
    EXPECT_EQ(parseKdeButtons("XAI", "F"), (WindowButtonLayout{{B::close, B::maximize, B::minimize}, {}}));
    EXPECT_EQ(parseKdeButtons("X", "XI"), (WindowButtonLayout{{B::close}, {B::minimize}}));
    EXPECT_EQ(parseKdeButtons("", ""), std::nullopt);

    test::TempDir home;
    WindowButtonLayoutSource source;
    // No connection was opened under this name, so the handle is disconnected and the KDE cases
    // must get by on the file alone.
    QDBusConnection none("no-bus");
    struct Case {
        const char* name;
        const char* kwinrc; // null: no file
        WindowButtonLayout expected;
    };
    const Case cases[] = {
        {"no kwinrc: KDE's defaults", nullptr, kStandardButtons},
        {"buttons on the left", "[org.kde.kdecoration2]\nButtonsOnLeft=XIA\nButtonsOnRight=\n",
         WindowButtonLayout{{B::close, B::minimize, B::maximize}, {}}},
        {"none at all falls back", "[org.kde.kdecoration2]\nButtonsOnLeft=M\nButtonsOnRight=H\n",
         kStandardButtons},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const QString path = home.qpath() + "/kwinrc";
        // The cases share one path, so a file left by the previous case would spoil the one that
        // expects none.
        QFile::remove(path);
        if (c.kwinrc) {
            // The file object is scoped to this block so that it is flushed and closed before the
            // layout is loaded.
            QFile file(path);
            ASSERT_TRUE(file.open(QIODevice::WriteOnly));
            file.write(c.kwinrc);
        }
        // This start value matches none of the expected layouts, so a load that changed nothing
        // would fail even where the defaults are expected.
        source.setLayout(WindowButtonLayout{{B::close}, {}});
        loadDesktopButtonLayout(source, none, "KDE", home.path().string());
        EXPECT_EQ(source.layout(), c.expected);
    }
}

// The settings portal's ReadOne for the window manager's preferences.
class ButtonLayoutPortal : public QDBusVirtualObject {
public:
    QString layout;
    QString introspect(const QString&) const override { return {}; }
    bool handleMessage(const QDBusMessage& message, const QDBusConnection& connection) override {
        if (message.member() != "ReadOne") return false;
        // A missing argument reads as an empty string, so a call with too few arguments gets the
        // error reply instead of failing here.
        const bool ours = message.arguments().value(0).toString() == "org.gnome.desktop.wm.preferences" &&
                          message.arguments().value(1).toString() == "button-layout";
        // The string is wrapped in QDBusVariant because ReadOne returns a D-Bus variant; a bare
        // string would change the reply's signature.
        return connection.send(ours
                                   ? message.createReply(QVariant::fromValue(QDBusVariant(layout)))
                                   : message.createErrorReply("org.freedesktop.portal.Error.NotFound", "no"));
    }
};

TEST(WindowButtonLayoutTest, OtherDesktopsAskTheSettingsPortal) {
    if (!test::PrivateSessionBus::available()) GTEST_SKIP() << "needs dbus-daemon";
    test::PrivateSessionBus bus;
    const QString address = bus.start();
    ASSERT_FALSE(address.isEmpty());
    QDBusConnection service = QDBusConnection::connectToBus(address, "layout-portal-service");
    QDBusConnection client = QDBusConnection::connectToBus(address, "layout-portal-client");
    ButtonLayoutPortal portal;
    // The object is registered before the service name, so whoever finds the name also finds the
    // object behind it.
    ASSERT_TRUE(service.registerVirtualObject("/org/freedesktop/portal/desktop", &portal));
    ASSERT_TRUE(service.registerService("org.freedesktop.portal.Desktop"));

    struct Case {
        const char* layout;
        WindowButtonLayout expected;
    };
    const Case cases[] = {
        {"close:", WindowButtonLayout{{B::close}, {}}},
        // A setting with no button would leave the window without a way to close it by pointer.
        {"appmenu:", kStandardButtons},
        {"garbage", kStandardButtons},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.layout);
        portal.layout = c.layout;
        WindowButtonLayoutSource source;
        loadDesktopButtonLayout(source, client, "GNOME", "/nonexistent");
        // The portal lives on this same thread and can reply only while events are processed, so
        // the value here is the one in force before the answer.
        EXPECT_EQ(source.layout(), kStandardButtons); // until the portal answers
        // The pending call ends with the answer (its watcher is the source's child until then).
        QElapsedTimer timer;
        timer.start();
        // The time limit keeps a lost reply from hanging the test; the comparison after the loop
        // then decides.
        while (!source.findChildren<QDBusPendingCallWatcher*>().isEmpty() && timer.elapsed() < 5000) {
            QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
            // Calling processEvents outside a running event loop leaves deleteLater requests
            // pending. They are dispatched by hand, or a watcher released that way would hold the
            // loop until its limit.
            QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        }
        EXPECT_EQ(source.layout(), c.expected);
    }
    // Named connections are kept by Qt for the whole process and do not end with the local
    // handles, so they are removed explicitly.
    QDBusConnection::disconnectFromBus("layout-portal-client");
    QDBusConnection::disconnectFromBus("layout-portal-service");
}

} // namespace
} // namespace orbelle
