/*
 * Covers reading a catalogue of lines from JSON and the questions then asked of it: finding a
 * line, whether the plan needs renewing and whether a line shows its tag. The reader insists on a
 * "lines" list and fails the whole catalogue over one bad line, yet takes an unusable "current" or
 * "unlock" as absent. oneLine isolates the rules of single fields and catalogFailure returns the
 * error text. A final round trip ties the JSON writer to the reader.
 */
#include "app/models/platform_line.h"
#include "tests/models/read_failure.h"

#include <gtest/gtest.h>

#include <string>

namespace orbelle {
namespace {

Json lineJson(const std::string& text) {
    return Json::parse(text);
}

// A catalogue of one line: {"name": "HK 01"} with `extra` merged over it.
PlatformLine oneLine(const char* extra) {
    Json line = lineJson(R"({"name": "HK 01"})");
    line.update(lineJson(extra));
    return PlatformLine::fromJson(line);
}

std::string catalogFailure(const std::string& text) {
    return test::readFailure([&] { PlatformLineCatalog::fromJson(lineJson(text)); });
}

TEST(PlatformLineRecords, CataloguesReadStatusLinesAndRank) {
    // "lines" is the only key a catalogue must have. A missing status reads as "active", which
    // does not call for renewal.
    const auto plain = PlatformLineCatalog::fromJson(lineJson(R"({"lines": []})"));
    EXPECT_EQ(plain.status, "active");
    EXPECT_EQ(plain.rank, std::nullopt);
    EXPECT_FALSE(plain.renews());

    // Fractions are cut towards zero, so -1.5 gives -1 where rounding down would give -2. A rank
    // that is not a number, or a "current" that is not an object, means no rank.
    const std::pair<const char*, std::optional<std::int64_t>> ranks[] = {
        {R"({"current": {"rank": 2.7}})", 2},  {R"({"current": {"rank": -1.5}})", -1},
        {R"({"current": {"rank": "2"}})", {}}, {R"({"current": {}})", {}},
        {R"({"current": [2]})", {}},           {R"({"current": 2})", {}},
    };
    for (const auto& [text, rank] : ranks) {
        Json json = lineJson(text);
        // The required list is added here so that each text above can show "current" alone.
        json["lines"] = Json::array();
        EXPECT_EQ(PlatformLineCatalog::fromJson(json).rank, rank) << text;
    }

    // A missing or wrong list gives the "format" failure, and a bad value gives a "type" failure
    // naming its key. The unlock rows have a numeric plan_id on purpose: without one the unlock
    // would be ignored and its bad plan_name or tag would go unreported.
    const std::pair<const char*, const char*> bad[] = {
        {"{}", "format: Invalid line catalog"},
        {R"({"lines": {"name": "HK"}})", "format: Invalid line catalog"},
        {R"({"lines": null})", "format: Invalid line catalog"},
        {R"({"lines": [], "status": 1})", "type: status: type 'int' is not a subtype of type 'String?'"},
        {R"({"lines": ["HK"]})", "type: type 'String' is not a subtype of type 'Map<String, dynamic>'"},
        {R"({"lines": [{"name": "a"}, {"key": "b"}]})",
         "type: name: type 'Null' is not a subtype of type 'String'"},
        {R"({"lines": [{"name": "a", "display_name": 3}]})",
         "type: display_name: type 'int' is not a subtype of type 'String?'"},
        {R"({"lines": [{"name": "a", "rate": "2"}]})",
         "type: rate: type 'String' is not a subtype of type 'num'"},
        {R"({"lines": [{"name": "a", "rank": true}]})",
         "type: rank: type 'bool' is not a subtype of type 'num'"},
        {R"({"lines": [{"name": "a", "unlock": {"plan_id": 1, "plan_name": 2}}]})",
         "type: plan_name: type 'int' is not a subtype of type 'String?'"},
        {R"({"lines": [{"name": "a", "unlock": {"plan_id": 1, "tag": false}}]})",
         "type: tag: type 'bool' is not a subtype of type 'String?'"},
    };
    for (const auto& [text, failure] : bad) {
        SCOPED_TRACE(text);
        EXPECT_EQ(catalogFailure(text), failure);
    }
}

TEST(PlatformLineRecords, LinesReadEachFieldByItsRule) {
    // Nothing but the name is given, so these are the defaults; the rate is 1.0, not 0.
    const auto bare = oneLine("{}");
    EXPECT_EQ(bare.key, "");
    EXPECT_EQ(bare.rate, 1.0);
    EXPECT_FALSE(bare.relay);
    EXPECT_EQ(bare.unlock, std::nullopt);

    // The country code is raised to upper case, "hk" to "HK", while rank 3.9 becomes 3 and plan_id
    // 4.2 becomes 4. The name comes from the base object in oneLine, and "available" has no
    // counterpart in the expected line.
    const auto full = oneLine(R"({"key": "hk-01", "display_name": "Hong Kong 01", "country_code": "hk",
        "country_name": "Hong Kong", "kind": "relay", "relay_label": "via SG", "tag": "Pro", "rate": 2,
        "rank": 3.9, "available": false, "unlock": {"plan_id": 4.2, "plan_name": "Pro", "tag": "PRO"}})");
    EXPECT_EQ(full, (PlatformLine{"hk-01", "HK 01", "Hong Kong 01", "HK", "Hong Kong", true, "via SG", "Pro",
                                  2.0, 3, PlatformLinePlan{4, "Pro", "PRO"}}));

