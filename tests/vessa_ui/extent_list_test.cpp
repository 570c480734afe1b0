/*
 * Exercises the extent bookkeeping of a scrolling list from the bottom up: a growable array of
 * doubles, a list of item extents that maps offsets to indexes and back, and a layout that swaps
 * estimated extents for measured ones. The extent list is held against a plain linear walk, with
 * which it must agree up to rounding. The layout is driven through callbacks that estimate and
 * measure rows. Settling returns the offset after corrections, and the tests carry on from that
 * offset because the layout keeps its extents between calls. The last test covers the helpers that
 * put spacers between items.
 */
#include "vessa_ui/scrolling/estimated_list_layout.h"
#include "vessa_ui/scrolling/extent_list.h"

#include <gtest/gtest.h>

#include <cmath>
#include <map>
#include <random>
#include <set>

using namespace vessa;

namespace {
// Answers the query without an index too, so resize gets one uniform value and need not ask for
// each item.
ExtentEstimator uniformExtent(double value) {
    return [value](std::optional<int>) { return value; };
}

// The item holding `offset` by a walk from the start: what the tree must agree with.
std::optional<int> linearIndexForOffset(const ExtentList& list, double offset) {
    // At or past the total there is no item, the same answer the list itself must give.
    if (offset >= list.totalExtent()) return std::nullopt;
    double start = 0;
    for (int i = 0; i < list.size(); ++i) {
        start += list.extent(i);
        // Strictly less: an offset on a boundary belongs to the item starting there, and items of
        // zero extent are passed over.
        if (offset < start) return i;
    }
    // Reached only when this running sum rounds to just below the list's own total; the offset is
    // then still in the last item.
    return list.size() - 1;
}
} // namespace

TEST(ResizableFloat64ListTest, CapacityDoublesAndHalvesButNeverBelowSixteen) {
    ResizableFloat64List list;
    EXPECT_EQ(list.capacity(), 16u);
    list.resize(17, [](std::size_t i) { return double(i); });
    EXPECT_EQ(list.capacity(), 32u);
    EXPECT_EQ(list[16], 16.0);
    // Only the new slots 17 to 99 take the 7; slot 16 keeps its 16 through the move to a larger
    // buffer.
    list.resizeWithDefault(100, 7.0);
    EXPECT_EQ(list.capacity(), 128u);
    EXPECT_EQ(list[16], 16.0);
    EXPECT_EQ(list[99], 7.0);
    // Halved only while half still holds the length.
    list.resizeWithDefault(64, 0);
    EXPECT_EQ(list.capacity(), 64u);
    list.resizeWithDefault(65, 1);
    EXPECT_EQ(list.capacity(), 128u);
    list.resizeWithDefault(3, 0);
    // One resize may halve several times, 128 to 64 to 32 to 16, and stops there although 8 would
    // hold three values.
    EXPECT_EQ(list.capacity(), 16u);
    EXPECT_EQ(list[2], 2.0);
}

TEST(ExtentListTest, ShrinkSubtractsOrRecomputesWhicheverTouchesFewer) {
    ExtentList list;
    list.resize(1000, uniformExtent(10));
    EXPECT_DOUBLE_EQ(list.totalExtent(), 10000);
    // Drops 10 items and keeps 990, so subtracting the dropped ones is less work. The next shrink
    // drops 980 and keeps 10, so summing the kept ones is.
    list.resize(990, uniformExtent(10));
    EXPECT_EQ(list.lastShrinkMethod(), ExtentList::ShrinkMethod::subtracted);
    EXPECT_DOUBLE_EQ(list.totalExtent(), 9900);
    list.resize(10, uniformExtent(10));
    EXPECT_EQ(list.lastShrinkMethod(), ExtentList::ShrinkMethod::recomputed);
    EXPECT_DOUBLE_EQ(list.totalExtent(), 100);

    // Per-item estimates when the estimator gives no uniform value.
    list.resize(13, [](std::optional<int> index) { return index ? double(*index) : 0.0; });
    // The zero returned for the query without an index means "no uniform value", so items 10, 11
    // and 12 are asked one by one. The first ten keep their 10 each.
    EXPECT_DOUBLE_EQ(list.totalExtent(), 100 + 10 + 11 + 12);
    EXPECT_DOUBLE_EQ(list.offsetForIndex(12), 100 + 10 + 11);
}

