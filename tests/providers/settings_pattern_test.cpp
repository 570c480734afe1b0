// The shapes the application state is written in: runtime values seeded at creation, one settings
// notifier per section reassembled by a derived document, a debounced save driven by a permanent
// listener, keyed families and loaded values.
#include "common/debouncer.h"
#include "enum/enum.h"
#include "enum/state_enum.h"
#include "providers/async_value.h"
#include "providers/provider.h"
#include "support/fake_clock.h"

#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

using namespace std::chrono_literals;

namespace orbelle {
namespace {

// Builds a small settings store from providers and follows a change through it. Section notifiers
// each hold one part, configProvider watches them and reassembles the document, and a listener on
// that document schedules a save through the debouncer. Loaded values enter as overrides, so a
// section that is disposed and created again starts from the loaded value and not from build().
// Saves and the disposal of unobserved sections wait until a test advances the fake clock.
struct ThemeProps {
    int primaryColor = 0;
    bool operator==(const ThemeProps&) const = default;
};
struct NetworkProps {
    bool systemProxy = true;
    bool operator==(const NetworkProps&) const = default;
};
// The member-wise equality decides whether the listener saves. The member order must match the
// brace lists that build this type in configProvider and in the tests.
struct Settings {
    ThemeProps themeProps;
    NetworkProps networkProps;
    std::optional<int> currentProfileId;
    bool operator==(const Settings&) const = default;
};

class ThemeSetting : public Notifier<ThemeProps> {
public:
    ThemeProps build() override { return {}; }
};
class NetworkSetting : public Notifier<NetworkProps> {
public:
    NetworkProps build() override { return {}; }
};
class CurrentProfileId : public Notifier<std::optional<int>> {
public:
    std::optional<int> build() override { return std::nullopt; }
};
class CoreStatusNotifier : public Notifier<CoreStatus> {
public:
    CoreStatus build() override { return CoreStatus::disconnected; }
};

// Marks of updates in progress; marks scoped to the core vanish when the core link drops.
class UpdatingKeys : public Notifier<std::set<std::string>> {
public:
    std::set<std::string> build() override;
    // Starting a key again replaces its scope and leaves the set as it was. The scope is recorded
    // before the state changes, so it is in place when listeners hear of the key.
    void start(const std::string& key, UpdatingScope scope) {
        scopes_[key] = scope;
        update([&](std::set<std::string> keys) {
            keys.insert(key);
            return keys;
        });
    }

private:
    // Kept beside the state, which holds only names. An entry may outlast its key: erasing an
    // absent key does nothing, and start() overwrites the scope.
    std::map<std::string, UpdatingScope> scopes_;
};

const NotifierProvider<ThemeSetting> themeSettingProvider{"themeSettingProvider", Lifetime::autoDispose};
const NotifierProvider<NetworkSetting> networkSettingProvider{"networkSettingProvider",
                                                              Lifetime::autoDispose};
const NotifierProvider<CurrentProfileId> currentProfileIdProvider{"currentProfileIdProvider",
                                                                  Lifetime::autoDispose};
// Status and marks are kept alive because they must survive moments when nobody observes them; the
// sections above are dropped then.
const NotifierProvider<CoreStatusNotifier> coreStatusProvider{"coreStatusProvider", Lifetime::keepAlive};
const NotifierProvider<UpdatingKeys> updatingKeysProvider{"updatingKeysProvider", Lifetime::keepAlive};

// Watching each section makes a change in one of them rebuild the document, which is how the save
// listener hears about it.
const Provider<Settings> configProvider{"configProvider", Lifetime::autoDispose, [](Ref& ref) {
                                            return Settings{ref.watch(themeSettingProvider),
                                                            ref.watch(networkSettingProvider),
                                                            ref.watch(currentProfileIdProvider)};
                                        }};

// One provider per key. Its result is a bool, so a change to another key computes the same answer
// and listeners of this one stay quiet.
const ProviderFamily<bool, std::string> isUpdatingProvider{
    "isUpdatingProvider", Lifetime::autoDispose,
    [](Ref& ref, const std::string& key) { return ref.watch(updatingKeysProvider).count(key) > 0; }};

// Defined down here because it needs coreStatusProvider, which is declared after the class.
std::set<std::string> UpdatingKeys::build() {
    ref().listen(coreStatusProvider, [this](const CoreStatus*, const CoreStatus& status) {
        // Any status other than connected drops the core's marks, connecting included.
        if (status == CoreStatus::connected) return;
        update([&](std::set<std::string> keys) {
            for (const auto& [key, scope] : scopes_)
                if (scope == UpdatingScope::core) keys.erase(key);
            return keys;
        });
    });
    return {};
}

// Covers the saved sections only. The core status is runtime state, so the fixture adds its own
// override for it.
std::vector<Override> buildConfigOverrides(const Settings& loaded) {
    return {themeSettingProvider.overrideWithValue(loaded.themeProps),
            networkSettingProvider.overrideWithValue(loaded.networkProps),
            currentProfileIdProvider.overrideWithValue(loaded.currentProfileId)};
}

enum class Tag { savePreferences };
ORBELLE_ENUM(Tag, {Tag::savePreferences, "savePreferences"})

// The app-state manager's part: a permanent listener that saves 600 ms after the last change.
struct SettingsFixture : ::testing::Test {
    // Order matters: loaded must exist before the container's initialiser reads it, and saver
    // comes last so that it is cancelled before the container, the debouncer and the saved list
    // go.
    test::FakeClock clock;
    Debouncer debouncer;
    std::vector<Settings> saved;
    // Each value differs from what build() returns (0, true and no id), so a read shows whether
    // the seeds were used.
    Settings loaded{ThemeProps{0x112233}, NetworkProps{false}, 7};
    ProviderContainer container{[this] {
        auto overrides = buildConfigOverrides(loaded);
        overrides.push_back(coreStatusProvider.overrideWithValue(CoreStatus::connecting));
        return overrides;
    }()};
    Subscription saver =
        container.listen(configProvider, [this](const Settings* previous, const Settings& next) {
            if (previous && *previous == next) return;
            // Reads the document when the timer fires rather than keeping next, so the save holds
            // the state at the end of a burst.
            debouncer.call(Tag::savePreferences, [this] { saved.push_back(container.read(configProvider)); });
        });
};

// The first change alone would save at 600 ms. The changes at 300 ms restart the wait, so nothing
// is saved at 899 ms and one save comes at 900 ms with theme 2 and profile 9.
TEST_F(SettingsFixture, SeedsFromTheLoadedDocumentAndSavesOnceAfterABurst) {
    EXPECT_EQ(container.read(configProvider), loaded);
    EXPECT_EQ(container.read(coreStatusProvider), CoreStatus::connecting);

    container.notifier(themeSettingProvider).setState(ThemeProps{1});
    clock.advance(300ms);
    container.notifier(currentProfileIdProvider).setState(9);
    container.notifier(themeSettingProvider).setState(ThemeProps{2});
    clock.advance(599ms);
    EXPECT_TRUE(saved.empty());
    clock.advance(1ms);
    ASSERT_EQ(saved.size(), 1u);
    EXPECT_EQ(saved[0], (Settings{ThemeProps{2}, NetworkProps{false}, 9}));
}

// The update returns an equal value, which must not count as a change; one second is well past the
// 600 ms wait.
TEST_F(SettingsFixture, AnUnchangedSectionNeitherNotifiesNorSaves) {
    container.notifier(networkSettingProvider).update([](NetworkProps p) { return p; });
    clock.advance(1s);
    EXPECT_TRUE(saved.empty());
}

// The saver observes configProvider, which in turn observes the sections. Cancelling it releases
// the whole chain, but disposal is queued, hence the advance by 0 ms. The theme then returns as
// the loaded 0x112233, not as the 5 set before.
TEST_F(SettingsFixture, ThePermanentListenerKeepsTheSectionsAlive) {
    container.notifier(themeSettingProvider).setState(ThemeProps{5});
    clock.advance(1s);
    EXPECT_TRUE(container.exists(themeSettingProvider));
    saver.cancel();
    clock.advance(0ms);
    // Unobserved sections are dropped and come back with the loaded value.
    EXPECT_FALSE(container.exists(themeSettingProvider));
    EXPECT_EQ(container.read(themeSettingProvider), loaded.themeProps);
}

// The listener hears two changes: true when its own key starts and false when the core link drops.
// The local mark of the other key causes no call and survives the disconnect.
TEST_F(SettingsFixture, AFamilyMemberFollowsItsKeyAndListenersInBuildsWork) {
    auto& keys = container.notifier(updatingKeysProvider);
    int heard = 0;
    Subscription s =
        container.listen(isUpdatingProvider("rule_provider_1"), [&](const bool*, const bool&) { ++heard; });
    keys.start("icon_set_2", UpdatingScope::local);
    EXPECT_EQ(heard, 0);
    keys.start("rule_provider_1", UpdatingScope::core);
    EXPECT_TRUE(container.read(isUpdatingProvider("rule_provider_1")));
    container.notifier(coreStatusProvider).setState(CoreStatus::disconnected);
    EXPECT_FALSE(container.read(isUpdatingProvider("rule_provider_1")));
    EXPECT_TRUE(container.read(isUpdatingProvider("icon_set_2")));
    EXPECT_EQ(heard, 2);
}

TEST(AsyncValue, ANotifierPublishesLoadedData) {
    class Profiles : public AsyncNotifier<std::vector<int>> {
    public:
        AsyncValue<std::vector<int>> build() override { return AsyncValue<std::vector<int>>::loading(); }
    };
    // Declared before the container so that it outlives it, as locals are destroyed in reverse
    // order.
    const NotifierProvider<Profiles> profilesProvider{"profilesProvider", Lifetime::keepAlive};
    ProviderContainer container;
    EXPECT_TRUE(container.read(profilesProvider).isLoading());
    container.notifier(profilesProvider).setValue({1, 2});
    EXPECT_EQ(*container.read(profilesProvider).valueOrNull(), (std::vector<int>{1, 2}));
    EXPECT_EQ(*container.notifier(profilesProvider).valueOrNull(), (std::vector<int>{1, 2}));
}

} // namespace
} // namespace orbelle
