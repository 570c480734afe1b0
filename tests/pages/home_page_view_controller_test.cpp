// The tab view's moves, step by step, against a pager that records what it is told.
#include "app/pages/home_page_view_controller.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace orbelle {
namespace {

// Tests the controller's decisions without widgets. A test calls toPage() or setLabels(), the
// pager logs the calls it receives in order, and finish() later runs a motion's end callback.
// Holding those callbacks back lets moves overlap and end late, which matters because the end of a
// move is what drops its slot map. Each fixture test starts at slot 0 with these four tabs, whose
// order gives the item indexes 0 to 3.
const std::vector<PageLabel> kFourTabs{PageLabel::simpleConnection, PageLabel::simpleLines,
                                       PageLabel::simpleStore, PageLabel::simpleMe};

// The page changes only through jumpToPage() and finish(). animateToPage() just logs and stores
// the callback, so a motion stays under way until the test ends it.
class RecordingPager : public HomePageViewPort {
public:
    // Empty stands for a pager that has not been laid out yet.
    std::optional<double> page = 0.0;
    std::vector<std::string> calls;
    // One entry for each animation, in starting order. Entries are never removed, so index 0
    // remains the first move however many follow.
    std::vector<std::function<void()>> pendingEnds;
    HomePageViewController* controller = nullptr;
    // Copies taken at the moment of the call, since the controller drops its own map later.
    std::vector<std::vector<int>> mapsSeen;