TEST(ExtentListTest, TinyTotalsReadZeroAndQueriesFollowSetExtent) {
    ExtentList list;
    list.resize(3, uniformExtent(1));
    list.setExtent(0, 1e-12);
    list.setExtent(1, 0);
    list.setExtent(2, 0);
    // Exactly zero, not 1e-12: a remainder this small counts as an empty list, so even offset 0 is
    // already at the end and finds no item.
    EXPECT_EQ(list.totalExtent(), 0.0);
    EXPECT_EQ(list.indexForOffset(0), std::nullopt);

    ExtentList five;
    five.resize(5, uniformExtent(20));
    five.setExtent(1, 30); // 20, 30, 20, 20, 20
    EXPECT_EQ(five.offsetForIndex(0), 0);
    EXPECT_DOUBLE_EQ(five.offsetForIndex(2), 50);
    // Set after the tree exists: it is updated in place.
    EXPECT_TRUE(five.hasTree());
    five.setExtent(3, 50); // 20, 30, 20, 50, 20
    EXPECT_TRUE(five.hasTree());
    EXPECT_DOUBLE_EQ(five.offsetForIndex(4), 120);
    // The index one past the last item is allowed and gives the end of the list.
    EXPECT_DOUBLE_EQ(five.offsetForIndex(5), five.totalExtent());
    EXPECT_DOUBLE_EQ(five.totalExtent(), 140);
    EXPECT_EQ(five.indexForOffset(five.totalExtent()), std::nullopt);
    EXPECT_EQ(five.indexForOffset(50), 2); // an item's start is that item
    EXPECT_EQ(five.indexForOffset(49.99), 1);
    // Offsets before the start clamp to the first item, while those at the end give none.
    EXPECT_EQ(five.indexForOffset(-5), 0);
    EXPECT_EQ(five.indexForOffset(139.99), 4);
}

TEST(ExtentListTest, IndexForOffsetMatchesALinearScanAndStaysBelowCount) {
    // A fixed seed, so a failing round can be repeated.
    std::mt19937 random(20261217);
    std::uniform_real_distribution<double> extent(0.0, 300.0);
    // One item in five gets no extent, which puts several items at the same offset. Every third
    // round shrinks the rest a thousandfold to try small sums.
    std::uniform_int_distribution<int> zero(0, 4);
    for (int round = 0; round < 40; ++round) {
        ExtentList list;
        const int n = 1 + int(random() % 700);
        list.resize(n, uniformExtent(50));
        for (int i = 0; i < n; ++i)
            list.setExtent(i, zero(random) == 0 ? 0.0 : extent(random) * (round % 3 == 0 ? 1e-3 : 1.0));
        std::uniform_real_distribution<double> offset(0.0, list.totalExtent());
        for (int k = 0; k < 200; ++k) {
            const double at = offset(random);
            const std::optional<int> index = list.indexForOffset(at);
            const std::optional<int> expected = linearIndexForOffset(list, at);
            ASSERT_EQ(index.has_value(), expected.has_value()) << at;
            if (!index) continue;
            ASSERT_LT(*index, n);
            // Equal, or at a boundary the two sums round apart: the offset is at the found item.
            if (*index != *expected) {
                // The later of the two items must start at the offset. Comparing indexes would be
                // too strict, since items of zero extent may lie between them.
                EXPECT_NEAR(list.offsetForIndex(std::max(*index, *expected)), at, 1e-6);
            }
        }
        // Just below the total is always inside the list.
        const double last = std::nextafter(list.totalExtent(), 0.0);
        // Fails only for a total of zero, which has no smaller neighbour towards zero and no item
        // to find.
        if (last < list.totalExtent()) {
            const std::optional<int> index = list.indexForOffset(last);
            ASSERT_TRUE(index);
            EXPECT_LT(*index, n);
        }
    }
}

