// The database-backed lists against a real SQLite file: where new profiles land, rollbacks by
// identity, the label cascades, held-back watched values and the read-back after the last write.
#include "app/database/daos.h"
#include "app/database/row_records.h"
#include "app/l10n/app_localizations.h"
#include "app/providers/database.h"
#include "tests/support/capture_log.h"
#include "tests/support/database_fixture.h"
#include "tests/support/recording_dialogs_host.h"

#include <gtest/gtest.h>

#include <algorithm>

namespace orbelle {
namespace {

// Checks the list notifiers against a real table by comparing two views: list(), the in-memory
// state a put changes at once, and stored(), a fresh query of the rows. A test usually seeds rows
// with store(), calls start() to load them, changes something through the notifier, asserts the
// list immediately and then drains or spins until the table agrees. start() must run before
// list(), because it creates the container. The fixture's secure store can be told to fail or hold
// key writes and reads, which is how the tests provoke rollbacks and overlapping work.
Profile listProfile(std::int64_t id, std::optional<std::int64_t> order, ProfileType type = ProfileType::url,
                    std::string label = {}) {
    Profile p;
    p.id = id;
    p.type = type;
    // Ids make the default labels distinct (7 gives "P7"), so making a label unique only comes
    // into play when a test passes the same label twice.
    p.label = label.empty() ? "P" + std::to_string(id) : std::move(label);
    p.url = type == ProfileType::url ? "https://sub.example/" + std::to_string(id) : "";
    p.order = order;
    return p;
}

std::vector<std::int64_t> listIds(const std::vector<Profile>& profiles) {
    std::vector<std::int64_t> out;
    for (const auto& p : profiles)
        out.push_back(p.id);
    return out;
}

class DatabaseListsTest : public ::testing::Test {
protected:
    // Members are destroyed in reverse order, so the fixture, declared first, outlives the
    // container that works on its database.
    test::DatabaseFixture fx;
    test::RecordingDialogsHost host;
    std::unique_ptr<ProviderContainer> container;

    void SetUp() override { AppLocalizations::load("en"); }

