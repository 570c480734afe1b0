/*
 * Checks spring motion on three levels: the simulation as a function of time, the animation
 * controller that plays one, and the Spring value that moves itself. Simulations are asked for
 * position and velocity at chosen times, without a clock. The other two run on a manual clock with
 * 1 ms frames, so their length can be stated in frames. Retargeting is checked for both, as a new
 * run has to take over the position and velocity of the old one. A finished run has to give up its
 * ticker.
 */
#include "vessa_ui/foundation/animation.h"
#include "vessa_ui/foundation/frame_clock.h"
#include "vessa_ui/foundation/motion.h"
#include "vessa_ui/foundation/spring.h"

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>

using namespace vessa;
using namespace std::chrono_literals;

namespace {
// Shared by the simulations and springSettlingMilliseconds: their 449 ms can agree only when both
// use the same tolerance.
const Tolerance kSettle{0.001, 0.001, 0.01};

// The page push spring: 300 ms without bounce.
SpringDescription pushSpring() {
    // Works out to a stiffness of (2π / 0.3)² = 438.649 and, for a mass of 1, a damping of 2 ×
    // sqrt(438.649) = 41.888, which is critical.
    return SpringDescription::withDurationAndBounce(0.3, 0.0);
}
} // namespace

TEST(SpringSimulationTest, SolutionsSatisfyTheSpringEquation) {
    // The type follows from damping / (2 × sqrt(mass × stiffness)): 20 / 20 is critical, 20.9 /
    // 35.3 = 0.593 is under and 60 / 28.3 = 2.12 is over. The mass of 2 in the last case would
    // expose a formula that leaves the mass out.
    const struct {
        SpringDescription spring;
        SpringType type;
    } cases[] = {
        {{1.0, 100.0, 20.0}, SpringType::criticallyDamped},
        {{1.0, 311.0, 20.915337817018397}, SpringType::underDamped},
        {{2.0, 100.0, 60.0}, SpringType::overDamped},
    };
    for (const auto& c : cases) {
        // Start 3, end 1, velocity -4. An end other than 0 exposes a solution that forgets to add
        // it.
        const SpringSimulation sim(c.spring, 3.0, 1.0, -4.0);
        EXPECT_EQ(sim.type(), c.type);
        EXPECT_NEAR(sim.x(0), 3.0, 1e-12);
        EXPECT_NEAR(sim.dx(0), -4.0, 1e-12);
        // m x'' + c x' + k (x - end) = 0, x'' by central difference of the exact velocity.
        for (double t : {0.01, 0.05, 0.2}) {
            const double h = 1e-6;
            // Differencing the velocity once divides rounding errors by h; differencing the
            // position twice would divide them by h squared, 1e-12, and drown the result.
            const double a = (sim.dx(t + h) - sim.dx(t - h)) / (2 * h);
            const double residual =
                c.spring.mass * a + c.spring.damping * sim.dx(t) + c.spring.stiffness * (sim.x(t) - 1.0);
            // The allowance grows with the stiffness, which multiplies the position error: 0.01
            // for 100 and 0.0311 for 311.
            EXPECT_NEAR(residual, 0.0, 1e-4 * c.spring.stiffness);
            EXPECT_NEAR((sim.x(t + h) - sim.x(t - h)) / (2 * h), sim.dx(t), 1e-5);
        }
    }
}

