// The profile-derived state: the setup input of each kind of profile, read from a real database,
// and the selections that keep edits of other profiles from notifying.
#include "app/database/daos.h"
#include "app/database/row_records.h"
#include "app/providers/config.h"
#include "app/providers/database.h"
#include "app/providers/state/profile_state.h"
#include "tests/support/database_fixture.h"

#include <gtest/gtest.h>

namespace orbelle {
namespace {

// Builds a profile in memory, stored nowhere. Every kind gets the same match target and the same
// DNS override key, so a test can tell which kinds hand them on: a subscription gives "Proxy"
// back, while custom and script-extended profiles give no target although it is set here.
Profile setupProfile(std::int64_t id, ProfileType type, ExtendType extend = ExtendType::standard) {
    Profile p;
    p.id = id;
    p.type = type;
    p.label = "S" + std::to_string(id);
    p.extendType = extend;
    p.matchTarget = "Proxy";
    p.overrides.dnsOverrideKeys.insert(DnsOverrideKey::enable); // never taken by a subscription
    return p;
}

// A null profileId makes the rule global, belonging to no profile. The order is a text key such as
// "a" or "b".
Rule setupRule(std::int64_t id, std::optional<std::int64_t> profileId, std::string order) {
    Rule r;
    r.id = id;
    r.profileId = profileId;
    r.content = "example.com";
    r.ruleTarget = "DIRECT";
    r.order = std::move(order);
    return r;
}

class SetupStateTest : public ::testing::Test {
protected:
    test::DatabaseFixture fx;
    std::unique_ptr<ProviderContainer> container;

