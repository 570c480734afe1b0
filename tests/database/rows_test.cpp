/*
 * Checks how values travel between C++ records and SQLite rows, from single column converters up
 * to whole tables. The converter tests call fromSql and toSql directly and capture the log where
 * damaged text should turn into a default. The RowRecords tests write through put or update into
 * an in-memory database and read back through selectRows and mapRow, so both directions of a
 * mapping are exercised together. The last test needs no database and compares the JSON and text
 * forms of records and companions.
 */
#include "app/database/row_records.h"
#include "app/database/schema.h"
#include "app/database/table.h"
#include "tests/support/capture_log.h"

#include <gtest/gtest.h>

namespace orbelle::db {
namespace {

// ---- column converters ---------------------------------------------------------------------------

TEST(ColumnConverters, TolerantOnesRestoreDefaultsAndLogTheirLabel) {
    // Lines pile up in the capture through the whole test, so each check looks for the label of
    // its own converter and cannot be satisfied by an earlier line.
    test::CaptureLog log;
    EXPECT_TRUE(StringMapConverter::fromSql("[1, 2]").empty());
    EXPECT_TRUE(log.containsSubstring("Discarded damaged string map and restored defaults: "));
    EXPECT_TRUE(StringListConverter::fromSql(R"(["a", 1])").empty()); // one bad element fails the whole list
    EXPECT_TRUE(log.containsSubstring("Discarded damaged string list and restored defaults: "));
    EXPECT_TRUE(StringSetConverter::fromSql("not json").empty());
    EXPECT_TRUE(log.containsSubstring("Discarded damaged string set and restored defaults: "));
    // An empty JSON array parses well but is not the object this column holds, so it counts as
    // damaged. The result is an absent optional, not a record of zeros.
    EXPECT_FALSE(SubscriptionInfoConverter::fromSql(std::string("[]")));
    EXPECT_TRUE(log.containsSubstring("Discarded damaged subscription info and restored defaults: "));
    EXPECT_FALSE(ProfileOverridesConverter::fromSql(std::string("not json")));
    EXPECT_TRUE(log.containsSubstring("Discarded damaged profile overrides and restored defaults: "));

    // The check below wants no lines at all, so those left by the damaged values above have to go
    // first.
    log.clear();
    EXPECT_FALSE(ProfileOverridesConverter::fromSql(std::nullopt)); // NULL: absent, no line
    EXPECT_FALSE(SubscriptionInfoConverter::fromSql(std::nullopt));
    EXPECT_TRUE(log.lines().empty());
}

TEST(ColumnConverters, WrittenCompactAndReadBack) {
    // Duplicates collapse on reading as well as on writing, and the written text keeps the order
    // in which the values first appeared.
    EXPECT_EQ(StringSetConverter::fromSql(R"(["x", "x", "y"])"), (StringSet{"x", "y"}));
    EXPECT_EQ(StringSetConverter::toSql({"x", "y", "x"}), R"(["x","y"])");
    EXPECT_EQ(StringMapConverter::toSql({{"b", "1"}, {"a", "2"}}), R"({"b":"1","a":"2"})"); // key order kept
    EXPECT_EQ(StringMapConverter::fromSql(R"({"b":"1","a":"2"})"), (StringMap{{"b", "1"}, {"a", "2"}}));
    // Each name and URL pair is stored as an object in an array, not as a key of one JSON object.
    EXPECT_EQ(IconSetIconsConverter::toSql({{"a", "https://i/a.png"}}),
              R"([{"name":"a","url":"https://i/a.png"}])");

    // Four different numbers make a mix-up between two fields show in the comparison.
    SubscriptionInfo info{1, 2, 3, 4};
    auto text = SubscriptionInfoConverter::toSql(info);
    ASSERT_TRUE(text);
    EXPECT_EQ(SubscriptionInfoConverter::fromSql(text), info);
    EXPECT_FALSE(SubscriptionInfoConverter::toSql(std::nullopt));

    // Default overrides are stored as NULL; the profile conversion makes them default again.
    EXPECT_FALSE(ProfileOverridesConverter::toSql(ProfileOverrides{}));
    // One added key makes the value differ from the default, so text is stored and not NULL.
    ProfileOverrides changed;
    changed.ntpOverrideKeys.insert(NtpOverrideKey::server);
    auto stored = ProfileOverridesConverter::toSql(changed);
    ASSERT_TRUE(stored);
    EXPECT_EQ(ProfileOverridesConverter::fromSql(stored), changed);
}

TEST(ColumnConverters, OverridesSalvageSingleDamagedValues) {
    test::CaptureLog log;
    // A number where a list belongs costs just that key its value; the intact ntp key beside it is
    // kept. Text that is not JSON at all loses the whole object, as tested above.
    auto read = ProfileOverridesConverter::fromSql(
        std::string(R"({"dns-override-keys": 5, "ntp-override-keys": ["server"]})"));
    ASSERT_TRUE(read);
    EXPECT_TRUE(read->dnsOverrideKeys == ProfileOverrides{}.dnsOverrideKeys);
    EXPECT_TRUE(read->ntpOverrideKeys.contains(NtpOverrideKey::server));
    EXPECT_TRUE(log.containsSubstring("Discarded damaged profile overrides values dns-override-keys: "));
}

TEST(ColumnConverters, StrictOnesThrow) {
    // These converters report damage by throwing. Valid JSON of the wrong shape, a single bad
    // element such as the 3, and an object that has nothing but an ip are all refused.
    EXPECT_ANY_THROW(JsonMapConverter::fromSql("not json"));
    EXPECT_ANY_THROW(JsonMapConverter::fromSql("[]"));
    EXPECT_ANY_THROW(IconSetIconsConverter::fromSql(R"([{"name":"a","url":"u"}, 3])"));
    EXPECT_ANY_THROW(IpQualityConverter::fromSql(R"({"ip":"1.1.1.1"})"));
    IpQuality q;
    q.ip = "1.1.1.1";
    q.asn = 13335;
    EXPECT_EQ(IpQualityConverter::fromSql(IpQualityConverter::toSql(q)), q);
}

// ---- row records ---------------------------------------------------------------------------------

class RowRecords : public ::testing::Test {
protected:
    // GoogleTest builds a new fixture object for each test, so each one starts with its own empty
    // database and can reuse ids.
    Connection c{":memory:"};
    void SetUp() override {
        createSchema(c);
        c.exec("PRAGMA foreign_keys = ON");
    }
    // Without orderBy the row order is not guaranteed. A test that picks a row by position among
    // several has to pass a column.
    template <class Raw> std::vector<Raw> all(const std::string& orderBy = {}) {
        return selectRows<Raw>(c, {}, {}, orderBy);
    }
};

// Leaves order and overrides unset, which the mapping test relies on. The text test also depends
// on the id, label and key given here.
RawProfile sampleProfile() {
    RawProfile p;
    p.id = 7;
    p.type = ProfileType::url;
    p.label = "Work";
    p.url = "https://sub.example/t";
    p.ageSecretKey = "AGE-SECRET-KEY-1XYZ";
    // A whole number of seconds, since the column cannot hold a fraction and the record read back
    // would no longer be equal.
    p.lastUpdateDate = fromEpochSeconds(1700000000);
    p.extendType = ExtendType::script;
    p.scriptId = 3;
    p.autoUpdateDurationMillis = 1500;
    p.subscriptionInfo = SubscriptionInfo{1, 2, 3, 4};
    p.autoUpdate = true;
    p.selectedMap = {{"G", "node"}};
    p.unfoldSet = {"G"};
    return p;
}

TEST_F(RowRecords, ProfileRowsMapBothWays) {
    const RawProfile p = sampleProfile();
    auto columns = toColumns(p);
    for (const auto& [name, value] : columns)
        EXPECT_NE(name, "order"); // a null field is left out
    put(c, "profiles", columns);
    auto rows = all<RawProfile>();
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_EQ(rows[0], p);
    EXPECT_FALSE(rows[0].overrides);
    EXPECT_TRUE(c.query(R"(SELECT "order" FROM profiles)").at(0).isNull("order"));
    // Pins the stored text itself. A round trip alone would still pass if writing and reading
    // changed format together.
    EXPECT_EQ(c.query("SELECT selected_map, unfold_set, subscription_info FROM profiles").at(0).values(),
              (std::vector<Value>{std::string(R"({"G":"node"})"), std::string(R"(["G"])"),
                                  std::string(R"({"upload":1,"download":2,"total":3,"expire":4})")}));

    // Reading under a table prefix takes "<prefix>.<column>".
    Row prefixed({"p.id", "p.type", "p.label", "p.current_group_name", "p.url", "p.age_secret_key",
                  "p.last_update_date", "p.extend_type", "p.script_id", "p.match_target",
                  "p.auto_update_duration_millis", "p.subscription_info", "p.auto_update", "p.selected_map",
                  "p.unfold_set", "p.order", "p.overrides"},
                 {std::int64_t{1}, std::string("file"), std::string("L"), nullptr, std::string(""), nullptr,
                  nullptr, std::string("standard"), nullptr, nullptr, std::int64_t{0}, nullptr,
                  std::int64_t{0}, std::string("{}"), std::string("[]"), std::int64_t{2}, nullptr});
    RawProfile read = mapRow<RawProfile>(prefixed, "p");
    EXPECT_EQ(read.label, "L");
    EXPECT_EQ(read.order, 2);
    EXPECT_FALSE(read.subscriptionInfo);
}

TEST_F(RowRecords, UnreadableRowsFailTheirMapping) {
    // The column is plain TEXT, so the hyphenated word can be stored and the error appears on
    // reading.
    put(c, "rules", {{"id", std::int64_t{1}}, {"rule_action", std::string("DOMAIN-SUFFIX")}});
    EXPECT_THROW(all<Rule>(), std::invalid_argument); // a Clash keyword names no value
    // One unreadable row makes the whole read throw, and id 1 is needed again below.
    c.exec("DELETE FROM rules");
    put(c, "rules", {{"id", std::int64_t{1}}, {"rule_action", std::string("DOMAIN_SUFFIX")}});
    EXPECT_EQ(all<Rule>().at(0).ruleAction, RuleAction::DOMAIN_SUFFIX);

    // Built by hand because the table declares name NOT NULL and would refuse this row.
    Row nullLabel({"id", "name", "url", "icons", "last_update_time", "order"},
                  {std::int64_t{1}, nullptr, std::string("u"), std::string("[]"), nullptr, nullptr});
    EXPECT_THROW(mapRow<IconSet>(nullLabel), std::invalid_argument);
}

TEST_F(RowRecords, CompanionsWriteOnlyTheirPresentSlots) {
    // The insert form of a rule passes the check; the rest comes from the declaration.
    EXPECT_TRUE(validateIntegrity<Rule>(toColumns(RulesCompanion::insert(RuleAction::MATCH)), true).ok());
    // SQLite gives an omitted INTEGER primary key the largest existing id plus one, so 41 here
    // leads to 42 below.
    put(c, "rules", {{"id", std::int64_t{41}}, {"rule_action", std::string("MATCH")}});
    const auto id = put(c, RulesCompanion::insert(RuleAction::MATCH));
    EXPECT_EQ(id, 42);
    // Sorting by id puts the new row last, after the one with id 41.
    const Rule rule = all<Rule>("id").back();
    EXPECT_EQ(rule.id, 42);
    EXPECT_FALSE(rule.profileId);
    EXPECT_FALSE(rule.noResolve);
    EXPECT_FALSE(rule.src);

    // A missing required column is reported and nothing is written.
    ProxyGroupsCompanion group;
    // The name slot stays unset. The missing id is no error, because the database assigns it, and
    // definition has a default.
    group.profileId = 1;
    group.type = "select";
    try {
        put(c, group);
        ADD_FAILURE() << "a group without a name was accepted";
    } catch (const InvalidDataException& e) {
        EXPECT_EQ(std::string(e.what()), "Invalid data for proxy_groups: name is required");
    }
    EXPECT_TRUE(all<RawProxyGroup>().empty());
    // With false, columns that are missing altogether are not reported: last_update_time is
    // required, yet it causes no failure. A null url is allowed, which leaves label as the one
    // entry.
    auto nulls = validateIntegrity<Script>({{"label", nullptr}, {"url", nullptr}}, false);
    ASSERT_EQ(nulls.failures.size(), 1u);
    EXPECT_EQ(nulls.failures[0].first, "label");

    // An update through a companion with only the label changes only the label.
    put(c, "profiles", toColumns(sampleProfile()));
    ProfilesCompanion rename;
    rename.id = 7;
    rename.label = "Home";
    EXPECT_EQ(update(c, rename), 1);
    // Comparing with the full sample would reveal any other column that the update had
    // overwritten.
    RawProfile expected = sampleProfile();
    expected.label = "Home";
    EXPECT_EQ(all<RawProfile>().at(0), expected);
    EXPECT_EQ(toColumns(rename), (ColumnValues{{"id", std::int64_t{7}}, {"label", std::string("Home")}}));
}

TEST_F(RowRecords, DateTimesKeepWholeSeconds) {
    // The extra 999 milliseconds are cut off, not rounded up to 43201.
    const DateTime noon = fromEpochSeconds(43200) + std::chrono::milliseconds(999);
    put(c, ScriptsCompanion::insert("s", noon));
    EXPECT_EQ(c.query("SELECT last_update_time FROM scripts").at(0).integer("last_update_time"), 43200);
    EXPECT_EQ(all<Script>().at(0).lastUpdateTime, fromEpochSeconds(43200));
    // Minus 2 seconds plus 500 milliseconds is -1.5, which becomes -1; rounding down would give
    // -2.
    EXPECT_EQ(toStoredSeconds(fromEpochSeconds(-2) + std::chrono::milliseconds(500)), -1); // toward zero
}

TEST(RowRecordForms, JsonAndTextForms) {
    RawClashProvider provider;
    provider.id = 1;
    provider.label = "p";
    provider.format = RuleProviderFormat::mrs;
    provider.order = 3;
    Json j = toJson(provider);
    // kind was not set above, so this is the record's default.
    EXPECT_EQ(j["kind"], "rule");
    EXPECT_EQ(j["format"], "mrs");
    EXPECT_EQ(j["order"], 3);
    EXPECT_TRUE(j["behavior"].is_null());
    // The JSON object keeps insertion order; sorted keys would put behavior first.
    EXPECT_EQ(j.begin().key(), "id");

    RawMitmModule module;
    module.lastUpdateTime = fromEpochSeconds(5);
    // JSON carries milliseconds, so 5 seconds become 5000, while the table columns hold seconds.
    EXPECT_EQ(toJson(module)["lastUpdateTime"], 5000);

    // A domain record that is its own row keeps its own forms.
    const Script script{2, "s", fromEpochSeconds(5), std::nullopt, std::nullopt};
    EXPECT_EQ(fromJson<Script>(toJson(script)), script);
    // rfind with position 0 matches at the start or not at all, so this is a prefix test that
    // leaves the rest of the text open.
    EXPECT_EQ(toString(script).rfind("Script(id: 2, label: s, ", 0), 0u) << toString(script);
    const std::string text = toString(sampleProfile());
    EXPECT_EQ(text.rfind("RawProfile(id: 7, type: ProfileType.url, label: Work, ", 0), 0u) << text;
    // The label must show the mask, and the next check makes sure that the start of the real key
    // appears nowhere else in the text.
    EXPECT_NE(text.find("ageSecretKey: ***"), std::string::npos);
    EXPECT_EQ(text.find("AGE-SECRET"), std::string::npos);

    // An unset slot prints as absent, which keeps it apart from a slot that was set to null.
    ScriptsCompanion c = ScriptsCompanion::insert("s", fromEpochSeconds(0));
    EXPECT_EQ(toString(c).rfind("ScriptsCompanion(id: absent, label: s, ", 0), 0u) << toString(c);
}

} // namespace
} // namespace orbelle::db