TEST(SpringSimulationTest, DescriptionsAndSettlingTimes) {
    const SpringDescription push = pushSpring();
    EXPECT_NEAR(push.stiffness, 4 * std::numbers::pi * std::numbers::pi / 0.09, 1e-9);
    EXPECT_NEAR(push.stiffness, 438.649, 1e-3);
    EXPECT_NEAR(push.damping, 41.888, 1e-3);
    EXPECT_NEAR(push.dampingRatio(), 1.0, 1e-12);
    EXPECT_EQ(SpringSimulation(push, 0, 1, 9).type(), SpringType::criticallyDamped);
    // A bounce of 0.32 gives 1 - 0.32. The negative one below gives 1 / (1 - 0.5) = 2, not 1.5.
    EXPECT_NEAR(SpringDescription::withDurationAndBounce(0.5, 0.32).dampingRatio(), 0.68, 1e-12);
    EXPECT_NEAR(SpringDescription::withDurationAndBounce(0.5, -0.5).dampingRatio(), 2.0, 1e-12);
    EXPECT_NEAR(SpringDescription::withDampingRatio(1, 311, 0.593).damping, 20.915337817018397, 1e-3);

    EXPECT_EQ(springSettlingMilliseconds(push, 9.0, kSettle), 449);
    // The rounded constants land on the overdamped side of critical and settle at the same millisecond.
    EXPECT_EQ(SpringSimulation({1, 438.649, 41.888}, 0, 1, 9).type(), SpringType::overDamped);
    // 41.888² is 1754.605 and 4 × 438.649 is 1754.596, so the damping is a hair above critical.
    EXPECT_EQ(springSettlingMilliseconds({1, 438.649, 41.888}, 9.0, kSettle), 449);
    EXPECT_EQ(springSettlingMilliseconds(dropletSpring(), 0.0, kSettle), 713);
    const SpringSimulation at(push, 0, 1, 9, kSettle);
    EXPECT_FALSE(at.isDone(0.448));
    EXPECT_TRUE(at.isDone(0.449));
}

TEST(SpringSimulationTest, SnapToEndAndArriving) {
    // The last argument makes a finished simulation report its end exactly and not a value within
    // the tolerance. This spring does not overshoot: its position is 1 - (1 + 11.94 t) e^(-20.94
    // t), which stays below 1, so 1 ms before the end it is still short of the target.
    const SpringSimulation snapping(pushSpring(), 0, 1, 9, kSettle, true);
    EXPECT_EQ(snapping.x(0.449), 1.0);
    EXPECT_EQ(snapping.dx(0.449), 0.0);
    EXPECT_LT(snapping.x(0.448), 1.0);

    // An underdamped spring overshoots; arriving ends it the first time it reaches the target.
    auto bouncy = std::make_shared<SpringSimulation>(SpringDescription{1, 311, 8}, 0.0, 1.0, 0.0);
    const ArrivingSimulation arriving(bouncy, 1.0);
    double first = -1;
    // Looks for the first whole millisecond at or past the target; first stays -1 if there is none
    // within a second.
    for (int ms = 0; ms < 1000 && first < 0; ++ms)
        if (bouncy->x(ms / 1000.0) >= 1.0) first = ms / 1000.0;
    ASSERT_GT(first, 0);
    EXPECT_FALSE(arriving.isDone(first - 0.001));
    EXPECT_TRUE(arriving.isDone(first));
    // Backwards too: from 1 towards 0.
    auto back = std::make_shared<SpringSimulation>(SpringDescription{1, 311, 8}, 1.0, 0.0, 0.0);
    // The spring equation is linear, so the way from 1 to 0 mirrors the way from 0 to 1 and
    // arrives at the same moment.
    EXPECT_TRUE(ArrivingSimulation(back, 0.0).isDone(first));
    // Starting on the target: only the wrapped simulation decides.
    auto still = std::make_shared<SpringSimulation>(SpringDescription{1, 311, 8}, 1.0, 1.0, 2.0);
    // If starting on the target counted as arriving, this run would be over at once in spite of
    // its velocity of 2.
    EXPECT_FALSE(ArrivingSimulation(still, 1.0).isDone(0.01));
}

