/*
 * Checks the SQLite layer on real files: the schema of a new file, file modes, constraints and
 * defaults, damaged rows, change notifications and the upgrades of older files to version 23.
 * Older files are built through a plain Connection, which does not upgrade, and that connection is
 * closed before the Database is used. open() only creates the Database object; the first read or
 * write opens the file and upgrades it, so errors of an upgrade appear there. Queries run inside
 * the function handed to read() or write(), and the results are carried out as values for the
 * expectations.
 */
#include "app/database/database.h"
#include "app/database/database_worker.h"
#include "app/database/row_records.h"
#include "app/database/table.h"
#include "tests/support/capture_log.h"
#include "tests/support/temp_dir.h"
#include "tests/support/wait_task.h"

#include "tests/support/path_task.h"
#include <QCoreApplication>
#include <QElapsedTimer>
#include <gtest/gtest.h>

#include <sys/stat.h>

namespace orbelle::db {
namespace {

using test::pathTask;

// The path is computed from the directory, so dir has to be declared before file. The database
// pointer is empty until open() is called, and read() and write() need it set.
class DatabaseTest : public ::testing::Test {
protected:
    test::TempDir dir;
    std::string file = (dir.path() / "database.sqlite").string();
    std::unique_ptr<Database> db;

    // Copies the path into a local first, so the callback holds its own string instead of a
    // pointer to the fixture. Nothing is opened yet, so this succeeds even for a file whose
    // upgrade will fail.
    Database& open() {
        std::string p = file;
        db = std::make_unique<Database>([p] { return pathTask(p); });
        return *db;
    }
    // Waits for the task and hands back its result. An exception thrown inside the function or
    // while opening the file is rethrown here, which the EXPECT_THROW checks rely on.
    template <class F> auto read(F fn) { return test::waitTask(db->read(std::move(fn))); }
    template <class F> auto write(F fn) { return test::waitTask(db->write(std::move(fn))); }
    // Builds an older file directly, as an earlier version left it.
    void seed(const std::string& sql, int version) {
        // Closed again when the function returns, before a Database touches the file. The version
        // number set at the end decides which upgrade steps will run.
        Connection c(file);
        c.exec(sql);
        c.setUserVersion(version);
    }
    // Lets queued watcher notifications arrive (bounded).
    void settle(const std::function<bool()>& done) {
        // Notifications need the Qt event loop, so it is run in short slices until the condition
        // holds. After 3 seconds the wait ends without a failure of its own; the expectations
        // after the call have to notice what is missing.
        QElapsedTimer t;
        t.start();
        while (!done() && t.elapsed() < 3000)
            QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        // One more pass after the condition holds, so that a surplus notification already queued
        // is delivered and can spoil the counts.
        QCoreApplication::processEvents();
    }
};

// Leaves out SQLite's internal objects, such as the indexes it makes for keys, and lists the rest
// in the order of creation. The expected lists below depend on that order.
std::vector<std::string> names(Connection& c, const std::string& type) {
    std::vector<std::string> out;
    for (auto& r :
         c.query("SELECT name FROM sqlite_master WHERE type = ? AND name NOT LIKE 'sqlite_%' ORDER BY rowid",
                 {type}))
        out.push_back(r.text("name"));
    return out;
}

TEST_F(DatabaseTest, NewFileHasTheWholeSchema) {
    open();
    // Collected in one read on the database's own connection. This matters for foreign_keys, which
    // is a setting of the connection and is not stored in the file.
    auto [tables, indexes, version, fk] = read([](Connection& c) {
        return std::make_tuple(names(c, "table"), names(c, "index"), c.userVersion(),
                               c.query("PRAGMA foreign_keys").at(0).integer("foreign_keys"));
    });
    EXPECT_EQ(tables,
              (std::vector<std::string>{"profiles", "scripts", "rules", "disabled_rules", "proxy_groups",
                                        "icon_records", "icon_sets", "clash_providers", "custom_proxies",
                                        "proxy_dialers", "ip_qualities", "mitm_modules"}));
    EXPECT_EQ(indexes, (std::vector<std::string>{"idx_rule_target", "idx_rules_profile_order",
                                                 "idx_proxy_groups_profile_order", "last_accessed_url"}));
    EXPECT_EQ(version, 23);
    EXPECT_EQ(fk, 1);
    // Compared as a whole text, so a change to a column, its position, a default or a constraint
    // shows here. profile_id may be NULL, which marks a global rule, and a rule bound to a profile
    // is deleted with it.
    EXPECT_EQ(
        schemaTable("rules").createStatement(),
        R"(CREATE TABLE IF NOT EXISTS "rules" ("id" INTEGER NOT NULL, "profile_id" INTEGER NULL REFERENCES profiles (id) ON DELETE CASCADE, "rule_action" TEXT NOT NULL, "content" TEXT NULL, "rule_target" TEXT NULL, "rule_provider" TEXT NULL, "sub_rule" TEXT NULL, "no_resolve" INTEGER NOT NULL DEFAULT 0 CHECK ("no_resolve" IN (0, 1)), "src" INTEGER NOT NULL DEFAULT 0 CHECK ("src" IN (0, 1)), "order" TEXT NULL, PRIMARY KEY ("id"));)");
    // Table statements may run again; index statements may not.
    EXPECT_NO_THROW(write([](Connection& c) { c.exec(schemaTable("profiles").createStatement()); }));
    // The index already exists once the schema is in place, so an upgrade step must not run an
    // index statement for an index the file already has.
    EXPECT_THROW(write([](Connection& c) { c.exec(schemaIndexes().front().statement); }), SqliteError);
}

// If stat fails, the zeroed struct yields mode 0 and the failure names the file. The mask drops
// the file type bits and keeps the permissions.
mode_t modeOf(const std::string& file) {
    struct stat st {};
    EXPECT_EQ(::stat(file.c_str(), &st), 0) << file;
    return st.st_mode & 0777;
}

// The database holds the user's profiles: it and its side files are the user's alone, whatever the
// umask, also when an earlier version left them readable.
TEST_F(DatabaseTest, TheFileAndItsSideFilesArePrivate) {
    // With this mask a file created with 0666 would end up as 0644, so a mode of 0600 has to come
    // from the connection. The mask applies to the whole process, hence the old value is kept and
    // put back below.
    const mode_t umask = ::umask(022);
    {
        Connection c(file);
        // DELETE mode makes SQLite keep a rollback journal beside the file, and the unfinished
        // transaction keeps that journal in place long enough to look at its mode.
        c.exec("PRAGMA journal_mode = DELETE; CREATE TABLE t (x); BEGIN; INSERT INTO t VALUES (1);");
        EXPECT_EQ(modeOf(file), 0600u);
        EXPECT_EQ(modeOf(file + "-journal"), 0600u); // the transaction is still open
        c.exec("COMMIT");
    }
    ::chmod(file.c_str(), 0644);
    // An empty file stands in for a write-ahead log that was left readable. Merely opening a
    // connection has to tighten it along with the database.
    test::writeFile(file + "-wal", "");
    ::chmod((file + "-wal").c_str(), 0644);
    { Connection again(file); }
    ::umask(umask);
    EXPECT_EQ(modeOf(file), 0600u);
    EXPECT_EQ(modeOf(file + "-wal"), 0600u);
}

// A complete, valid profile that tests can store as it is or damage in one place. The order
// counts: the constraint test reaches auto_update by its position, 6. The update interval is one
// day in milliseconds.
ColumnValues profileRow(std::int64_t id) {
    return {{"id", id},
            {"type", std::string("url")},
            {"label", std::string("P")},
            {"url", std::string("https://x")},
            {"extend_type", std::string("standard")},
            {"auto_update_duration_millis", std::int64_t{86400000}},
            {"auto_update", std::int64_t{1}},
            {"selected_map", std::string("{}")},
            {"unfold_set", std::string("[]")}};
}

TEST_F(DatabaseTest, ConstraintsDefaultsAndUpserts) {
    open();
    write([](Connection& c) { put(c, "profiles", profileRow(1)); });
    // A boolean outside 0/1, a dangling foreign key and a missing required column are refused.
    EXPECT_THROW(write([](Connection& c) {
                     auto row = profileRow(2);
                     // Position 6 is auto_update. The rest of the row is valid and id 2 is unused,
                     // so only the 0/1 check can refuse it.
                     row[6].second = std::int64_t{2};
                     put(c, "profiles", row);
                 }),
                 SqliteError);
    EXPECT_THROW(write([](Connection& c) {
                     // No profile 99 exists. The reference is enforced only because foreign keys
                     // are switched on for this connection.
                     put(c, "rules",
                         {{"id", std::int64_t{5}},
                          {"profile_id", std::int64_t{99}},
                          {"rule_action", std::string("MATCH")}});
                 }),
                 SqliteError);
    EXPECT_THROW(write([](Connection& c) {
                     // Compared with the accepted row further down, this one lacks id and
                     // last_update_time.
                     put(c, "mitm_modules", {{"name", std::string("m")}});
                 }),
                 SqliteError);

    write([](Connection& c) {
        // These three rows name only the columns that must be given, so the values read back below
        // are the defaults of the schema.
        put(c, "rules", {{"id", std::int64_t{7}}, {"rule_action", std::string("MATCH")}});
        put(c, "mitm_modules",
            {{"id", std::int64_t{1}}, {"name", std::string("m")}, {"last_update_time", std::int64_t{5}}});
        put(c, "proxy_groups",
            {{"id", std::int64_t{1}},
             {"profile_id", std::int64_t{1}},
             {"name", std::string("g")},
             {"type", std::string("select")}});
    });
    auto defaults = read([](Connection& c) {
        auto r = c.query("SELECT no_resolve, src FROM rules").at(0);
        auto m =
            c.query("SELECT description, enabled, arguments, resources, scripts FROM mitm_modules").at(0);
        auto g = c.query("SELECT definition FROM proxy_groups").at(0);
        return std::make_tuple(r.integer("no_resolve"), r.integer("src"), m.text("description"),
                               m.integer("enabled"), m.text("arguments"), m.text("resources"),
                               m.integer("scripts"), g.text("definition"));
    });
    // Read in the order of the tuple: both rule flags are off, a module starts enabled with an
    // empty description, and the columns holding JSON objects start as "{}" rather than NULL.
    EXPECT_EQ(defaults, std::make_tuple(0, 0, std::string(""), 1, std::string("{}"), std::string("{}"), 0,
                                        std::string("{}")));

    // Profile 1 was stored at the start of the test, so this put has to update that row instead of
    // failing on the primary key.
    auto id = write([](Connection& c) {
        return put(c, "profiles",
                   {{"id", std::int64_t{1}},
                    {"type", std::string("url")},
                    {"label", std::string("Renamed")},
                    {"url", std::string("u")},
                    {"extend_type", std::string("standard")},
                    {"auto_update_duration_millis", std::int64_t{1}},
                    {"auto_update", std::int64_t{0}},
                    {"selected_map", std::string("{}")},
                    {"unfold_set", std::string("[]")}});
    });
    EXPECT_EQ(id, 1);
    EXPECT_EQ(read([](Connection& c) { return c.query("SELECT label FROM profiles").at(0).text("label"); }),
              "Renamed");
    // Milliseconds become whole seconds by cutting off the rest: 43200999 is 43200.999 seconds and
    // is stored as 43200, not rounded up to 43201.
    EXPECT_EQ(toStoredSeconds(43200999), 43200);
}

TEST_F(DatabaseTest, ReadableSkipsDamagedRows) {
    open();
    write([](Connection& c) {
        put(c, "rules", {{"id", std::int64_t{1}}, {"rule_action", std::string("MATCH")}});
        // The stored form uses an underscore, DOMAIN_SUFFIX, so this spelling cannot be decoded.
        // It sits between two good rows to show that reading goes on after it.
        put(c, "rules", {{"id", std::int64_t{2}}, {"rule_action", std::string("DOMAIN-SUFFIX")}});
        put(c, "rules", {{"id", std::int64_t{3}}, {"rule_action", std::string("DOMAIN")}});
    });
    // Has to exist before the read, since the message is logged while the rows are converted.
    test::CaptureLog log;
    auto ids = read([](Connection& c) {
        std::function<std::int64_t(const Rule&)> convert = [](const Rule& r) { return r.id; };
        return readable<Rule, std::int64_t>(c, convert, {}, {}, "id");
    });
    // A stored Clash keyword is not a value identifier: that row alone is skipped.
    EXPECT_EQ(ids, (std::vector<std::int64_t>{1, 3}));
    EXPECT_TRUE(
        log.contains("[APP] Skipped unreadable rules row: \"DOMAIN-SUFFIX\" is not a value of RuleAction"));
}

TEST_F(DatabaseTest, WatchesFollowCommitsAndCascades) {
    open();
    // Parents come before the rows that refer to them, or the foreign keys would refuse the write.
    // Rule 1 belongs to the profile; rule 2 is global and only switched off for it.
    write([](Connection& c) {
        put(c, "profiles", profileRow(1));
        put(c, "custom_proxies", {{"id", std::int64_t{1}}, {"definition", std::string("{}")}});
        put(c, "rules",
            {{"id", std::int64_t{1}},
             {"profile_id", std::int64_t{1}},
             {"rule_action", std::string("MATCH")}});
        put(c, "rules", {{"id", std::int64_t{2}}, {"rule_action", std::string("MATCH")}});
        put(c, "disabled_rules", {{"profile_id", std::int64_t{1}}, {"rule_id", std::int64_t{2}}});
        put(c, "proxy_dialers",
            {{"profile_id", std::int64_t{1}}, {"proxy_id", std::int64_t{1}}, {"target", std::string("t")}});
    });
    DatabaseWorker* w = test::waitTask(db->worker());
    // The callbacks append to these vectors by reference, so the vectors are declared before the
    // watches and outlive them.
    std::vector<std::int64_t> ruleCounts, dialerCounts;
    auto ruleWatch = w->watch<std::int64_t>(
        {"rules"},
        [](Connection& c) { return c.query("SELECT COUNT(*) AS n FROM rules").at(0).integer("n"); },
        [&](const std::int64_t& n) { ruleCounts.push_back(n); });
    auto dialerWatch = w->watch<std::int64_t>(
        {"proxy_dialers"},
        [](Connection& c) { return c.query("SELECT COUNT(*) AS n FROM proxy_dialers").at(0).integer("n"); },
        [&](const std::int64_t& n) { dialerCounts.push_back(n); });
    // Each watch first reports the current value without any write. Waiting for both reports gives
    // the later counts a fixed start: two rules and one dialer.
    settle([&] { return ruleCounts.size() == 1 && dialerCounts.size() == 1; });

    // A write to another table emits nothing: the next emission is the one of the rules write.
    write([](Connection& c) {
        put(c, "scripts",
            {{"id", std::int64_t{1}}, {"label", std::string("s")}, {"last_update_time", std::int64_t{0}}});
    });
    write([](Connection& c) {
        put(c, "rules", {{"id", std::int64_t{3}}, {"rule_action", std::string("MATCH")}});
    });
    settle([&] { return ruleCounts.size() >= 2; });
    // Had the write to scripts triggered this watch, the list would read 2, 2, 3.
    EXPECT_EQ(ruleCounts, (std::vector<std::int64_t>{2, 3}));

    // Returns the number of profiles removed. The rows in the other tables go through the cascade,
    // and the watches on those tables must hear of it although only a profile was deleted.
    EXPECT_EQ(test::waitTask(db->deleteProfile(1)), 1);
    settle([&] { return ruleCounts.size() == 3 && dialerCounts.size() == 2; });
    // Of the three rules only rule 1 was bound to the profile, so 3 drops to 2.
    EXPECT_EQ(ruleCounts.back(), 2); // the profile's rule went with it; global rules stay
    EXPECT_EQ(dialerCounts.back(), 0);
    EXPECT_EQ(read([](Connection& c) {
                  return c.query("SELECT COUNT(*) AS n FROM disabled_rules").at(0).integer("n");
              }),
              0);
    // An unknown id is not an error; it simply removes nothing.
    EXPECT_EQ(test::waitTask(db->deleteProfile(42)), 0);
}

TEST_F(DatabaseTest, Version22RebuildsMitmModulesAndKeepsRows) {
    {
        Connection c(file);
        // Starts from the current schema and then puts back the one table that differed, which has
        // no arguments column yet. The connection closes at the end of the block, before the
        // upgrade begins.
        createSchema(c);
        c.exec("DROP TABLE mitm_modules");
        c.exec(
            R"(CREATE TABLE mitm_modules ("id" INTEGER NOT NULL, "name" TEXT NOT NULL, "url" TEXT NULL, "enabled" INTEGER NOT NULL DEFAULT 1, "order" INTEGER NULL, "last_update_time" INTEGER NOT NULL, PRIMARY KEY ("id")))");
        c.exec("INSERT INTO mitm_modules (id, name, url, enabled, \"order\", last_update_time) VALUES (4, "
               "'Ads', 'u', 0, 2, 77)");
        // Makes the file count as version 22, so only the last step to 23 is due.
        c.setUserVersion(22);
    }
    open();
    auto row = read([](Connection& c) { return c.query("SELECT * FROM mitm_modules").at(0); });
    EXPECT_EQ(row.text("name"), "Ads");
    EXPECT_EQ(row.integer("enabled"), 0);
    EXPECT_EQ(row.integer("last_update_time"), 77);
    // The older table had no such column, so the kept row gets the default.
    EXPECT_EQ(row.text("arguments"), "{}");
    EXPECT_EQ(read([](Connection& c) { return c.userVersion(); }), 23);
}

// A version-16 file: shared rules with a link table, old extend types, groups with option columns,
// profile-bound custom proxies, no overrides or age key columns yet.
const char* kVersion16 = R"(
CREATE TABLE profiles (id INTEGER NOT NULL PRIMARY KEY, label TEXT NOT NULL, current_group_name TEXT, url TEXT NOT NULL,
  last_update_date INTEGER, overwrite_type TEXT NOT NULL, script_id INTEGER, match_target TEXT,
  auto_update_duration_millis INTEGER NOT NULL, subscription_info TEXT, auto_update INTEGER NOT NULL,
  selected_map TEXT NOT NULL, unfold_set TEXT NOT NULL, "order" INTEGER);
CREATE TABLE scripts (id INTEGER NOT NULL PRIMARY KEY, label TEXT NOT NULL, last_update_time INTEGER NOT NULL, url TEXT, "order" INTEGER);
CREATE TABLE rules (id INTEGER NOT NULL PRIMARY KEY, rule_action TEXT NOT NULL, content TEXT, rule_target TEXT,
  rule_provider TEXT, sub_rule TEXT, no_resolve INTEGER NOT NULL DEFAULT 0, src INTEGER NOT NULL DEFAULT 0);
CREATE TABLE profile_rule_mapping (id INTEGER NOT NULL PRIMARY KEY, profile_id INTEGER, rule_id INTEGER, scene TEXT, "order" TEXT);
CREATE TABLE proxy_groups (id INTEGER NOT NULL PRIMARY KEY, profile_id INTEGER NOT NULL, name TEXT NOT NULL, type TEXT NOT NULL,
  proxies TEXT, "use" TEXT, url TEXT, interval INTEGER, lazy INTEGER, hidden INTEGER, "order" TEXT);
CREATE TABLE icon_records (url TEXT NOT NULL PRIMARY KEY, last_accessed INTEGER NOT NULL);
CREATE TABLE clash_providers (id INTEGER NOT NULL PRIMARY KEY, kind TEXT NOT NULL, label TEXT NOT NULL, url TEXT NOT NULL,
  behavior TEXT, format TEXT, "order" INTEGER);
CREATE TABLE custom_proxies (id INTEGER NOT NULL PRIMARY KEY, profile_id INTEGER, definition TEXT NOT NULL, "order" TEXT);
INSERT INTO profiles VALUES (1, 'A', NULL, 'https://a', NULL, 'standard', NULL, NULL, 0, NULL, 1, '{}', '[]', 0);
INSERT INTO profiles VALUES (2, 'B', NULL, '', NULL, 'override', NULL, 'PROXY', 0, NULL, 0, '{}', '[]', 1);
INSERT INTO rules VALUES (10, 'DOMAIN', 'g.com', 'DIRECT', NULL, NULL, 0, 0);
INSERT INTO rules VALUES (11, 'DOMAIN', 'p1.com', 'DIRECT', NULL, NULL, 0, 0);
INSERT INTO rules VALUES (12, 'DOMAIN', 'orphan.com', 'DIRECT', NULL, NULL, 0, 0);
INSERT INTO profile_rule_mapping VALUES (1, NULL, 10, NULL, 'a0');
INSERT INTO profile_rule_mapping VALUES (2, 1, 10, 'added', 'a1');
INSERT INTO profile_rule_mapping VALUES (3, 1, 11, 'added', 'a0');
INSERT INTO profile_rule_mapping VALUES (4, 1, 10, 'disabled', 'a2');
INSERT INTO profile_rule_mapping VALUES (5, 9, 12, 'added', 'a0');
INSERT INTO profile_rule_mapping VALUES (6, 1, NULL, 'added', 'a3');
INSERT INTO proxy_groups VALUES (1, 1, 'G', 'select', NULL, NULL, NULL, 300, 1, 0, 'a0');
INSERT INTO custom_proxies VALUES (1, NULL, '{"name":"shared"}', 'a0');
INSERT INTO custom_proxies VALUES (2, 1, '{"name":"bound"}', 'a1');
)";

TEST_F(DatabaseTest, Version16UpgradesToPerProfileRules) {
    // The text holds one row for each case: a global rule that is also added to and disabled in
    // profile 1, a rule used by profile 1 alone, a link to the missing profile 9, and a link
    // without a rule.
    seed(kVersion16, 16);
    open();
    auto [rules, disabled, profiles, groups, proxies, version] = read([](Connection& c) {
        std::vector<std::string> r, d, p, p2;
        // Each rule is written as id and owner. Rule 10 stays global, and its extra 'added' link
        // to profile 1 makes no second row; rule 11 was linked to profile 1 alone and now belongs
        // to it.
        for (auto& row : c.query("SELECT id, profile_id FROM rules ORDER BY id"))
            r.push_back(std::to_string(row.integer("id")) + ":" +
                        (row.isNull("profile_id") ? "global" : std::to_string(row.integer("profile_id"))));
        for (auto& row :
             c.query("SELECT profile_id, rule_id FROM disabled_rules ORDER BY profile_id, rule_id"))
            d.push_back(std::to_string(row.integer("profile_id")) + "/" +
                        std::to_string(row.integer("rule_id")));
        for (auto& row : c.query("SELECT id, type, extend_type, match_target FROM profiles ORDER BY id"))
            p.push_back(row.text("type") + "," + row.text("extend_type") + "," +
                        row.optText("match_target").value_or("null"));
        for (auto& row : c.query("SELECT id FROM custom_proxies"))
            p2.push_back(std::to_string(row.integer("id")));
        auto groupCount = c.query("SELECT COUNT(*) AS n FROM proxy_groups").at(0).integer("n");
        return std::make_tuple(r, d, p, groupCount, p2, c.userVersion());
    });
    // The orphan is gone; the link without a rule attached nothing.
    EXPECT_EQ(rules, (std::vector<std::string>{"10:global", "11:1"}));
    // 1/10 carries over the 'disabled' link of profile A. 2/10 had no link in the old file: the
    // upgrade writes it for B, whose extend type 'override' becomes standard, and so keeps the
    // global rule out of that profile.
    EXPECT_EQ(disabled, (std::vector<std::string>{"1/10", "2/10"})); // B had another extend type
    // The type is derived from the address: A has one and becomes url, B has an empty one and
    // becomes file. B's match target PROXY is not carried over.
    EXPECT_EQ(profiles, (std::vector<std::string>{"url,standard,null", "file,standard,null"}));
    // The group of the old file does not survive this upgrade.
    EXPECT_EQ(groups, 0);
    // Only the proxy without a profile is kept; number 2 was bound to profile 1 and is dropped.
    EXPECT_EQ(proxies, std::vector<std::string>{"1"});
    EXPECT_EQ(version, 23);
}

TEST_F(DatabaseTest, Version17MovesGroupOptionsIntoTheDefinition) {
    {
        Connection c(file);
        // Builds the current schema and takes it back to version 17 piece by piece, so the tables
        // that did not change need not be spelled out here.
        createSchema(c);
        c.exec("DROP TABLE proxy_groups");
        c.exec(
            R"(CREATE TABLE proxy_groups (id INTEGER NOT NULL PRIMARY KEY, profile_id INTEGER NOT NULL, name TEXT NOT NULL, type TEXT NOT NULL, proxies TEXT, "use" TEXT, interval INTEGER, lazy INTEGER, hidden INTEGER, filter TEXT, "order" TEXT))");
        // G sets interval, lazy and hidden and leaves filter empty; H below has no option at all.
        // Together they show how set and missing options are converted.
        c.exec("INSERT INTO proxy_groups VALUES (1, 1, 'G', 'url-test', NULL, NULL, 300, 1, 0, NULL, 'a0')");
        c.exec("INSERT INTO proxy_groups VALUES (2, 1, 'H', 'select', NULL, NULL, NULL, NULL, NULL, NULL, "
               "'a1')");
        // The columns and tables of versions 18 to 22 do not exist yet.
        c.exec("ALTER TABLE profiles DROP COLUMN age_secret_key");
        c.exec("ALTER TABLE custom_proxies DROP COLUMN empty_options");
        c.exec("DROP TABLE ip_qualities");
        c.exec("DROP TABLE mitm_modules");
        // Stored after the column was dropped, which works because the row does not name
        // age_secret_key.
        put(c, "profiles", profileRow(1));
        c.exec(R"(INSERT INTO custom_proxies (id, definition, "order") VALUES (3, '{"name":"c"}', 'a0'))");
        c.setUserVersion(17);
    }
    open();
    auto defs = read([](Connection& c) {
        std::vector<std::string> out;
        for (auto& r : c.query("SELECT definition FROM proxy_groups ORDER BY id"))
            out.push_back(r.text("definition"));
        return out;
    });
    // The flags become JSON booleans: lazy 1 turns into true and hidden 0 into false, while
    // interval stays the number 300. Options that are NULL are left out, so H ends with an empty
    // object.
    EXPECT_EQ(defs, (std::vector<std::string>{R"({"interval":300,"lazy":true,"hidden":false})", "{}"}));
    auto [profile, proxy, tables] = read([](Connection& c) {
        return std::make_tuple(c.query("SELECT * FROM profiles").at(0),
                               c.query("SELECT * FROM custom_proxies").at(0), names(c, "table"));
    });
    EXPECT_EQ(profile.text("label"), "P");
    EXPECT_EQ(profile.integer("auto_update_duration_millis"), 86400000);
    EXPECT_TRUE(profile.isNull("age_secret_key"));
    EXPECT_EQ(proxy.text("definition"), R"({"name":"c"})");
    EXPECT_TRUE(proxy.isNull("empty_options"));
    // The same twelve tables as in a new file: the two dropped above have been created again.
    EXPECT_EQ(tables.size(), 12u);
}

TEST_F(DatabaseTest, Version1RulesAreParsedFromTheirLines) {
    // Here a rule is a single line of text and its position a number in the link table: rule 5 has
    // position 3, rule 6 has 1 and rule 7 has 0.
    seed(R"(
CREATE TABLE profiles (id INTEGER NOT NULL PRIMARY KEY, label TEXT NOT NULL, url TEXT NOT NULL, overwrite_type TEXT NOT NULL,
  auto_update_duration_millis INTEGER NOT NULL, auto_update INTEGER NOT NULL, selected_map TEXT NOT NULL, unfold_set TEXT NOT NULL);
CREATE TABLE scripts (id INTEGER NOT NULL PRIMARY KEY, label TEXT NOT NULL, last_update_time INTEGER NOT NULL);
CREATE TABLE rules (id INTEGER NOT NULL PRIMARY KEY, value TEXT);
CREATE TABLE profile_rule_mapping (id INTEGER NOT NULL PRIMARY KEY, profile_id INTEGER, rule_id INTEGER, scene TEXT, "order" INTEGER);
INSERT INTO profiles VALUES (1, 'A', 'https://a', 'standard', 0, 1, '{}', '[]');
INSERT INTO scripts VALUES (3, 'S', 99);
INSERT INTO rules VALUES (5, 'DOMAIN-SUFFIX,example.com,DIRECT');
INSERT INTO rules VALUES (6, 'MATCH,PROXY');
INSERT INTO profile_rule_mapping VALUES (1, NULL, 5, NULL, 3);
INSERT INTO profile_rule_mapping VALUES (2, NULL, 6, NULL, 1);
INSERT INTO rules VALUES (7, NULL);
INSERT INTO profile_rule_mapping VALUES (3, NULL, 7, NULL, 0);
)",
         1);
    open();
    // The order column is now text. Sorting by it must give the old positions from high to low, 3,
    // 1, 0, which means rules 5, 6, 7.
    auto rows = read([](Connection& c) { return c.query("SELECT * FROM rules ORDER BY \"order\""); });
    ASSERT_EQ(rows.size(), 3u);
    // The former highest position sorts first.
    EXPECT_EQ(rows[0].integer("id"), 5);
    // The line's keyword DOMAIN-SUFFIX is stored as the identifier with an underscore, the only
    // form that can be read back.
    EXPECT_EQ(rows[0].text("rule_action"), "DOMAIN_SUFFIX");
    EXPECT_EQ(rows[0].text("content"), "example.com");
    EXPECT_EQ(rows[0].text("rule_target"), "DIRECT");
    EXPECT_EQ(rows[0].integer("no_resolve"), 0);
    // The unsplit line is not kept beside the new columns.
    EXPECT_FALSE(rows[0].has("value"));
    EXPECT_EQ(rows[1].text("rule_action"), "MATCH");
    // A NULL line is read as the empty one instead of failing the upgrade.
    EXPECT_EQ(rows[2].integer("id"), 7);
    // An empty line names no target, and DIRECT is filled in.
    EXPECT_EQ(rows[2].text("rule_target"), "DIRECT");

