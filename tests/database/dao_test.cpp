/*
 * Runs the data access objects against a database file in a temporary directory, with an in-memory
 * store for the secrets. The tests write records through their companions or the profile DAO, read
 * them back through the DAO queries and compare order, content and what a deletion takes with it.
 * Raw SQL puts in states the typed writes do not produce, such as damaged JSON, and looks at
 * columns the records hide. The calls are asynchronous, and the fixture's helpers wait for each
 * one, so the steps of a test run in the order they are written.
 */
#include "app/common/secure_store.h"
#include "app/common/snowflake.h"
#include "app/database/daos.h"
#include "app/database/row_records.h"
#include "tests/support/capture_log.h"
#include "tests/support/temp_dir.h"
#include "tests/support/wait_task.h"

#include "tests/support/path_task.h"
#include <QCoreApplication>
#include <QElapsedTimer>
#include <gtest/gtest.h>

namespace orbelle::db {
namespace {

using test::pathTask;

class DaoTest : public ::testing::Test {
protected:
    test::TempDir dir;
    MemorySecureStore secrets;
    // Declared last so that it is destroyed first: it holds a pointer to the secret store and
    // works on a file in the directory above.
    std::unique_ptr<Database> db;

    void SetUp() override {
        std::string p = (dir.path() / "database.sqlite").string();
        // The path is given as a function that returns a task. It keeps its own copy of the
        // string, because the local one ends with SetUp().
        db = std::make_unique<Database>([p] { return pathTask(p); }, &secrets);
    }
    template <class T> std::vector<T> get(const Query<T>& q) { return test::waitTask(q.get()); }
    // Waits for the write to finish and hands on the result of fn, so a read on the next line sees
    // the change.
    template <class F> auto write(F fn) { return test::waitTask(db->write(std::move(fn))); }
    template <class F> auto read(F fn) { return test::waitTask(db->read(std::move(fn))); }
    // The text is pasted into the statement as it stands, so a caller can add a condition, as in
    // "profiles WHERE age_secret_key IS NOT NULL".
    std::int64_t count(const std::string& table) {
        return read([table](Connection& c) {
            return c.query("SELECT COUNT(*) AS n FROM " + table).at(0).integer("n");
        });
    }
    // Runs the event loop so that watch callbacks can arrive. It gives up after 3 s without
    // reporting anything; the check after the call is what fails then.
    void settle(const std::function<bool()>& done) {
        QElapsedTimer t;
        t.start();
        while (!done() && t.elapsed() < 3000)
            QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    }
    // Goes through the DAO, not through a bare companion, because the DAO also puts the age key
    // into the secure store.
    void putProfile(const Profile& p) { test::waitTask(db->profilesDao().put(p)); }
};

// Label and address are derived from the id, so two profiles never compare equal by accident.
// Without an order the profile is listed after those that have one.
Profile profile(std::int64_t id, std::optional<std::int64_t> order = std::nullopt) {
    Profile p;
    p.id = id;
    p.type = ProfileType::url;
    p.label = "P" + std::to_string(id);
    p.url = "https://sub/" + std::to_string(id);
    p.order = order;
    return p;
}

// Keeps the order of the list, so comparing the ids checks the sorting as well as the content.
template <class T> std::vector<std::int64_t> idsOf(const std::vector<T>& items) {
    std::vector<std::int64_t> out;
    for (const auto& item : items)
        out.push_back(item.id);
    return out;
}

// A rule names its subject either in content or, for RULE_SET, in provider. Without a profile id
// it is a global rule.
Rule rule(std::int64_t id, std::optional<std::int64_t> profileId, RuleAction action,
          std::optional<std::string> order = {}, std::optional<std::string> content = {},
          std::optional<std::string> provider = {}) {
    Rule r;
    r.id = id;
    r.profileId = profileId;
    r.ruleAction = action;
    r.content = std::move(content);
    r.ruleProvider = std::move(provider);
    r.ruleTarget = "DIRECT";
    r.order = std::move(order);
    return r;
}

// ---- profiles ------------------------------------------------------------------------------------

TEST_F(DaoTest, ProfilesListInStoredOrderAndRoundTrip) {
    // Saved out of order on purpose. Orders 1 and 2 put 9 before 5, and the two without an order
    // follow by id, which gives 9, 5, 1, 3.
    putProfile(profile(5, 2));
    putProfile(profile(3));
    putProfile(profile(9, 1));
    putProfile(profile(1));
    auto profiles = get(db->profilesDao().query());
    EXPECT_EQ(idsOf(profiles), (std::vector<std::int64_t>{9, 5, 1, 3}));
    // The comparison in memory has to agree with the sorting of the query, so sorting by it must
    // leave the list as it is.
    auto sorted = profiles;
    std::sort(sorted.begin(), sorted.end(),
              [](const Profile& a, const Profile& b) { return ProfilesDao::compare(a, b) < 0; });
    EXPECT_EQ(sorted, profiles);

    Profile full = profile(7);
    full.type = ProfileType::custom;
    // The record counts in microseconds and the column in milliseconds: 1500000 becomes 1500. The
    // value is a whole number of milliseconds, so it comes back unchanged.
    full.autoUpdateDuration = std::chrono::microseconds{1500000};
    full.selectedMap = {{"G", "a"}};
    full.unfoldSet = {"G"};
    full.subscriptionInfo = SubscriptionInfo{1, 2, 3, 4};
    full.overrides.ntpOverrideKeys.insert(NtpOverrideKey::server);
    full.lastUpdateDate = fromEpochSeconds(1700000000);
    putProfile(full);
    EXPECT_EQ(read([](Connection& c) {
                  return c.query("SELECT auto_update_duration_millis AS m FROM profiles WHERE id = 7")
                      .at(0)
                      .integer("m");
              }),
              1500);
    auto one = test::waitTask(db->profilesDao().get(7).getSingleOrNull());
    ASSERT_TRUE(one);
    EXPECT_EQ(*one, full);
    // Profile 7 is the one saved with the type custom; the other four have the type url.
    EXPECT_EQ(get(db->profilesDao().customIds()), std::vector<std::int64_t>{7});
    EXPECT_FALSE(test::waitTask(db->profilesDao().get(42).getSingleOrNull()));

    // Default overrides are stored as NULL and read back as the default.
    EXPECT_TRUE(read([](Connection& c) {
        return c.query("SELECT overrides FROM profiles WHERE id = 5").at(0).isNull("overrides");
    }));
    EXPECT_EQ(get(db->profilesDao().get(5)).at(0).overrides, ProfileOverrides{});
}

TEST_F(DaoTest, AgeKeysLiveInTheSecureStoreOnly) {
    Profile p = profile(11);
    p.ageSecretKey = "AGE-SECRET-KEY-1QQQ";
    putProfile(p);
    EXPECT_TRUE(read([](Connection& c) {
        return c.query("SELECT age_secret_key FROM profiles").at(0).isNull("age_secret_key");
    }));
    EXPECT_EQ(secrets.peek(ageSecretKeyEntry(11)), "AGE-SECRET-KEY-1QQQ");
    EXPECT_EQ(get(db->profilesDao().query()).at(0).ageSecretKey, "AGE-SECRET-KEY-1QQQ");

    // A key an older build kept in the column is read until the profile is saved again.
    write([](Connection& c) {
        // Writing the companion directly leaves the secure store alone, and the statement after it
        // then puts a key in the column, where the DAO would have left NULL.
        put(c, toCompanion(profile(12)));
        c.execute("UPDATE profiles SET age_secret_key = ? WHERE id = 12",
                  {std::string("AGE-SECRET-KEY-1OLD")});
    });
    EXPECT_EQ(get(db->profilesDao().get(12)).at(0).ageSecretKey, "AGE-SECRET-KEY-1OLD");
    // Saving what was just read moves the key: afterwards the store has it and the column is NULL
    // in all rows.
    putProfile(get(db->profilesDao().get(12)).at(0));
    EXPECT_EQ(secrets.peek(ageSecretKeyEntry(12)), "AGE-SECRET-KEY-1OLD");
    EXPECT_EQ(count("profiles WHERE age_secret_key IS NOT NULL"), 0);

    // An empty key removes the entry; deleting the profile removes it too.
    p.ageSecretKey.clear();
    putProfile(p);
    EXPECT_FALSE(secrets.peek(ageSecretKeyEntry(11)));
    EXPECT_EQ(get(db->profilesDao().get(11)).at(0).ageSecretKey, "");
    // The result is the number of profiles deleted.
    EXPECT_EQ(test::waitTask(db->deleteProfile(12)), 1);
    EXPECT_FALSE(secrets.peek(ageSecretKeyEntry(12)));
    // Both entries are gone by different ways, the first by saving an empty key and the second by
    // deleting its profile.
    EXPECT_EQ(secrets.size(), 0u);
}

TEST_F(DaoTest, DamagedRowsAreSkippedAndLogged) {
    putProfile(profile(1));
    putProfile(profile(2));
    write([](Connection& c) {
        // Each damaged row has a good one beside it, so the test shows that one bad row costs just
        // itself and not the whole list.
        c.execute("UPDATE profiles SET extend_type = 'override' WHERE id = 1");
        put(c, toCompanion(CustomProxy{1, Json{{"name", "ok"}}, "a0", {}}));
        put(c, toCompanion(CustomProxy{2, Json{{"name", "bad"}}, "a1", {}}));
        // The row is first written properly and then damaged, because a companion takes a JSON
        // value and could not carry this text.
        c.execute("UPDATE custom_proxies SET definition = 'not json' WHERE id = 2");
        put(c, IconSetsCompanion::insert("good", "u", {}));
        put(c, IconSetsCompanion::insert("bad", "u", {}));
        // The first icon is fine and the second is a number. One bad element is enough to drop the
        // whole set.
        c.execute("UPDATE icon_sets SET icons = '[{\"name\":\"a\",\"url\":\"b\"}, 3]' WHERE name = 'bad'");
    });
    // Created before the queries because the rows are judged when they are read, not when they are
    // written.
    test::CaptureLog log;
    EXPECT_EQ(idsOf(get(db->profilesDao().query())), std::vector<std::int64_t>{2});
    // The full line names the table and the reason, so a user's log shows which value could not be
    // read.
    EXPECT_TRUE(
        log.contains("[APP] Skipped unreadable profiles row: \"override\" is not a value of ExtendType"));
    EXPECT_EQ(idsOf(get(db->customProxiesDao().query())), std::vector<std::int64_t>{1});
    EXPECT_TRUE(log.containsSubstring("[APP] Skipped unreadable custom_proxies row: "));
    auto sets = get(db->iconSetsDao().query());
    ASSERT_EQ(sets.size(), 1u);
    EXPECT_EQ(sets[0].name, "good");
    EXPECT_TRUE(log.containsSubstring("[APP] Skipped unreadable icon_sets row: "));
}

// ---- scripts, providers, icon sets, MITM modules, custom proxies, dialers --------------------------

TEST_F(DaoTest, ContentTablesListByOrderThenId) {
    // The same three ids and orders go into four tables, so that one expected list serves them
    // all: 9 has order 1, 5 has order 2, and 3 has none and comes last.
    write([](Connection& c) {
        for (auto [id, order] :
             {std::pair<std::int64_t, std::optional<std::int64_t>>{5, 2}, {3, std::nullopt}, {9, 1}}) {
            put(c, toCompanion(Script{id, "s", fromEpochSeconds(id), std::nullopt, order}));
            IconSet set{id, "i", "u", {{"a", "https://a"}}, std::nullopt, order};
            put(c, toCompanion(set));
            MitmModule m;
            m.id = id;
            m.name = "m";
            m.order = order;
            m.arguments = {{"k", "v"}};
            put(c, toCompanion(m));
            ClashProvider p;
            p.id = id;
            p.label = "r";
            p.url = "u";
            p.order = order;
            p.behavior = RuleProviderBehavior::domain;
            put(c, toCompanion(p));
        }
        // A proxy provider row, and a rule provider without behavior and format.
        put(c, "clash_providers",
            {{"id", std::int64_t{20}},
             {"kind", std::string("proxy")},
             {"label", std::string("x")},
             {"url", std::string("u")}});
        // Written column by column, because a record would fill in the behavior and the format
        // that have to be missing here.
        put(c, "clash_providers",
            {{"id", std::int64_t{21}},
             {"kind", std::string("rule")},
             {"label", std::string("y")},
             {"url", std::string("u")}});
    });
    const std::vector<std::int64_t> expected{9, 5, 3};
    EXPECT_EQ(idsOf(get(db->scriptsDao().query())), expected);
    EXPECT_EQ(idsOf(get(db->iconSetsDao().query())), expected);
    auto modules = get(db->mitmModulesDao().query());
    EXPECT_EQ(idsOf(modules), expected);
    EXPECT_EQ(modules[0].arguments, (OrderedMap<std::string>{{"k", "v"}}));
    auto providers = get(db->clashProvidersDao().query());
    // Row 20 is left out because of its kind. Rows 3 and 21 both have no order and therefore
    // follow by id.
    EXPECT_EQ(idsOf(providers), (std::vector<std::int64_t>{9, 5, 3, 21}));
    EXPECT_EQ(providers[0].behavior, RuleProviderBehavior::domain);
    // The columns left empty above are read as classical and yaml.
    EXPECT_EQ(providers[3].behavior, RuleProviderBehavior::classical);
    EXPECT_EQ(providers[3].format, RuleProviderFormat::yaml);
    auto script = get(db->scriptsDao().get(5));
    ASSERT_EQ(script.size(), 1u);
    EXPECT_EQ(script[0].lastUpdateTime, fromEpochSeconds(5));
}

// The fixture must set each field apart from its default, so that a field the conversions drop or
// mix up shows in the round trip.
template <class T> void expectEveryFieldSet(const T& record) {
    // Compares by JSON keys, so a field added to a record and to its JSON form is checked here
    // without a change to this function. The test then fails until the fixture sets that field.
    const Json given = toJson(record);
    const Json fresh = toJson(T{});
    for (const auto& [key, value] : given.items())
        EXPECT_NE(value, fresh[key]) << "the fixture leaves " << key << " at its default";
}

TEST_F(DaoTest, EveryFieldOfAConvertedRecordRoundTrips) {
    Profile p = profile(4, 8);
    p.currentGroupName = "G";
    p.ageSecretKey = "AGE-SECRET-KEY-1ROUND";
    p.lastUpdateDate = fromEpochSeconds(1700000000);
    p.autoUpdateDuration = std::chrono::microseconds{2000000};
    p.subscriptionInfo = SubscriptionInfo{1, 2, 3, 4};
    p.autoUpdate = false;
    p.selectedMap = {{"G", "a"}};
    p.unfoldSet = {"G"};
    p.extendType = ExtendType::script;
    p.scriptId = 2;
    p.matchTarget = "PROXY";
    p.overrides.ntpOverrideKeys.insert(NtpOverrideKey::server);
    // The values are given by position, so they depend on the order in which the record declares
    // its fields.
    const MitmModule m{
        5, "m", "d", "https://m", true, 1, {{"k", "v"}}, {{"r", "s"}}, "ios", 3, fromEpochSeconds(9)};
    const ClashProvider r{6, "r", "https://r", RuleProviderBehavior::domain, RuleProviderFormat::mrs, 2};
    const CustomProxy x{7, Json{{"name", "x"}}, "a0", {ProxyField::sni}};
    expectEveryFieldSet(p);
    expectEveryFieldSet(m);
    expectEveryFieldSet(r);
    expectEveryFieldSet(x);

    // The profile takes the way through the DAO because its age key is not kept in the row. The
    // other three are complete in their companions.
    putProfile(p);
    write([&](Connection& c) {
        put(c, toCompanion(m));
        put(c, toCompanion(r));
        put(c, toCompanion(x));
    });
    auto profileRead = test::waitTask(db->profilesDao().get(4).getSingleOrNull());
    ASSERT_TRUE(profileRead);
    // Compares whole records, so one lost or swapped field is enough to fail.
    EXPECT_EQ(*profileRead, p);
    EXPECT_EQ(get(db->mitmModulesDao().query()), std::vector<MitmModule>{m});
    EXPECT_EQ(get(db->clashProvidersDao().query()), std::vector<ClashProvider>{r});
    EXPECT_EQ(get(db->customProxiesDao().query()), std::vector<CustomProxy>{x});
}

TEST_F(DaoTest, CustomProxiesAndDialers) {
    putProfile(profile(1));
    write([](Connection& c) {
        // This proxy has no order key. It is saved first and has the lowest id, yet it has to come
        // last in the list.
        CustomProxy a{1,
                      Json{{"name", "a"}, {"type", "ss"}},
                      std::nullopt,
                      {ProxyField::skipCertVerify, ProxyField::sni}};
        CustomProxy b{2, Json{{"name", "b"}}, "a1", {}};
        CustomProxy d{3, Json{{"name", "d"}}, "a0", {}};
        for (const auto& p : {a, b, d})
            put(c, toCompanion(p));
        // One name in the list is unknown. It is dropped when the row is read, while the two known
        // ones beside it are kept and the row is not skipped.
        c.execute(
            R"(UPDATE custom_proxies SET empty_options = '["sni","noSuchField","skipCertVerify"]' WHERE id = 1)");
        // The first number is the profile and the second the proxy, so profile 1 has two dialers
        // and profile 2 has none.
        put(c, toCompanion(ProxyDialer{1, 1, "b"}));
        put(c, toCompanion(ProxyDialer{1, 2, "d"}));
    });
    auto proxies = get(db->customProxiesDao().query());
    EXPECT_EQ(idsOf(proxies), (std::vector<std::int64_t>{3, 2, 1})); // by key, no key last
    EXPECT_EQ(proxies[2].emptyOptions, (KeySet<ProxyField>{ProxyField::sni, ProxyField::skipCertVerify}));
    EXPECT_EQ(proxies[2].definition, (Json{{"name", "a"}, {"type", "ss"}}));
    EXPECT_TRUE(get(db->proxyDialersDao().query(2)).empty());

    std::vector<std::size_t> sizes;
    // The callback adds to sizes, which is declared earlier and so outlives the subscription. Each
    // delivery leaves one entry, and the test can count them.
    Subscription watch = db->proxyDialersDao().query(1).watch(
        [&](const std::vector<ProxyDialer>& d) { sizes.push_back(d.size()); });
    // The first delivery comes without any change and carries the two rows that are already there.
    settle([&] { return sizes.size() == 1; });
    EXPECT_EQ(sizes, std::vector<std::size_t>{2});
    // Deletes from another table than the one watched. The dialer goes with its proxy, and the
    // watch has to notice that as well.
    write([](Connection& c) { remove(c, "custom_proxies", "id = ?", {std::int64_t{1}}); });
    settle([&] { return sizes.size() == 2; });
    EXPECT_EQ(sizes.back(), 1u);
    test::waitTask(db->deleteProfile(1));
    settle([&] { return sizes.size() == 3; });
    EXPECT_EQ(sizes.back(), 0u);
    // Proxies 2 and 3 remain: deleting a profile takes its dialers but not the proxies they point
    // to.
    EXPECT_EQ(count("custom_proxies"), 2);
}

// ---- rules and proxy groups ------------------------------------------------------------------------

TEST_F(DaoTest, RulesInForceForAProfile) {
    putProfile(profile(1));
    putProfile(profile(2));
    write([](Connection& c) {
        // Rules 10 and 11 are global and 20 to 22 belong to profile 1, which has rule 10 switched
        // off. Both kinds contain a rule without an order key.
        put(c, toCompanion(rule(10, std::nullopt, RuleAction::DOMAIN, "a0", "g.com")));
        put(c, toCompanion(rule(11, std::nullopt, RuleAction::DOMAIN, std::nullopt, "g2.com")));
        put(c, toCompanion(rule(20, 1, RuleAction::DOMAIN, "z9", "p.com")));
        put(c, toCompanion(rule(21, 1, RuleAction::DOMAIN, std::nullopt, "p2.com")));
        put(c, toCompanion(rule(22, 1, RuleAction::DOMAIN, "a5", "p3.com")));
        put(c, toCompanion(DisabledRule{1, 10}));
    });
    // The profile's own rules come first, by key: 22 (a5), 20 (z9), then 21 without one. The
    // global rules follow, and 10 is missing because this profile disabled it.
    EXPECT_EQ(idsOf(get(db->rulesDao().queryAddedRules(1))), (std::vector<std::int64_t>{22, 20, 21, 11}));
    // Profile 2 has no rules of its own and disabled nothing, so it gets both global ones.
    EXPECT_EQ(idsOf(get(db->rulesDao().queryAddedRules(2))), (std::vector<std::int64_t>{10, 11}));
    EXPECT_EQ(idsOf(get(db->rulesDao().queryProfileRules(1))), (std::vector<std::int64_t>{22, 20, 21}));
    // The plain global list takes no notice of what a profile has disabled.
    EXPECT_EQ(idsOf(get(db->rulesDao().queryGlobalRules())), (std::vector<std::int64_t>{10, 11}));
    EXPECT_EQ(get(db->rulesDao().queryGlobalRules()).at(0),
              rule(10, std::nullopt, RuleAction::DOMAIN, "a0", "g.com"));

    // Deleting a global rule removes its disabled pairs; deleting the profile its rules.
    write([](Connection& c) { remove(c, "rules", "id = ?", {std::int64_t{10}}); });
    EXPECT_EQ(count("disabled_rules"), 0);
    test::waitTask(db->deleteProfile(1));
    EXPECT_EQ(idsOf(get(db->rulesDao().queryAddedRules(2))), std::vector<std::int64_t>{11});
    // Rule 10 was removed by hand and rules 20 to 22 went with their profile, which leaves 11.
    EXPECT_EQ(count("rules"), 1);

    // A plain query fails as a whole on an unreadable row.
    write([](Connection& c) { c.execute("UPDATE rules SET rule_action = 'DOMAIN-SUFFIX'"); });
    // The lists of profiles, proxies and icon sets skip such a row and log it; here a caller has
    // to be ready for an exception.
    EXPECT_ANY_THROW(get(db->rulesDao().queryGlobalRules()));
}

TEST_F(DaoTest, RenamingARuleProviderFollowsEveryReferenceAndNothingElse) {
    putProfile(profile(1));
    putProfile(profile(2));
    putProfile(profile(3));
    write([](Connection& c) {
        // A provider can be named in two places: in its own column, as here, or inside the text of
        // a combined rule, as in the next one.
        put(c, toCompanion(rule(1, 1, RuleAction::RULE_SET, "a0", std::nullopt, "A")));
        put(c, toCompanion(rule(2, 1, RuleAction::AND, "a1", "((RULE-SET,A),(DOMAIN,x.com))")));
        put(c, toCompanion(
                   rule(3, 1, RuleAction::AND, "a2", "((RULE-SET,AB),(DOMAIN,x.com))"))); // a longer name
        put(c, toCompanion(rule(4, std::nullopt, RuleAction::RULE_SET, "a3", std::nullopt, "A"))); // global
        put(c, toCompanion(rule(5, 2, RuleAction::RULE_SET, "a4", std::nullopt, "A")));
        put(c, toCompanion(rule(6, 3, RuleAction::RULE_SET, "a5", std::nullopt, "A"))); // not listed
        // LIKE wildcards in a name are literal.
        put(c, toCompanion(rule(7, 1, RuleAction::OR, "a6", "((RULE-SET,X_Y),(DOMAIN,y.com))")));
        put(c, toCompanion(rule(8, 1, RuleAction::OR, "a7", "((RULE-SET,XzY),(DOMAIN,y.com))")));
    });
    auto& dao = db->rulesDao();
    // The arguments are the profiles, the new name and the old one. The 3 changed rules are 1, 2
    // and 5; rule 4 is global, and rule 6 belongs to a profile that is not listed.
    EXPECT_EQ(test::waitTask(dao.renameRuleProvider({1, 2}, "B", "A")), 3);
    // Gives the provider column if it is set and otherwise the content, so one helper serves both
    // kinds of rule.
    auto byId = [&](std::int64_t id) {
        return read([id](Connection& c) {
            auto row = c.query("SELECT content, rule_provider FROM rules WHERE id = ?", {id}).at(0);
            return row.optText("rule_provider").value_or(row.optText("content").value_or(""));
        });
    };
    EXPECT_EQ(byId(1), "B");
    EXPECT_EQ(byId(2), "((RULE-SET,B),(DOMAIN,x.com))");
    EXPECT_EQ(byId(3), "((RULE-SET,AB),(DOMAIN,x.com))");
    EXPECT_EQ(byId(4), "A");
    EXPECT_EQ(byId(5), "B");
    EXPECT_EQ(byId(6), "A");
    // As a LIKE pattern the underscore would stand for any one character, and X_Y would find XzY
    // too. The count of 1 and the unchanged rule 8 show that it does not.
    EXPECT_EQ(test::waitTask(dao.renameRuleProvider({1}, "W", "X_Y")), 1);
    EXPECT_EQ(byId(7), "((RULE-SET,W),(DOMAIN,y.com))");
    EXPECT_EQ(byId(8), "((RULE-SET,XzY),(DOMAIN,y.com))");
    // No profiles means no changes. An empty list must not be taken as "all profiles", although
    // rules with the provider B exist at this point.
    EXPECT_EQ(test::waitTask(dao.renameRuleProvider({}, "C", "B")), 0);
    EXPECT_EQ(byId(1), "B");
}

// An absent use list is different from an empty one, so it is passed as an optional. The options
// stay unset unless a test sets them.
ProxyGroup group(std::int64_t id, std::int64_t profileId, std::optional<std::vector<std::string>> use,
                 std::optional<std::string> order = {}) {
    ProxyGroup g;
    g.id = id;
    g.profileId = profileId;
    g.name = "G" + std::to_string(id);
    g.type = GroupType::URLTest;
    g.proxies = std::vector<std::string>{"n1", "n2"};
    g.use = std::move(use);
    g.order = std::move(order);
    return g;
}

TEST_F(DaoTest, ProxyGroupsStoreTheirOptionsInTheDefinition) {
    putProfile(profile(1));
    ProxyGroup g = group(1, 1, std::nullopt, "a0");
    g.lazy = true;
    // Set to false, not left unset: the stored definition has to keep that difference.
    g.hidden = false;
    write([g](Connection& c) { put(c, toCompanion(g)); });
    auto stored =
        read([](Connection& c) { return c.query("SELECT type, definition FROM proxy_groups").at(0); });
    EXPECT_EQ(stored.text("type"), "url-test");
    // Only options that were set are written, and false counts as set. The type has a column of
    // its own and is not repeated here.
    EXPECT_EQ(stored.text("definition"), R"({"lazy":true,"hidden":false})"); // no interval, no column values
    auto groups = get(db->proxyGroupsDao().query(1));
    ASSERT_EQ(groups.size(), 1u);
    EXPECT_EQ(groups[0], g);
    // An option missing from the definition comes back unset, not as zero.
    EXPECT_FALSE(groups[0].interval);

    // A damaged option is dropped; the columns are kept.
    write([](Connection& c) {
        // lazy gets text where a truth value belongs, and hidden beside it stays valid, so the
        // test can see that one is dropped and the other kept.
        c.execute(R"(UPDATE proxy_groups SET definition = '{"lazy":"yes","hidden":true}')");
    });
    test::CaptureLog log;
    groups = get(db->proxyGroupsDao().query(1));
    EXPECT_FALSE(groups.at(0).lazy);
    EXPECT_EQ(groups.at(0).hidden, true);
    EXPECT_EQ(groups.at(0).name, "G1");
    EXPECT_TRUE(log.containsSubstring("Discarded damaged proxy group options values lazy: "));

    ProxyGroup orphan = g;
    orphan.profileId.reset();
    // The conversion itself refuses a group without a profile, before anything reaches the
    // database.
    EXPECT_THROW(toCompanion(orphan), std::invalid_argument);
}

TEST_F(DaoTest, RenamingAProviderInGroupUse) {
    putProfile(profile(1));
    putProfile(profile(2));
    // The name occurs twice, so a rename that stopped at the first match would show.
    ProxyGroup a = group(1, 1, std::vector<std::string>{"A", "B", "A"}, "a0");
    // The positions are stored by provider name, so the keys have to be renamed along with the
    // list: {A: 1, B: 0} becomes {C: 1, B: 0}.
    a.usePosition = OrderedMap<std::int64_t>{{"A", 1}, {"B", 0}};
    a.interval = 300;
    ProxyGroup plain = group(2, 1, std::nullopt, "a1");
    ProxyGroup other = group(3, 2, std::vector<std::string>{"A"}, "a0");
    write([=](Connection& c) {
        for (const auto& g : {a, plain, other})
            put(c, toCompanion(g));
    });
    // Limited to profile 1. Group 3 uses the same name under profile 2 and has to keep it.
    test::waitTask(db->proxyGroupsDao().renameUse({1}, "C", "A"));
    auto groups = get(db->proxyGroupsDao().query(1));
    ASSERT_EQ(groups.size(), 2u);
    EXPECT_EQ(groups[0].use, (std::vector<std::string>{"C", "B", "C"}));
    EXPECT_EQ(groups[0].usePosition, (OrderedMap<std::int64_t>{{"C", 1}, {"B", 0}}));
    // Renaming must leave the group's other options as they were.
    EXPECT_EQ(groups[0].interval, 300);
    // A group without a use list comes through the rename unchanged and does not gain an empty
    // list.
    EXPECT_EQ(groups[1], plain);
    EXPECT_EQ(get(db->proxyGroupsDao().query(2)).at(0).use, std::vector<std::string>{"A"});
}

// ---- restore ---------------------------------------------------------------------------------------

TEST_F(DaoTest, RestoreWritesThePayloadOnceAndPurgesOrphans) {
    // An empty payload is valid: it neither fails nor creates rows.
    test::waitTask(db->restore({}, {}, {}, {}, {}, {}));
    EXPECT_EQ(count("profiles"), 0);

    Profile p = profile(1);
    p.ageSecretKey = "AGE-SECRET-KEY-1R";
    // The given keys run against the order of the list: "z" comes first, then no key, then "b".
    // The check of the stored keys below can thus tell whether the list or the old keys decided.
    std::vector<Rule> rules{rule(10, 1, RuleAction::DOMAIN, "z"), rule(11, std::nullopt, RuleAction::DOMAIN),
                            rule(12, std::nullopt, RuleAction::DOMAIN, "b"),
                            rule(13, 99, RuleAction::DOMAIN)}; // its profile exists nowhere
    // The second pair points to rule 13, which is purged for want of its profile, so this pair has
    // to go too.
    std::vector<DisabledRule> disabled{{1, 11}, {1, 13}};
    ClashProvider provider;
    provider.id = 30;
    provider.label = "r";
    provider.url = "u";
    auto run = [&] {
        test::waitTask(db->restore({p}, {Script{20, "s", fromEpochSeconds(1), std::nullopt, std::nullopt}},
                                   rules, disabled, {group(40, 1, std::nullopt)}, {provider}));
    };
    run();
    // Counts six tables at once, so a single comparison shows a stray or missing row in any of
    // them.
    auto snapshot = [&] {
        return std::make_tuple(count("profiles"), count("scripts"), count("rules"), count("disabled_rules"),
                               count("proxy_groups"), count("clash_providers"));
    };
    // Of the four rules 10, 11 and 12 remain, and of the two disabled pairs the one for rule 11.
    EXPECT_EQ(snapshot(), std::make_tuple(1, 1, 3, 1, 1, 1));
    EXPECT_EQ(secrets.peek(ageSecretKeyEntry(1)), "AGE-SECRET-KEY-1R");
    // Stored order follows the payload's list order with fresh keys.
    auto keys = read([](Connection& c) {
        std::vector<std::string> out;
        for (auto& r : c.query(R"(SELECT "order" FROM rules ORDER BY id)"))
            out.push_back(r.text("order"));
        return out;
    });
    // Three new keys in the order of the payload. The old "z" and "b" are gone, and the purged
    // rule has used up no key.
    EXPECT_EQ(keys, indexing().generateNKeysBetween(std::nullopt, std::nullopt, 3));
    // Rule 10 is the profile's own and comes first, and 12 is global. Rule 11 is absent because
    // the restored pair disables it.
    EXPECT_EQ(idsOf(get(db->rulesDao().queryAddedRules(1))), (std::vector<std::int64_t>{10, 12}));

    run(); // a repeated restore adds nothing
    EXPECT_EQ(snapshot(), std::make_tuple(1, 1, 3, 1, 1, 1));

    // A group without a profile fails the whole restore.
    ProxyGroup orphan = group(41, 1, std::nullopt);
    orphan.profileId.reset();
    // The payload also holds profile 2, which is valid in itself. The unchanged counts below show
    // that it was not kept either.
    EXPECT_ANY_THROW(test::waitTask(db->restore({profile(2)}, {}, {}, {}, {orphan}, {})));
    EXPECT_EQ(snapshot(), std::make_tuple(1, 1, 3, 1, 1, 1));
}

} // namespace
} // namespace orbelle::db
