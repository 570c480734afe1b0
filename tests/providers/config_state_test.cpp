// The settings notifiers and their debounced save, with the real preferences store in a temporary
// directory, a memory secure store and a fake clock.
#include "app/common/debouncer.h"
#include "app/common/preferences.h"
#include "app/common/secure_store.h"
#include "app/enum/state_enum.h"
#include "app/models/config_secrets.h"
#include "app/providers/actions/store_action.h"
#include "app/providers/config.h"
#include "tests/support/fake_clock.h"
#include "tests/support/temp_dir.h"

#include <gtest/gtest.h>

using namespace std::chrono_literals;

namespace orbelle {
namespace {

// Counts the saves: each one stores the document's secrets first.
class CountingSecureStore final : public MemorySecureStore {
public:
    // An ordinary function, not a coroutine: the count rises as soon as the call is made, and the
    // base class's task is handed back for the caller to await. Writes and removals share one
    // counter, so a save that stores one secret and removes the other still adds 2.
    QCoro::Task<void> write(std::string key, std::string value) override {
        ++writes;
        return MemorySecureStore::write(std::move(key), std::move(value));
    }
    QCoro::Task<void> remove(std::string key) override {
        ++writes;
        return MemorySecureStore::remove(std::move(key));
    }
    int writes = 0;
};

// The member order matters. The file path needs the directory, the preferences need the path, and
// the container comes after the stores it is overridden with, so that it is built later and
// destroyed earlier than they are.
struct SettingsSaving : ::testing::Test {
    test::FakeClock clock;
    test::TempDir dir;
    std::filesystem::path file = dir.file("shared_preferences.json");
    Preferences prefs{[p = file.string()]() -> QCoro::Task<std::string> { co_return std::string(p); }};
    CountingSecureStore secrets;
    // Built from a null document, then given the profile id 2 as a known value: a first save must
    // show 2, and a save after setState(9) must show 9.
    Config loaded = [] {
        Config c = Config::realFromJson(nullptr);
        c.currentProfileId = 2;
        return c;
    }();
    std::unique_ptr<ProviderContainer> container;
    Subscription saving;

    // The loaded sections and both stores have to be overrides before the container is built,
    // because the container takes the list over. Saving is installed last, since it listens
    // through the finished container, and its subscription is kept for TearDown to end.
    void SetUp() override {
        std::vector<Override> overrides = buildConfigOverrides(loaded);
        overrides.push_back(preferencesService.overrideWith(prefs));
        overrides.push_back(secureStoreService.overrideWith(secrets));
        container = std::make_unique<ProviderContainer>(std::move(overrides));
        saving = installConfigSaving(*container);
    }
    // The listener is ended while its container still exists; only then is the container dropped.
    void TearDown() override {
        saving.cancel();
        container.reset();
    }