TEST(SpringSimulationTest, ControllerSettlesOnTheFakeClockAt449Milliseconds) {
    ManualFrameClock clock(1ms);
    AnimationController controller(300ms);
    auto sim = std::make_shared<SpringSimulation>(pushSpring(), 0.0, 1.0, 9.0, kSettle, true);
    controller.animateWith(std::make_shared<ArrivingSimulation>(sim, 1.0));
    EXPECT_EQ(controller.status(), AnimationStatus::forward);
    int frames = 0;
    // The cap of 2000 frames turns a run that does not settle into a failed check instead of an
    // endless loop.
    while (controller.isAnimating() && frames < 2000) {
        clock.pump();
        ++frames;
    }
    EXPECT_EQ(controller.status(), AnimationStatus::completed);
    EXPECT_EQ(controller.value(), 1.0);
    // Frame n is at n - 1 ms, so the 450th is the one at 449 ms. The controller's own 300 ms play
    // no part, as the simulation decides the end.
    ASSERT_EQ(frames, 450); // the first frame is at elapsed 0
    EXPECT_FALSE(controller.isRunning());
    EXPECT_FALSE(clock.hasTickers());
}

TEST(SpringTest, SpringToSettlesOnTheTargetAndStopsTicking) {
    ManualFrameClock clock(1ms);
    Spring spring(0.0);
    int changes = 0;
    QObject::connect(&spring, &Spring::changed, [&] { ++changes; });
    spring.springTo(1.0, {1, 311, 20.915337817018397});
    EXPECT_TRUE(spring.isMoving());
    clock.advance(2s);
    EXPECT_EQ(spring.value(), 1.0);
    EXPECT_FALSE(spring.isMoving());
    EXPECT_FALSE(clock.hasTickers());
    EXPECT_EQ(spring.velocity(), 0.0);
    EXPECT_EQ(spring.acceleration(), 0.0);
    // With 1 ms frames the count of changes is also the length of the run in milliseconds.
    const int settled = changes;
    clock.advance(100ms);
    EXPECT_EQ(changes, settled);
    // Rest tolerance 0.001 and velocity tolerance 0.001 × sqrt(311): it stops between 0.5 and 0.7 s.
    EXPECT_GT(settled, 500);
    EXPECT_LT(settled, 700);
}

TEST(SpringTest, RetargetKeepsPositionAndVelocity) {
    ManualFrameClock clock(1ms);
    Spring spring(0.0);
    const SpringDescription press{1, 311, 20.915337817018397};
    spring.springTo(1.0, press);
    clock.advance(60ms);
    const double value = spring.value();
    const double velocity = spring.velocity();
    ASSERT_GT(velocity, 1.0);
    // Retargets in mid-flight, to the other side and with another spring. Starting the new run
    // from velocity 0 would show as a jerk.
    spring.springTo(-1.0, SpringDescription::withDurationAndBounce(0.12, 0));
    EXPECT_EQ(spring.value(), value);
    EXPECT_NEAR(spring.velocity(), velocity, 1e-9);
    // One frame later it still moves on in the old direction, slowing down.
    clock.pump();
    EXPECT_GT(spring.value(), value);
    EXPECT_LT(spring.velocity(), velocity);
    EXPECT_LT(spring.acceleration(), 0.0);

    // A jump drops the motion in progress: it sets the value at once and leaves no ticker.
    spring.jumpTo(0.25);
    EXPECT_EQ(spring.value(), 0.25);
    EXPECT_FALSE(spring.isMoving());
    EXPECT_FALSE(clock.hasTickers());
}

TEST(SpringTest, ControllerRetargetWithItsVelocity) {
    ManualFrameClock clock(1ms);
    AnimationController controller(300ms);
    controller.animateWith(std::make_shared<SpringSimulation>(pushSpring(), 0.0, 1.0, 9.0, kSettle));
    // 80 ms is well before the end at 449, so there is velocity left to hand over.
    clock.advance(80ms);
    const double v = controller.velocity();
    const double x = controller.value();
    ASSERT_GT(v, 0.5);
    // Settling back the way a pop does: from where it is, with the velocity it has.
    controller.animateBackWith(std::make_shared<SpringSimulation>(pushSpring(), x, 0.0, v, kSettle));
    clock.pump();
    EXPECT_GT(controller.value(), x - 1e-12); // the first frame is at elapsed 0 of the new run
    EXPECT_NEAR(controller.velocity(), v, 1e-9);
    // The run goes back and ends at 0, hence dismissed and not completed.
    clock.advance(2s);
    EXPECT_EQ(controller.status(), AnimationStatus::dismissed);
}