namespace {
// Holds one layout across calls together with the rows' true extents. Rows not listed in
// measuredAs measure exactly as estimated, so they cause no correction.
struct ListRig {
    EstimatedListLayout layout;
    std::map<int, double> measuredAs; // extents differing from the estimate
    std::set<int> built;
    double estimate = 72;
    int count = 10000;

    EstimatedListLayout::Estimator estimator() const {
        return [e = estimate](std::optional<int>, double) { return e; };
    }
    EstimatedListLayout::Measure measure() {
        // Captures the rig itself, so changes to measuredAs count at once and the rig must outlive
        // the callback.
        return [this](int index, double) {
            built.insert(index);
            auto it = measuredAs.find(index);
            return it == measuredAs.end() ? estimate : it->second;
        };
    }
    static ListLayoutConstraints at(double offset, double cross = 400) {
        return {offset, 600, 600, -250, 1100, 0, cross};
    }
    double settle(double offset, double cross = 400, ListLayoutGeometry* g = nullptr) {
        return layoutUntilSettled(layout, count, at(offset, cross), estimator(), measure(), g);
    }
    double offsetOf(int index) const {
        for (const ListLayoutChild& c : layout.children())
            if (c.index == index) return c.offset;
        // Marks a row that is not laid out at the moment; ask only for rows near the view.
        return -1;
    }
};
} // namespace

TEST(EstimatedListLayoutTest, AJumpBuildsOnlyRowsAroundTheTarget) {
    ListRig rig;
    rig.settle(0);
    EXPECT_EQ(rig.layout.children().front().index, 0);
    // Forgets the rows built at the top, so that only those the jump needs are counted.
    rig.built.clear();
    ListLayoutGeometry g;
    const double settled = rig.settle(360000, 400, &g);
    EXPECT_DOUBLE_EQ(settled, 360000);
    EXPECT_DOUBLE_EQ(g.scrollExtent, 720000);
    EXPECT_DOUBLE_EQ(g.paintExtent, 600);
    ASSERT_FALSE(rig.built.empty());
    EXPECT_GE(*rig.built.begin(), 4990);
    EXPECT_LE(*rig.built.rbegin(), 5020);
    EXPECT_LT(rig.built.size(), 30u);
    // Layout begins 250 before the offset: 359750 / 72 = 4996.5, so row 4996 is the first.
    EXPECT_EQ(rig.layout.children().front().index, 4996);
}

TEST(EstimatedListLayoutTest, AMeasuredRowAboveTheViewCorrectsTheOffsetAndVisibleRowsStayStill) {
    ListRig rig;
    rig.measuredAs[4999] = 100;
    // A single pass instead of settling, so the correction can be seen before it is applied. Row
    // 4999 ends right at the view's top and measures 100 instead of 72, hence 28.
    const ListLayoutGeometry first =
        rig.layout.layout(rig.count, ListRig::at(360000), rig.estimator(), rig.measure());
    EXPECT_DOUBLE_EQ(first.scrollOffsetCorrection, 28);
    const double settled = rig.settle(360000 + first.scrollOffsetCorrection);
    EXPECT_DOUBLE_EQ(settled, 360028);
    // Item 5000 is still at the top of the view, the rows below it where they were.
    EXPECT_DOUBLE_EQ(rig.offsetOf(5000) - settled, 0);
    EXPECT_DOUBLE_EQ(rig.offsetOf(5003) - settled, 3 * 72);
    EXPECT_DOUBLE_EQ(rig.layout.extents().totalExtent(), 720028);
}

