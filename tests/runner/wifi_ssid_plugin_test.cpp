// The "wifi_ssid" channel against the NetworkManager stand-in on a private bus.
#include "runner/wifi_ssid_plugin.h"
#include "tests/runner/runner_channel.h"
#include "tests/support/network_manager_stand_in.h"
#include "tests/support/private_bus.h"

#include <QDBusConnection>
#include <gtest/gtest.h>

namespace orbelle::test {
namespace {

using Nm = NetworkManagerStandIn;

class WifiSsidPluginTest : public ::testing::Test {
protected:
    void SetUp() override {
        if (!PrivateSessionBus::available()) GTEST_SKIP() << "needs dbus-daemon";
        address_ = session_.start();
        ASSERT_FALSE(address_.isEmpty());
        ASSERT_TRUE(nm_.start(address_));
        plugin_.emplace(messenger_, QDBusConnection::connectToBus(address_, "wifi-ssid-client"));
    }
    // Runs after a skipped SetUp as well. plugin_ is then still empty, and resetting it does
    // nothing.
    void TearDown() override {
        plugin_.reset();
        QDBusConnection::disconnectFromBus("wifi-ssid-client");
    }
    Json ssid() { return app_.call("getSsid").value; }

    PrivateSessionBus session_;
    QString address_;
    Nm nm_;
    ChannelMessenger messenger_;
    std::optional<WifiSsidPlugin> plugin_;
    AppChannel app_{"wifi_ssid", messenger_};
};

TEST_F(WifiSsidPluginTest, AnswersTheJoinedNetworksNameAndNullWithoutOne) {
    // The device that counts stands last, behind an active wired one and a disconnected wireless
    // one, so taking the first device or the first wireless one would give no name.
    nm_.setDevices({{"eth0", Nm::kEthernet, Nm::kActivated, std::nullopt},
                    {"wlan0", Nm::kWifi, Nm::kDisconnected, std::nullopt},
                    {"wlan1", Nm::kWifi, Nm::kActivated, QString::fromUtf8("Café 5G")}});
    EXPECT_EQ(ssid(), Json("Café 5G"));

    // Reads queued together each get their answer.
    auto first = startSettled(app_.channel.invokeMethod("getSsid"));
    auto second = startSettled(app_.channel.invokeMethod("getSsid"));
    QElapsedTimer timer;
    timer.start();
    while ((!first->done() || !second->done()) && timer.elapsed() < 10000)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    ASSERT_TRUE(first->done() && second->done());
    EXPECT_EQ(first->get(), Json("Café 5G"));
    EXPECT_EQ(second->get(), Json("Café 5G"));

    // Three separate ways to have no name follow: wireless switched off, a device without an
    // access point, and no wireless device. Wireless is switched on again in between so that the
    // second case stands alone.
    nm_.setWifiEnabled(false);
    EXPECT_TRUE(ssid().is_null());
    nm_.setWifiEnabled(true);
    nm_.setActiveAccessPoint("wlan1", std::nullopt);
    EXPECT_TRUE(ssid().is_null());
    nm_.setDevices({{"eth0", Nm::kEthernet, Nm::kActivated, std::nullopt}});
    EXPECT_TRUE(ssid().is_null());
}

TEST_F(WifiSsidPluginTest, WithoutNetworkManagerTheAnswerIsNullAndPermissionIsAlwaysGranted) {
    nm_.setDevices({{"wlan0", Nm::kWifi, Nm::kActivated, QString("Home")}});
    // A network is set up first, so the null below comes from the service being gone and not from
    // an empty device list.
    nm_.removeService();
    EXPECT_TRUE(ssid().is_null());
    EXPECT_EQ(app_.call("checkPermission").value, Json(0));
    EXPECT_EQ(app_.call("requestPermission").value, Json(0));
    EXPECT_TRUE(app_.call("scan").notImplemented);
}

} // namespace
} // namespace orbelle::test
