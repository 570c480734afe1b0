// What the Locations list shows for a group, a catalogue, a search and a region.
#include "app/pages/simple_lines_model.h"
#include "testing/lines_fixture.h"

#include <gtest/gtest.h>

namespace orbelle {
namespace {

// Builds the Locations list from plain inputs, with no widget involved, and checks the rows,
// titles, counts and region that come back. A test takes the defaults from inputs(), changes one
// or two fields and passes the result to buildSimpleLines(). It then reads the build directly or
// flattened through namesOf() and titlesOf(). A test that needs a different group list must
// replace the fixture's groups before it calls inputs(), which reads them at that moment.
class SimpleLinesModelTest : public ::testing::Test {
protected:
    // The catalogue is passed as a pointer to the fixture's own member, so these inputs are valid
    // only while the fixture lives. The group is dereferenced straight from the lookup, so the
    // list must contain kLinesGroup.
    SimpleLinesInputs inputs() {
        SimpleLinesInputs in;
        in.groups = groups;
        in.group = *groups.find(lines_fixture::kLinesGroup);
        in.catalog = &catalog;
        in.status = SimpleAccountStatus::paid;
        in.freeTitle = "Free lines";
        in.allTitle = "All lines";
        in.unlockTitle = "Unlock more";
        return in;
    }
    // Flattens the rows in display order, locked lines included, so an index here is a position
    // among the lines and not among the rows.
    static std::vector<std::string> namesOf(const SimpleLinesBuild& b) {
        std::vector<std::string> names;
        for (const SimpleLineListRow& r : b.rows)
            for (const SimpleLineItem& i : r.items)
                names.push_back(i.name);
        return names;
    }
    // Joins title and count, so one comparison checks the sections, their order and their sizes.
    static std::vector<std::string> titlesOf(const SimpleLinesBuild& b) {
        std::vector<std::string> out;
        for (const SimpleLineListRow& r : b.rows)
            if (r.kind == SimpleLineListRow::Kind::title)
                out.push_back(r.title + " " + std::to_string(r.count));
        return out;
    }
    GroupList groups = lines_fixture::linesGroups();
    PlatformLineCatalog catalog = lines_fixture::linesCatalog();
};

TEST_F(SimpleLinesModelTest, ListsUsableLinesAndTheLockedCatalogueLines) {
    const SimpleLinesBuild b = buildSimpleLines(inputs());
    ASSERT_TRUE(b.automatic);
    EXPECT_EQ(b.automatic->name, lines_fixture::kLinesAuto);
    EXPECT_EQ(b.lines.size(), 40u) << "no built-in policy, no nested group";
    ASSERT_EQ(b.locked.size(), 2u);
    EXPECT_EQ(b.locked[0].name, "HK-Premium-01");
    EXPECT_EQ(b.locked[1].name, "GB-Premium-01");
    EXPECT_EQ(b.catalogByName.at(lines_fixture::lineName(0)).displayName, "Tokyo One")
        << "the first line of a name";
    ASSERT_FALSE(b.rows.empty());
    EXPECT_EQ(b.rows[0].kind, SimpleLineListRow::Kind::automatic);
    EXPECT_EQ(titlesOf(b), (std::vector<std::string>{"All lines 40", "Unlock more 2"}));
    // Untested lines keep their country groups in first-appearance order: JP, US, DE, SG.
    const auto names = namesOf(b);
    EXPECT_EQ(names[0], lines_fixture::lineName(0));
    EXPECT_EQ(names[1], lines_fixture::lineName(4));
    // Each country has ten of the 40 lines, so JP fills positions 0 to 9 and the first US line
    // stands at 10.
    EXPECT_EQ(names[10], lines_fixture::lineName(1));

    auto in = inputs();
    in.status = SimpleAccountStatus::free;
    EXPECT_EQ(titlesOf(buildSimpleLines(in))[0], "Free lines 40");
}

TEST_F(SimpleLinesModelTest, DelaysOrderCountriesByTheirBestLine) {
    auto in = inputs();
    // The four delays cover a best and a second-best line in one country, a slow line, and -1 for
    // a failed test.
    in.delays = {{lines_fixture::lineName(3), 40},
                 {lines_fixture::lineName(7), 20},
                 {lines_fixture::lineName(1), 300},
                 {lines_fixture::lineName(0), -1}};
    const auto names = namesOf(buildSimpleLines(in));
    // SG (20, 40), then US (300), then JP and DE (untested or failed) in their first order.
    EXPECT_EQ(names[0], lines_fixture::lineName(7));
    EXPECT_EQ(names[1], lines_fixture::lineName(3));
    EXPECT_EQ(names[10], lines_fixture::lineName(1));
    EXPECT_EQ(names[20], lines_fixture::lineName(4)) << "the failed Tokyo line goes after the untested ones";
    EXPECT_EQ(names[29], lines_fixture::lineName(0));
}

TEST_F(SimpleLinesModelTest, SearchHidesTheAutomaticRowAndCountsFollowIt) {
    auto in = inputs();
    // The query matches the ten US lines and neither locked one, so a single region is left to
    // count.
    in.query = "seattle";
    SimpleLinesBuild b = buildSimpleLines(in);
    EXPECT_EQ(b.visible, 10);
    EXPECT_NE(b.rows[0].kind, SimpleLineListRow::Kind::automatic);
    EXPECT_EQ(b.regionCounts, (std::vector<std::pair<LineRegion, int>>{{LineRegion::northAmerica, 10}}));

    in.query = "hong kong"; // a catalogue display name
    EXPECT_EQ(namesOf(buildSimpleLines(in)), (std::vector<std::string>{"HK-Premium-01"}));

    // Empty rows with hasLines still true mean that the search found nothing, which differs from
    // having no lines at all.
    in.query = "nowhere";
    b = buildSimpleLines(in);
    EXPECT_TRUE(b.rows.empty());
    EXPECT_TRUE(b.hasLines);
}

TEST_F(SimpleLinesModelTest, AChosenRegionIsIgnoredWhileAbsentAndAppliesWhenItReturns) {
    auto in = inputs();
    in.region = LineRegion::europe;
    SimpleLinesBuild b = buildSimpleLines(in);
    EXPECT_EQ(b.region, LineRegion::europe);
    // Europe keeps the ten German lines and the one British locked line, and the titles count only
    // those.
    EXPECT_EQ(titlesOf(b), (std::vector<std::string>{"All lines 10", "Unlock more 1"}));
    EXPECT_EQ(b.visible, 42) << "the all chip counts every visible item";
    EXPECT_EQ(b.regionCounts.size(), 4u);

    in.query = "tokyo";
    b = buildSimpleLines(in);
    EXPECT_EQ(b.region, std::nullopt);
    // The region is dropped from the result while in.region stays set, which is why clearing the
    // query brings it back.
    EXPECT_EQ(titlesOf(b), (std::vector<std::string>{"All lines 10"}));

    in.query = "";
    EXPECT_EQ(buildSimpleLines(in).region, LineRegion::europe);
}

TEST_F(SimpleLinesModelTest, TwoColumnsLeaveAShortLastChunk) {
    EXPECT_EQ(simpleLineColumns(900, 1), 2);
    EXPECT_EQ(simpleLineColumns(850, 1), 1);
    // A width of 900 is enough at factor 1, yet 1064 is too narrow at 1.2: the needed width grows
    // with the second argument.
    EXPECT_EQ(simpleLineColumns(1064, 1.2), 1);
    groups = lines_fixture::linesGroups(7);
    auto in = inputs();
    in.columns = 2;
    const SimpleLinesBuild b = buildSimpleLines(in);
    std::vector<std::size_t> sizes;
    for (const SimpleLineListRow& r : b.rows)
        if (r.kind == SimpleLineListRow::Kind::chunk) sizes.push_back(r.items.size());
    // The single SG line is not paired with a locked line, because the locked section starts a
    // chunk of its own.
    EXPECT_EQ(sizes, (std::vector<std::size_t>{2, 2, 2, 1, 2})); // 7 lines (JP 2, US 2, DE 2, SG 1), 2 locked
}

TEST_F(SimpleLinesModelTest, WithoutAGroupOnlyLockedLinesShow) {
    auto in = inputs();
    in.group.reset();
    SimpleLinesBuild b = buildSimpleLines(in);
    EXPECT_FALSE(b.automatic);
    EXPECT_EQ(b.locked.size(), 3u) << "the group's Tokyo line is locked when there is no group";
    // With neither group nor catalogue there is nothing to list, so hasLines turns false as well,
    // unlike after a failed search.
    in.catalog = nullptr;
    b = buildSimpleLines(in);
    EXPECT_FALSE(b.hasLines);
    EXPECT_TRUE(b.rows.empty());
}

} // namespace
} // namespace orbelle