    // The saved document, or null before the first save. Two secure-store calls make one save.
    Json savedConfig() const {
        // The preferences file is a JSON object whose "config" value is itself a string of JSON.
        // The outer parse gives that string and the inner one gives the document.
        if (!std::filesystem::exists(file)) return nullptr;
        return Json::parse(Json::parse(test::readFile(file))["config"].get<std::string>());
    }
    void setThemeMode(ThemeMode mode) {
        container->notifier(themeSettingProvider).update([mode](ThemeProps p) {
            p.themeMode = mode;
            return p;
        });
    }
};

TEST_F(SettingsSaving, TheNotifiersCarryTheirNamesLifetimesAndLoadedSections) {
    // The rows hold references, not copies, because the last loop compares addresses to skip
    // storeActionProvider and the overrides are checked by address as well.
    const struct {
        const ProviderBase& provider;
        const char* name;
        Lifetime lifetime;
    } table[] = {
        {appSettingProvider, "appSettingProvider", Lifetime::autoDispose},
        {windowSettingProvider, "windowSettingProvider", Lifetime::keepAlive},
        {vpnSettingProvider, "vpnSettingProvider", Lifetime::autoDispose},
        {networkSettingProvider, "networkSettingProvider", Lifetime::autoDispose},
        {themeSettingProvider, "themeSettingProvider", Lifetime::autoDispose},
        {currentProfileIdProvider, "currentProfileIdProvider", Lifetime::autoDispose},
        {davSettingProvider, "davSettingProvider", Lifetime::autoDispose},
        {hotKeyActionsProvider, "hotKeyActionsProvider", Lifetime::autoDispose},
        {proxiesStyleSettingProvider, "proxiesStyleSettingProvider", Lifetime::autoDispose},
        {patchClashConfigProvider, "patchClashConfigProvider", Lifetime::autoDispose},
        {excludeSSIDsProvider, "excludeSSIDsProvider", Lifetime::autoDispose},
        {configProvider, "configProvider", Lifetime::autoDispose},
        {storeActionProvider, "storeActionProvider", Lifetime::keepAlive},
    };
    for (const auto& row : table) {
        EXPECT_EQ(row.provider.name(), row.name);
        EXPECT_EQ(row.provider.lifetime(), row.lifetime) << row.name;
    }
    const std::vector<Override> overrides = buildConfigOverrides(loaded);
    // The 13 rows less configProvider and storeActionProvider leave 11, one override for each
    // section. Places 0, 9 and 10 match the same rows of the table, so a changed order at either
    // end shows up here.
    ASSERT_EQ(overrides.size(), 11u);
    EXPECT_EQ(overrides[0].provider, &appSettingProvider);
    EXPECT_EQ(overrides[9].provider, &patchClashConfigProvider);
    EXPECT_EQ(overrides[10].provider, &excludeSSIDsProvider);
    EXPECT_EQ(container->read(configProvider), loaded);

    // The permanent listener keeps every section alive.
    clock.advance(1s);
    for (const auto& row : table) {
        if (&row.provider != &storeActionProvider) {
            EXPECT_TRUE(container->exists(row.provider)) << row.name;
        }
    }
}

// Each change restarts the 600 ms wait. Dark comes at 0 and light at 300 ms, so nothing may be on
// disk at 899 ms and the save comes at 900 ms. A wait counted from the first change would have
// written at 600 ms.
TEST_F(SettingsSaving, ABurstOfChangesWritesOnceWithTheLastValues) {
    setThemeMode(ThemeMode::dark);
    clock.advance(300ms);
    setThemeMode(ThemeMode::light);
    clock.advance(599ms);
    EXPECT_EQ(savedConfig(), nullptr);
    EXPECT_EQ(secrets.writes, 0);
    clock.advance(1ms);
    EXPECT_EQ(savedConfig()["themeProps"]["themeMode"], "light");
    EXPECT_EQ(secrets.writes, 2);
    clock.advance(5s);
    EXPECT_EQ(secrets.writes, 2); // one save

    // Two sections 300 ms apart: one document with both, 600 ms after the second.
    container->notifier(currentProfileIdProvider).setState(9);
    // The id changes at 0 and the system proxy at 300 ms. At 899 ms the file still holds the
    // previous save with id 2; at 900 ms one document carries both changes.
    clock.advance(300ms);
    container->notifier(networkSettingProvider).update([](NetworkProps p) {
        p.systemProxy = false;
        return p;
    });
    clock.advance(599ms);
    EXPECT_EQ(savedConfig()["currentProfileId"], 2);
    clock.advance(1ms);
    EXPECT_EQ(savedConfig()["currentProfileId"], 9);
    EXPECT_EQ(savedConfig()["networkProps"]["systemProxy"], false);
    // The sections nobody writes go back exactly as loaded.
    EXPECT_EQ(savedConfig()["vpnProps"], toJson(loaded.vpnProps));
    EXPECT_EQ(savedConfig()["hotKeyActions"], toJson(loaded.hotKeyActions));
}

// The requests come at 0, 200 and 400 ms, and the loop leaves the clock at 600 ms. The last
// request moves the save to 1000 ms: 600 + 399 = 999 still finds no file, and one more millisecond
// writes it.
TEST_F(SettingsSaving, ThreeDirectSaveRequestsSaveOnce) {
    StoreAction& store = container->notifier(storeActionProvider);
    for (int i = 0; i < 3; ++i) {
        store.savePreferencesDebounce();
        clock.advance(200ms);
    }
    clock.advance(399ms);
    EXPECT_EQ(savedConfig(), nullptr);
    clock.advance(1ms);
    EXPECT_EQ(savedConfig()["currentProfileId"], 2);
    clock.advance(5s);
    EXPECT_EQ(secrets.writes, 2); // one save
}

// Covers both ways of setting an equal value: an update that returns its argument unchanged and a
// setState with the loaded section. Neither may reach the listener of the combined config.
TEST_F(SettingsSaving, AnEqualUpdateSchedulesNothing) {
    int heard = 0;
    Subscription s = container->listen(configProvider, [&](auto*, auto&) { ++heard; });
    container->notifier(themeSettingProvider).update([](ThemeProps p) { return p; });
    container->notifier(patchClashConfigProvider).setState(loaded.patchClashConfig);
    EXPECT_EQ(heard, 0);
    // Asked before the clock moves, because after the wait has run out a finished save would no
    // longer be pending either.
    EXPECT_FALSE(debouncer().isPending(TaskKey(FunctionTag::savePreferences)));
    clock.advance(1s);
    EXPECT_EQ(savedConfig(), nullptr);
}

TEST_F(SettingsSaving, SecretsGoToTheSecureStoreAndNeverIntoTheFile) {
    container->notifier(networkSettingProvider).update([](NetworkProps p) {
        p.authentication = {true, "user", "hunter2"};
        return p;
    });
    container->notifier(patchClashConfigProvider).update([](PatchClashConfig p) {
        p.externalController = ExternalControllerStatus::open;
        // The secret is made during the update, so the test cannot know it beforehand and reads it
        // back from the container.
        return p.ensureControllerSecret();
    });
    const std::string controllerSecret = container->read(patchClashConfigProvider).secret;
    // The searches below need a real value: an empty string is found at position 0 of any text.
    ASSERT_FALSE(controllerSecret.empty());
    // The clock stood still between the two updates, so a single wait of 600 ms covers both
    // sections.
    clock.advance(600ms);

    const std::string text = test::readFile(file);
    EXPECT_EQ(text.find("hunter2"), std::string::npos);
    EXPECT_EQ(text.find(controllerSecret), std::string::npos);
    EXPECT_EQ(savedConfig()["networkProps"]["authentication"]["username"], "user");
    // The user name stays in the document while the password is found only under its own entry.
    // This shows that the secret was moved and not merely lost.
    EXPECT_EQ(secrets.peek(kProxyPasswordEntry), "hunter2");
    EXPECT_EQ(secrets.peek(kControllerSecretEntry), controllerSecret);
}

} // namespace
} // namespace orbelle
