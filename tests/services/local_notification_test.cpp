/*
 * Tests desktop notifications over a private D-Bus session bus, away from the user's own. The
 * service under test talks through a client connection, while a fake server on a second connection
 * records what it is sent and emits signals back. The server is attached by each test and not by
 * the fixture, because its capabilities, and whether it is there at all, must be settled before
 * the service first asks.
 */
#include "app/services/local_notification.h"

#include "tests/support/fake_notification_server.h"
#include "tests/support/private_bus.h"
#include "tests/support/wait_task.h"

#include <QCoreApplication>
#include <QDBusConnection>
#include <QElapsedTimer>
#include <QProcess>
#include <QStandardPaths>

#include <gtest/gtest.h>

#include <memory>
#include <vector>

namespace orbelle {
namespace {

class LocalNotificationTest : public ::testing::Test {
protected:
    void SetUp() override {
        // GoogleTest still calls TearDown after a skip, so the clean-up has to cope with a client
        // that was never created.
        if (!test::PrivateSessionBus::available()) GTEST_SKIP() << "no dbus-daemon";
        address_ = bus_.start();
        ASSERT_FALSE(address_.isEmpty());
        client_ =
            std::make_unique<QDBusConnection>(QDBusConnection::connectToBus(address_, "notify-test-client"));
        ASSERT_TRUE(client_->isConnected());
    }
    void TearDown() override {
        fake_.detach();
        // Qt keeps a connection open while a handle to it exists, so the handle goes before the
        // disconnect, and the bus stops last.
        client_.reset();
        QDBusConnection::disconnectFromBus("notify-test-client");
        bus_.stop();
    }
    void startServer() { ASSERT_TRUE(fake_.attach(address_, "notify-test-server")); }
    void emitSignal(const char* name, const QList<QVariant>& args) {
        ASSERT_TRUE(fake_.sendSignal(name, args));
    }
    // Lets D-Bus messages in until the condition holds or three seconds have passed. It gives no
    // sign of a timeout, so the caller has to check the result afterwards.
    static void spin(const std::function<bool()>& done) {
        QElapsedTimer timer;
        timer.start();
        while (!done() && timer.elapsed() < 3000)
            QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    }

    test::PrivateSessionBus bus_;
    QString address_;
    std::unique_ptr<QDBusConnection> client_;
    test::FakeNotificationServer fake_;
};

TEST_F(LocalNotificationTest, ShowsTheSummaryOrTheContentTextAndARepeatReplacesItself) {
    startServer();
    LocalNotificationService service(*client_);
    EXPECT_TRUE(test::waitTask(service.requestPermission()));
    test::waitTask(service.show({"n1", "Maintenance", "Tonight 22:00", "The long text"}));
    // The third value is empty, so the fourth becomes the body; above, the third wins although
    // both are given.
    test::waitTask(service.show({"n2", "Offer", "", "Half price this week"}));
    // The first key again: it has to carry the id the server gave to the first notification, even
    // though another was shown in between.
    test::waitTask(service.show({"n1", "Maintenance", "Moved to 23:00", ""}));
    ASSERT_EQ(fake_.sent.size(), 3u);
    EXPECT_EQ(fake_.sent[0].summary, "Maintenance");
    EXPECT_EQ(fake_.sent[0].body, "Tonight 22:00");
    EXPECT_EQ(fake_.sent[0].replaces, 0u);
    // Actions travel as pairs of key and label, so this is a single default action with an empty
    // label.
    EXPECT_EQ(fake_.sent[0].actions, (QStringList{"default", ""}));
    EXPECT_EQ(fake_.sent[1].body, "Half price this week");
    EXPECT_EQ(fake_.sent[1].replaces, 0u);
    EXPECT_EQ(fake_.sent[2].replaces, fake_.sent[0].id);
    EXPECT_EQ(test::waitTask(service.initialPayload()), std::nullopt);
}

TEST_F(LocalNotificationTest, TheDefaultActionReportsThePayloadAndAClosedOneIsForgotten) {
    startServer();
    LocalNotificationService service(*client_);
    std::vector<std::string> taps;
    Subscription s = service.taps().listen([&](const std::string& payload) { taps.push_back(payload); });
    test::waitTask(service.show({"n7", "Title", "Body", ""}));
    ASSERT_EQ(fake_.sent.size(), 1u);
    const uint id = fake_.sent[0].id;
    // Another action, then an id that was never shown, then the real tap. Signals from one sender
    // arrive in order, so once the tap is seen the two before it have been handled and ignored.
    emitSignal("ActionInvoked", {QVariant::fromValue(id), QString("other")});
    emitSignal("ActionInvoked", {QVariant::fromValue(id + 100), QString("default")});
    emitSignal("ActionInvoked", {QVariant::fromValue(id), QString("default")});
    spin([&] { return !taps.empty(); });
    EXPECT_EQ(taps, std::vector<std::string>{"n7"});

    emitSignal("NotificationClosed", {QVariant::fromValue(id), QVariant::fromValue(2u)});
    // Same id and action as the tap that counted, but after the close it must no longer find a
    // payload.
    emitSignal("ActionInvoked", {QVariant::fromValue(id), QString("default")});
    // A round trip to the server: its signals sent before the answer have arrived by then.
    EXPECT_TRUE(test::waitTask(service.requestPermission()));
    EXPECT_EQ(taps.size(), 1u);
    test::waitTask(service.show({"n7", "Title", "Body again", ""}));
    EXPECT_EQ(fake_.sent.back().replaces, 0u); // closed: a new notification
}

TEST_F(LocalNotificationTest, TheBodyIsEscapedOnlyForAServerThatReadsMarkup) {
    // Set before the server is attached, so the service finds it on first asking.
    fake_.capabilities << "body-markup";
    startServer();
    {
        // Each block has a service of its own, so the second learns the capabilities as they are
        // after the change.
        LocalNotificationService service(*client_);
        test::waitTask(service.show({"m", "T", "<b>bold</b> & co", ""}));
    }
    fake_.capabilities.removeAll("body-markup");
    {
        LocalNotificationService service(*client_);
        test::waitTask(service.show({"m2", "T", "<b>bold</b> & co", ""}));
    }
    ASSERT_EQ(fake_.sent.size(), 2u);
    EXPECT_EQ(fake_.sent[0].body, "&lt;b&gt;bold&lt;/b&gt; &amp; co");
    EXPECT_EQ(fake_.sent[1].body, "<b>bold</b> & co");
}

TEST_F(LocalNotificationTest, WithoutAServerNothingIsSentAndPermissionIsRefused) {
    LocalNotificationService service(*client_);
    EXPECT_FALSE(test::waitTask(service.requestPermission()));
    EXPECT_FALSE(service.isReady());
    // Without a server this must still finish normally; the caller gets no error.
    test::waitTask(service.show({"n1", "T", "B", ""}));
    startServer(); // too late: the service stays not ready for the rest of the run
    test::waitTask(service.show({"n1", "T", "B", ""}));
    EXPECT_TRUE(fake_.sent.empty());
}

} // namespace
} // namespace orbelle
