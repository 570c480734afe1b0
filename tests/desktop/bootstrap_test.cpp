// The bootstrap's first half: the colour seed from the appearance portal, the controller secret,
// the locale setting.
#include "app/bootstrap.h"
#include "app/common/secure_store.h"
#include "app/l10n/locale.h"
#include "app/manager/app_managers.h"
#include "app/models/config.h"
#include "app/models/config_secrets.h"
#include "app/models/derived_state_app.h"
#include "app/providers/app.h"
#include "app/providers/config.h"
#include "app/providers/provider.h"
#include "tests/desktop/fake_settings_portal.h"
#include "tests/desktop/startup_fixture.h"
#include "tests/support/private_bus.h"
#include "vessa_ui/shell/vessa_app.h"
#include "vessa_ui/theme/appearance_portal.h"
#include "vessa_ui/theme/theme.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusVariant>
#include <QProcess>
#include <QStandardPaths>

#include <sys/stat.h>

namespace orbelle::test {
namespace {

// Puts the portal reader and a fake portal on a message bus of their own, each with its own
// connection. The portal is absent until startPortal is called, so a test can also run without
// one.
class AppearancePortalTest : public StartupFixture {
protected:
    void SetUp() override {
        StartupFixture::SetUp();
        // Skipping here ends the set-up early, but TearDown still runs, so TearDown has to cope
        // with connections that were not made.
        if (!test::PrivateSessionBus::available()) GTEST_SKIP() << "no dbus-daemon";
        address_ = bus_.start();
        client_ =
            std::make_unique<QDBusConnection>(QDBusConnection::connectToBus(address_, "portal-test-client"));
        ASSERT_TRUE(client_->isConnected());
        reader_ = std::make_unique<vessa::AppearancePortal>(*client_);
        // Registers a plain pointer for the whole process; the fixture keeps ownership of the
        // reader.
        vessa::setAppearancePortal(reader_.get());
    }
    void TearDown() override {
        // The order matters: the shared pointer is cleared before the reader it points to is
        // destroyed, the reader goes before its connection is closed, and the bus stops when both
        // ends have left it.
        vessa::setAppearancePortal(nullptr);
        reader_.reset();
        if (service_) QDBusConnection::disconnectFromBus("portal-test-service");
        if (client_) QDBusConnection::disconnectFromBus("portal-test-client");
        bus_.stop();
        StartupFixture::TearDown();
    }
    void startPortal() {
        service_ =
            std::make_unique<QDBusConnection>(QDBusConnection::connectToBus(address_, "portal-test-service"));
        // The object is registered before the service name is claimed, so whoever sees the name
        // appear can already call it.
        ASSERT_TRUE(service_->registerVirtualObject(vessa::AppearancePortal::kPath, &portal_));
        ASSERT_TRUE(service_->registerService(vessa::AppearancePortal::kService));
    }
    // The brightness source it provides lives in bootstrap_'s scope, for the test.
    DynamicColors seed() { return waitTask(bootstrap_.initDynamicColor()); }

    Bootstrap bootstrap_;