    // Only the exact string "relay" marks a relay. Another spelling or a number gives false, not
    // an error.
    EXPECT_FALSE(oneLine(R"({"kind": "Relay"})").relay);
    EXPECT_FALSE(oneLine(R"({"kind": 1})").relay);
    EXPECT_EQ(oneLine(R"({"country_code": "gB"})").countryCode, "GB");
    EXPECT_EQ(oneLine(R"({"rate": 0.5})").rate, 0.5);
    // No plan without a numeric plan id, and no error either.
    for (const char* unlock : {R"({"unlock": {"plan_name": "Pro"}})", R"({"unlock": {"plan_id": "4"}})",
                               R"({"unlock": "Pro"})", R"({"unlock": [4]})"})
        EXPECT_EQ(oneLine(unlock).unlock, std::nullopt) << unlock;
    // The two optional texts differ when missing: the plan name becomes an empty string, the tag
    // stays empty as an optional.
    EXPECT_EQ(oneLine(R"({"unlock": {"plan_id": 4}})").unlock, (PlatformLinePlan{4, "", std::nullopt}));
}

TEST(PlatformLineRecords, LookupsRenewalAndTags) {
    const auto catalog =
        PlatformLineCatalog::fromJson(lineJson(R"({"status": "exhausted", "current": {"rank": 3},
        "lines": [{"name": "A", "key": "a1", "tag": "Pro", "rank": 2}, {"name": "B", "tag": "Pro", "rank": 3},
                  {"name": "A", "key": "a2", "tag": "Pro"}, {"name": "C", "rank": 9}]})"));
    ASSERT_NE(catalog.lineNamed("A"), nullptr);
    EXPECT_EQ(catalog.lineNamed("A")->key, "a1"); // the first of equal names
    EXPECT_EQ(catalog.lineNamed("a"), nullptr);
    // Comparing addresses shows that a lookup points into the catalogue's own vector. Such a
    // pointer lasts only as long as that vector is alive and its elements are not moved.
    EXPECT_EQ(catalog.lineKeyed("a2"), &catalog.lines[2]);
    EXPECT_EQ(catalog.lineKeyed(""), nullptr); // "B" has the empty key
    EXPECT_EQ(catalog.lineKeyed("zz"), nullptr);

    EXPECT_FALSE(catalog.showsTag(catalog.lines[0])); // ranks below the plan
    EXPECT_TRUE(catalog.showsTag(catalog.lines[1]));  // ranks with the plan
    EXPECT_TRUE(catalog.showsTag(catalog.lines[2]));  // no rank of its own
    EXPECT_FALSE(catalog.showsTag(catalog.lines[3])); // no tag
    // With no plan rank there is nothing to compare with, so the line of rank 2 that hid its tag
    // above now shows it.
    PlatformLineCatalog unranked = catalog;
    unranked.rank.reset();
    EXPECT_TRUE(unranked.showsTag(catalog.lines[0]));

    // The first element is spelled as std::pair so that the compiler can deduce the list's type;
    // the bare braces after it could not supply one.
    for (const auto& [status, renews] : {std::pair{"expired", true},
                                         {"exhausted", true},
                                         {"active", false},
                                         {"Expired", false},
                                         {"suspended", false}}) {
        PlatformLineCatalog c;
        c.status = status;
        EXPECT_EQ(c.renews(), renews) << status;
    }
    // Writing and reading back must give an equal catalogue, including lines that have no rank,
    // tag or unlock.
    EXPECT_EQ(PlatformLineCatalog::fromJson(toJson(catalog)), catalog);
}

} // namespace
} // namespace orbelle
