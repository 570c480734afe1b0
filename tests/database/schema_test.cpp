/*
 * Pins the exact SQL text that the column declarations produce. A constant array holds the
 * expected CREATE TABLE statements, and the test generates the same statements from schemaTables()
 * and compares them one by one. Tables are paired with the array by position, not by name, so both
 * lists have to keep the same order. A last check covers the declaration of one column on its own,
 * the form used when a column is added to a table that already exists.
 */
#include "app/database/schema.h"

#include <gtest/gtest.h>

namespace orbelle::db {
namespace {

// What files have been created with since version 23: the column lists must keep declaring exactly
// this, or a new file would differ from an upgraded one.
const char* const kSchemaStatementsAtVersion23[] = {
    R"sql(CREATE TABLE IF NOT EXISTS "profiles" ()sql"
    R"sql("id" INTEGER NOT NULL, )sql"
    R"sql("type" TEXT NOT NULL, )sql"
    R"sql("label" TEXT NOT NULL, )sql"
    R"sql("current_group_name" TEXT NULL, )sql"
    R"sql("url" TEXT NOT NULL, )sql"
    R"sql("age_secret_key" TEXT NULL, )sql"
    R"sql("last_update_date" INTEGER NULL, )sql"
    R"sql("extend_type" TEXT NOT NULL, )sql"
    R"sql("script_id" INTEGER NULL, )sql"
    R"sql("match_target" TEXT NULL, )sql"
    R"sql("auto_update_duration_millis" INTEGER NOT NULL, )sql"
    R"sql("subscription_info" TEXT NULL, )sql"
    R"sql("auto_update" INTEGER NOT NULL CHECK ("auto_update" IN (0, 1)), )sql"
    R"sql("selected_map" TEXT NOT NULL, )sql"
    R"sql("unfold_set" TEXT NOT NULL, )sql"
    R"sql("order" INTEGER NULL, )sql"
    R"sql("overrides" TEXT NULL, )sql"
    R"sql(PRIMARY KEY ("id"));)sql",
    R"sql(CREATE TABLE IF NOT EXISTS "scripts" ()sql"
    R"sql("id" INTEGER NOT NULL, )sql"
    R"sql("label" TEXT NOT NULL, )sql"
    R"sql("last_update_time" INTEGER NOT NULL, )sql"
    R"sql("url" TEXT NULL, )sql"
    R"sql("order" INTEGER NULL, )sql"
    R"sql(PRIMARY KEY ("id"));)sql",
    R"sql(CREATE TABLE IF NOT EXISTS "rules" ()sql"
    R"sql("id" INTEGER NOT NULL, )sql"
    R"sql("profile_id" INTEGER NULL REFERENCES profiles (id) ON DELETE CASCADE, )sql"
    R"sql("rule_action" TEXT NOT NULL, )sql"
    R"sql("content" TEXT NULL, )sql"
    R"sql("rule_target" TEXT NULL, )sql"
    R"sql("rule_provider" TEXT NULL, )sql"
    R"sql("sub_rule" TEXT NULL, )sql"
    R"sql("no_resolve" INTEGER NOT NULL DEFAULT 0 CHECK ("no_resolve" IN (0, 1)), )sql"
    R"sql("src" INTEGER NOT NULL DEFAULT 0 CHECK ("src" IN (0, 1)), )sql"
    R"sql("order" TEXT NULL, )sql"
    R"sql(PRIMARY KEY ("id"));)sql",
    R"sql(CREATE TABLE IF NOT EXISTS "disabled_rules" ()sql"
    R"sql("profile_id" INTEGER NOT NULL REFERENCES profiles (id) ON DELETE CASCADE, )sql"
    R"sql("rule_id" INTEGER NOT NULL REFERENCES rules (id) ON DELETE CASCADE, )sql"
    R"sql(PRIMARY KEY ("profile_id", )sql"
    R"sql("rule_id"));)sql",
    R"sql(CREATE TABLE IF NOT EXISTS "proxy_groups" ()sql"
    R"sql("id" INTEGER NOT NULL, )sql"
    R"sql("profile_id" INTEGER NOT NULL REFERENCES profiles (id) ON DELETE CASCADE, )sql"
    R"sql("name" TEXT NOT NULL, )sql"
    R"sql("type" TEXT NOT NULL, )sql"
    R"sql("proxies" TEXT NULL, )sql"
    R"sql("use" TEXT NULL, )sql"
    R"sql("definition" TEXT NOT NULL DEFAULT '{}', )sql"
    R"sql("order" TEXT NULL, )sql"
    R"sql(PRIMARY KEY ("id"));)sql",
    R"sql(CREATE TABLE IF NOT EXISTS "icon_records" ()sql"
    R"sql("url" TEXT NOT NULL, )sql"
    R"sql("last_accessed" INTEGER NOT NULL, )sql"
    R"sql(PRIMARY KEY ("url"));)sql",
    R"sql(CREATE TABLE IF NOT EXISTS "icon_sets" ()sql"
    R"sql("id" INTEGER NOT NULL, )sql"
    R"sql("name" TEXT NOT NULL, )sql"
    R"sql("url" TEXT NOT NULL, )sql"
    R"sql("icons" TEXT NOT NULL, )sql"
    R"sql("last_update_time" INTEGER NULL, )sql"
    R"sql("order" INTEGER NULL, )sql"
    R"sql(PRIMARY KEY ("id"));)sql",
    R"sql(CREATE TABLE IF NOT EXISTS "clash_providers" ()sql"
    R"sql("id" INTEGER NOT NULL, )sql"
    R"sql("kind" TEXT NOT NULL, )sql"
    R"sql("label" TEXT NOT NULL, )sql"
    R"sql("url" TEXT NOT NULL, )sql"
    R"sql("behavior" TEXT NULL, )sql"
    R"sql("format" TEXT NULL, )sql"
    R"sql("order" INTEGER NULL, )sql"
    R"sql(PRIMARY KEY ("id"));)sql",
    R"sql(CREATE TABLE IF NOT EXISTS "custom_proxies" ()sql"
    R"sql("id" INTEGER NOT NULL, )sql"
    R"sql("definition" TEXT NOT NULL, )sql"
    R"sql("order" TEXT NULL, )sql"
    R"sql("empty_options" TEXT NULL, )sql"
    R"sql(PRIMARY KEY ("id"));)sql",
    R"sql(CREATE TABLE IF NOT EXISTS "proxy_dialers" ()sql"
    R"sql("profile_id" INTEGER NOT NULL REFERENCES profiles (id) ON DELETE CASCADE, )sql"
    R"sql("proxy_id" INTEGER NOT NULL REFERENCES custom_proxies (id) ON DELETE CASCADE, )sql"
    R"sql("target" TEXT NOT NULL, )sql"
    R"sql(PRIMARY KEY ("profile_id", )sql"
    R"sql("proxy_id"));)sql",
    R"sql(CREATE TABLE IF NOT EXISTS "ip_qualities" ()sql"
    R"sql("ip" TEXT NOT NULL, )sql"
    R"sql("quality" TEXT NOT NULL, )sql"
    R"sql("checked_at" INTEGER NOT NULL, )sql"
    R"sql(PRIMARY KEY ("ip"));)sql",
    R"sql(CREATE TABLE IF NOT EXISTS "mitm_modules" ()sql"
    R"sql("id" INTEGER NOT NULL, )sql"
    R"sql("name" TEXT NOT NULL, )sql"
    R"sql("description" TEXT NOT NULL DEFAULT '', )sql"
    R"sql("url" TEXT NULL, )sql"
    R"sql("enabled" INTEGER NOT NULL DEFAULT 1 CHECK ("enabled" IN (0, 1)), )sql"
    R"sql("order" INTEGER NULL, )sql"
    R"sql("arguments" TEXT NOT NULL DEFAULT '{}', )sql"
    R"sql("resources" TEXT NOT NULL DEFAULT '{}', )sql"
    R"sql("system" TEXT NULL, )sql"
    R"sql("scripts" INTEGER NOT NULL DEFAULT 0, )sql"
    R"sql("last_update_time" INTEGER NOT NULL, )sql"
    R"sql(PRIMARY KEY ("id"));)sql",
};

// The comparison is on text, so it also fails on differences that mean nothing to SQLite, such as
// an extra space. IF NOT EXISTS leaves an existing table untouched, so a changed declaration would
// by itself reach new files and not old ones. A change to a column therefore also needs an upgrade
// step that brings existing tables to the same form.
TEST(SchemaDeclarations, DerivedTablesEqualTheStoredSchema) {
    const auto& tables = schemaTables();
    // Adjacent string literals join into one, so the array has one element per statement, and the
    // comma after each closing parenthesis and semicolon is what separates them. Leaving out such
    // a comma would merge two tables and lower the count. The assertion has to come before the
    // loop, which uses the index of one list to read the other and would run past the end of the
    // array if there were more tables than statements.
    ASSERT_EQ(tables.size(), std::size(kSchemaStatementsAtVersion23));
    // A mismatch does not stop the loop, so one run reports each table that differs, with its
    // name. Swapping two neighbours, such as scripts at index 1 and rules at index 2, makes both
    // of them fail even though their columns are unchanged.
    for (std::size_t i = 0; i < tables.size(); ++i)
        EXPECT_EQ(tables[i].createStatement(), kSchemaStatementsAtVersion23[i]) << tables[i].name;
    // Added columns are declared alike (ALTER TABLE ... ADD COLUMN).
    EXPECT_EQ(schemaTable("rules").column("no_resolve")->declaration(),
              R"(INTEGER NOT NULL DEFAULT 0 CHECK ("no_resolve" IN (0, 1)))");
}

} // namespace
} // namespace orbelle::db