    // The container, once the profile list has loaded what the table holds.
    Profiles& start() {
        container = std::make_unique<ProviderContainer>();
        // Reading the list first builds its provider; the wait then lasts until the stream has a
        // value, so a test does not act on a list that is still loading.
        container->read(profilesProvider);
        EXPECT_TRUE(test::DatabaseFixture::spinUntil(
            [&] { return container->read(profilesStreamProvider).hasValue(); }));
        return container->notifier(profilesProvider);
    }
    std::vector<Profile> list() { return container->read(profilesProvider); }
    // Each call runs a new query and blocks until it ends, so two calls in a row are two separate
    // reads of the table.
    std::vector<Profile> stored() { return fx.waitTask(fx.db->profilesDao().query().get()); }
    // Writes through the DAO and not the notifier, so there is no optimistic change and no label
    // check; this is how a row gets in from outside the list.
    void store(const Profile& p) { fx.waitTask(fx.db->profilesDao().put(p)); }
    void TearDown() override {
        // Work still under way is drained while the container exists; the container goes only
        // afterwards.
        fx.drain();
        container.reset();
    }
};

TEST_F(DatabaseListsTest, NewProfilesLandByOrderThenId) {
    struct LandingCase {
        std::string title;
        std::vector<Profile> before;
        Profile added;
        std::vector<std::int64_t> expected;
    };
    // In the second case order 1 goes in front of order 2, the first that is not smaller. In the
    // third all orders are 1, so id 3 falls between 1 and 5. In the last, 4 has no order: it
    // passes the ordered 1 and settles between 2 and 6.
    const std::vector<LandingCase> cases = {
        {"empty list", {}, listProfile(7, std::nullopt), {7}},
        {"before the first order not smaller",
         {listProfile(1, 0), listProfile(2, 2)},
         listProfile(8, 1),
         {1, 8, 2}},
        {"ties by id", {listProfile(1, 1), listProfile(5, 1)}, listProfile(3, 1), {1, 3, 5}},
        {"without an order: after the ordered, among the rest by id",
         {listProfile(1, 0), listProfile(2, std::nullopt), listProfile(6, std::nullopt)},
         listProfile(4, std::nullopt),
         {1, 2, 4, 6}},
    };
    Profiles& profiles = start();
    for (const LandingCase& c : cases) {
        SCOPED_TRACE(c.title);
        // Replaces only the list in memory. The rows written by earlier cases stay in the table
        // and the "before" profiles never reach it, which is why the final count is one row per
        // case: ids 7, 8, 3 and 4.
        profiles.setState(c.before);
        profiles.put(c.added);
        EXPECT_EQ(listIds(list()), c.expected); // before any wait
        fx.drain();
    }
    EXPECT_TRUE(test::DatabaseFixture::spinUntil([&] { return stored().size() == 4; })); // each one written
}

TEST_F(DatabaseListsTest, ACollidingLabelIsMadeUnique) {
    store(listProfile(1, 0, ProfileType::url, "Home"));
    Profiles& profiles = start();
    ASSERT_EQ(list().size(), 1u);
    profiles.put(listProfile(2, 1, ProfileType::url, "Home"));
    // The newcomer gives way: the stored profile keeps "Home" and the second one gets a numbered
    // suffix. The row must carry the same changed label, or the next load would bring the
    // collision back.
    EXPECT_EQ(list().at(1).label, "Home(1)");
    ASSERT_TRUE(test::DatabaseFixture::spinUntil([&] { return stored().size() == 2; }));
    EXPECT_EQ(stored().at(1).label, "Home(1)");
}

TEST_F(DatabaseListsTest, OnlyTheFailedWriteIsLostAndNothingRollsBackOverALaterPut) {
    Profiles& profiles = start();
    test::CaptureLog log;
    // Both puts carry the same id, so the second is a newer version of the first. Undoing the
    // first put by restoring the list from before it, which was empty, would also throw the second
    // away.
    Profile first = listProfile(1, 0, ProfileType::url, "First");
    // A key is needed for the failure to happen at all: the injected fault sits in the secure
    // store's write, not in SQLite.
    first.ageSecretKey = "age-1";
    Profile second = first;
    second.label = "Second";
    fx.secrets.failNextWrites = 1; // the first put's key write throws
    profiles.put(first);
    profiles.put(second);
    EXPECT_EQ(list().at(0).label, "Second");
    fx.drain();
    ASSERT_TRUE(test::DatabaseFixture::spinUntil([&] { return stored().size() == 1; }));
    EXPECT_EQ(list().at(0).label, "Second");
    EXPECT_EQ(stored().at(0).label, "Second");
    std::size_t failures = 0;
    for (const auto& line : test::warnings(log))
        failures += line.find("Optimistic database write failed: secure store refused the write") !=
                    std::string::npos;
    EXPECT_EQ(failures, 1u);
    ASSERT_EQ(host.banners.size(), 1u);
    EXPECT_EQ(host.banners[0].message, "Failed to save the change; it has been rolled back");
    EXPECT_EQ(host.banners[0].level, BannerLevel::error);
}

TEST_F(DatabaseListsTest, AFailedOnlyWriteRollsBack) {
    // The row has to exist beforehand, so that the rollback has a value to return to.
    store(listProfile(1, 0, ProfileType::url, "Kept"));
    Profiles& profiles = start();
    Profile renamed = list().at(0);
    renamed.label = "Lost";
    renamed.ageSecretKey = "age";
    fx.secrets.failNextWrites = 1;
    profiles.put(renamed); // the key write fails at once, so the rollback may come before put returns
    ASSERT_TRUE(test::DatabaseFixture::spinUntil([&] { return list().at(0).label == "Kept"; }));
    // The label is not a secret, yet it must not reach the row either when the key write that
    // belongs to the same put fails.
    EXPECT_EQ(stored().at(0).label, "Kept");
}

TEST_F(DatabaseListsTest, ASubscriptionsNewLabelReachesCustomProfilesInOneGo) {
    store(listProfile(1, 0, ProfileType::url, "Sub"));
    Profile custom = listProfile(2, 1, ProfileType::custom, "Mine");
    custom.overrides.proxyProviders.emplace_back("Sub", ProxyProviderOptions{});
    store(custom);
    ProxyGroup group;
    group.profileId = 2;
    group.id = 20;
    group.name = "G";
    // "Other" names no profile here and must come through the rename untouched, in its place.
    group.use = std::vector<std::string>{"Sub", "Other"};
    fx.waitTask(fx.db->put(db::toCompanion(group)));

    Profiles& profiles = start();
    ASSERT_EQ(list().size(), 2u);
    Profile sub = list().at(0);
    sub.label = "Sub2";
    profiles.put(sub);
    EXPECT_EQ(list().at(1).overrides.proxyProviders.front().first, "Sub2"); // at once
    fx.drain();
    // The wait looks at the subscription's label only, and the reads after it do not wait. They
    // pass only if the custom profile and the group were changed no later than that label.
    ASSERT_TRUE(test::DatabaseFixture::spinUntil([&] { return stored().at(0).label == "Sub2"; }));
    EXPECT_EQ(stored().at(1).overrides.proxyProviders.front().first, "Sub2");
    auto groups = fx.waitTask(fx.db->proxyGroupsDao().query(2).get());
    EXPECT_EQ(groups.at(0).use, (std::vector<std::string>{"Sub2", "Other"}));

    // A custom profile's own label is nobody's provider name.
    Profile mine = list().at(1);
    mine.label = "Mine2";
    profiles.put(mine);
    fx.drain();
    ASSERT_TRUE(test::DatabaseFixture::spinUntil([&] { return stored().at(1).label == "Mine2"; }));
    groups = fx.waitTask(fx.db->proxyGroupsDao().query(2).get());
    EXPECT_EQ(groups.at(0).use, (std::vector<std::string>{"Sub2", "Other"}));
    EXPECT_EQ(stored().at(1).overrides.proxyProviders.front().first, "Sub2");
}

TEST_F(DatabaseListsTest, ReorderWritesOnlyRenumberedProfiles) {
    for (std::int64_t id : {1, 2, 3})
        store(listProfile(id, id + 4)); // stored orders 5, 6, 7
    Profiles& profiles = start();
    std::vector<Profile> numbered = list();
    // Gives each profile its own position as order, 0 to 2, while the table still holds 5 to 7.
    for (std::size_t i = 0; i < numbered.size(); ++i)
        numbered[i].order = static_cast<std::int64_t>(i);
    // Every order already equals its position, so there is nothing to renumber and nothing to
    // write. The old numbers left in the table are the proof.
    profiles.reorder(numbered);
    EXPECT_EQ(list(), numbered);
    fx.drain();
    for (const Profile& p : stored())
        EXPECT_EQ(p.order, p.id + 4) << "written although its order was already right";

    // Now each profile moves: 3 goes from order 2 to 0, 1 from 0 to 1 and 2 from 1 to 2, so all
    // three rows must be written.
    profiles.reorder({numbered[2], numbered[0], numbered[1]});
    EXPECT_EQ(listIds(list()), (std::vector<std::int64_t>{3, 1, 2}));
    ASSERT_TRUE(test::DatabaseFixture::spinUntil([&] { return listIds(stored()) == listIds(list()); }));
    // Uses each stored order as an index into the list. A leftover order such as 5 would make at()
    // throw.
    for (const Profile& p : stored())
        EXPECT_EQ(p.order, list().at(static_cast<std::size_t>(*p.order)).order);
}

TEST_F(DatabaseListsTest, DeletingAnUnknownIdStillDeletesTheRow) {
    store(listProfile(9, 0));
    Profiles& profiles = start();
    profiles.setState({listProfile(1, 0)}); // the list does not know 9
    fx.waitTask(profiles.del(9));
    // The database's read-back may already have replaced the list the test set; 9 is never back.
    const std::vector<std::int64_t> ids = listIds(list());
    EXPECT_EQ(std::find(ids.begin(), ids.end(), 9), ids.end());
    fx.drain();
    EXPECT_TRUE(stored().empty());
}

TEST_F(DatabaseListsTest, WatchedValuesWaitForTheWritesAndOneReadBackFollows) {
    // The key makes every read of this row go through the secure store, which lets the read gate
    // below hold it.
    Profile a = listProfile(1, 0);
    a.ageSecretKey = "age-a";
    store(a);
    Profiles& profiles = start();
    // Listening starts after the load, so only later changes are recorded.
    std::vector<std::vector<std::int64_t>> seen;
    Subscription watching =
        container->listen(profilesProvider, [&](const auto*, const std::vector<Profile>& next) {
            seen.push_back(listIds(next));
        });

    fx.secrets.writeGate.emplace(); // the next write stays pending
    Profile renamed = a;
    renamed.label = "A2";
    profiles.put(renamed);
    // Someone else writes a row while the put is pending: its watched value is held back.
    fx.waitTask(fx.db->profilesDao().put(listProfile(5, 1)));
    fx.drain();
    EXPECT_EQ(listIds(list()), std::vector<std::int64_t>{1});

    // The write ends while a read-back is under way... that read-back meets a new write.
    fx.secrets.readGate.emplace();
    test::GatedSecureStore::open(fx.secrets.writeGate);
    // The first put has ended; its read-back and the watch wait at the read gate.
    ASSERT_TRUE(test::DatabaseFixture::spinUntil([&] { return fx.secrets.heldReads == 2; }));
    // A fresh gate keeps the second put pending while the held reads are let go, so what they
    // bring is already out of date.
    fx.secrets.writeGate.emplace();
    Profile again = renamed;
    again.label = "A3";
    profiles.put(again);
    test::GatedSecureStore::open(fx.secrets.readGate);
    fx.drain();
    EXPECT_EQ(listIds(list()), std::vector<std::int64_t>{1}) << "the overtaken read-back was dropped";

    test::GatedSecureStore::open(fx.secrets.writeGate);
    ASSERT_TRUE(test::DatabaseFixture::spinUntil([&] { return list().size() == 2; }));
    EXPECT_EQ(list().at(0).label, "A3");
    // No value in between: the two puts, then the one read-back with the other row.
    EXPECT_EQ(seen, (std::vector<std::vector<std::int64_t>>{{1}, {1}, {1, 5}}));
}

TEST_F(DatabaseListsTest, TheAgeKeyLivesInTheSecureStoreOnly) {
    Profiles& profiles = start();
    Profile p = listProfile(3, 0);
    p.ageSecretKey = "AGE-SECRET-KEY-1XYZ";
    profiles.put(p);
    ASSERT_TRUE(test::DatabaseFixture::spinUntil([&] { return stored().size() == 1; }));
    EXPECT_EQ(fx.secrets.peek(db::ageSecretKeyEntry(3)), "AGE-SECRET-KEY-1XYZ");
    // Plain SQL goes round the DAO, which puts the key back into the profile it returns and would
    // hide what the column holds.
    auto column = fx.waitTask(fx.db->read([](db::Connection& c) {
        return c.query("SELECT age_secret_key AS k FROM profiles").at(0).isNull("k");
    }));
    EXPECT_TRUE(column);
    EXPECT_EQ(stored().at(0).ageSecretKey, "AGE-SECRET-KEY-1XYZ");
}

TEST_F(DatabaseListsTest, ARuleProvidersNewLabelReachesCustomRulesAndOverrides) {
    Profile custom = listProfile(2, 0, ProfileType::custom, "Mine");
    store(custom);
    ClashProvider provider;
    provider.id = 30;
    provider.label = "ads";
    provider.url = "https://rules.example/ads.yaml";
    fx.waitTask(fx.db->put(db::toCompanion(provider)));
    Rule rule;
    rule.id = 40;
    rule.profileId = 2;
    rule.ruleAction = RuleAction::RULE_SET;
    // The rule names its provider by label, not by id, so a rename that left rules alone would
    // break the link.
    rule.ruleProvider = "ads";
    rule.ruleTarget = "REJECT";
    fx.waitTask(fx.db->put(db::toCompanion(rule)));

    start();
    Subscription keep = container->listen(clashProvidersProvider, [](const auto*, const auto&) {});
    ASSERT_TRUE(test::DatabaseFixture::spinUntil(
        [&] { return container->notifier(clashProvidersProvider).list().size() == 1; }));
    // The id stays 30, so this put is a rename of the stored provider and not a second one.
    provider.label = "adblock";
    container->notifier(clashProvidersProvider).put(provider);
    EXPECT_EQ(container->notifier(clashProvidersProvider).list().at(0).label, "adblock");
    // Each round queries the rules again, since the rename reaches them with the write and not
    // with the change in memory.
    ASSERT_TRUE(test::DatabaseFixture::spinUntil([&] {
        auto rules = fx.waitTask(fx.db->rulesDao().queryProfileRules(2).get());
        return rules.at(0).ruleProvider == std::optional<std::string>("adblock");
    }));
    auto providers = fx.waitTask(fx.db->clashProvidersDao().query().get());
    EXPECT_EQ(providers.at(0).label, "adblock");
}

} // namespace
} // namespace orbelle