    test::PrivateSessionBus bus_;
    QString address_;
    std::unique_ptr<QDBusConnection> client_;
    std::unique_ptr<QDBusConnection> service_;
    std::unique_ptr<vessa::AppearancePortal> reader_;
    FakeSettingsPortal portal_;
};

TEST_F(AppearancePortalTest, TheSeedIsTheDesktopsAccentColourElseTheFallback) {
    startPortal();
    portal_.accent = std::array<double, 3>{0.2, 0.4, 0.6};
    // Scheme 1 asks for dark, as the reader's brightness below shows; in the next tests 2 stands
    // for light and 0 for no preference.
    portal_.scheme = 1;
    const DynamicColors accent = seed();
    EXPECT_EQ(accent.seed, QColor::fromRgbF(0.2f, 0.4f, 0.6f));
    EXPECT_FALSE(accent.darkSeed.has_value());
    EXPECT_FALSE(accent.lightSeed.has_value());
    EXPECT_EQ(reader_->brightness(), vessa::Brightness::dark);

    portal_.accent = std::array<double, 3>{-1, -1, -1}; // the portal's "unset"
    // The fake's accent was changed after the first seed, so each call to seed has to ask the
    // portal again.
    EXPECT_EQ(seed().seed.rgba(), kFallbackSeedColor);
    portal_.accent.reset(); // a portal without the key
    EXPECT_EQ(seed().seed.rgba(), kFallbackSeedColor);
    // An unset accent and a missing key are ordinary cases and must not leave a warning in the
    // log.
    EXPECT_TRUE(warnings(log).empty());
}

TEST_F(AppearancePortalTest, WithoutAPortalTheFallbackSeedIsUsedQuietly) {
    // The reader is installed, but nobody owns the portal's name on this bus. The failed lookup
    // has to end in the fallback, with no brightness and no warning.
    const DynamicColors colors = seed();
    EXPECT_EQ(colors.seed.rgba(), kFallbackSeedColor);
    EXPECT_FALSE(reader_->brightness().has_value());
    EXPECT_TRUE(warnings(log).empty());
}

// Run alone, this is a fresh process: the reader follows the signal before any D-Bus variant has
// been read, as at start-up.
TEST_F(AppearancePortalTest, ASchemeChangeOfTheDesktopReachesTheReaderTheAppAndTheKitsRootApp) {
    startPortal();
    // A reader made while the portal is on the bus, as at start-up.
    reader_ = std::make_unique<vessa::AppearancePortal>(*client_);
    vessa::setAppearancePortal(reader_.get());
    seed(); // installs the application's brightness source, as the bootstrap does
    // Records each announced change in order, with an empty value for no preference, so that
    // repeated or unwanted signals show up as extra entries.
    std::vector<std::optional<vessa::Brightness>> changed;
    QObject::connect(reader_.get(), &vessa::AppearancePortal::brightnessChanged,
                     [&changed](std::optional<vessa::Brightness> b) { changed.push_back(b); });
    // The application's state and the kit's root app, both following the desktop.
    std::vector<Override> overrides = buildAppStateOverrides(AppState{});
    for (Override& o : buildConfigOverrides(Config{}))
        overrides.push_back(o);
    ProviderContainer container(std::move(overrides));
    auto manager = std::make_unique<AppStateManager>(container);
    const vessa::ThemeDataPtr light = vessa::ThemeData::create({.brightness = vessa::Brightness::light});
    const vessa::ThemeDataPtr dark = vessa::ThemeData::create({.brightness = vessa::Brightness::dark});
    vessa::VessaApp app({.theme = light, .darkTheme = dark, .themeMode = vessa::ThemeMode::system});
    // Starts the root app on light, so the switch to dark below can only come from the portal's
    // signal.
    app.setPlatformBrightness(vessa::Brightness::light);
    ASSERT_EQ(app.chosenTheme(), light);

    // Builds the signal with its three arguments: namespace, key and value. The number is wrapped
    // in a QDBusVariant because the portal's signal carries a variant; a bare number would give
    // the message another signature.
    auto scheme = [](quint32 value) {
        QDBusMessage signal = QDBusMessage::createSignal(
            vessa::AppearancePortal::kPath, vessa::AppearancePortal::kInterface, "SettingChanged");
        signal << QString(vessa::AppearancePortal::kNamespace) << QString("color-scheme")
               << QVariant::fromValue(QDBusVariant(QVariant::fromValue(value)));
        return signal;
    };
    // Sent once: the reader's match rule went to the bus ahead of the seed's reads, so it is in
    // place by now.
    ASSERT_TRUE(service_->send(scheme(1)));
    ASSERT_TRUE(pumpUntil([&] { return !changed.empty(); }));
    EXPECT_EQ(changed.front(), vessa::Brightness::dark);
    EXPECT_EQ(reader_->brightness(), vessa::Brightness::dark);
    EXPECT_EQ(app.chosenTheme(), dark);
    // The root app has already switched when the change is recorded, but the container's state may
    // follow later, so it is pumped for.
    EXPECT_TRUE(
        pumpUntil([&] { return container.read(systemBrightnessProvider) == vessa::Brightness::dark; }));
    // The same scheme again announces nothing; the light one after it shows the repeat has arrived.
    ASSERT_TRUE(service_->send(scheme(1)));
    ASSERT_TRUE(service_->send(scheme(2)));
    ASSERT_TRUE(pumpUntil([&] { return changed.size() >= 2; }));
    // Two entries after three signals: the repeated dark one was dropped.
    EXPECT_EQ(changed, (std::vector<std::optional<vessa::Brightness>>{vessa::Brightness::dark,
                                                                      vessa::Brightness::light}));
    EXPECT_EQ(app.chosenTheme(), light);
    // Another peer of the bus posing as the portal is not heard. Its signal has been routed once
    // the bus answers that peer's next call, so the portal's own change after it comes second.
    QDBusConnection impostor = QDBusConnection::connectToBus(address_, "portal-test-impostor");
    ASSERT_TRUE(impostor.send(scheme(1)));
    const QDBusMessage routed = impostor.call(QDBusMessage::createMethodCall(
        "org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus", "GetId"));
    EXPECT_EQ(routed.type(), QDBusMessage::ReplyMessage);
    ASSERT_TRUE(service_->send(scheme(0)));
    ASSERT_TRUE(pumpUntil([&] { return changed.size() >= 3; }));
    // Had the impostor's dark been heard, it would have been the third entry and the portal's own
    // change the fourth. Exactly three, ending in the empty value, shows that it was ignored.
    EXPECT_EQ(changed.size(), 3u);
    EXPECT_EQ(changed.back(), std::nullopt);
    EXPECT_EQ(reader_->brightness(), std::nullopt);
    QDBusConnection::disconnectFromBus("portal-test-impostor");
    // Ends the state manager while the container it was given still exists.
    manager.reset();
}

class BootstrapTest : public StartupFixture {};

// The tests take a changed inode number as the sign of a save, which relies on a save putting a
// new file in place of the old one instead of writing into it. A file that can't be examined gives
// 0.
ino_t bootstrapTestInode(const std::filesystem::path& path) {
    struct stat info {};
    return ::stat(path.c_str(), &info) == 0 ? info.st_ino : 0;
}

TEST_F(BootstrapTest, AClosedControllerLosesItsSecretWithOneSaveAndTheNextStartSavesNothing) {
    Config config;
    config.patchClashConfig.externalController = ExternalControllerStatus::close;
    waitTask(prefs->saveConfig(config.toJson()));
    waitTask(prefs->setVersion(1));
    waitTask(prefs->setUpgradeVersion(6));
    // The secret goes into the secure store and not into the saved settings, so the start has to
    // clear it there as well as in the state.
    waitTask(database.secrets.write(kControllerSecretEntry, "s3cret"));
    const auto file = dataDir() / "shared_preferences.json";
    const ino_t before = bootstrapTestInode(file);

    ProviderContainer& first = initBootstrap();
    EXPECT_TRUE(first.read(patchClashConfigProvider).secret.empty());
    EXPECT_FALSE(waitTask(database.secrets.read(kControllerSecretEntry)).has_value());
    const ino_t afterFirst = bootstrapTestInode(file);
    EXPECT_NE(afterFirst, before);

    // The first start has already removed the secret, so there is nothing left to correct and the
    // file must stay the same one.
    initBootstrap();
    EXPECT_EQ(bootstrapTestInode(file), afterFirst);
}

TEST_F(BootstrapTest, AnOpenControllerGetsOneSecretSavedOnceAndTheListenerPasswordIsKept) {
    Config config;
    config.patchClashConfig.externalController = ExternalControllerStatus::open;
    config.networkProps.authentication = {true, "user", ""}; // its password is in the secure store
    waitTask(prefs->saveConfig(config.toJson()));
    waitTask(prefs->setVersion(1));
    waitTask(prefs->setUpgradeVersion(6));
    // Only the store holds the password; the settings saved above carry an empty one. The start
    // has to join the two in the state without changing the stored entry.
    waitTask(database.secrets.write(kProxyPasswordEntry, "hunter2"));
    const auto file = dataDir() / "shared_preferences.json";
    const ino_t before = bootstrapTestInode(file);

    ProviderContainer& first = initBootstrap();
    // Copied out of the container, as it is compared again after the second start. The settings
    // had no secret, so this one was made during the first start.
    const std::string secret = first.read(patchClashConfigProvider).secret;
    ASSERT_FALSE(secret.empty());
    EXPECT_EQ(waitTask(database.secrets.read(kControllerSecretEntry)), secret);
    EXPECT_EQ(waitTask(database.secrets.read(kProxyPasswordEntry)), "hunter2");
    EXPECT_EQ(first.read(networkSettingProvider).authentication.password, "hunter2");
    // The secret itself must not appear anywhere in the preferences file.
    EXPECT_EQ(readFile(file).find(secret), std::string::npos);
    const ino_t afterFirst = bootstrapTestInode(file);
    EXPECT_NE(afterFirst, before);

    ProviderContainer& second = initBootstrap();
    // The second start has to read the stored secret back. A newly made one would differ here.
    EXPECT_EQ(second.read(patchClashConfigProvider).secret, secret);
    EXPECT_EQ(bootstrapTestInode(file), afterFirst);
}

TEST_F(BootstrapTest, TheStateStartsFromTheSettingsAndTheVersion) {
    Config config;
    // Not a valid locale; the start has to get through with such a setting in the file.
    config.appSettingProps.locale = "x-y-z";
    waitTask(prefs->saveConfig(config.toJson()));
    ProviderContainer& container = initBootstrap(14);
    // The number handed to initBootstrap arrives unchanged as the version in the state.
    EXPECT_EQ(container.read(versionProvider), 14);
    // Only the bootstrap has run here, with no launch after it, so the core is still connecting
    // and the application is not initialised.
    EXPECT_EQ(container.read(coreStatusProvider), CoreStatus::connecting);
    EXPECT_FALSE(container.read(initProvider));
    EXPECT_EQ(container.read(dynamicColorProvider).seed.rgba(), kFallbackSeedColor);
    EXPECT_EQ(globalState().appEnv(), "stable");
    EXPECT_TRUE(called("initWindow"));
}

TEST(BootstrapPackageInfo, ReportsTheProjectVersionAndTheBuildNumberOfTheBuild) {
    const PackageInfo info = bootstrapPackageInfo();
    // The expected version and build number are macros that the build has to define for this test.
    EXPECT_EQ(info.version, ORBELLE_TEST_VERSION);
    EXPECT_EQ(info.buildNumber, ORBELLE_TEST_BUILD_NUMBER);
    EXPECT_EQ(info.appName, "Orbelle VPN");
}

TEST(LocaleSetting, OnlyWellFormedLocalesAreTaken) {
    struct Case {
        std::optional<std::string> setting;
        std::optional<std::string> locale;
    };
    // Accepted are a language alone, with a region, or with a script and a region, where the
    // region may be three digits as in es_419. Three letters as in en_USA are refused, and so is a
    // digit in the language as in e1.
    const std::vector<Case> cases = {
        {std::nullopt, std::nullopt}, {"", std::nullopt},   {"x-y-z", std::nullopt},
        {"e1", std::nullopt},         {"en", "en"},         {"zh_CN", "zh_CN"},
        {"zh_Hans_CN", "zh_Hans_CN"}, {"es_419", "es_419"}, {"en_USA", std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.setting.value_or("<none>"));
        const auto locale = validLocaleForSetting(c.setting);
        // An accepted locale is turned back into text, so the case also shows that it keeps the
        // setting's spelling; a refused one compares as empty.
        EXPECT_EQ(locale ? std::optional<std::string>(locale->toString()) : std::nullopt, c.locale);
    }
}

} // namespace
} // namespace orbelle::test