    std::optional<double> currentPage() const override { return page; }
    void slotsChanged() override {
        // Reads the map back from the controller during the call, so the new map must be in place
        // before the controller announces it.
        const auto& map = controller->slotMap();
        calls.push_back(map ? "map" : "identity");
        if (map) mapsSeen.push_back(*map);
    }
    void jumpToPage(int slot) override {
        calls.push_back("jump " + std::to_string(slot));
        page = slot;
    }
    void animateToPage(int slot, std::chrono::milliseconds duration, vessa::CurvePtr curve,
                       std::function<void()> onEnd) override {
        // A curve that is neither of the two known ones is logged as " ?", which makes the
        // comparison of the whole log fail.
        calls.push_back("animate " + std::to_string(slot) + " " + std::to_string(duration.count()) +
                        (curve == tabFadeCurve()    ? " fade"
                         : curve == tabSlideCurve() ? " slide"
                                                    : " ?"));
        pendingEnds.push_back(std::move(onEnd));
    }
    // The motion reaches its slot.
    void finish(std::size_t which, int slot) {
        // The page is set before the callback runs, so a controller that asks for the position
        // inside it sees the target slot. An index without an animation makes at() throw.
        page = slot;
        pendingEnds.at(which)();
    }
};

struct ControllerTest : ::testing::Test {
    // Must come before the controller, whose constructor takes it.
    RecordingPager pager;
    HomePageViewController controller{pager, kFourTabs};
    // The pager and the controller refer to each other, so this half of the link can be set only
    // once both exist. slotsChanged() dereferences it.
    void SetUp() override { pager.controller = &controller; }
};

TEST(HomePageViewControllerIndex, ALabelNoItemHasShowsTheFirstItem) {
    EXPECT_EQ(HomePageViewController::indexOfLabel(PageLabel::simpleStore, kFourTabs), 2);
    EXPECT_EQ(HomePageViewController::indexOfLabel(PageLabel::simpleLines,
                                                   {PageLabel::simpleConnection, PageLabel::simpleMe}),
              0);
    // With no items there is no first one to fall back to, so the answer is -1.
    EXPECT_EQ(HomePageViewController::indexOfLabel(PageLabel::simpleMe, {}), -1);
}

TEST_F(ControllerTest, ANarrowMoveToAFarTabSwapsThePageOnScreenNextToItAndAnimatesOnePage) {
    controller.toPage(PageLabel::simpleMe, TabAnimation::fade, true);
    // From slot 0 to slot 3 the neighbour of the target is slot 2. Items 0 and 2 swap, the pager
    // jumps to 2, where Connect now is, and one page of motion remains. The map has to come before
    // the jump, or slot 2 would show Store for a moment.
    EXPECT_EQ(pager.calls, (std::vector<std::string>{"map", "jump 2", "animate 3 220 fade"}));
    ASSERT_EQ(pager.mapsSeen.size(), 1u);
    // Slot 2 shows Connect (still on screen), slot 0 the Store page it swapped with.
    EXPECT_EQ(pager.mapsSeen[0], (std::vector<int>{2, 1, 0, 3}));
    // The two lookups run in opposite directions: Connect, item 0, is found in slot 2, while slot
    // 3 still holds item 3 because the target is never swapped.
    EXPECT_EQ(controller.slotOfLabel(PageLabel::simpleConnection), 2);
    EXPECT_EQ(controller.itemAtSlot(3), 3);
    pager.finish(0, 3);
    EXPECT_FALSE(controller.slotMap());
    EXPECT_EQ(pager.calls.back(), "identity");
}

TEST_F(ControllerTest, NeighboursAnimateWithoutAMapAndTheSlideHasItsOwnTiming) {
    controller.toPage(PageLabel::simpleLines, TabAnimation::slide, true);
    EXPECT_EQ(pager.calls, (std::vector<std::string>{"animate 1 300 slide"}));
    pager.finish(0, 1);
    // Without a map the end of a move tells the pager nothing.
    EXPECT_EQ(pager.calls.size(), 1u) << "no map to drop";
}

TEST_F(ControllerTest, AWideWindowAndAForcedMoveJump) {
    controller.toPage(PageLabel::simpleStore, TabAnimation::fade, false);
    EXPECT_EQ(pager.calls, (std::vector<std::string>{"jump 2"}));
    pager.calls.clear();
    // The window is narrow here and the way from 2 to 0 is more than one page, which would
    // normally need a map and an animation; the last argument forces a plain jump.
    controller.toPage(PageLabel::simpleConnection, TabAnimation::fade, true, true);
    EXPECT_EQ(pager.calls, (std::vector<std::string>{"jump 0"}));
    EXPECT_FALSE(controller.slotMap());
}

TEST_F(ControllerTest, ANewMoveFirstDrawsTheMapBackAndTheOldMoveNeverDropsTheNewMap) {
    controller.toPage(PageLabel::simpleMe, TabAnimation::fade, true); // map [2,1,0,3], at slot 2
    // 2.4 is nearest to slot 2, and the map puts item 0 there, so Connect counts as the page on
    // screen.
    pager.page = 2.4;                                                 // part-way, Connect still nearest
    pager.calls.clear();
    controller.toPage(PageLabel::simpleLines, TabAnimation::fade, true);
    // Slot 2 showed Connect: the pager first stands at Connect's own slot, then moves one page.
    EXPECT_EQ(pager.calls, (std::vector<std::string>{"identity", "jump 0", "animate 1 220 fade"}));

    // Now a far move again, and the first move's end arrives late.
    controller.toPage(PageLabel::simpleMe, TabAnimation::fade, true);
    // Animating does not change the recorded page, so it is still 0 from the jump. The way to slot
    // 3 is far once more and needs a new map.
    ASSERT_TRUE(controller.slotMap());
    // Ends 0 and 1 belong to the two moves that were replaced; only end 2, that of the latest
    // move, may drop the map.
    pager.finish(0, 3);
    pager.finish(1, 1);
    EXPECT_TRUE(controller.slotMap()) << "older moves leave the newest map alone";
    pager.finish(2, 3);
    EXPECT_FALSE(controller.slotMap());
}

TEST_F(ControllerTest, NewItemsDropTheMapAndJumpToTheCurrentLabel) {
    controller.toPage(PageLabel::simpleMe, TabAnimation::fade, true);
    pager.calls.clear();
    // simpleLines is not among the new items, so the jump goes to the first one, slot 0.
    controller.setLabels({PageLabel::simpleConnection, PageLabel::simpleMe}, PageLabel::simpleLines);
    EXPECT_FALSE(controller.slotMap());
    EXPECT_EQ(pager.calls, (std::vector<std::string>{"identity", "jump 0"}));
    pager.calls.clear();
    // The current label differs from the last call, yet nothing moves: only a changed list of
    // items makes setLabels() act.
    controller.setLabels({PageLabel::simpleConnection, PageLabel::simpleMe}, PageLabel::simpleMe);
    EXPECT_TRUE(pager.calls.empty()) << "the same labels change nothing";
}

TEST_F(ControllerTest, BeforeThePagerIsLaidOutTheTargetCountsAsOnScreen) {
    pager.page = std::nullopt;
    controller.toPage(PageLabel::simpleMe, TabAnimation::fade, true);
    // With no page on screen there is no distance to bridge, so even the far tab gets neither a
    // map nor a jump.
    EXPECT_EQ(pager.calls, (std::vector<std::string>{"animate 3 220 fade"}));
}

} // namespace
} // namespace orbelle