TEST(EstimatedListLayoutTest, ItemZeroAlwaysStartsAtZero) {
    ListRig rig;
    rig.count = 50;
    rig.settle(2000); // rows near 27 measured at their estimate
    // Every row above turns out shorter: scrolling back up must still land item 0 at 0.
    for (int i = 0; i < 27; ++i)
        rig.measuredAs[i] = 40;
    double offset = 2000;
    // Each step starts from the corrected offset of the one before and moves up by half a view, so
    // the shorter rows are met a few at a time.
    while (rig.layout.children().front().index > 0 && offset > 0)
        offset = rig.settle(std::max(0.0, offset - 300));
    offset = rig.settle(0);
    EXPECT_EQ(rig.layout.children().front().index, 0);
    EXPECT_DOUBLE_EQ(rig.offsetOf(0), 0);
    EXPECT_GE(offset, 0);
}

TEST(EstimatedListLayoutTest, ResizeKeepsTheFirstVisibleRowOrTheEnd) {
    ListRig rig;
    rig.count = 200;
    // Rows get taller as the view narrows (text wraps).
    auto measure = [&rig](int index, double cross) {
        rig.built.insert(index);
        return cross < 400 ? 100.0 : 72.0;
    };
    // Not the rig's own settle, whose measure ignores the width.
    auto settle = [&](double offset, double cross) {
        return layoutUntilSettled(rig.layout, rig.count, ListRig::at(offset, cross), rig.estimator(),
                                  measure);
    };
    // Offset 3610 cuts into row 50 (3600 to 3672), so row 51 starts 62 below the top. It must stay
    // at 62 when the rows grow to 100.
    double offset = settle(72 * 50 + 10, 400); // item 51 is the first wholly visible row
    const double before = rig.offsetOf(51) - offset;
    offset = settle(offset, 300);
    EXPECT_NEAR(rig.offsetOf(51) - offset, before, 1e-9);

    // At the end, the end stays anchored.
    EstimatedListLayout end;
    auto endSettle = [&](double at, double cross, ListLayoutGeometry* g) {
        return layoutUntilSettled(end, rig.count, ListRig::at(at, cross), rig.estimator(), measure, g);
    };
    ListLayoutGeometry g;
    // 14400 - 600 = 13800 is the last full view. When the rows measured there grow, the offset has
    // to grow with the total to keep the view's bottom on the list's end.
    offset = endSettle(200 * 72 - 600, 400, &g);
    EXPECT_DOUBLE_EQ(offset + 600, g.scrollExtent);
    offset = endSettle(offset, 300, &g);
    EXPECT_NEAR(offset + 600, end.extents().totalExtent(), 1e-9);
    EXPECT_EQ(end.children().back().index, rig.count - 1);
}

TEST(EstimatedListLayoutTest, SpacingChildrenAndSemanticIndexes) {
    // Three items have two gaps between them. An empty list has no gaps, so its count stays 0
    // rather than falling to -1.
    EXPECT_EQ(vessaListChildCount(3, 8), 5);
    EXPECT_EQ(vessaListChildCount(0, 8), 0);
    EXPECT_EQ(vessaListChildCount(3, 0), 3);
    std::vector<std::optional<int>> items;
    for (int i = 0; i < 5; ++i)
        items.push_back(vessaListItemOfChild(i, 8));
    EXPECT_EQ(items, (std::vector<std::optional<int>>{0, std::nullopt, 1, std::nullopt, 2}));
    // With spacing new children are estimated one by one; spacers take the spacing.
    EXPECT_EQ(vessaListEstimate(std::nullopt, std::nullopt, 72, 8), 0);
    // Odd children are spacers and even ones items. Without an index the estimate was 0, which
    // makes the extent list ask for each child.
    EXPECT_EQ(vessaListEstimate(1, std::nullopt, 72, 8), 8);
    EXPECT_EQ(vessaListEstimate(2, std::nullopt, 72, 8), 72);
    EXPECT_EQ(vessaListEstimate(std::nullopt, 40.0, 72, 0), 40);
}