    // The profile and the script keep their values; the later columns start empty.
    auto [profile, script] = read([](Connection& c) {
        return std::make_pair(c.query("SELECT * FROM profiles").at(0),
                              c.query("SELECT * FROM scripts").at(0));
    });
    EXPECT_EQ(profile.text("label"), "A");
    // The first version had no type column; the value follows from the address not being empty.
    EXPECT_EQ(profile.text("type"), "url");
    EXPECT_EQ(profile.text("extend_type"), "standard");
    EXPECT_EQ(profile.integer("auto_update"), 1);
    EXPECT_TRUE(profile.isNull("match_target") && profile.isNull("overrides") &&
                profile.isNull("age_secret_key"));
    EXPECT_EQ(script.text("label"), "S");
    EXPECT_EQ(script.integer("last_update_time"), 99);
    // Neither column existed in the scripts table of version 1.
    EXPECT_TRUE(script.isNull("url") && script.isNull("order"));
}

// SQLite keeps 'x' as text in an INTEGER column because it cannot be turned into a number, and the
// old table has no check that would refuse it. The upgrade has to stop at this row without leaving
// part of its work behind.
TEST_F(DatabaseTest, AFailedUpgradeLeavesTheFileAsItWas) {
    // A rule whose flag holds a text is damaged: the per-profile step fails on it.
    seed(std::string(kVersion16) + "UPDATE rules SET no_resolve = 'x' WHERE id = 11;", 16);
    open();
    // The first statement triggers the upgrade, so the failure surfaces here and not in open().
    EXPECT_ANY_THROW(read([](Connection& c) { return c.userVersion(); }));
    {
        // A plain connection does not upgrade, so it shows the file exactly as the failed attempt
        // left it.
        Connection c(file);
        EXPECT_EQ(c.userVersion(), 16);
        // The old link table and the old column name must both still be there; a file marked 16
        // with half of the new layout could not be upgraded again.
        EXPECT_FALSE(c.columnsOf("profile_rule_mapping").empty());
        EXPECT_TRUE(c.columnsOf("profiles").count("overwrite_type"));
        // Repairs the damaged flag. The same Database object is used afterwards without another
        // open(), so it must not hold on to the earlier failure.
        c.exec("UPDATE rules SET no_resolve = 0 WHERE id = 11");
    }
    // The next statement opens, and so upgrades, again.
    EXPECT_EQ(read([](Connection& c) { return c.userVersion(); }), 23);
}

} // namespace
} // namespace orbelle::db
