#include "vessa_ui/foundation/frame_clock.h"
#include "vessa_ui/foundation/view_scope.h"
#include "vessa_ui/overlays/snap_sheet_model.h"

#include <gtest/gtest.h>

#include <vector>

using namespace vessa;

namespace {
// The route side of a model: a presentation value the model moves, and a record of its calls.
struct FakePresentation : SnapSheetPresentation {
    double value = 1;
    bool reversing = false;
    std::vector<double> restored, closed;
    double presentationValue() const override { return value; }
    bool presentationReversing() const override { return reversing; }
    double dragPresentation(double v) override { return value = v; }
    void restorePresentation(double velocity) override { restored.push_back(velocity); }
    void closeSheet(double velocity) override { closed.push_back(velocity); }
};

class SheetModelTest : public ::testing::Test {
protected:
    // An 800-high, 400-wide viewport: stops 450 and 720, stretch room 70 above the top stop.
    void layout(SheetModel& model) {
        model.beginLayout(800, 400, 0);
        model.endLayout();
    }
    void settle() {
        for (int i = 0; i < 400 && clock.hasTickers(); ++i)
            clock.pump();
    }
    ManualFrameClock clock{std::chrono::microseconds(16000)};
    FakePresentation route;
};
} // namespace

TEST_F(SheetModelTest, LaunchDropsAwayVelocitiesAndEasesFastReleases) {
    const double w = kSheetOmega;
    EXPECT_EQ(sheetLaunch(100, -500, true), (SheetLaunch{1, 0}));
    EXPECT_EQ(sheetLaunch(0, 500, true), (SheetLaunch{1, 0}));
    // Fast: r = 5000 / (ω·100) ≥ 0.3 → damping 0.8, speed capped at 0.75 ω |a|.
    const SheetLaunch fast = sheetLaunch(100, 5000, true);
    EXPECT_NEAR(fast.damping, 0.8, 1e-12);
    EXPECT_NEAR(fast.velocity, 0.75 * w * 100, 1e-9);
    // Slow eased: damping falls linearly with r below 0.3.
    const double r = 0.15;
    const SheetLaunch slow = sheetLaunch(100, r * w * 100, true);
    EXPECT_NEAR(slow.damping, 1 - 0.2 * (r / 0.3), 1e-12);
    EXPECT_NEAR(slow.velocity, r * w * 100, 1e-9);
    // Not eased: critically damped, speed capped at ω |a|.
    EXPECT_EQ(sheetLaunch(-10, -1e6, false), (SheetLaunch{1, -w * 10}));
    EXPECT_NEAR(kSheetProjectionTime, 0.099, 1e-12);
}

TEST_F(SheetModelTest, SpringSettlesFromItsStartAndIsContinuousAcrossDamping) {
    for (double damping : {1.0, 0.8}) {
        const SheetSpring spring(0, 100, 0, damping, kSheetSettleTolerance);
        EXPECT_NEAR(spring.x(0), 100, 1e-9);
        EXPECT_NEAR(spring.dx(0), 0, 1e-9);
        // Velocity is the derivative of the offset.
        const double t = 0.05, h = 1e-6;
        EXPECT_NEAR(spring.dx(t), (spring.offsetAt(t + h) - spring.offsetAt(t - h)) / (2 * h), 1e-3);
        EXPECT_TRUE(spring.isDone(2.0));
        EXPECT_EQ(spring.x(2.0), 0);
    }
}

TEST_F(SheetModelTest, StopsFollowViewportKeyboardAndContent) {
    SheetModel model(&route, false);
    layout(model);
    EXPECT_DOUBLE_EQ(model.stops()[0], 450);
    EXPECT_DOUBLE_EQ(model.stops()[1], 720);
    EXPECT_DOUBLE_EQ(model.height(), 450);
    EXPECT_DOUBLE_EQ(model.reach(), 0);
    EXPECT_DOUBLE_EQ(model.floatAmount(), 1);
    EXPECT_DOUBLE_EQ(model.scale(), 1 - 16.0 / 400);
    // A keyboard of 300 lifts the top stop's edge smoothly to 10 below the top, and stops no float.
    model.beginLayout(800, 400, 300);
    model.endLayout();
    EXPECT_NEAR(model.stops()[1], 790 - 300, 1e-9);
    EXPECT_DOUBLE_EQ(model.floatAmount(), 0);

    // 300 of content in an 800 viewport: both stops at 450.
    SheetModel fits(&route, true);
    fits.beginLayout(800, 400, 0);
    fits.setContentHeight(300);
    fits.fitContent();
    fits.endLayout();
    EXPECT_DOUBLE_EQ(fits.fitHeight(), 300);
    EXPECT_DOUBLE_EQ(fits.stops()[0], 450);
    EXPECT_DOUBLE_EQ(fits.stops()[1], 450);
}

