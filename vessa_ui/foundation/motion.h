#pragma once
// The kit's motion vocabulary: spring-shaped curves, springs that stop on arrival, frame intervals
// and the enter pose of pages and content.
#include "vessa_ui/foundation/curves.h"
#include "vessa_ui/foundation/simulation.h"

#include <chrono>
#include <memory>
#include <optional>

class QWidget;

namespace vessa {

// A fixed-length curve that follows a spring from 0 to 1 released at rest, sampled over `seconds`;
// whatever distance the spring still has to go at the end is spread linearly over the curve.
class SpringCurve final : public Curve {
public:
    SpringCurve(const SpringDescription& spring, double seconds);
    double seconds() const { return seconds_; }

protected:
    double transformInternal(double t) const override;

private:
    double residual() const;

    double seconds_;
    SpringSimulation simulation_;
    mutable std::optional<double> residual_;
};

// The spring of the kit's popups and dialogs.
const SpringDescription& dropletSpring();

// Wraps a simulation towards `target` and ends it the moment it reaches or passes the target from its
// starting side, so a spring used through it never visibly overshoots.
class ArrivingSimulation final : public Simulation {
public:
    ArrivingSimulation(SimulationPtr simulation, double target);
    double x(double time) const override { return simulation_->x(time); }
    double dx(double time) const override { return simulation_->dx(time); }
    bool isDone(double time) const override;

private:
    SimulationPtr simulation_;
    double target_;
    double start_;
};

// One frame of the widget's screen: 1 000 000 µs integer-divided by its refresh rate; zero without a
// widget, a screen or a positive rate.
std::chrono::microseconds frameIntervalOf(const QWidget* context);

// Where an entering page or block stands at progress t: it rises from 12 px below along the cubic
// (0.05, 0.7, 0.1, 1) and fades in over the first quarter.
struct FadeSlidePose {
    double offsetY;
    double opacity;
};
FadeSlidePose fadeSlideEnterPose(double t);

} // namespace vessa