    // The profile list is replaced by the one given here, while rules, groups, proxies and scripts
    // come from rows in the fixture's database. Rows and list are separate, so a test that needs a
    // profile in both has to put it in both.
    void make(std::vector<Profile> profiles, std::optional<std::int64_t> currentId = std::nullopt) {
        Config config = Config::realFromJson(nullptr);
        config.currentProfileId = currentId;
        config.patchClashConfig.dns.listen = "0.0.0.0:1053";
        // More keys than a subscription may take: of these five, listen and nameserver are
        // expected to come through, and enable, useHosts and fallbackFilterGeoip are not.
        for (DnsOverrideKey key : {DnsOverrideKey::enable, DnsOverrideKey::listen, DnsOverrideKey::useHosts,
                                   DnsOverrideKey::nameserver, DnsOverrideKey::fallbackFilterGeoip})
            config.patchClashConfig.dnsOverrideKeys.insert(key);
        config.patchClashConfig.tunOverrideKeys.insert(TunOverrideKey::gso);
        std::vector<Override> overrides = buildConfigOverrides(config);
        overrides.push_back(profilesProvider.overrideWithValue(std::move(profiles)));
        container = std::make_unique<ProviderContainer>(std::move(overrides));
    }
    SetupState setupOf(std::optional<std::int64_t> id) {
        // Holds a listener on the provider for as long as the wait lasts. It ends when this
        // function returns, so a test that goes on watching the provider needs a subscription of
        // its own.
        Subscription keep = container->listen(setupStateProvider(id), [](const auto*, const auto&) {});
        return fx.waitTask(container->notifier(setupStateProvider(id)).future());
    }
    // Waits until the row is stored, so a container made afterwards finds it from its first read.
    template <class Comp> void insert(Comp row) { fx.waitTask(fx.db->put(std::move(row))); }
    // Drains while the container still exists, so work that is still pending can finish against
    // it.
    void TearDown() override {
        fx.drain();
        container.reset();
    }
};

TEST_F(SetupStateTest, ASubscriptionTakesTheAppsDnsOverridesAndItsAddedRules) {
    Profile sub = setupProfile(1, ProfileType::url);
    // The last three digits make the rounding visible: 1'700'000'000'123'999 µs is
    // 1'700'000'000'123.999 ms, which rounding to nearest would turn into ...124.
    sub.lastUpdateDate = DateTime(std::chrono::microseconds(1'700'000'000'123'999));
    fx.waitTask(fx.db->profilesDao().put(sub));
    insert(db::toCompanion(setupRule(10, 1, "a")));
    insert(db::toCompanion(setupRule(11, std::nullopt, "b")));
    make({sub});

    const SetupState s = setupOf(1);
    EXPECT_EQ(s.profileId, 1);
    EXPECT_EQ(s.profileLastUpdateDate, 1'700'000'000'123); // floored to milliseconds
    EXPECT_EQ(s.overrides.dnsOverrideKeys,
              (KeySet<DnsOverrideKey>{DnsOverrideKey::listen, DnsOverrideKey::nameserver}));
    EXPECT_EQ(s.overrides.dns.listen, "0.0.0.0:1053");
    EXPECT_EQ(s.overrides.tunOverrideKeys, KeySet<TunOverrideKey>{TunOverrideKey::gso});
    EXPECT_TRUE(s.overrides.proxyProviders.empty());
    // The profile's own rule 10 and the global rule 11 both count. For this kind they arrive as
    // added rules, and the plain rule list stays empty.
    ASSERT_EQ(s.addedRules.size(), 2u);
    EXPECT_TRUE(s.rules.empty());
    EXPECT_FALSE(s.script);
    EXPECT_EQ(s.matchTarget, "Proxy");
    EXPECT_TRUE(s.mitmModules.empty());
}

TEST_F(SetupStateTest, ACustomProfileReadsItsOwnPartsAndNoAddedRules) {
    Profile custom = setupProfile(2, ProfileType::custom);
    custom.overrides.tunOverrideKeys.insert(TunOverrideKey::mtu);
    Profile sub = setupProfile(3, ProfileType::url);
    // With a blank label the profile cannot be named by it, so the host of its URL becomes the
    // key: profile 3 is expected under "lines.example".
    sub.label = " ";
    sub.url = "https://lines.example/s/abc";
    fx.waitTask(fx.db->profilesDao().put(custom));
    fx.waitTask(fx.db->profilesDao().put(sub));
    insert(db::toCompanion(setupRule(20, 2, "a")));
    insert(db::toCompanion(setupRule(21, std::nullopt, "b"))); // global: not the custom profile's
    ProxyGroup group;
    group.profileId = 2;
    group.id = 22;
    group.name = "G";
    group.proxies = std::vector<std::string>{"A"};
    insert(db::toCompanion(group));
    CustomProxy proxy;
    proxy.id = 23;
    proxy.definition = {{"name", "A"}, {"type", "socks5"}};
    insert(db::toCompanion(proxy));
    // Profile 2 dials proxy 23 through group "G", which is read back below as the map entry 23 to
    // "G".
    insert(db::toCompanion(ProxyDialer{2, 23, "G"}));
    make({custom, sub});

    const SetupState s = setupOf(2);
    EXPECT_EQ(s.profileType, ProfileType::custom);
    ASSERT_EQ(s.rules.size(), 1u);
    EXPECT_EQ(s.rules[0].id, 20);
    ASSERT_EQ(s.proxyGroups.size(), 1u);
    ASSERT_EQ(s.appProxies.size(), 1u);
    EXPECT_EQ(s.proxyDialers, (std::map<std::int64_t, std::string>{{23, "G"}}));
    EXPECT_EQ(s.profileProviders, (std::map<std::string, std::int64_t>{{"lines.example", 3}}));
    EXPECT_TRUE(s.addedRules.empty());
    EXPECT_FALSE(s.script);
    EXPECT_FALSE(s.matchTarget);
    EXPECT_FALSE(s.profileLastUpdateDate);
    // Its own overrides with the app's TUN keys folded in.
    EXPECT_TRUE(s.overrides.dnsOverrideKeys.contains(DnsOverrideKey::enable));
    EXPECT_TRUE(s.overrides.tunOverrideKeys.contains(TunOverrideKey::mtu));
    EXPECT_TRUE(s.overrides.tunOverrideKeys.contains(TunOverrideKey::gso));
}

TEST_F(SetupStateTest, AScriptExtendedProfileTakesItsScriptOrNone) {
    Script script;
    script.id = 30;
    script.label = "rewrite";
    insert(db::toCompanion(script));
    Profile withScript = setupProfile(4, ProfileType::file, ExtendType::script);
    withScript.scriptId = 30;
    Profile without = setupProfile(5, ProfileType::file, ExtendType::script);
    // Neither profile is stored in the database. The provider finds them in the overridden list,
    // and just the script row has to exist.
    make({withScript, without});

    const SetupState s = setupOf(4);
    ASSERT_TRUE(s.script);
    EXPECT_EQ(s.script->label, "rewrite");
    EXPECT_TRUE(s.addedRules.empty());
    EXPECT_FALSE(s.matchTarget);
    // The same extend type without a script id gives no script, and the future still completes
    // instead of failing.
    EXPECT_FALSE(setupOf(5).script);
}

TEST_F(SetupStateTest, NoIdGivesTheSettingsOnlyAndOnlyTheProjectionRebuilds) {
    make({});
    const SetupState s = setupOf(std::nullopt);
    EXPECT_FALSE(s.profileId);
    EXPECT_TRUE(s.profileProviders.empty());

    // The subscription inside setupOf has ended, so this one keeps the provider listened to while
    // its builds are counted.
    Subscription keep = container->listen(setupStateProvider(std::nullopt), [](const auto*, const auto&) {});
    const auto builds = container->buildCount(setupStateProvider(std::nullopt));
    // The mode is not among the settings the setup state draws on, so changing it must leave the
    // build count alone.
    container->notifier(patchClashConfigProvider).update([](orbelle::PatchClashConfig p) {
        p.mode = Mode::global;
        return p;
    });
    // Reading brings the provider up to date, so a rebuild that was due has been counted before
    // the comparison.
    container->read(setupStateProvider(std::nullopt));
    EXPECT_EQ(container->buildCount(setupStateProvider(std::nullopt)), builds);
    container->notifier(patchClashConfigProvider).update([](orbelle::PatchClashConfig p) {
        // A DNS override key does belong to the selected settings, so this edit costs exactly one
        // more build.
        p.dnsOverrideKeys.insert(DnsOverrideKey::ipv6);
        return p;
    });
    container->read(setupStateProvider(std::nullopt));
    EXPECT_EQ(container->buildCount(setupStateProvider(std::nullopt)), builds + 1);
}

TEST_F(SetupStateTest, EditingAnotherProfileDoesNotNotifyTheCurrentOne) {
    make({setupProfile(1, ProfileType::url), setupProfile(2, ProfileType::url)}, 1);
    int notified = 0;
    // Counts changes of the selected profile, not of the list it is picked from.
    Subscription s = container->listen(currentProfileProvider, [&](const auto*, const auto&) { ++notified; });
    ASSERT_EQ(container->read(currentProfileProvider)->id, 1);
    // Each edit replaces the whole list, so the list provider changes even when another profile
    // was edited. The current profile's listener stays quiet because the value selected for it
    // compares equal.
    auto edit = [&](std::int64_t id) {
        container->notifier(profilesProvider).update([id](std::vector<Profile> list) {
            for (auto& p : list)
                if (p.id == id) p.label += "!";
            return list;
        });
    };
    edit(2);
    EXPECT_EQ(notified, 0);
    edit(1);
    EXPECT_EQ(notified, 1);
    // A current id missing from the list gives none until such a profile is stored.
    container->notifier(currentProfileIdProvider).setState(7);
    EXPECT_FALSE(container->read(currentProfileProvider));
    // The id is still 7 from above, so adding the profile is enough to make it current.
    container->notifier(profilesProvider).update([](std::vector<Profile> list) {
        list.push_back(setupProfile(7, ProfileType::file));
        return list;
    });
    EXPECT_EQ(container->read(currentProfileProvider)->id, 7);
}

} // namespace
} // namespace orbelle