TEST_F(SheetModelTest, ReleasesPickClosingOrAStopByProjection) {
    SheetModel model(&route, false);
    layout(model);
    // Halfway between closed and the lower stop (a tie) closes.
    model.fingerDown();
    model.dragBy(-225 / model.scale());
    EXPECT_NEAR(route.value, 0.5, 1e-9);
    EXPECT_TRUE(model.presentationDragged());
    model.dragEnd(0);
    ASSERT_EQ(route.closed.size(), 1u);
    EXPECT_EQ(route.closed[0], 0);

    // A slow release above the middle of the stops settles up; a fling down from the top closes.
    SheetModel up(&route, false);
    route.value = 1;
    layout(up);
    up.fingerDown();
    up.dragBy(200 / up.scale());
    up.dragEnd(0);
    ASSERT_TRUE(std::holds_alternative<SheetModel::Settling>(up.activity()));
    EXPECT_EQ(std::get<SheetModel::Settling>(up.activity()).index, 1);
    EXPECT_TRUE(up.isOpen()); // by its target
    settle();
    EXPECT_DOUBLE_EQ(up.height(), 720);
    EXPECT_TRUE(up.open()->value());
    EXPECT_FALSE(clock.hasTickers());

    up.fingerDown();
    up.dragBy(-10);
    up.dragEnd(-9000);
    EXPECT_EQ(route.closed.size(), 2u);
}

TEST_F(SheetModelTest, DraggingUpAPartlyPresentedSheetRestoresThePresentationFirst) {
    SheetModel model(&route, false);
    layout(model);
    route.value = 0.5;
    model.fingerDown();
    const double s = model.scale();
    // 100 of the finger: the presentation takes it all, the height stays.
    EXPECT_NEAR(model.dragBy(100 / s), 100 / s, 1e-9);
    EXPECT_NEAR(route.value, 0.5 + 100.0 / 450, 1e-9);
    EXPECT_DOUBLE_EQ(model.height(), 450);
    // Past full presentation the rest grows the sheet.
    model.dragBy(200 / s);
    EXPECT_DOUBLE_EQ(route.value, 1);
    EXPECT_NEAR(model.height(), 450 + 200 - (0.5 - 100.0 / 450) * 450, 1e-6);
    // Released while partly presented: back to the lower stop with the presentation restored.
    route.value = 0.9;
    model.dragEnd(0);
    EXPECT_EQ(route.restored.size(), 1u);
}

TEST_F(SheetModelTest, StretchesOnlyWhenAskedAndGrabbingKeepsTheStretch) {
    SheetModel model(&route, false);
    layout(model);
    model.fingerDown();
    const double s = model.scale();
    model.dragBy(270 / s); // to the top stop
    EXPECT_NEAR(model.height(), 720, 1e-9);
    // Without stretching the excess is left for the content.
    model.fingerDown();
    EXPECT_NEAR(model.dragBy(50), 0, 1e-9);
    EXPECT_NEAR(model.height(), 720, 1e-9);
    // With it the sheet stretches, never past the room (70 here).
    model.dragBy(5000, true);
    EXPECT_GT(model.height(), 760);
    EXPECT_LT(model.height(), 790);
    const double stretched = model.height();
    model.dragEnd(0);
    clock.pump();
    ASSERT_TRUE(std::holds_alternative<SheetModel::Settling>(model.activity()));
    const double before = model.height();
    EXPECT_LT(before, stretched);
    // Grabbing it mid-settle: it stays exactly where it is.
    model.stop();
    EXPECT_NEAR(model.height(), before, 1e-9);
    model.fingerDown();
    model.dragBy(0);
    EXPECT_NEAR(model.height(), before, 1e-9);
}

TEST_F(SheetModelTest, SettleTowardsMovesOneStopAndNeverCloses) {
    SheetModel model(&route, false);
    layout(model);
    model.settleTowards(-1);
    EXPECT_TRUE(std::holds_alternative<SheetModel::Resting>(model.activity()));
    model.settleTowards(1);
    settle();
    EXPECT_DOUBLE_EQ(model.height(), 720);
    model.settleTowards(1);
    EXPECT_FALSE(model.isTicking());
    model.settleTowards(0);
    settle();
    EXPECT_DOUBLE_EQ(model.height(), 450);
    EXPECT_TRUE(route.closed.empty());
}

TEST_F(SheetModelTest, LiftFollowsThePresentationUntilDraggedBelowTheFirstStop) {
    SheetModel model(&route, false);
    layout(model);
    route.value = 0.5;
    model.presentationChanged();
    EXPECT_DOUBLE_EQ(model.lift()->value(), 225);
    route.value = 1;
    model.presentationChanged();
    EXPECT_DOUBLE_EQ(model.lift()->value(), 0);
    model.fingerDown();
    model.dragBy(-100);
    route.value = 0.4;
    model.presentationChanged();
    EXPECT_DOUBLE_EQ(model.lift()->value(), 0);
}

TEST_F(SheetModelTest, OpenChangedDuringLayoutIsPublishedAfterTheFrame) {
    SheetModel model(&route, false);
    layout(model);
    model.beginLayout(800, 400, 0);
    model.settleTowards(1);
    EXPECT_FALSE(model.open()->value());
    model.endLayout();
    clock.pump();
    EXPECT_TRUE(model.open()->value());
    settle();
}
